#include "gif/GIFImageList.h"

#include "gif/GIFBytes.h"
#include "gif/GIFDocument.h"
#include "gif/GIFFrame.h"
#include "gif/GIFHeader.h"

TGIFFrame* TGIFFrameList::Frame(int index) const { return static_cast<TGIFFrame*>(Item(index)); }

namespace {

// Zero bytes between blocks are padding some writers leave; they start nothing.
bool ReadBlockByte(TStream& stream, uint8_t& b) {
    while (TryReadByte(stream, b))
        if (b != 0) return true;
    return false;
}

}  // namespace

void TGIFFrameList::LoadFromStream(TStream& stream, TObject* parent) {
    uint8_t b;
    if (!ReadBlockByte(stream, b)) return;
    while (b != GIFTrailerByte) {
        StepBack(stream);
        if (b != GIFExtensionIntroducer && b != GIFImageSeparator) {
            Warn(GIFWarningSeverity, "Unknown GIF block type");
            return;
        }
        std::unique_ptr<TGIFFrame> frame = Document() ? Document()->NewFrame() : std::make_unique<TGIFFrame>(nullptr);
        frame->LoadFromStream(stream);
        Add(std::move(frame));
        if (Document()) Document()->FrameLoaded(stream);
        if (!ReadBlockByte(stream, b)) return;
    }
    StepBack(stream);
}
