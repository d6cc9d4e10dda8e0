/*
 * Draws a single frame, or a whole document as a still or an animation, onto a canvas. An
 * animation is run by a painter, which paints either straight on the canvas or into a bitmap
 * cached in the document. In the cached case the first call starts the painter and waits for a
 * frame, and later calls copy the bitmap while it exists. The document's active painter is
 * examined and replaced under the registry lock.
 */
#include "frames/CanvasDrawing.h"

#include <thread>

#include "frames/FrameBlit.h"
#include "frames/GIFImage.h"
#include "frames/GIFPainter.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"

namespace zandrel {

void DrawFrame(TGIFSubImage& frame, TCanvas& canvas, const TRect& rect, bool transparent, bool tile) {
    if (tile) {
        StretchDrawFrame(frame, canvas, rect, transparent, true);
        return;
    }
    const TRect bounds = frame.BoundsRect();
    // A frame outside a document stands on a screen of its own extent.
    const TGIFImage* document = frame.Document();
    // A frame at left 10 and 20 wide gets a screen 30 wide, so its offset still counts.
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
        // Copies are a whole screen apart: a 20-wide frame in a 100-wide document repeats every
        // 100 pixels, not edge to edge.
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
    const int width = document.Width(), height = document.Height();
    if (document.Images().Count() == 1 || !(document.DisplayOptions & goPlayAnimation)) {
        document.Images().Frame(0)->Draw(canvas, rect, document.DisplayOptions & goUseTransparency, tile);
        return;
    }
    const auto showCachedBitmap = [&] {
        // What the animation last left in the document's bitmap.
        TBitmap* cached = document.CachedBitmap();
        if (tile) {
            for (const TRect& cell : TileRects(rect, rect.Left, rect.Top, width, height, width, height))
                canvas.StretchDraw(cell, *cached);
        } else {
            canvas.StretchDraw(rect, *cached);
        }
    };
    const bool direct = document.DisplayOptions & goPaintDirect;
    if (document.CachedBitmap() && !direct) {
        showCachedBitmap();
        return;
    }
    TGIFPainter* painter = nullptr;
    {
        auto list = document.PainterRegistry.LockList();
        // The same animation is already running in this place; starting again would throw it back.
        if (document.ActivePainter && document.ActivePainter->Canvas() == &canvas &&
            document.ActivePainter->Rect() == rect)
            return;
    }
    document.StopDrawing();
    {
        auto list = document.PainterRegistry.LockList();
        TCanvas* target = &canvas;
        TRect area = rect;
        if (!direct) {
            auto bitmap = std::make_unique<TBitmap>();
            bitmap->SetPalette(document.Palette());
            bitmap->SetSize(width, height);
            area = Rect(0, 0, width, height);
            // The bitmap starts with what the canvas shows, scaled to document size, so
            // transparent parts keep their background. From here on the painter works in bitmap
            // coordinates, not those of rect.
            bitmap->Canvas().CopyRect(area, canvas, rect);
            // Each new picture in the bitmap is announced as a change of the document.
            bitmap->OnChange = [&document](TObject*) { document.NotifyChange(&document); };
            target = &document.SetCachedBitmap(std::move(bitmap))->Canvas();
        }
        painter = document.StartPainter(&document.ActivePainter, *target, document.DisplayOptions, area);
        if (painter) painter->StartPainting();
    }
    if (direct) return;
    if (painter) {
        // Until the painter has shown its first frame, serving its calls into this thread.
        for (;;) {
            {
                // Locked afresh on each pass and released before calls are served. The comparison
                // must come first: once another painter or none is active, this pointer is no
                // longer followed.
                auto list = document.PainterRegistry.LockList();
                if (document.ActivePainter != painter || painter->Painted() || painter->Terminated()) break;
            }
            if (!TThread::CheckSynchronize()) std::this_thread::yield();
        }
    }
    // Looked up again, as calls served during the wait may have changed it.
    if (document.CachedBitmap()) showCachedBitmap();
}

}  // namespace zandrel
