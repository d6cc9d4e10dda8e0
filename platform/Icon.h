#pragma once
// Icons (.ico files) as pictures: the best image of the file (the largest, then the deepest) as a
// true-colour picture with its mask. Images of 1, 2, 4, 8, 16, 24 and 32 bits per pixel are read; a
// pixel is transparent where the icon's AND mask says so, or, in a 32-bit image that carries alpha,
// where it is less than half opaque.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Graphics.h"

namespace zandrel {

class TIcon : public TGraphic {
public:
    TIcon();
    ~TIcon() override;
    const char* ClassName() const override { return "TIcon"; }

    // Draws the picture where the mask is clear; what the canvas shows stays elsewhere.
    void Draw(TCanvas& canvas, const TRect& rect) override;
    bool Empty() const override { return FPicture.Empty(); }
    int Width() const override { return FPicture.Width(); }
    int Height() const override { return FPicture.Height(); }
    // An icon's images have the sizes the file gives.
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    bool Transparent() const override { return true; }

    // Fails with "Icon image is not valid" for a damaged file, or one without an image this reader
    // takes (PNG-compressed images are not read).
    void LoadFromStream(TStream& stream) override;
    // Writes the file as it was read.
    void SaveToStream(TStream& stream) override;
    void Assign(const TPersistent* source) override;

    // 24 bits per pixel.
    const TBitmap& Picture() const { return FPicture; }
    // 1 bit per pixel without a palette: a set bit marks a transparent pixel.
    const TBitmap& Mask() const { return FMask; }

private:
    std::vector<uint8_t> FData;
    TBitmap FPicture;
    TBitmap FMask;
};

}  // namespace zandrel
