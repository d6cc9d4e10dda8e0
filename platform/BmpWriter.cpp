/*
 * Saves a bitmap to a stream as a Windows BMP: one buffer with both headers, the colour masks and
 * the palette, followed by the pixel rows from the bottom up. Sizes are settled first, because the
 * header states them and goes out before the pixels. Rows are written straight from the bitmap or
 * gathered into blocks, depending on the stream and the row length, and the progress object is
 * told of each row just before it is handled.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/BmpFormat.h"
#include "platform/BmpPixels.h"
#include "platform/Errors.h"

namespace zandrel {

namespace {

// Stores the low 16 bits in little-endian order whatever the machine's own order is. The buffer
// must already reach past at + 1.
void Put16(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

void TBmpWriter::Write(const TBitmap& bitmap, TStream& stream, TBmpRowProgress& progress) {
    if (bitmap.Empty()) return;
    const TPixelFormat format = bitmap.PixelFormat();
    const int bits = bitmap.BitsPerPixel();
    const bool fields = format == pf16bit;
    uint32_t colors = 0;
    const TPalette* palette = bitmap.FPalette.get();
    if (bmp::IsIndexed(format)) {
        // A table of fewer entries than the bits allow is written as it is; a bitmap without one
        // gets a black table, as its pixels read.
        const int most = 1 << bits;
        const int count = palette ? std::min(palette->Count(), most) : 0;
        colors = static_cast<uint32_t>(count > 0 ? count : most);
    }
    // At 16 bits per pixel this is 14 + 40 + 12 = 66; at 8 bits with a 16-entry palette it is 54 +
    // 64 = 118.
    const uint32_t headerBytes = 14 + 40 + (fields ? 12 : 0) + 4 * colors;
    const uint64_t imageBytes = static_cast<uint64_t>(bitmap.FStride) * static_cast<uint64_t>(bitmap.FHeight);
    const uint64_t fileBytes = headerBytes + imageBytes;
    // The header's size field has 32 bits. Checking before the first write means a refused bitmap
    // leaves the stream untouched.
    if (fileBytes > 0xFFFFFFFFu) throw EInvalidGraphicOperation("Bitmap image is too large to save");

    std::vector<uint8_t> header(headerBytes, 0);
    header[0] = 'B';
    header[1] = 'M';
    Put32(header, 2, static_cast<uint32_t>(fileBytes));
    Put32(header, 10, headerBytes);
    Put32(header, 14, 40);
    Put32(header, 18, static_cast<uint32_t>(bitmap.FWidth));
    // A positive height declares bottom-up rows, so both loops below must run y downwards.
    Put32(header, 22, static_cast<uint32_t>(bitmap.FHeight));
    Put16(header, 26, 1);
    Put16(header, 28, static_cast<uint32_t>(bits));
    Put32(header, 30, fields ? 3 : 0);
    Put32(header, 34, static_cast<uint32_t>(imageBytes));
    Put32(header, 46, colors);
    size_t at = 54;
    if (fields) {
        Put32(header, at, 0xF800);
        Put32(header, at + 4, 0x07E0);
        Put32(header, at + 8, 0x001F);
        at += 12;
    }
    for (uint32_t i = 0; i < colors; ++i, at += 4) {
        if (!palette || i >= static_cast<uint32_t>(palette->Count())) continue;
        const TPaletteEntry& e = palette->Entries[i];
        header[at] = e.peBlue;
        header[at + 1] = e.peGreen;
        header[at + 2] = e.peRed;
    }

    // A memory stream being appended to is sized once, so that the rows are not copied again as it grows.
    if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
        const int64_t position = memory->Position();
        if (position == memory->Size()) {
            memory->SetSize(position + static_cast<int64_t>(fileBytes));
            memory->SetPosition(position);
        }
    }
    stream.WriteBuffer(header.data(), static_cast<int64_t>(header.size()));
    if (dynamic_cast<TMemoryStream*>(&stream) || bitmap.FStride >= (1 << 18)) {
        for (int y = bitmap.FHeight - 1; y >= 0; --y) {
            progress.Reached(bitmap.FHeight - 1 - y);
            stream.WriteBuffer(bitmap.ScanLine(y), bitmap.FStride);
        }
        return;
    }
    // Other streams get the rows in blocks, so that a file sees a few large writes.
    const size_t stride = static_cast<size_t>(bitmap.FStride);
    // A stride of 3000 gives 349 rows per block; a bitmap of 1000 rows then goes out as 349, 349
    // and 302.
    const size_t rowsPerBlock = std::max<size_t>(1, (size_t{1} << 20) / stride);
    std::vector<uint8_t> block(std::min(rowsPerBlock, static_cast<size_t>(bitmap.FHeight)) * stride);
    size_t filled = 0;
    for (int y = bitmap.FHeight - 1; y >= 0; --y) {
        progress.Reached(bitmap.FHeight - 1 - y);
        std::memcpy(block.data() + filled, bitmap.ScanLine(y), stride);
        filled += stride;
        // The test for row 0 flushes a last block that is only partly filled.
        if (filled == block.size() || y == 0) {
            stream.WriteBuffer(block.data(), static_cast<int64_t>(filled));
            filled = 0;
        }
    }
}

}  // namespace zandrel
