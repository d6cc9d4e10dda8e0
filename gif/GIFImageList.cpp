#include "gif/GIFImageList.h"

#include "gif/GIFBytes.h"
#include "gif/GIFDocument.h"
#include "gif/GIFException.h"
#include "gif/GIFFrame.h"
#include "gif/GIFFramesReadAhead.h"
#include "gif/GIFHeader.h"
#include "gif/GIFReadOptions.h"

namespace zandrel {

TGIFFrame* TGIFFrameList::Frame(int index) const { return static_cast<TGIFFrame*>(Item(index)); }

namespace {

// Zero bytes between blocks are padding some writers leave; they start nothing. A reader that takes
// no padding sees the 0 as the byte that starts the next block.
bool ReadBlockByte(TStream& stream, uint8_t& b, bool skipZeros) {
    while (TryReadByte(stream, b))
        if (b != 0 || !skipZeros) return true;
    return false;
}

}  // namespace

void TGIFFrameList::LoadFromStream(TStream& stream, TObject* parent) {
    const TGIFReadQuirks& quirks = ReadOptionsOf(Document()).Quirks;
    const bool skipZeros = quirks.ZeroBytesBetweenBlocks;
    uint8_t b;
    if (!ReadBlockByte(stream, b, skipZeros)) return;
    // The image data of frames to come is decoded ahead where there are threads for it, and pixels
    // to be read at all. Not while someone watches the progress: a watcher may change what the next
    // frames are read for (the converter stops reading pixels after the first frame), and the work
    // ahead would be thrown away.
    const TGIFDocument* document = Document();
    TGIFFramesReadAhead ahead(document ? uint64_t(document->PixelBudget.Limit()) : 0,
                              ReadOptionsOf(document).MaxPixelStoreSize);
    struct TReadingAhead {
        TGIFFramesReadAhead*& Ahead;
        ~TReadingAhead() { Ahead = nullptr; }
    } reading{FReadAhead = document && document->ReadPixels && !document->OnProgress ? &ahead : nullptr};
    while (b != GIFTrailerByte) {
        StepBack(stream);
        if (b != GIFExtensionIntroducer && b != GIFImageSeparator) {
            if (!quirks.UnknownBlockType || b == 0) throw GIFException("Unknown GIF block type");
            Warn(GIFWarningSeverity, "Unknown GIF block type");
            return;
        }
        std::unique_ptr<TGIFFrame> frame = Document() ? Document()->NewFrame() : std::make_unique<TGIFFrame>(nullptr);
        frame->LoadFromStream(stream);
        Add(std::move(frame));
        if (Document()) Document()->FrameLoaded(stream);
        if (!ReadBlockByte(stream, b, skipZeros)) return;
    }
    StepBack(stream);
}

}  // namespace zandrel
