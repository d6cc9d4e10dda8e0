#pragma once
// The GIF document: the header with the global colour table, the frames with their extensions, the
// settings copied from the process-wide defaults, warnings and progress. It is also a graphic of the
// picture framework, registered for ".gif" and the clipboard format "GIF Image".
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
#include "gif/GIFSubImage.h"
#include "gif/GIFTextExtension.h"
#include "platform/Graphics.h"
#include "platform/Threads.h"

class TBitmap;
class TGIFPainter;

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
    void SaveToStream(TStream& stream) override;
    // Reads the whole file into memory first: the reader takes the image data a sub-block at a time.
    void LoadFromFile(const std::string& path) override;

    void Reset();
    int DocumentVersion() const;
    int ColorResolution() const;
    int BitsPerPixel() const;
    TColor BackgroundColor();
    // Merges every colour table into one global table ordered by use (done by colour/).
    void OptimizeColorMaps();
    // Takes a frame made for this document.
    TGIFSubImage* AddFrame(std::unique_ptr<TGIFSubImage> frame);
    bool IsEmpty() const { return FFrames->Count() == 0; }
    bool IsTransparent() const;
    // Fail with "Image width too small for contained frames" (height likewise) when a frame would
    // stick out, or "Logical screen width out of range" outside 0..65535.
    void SetScreenWidth(int width);
    void SetScreenHeight(int height);
    void ReplacePalette(TPaletteHandle palette);
    void ReleaseRendering();
    // Stops every painter drawing this document and waits until their threads are gone. Callers that
    // rewrite frames hold PainterRegistry's lock afterwards so that no painter starts meanwhile.
    void StopPainters();
    virtual void Warn(TObject* sender, int severity, const std::string& message);

    TGIFImageList& Images() { return *FFrames; }
    const TGIFImageList& Images() const { return *FFrames; }
    TGIFHeader& Header() { return *FHeader; }
    const TGIFHeader& Header() const { return *FHeader; }
    TGIFGlobalColorMap& GlobalColorTable() { return FHeader->GlobalColorTable(); }
    TBitmap* CachedBitmap() const { return FCachedBitmap.get(); }

    // Whether frames are drawn with the 216-colour palette.
    bool DitheredRendering() const;
    // Tells watchers that the document changed because of sender (a frame, say).
    void NotifyChange(TObject* sender) { Changed(sender); }
    // The reader's running progress after each frame.
    void FrameLoaded(TStream& stream);

    // Bitmap is frame 0 at its place on the logical screen, built on demand and cached; nullptr for an
    // empty document.
    TBitmap* Bitmap();
    void Assign(const TPersistent* source) override;
    // For the frames' long operations, which report through their document.
    void ReportProgress(TObject* sender, TProgressStage stage, uint8_t percent, bool redraw, const std::string& message) {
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
    TGIFWarning WarningHandler;
    bool DrawingNow = false;
    // The animation painters currently drawing this document.
    TThreadList<TGIFPainter*> PainterRegistry;

protected:
    void AssignTo(TPersistent& dest) const override;

private:
    void CopyDocument(const TGIFImage& source);

    std::unique_ptr<TGIFImageList> FFrames;
    std::unique_ptr<TGIFHeader> FHeader;
    TPaletteHandle FCachedPalette;
    std::unique_ptr<TBitmap> FCachedBitmap;
    bool FInPaletteQuery = false;
};

// The clipboard format registered as "GIF Image".
unsigned GIFClipboardFormat();
// The picture class the clipboard format names; nullptr for formats that are not ours.
TGraphicFactory GraphicClassForClipboardFormat(unsigned format);
