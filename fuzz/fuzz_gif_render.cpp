// Feeds arbitrary bytes to the GIF reader of the whole library and renders and optimises what it
// read. Any GIF error is an expected outcome; a crash, a read outside a buffer, a leak or a hang is a
// finding. The reader's own checks (reading without pixels, the round trip) are fuzz_gif's.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "colour/ColorReduction.h"
#include "frames/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

namespace zandrel {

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
    if (pixels > (1 << 14) ||
        uint64_t{document.Header().LogicalScreenWidth} * document.Header().LogicalScreenHeight > (1 << 14))
        return 0;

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
    return 0;
}

}  // namespace zandrel
