#pragma once
// The platform bitmap: a width, a height, a pixel format, a palette for the indexed formats, rows of
// pixels, transparency settings, and BMP reading and writing.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/BmpMemory.h"
#include "platform/Graphics.h"

namespace zandrel {

// Numbered as the desktop class library numbers them.
enum TPixelFormat : uint8_t {
    pfDevice = 0,
    pf1bit = 1,
    pf4bit = 2,
    pf8bit = 3,
    pf15bit = 4,
    pf16bit = 5,
    pf24bit = 6,
    pf32bit = 7,
    pfCustom = 8,
};

// Bits per pixel of a format as stored; the device format is stored as 24 bits.
int BitsPerPixelOf(TPixelFormat format);

// Bitmaps larger than this many pixels are refused, whether read from a file or sized by a caller.
constexpr int64_t MaxBitmapPixels = int64_t{1} << 28;

// The pixel limit: a bitmap (read from a file or sized by a caller) of more pixels than this is refused
// with "Bitmap image is too large" before anything is allocated, so that a tiny file declaring a huge
// picture (a decompression bomb) cannot force gigabytes of work. It starts at 8192 x 8192; a caller that
// expects larger pictures raises it, up to MaxBitmapPixels. Process-wide, like the other defaults.
constexpr int64_t DefaultBitmapPixelLimit = int64_t{1} << 26;
int64_t BitmapPixelLimit();
// Sets the limit, clamped to 1 .. MaxBitmapPixels; answers the limit it replaced.
int64_t SetBitmapPixelLimit(int64_t pixels);

enum class TTransparentMode { tmAuto, tmFixed };

class TCanvas;

namespace bitmap_detail {
// Pixel rows, sized once and then overwritten in full, so they are not cleared twice; large ones come
// from the platform's pixel memory. Rows built elsewhere in memory of std::malloc can be taken over.
class TPixelBuffer {
public:
    TPixelBuffer() = default;
    TPixelBuffer(const TPixelBuffer& other);
    TPixelBuffer& operator=(const TPixelBuffer&) = delete;
    ~TPixelBuffer() { Free(); }

