/*
 * Builds a transparency mask one row at a time, eight pixels to a byte, and copies the finished
 * rows into a 1-bit bitmap.
 */
#include "frames/TransparencyMask.h"

#include <algorithm>
#include <cstring>

#include "platform/Bitmap.h"
#include "platform/Palette.h"

namespace zandrel {

TMaskBuffer::TMaskBuffer(int width, int height)
    : FWidth(width),
      FHeight(height),
      FStride(RowStrideOf(width)),
      FBytes(static_cast<size_t>(FStride) * static_cast<size_t>(height), 0) {}

std::unique_ptr<TBitmap> TMaskBuffer::CreateBitmap() const {
    auto mask = std::make_unique<TBitmap>(FWidth, FHeight, pf1bit);
    mask->SetPalette(CreatePalette({{0, 0, 0, 0}, {255, 255, 255, 0}}));
    // The bitmap's rows are padded to 32 bits, ours to 16: copy the bytes that carry pixels and clear the rest.
    const size_t used = static_cast<size_t>((FWidth + 7) / 8);
    for (int y = 0; y < FHeight; ++y) {
        uint8_t* row = mask->ScanLine(y);
        std::memcpy(row, Row(y), used);
        std::fill(row + used, row + mask->RowStride(), uint8_t{0});
    }
    mask->PixelsChanged();
    return mask;
}

// Overwrites the bytes that carry the row's pixels and leaves later padding alone. For a width of
// 10 with matches at pixels 0 and 9, the loop stores 0x80 and the remainder is stored as 0x40.
bool MarkTransparentPixels(const uint8_t* pixels, int width, uint8_t index, uint8_t* maskRow) {
    uint8_t bits = 0;
    uint8_t any = 0;
    uint8_t bit = 0x80;
    uint8_t* out = maskRow;
    for (int x = 0; x < width; ++x) {
        if (pixels[x] == index) bits |= bit;
        bit >>= 1;
        if (bit == 0) {
            *out++ = bits;
            any |= bits;
            bits = 0;
            bit = 0x80;
        }
    }
    // Bits are still pending only when the width is not a multiple of 8; otherwise this write
    // would go one byte too far.
    if (bit != 0x80) {
        *out = bits;
        any |= bits;
    }
    return any != 0;
}

}  // namespace zandrel
