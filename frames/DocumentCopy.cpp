// A document filled from another document, or from any other graphic as its one frame.
#include "frames/FrameBitmap.h"
#include "gif/GIFSubImage.h"
#include "gif/GIFImage.h"
#include "platform/Errors.h"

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
            : Document(document), Progress(std::move(document.OnProgress)), Warning(std::move(document.WarningHandler)) {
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
