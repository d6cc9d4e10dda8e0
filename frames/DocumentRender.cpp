// Drawing a document on a canvas and turning it into one bitmap.
#include "frames/FrameBlit.h"
#include "gif/GIFSubImage.h"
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
    if (Images().Count() > 1 && (DisplayOptions & goPlayAnimation) && FCachedBitmap && !(DisplayOptions & goPaintDirect)) {
        // What an animation last left in the document's bitmap.
        if (tile) {
            for (const TRect& cell : TileRects(rect, rect.Left, rect.Top, Width(), Height(), Width(), Height()))
                canvas.StretchDraw(cell, *FCachedBitmap);
        } else {
            canvas.StretchDraw(rect, *FCachedBitmap);
        }
        return;
    }
    // Without an animation painter an animated document shows its first frame.
    Images().Frame(0)->Draw(canvas, rect, DisplayOptions & goUseTransparency, tile);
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
