#include "gif/GIFImage.h"

#include <algorithm>
#include <new>

#include "gif/GIFOperations.h"
#include "gif/GIFStream.h"
#include "gif/GIFWebPalette.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"

TGIFImage::TGIFImage()
    : DisplayOptions(GIFDefaultDisplayOptions),
      ReductionMethod(GIFDefaultReductionMethod),
      ReductionBitCount(GIFDefaultReductionBitCount),
      DitherStyle(GIFDefaultDitherStyle),
      DataEncoding(GIFDefaultDataEncoding),
      PainterPriority(GIFDefaultPainterPriority),
      PlaybackSpeed(GIFDefaultPlaybackSpeed),
      PaletteDisplay(GIFPaletteDisplay),
      OptimizeOnStream(GIFOptimizeOnStream),
      ReadOptions(TGIFReadOptions::Defaults()),
      FFrames(std::make_unique<TGIFImageList>(this)),
      FHeader(std::make_unique<TGIFHeader>(this)) {
    Reset();
}

TGIFImage::~TGIFImage() {
    try {
        StopPainters();
    } catch (...) {
        // What a stopped painter raised has nowhere to go from a destructor.
    }
    // Only direct painters can be left (destroyed from inside their own handlers): they must not
    // reach back into this document.
    ForgetDocumentPainters(*this);
    Reset();
    // Frames and header go while the caches their colour tables notify are still here.
    FFrames.reset();
    FHeader.reset();
}

