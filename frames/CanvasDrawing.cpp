// Putting a frame on a canvas: at its place on the logical screen, or tiled, with or without its mask.
#include "frames/FrameBlit.h"
#include "gif/GIFSubImage.h"
#include "gif/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"

void TGIFSubImage::Draw(TCanvas& canvas, const TRect& rect, bool transparent, bool tile) {
    if (tile) {
        StretchDraw(canvas, rect, transparent, true);
        return;
    }
    const TRect bounds = BoundsRect();
    // A frame outside a document stands on a screen of its own extent.
    const int screenWidth = FDocument ? FDocument->Width() : bounds.Right;
    const int screenHeight = FDocument ? FDocument->Height() : bounds.Bottom;
    StretchDraw(canvas, ScaledFrameRect(rect, bounds, screenWidth, screenHeight), transparent, false);
}

void TGIFSubImage::StretchDraw(TCanvas& canvas, const TRect& rect, bool transparent, bool tile) {
    // The mask comes first: making it available may render the frame again.
    const bool masked = transparent && FTransparent && HasMask();
    TBitmap* bitmap = Bitmap();
    if (!bitmap) return;
    std::vector<TRect> targets;
    if (tile) {
        const int stepX = FDocument ? FDocument->Width() : FDescriptor.Width;
        const int stepY = FDocument ? FDocument->Height() : FDescriptor.Height;
        targets = TileRects(rect, rect.Left + FDescriptor.Left, rect.Top + FDescriptor.Top, FDescriptor.Width,
                            FDescriptor.Height, stepX, stepY);
    } else {
        targets.push_back(rect);
    }
    if (masked) {
        for (const TRect& target : targets) TransparentBlit(canvas, target, *bitmap, *FTransparencyMask);
    } else {
        for (const TRect& target : targets) canvas.StretchDraw(target, *bitmap);
    }
}
