#pragma once
// The transparency mask of a rendered frame: a monochrome bitmap with 1 for a transparent pixel and 0
// for an opaque one. While it is built its rows are held in whole 16-bit words, leftmost pixel in the
// most significant bit of the row's first byte.
#include <cstdint>
#include <memory>
#include <vector>

namespace zandrel {

class TBitmap;

class TMaskBuffer {
public:
    TMaskBuffer(int width, int height);

    // Bytes per row: the row's bits rounded up to whole 16-bit words.
    static int RowStrideOf(int width) { return ((width + 15) / 16) * 2; }

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Stride() const { return FStride; }
    uint8_t* Row(int y) { return FBytes.data() + static_cast<size_t>(y) * static_cast<size_t>(FStride); }
    const uint8_t* Row(int y) const { return FBytes.data() + static_cast<size_t>(y) * static_cast<size_t>(FStride); }
    const std::vector<uint8_t>& Bytes() const { return FBytes; }

    // A 1-bit bitmap, black then white, of the buffer's size and bits.
    std::unique_ptr<TBitmap> CreateBitmap() const;

private:
    int FWidth;
    int FHeight;
    int FStride;
    std::vector<uint8_t> FBytes;
};

// Sets the mask bit of every pixel of the row that equals index; true when any was set.
bool MarkTransparentPixels(const uint8_t* pixels, int width, uint8_t index, uint8_t* maskRow);

}  // namespace zandrel
