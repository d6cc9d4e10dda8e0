// Putting frames and documents on a canvas: at their place on the logical screen, or tiled, with or
// without the frame's mask.
#include "frames/FrameBlit.h"
#include "gif/GIFImage.h"
#include "gif/GIFOperations.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"

void DrawFrame(TGIFSubImage& frame, TCanvas& canvas, const TRect& rect, bool transparent, bool tile) {
    if (tile) {
        StretchDrawFrame(frame, canvas, rect, transparent, true);
        return;
    }
    const TRect bounds = frame.BoundsRect();
    // A frame outside a document stands on a screen of its own extent.
    const TGIFImage* document = frame.Document();
    const int screenWidth = document ? document->Width() : bounds.Right;
    const int screenHeight = document ? document->Height() : bounds.Bottom;
    StretchDrawFrame(frame, canvas, ScaledFrameRect(rect, bounds, screenWidth, screenHeight), transparent, false);
}

void StretchDrawFrame(TGIFSubImage& frame, TCanvas& canvas, const TRect& rect, bool transparent, bool tile) {
    // The mask comes first: making it available may render the frame again.
    const bool masked = transparent && frame.Transparent() && frame.HasMask();
    TBitmap* bitmap = frame.Bitmap();
    if (!bitmap) return;
    std::vector<TRect> targets;
    if (tile) {
        const TGIFImage* document = frame.Document();
        const int stepX = document ? document->Width() : frame.Width();
        const int stepY = document ? document->Height() : frame.Height();
        targets = TileRects(rect, rect.Left + frame.Left(), rect.Top + frame.Top(), frame.Width(), frame.Height(),
                            stepX, stepY);
    } else {
        targets.push_back(rect);
    }
    if (masked) {
        for (const TRect& target : targets) TransparentBlit(canvas, target, *bitmap, *frame.TransparencyMask());
    } else {
        for (const TRect& target : targets) canvas.StretchDraw(target, *bitmap);
    }
}

void DrawDocument(TGIFImage& document, TCanvas& canvas, const TRect& rect) {
    const bool tile = document.DisplayOptions & goTileImage;
    TBitmap* cached = document.CachedBitmap();
    const int width = document.Width(), height = document.Height();
    if (document.Images().Count() > 1 && (document.DisplayOptions & goPlayAnimation) && cached &&
        !(document.DisplayOptions & goPaintDirect)) {
        // What an animation last left in the document's bitmap.
        if (tile) {
            for (const TRect& cell : TileRects(rect, rect.Left, rect.Top, width, height, width, height))
                canvas.StretchDraw(cell, *cached);
        } else {
            canvas.StretchDraw(rect, *cached);
        }
        return;
    }
    // Without an animation painter an animated document shows its first frame.
    document.Images().Frame(0)->Draw(canvas, rect, document.DisplayOptions & goUseTransparency, tile);
}
