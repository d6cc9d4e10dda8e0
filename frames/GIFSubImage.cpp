#include "frames/GIFSubImage.h"

#include <optional>

#include "colour/FixedPalettes.h"
#include "frames/BitmapImport.h"
#include "frames/CanvasDrawing.h"
#include "frames/FrameBitmap.h"
#include "frames/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

namespace zandrel {

namespace {
const char* const RenderingMessage = "Rendering...";
}

TGIFSubImage::TGIFSubImage(TGIFImage* document) : TGIFFrame(document) {}

TGIFSubImage::~TGIFSubImage() {
    // Taken down here, while the caches that the teardown reaches are still this frame's.
    Dismantle();
    FPaletteHandle = nullptr;
}

TGIFImage* TGIFSubImage::Document() const { return static_cast<TGIFImage*>(TGIFFrame::Document()); }

void TGIFSubImage::FrameRead() {
    // The bitmap is only a cache: a frame that cannot be rendered now is still read, and the draw that
    // needs it meets the error itself.
    if (Document() && Document()->ReadOptions.Preload) {
        try {
            Bitmap();
        } catch (const Exception&) {
            ReleaseBitmap();
        }
    }
}

TPaletteHandle TGIFSubImage::Palette() {
    if (FRenderedBitmap && FRenderedBitmap->Palette()) return FRenderedBitmap->Palette();
    if (FPaletteHandle) return FPaletteHandle;
    if (Document() && Document()->DitheredRendering()) {
        FPaletteHandle = MakeWebCubePalette();
        return FPaletteHandle;
    }
    if (FLocalColorTable.EntryCount() > 0) {
        FPaletteHandle = FLocalColorTable.ToPlatformPalette();
        return FPaletteHandle;
    }
    return Document() ? Document()->Palette() : nullptr;
}

void TGIFSubImage::SetPalette(TPaletteHandle palette) {
    // No early return for an unchanged handle: a frame drawing from the global table caches no
    // handle of its own, yet its bitmap carries the old colours.
    // No handle at all comes from a change of the colour table, and a rendering of true colour
    // carries no palette to compare: it was built from the old colours all the same.
    FPaletteHandle = std::move(palette);
    if (FRenderedBitmap && (!FPaletteHandle || FRenderedBitmap->Palette() != FPaletteHandle)) {
        ReleaseBitmap();
        if (TGIFImage* document = Document()) {
            // The document's bitmap is drawn from the frames' renderings.
            document->ReleaseRendering();
            document->PaletteModified = true;
            document->NotifyChange(this);
        }
    }
}

void TGIFSubImage::ReleaseBitmap() { FRenderedBitmap.reset(); }

void TGIFSubImage::ReleaseMask() {
    FTransparencyMask.reset();
    FMaskOutdated = true;
}

void TGIFSubImage::ReportProgress(TProgressStage stage, uint8_t percent, bool redraw, const char* message) {
    if (TGIFImage* document = Document()) document->ReportProgress(this, stage, percent, redraw, message);
}

TBitmap* TGIFSubImage::Bitmap() {
    if (!FRenderedBitmap && !Empty()) RenderBitmap();
    return FRenderedBitmap.get();
}

void TGIFSubImage::SetHasBitmap(bool value) {
    if (value == HasBitmap()) return;
    if (value)
        Bitmap();
    else
        ReleaseBitmap();
}

bool TGIFSubImage::HasMask() {
    if (FMaskOutdated && Transparent()) {
        ReleaseBitmap();
        Bitmap();
    }
    return FTransparencyMask != nullptr;
}

void TGIFSubImage::RenderBitmap() {
    ReportProgress(TProgressStage::psStarting, 0, false, RenderingMessage);
    const bool wasOutdated = FMaskOutdated;
    TGIFImage* document = Document();
    try {
        const bool maskWanted = FMaskOutdated && Transparent();
        FMaskOutdated = false;
        std::optional<uint8_t> maskIndex;
        if (maskWanted) maskIndex = ControlExtension() ? ControlExtension()->TransparentIndex() : uint8_t{0};
        TFrameRendering rendering = RenderFrame(*this, maskIndex, [this](uint8_t percent) {
            ReportProgress(TProgressStage::psRunning, percent, false, RenderingMessage);
        });
        FRenderedBitmap = std::move(rendering.Bitmap);
        if (maskWanted) FTransparencyMask = std::move(rendering.Mask);
    } catch (const EAbort&) {
        // Stopped from a progress handler: no bitmap, quietly. The mask is still to be built.
        FMaskOutdated = wasOutdated;
        ReportProgress(TProgressStage::psEnding, 0, document && document->PaletteModified, RenderingMessage);
        return;
    } catch (...) {
        FMaskOutdated = wasOutdated;
        ReportProgress(TProgressStage::psEnding, 0, document && document->PaletteModified, RenderingMessage);
        throw;
    }
    const bool paletteModified = document && document->PaletteModified;
    ReportProgress(TProgressStage::psEnding, 100, paletteModified, RenderingMessage);
    if (paletteModified) document->NotifyChange(this);
}

void TGIFSubImage::Draw(TCanvas& canvas, const TRect& rect, bool transparent, bool tile) {
    DrawFrame(*this, canvas, rect, transparent, tile);
}

void TGIFSubImage::StretchDraw(TCanvas& canvas, const TRect& rect, bool transparent, bool tile) {
    StretchDrawFrame(*this, canvas, rect, transparent, tile);
}

void TGIFSubImage::Assign(const TPersistent* source) {
    if (source == this) return;
    if (const auto* frame = dynamic_cast<const TGIFSubImage*>(source)) {
        TGIFFrame::Assign(source);
        // The copy's rendering is the source's: the same pixels in the same colours.
        if (!frame->Empty() && frame->FRenderedBitmap) {
            auto bitmap = std::make_unique<TBitmap>();
            bitmap->Assign(frame->FRenderedBitmap.get());
            FRenderedBitmap = std::move(bitmap);
        }
        return;
    }
    if (!source || dynamic_cast<const TGIFFrame*>(source)) {
        TGIFFrame::Assign(source);
        return;
    }
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        zandrel::ImportBitmap(*this, *bitmap);
        return;
    }
    if (const auto* graphic = dynamic_cast<const TGraphic*>(source)) {
        // Drawing and copying a graphic do not change it; the platform's calls just are not const.
        zandrel::ImportGraphic(*this, const_cast<TGraphic&>(*graphic));
        return;
    }
    TGIFFrame::Assign(source);
}

void TGIFSubImage::AssignTo(TPersistent& dest) const {
    if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
        // The rendered bitmap is a cache of the frame, so filling it does not change the frame.
        bitmap->Assign(const_cast<TGIFSubImage*>(this)->Bitmap());
        return;
    }
    TGIFFrame::AssignTo(dest);
}

}  // namespace zandrel
