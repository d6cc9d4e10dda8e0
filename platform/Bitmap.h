#pragma once
// The platform bitmap: a width, a height, a pixel format, a palette for the indexed formats, rows of
// pixels, transparency settings, and BMP reading and writing.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/BmpMemory.h"
#include "platform/Graphics.h"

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
// Pixel rows are sized once and then overwritten in full, so they are not cleared twice; large ones
// come from the platform's pixel memory.
template <class T>
struct TNoInitAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = TNoInitAllocator<U>;
    };
    TNoInitAllocator() = default;
    template <class U>
    TNoInitAllocator(const TNoInitAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(AllocatePixelMemory(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { FreePixelMemory(p, n * sizeof(T)); }
    template <class U>
    bool operator==(const TNoInitAllocator<U>&) const { return true; }
    template <class U>
    void construct(U* p) {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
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

private:
    friend class TBmpReader;
    friend class TBmpWriter;
    using TPixelBuffer = std::vector<uint8_t, bitmap_detail::TNoInitAllocator<uint8_t>>;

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
