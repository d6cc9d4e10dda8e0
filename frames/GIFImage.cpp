#include "frames/GIFImage.h"

#include "colour/ColorMapOptimizer.h"
#include "colour/FixedPalettes.h"
#include "frames/CanvasDrawing.h"
#include "frames/GIFPainter.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"

namespace zandrel {

TGIFImage::TGIFImage()
    : TGIFDocument(std::make_unique<TGIFImageList>(this)),
      DisplayOptions(GIFDefaultDisplayOptions),
      ReductionMethod(GIFDefaultReductionMethod),
      ReductionBitCount(GIFDefaultReductionBitCount),
      DitherStyle(GIFDefaultDitherStyle),
      PainterPriority(GIFDefaultPainterPriority),
      PlaybackSpeed(GIFDefaultPlaybackSpeed),
      PaletteDisplay(GIFPaletteDisplay) {}

TGIFImage::~TGIFImage() {
    try {
        StopPainters();
    } catch (...) {
        // What a stopped painter raised has nowhere to go from a destructor.
    }
    // Only direct painters can be left (destroyed from inside their own handlers): they must not
    // reach back into this document.
    ForgetDocumentPainters(*this);
    DestroyContents();
}

void TGIFImage::Reset() {
    TGIFDocument::Reset();
    FCachedPalette = nullptr;
}

std::unique_ptr<TGIFFrame> TGIFImage::NewFrame() { return std::make_unique<TGIFSubImage>(this); }

bool TGIFImage::TakesFrame(const TGIFFrame& frame) const {
    return TGIFDocument::TakesFrame(frame) && dynamic_cast<const TGIFSubImage*>(&frame);
}

void TGIFImage::CopySettings(const TGIFDocument& source) {
    const auto* image = dynamic_cast<const TGIFImage*>(&source);
    if (!image) return;
    // ReductionBitCount and PlaybackSpeed stay the document's own.
    PainterPriority = image->PainterPriority;
    BackgroundFill = image->BackgroundFill;
    DisplayOptions = image->DisplayOptions;
    ReductionMethod = image->ReductionMethod;
    DitherStyle = image->DitherStyle;
}

void TGIFImage::ReleaseRendering() { StopDrawing(); }

TBitmap* TGIFImage::SetCachedBitmap(std::unique_ptr<TBitmap> bitmap) {
    FCachedBitmap = std::move(bitmap);
    return FCachedBitmap.get();
}

TGIFPainter* TGIFImage::StartPainter(TGIFPainter** slot, TCanvas& canvas, uint16_t options, const TRect& rect) {
    return StartDocumentPainter(*this, slot, canvas, options, rect);
}

void TGIFImage::StopDrawing() {
    StopDocumentDrawing(*this);
    FCachedBitmap.reset();
}

void TGIFImage::StopPainters() {
    // The cached bitmap goes even when a painter's error is raised again.
    struct TRelease {
        std::unique_ptr<TBitmap>& Bitmap;
        ~TRelease() { Bitmap.reset(); }
    } release{FCachedBitmap};
    StopDocumentPainters(*this);
}

bool TGIFImage::DitheredRendering() const {
    if (FRenderingPins.load(std::memory_order_acquire) > 0) return FPinnedDithering.load(std::memory_order_acquire);
    return (DisplayOptions & goDitherOutput) && (!(DisplayOptions & goDitherOnlyOnPaletteDisplays) || PaletteDisplay);
}

void TGIFImage::PinRendering() {
    if (FRenderingPins.load(std::memory_order_acquire) == 0)
        FPinnedDithering.store(DitheredRendering(), std::memory_order_release);
    FRenderingPins.fetch_add(1, std::memory_order_acq_rel);
}

void TGIFImage::UnpinRendering() { FRenderingPins.fetch_sub(1, std::memory_order_acq_rel); }

TPaletteHandle TGIFImage::Palette() {
    if (FInPaletteQuery) throw GIFException("No global or local color table defined");
    struct TGuard {
        bool& Flag;
        explicit TGuard(bool& flag) : Flag(flag) { Flag = true; }
        ~TGuard() { Flag = false; }
    } guard(FInPaletteQuery);

    if (FCachedBitmap && FCachedBitmap->Palette()) return FCachedBitmap->Palette();
    if (FCachedPalette) return FCachedPalette;
    if (DitheredRendering()) {
        FCachedPalette = MakeWebCubePalette();
    } else if (Header().GlobalColorTable().EntryCount() > 0) {
        FCachedPalette = Header().GlobalColorTable().ToPlatformPalette();
    } else {
        return Images().Count() > 0 ? Images().Frame(0)->Palette() : nullptr;
    }
    return FCachedPalette;
}

void TGIFImage::ReplacePalette(TPaletteHandle palette) {
    FCachedPalette = std::move(palette);
    if (FCachedBitmap && FCachedBitmap->Palette() != FCachedPalette) {
        ReleaseRendering();
        PaletteModified = true;
        Changed(this);
    }
}

void TGIFImage::GlobalColorsChanged() {
    ReplacePalette(nullptr);
    TGIFDocument::GlobalColorsChanged();
}

namespace {

// Registration with the picture framework for the life of the process. The clipboard format is
// registered when first asked for: on Windows that reaches the window system, which a program that
// never touches the clipboard (zgif, the command-line conversions) should not have to start.
struct TGIFRegistration {
    TGIFRegistration() {
        TPictureFormats::Register("gif", "GIF Image", [] { return std::make_unique<TGIFImage>(); });
    }
    ~TGIFRegistration() { TPictureFormats::Unregister<TGIFImage>(); }
};

TGIFRegistration& Registration() {
    static TGIFRegistration registration;
    return registration;
}

// Made at start-up, so that the format is offered before anyone asks for a GIF by name.
const TGIFRegistration& StartUpRegistration = Registration();

}  // namespace

unsigned GIFClipboardFormat() {
    static const unsigned format = RegisterClipboardFormatName("GIF Image");
    return format;
}

TGraphicFactory GraphicClassForClipboardFormat(unsigned format) {
    if (format != GIFClipboardFormat()) return nullptr;
    return [] { return std::make_unique<TGIFImage>(); };
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
    if (DrawingNow || IsEmpty()) return;
    struct TDrawingMark {
        bool& Flag;
        explicit TDrawingMark(bool& flag) : Flag(flag) { Flag = true; }
        ~TDrawingMark() { Flag = false; }
    } mark(DrawingNow);
    DrawDocument(*this, canvas, rect);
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
        TGIFColorMap& global = Header().GlobalColorTable();
        if (global.EntryCount() > 0) {
            const int index = Header().BackgroundColorIndex < global.EntryCount() ? Header().BackgroundColorIndex : 0;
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
    TGIFDocument::AssignTo(dest);
}

void TGIFImage::OptimizeColorMaps() {
    // No painter may read frames or tables while they are rewritten, nor start meanwhile.
    StopPainters();
    auto painters = PainterRegistry.LockList();
    zandrel::OptimizeColorMaps(*this);
}

}  // namespace zandrel
