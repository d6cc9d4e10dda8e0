// A frame's rendered bitmap and transparency mask, built on demand.
#include <span>

#include "colour/FixedPalettes.h"
#include "frames/FrameBitmap.h"
#include "gif/GIFSubImage.h"
#include "gif/GIFGraphicControlExtension.h"
#include "gif/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

namespace {
const char* const RenderingMessage = "Rendering...";
}

void TGIFSubImage::ReportProgress(TProgressStage stage, uint8_t percent, bool redraw, const char* message) {
    if (FDocument) FDocument->ReportProgress(this, stage, percent, redraw, message);
}

// Rendered on the first call and cached. Null for an empty frame, or when a progress handler
// stopped the rendering.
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
    if (FMaskOutdated && FTransparent) {
        // The mask is built along with the bitmap, so the cached bitmap has to go first: with one
        // in place, Bitmap() would return at once and build nothing.
        ReleaseBitmap();
        Bitmap();
    }
    return FTransparencyMask != nullptr;
}

void TGIFSubImage::RenderBitmap() {
    ReportProgress(TProgressStage::psStarting, 0, false, RenderingMessage);
    // Both catch blocks put this back. The flag is cleared before rendering starts, and a failed
    // attempt must leave the mask still due.
    const bool wasOutdated = FMaskOutdated;
    try {
        TRenderSource source;
        source.Pixels = FPixels.get();
        source.Width = FDescriptor.Width;
        source.Height = FDescriptor.Height;
        const bool dithered = FDocument && FDocument->DitheredRendering();
        // Dithered pixels index the 216-colour cube, whatever palette an earlier rendering left cached.
        source.Palette = dithered ? MakeWebCubePalette() : Palette();
        // A mask that is up to date is left alone; then only the bitmap is rendered anew.
        const bool maskWanted = FMaskOutdated && FTransparent;
        FMaskOutdated = false;
        // A transparent frame without a graphic control extension takes index 0.
        if (maskWanted) source.MaskIndex = FControlExtension ? FControlExtension->TransparentIndex() : uint8_t{0};
        const TRenderProgress progress = [this](uint8_t percent) {
            ReportProgress(TProgressStage::psRunning, percent, false, RenderingMessage);
        };
        TFrameRendering rendering;
        if (dithered) {
            TGIFColorMap& colours = ActiveColorTable();
            rendering = RenderDithered(source, std::span<const uint8_t>(colours.Entries(), static_cast<size_t>(colours.EntryCount()) * 3),
                                       progress);
        } else {
            rendering = RenderPlain(source, progress);
        }
        // Stored after the renderer has returned, so a rendering that throws leaves no half-built
        // bitmap or mask behind.
        FRenderedBitmap = std::move(rendering.Bitmap);
        if (maskWanted) FTransparencyMask = std::move(rendering.Mask);
    } catch (const EAbort&) {
        // Stopped from a progress handler: no bitmap, quietly. The mask is still to be built.
        FMaskOutdated = wasOutdated;
        ReportProgress(TProgressStage::psEnding, 0, FDocument && FDocument->PaletteModified, RenderingMessage);
        return;
    } catch (...) {
        FMaskOutdated = wasOutdated;
        ReportProgress(TProgressStage::psEnding, 0, FDocument && FDocument->PaletteModified, RenderingMessage);
        throw;
    }
    const bool paletteModified = FDocument && FDocument->PaletteModified;
    // Outside the try: the results are already stored, so a handler that throws here does not mark
    // the mask outdated again.
    ReportProgress(TProgressStage::psEnding, 100, paletteModified, RenderingMessage);
    if (paletteModified) FDocument->NotifyChange(this);
}
