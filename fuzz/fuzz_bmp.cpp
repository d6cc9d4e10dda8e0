// Feeds arbitrary bytes to the BMP reader; whatever it accepts must survive a save, a reload and the
// conversions and copies the rest of the program applies to loaded bitmaps.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {
uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// A run-length file may legitimately describe a picture of up to 2^28 pixels in a few bytes, and
// clearing that much memory is all such an input would test; the unit tests cover it once.
bool LargeRunLengthClaim(const uint8_t* data, size_t size) {
    if (size < 34 || U32(data + 14) < 40) return false;
    const uint32_t compression = U32(data + 30);
    if (compression != 1 && compression != 2) return false;
    const int64_t width = static_cast<int32_t>(U32(data + 18)), height = static_cast<int32_t>(U32(data + 22));
    return width * (height < 0 ? -height : height) > (int64_t{1} << 22);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (LargeRunLengthClaim(data, size)) return 0;
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    TBitmap bitmap;
    try {
        bitmap.LoadFromStream(stream);
    } catch (const EInvalidGraphic&) {
        return 0;
    } catch (const EOutOfMemory&) {
        return 0;
    }
    // Run-length files may legitimately describe large pictures; the checks below want small ones.
    if (bitmap.Empty() || static_cast<int64_t>(bitmap.Width()) * bitmap.Height() > (1 << 16)) return 0;

    TMemoryStream saved;
    bitmap.SaveToStream(saved);
    saved.SetPosition(0);
    TBitmap again;
    again.LoadFromStream(saved);
    if (again.Width() != bitmap.Width() || again.Height() != bitmap.Height()) __builtin_trap();
    for (int y = 0; y < bitmap.Height(); ++y)
        if (std::memcmp(again.ScanLine(y), bitmap.ScanLine(y), static_cast<size_t>(bitmap.RowStride())) != 0)
            __builtin_trap();

    const std::unique_ptr<TBitmap> mask = bitmap.CreateMask(bitmap.TransparentColor());
    TBitmap target(bitmap.Width() / 2 + 1, bitmap.Height() / 2 + 1, pf8bit);
    target.Canvas().CopyMode = cmSrcInvert;
    target.Canvas().CopyRect(Rect(0, 0, target.Width(), target.Height()), bitmap,
                             Rect(0, 0, bitmap.Width(), bitmap.Height()));
    target.Canvas().MaskedCopyRect(Rect(target.Width(), 0, -1, target.Height()), bitmap,
                                   Rect(0, 0, bitmap.Width(), bitmap.Height()), *mask);
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetPixelFormat(pf4bit);
    return 0;
}

}  // namespace zandrel
