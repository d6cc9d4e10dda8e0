#include "colour/DIB.h"

#include <cstring>
#include <new>
#include <vector>

#include "gif/GIFException.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {

constexpr int64_t InfoHeaderSize = 40;
constexpr int64_t ColorTableSize = 256 * 4;
constexpr int64_t FileHeaderSize = 14;

void PutLE16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

uint32_t LE32At(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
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
    FImage.reset();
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
        // The palette is the one a reader of the header block would build: all the table's entries
        // (it states 256 used), as colours only, those past the given palette black.
        TPaletteHandle palette;
        if (FBitsPerPixel == 8) {
            std::vector<TPaletteEntry> entries(LE32At(h + 32));
            const uint8_t* table = h + InfoHeaderSize;
            for (size_t i = 0; i < entries.size(); ++i)
                entries[i] = {table[4 * i + 2], table[4 * i + 1], table[4 * i], 0};
            palette = CreatePalette(std::move(entries));
        }
        FImage = std::make_unique<TBitmap>();
        FImage->AllocateUncleared(FWidth, static_cast<int>(rows), FBitsPerPixel == 8 ? pf8bit : pf24bit,
                                  std::move(palette));
    } catch (const EOutOfMemory&) {
        FreeImage();
        RaiseNoMemoryForDIB();
    } catch (const std::bad_alloc&) {
        FreeImage();
        RaiseNoMemoryForDIB();
    }
    FHeaderSize = headerSize;
    FPixelSize = pixelSize;
    FStride = stride;
}

uint8_t* TDIBWriter::ScanLine(int y) {
    if (!FImage) CreateImage();
    if (!FImage) throw GIFException("Image has no DIB");
    const int rows = FHeight < 0 ? -FHeight : FHeight;
    if (y < 0 || y >= rows) throw EInvalidGraphicOperation("Scan line index out of range");
    // The software canvas draws at once, so there is no pending drawing to wait for.
    const int64_t row = FHeight > 0 ? static_cast<int64_t>(FHeight) - y - 1 : y;
    return FImage->ScanLine(static_cast<int>(row));
}

void TDIBWriter::HandOver() {
    if (!FImage) return;
    // The bitmap holds its rows top first: a bottom-up image is turned over where it lies.
    const int rows = FImage->Height();
    if (FHeight > 0) {
        const auto stride = static_cast<size_t>(FStride);
        std::vector<uint8_t> spare(stride);
        for (int top = 0, bottom = rows - 1; top < bottom; ++top, --bottom) {
            uint8_t* a = FImage->ScanLine(top);
            uint8_t* b = FImage->ScanLine(bottom);
            std::memcpy(spare.data(), a, stride);
            std::memcpy(a, b, stride);
            std::memcpy(b, spare.data(), stride);
        }
    }
    // The same refusal a bitmap file of this size meets when it is read.
    if (static_cast<int64_t>(FWidth) * rows > BitmapPixelLimit()) {
        FreeImage();
        throw EInvalidGraphic("Bitmap image is too large");
    }
    std::unique_ptr<TBitmap> image = std::move(FImage);
    FreeImage();
    FBitmap.TakeImageOf(*image);
}

}  // namespace zandrel
