#pragma once
// The GIF document: the header with the global colour table, the frames with their extensions, the
// settings copied from the process-wide defaults, warnings and progress. It is also a graphic of the
// picture framework, registered for ".gif" and the clipboard format "GIF Image".
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gif/GIFApplicationExtension.h"
#include "gif/GIFColorMap.h"
#include "gif/GIFCommentExtension.h"
#include "gif/GIFDefaults.h"
#include "gif/GIFException.h"
#include "gif/GIFExtension.h"
#include "gif/GIFExtensionList.h"
#include "gif/GIFGraphicControlExtension.h"
#include "gif/GIFHeader.h"
#include "gif/GIFImageList.h"
#include "gif/GIFItem.h"
#include "gif/GIFPixelBudget.h"
#include "gif/GIFReadOptions.h"
#include "gif/GIFSubImage.h"
#include "gif/GIFTextExtension.h"
#include "gif/GIFUnknownExtension.h"
#include "gif/GIFWriteOptions.h"
#include "platform/Graphics.h"
#include "platform/Threads.h"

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
using TGIFWarning = std::function<void(TObject* sender, int severity, const std::string& message)>;

class TGIFImage : public TGraphic {
public:
    TGIFImage();
    ~TGIFImage() override;
    TGIFImage(const TGIFImage&) = delete;
    TGIFImage& operator=(const TGIFImage&) = delete;
    const char* ClassName() const override { return "TGIFImage"; }

    // TGraphic
    void Draw(TCanvas& canvas, const TRect& rect) override;
    bool Empty() const override { return IsEmpty(); }
    int Width() const override { return FHeader->LogicalScreenWidth; }
    int Height() const override { return FHeader->LogicalScreenHeight; }
    void SetWidth(int value) override { SetScreenWidth(value); }
    void SetHeight(int value) override { SetScreenHeight(value); }
    // Asked of the rendering, the cached palette, the 216-colour rule, the global table and then the
    // first frame; a document and frame without colours fail with "No global or local color table defined".
    TPaletteHandle Palette() override;
    void SetPalette(TPaletteHandle palette) override { ReplacePalette(std::move(palette)); }
    bool Transparent() const override { return IsTransparent(); }
    // Reads a whole document from the stream's position. When reading fails the stream is put back
    // where loading began and the document keeps what was read.
    void LoadFromStream(TStream& stream) override;
    // The same with these options, which the document keeps as its ReadOptions.
    void LoadFromStream(TStream& stream, const TGIFReadOptions& options);
    void SaveToStream(TStream& stream) override;
    // The same with these options, which the document keeps for its later writes.
    void SaveToStream(TStream& stream, const TGIFWriteOptions& options);
    // Reads the whole file into memory first: the reader takes the image data a sub-block at a time.
    void LoadFromFile(const std::string& path) override;
    // The clipboard (GIFClipboard.cpp). Loading takes the "GIF Image" format, or a bitmap, which is
    // imported as a new frame; any other format fails with "Unsupported clipboard format". Without
    // a format, the GIF when the clipboard holds one, else its bitmap.
    void LoadFromClipboardFormat(unsigned format);
    void LoadFromClipboard();
    // Puts the document's picture on the clipboard as a bitmap and the document itself as "GIF Image";
    // an empty document puts nothing there. Fails with "Failed to store GIF on clipboard" when the
    // clipboard does not take the GIF.
    void SaveToClipboard();

    void Reset();
    int DocumentVersion() const;
    int ColorResolution() const;
    int BitsPerPixel() const;
    // BitsPerPixel as the frames without a table of their own are written: worked out once for a whole
    // save, so that writing stays linear in the frames.
    int SavingBitsPerPixel() const { return FSavingBitsPerPixel > 0 ? FSavingBitsPerPixel : BitsPerPixel(); }
    TColor BackgroundColor();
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
    TGIFSubImage* AddFrame(std::unique_ptr<TGIFSubImage> frame);
    // Copies a frame (of any document) or any other graphic into a new frame; anything else fails
    // with "Object type not supported for operation".
    TGIFSubImage* AddFrame(const TPersistent* source);
    bool IsEmpty() const { return FFrames->Count() == 0; }
    bool IsTransparent() const;
    // Fail with "Image width too small for contained frames" (height likewise) when a frame would
    // stick out, or "Logical screen width out of range" outside 0..65535.
    void SetScreenWidth(int width);
    void SetScreenHeight(int height);
    void ReplacePalette(TPaletteHandle palette);
    // A change of the global table: drops the palettes and renderings made from it.
    void GlobalColorsChanged();
    void ReleaseRendering();
    // Stops every painter drawing this document and waits until their threads are gone. Callers that
    // rewrite frames hold PainterRegistry's lock afterwards so that no painter starts meanwhile.
    void StopPainters();
    // Animation painters (frames/GIFPainter.cpp). StartPainter answers a threaded painter that is yet
    // to be started; a direct one has painted to its end by the time it returns, and nullptr is answered.
    TGIFPainter* StartPainter(TGIFPainter** slot, TCanvas& canvas, uint16_t options, const TRect& rect);
    // Stops the painter that Draw started and waits until it is gone; frees the cached bitmap.
    void StopDrawing();
    virtual void Warn(TObject* sender, int severity, const std::string& message);

