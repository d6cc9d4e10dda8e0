#pragma once
// Metafiles (.emf, and .wmf with the placeable header) as pictures. Only Windows can play them: on
// the other builds a metafile loads, so that its size is known, but drawing it fails with
// "Metafiles can be drawn only on Windows".
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Graphics.h"

namespace zandrel {

class TMetafile : public TGraphic {
public:
    TMetafile();
    ~TMetafile() override;
    const char* ClassName() const override { return "TMetafile"; }

    // Draws the picture where it paints; the canvas shows through elsewhere.
    void Draw(TCanvas& canvas, const TRect& rect) override;
    bool Empty() const override { return FData.empty(); }
    int Width() const override { return FWidth; }
    int Height() const override { return FHeight; }
    void SetWidth(int value) override { FWidth = value; }
    void SetHeight(int value) override { FHeight = value; }
    bool Transparent() const override { return true; }

    // Fails with "Metafile is not valid" for anything but an enhanced or placeable metafile.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) override;
    void Assign(const TPersistent* source) override;

    // The picture played on a 24-bit bitmap of the given size filled with background.
    std::unique_ptr<TBitmap> Render(int width, int height, TColor background) const;
    // 1 bit per pixel, set where the background shows through: played on white and on black, the
    // pixels that differ are the ones the metafile does not paint.
    std::unique_ptr<TBitmap> CreateMask() const;

private:
    std::vector<uint8_t> FData;  // the enhanced metafile, or the Windows metafile without its placeable header
    bool FEnhanced = false;
    int FWidth = 0, FHeight = 0;
};

// Plays a metafile onto a 24-bit bitmap (the backend: Windows only).
void PlayMetafile(const std::vector<uint8_t>& data, bool enhanced, TBitmap& target);

}  // namespace zandrel
