#pragma once
// The platform bitmap: a width, a height, a pixel format, a palette for the indexed formats, rows of
// pixels, transparency settings, and BMP reading and writing.
#include <cstdint>
#include <memory>
#include <vector>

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

enum class TTransparentMode { tmAuto, tmFixed };

class TCanvas;

class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int width, int height, TPixelFormat format);
    ~TBitmap() override;
    const char* ClassName() const override { return "TBitmap"; }

    void Assign(const TPersistent* source) override;

    // TGraphic
    void Draw(TCanvas& canvas, const TRect& rect) override;
    bool Empty() const override { return FWidth == 0 || FHeight == 0; }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void SetWidth(int value) override { SetSize(value, FHeight); }
    void SetHeight(int value) override { SetSize(FWidth, value); }
    // The palette of an indexed bitmap is its colour table; nullptr for other formats.
    TPaletteHandle Palette() override { return FPalette; }
    void SetPalette(TPaletteHandle palette) override;
    void LoadFromStream(TStream& stream) override;  // a BMP file
    void SaveToStream(TStream& stream) override;    // a BMP file of the bitmap's own format and palette

    // Keeps the pixels that stay inside; new pixels are 0 (black in the true-colour formats).
    void SetSize(int width, int height);
    TPixelFormat PixelFormat() const { return FPixelFormat; }
    // Converts the pixels to the new format (an empty bitmap just takes it). Converting to an indexed
    // format maps each colour to the nearest entry of the palette (a default palette when it has none).
    void SetPixelFormat(TPixelFormat format);

    // Rows top to bottom, each RowStride bytes (a multiple of 4), in the stored format: 24-bit pixels
    // are blue, green, red; 32-bit pixels blue, green, red, unused. Fails with
    // "Scan line index out of range" outside 0..Height-1.
    uint8_t* ScanLine(int y);
    const uint8_t* ScanLine(int y) const;
    int RowStride() const { return FStride; }
    int BitsPerPixel() const { return BitsPerPixelOf(FPixelFormat); }

    TColor GetPixel(int x, int y) const;
    void SetPixel(int x, int y, TColor color);

    // Transparency: the automatic colour is the bottom-left pixel's, with the flag 0x02000000.
    TTransparentMode TransparentMode() const { return FTransparentMode; }
    void SetTransparentMode(TTransparentMode mode);
    TColor TransparentColor() const;
    // Fixes the transparent colour (the mode becomes fixed).
    void SetTransparentColor(TColor color);
    // A 1-bit bitmap of the same size: 1 where the pixel has the given colour (low 24 bits), else 0.
    std::unique_ptr<TBitmap> CreateMask(TColor color) const;

    TCanvas& Canvas();

    // Called after pixels were written through ScanLine, so watchers learn of it.
    void PixelsChanged() { Changed(this); }

private:
    void Allocate(int width, int height, TPixelFormat format);

    int FWidth = 0;
    int FHeight = 0;
    TPixelFormat FPixelFormat = pfDevice;
    int FStride = 0;
    std::vector<uint8_t> FPixels;
    TPaletteHandle FPalette;
    TTransparentMode FTransparentMode = TTransparentMode::tmAuto;
    TColor FTransparentColor = clDefault;
    std::unique_ptr<TCanvas> FCanvas;
};
