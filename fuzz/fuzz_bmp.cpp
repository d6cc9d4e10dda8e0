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

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
    if (bitmap.Empty() || static_cast<int64_t>(bitmap.Width()) * bitmap.Height() > (1 << 20)) return 0;

    TMemoryStream saved;
    bitmap.SaveToStream(saved);
    saved.SetPosition(0);
    TBitmap again;
    again.LoadFromStream(saved);
    if (again.Width() != bitmap.Width() || again.Height() != bitmap.Height()) __builtin_trap();
    for (int y = 0; y < bitmap.Height(); ++y)
        if (std::memcmp(again.ScanLine(y), bitmap.ScanLine(y), static_cast<size_t>(bitmap.RowStride())) != 0) __builtin_trap();

    const std::unique_ptr<TBitmap> mask = bitmap.CreateMask(bitmap.TransparentColor());
    TBitmap target(bitmap.Width() / 2 + 1, bitmap.Height() / 2 + 1, pf8bit);
    target.Canvas().CopyMode = cmSrcInvert;
    target.Canvas().CopyRect(Rect(0, 0, target.Width(), target.Height()), bitmap, Rect(0, 0, bitmap.Width(), bitmap.Height()));
    target.Canvas().MaskedCopyRect(Rect(target.Width(), 0, -1, target.Height()), bitmap, Rect(0, 0, bitmap.Width(), bitmap.Height()), *mask);
    bitmap.SetPixelFormat(pf24bit);
    bitmap.SetPixelFormat(pf4bit);
    return 0;
}
