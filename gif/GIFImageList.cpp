#include "gif/GIFImageList.h"

#include "gif/GIFBytes.h"
#include "gif/GIFException.h"
#include "gif/GIFHeader.h"
#include "gif/GIFImage.h"
#include "gif/GIFReadOptions.h"
#include "gif/GIFSubImage.h"

TGIFSubImage* TGIFImageList::Frame(int index) const { return static_cast<TGIFSubImage*>(Item(index)); }

namespace {

// Zero bytes between blocks are padding some writers leave; they start nothing. A reader that takes
// no padding sees the 0 as the byte that starts the next block.
bool ReadBlockByte(TStream& stream, uint8_t& b, bool skipZeros) {
    while (TryReadByte(stream, b))
        if (b != 0 || !skipZeros) return true;
    return false;
}

}  // namespace

void TGIFImageList::LoadFromStream(TStream& stream, TObject* parent) {
    const TGIFReadQuirks& quirks = ReadOptionsOf(Document()).Quirks;
    const bool skipZeros = quirks.ZeroBytesBetweenBlocks;
    uint8_t b;
    if (!ReadBlockByte(stream, b, skipZeros)) return;
    while (b != GIFTrailerByte) {
        StepBack(stream);
        if (b != GIFExtensionIntroducer && b != GIFImageSeparator) {
            if (!quirks.UnknownBlockType || b == 0) throw GIFException("Unknown GIF block type");
            Warn(GIFWarningSeverity, "Unknown GIF block type");
            return;
        }
        auto frame = std::make_unique<TGIFSubImage>(Document());
        frame->LoadFromStream(stream);
        Add(std::move(frame));
        if (Document()) Document()->FrameLoaded(stream);
        if (!ReadBlockByte(stream, b, skipZeros)) return;
    }
    StepBack(stream);
}
