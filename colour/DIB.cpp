#include "colour/DIB.h"

#include <cstring>
#include <new>

#include "gif/GIFException.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Streams.h"

namespace {

constexpr int64_t InfoHeaderSize = 40;
constexpr int64_t ColorTableSize = 256 * 4;
constexpr int64_t FileHeaderSize = 14;

void PutLE16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void PutLE32(uint8_t* p, uint32_t v) {
    PutLE16(p, v);
    PutLE16(p + 2, v >> 16);
}

[[noreturn]] void RaiseNoMemoryForDIB() { throw EOutOfMemory("Failed to allocate memory for GIF DIB"); }

}  // namespace

TDIBReader::TDIBReader(TBitmap& bitmap, TPixelFormat pixelFormat) : TDIB(bitmap, pixelFormat) {
    bitmap.SetPixelFormat(pixelFormat);
}

TDIBWriter::TDIBWriter(TBitmap& bitmap, TPixelFormat pixelFormat, int width, int height, TPaletteHandle palette)
    : TDIB(bitmap, pixelFormat),
      FPalette(std::move(palette)),
      FHeight(height),
      FWidth(width),
      FBitsPerPixel(BitsPerPixelOf(pixelFormat)) {
    if (pixelFormat != pf8bit && pixelFormat != pf24bit) throw GIFException("Unsupported PixelFormat");
    // A negative width would make a negative stride; only the height's sign has a meaning.
    if (width <= 0 || height == 0) throw GIFException("Invalid image dimensions");
}

void TDIBWriter::FreeImage() {
    FHeader.reset();
    FPixels.reset();
    FHeaderSize = 0;
    FPixelSize = 0;
}

void TDIBWriter::CreateImage() {
    FreeImage();
    const int64_t rows = FHeight < 0 ? -static_cast<int64_t>(FHeight) : FHeight;
    const int64_t stride = StrideOf(FWidth, FBitsPerPixel);
    const int64_t headerSize = InfoHeaderSize + (FBitsPerPixel == 8 ? ColorTableSize : 0);
    const int64_t pixelSize = stride * rows;
    // The bitmap file that carries the image states its size in 32 bits, and the bitmap that takes
    // it holds at most MaxBitmapPixels: anything larger is refused before a byte is allocated.
    if (FileHeaderSize + headerSize + pixelSize > int64_t{0xFFFFFFFF}) RaiseNoMemoryForDIB();
    if (static_cast<int64_t>(FWidth) * rows > MaxBitmapPixels) RaiseNoMemoryForDIB();

    try {
        FHeader = std::make_unique<uint8_t[]>(static_cast<size_t>(headerSize));  // zeroed
    } catch (const std::bad_alloc&) {
        RaiseNoMemoryForDIB();
    }
    uint8_t* h = FHeader.get();
    PutLE32(h + 0, static_cast<uint32_t>(InfoHeaderSize));
    PutLE32(h + 4, static_cast<uint32_t>(FWidth));
    PutLE32(h + 8, static_cast<uint32_t>(FHeight));
    PutLE16(h + 12, 1);
    PutLE16(h + 14, static_cast<uint32_t>(FBitsPerPixel));
    if (FBitsPerPixel == 8) {
        int count = FPalette ? FPalette->Count() : 0;
        if (count > 256) count = 256;
        uint8_t* table = h + InfoHeaderSize;
        for (int i = 0; i < count; ++i) {
            const TPaletteEntry& e = FPalette->Entries[static_cast<size_t>(i)];
            table[4 * i] = e.peBlue;
            table[4 * i + 1] = e.peGreen;
            table[4 * i + 2] = e.peRed;
            table[4 * i + 3] = 0;
        }
        PutLE32(h + 32, 256);
        PutLE32(h + 36, static_cast<uint32_t>(count));
    }

    try {
        FPixels = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(pixelSize));
    } catch (const std::bad_alloc&) {
        FreeImage();
        RaiseNoMemoryForDIB();
    }
    // The rows are the caller's to write, but the bytes that round them up are not: cleared, so that
    // no leftover memory reaches a bitmap file.
    const int64_t used = (static_cast<int64_t>(FWidth) * FBitsPerPixel + 7) / 8;
    if (used < stride)
        for (int64_t row = 0; row < rows; ++row) std::memset(FPixels.get() + row * stride + used, 0, size_t(stride - used));
    FHeaderSize = headerSize;
    FPixelSize = pixelSize;
    FStride = stride;
}

uint8_t* TDIBWriter::ScanLine(int y) {
    if (!FPixels) CreateImage();
    if (!FPixels) throw GIFException("Image has no DIB");
    const int rows = FHeight < 0 ? -FHeight : FHeight;
    if (y < 0 || y >= rows) throw EInvalidGraphicOperation("Scan line index out of range");
    // The software canvas draws at once, so there is no pending drawing to wait for.
    const int64_t row = FHeight > 0 ? static_cast<int64_t>(FHeight) - y - 1 : y;
    return FPixels.get() + row * FStride;
}

void TDIBWriter::HandOver() {
    if (!FPixels) return;
    const int64_t total = FileHeaderSize + FHeaderSize + FPixelSize;
    TMemoryStream stream;
    stream.SetSize(total);
    uint8_t* p = stream.Memory();
    p[0] = 'B';
    p[1] = 'M';
    PutLE32(p + 2, static_cast<uint32_t>(total));
    PutLE32(p + 6, 0);
    PutLE32(p + 10, static_cast<uint32_t>(FileHeaderSize + FHeaderSize));
    std::memcpy(p + FileHeaderSize, FHeader.get(), static_cast<size_t>(FHeaderSize));
    std::memcpy(p + FileHeaderSize + FHeaderSize, FPixels.get(), static_cast<size_t>(FPixelSize));
    FreeImage();
    stream.SetPosition(0);
    FBitmap.LoadFromStream(stream);
}
