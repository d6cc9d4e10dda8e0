#pragma once
// The GIF document as a picture: the codec's document (gif/GIFDocument.h) with rendering, drawing,
// animation painters, colour reduction settings and optimisation, and the clipboard. It is the
// graphic of the picture framework registered for ".gif" and the clipboard format "GIF Image".
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frames/GIFSubImage.h"
#include "gif/GIFDocument.h"
#include "platform/Graphics.h"
#include "platform/Threads.h"

namespace zandrel {

class TBitmap;
class TCanvas;
class TGIFPainter;
class TPainterClock;
enum class TReductionMethod : uint8_t;
enum class TDitherStyle : uint8_t;

// The steps of TGIFImage::OptimizeDocument, one bit each.
struct OptimizeOptions {
    enum : uint8_t {
        CropFrames = 1,         // crop transparent frames, delete frames that become empty
        MergeFrames = 2,        // make pixels that repeat the previous frame transparent
        DropRedundant = 4,      // drop unused transparency, needless disposal, extensions, empty frames
        SortColorTables = 8,    // sort every colour table by use
        RequestReduction = 16,  // asks for a reduction this operation does not do
        All = 31,
    };
};

using TGIFPainterEvent = std::function<void(TGIFPainter* sender)>;

// The frames of a TGIFImage, which are all TGIFSubImage objects.
class TGIFImageList : public TGIFFrameList {
public:
    using TGIFFrameList::TGIFFrameList;
    const char* ClassName() const override { return "TGIFImageList"; }
    TGIFSubImage* Frame(int index) const { return static_cast<TGIFSubImage*>(TGIFFrameList::Frame(index)); }
    TGIFListIterator<TGIFSubImage> begin() const { return {this, 0}; }
    TGIFListIterator<TGIFSubImage> end() const { return {this, Count()}; }
};

class TGIFImage : public TGIFDocument {
public:
    TGIFImage();
    ~TGIFImage() override;
    const char* ClassName() const override { return "TGIFImage"; }

    // TGraphic
    void Draw(TCanvas& canvas, const TRect& rect) override;
    // Asked of the rendering, the cached palette, the 216-colour rule, the global table and then the
    // first frame; a document and frame without colours fail with "No global or local color table defined".
    TPaletteHandle Palette() override;
    void SetPalette(TPaletteHandle palette) override { ReplacePalette(std::move(palette)); }
    // The clipboard (GIFClipboard.cpp). Loading takes the "GIF Image" format, or a bitmap, which is
    // imported as a new frame; any other format fails with "Unsupported clipboard format". Without
    // a format, the GIF when the clipboard holds one, else its bitmap.
    void LoadFromClipboardFormat(unsigned format);
    void LoadFromClipboard();
    // Puts the document's picture on the clipboard as a bitmap and the document itself as "GIF Image";
    // an empty document puts nothing there. Fails with "Failed to store GIF on clipboard" when the
    // clipboard does not take the GIF.
    void SaveToClipboard();

    void Reset() override;
    std::unique_ptr<TGIFFrame> NewFrame() override;
    // Merges every colour table into one global table ordered by use (done by colour/).
    void OptimizeColorMaps();
    // Shrinks an animation in place before it is stored: the steps are bits of OptimizeOptions
    // (frames/DocumentOptimizer.cpp). Only the options and the reduction method matter; the others are
    // taken for callers that pass the document's reduction settings.
    void OptimizeDocument(uint8_t options, TReductionMethod method, TDitherStyle dither, int bitCount);
    // What storing the document inside a form resource writes: the GIF stream, optimised first when
    // OptimizeOnStream is on.
    void WriteData(TStream& stream);
    // Takes a frame made for this document; a frame of another document is copied into a new one.
    TGIFSubImage* AddFrame(std::unique_ptr<TGIFSubImage> frame) {
        return static_cast<TGIFSubImage*>(TGIFDocument::AddFrame(std::move(frame)));
    }
    // Copies a frame (of any document) or any other graphic into a new frame; anything else fails
    // with "Object type not supported for operation".
    TGIFSubImage* AddFrame(const TPersistent* source) {
        return static_cast<TGIFSubImage*>(TGIFDocument::AddFrame(source));
    }
    void ReplacePalette(TPaletteHandle palette);
    // A change of the global table: drops the palettes and renderings made from it.
    void GlobalColorsChanged() override;
    void ReleaseRendering() override;
    // Stops every painter drawing this document and waits until their threads are gone. Callers that
    // rewrite frames hold PainterRegistry's lock afterwards so that no painter starts meanwhile.
    void StopPainters();
    // Animation painters (frames/GIFPainter.cpp). StartPainter answers a threaded painter that is yet
    // to be started; a direct one has painted to its end by the time it returns, and nullptr is answered.
    TGIFPainter* StartPainter(TGIFPainter** slot, TCanvas& canvas, uint16_t options, const TRect& rect);
    // Stops the painter that Draw started and waits until it is gone; frees the cached bitmap.
    void StopDrawing();