    // Sized to bytes, the bytes not cleared (none held before).
    void resize(size_t bytes);
    void assign(size_t bytes, uint8_t value);
    // Takes memory of std::malloc, calloc or realloc, which it frees with std::free.
    void Adopt(uint8_t* data, size_t bytes);
    uint8_t* data() { return FData; }
    const uint8_t* data() const { return FData; }
    size_t size() const { return FSize; }

private:
    void Free();
    uint8_t* FData = nullptr;
    size_t FSize = 0;
    bool FMalloced = false;
};
}  // namespace bitmap_detail

class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int width, int height, TPixelFormat format);
    ~TBitmap() override;
    const char* ClassName() const override { return "TBitmap"; }

    void Assign(const TPersistent* source) override;

    // TGraphic. Draw stretches the bitmap into rect with the canvas's copy mode; a transparent bitmap
    // leaves the canvas showing where its pixels have the transparent colour.
    void Draw(TCanvas& canvas, const TRect& rect) override;
    bool Empty() const override { return FWidth == 0 || FHeight == 0; }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void SetWidth(int value) override { SetSize(value, FHeight); }
    void SetHeight(int value) override { SetSize(FWidth, value); }
    // The palette of an indexed bitmap is its colour table; nullptr for other formats.
    TPaletteHandle Palette() override { return FPalette; }
    TPaletteHandle Palette() const { return FPalette; }
    void SetPalette(TPaletteHandle palette) override;
    // A BMP file. An empty stream (nothing left to read) empties the bitmap. A damaged file fails with
    // EInvalidGraphic and leaves the bitmap as it was.
    void LoadFromStream(TStream& stream) override;
    // A BMP file of the bitmap's own format and palette; an empty bitmap writes nothing.
    void SaveToStream(TStream& stream) override;

    // Keeps the pixels that stay inside; new pixels are 0 (black in the true-colour formats).
    void SetSize(int width, int height);
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    // Converts the pixels to the new format (an empty bitmap just takes it). Converting to an indexed
    // format maps each colour to the nearest entry of the palette (a default palette when it has none).
    // Between indexed formats the colour indices are kept when the palette fits the new format.
    void SetPixelFormat(TPixelFormat format);
    // Converts to an indexed format with the given palette (its first entries, as many as the
    // format holds), each pixel taking the nearest entry.
    void SetPixelFormat(TPixelFormat format, const TPaletteHandle& palette);

    // Rows top to bottom, each RowStride bytes (a multiple of 4), in the stored format: 24-bit pixels
    // are blue, green, red; 32-bit pixels blue, green, red, unused; 15-bit pixels 5-5-5 and 16-bit
    // pixels 5-6-5 little-endian words. Fails with "Scan line index out of range" outside 0..Height-1.
    uint8_t* ScanLine(int y);
    const uint8_t* ScanLine(int y) const;
    int RowStride() const { return FStride; }
    int BitsPerPixel() const { return BitsPerPixelOf(FPixelFormat); }

    // clNone outside the bitmap; an index outside the palette reads as black.
    TColor GetPixel(int x, int y) const;
    // Outside the bitmap nothing happens; indexed bitmaps take the nearest palette entry.
    void SetPixel(int x, int y, TColor color);

    // Transparency: the automatic colour is the bottom-left pixel's, with the flag 0x02000000.
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode mode);
    TColor TransparentColor() const;
    // Fixes the transparent colour (the mode becomes fixed).
    void SetTransparentColor(TColor color);
    // A 1-bit bitmap of the same size: 1 where the pixel has the given colour (low 24 bits), else 0.
    std::unique_ptr<TBitmap> CreateMask(TColor color) const;
    // A 1-bit bitmap whose palette is black then white: its bits act as a mask on a canvas.
    bool Monochrome() const;

    TCanvas& Canvas();

    // Called after pixels were written through ScanLine, so watchers learn of it.
    void PixelsChanged() { Changed(this); }

    // For builders of whole images: replaces the picture, without notice, by one of the given size,
    // format and palette (indexed formats) whose rows are not cleared, apart from the bytes that round
    // each row up; every row is the caller's to write. Held to MaxBitmapPixels, not the pixel limit,
    // so that the builder decides when it refuses.
    void AllocateUncleared(int width, int height, TPixelFormat format, TPaletteHandle palette);
    // Takes the pixels, format and palette of a finished image in one step (image ends empty) and
    // tells the watchers.
    void TakeImageOf(TBitmap& image);
    // Becomes an 8-bit picture with the palette whose rows are the given ones (width bytes each, top to
    // bottom, no padding) in memory of std::malloc or calloc, which the bitmap takes over: the rows are
    // laid out in place, so the picture never exists twice. Tells the watchers. Held to MaxBitmapPixels.
    void TakeIndexRows(int width, int height, TPaletteHandle palette, uint8_t* rows);

private:
    friend class TBmpReader;
    friend class TBmpWriter;
    using TPixelBuffer = bitmap_detail::TPixelBuffer;

    // Sizes the rows for the format; with clear the pixels are 0, otherwise the caller writes them all.
    void Allocate(int width, int height, TPixelFormat format, bool clear = true, int64_t limit = -1);
    // Replaces the pixels, format and palette by those of a finished image in one step.
    void TakeImage(TBitmap& image);
    // Gives this bitmap its own copy of pixels it still shares with a bitmap it was assigned from.
    void Unshare();

    int FWidth = 0;
    int FHeight = 0;
    TPixelFormat FPixelFormat = pfDevice;
    int FStride = 0;
    // Copies share their pixels until one of them asks for a row to write to.
    std::shared_ptr<TPixelBuffer> FPixels;
    TPaletteHandle FPalette;
    TTransparentMode FTransparentMode = TTransparentMode::tmAuto;
    TColor FTransparentColor = clDefault;
    std::unique_ptr<TCanvas> FCanvas;
};

}  // namespace zandrel
