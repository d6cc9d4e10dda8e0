#pragma once
// One frame of a GIF document as a picture: the codec's frame (gif/GIFFrame.h) with its rendered
// bitmap, transparency mask and palette, drawing, import from bitmaps and other graphics, and crops.
#include <cstdint>
#include <memory>

#include "gif/GIFFrame.h"
#include "platform/Graphics.h"
#include "platform/Palette.h"
#include "platform/Types.h"

namespace zandrel {

class TBitmap;
class TCanvas;
class TGraphic;
class TGIFImage;

class TGIFSubImage : public TGIFFrame {
public:
    explicit TGIFSubImage(TGIFImage* document);
    ~TGIFSubImage() override;
    const char* ClassName() const override { return "TGIFSubImage"; }

    // The document is always a TGIFImage: it is the one that makes TGIFSubImage frames.
    TGIFImage* Document() const;

    // Keeps only the given rectangle of the pixels (frame coordinates, inside the frame): the frame
    // moves there and the logical screen stays as it is (FrameCrop.cpp).
    void KeepRectangle(int left, int top, int width, int height);

    // Cached objects, dropped whenever what they were built from changes.
    TPaletteHandle Palette();
    void SetPalette(TPaletteHandle palette);
    bool HasBitmap() const { return FRenderedBitmap != nullptr; }
    TBitmap* RenderedBitmap() const { return FRenderedBitmap.get(); }
    void ReleaseBitmap() override;
    void ReleaseMask() override;
    bool MaskOutdated() const { return FMaskOutdated; }

    // Bitmap renders the frame first when it has no bitmap and is not empty; HasMask renders again
    // when the mask is outdated.
    TBitmap* Bitmap();
    void SetHasBitmap(bool value);
    TBitmap* TransparencyMask() const { return FTransparencyMask.get(); }
    bool HasMask();
    // rect is the area of the whole logical screen on the canvas.
    void Draw(TCanvas& canvas, const TRect& rect, bool transparent, bool tile);
    void StretchDraw(TCanvas& canvas, const TRect& rect, bool transparent, bool tile);

    // Copies in from frames, bitmaps and other graphics (the last two imported, reduced to at most 256
    // colours as the document says); out only to bitmaps.
    void Assign(const TPersistent* source) override;

protected:
    void AssignTo(TPersistent& dest) const override;
    void ColorsChanged() override { SetPalette(nullptr); }
    // Preloading renders while reading, so that the first draw finds every frame ready.
    void FrameRead() override;

private:
    // Keeps the bitmap it imported as the rendering and reports progress as the frame.
    friend void ImportBitmap(TGIFSubImage& frame, const TBitmap& source);

    void RenderBitmap();
    void ReportProgress(TProgressStage stage, uint8_t percent, bool redraw, const char* message);

    std::unique_ptr<TBitmap> FRenderedBitmap;
    std::unique_ptr<TBitmap> FTransparencyMask;
    bool FMaskOutdated = true;
    TPaletteHandle FPaletteHandle;
};

}  // namespace zandrel
