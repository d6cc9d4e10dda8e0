#include "gif/GIFDocument.h"

#include <algorithm>
#include <new>

#include "gif/GIFFramesAhead.h"
#include "gif/GIFStream.h"
#include "platform/Errors.h"

namespace zandrel {

TGIFDocument::TGIFDocument(std::unique_ptr<TGIFFrameList> frames)
    : DataEncoding(GIFDefaultDataEncoding),
      OptimizeOnStream(GIFOptimizeOnStream),
      ReadOptions(TGIFReadOptions::Defaults()),
      FFrames(frames ? std::move(frames) : std::make_unique<TGIFFrameList>(this)),
      FHeader(std::make_unique<TGIFHeader>(this)) {
    Reset();
}

TGIFDocument::~TGIFDocument() { DestroyContents(); }

void TGIFDocument::DestroyContents() {
    if (!FFrames) return;
    Reset();
    // Frames and header go while the caches their colour tables notify are still here.
    FFrames.reset();
    FHeader.reset();
}

void TGIFDocument::Reset() {
    ReleaseRendering();
    FFrames->Clear();
    FHeader->GlobalColorTable().Clear();
    FHeader->LogicalScreenWidth = 0;
    FHeader->LogicalScreenHeight = 0;
    FHeader->Prepare();
    PixelBudget.Reset();
}

int TGIFDocument::DocumentVersion() const {
    int version = 0;
    for (int i = 0; i < FFrames->Count() && version < GIFVersion89a; ++i)
        version = std::max(version, FFrames->Frame(i)->RequiredVersion());
    return version;
}

int TGIFDocument::BitsPerPixel() const {
    int bits = FHeader->GlobalColorTable().TableBits();
    for (int i = 0; i < FFrames->Count(); ++i) bits = std::max(bits, FFrames->Frame(i)->LocalColorTable().TableBits());
    return bits;
}

int TGIFDocument::ColorResolution() const { return BitsPerPixel() - 1; }

TColor TGIFDocument::BackgroundColor() { return FHeader->GlobalColorTable().ColorAt(FHeader->BackgroundColorIndex); }

std::unique_ptr<TGIFFrame> TGIFDocument::NewFrame() { return std::make_unique<TGIFFrame>(this); }

TGIFFrame* TGIFDocument::AddFrame(std::unique_ptr<TGIFFrame> frame) {
    if (!frame) throw GIFException("Object type not supported for operation");
    // A frame of another document would keep pointing there: this document takes a copy.
    if (!TakesFrame(*frame)) return AddFrame(static_cast<const TPersistent*>(frame.get()));
    TGIFFrame* added = frame.get();
    FFrames->Add(std::move(frame));
    ReleaseRendering();
    Changed(this);
    return added;
}

TGIFFrame* TGIFDocument::AddFrame(const TPersistent* source) {
    if (!dynamic_cast<const TGIFFrame*>(source) && !dynamic_cast<const TGraphic*>(source))
        throw GIFException("Object type not supported for operation");
    // Built aside, so that a picture that cannot be imported leaves the document as it was.
    std::unique_ptr<TGIFFrame> frame = NewFrame();
    frame->Assign(source);
    return AddFrame(std::move(frame));
}

bool TGIFDocument::IsTransparent() const {
    for (int i = 0; i < FFrames->Count(); ++i) {
        const TGIFExtensionList& extensions = FFrames->Frame(i)->Extensions();
        for (int k = 0; k < extensions.Count(); ++k) {
            const auto* control = dynamic_cast<const TGIFGraphicControlExtension*>(extensions.Extension(k));
            if (control && control->TransparencyFlag()) return true;
        }
    }
    return false;
}

void TGIFDocument::SetScreenWidth(int width) {
    for (int i = 0; i < FFrames->Count(); ++i) {
        const TGIFFrame* frame = FFrames->Frame(i);
        if (frame->Left() + frame->Width() > width) throw GIFException("Image width too small for contained frames");
    }
    if (width < 0 || width > UINT16_MAX) throw GIFException("Logical screen width out of range");
    if (width == FHeader->LogicalScreenWidth) return;
    FHeader->LogicalScreenWidth = static_cast<uint16_t>(width);
    ReleaseRendering();
    Changed(this);
}

void TGIFDocument::SetScreenHeight(int height) {
    for (int i = 0; i < FFrames->Count(); ++i) {
        const TGIFFrame* frame = FFrames->Frame(i);
        if (frame->Top() + frame->Height() > height) throw GIFException("Image height too small for contained frames");
    }
    if (height < 0 || height > UINT16_MAX) throw GIFException("Logical screen height out of range");
    if (height == FHeader->LogicalScreenHeight) return;
    FHeader->LogicalScreenHeight = static_cast<uint16_t>(height);
    ReleaseRendering();
    Changed(this);
}

void TGIFDocument::GlobalColorsChanged() {
    // The frames without a table of their own were rendered from the global one. While the document
    // is destroyed the frames are gone before the header.
    if (!FFrames) return;
    for (int i = 0; i < FFrames->Count(); ++i) {
        TGIFFrame* frame = FFrames->Frame(i);
        if (frame->LocalColorTable().EntryCount() > 0) continue;
        frame->DropImageData();
        frame->ColorsChanged();
    }
}

void TGIFDocument::Warn(TObject* sender, int severity, const std::string& message) {
    if (WarningHandler) WarningHandler(sender, severity, message);
}

namespace {

const char* const LoadingMessage = "Loading...";

}  // namespace

void TGIFDocument::FrameLoaded(TStream& stream) {
    Progress(this, TProgressStage::psRunning, RoundedPercent(stream.Position(), stream.Size()), ReadOptions.Preload,
             TRect{}, LoadingMessage);
}

void TGIFDocument::LoadFromStream(TStream& stream) {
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

void TGIFDocument::LoadFromStream(TStream& stream, const TGIFReadOptions& options) {
    ReadOptions = options;
    LoadFromStream(stream);
}

void TGIFDocument::LoadFromFile(const std::string& path) {
    // Read through a buffer rather than whole: the document then holds its frames and not the file.
    TFileStream file(path, TFileMode::fmOpenReadShareDenyWrite);
    TGIFReadBuffer buffered(file);
    LoadFromStream(buffered);
}

void TGIFDocument::FrameRowsSaved(const TGIFFrame& frame, int rows) {
    const uint64_t done = FSavedPixels + uint64_t(rows) * uint64_t(frame.Width());
    Progress(FFrames.get(), TProgressStage::psRunning, RoundedPercent(int64_t(done), int64_t(FPixelsToSave)), false,
             TRect{}, "Saving...");
}

void TGIFDocument::SaveToStream(TStream& stream, const TGIFWriteOptions& options) {
    options.ApplyTo(*this);
    SaveToStream(stream);
}

void TGIFDocument::SaveToStream(TStream& stream) {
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
        // The frames' image data is encoded ahead on several threads where there is enough of it;
        // the stream gets the same bytes, and the watchers the same reports, in the same order.
        TGIFFramesAhead ahead(*FFrames, count > 1 ? TGIFFramesAhead::Threads() : 1, bool(OnProgress));
        for (int i = 0; i < count; ++i) {
            TGIFFrame& frame = *FFrames->Frame(i);
            ahead.Save(i, stream);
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

namespace {
const char* const CopyingMessage = "Copying...";
}

void TGIFDocument::Assign(const TPersistent* source) {
    if (source == this) return;
    if (!source) {
        Reset();
        return;
    }
    if (const auto* document = dynamic_cast<const TGIFDocument*>(source)) {
        CopyDocument(*document);
        return;
    }
    Reset();
    std::unique_ptr<TGIFFrame> frame = NewFrame();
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

void TGIFDocument::CopyDocument(const TGIFDocument& source) {
    Reset();
    // The copy reports through the source's handlers; the document's own come back afterwards.
    struct THandlers {
        TGIFDocument& Document;
        TProgressEvent Progress;
        TGIFWarning Warning;
        THandlers(TGIFDocument& document, const TGIFDocument& source)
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
        // DataEncoding stays the document's own.
        CopySettings(source);
        const int count = source.Images().Count();
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<TGIFFrame> frame = NewFrame();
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

}  // namespace zandrel