void TGIFImage::Reset() {
    ReleaseRendering();
    FFrames->Clear();
    FHeader->GlobalColorTable().Clear();
    FHeader->LogicalScreenWidth = 0;
    FHeader->LogicalScreenHeight = 0;
    FHeader->Prepare();
    FCachedPalette = nullptr;
    PixelBudget.Reset();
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

int TGIFImage::DocumentVersion() const {
    int version = 0;
    for (int i = 0; i < FFrames->Count() && version < GIFVersion89a; ++i)
        version = std::max(version, FFrames->Frame(i)->RequiredVersion());
    return version;
}

int TGIFImage::BitsPerPixel() const {
    int bits = FHeader->GlobalColorTable().TableBits();
    for (int i = 0; i < FFrames->Count(); ++i) bits = std::max(bits, FFrames->Frame(i)->LocalColorTable().TableBits());
    return bits;
}

int TGIFImage::ColorResolution() const { return BitsPerPixel() - 1; }

TColor TGIFImage::BackgroundColor() { return FHeader->GlobalColorTable().ColorAt(FHeader->BackgroundColorIndex); }

TGIFSubImage* TGIFImage::AddFrame(std::unique_ptr<TGIFSubImage> frame) {
    if (!frame) throw GIFException("Object type not supported for operation");
    // A frame of another document would keep pointing there: this document takes a copy.
    if (frame->Document() != this) return AddFrame(static_cast<const TPersistent*>(frame.get()));
    TGIFSubImage* added = frame.get();
    FFrames->Add(std::move(frame));
    ReleaseRendering();
    Changed(this);
    return added;
}

TGIFSubImage* TGIFImage::AddFrame(const TPersistent* source) {
    if (!dynamic_cast<const TGIFSubImage*>(source) && !dynamic_cast<const TGraphic*>(source))
        throw GIFException("Object type not supported for operation");
    // Built aside, so that a picture that cannot be imported leaves the document as it was.
    auto frame = std::make_unique<TGIFSubImage>(this);
    frame->Assign(source);
    return AddFrame(std::move(frame));
}

bool TGIFImage::IsTransparent() const {
    for (int i = 0; i < FFrames->Count(); ++i) {
        const TGIFExtensionList& extensions = FFrames->Frame(i)->Extensions();
        for (int k = 0; k < extensions.Count(); ++k) {
            const auto* control = dynamic_cast<const TGIFGraphicControlExtension*>(extensions.Extension(k));
            if (control && control->TransparencyFlag()) return true;
        }
    }
    return false;
}

void TGIFImage::SetScreenWidth(int width) {
    for (int i = 0; i < FFrames->Count(); ++i) {
        const TGIFSubImage* frame = FFrames->Frame(i);
        if (frame->Left() + frame->Width() > width) throw GIFException("Image width too small for contained frames");
    }
    if (width < 0 || width > UINT16_MAX) throw GIFException("Logical screen width out of range");
    if (width == FHeader->LogicalScreenWidth) return;
    FHeader->LogicalScreenWidth = static_cast<uint16_t>(width);
    ReleaseRendering();
    Changed(this);
}

void TGIFImage::SetScreenHeight(int height) {
    for (int i = 0; i < FFrames->Count(); ++i) {
        const TGIFSubImage* frame = FFrames->Frame(i);
        if (frame->Top() + frame->Height() > height) throw GIFException("Image height too small for contained frames");
    }
    if (height < 0 || height > UINT16_MAX) throw GIFException("Logical screen height out of range");
    if (height == FHeader->LogicalScreenHeight) return;
    FHeader->LogicalScreenHeight = static_cast<uint16_t>(height);
    ReleaseRendering();
    Changed(this);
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
        FCachedPalette = CreateWebCubePalette();
    } else if (FHeader->GlobalColorTable().EntryCount() > 0) {
        FCachedPalette = FHeader->GlobalColorTable().ToPlatformPalette();
    } else {
        return FFrames->Count() > 0 ? FFrames->Frame(0)->Palette() : nullptr;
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
    // The frames without a table of their own were rendered from the global one. While the document
    // is destroyed the frames are gone before the header.
    if (!FFrames) return;
    for (int i = 0; i < FFrames->Count(); ++i) {
        TGIFSubImage* frame = FFrames->Frame(i);
        if (frame->LocalColorTable().EntryCount() == 0) frame->SetPalette(nullptr);
    }
}

void TGIFImage::Warn(TObject* sender, int severity, const std::string& message) {
    if (WarningHandler) WarningHandler(sender, severity, message);
}

namespace {

const char* const LoadingMessage = "Loading...";

}  // namespace

void TGIFImage::FrameLoaded(TStream& stream) {
    Progress(this, TProgressStage::psRunning, RoundedPercent(stream.Position(), stream.Size()), ReadOptions.Preload,
             TRect{}, LoadingMessage);
}

void TGIFImage::LoadFromStream(TStream& stream) {
    Progress(this, TProgressStage::psStarting, 0, false, TRect{}, LoadingMessage);
    try {
        Reset();
        const int64_t start = stream.Position();
        try {
            FHeader->LoadFromStream(stream);
            FFrames->LoadFromStream(stream, this);
            TGIFTrailer trailer(this);
            trailer.LoadFromStream(stream);
        } catch (const std::bad_alloc&) {
            // Callers catch the library's own out-of-memory error, never the language's.
            stream.SetPosition(start);
            RaiseOutOfMemory();
        } catch (...) {
            stream.SetPosition(start);
            throw;
        }
    } catch (...) {
        Progress(this, TProgressStage::psEnding, 0, true, TRect{}, LoadingMessage);
        throw;
    }
    Progress(this, TProgressStage::psEnding, 100, true, TRect{}, LoadingMessage);
}

void TGIFImage::LoadFromStream(TStream& stream, const TGIFReadOptions& options) {
    ReadOptions = options;
    LoadFromStream(stream);
}

void TGIFImage::LoadFromFile(const std::string& path) {
    // Read through a buffer rather than whole: the document then holds its frames and not the file.
    TFileStream file(path, TFileMode::fmOpenReadShareDenyWrite);
    TGIFReadBuffer buffered(file);
    LoadFromStream(buffered);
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

void TGIFImage::FrameRowsSaved(const TGIFSubImage& frame, int rows) {
    const uint64_t done = FSavedPixels + uint64_t(rows) * uint64_t(frame.Width());
    Progress(FFrames.get(), TProgressStage::psRunning, RoundedPercent(int64_t(done), int64_t(FPixelsToSave)), false,
             TRect{}, "Saving...");
}

void TGIFImage::SaveToStream(TStream& stream, const TGIFWriteOptions& options) {
    options.ApplyTo(*this);
    SaveToStream(stream);
}

void TGIFImage::SaveToStream(TStream& stream) {
    Progress(this, TProgressStage::psStarting, 0, false, TRect{}, "Saving...");
    struct TSavingBits {
        int& Bits;
        ~TSavingBits() { Bits = 0; }
    } savingBits{FSavingBitsPerPixel};
    try {
        FHeader->SaveToStream(stream);
        // The header is written first: it may prepare the global table that the frames then go by.
        FSavingBitsPerPixel = BitsPerPixel();
        const int count = FFrames->Count();
        // Progress goes by pixels, so that one large frame reports as it is written, not only at its end.
        FSavedPixels = FPixelsToSave = 0;
        for (int i = 0; i < count; ++i)
            FPixelsToSave += uint64_t(FFrames->Frame(i)->Width()) * uint64_t(FFrames->Frame(i)->Height());
        if (FPixelsToSave == 0) FPixelsToSave = 1;
        for (int i = 0; i < count; ++i) {
            TGIFSubImage& frame = *FFrames->Frame(i);
            frame.SaveToStream(stream);
            FSavedPixels += uint64_t(frame.Width()) * uint64_t(frame.Height());
            Progress(FFrames.get(), TProgressStage::psRunning,
                     RoundedPercent(int64_t(FSavedPixels), int64_t(FPixelsToSave)), false, TRect{}, "Saving...");
        }
        stream.WriteByte(GIFTrailerByte);
    } catch (...) {
        Progress(this, TProgressStage::psEnding, 0, true, TRect{}, "Saving...");
        throw;
    }
    Progress(this, TProgressStage::psEnding, 100, true, TRect{}, "Saving...");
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

namespace {
const char* const CopyingMessage = "Copying...";
}

void TGIFImage::Assign(const TPersistent* source) {
    if (source == this) return;
    if (!source) {
        Reset();
        return;
    }
    if (const auto* document = dynamic_cast<const TGIFImage*>(source)) {
        CopyDocument(*document);
        return;
    }
    Reset();
    auto frame = std::make_unique<TGIFSubImage>(this);
    try {
        frame->Assign(source);
    } catch (const EConvertError&) {
        // The source may know how to put itself into a document.
        frame.reset();
        TGraphic::Assign(source);
        return;
    }
    AddFrame(std::move(frame));
}

void TGIFImage::CopyDocument(const TGIFImage& source) {
    Reset();
    // The copy reports through the source's handlers; the document's own come back afterwards.
    struct THandlers {
        TGIFImage& Document;
        TProgressEvent Progress;
        TGIFWarning Warning;
        THandlers(TGIFImage& document, const TGIFImage& source)
            : Document(document),
              Progress(std::move(document.OnProgress)),
              Warning(std::move(document.WarningHandler)) {
            Document.OnProgress = source.OnProgress;
            Document.WarningHandler = source.WarningHandler;
        }
        ~THandlers() {
            Document.OnProgress = std::move(Progress);
            Document.WarningHandler = std::move(Warning);
        }
    } handlers(*this, source);

    Progress(this, TProgressStage::psStarting, 0, false, TRect{}, CopyingMessage);
    try {
        const TGIFHeader& header = source.Header();
        FHeader->LogicalScreenWidth = header.LogicalScreenWidth;
        FHeader->LogicalScreenHeight = header.LogicalScreenHeight;
        FHeader->PackedFields = header.PackedFields;
        FHeader->BackgroundColorIndex = header.BackgroundColorIndex;
        FHeader->PixelAspectRatio = header.PixelAspectRatio;
        // An empty table is already empty after the reset; assigning it would copy from no buffer.
        if (header.GlobalColorTable().EntryCount() > 0) FHeader->GlobalColorTable().Assign(&header.GlobalColorTable());
        // ReductionBitCount, DataEncoding and PlaybackSpeed stay the document's own.
        PainterPriority = source.PainterPriority;
        BackgroundFill = source.BackgroundFill;
        DisplayOptions = source.DisplayOptions;
        ReductionMethod = source.ReductionMethod;
        DitherStyle = source.DitherStyle;
        const int count = source.Images().Count();
        for (int i = 0; i < count; ++i) {
            auto frame = std::make_unique<TGIFSubImage>(this);
            frame->Assign(source.Images().Frame(i));
            AddFrame(std::move(frame));
            Progress(this, TProgressStage::psRunning, RoundedPercent(i + 1, count), false, TRect{}, CopyingMessage);
        }
    } catch (...) {
        Progress(this, TProgressStage::psEnding, 0, false, TRect{}, CopyingMessage);
        throw;
    }
    Progress(this, TProgressStage::psEnding, 100, false, TRect{}, CopyingMessage);
}

void TGIFImage::OptimizeColorMaps() { ::OptimizeColorMaps(*this); }
