#pragma once
// Row access to platform bitmaps: TDIBReader reads an existing bitmap in a chosen pixel format, and
// TDIBWriter collects a new 8-bit or 24-bit image in memory and hands it to a bitmap in one step.
#include <cstdint>
#include <memory>

#include "platform/Bitmap.h"
#include "platform/Palette.h"

namespace zandrel {

class TDIB {
public:
    TDIB(TBitmap& bitmap, TPixelFormat pixelFormat) : FBitmap(bitmap), FPixelFormat(pixelFormat) {}
    virtual ~TDIB() = default;
    TDIB(const TDIB&) = delete;
    TDIB& operator=(const TDIB&) = delete;

    // The address of row y, row 0 being the top of the image.
    virtual uint8_t* ScanLine(int y) = 0;

    TBitmap& Bitmap() const { return FBitmap; }
    TPixelFormat PixelFormat() const { return FPixelFormat; }

protected:
    TBitmap& FBitmap;  // not owned
    TPixelFormat FPixelFormat;
};

class TDIBReader : public TDIB {
public:
    // Converts the bitmap in place to the pixel format; the bitmap keeps that format afterwards.
    TDIBReader(TBitmap& bitmap, TPixelFormat pixelFormat);

    uint8_t* ScanLine(int y) override { return FBitmap.ScanLine(y); }
    // Row y for reading only: a bitmap that shares its pixels with a copy keeps sharing them.
    const uint8_t* Row(int y) const { return static_cast<const TBitmap&>(FBitmap).ScanLine(y); }
    int Width() const { return FBitmap.Width(); }
    int Height() const { return FBitmap.Height(); }
};

class TDIBWriter : public TDIB {
public:
    // Only 8 and 24 bits per pixel ("Unsupported PixelFormat"); width and height must be non-zero
    // ("Invalid image dimensions"). A negative height asks for top-down rows. The palette fills the
    // colour table of an 8-bit image.
    TDIBWriter(TBitmap& bitmap, TPixelFormat pixelFormat, int width, int height, TPaletteHandle palette);
    // An image that was not handed over is dropped: a writer left by an error changes no bitmap.
    ~TDIBWriter() override = default;

    // Gives the image to the bitmap when any row was asked for, and lets go of it; errors of the
    // bitmap's loading pass on.
    void HandOver();

    // The first request builds the image; rows are not cleared, every row is the caller's to write.
    uint8_t* ScanLine(int y) override;

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int64_t Stride() const { return FStride; }
    // The blocks as built, for those who check what will reach the bitmap; empty before the first row.
    const uint8_t* HeaderBlock() const { return FHeader.get(); }
    int64_t HeaderSize() const { return FHeaderSize; }
    const uint8_t* PixelBlock() const { return FImage ? static_cast<const TBitmap&>(*FImage).ScanLine(0) : nullptr; }
    int64_t PixelSize() const { return FPixelSize; }

    // Bytes of one row: the row's bits rounded up to a multiple of 32.
    static int64_t StrideOf(int64_t width, int bitsPerPixel) {
        return ((width * bitsPerPixel + 31) & ~int64_t{31}) / 8;
    }

private:
    void CreateImage();
    void FreeImage();

    std::unique_ptr<uint8_t[]> FHeader;
    // The rows live in a bitmap of the writer's own from the start, so that handing them over moves
    // them instead of copying them through a bitmap file.
    std::unique_ptr<TBitmap> FImage;
    int64_t FHeaderSize = 0;
    int64_t FPixelSize = 0;
    TPaletteHandle FPalette;
    int FHeight;
    int FWidth;
    int64_t FStride = 0;
    int FBitsPerPixel;
};

}  // namespace zandrel
