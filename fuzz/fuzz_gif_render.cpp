// Feeds arbitrary bytes to the GIF reader of the whole library and renders and optimises what it
// read. Any GIF error is an expected outcome; a crash, a read outside a buffer, a leak or a hang is a
// finding. The reader's own checks (reading without pixels, the round trip) are fuzz_gif's.
// Whatever the reader accepts, the animation optimiser (as zgif optimize runs it, each frame's own
// data kept) takes without an error and leaves showing the same pictures for the same time, looping
// as often, and what it writes reads back showing them too (pictures composed as browsers compose
// them, indices past their table black as the library renders them).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "colour/ColorReduction.h"
#include "frames/AnimationOptimizer.h"
#include "frames/ComposedFrames.h"
#include "frames/GIFImage.h"
#include "fuzz/ReadKeepingData.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "tests/frames/HandBuiltFrames.h"

namespace zandrel {

namespace {

// The pictures a viewer shows and how often it plays them.
struct TShown {
    std::vector<TShownPicture> Pictures;
    int Loops = -1;
    bool operator==(const TShown&) const = default;
};

// An empty screen for no time before the first picture is no picture. A still picture shows for as
// long as it is looked at: its delay and its loop count say nothing.
TShown ShownBy(TGIFImage& document) {
    TShown shown{TimelineOf(document, true, 0), LoopCountOf(document)};
    std::vector<TShownPicture>& pictures = shown.Pictures;
    if (pictures.size() > 1 && pictures[0].Delay == 0 &&
        std::all_of(pictures[0].Pixels.begin(), pictures[0].Pixels.end(), [](uint32_t p) { return p == NothingDrawn; }))
        pictures.erase(pictures.begin());
    if (pictures.size() == 1) shown = {{{pictures[0].Pixels, 0}}, -1};
    return shown;
}

// Readers differ on which of a frame's control blocks gives its delay and disposal: where a frame has
// several, what it shows depends on whom one asks.
bool OneControlBlockEach(const TGIFImage& document) {
    for (int i = 0; i < document.Images().Count(); ++i) {
        int blocks = 0;
        const TGIFExtensionList& extensions = document.Images().Frame(i)->Extensions();
        for (int e = 0; e < extensions.Count(); ++e)
            blocks += dynamic_cast<const TGIFGraphicControlExtension*>(extensions.Extension(e)) != nullptr;
        if (blocks > 1) return false;
    }
    return true;
}

void CheckOptimised(const uint8_t* data, size_t size) {
    TGIFImage document;
    // zgif optimize refuses what the reader refuses.
    if (!ReadKeepingData(document, data, size) || document.IsEmpty()) return;
    const bool compare = OneControlBlockEach(document);
    const TShown before = ShownBy(document);
    TMemoryStream written;
    try {
        OptimizeAnimation(document);
        document.SaveToStream(written);
    } catch (const Exception&) {
        __builtin_trap();
    }
    if (compare && ShownBy(document) != before) __builtin_trap();
    TGIFImage copy;
    written.SetPosition(0);
    try {
        copy.LoadFromStream(written);
    } catch (const Exception&) {
        __builtin_trap();
    }
    if (compare && ShownBy(copy) != before) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Frames of up to 64 KiB pixels each: a short input may declare 65535 x 65535 frames, and
    // thousands of them, which would only measure the machine's memory.
    GIFMaxPixelStoreSize = 1 << 16;
    TGIFImage document;
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    try {
        document.LoadFromStream(stream);
    } catch (const Exception&) {}
    uint64_t pixels = 0;
    for (int i = 0; i < document.Images().Count(); ++i) pixels += document.Images().Frame(i)->DataSize();
    const uint64_t screen = uint64_t{document.Header().LogicalScreenWidth} * document.Header().LogicalScreenHeight;
    if (pixels > (1 << 14) || screen > (1 << 14)) return 0;
    // The pictures compared hold the whole screen each: a bound on all of them together.
    const bool compare = screen * static_cast<uint64_t>(document.Images().Count()) <= (1 << 20);

    // What was read can be rendered, and optimised and written.
    try {
        TBitmap picture;
        picture.Assign(&document);
    } catch (const Exception&) {}
    try {
        document.OptimizeColorMaps();
        TMemoryStream optimised;
        document.SaveToStream(optimised);
    } catch (const Exception&) {}
    try {
        document.OptimizeDocument(OptimizeOptions::All, TReductionMethod::KeepTrueColor, TDitherStyle::NearestColor, 8);
        TMemoryStream optimised;
        document.SaveToStream(optimised);
    } catch (const Exception&) {}
    if (compare) CheckOptimised(data, size);
    return 0;
}

}  // namespace zandrel