    TGIFImageList& Images() { return static_cast<TGIFImageList&>(TGIFDocument::Images()); }
    const TGIFImageList& Images() const { return static_cast<const TGIFImageList&>(TGIFDocument::Images()); }
    TBitmap* CachedBitmap() const { return FCachedBitmap.get(); }
    // Drawing an animation keeps the picture its painter paints on here (frames/CanvasDrawing.cpp).
    TBitmap* SetCachedBitmap(std::unique_ptr<TBitmap> bitmap);

    // Whether frames are drawn with the 216-colour palette. While painters draw the document the answer
    // is the one taken when the first of them started: the frames they render on their threads and the
    // caller's then agree, and no painter reads settings its caller may be changing.
    bool DitheredRendering() const;
    // A painter pins the answer when it starts and lets go when it ends (under PainterRegistry's lock).
    void PinRendering();
    void UnpinRendering();

    // Bitmap is frame 0 at its place on the logical screen, built on demand and cached; nullptr for an
    // empty document.
    TBitmap* Bitmap();

    uint16_t DisplayOptions;
    uint8_t ReductionMethod;
    int32_t ReductionBitCount;
    uint8_t DitherStyle;
    uint8_t PainterPriority;
    int32_t PlaybackSpeed;
    TColor BackgroundFill = clNone;
    // Whether the display shows at most 256 colours: the process-wide switch when the document was made.
    bool PaletteDisplay;
    // Whether a frame made from a true-colour bitmap keeps the reduced bitmap it was made from, to be
    // drawn without rendering. A caller that only writes the file turns it off: each frame's colours
    // are then reduced straight into its pixels, and the reduced picture never sits beside them.
    bool KeepReducedBitmaps = true;
    bool DrawingNow = false;
    // The animation painters currently drawing this document.
    TThreadList<TGIFPainter*> PainterRegistry;
    // The painter Draw started; read and cleared under PainterRegistry's lock.
    TGIFPainter* ActivePainter = nullptr;
    TGIFPainterEvent PaintStartHandler;
    TGIFPainterEvent PaintHandler;
    TGIFPainterEvent AfterPaintHandler;
    TGIFPainterEvent LoopHandler;
    TGIFPainterEvent PaintEndHandler;
    // The time painters go by; nullptr for the real clock.
    TPainterClock* PainterClock = nullptr;

protected:
    void AssignTo(TPersistent& dest) const override;
    bool TakesFrame(const TGIFFrame& frame) const override;
    void CopySettings(const TGIFDocument& source) override;

private:
    TPaletteHandle FCachedPalette;
    std::unique_ptr<TBitmap> FCachedBitmap;
    bool FInPaletteQuery = false;
    std::atomic<int> FRenderingPins{0};
    std::atomic<bool> FPinnedDithering{false};
};

// The clipboard format registered as "GIF Image".
unsigned GIFClipboardFormat();
// The picture class the clipboard format names; nullptr for formats that are not ours.
TGraphicFactory GraphicClassForClipboardFormat(unsigned format);

}  // namespace zandrel
