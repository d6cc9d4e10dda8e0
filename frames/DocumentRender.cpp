// Drawing a document on a canvas and turning it into one bitmap.
#include <thread>

#include "frames/FrameDrawing.h"
#include "frames/GIFPainter.h"
#include "frames/GIFSubImage.h"
#include "gif/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
    if (DrawingNow || IsEmpty()) return;
    struct TDrawingMark {
        bool& Flag;
        explicit TDrawingMark(bool& flag) : Flag(flag) { Flag = true; }
        ~TDrawingMark() { Flag = false; }
    } mark(DrawingNow);

    const bool tile = DisplayOptions & goTileImage;
    if (Images().Count() == 1 || !(DisplayOptions & goPlayAnimation)) {
        Images().Frame(0)->Draw(canvas, rect, DisplayOptions & goUseTransparency, tile);
        return;
    }
    const auto showCachedBitmap = [&] {
        // What the animation last left in the document's bitmap.
        if (tile) {
            for (const TRect& cell : TileRects(rect, rect.Left, rect.Top, Width(), Height(), Width(), Height()))
                canvas.StretchDraw(cell, *FCachedBitmap);
        } else {
            canvas.StretchDraw(rect, *FCachedBitmap);
        }
    };
    const bool direct = DisplayOptions & goPaintDirect;
    if (FCachedBitmap && !direct) {
        showCachedBitmap();
        return;
    }
    TGIFPainter* painter = nullptr;
    {
        auto list = PainterRegistry.LockList();
        if (ActivePainter && ActivePainter->Canvas() == &canvas && ActivePainter->Rect() == rect) return;
    }
    StopDrawing();
    {
        auto list = PainterRegistry.LockList();
        TCanvas* target = &canvas;
        TRect area = rect;
        if (!direct) {
            auto bitmap = std::make_unique<TBitmap>();
            bitmap->SetPalette(Palette());
            bitmap->SetSize(Width(), Height());
            area = Rect(0, 0, Width(), Height());
            bitmap->Canvas().CopyRect(area, canvas, rect);
            bitmap->OnChange = [this](TObject*) { Changed(this); };
            FCachedBitmap = std::move(bitmap);
            target = &FCachedBitmap->Canvas();
        }
        painter = StartPainter(&ActivePainter, *target, DisplayOptions, area);
        if (painter) painter->StartPainting();
    }
    if (direct) return;
    if (painter) {
        // Until the painter has shown its first frame, serving its calls into this thread.
        for (;;) {
            {
                auto list = PainterRegistry.LockList();
                if (ActivePainter != painter || painter->Painted() || painter->Terminated()) break;
            }
            if (!TThread::CheckSynchronize()) std::this_thread::yield();
        }
    }
    if (FCachedBitmap) showCachedBitmap();
}

TBitmap* TGIFImage::Bitmap() {
    if (IsEmpty()) return nullptr;
    if (FCachedBitmap) return FCachedBitmap.get();
    // Built aside and cached only when whole, so a failure leaves no half-drawn bitmap behind.
    auto bitmap = std::make_unique<TBitmap>();
    TGIFSubImage* first = Images().Frame(0);
    if (first->Width() == Width() && first->Height() == Height()) {
        bitmap->Assign(first->Bitmap());
    } else {
        bitmap->SetPalette(Palette());
        // Sized in one step: a bitmap of height but no width has no rows to carry over.
        bitmap->SetSize(Width(), Height());
        // What the first frame leaves uncovered shows the file's background colour, as other viewers
        // show it. An index beyond the table means its first entry, as BackgroundColor answers.
        TGIFColorMap& global = FHeader->GlobalColorTable();
        if (global.EntryCount() > 0) {
            const int index = FHeader->BackgroundColorIndex < global.EntryCount() ? FHeader->BackgroundColorIndex : 0;
            TCanvas& canvas = bitmap->Canvas();
            canvas.BrushColor = global.ColorAt(index);
            canvas.FillRect(canvas.ClipRect());
        }
        first->Draw(bitmap->Canvas(), bitmap->Canvas().ClipRect(), false, false);
    }
    bitmap->OnChange = [this](TObject*) { Changed(this); };
    FCachedBitmap = std::move(bitmap);
    return FCachedBitmap.get();
}

void TGIFImage::AssignTo(TPersistent& dest) const {
    if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
        // The document bitmap is a cache; building it does not change the document. An empty document
        // has none, which empties the bitmap.
        bitmap->Assign(const_cast<TGIFImage*>(this)->Bitmap());
        return;
    }
    TGraphic::AssignTo(dest);
}