    TGIFImageList& Images() { return *FFrames; }
    const TGIFImageList& Images() const { return *FFrames; }
    TGIFHeader& Header() { return *FHeader; }
    const TGIFHeader& Header() const { return *FHeader; }
    TGIFGlobalColorMap& GlobalColorTable() { return FHeader->GlobalColorTable(); }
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
    // Tells watchers that the document changed because of sender (a frame, say).
    void NotifyChange(TObject* sender) { Changed(sender); }
    // The reader's running progress after each frame.
    void FrameLoaded(TStream& stream);
    // The writer's running progress within a frame: rows of it written so far.
    void FrameRowsSaved(const TGIFSubImage& frame, int rows);

    // Bitmap is frame 0 at its place on the logical screen, built on demand and cached; nullptr for an
    // empty document.
    TBitmap* Bitmap();
    void Assign(const TPersistent* source) override;
    // For the frames' long operations, which report through their document.
    void ReportProgress(TObject* sender, TProgressStage stage, uint8_t percent, bool redraw,
                        const std::string& message) {
        Progress(sender, stage, percent, redraw, TRect{}, message);
    }

    uint16_t DisplayOptions;
    uint8_t ReductionMethod;
    int32_t ReductionBitCount;
    uint8_t DitherStyle;
    uint8_t DataEncoding;
    uint8_t PainterPriority;
    int32_t PlaybackSpeed;
    TColor BackgroundFill = clNone;
    // Whether the display shows at most 256 colours: the process-wide switch when the document was made.
    bool PaletteDisplay;
    // Whether a frame made from a true-colour bitmap keeps the reduced bitmap it was made from, to be
    // drawn without rendering. A caller that only writes the file turns it off: each frame's colours
    // are then reduced straight into its pixels, and the reduced picture never sits beside them.
    bool KeepReducedBitmaps = true;
    // Whether frames are written with codes as narrow as their pixels allow (TGIFEncoder::FitCodeSize).
    // OptimizeDocument turns it on; otherwise files are written as they always were.
    bool FitCodeSizes = false;
    // Whether WriteData optimises the document first; the process-wide default when it was made.
    bool OptimizeOnStream;
    // Whether reading keeps the frames' pixels. A caller that reports only on the file's structure turns
    // it off: each frame's image data is still read through, with the same warnings and errors, but
    // no pixel store is made and the frames are empty.
    bool ReadPixels = true;
    // What reading tolerates, whether it preloads and how large a frame may be: the process-wide
    // defaults as they were when the document was made.
    TGIFReadOptions ReadOptions;
    // Pixels the document may make the process hold (GIFPixelBudget.h): checked by every frame read or
    // sized, and by whoever builds a screen or canvas for the document. Starts at the bitmap pixel limit.
    TGIFPixelBudget PixelBudget;
    TGIFWarning WarningHandler;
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

private:
    void CopyDocument(const TGIFImage& source);

    std::unique_ptr<TGIFImageList> FFrames;
    std::unique_ptr<TGIFHeader> FHeader;
    TPaletteHandle FCachedPalette;
    std::unique_ptr<TBitmap> FCachedBitmap;
    bool FInPaletteQuery = false;
    std::atomic<int> FRenderingPins{0};
    std::atomic<bool> FPinnedDithering{false};
    int FSavingBitsPerPixel = 0;
    // While saving: pixels of the frames written before the current one, and of all frames.
    uint64_t FSavedPixels = 0, FPixelsToSave = 0;
};

// The clipboard format registered as "GIF Image".
unsigned GIFClipboardFormat();
// The picture class the clipboard format names; nullptr for formats that are not ours.
TGraphicFactory GraphicClassForClipboardFormat(unsigned format);
