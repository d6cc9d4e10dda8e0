#pragma once
// The GIF document: the header with the global colour table, the frames with their extensions, the
// reader's and writer's settings, warnings, progress and the pixel budget. It reads and writes GIF
// streams and nothing more; turning it into pictures is the graphic layer's (frames/GIFImage.h).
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
#include "gif/GIFFrame.h"
#include "gif/GIFGraphicControlExtension.h"
#include "gif/GIFHeader.h"
#include "gif/GIFImageList.h"
#include "gif/GIFItem.h"
#include "gif/GIFPixelBudget.h"
#include "gif/GIFReadOptions.h"
#include "gif/GIFTextExtension.h"
#include "gif/GIFUnknownExtension.h"
#include "gif/GIFWriteOptions.h"
#include "platform/Graphics.h"

namespace zandrel {

using TGIFWarning = std::function<void(TObject* sender, int severity, const std::string& message)>;

class TGIFDocument : public TGraphic {
public:
    // frames is the list the document keeps its frames in; nullptr for a plain one.
    explicit TGIFDocument(std::unique_ptr<TGIFFrameList> frames = nullptr);
    ~TGIFDocument() override;
    TGIFDocument(const TGIFDocument&) = delete;
    TGIFDocument& operator=(const TGIFDocument&) = delete;
    const char* ClassName() const override { return "TGIFDocument"; }

    // TGraphic. The codec has no picture to draw: the graphic layer's document draws.
    void Draw(TCanvas&, const TRect&) override {}
    bool Empty() const override { return IsEmpty(); }
    int Width() const override { return FHeader->LogicalScreenWidth; }
    int Height() const override { return FHeader->LogicalScreenHeight; }
    void SetWidth(int value) override { SetScreenWidth(value); }
    void SetHeight(int value) override { SetScreenHeight(value); }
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

    virtual void Reset();
    int DocumentVersion() const;
    int ColorResolution() const;
    int BitsPerPixel() const;
    // BitsPerPixel as the frames without a table of their own are written: worked out once for a whole
    // save, so that writing stays linear in the frames.
    int SavingBitsPerPixel() const { return FSavingBitsPerPixel > 0 ? FSavingBitsPerPixel : BitsPerPixel(); }
    TColor BackgroundColor();
    // A new frame of the kind this document holds, not yet in its list: the reader and the copies
    // make their frames here.
    virtual std::unique_ptr<TGIFFrame> NewFrame();
    // Takes a frame made for this document; a frame of another document is copied into a new one.
    TGIFFrame* AddFrame(std::unique_ptr<TGIFFrame> frame);
    // Copies a frame (of any document) or any other graphic into a new frame; anything else fails
    // with "Object type not supported for operation".
    TGIFFrame* AddFrame(const TPersistent* source);
    bool IsEmpty() const { return FFrames->Count() == 0; }
    bool IsTransparent() const;
    // Fail with "Image width too small for contained frames" (height likewise) when a frame would
    // stick out, or "Logical screen width out of range" outside 0..65535.
    void SetScreenWidth(int width);
    void SetScreenHeight(int height);
    // A change of the global table: the frames without a table of their own hear of it.
    virtual void GlobalColorsChanged();
    // Drops whatever was made from the frames; the codec makes nothing.
    virtual void ReleaseRendering() {}
    virtual void Warn(TObject* sender, int severity, const std::string& message);

    TGIFFrameList& Images() { return *FFrames; }
    const TGIFFrameList& Images() const { return *FFrames; }
    TGIFHeader& Header() { return *FHeader; }
    const TGIFHeader& Header() const { return *FHeader; }
    TGIFGlobalColorMap& GlobalColorTable() { return FHeader->GlobalColorTable(); }

    // Tells watchers that the document changed because of sender (a frame, say).
    void NotifyChange(TObject* sender) { Changed(sender); }
    // The reader's running progress after each frame.
    void FrameLoaded(TStream& stream);
    // The writer's running progress within a frame: rows of it written so far.
    void FrameRowsSaved(const TGIFFrame& frame, int rows);

    void Assign(const TPersistent* source) override;
    // For the frames' long operations, which report through their document.
    void ReportProgress(TObject* sender, TProgressStage stage, uint8_t percent, bool redraw,
                        const std::string& message) {
        Progress(sender, stage, percent, redraw, TRect{}, message);
    }

    uint8_t DataEncoding;
    // Whether frames are written with codes as narrow as their pixels allow (TGIFEncoder::FitCodeSize).
    // OptimizeDocument turns it on; otherwise files are written as they always were.
    bool FitCodeSizes = false;
    // Whether the graphic layer's WriteData optimises the document first; the process-wide default
    // when it was made. Kept here, with the other write options.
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

protected:
    // Whether the document keeps frame as it is, rather than a copy of it.
    virtual bool TakesFrame(const TGIFFrame& frame) const { return frame.Document() == this; }
    // A copy of a whole document takes the source's settings here, before its frames.
    virtual void CopySettings(const TGIFDocument&) {}
    // Frames and header go; for a derived document's destructor, while the caches their colour
    // tables notify are still there.
    void DestroyContents();

private:
    void CopyDocument(const TGIFDocument& source);

    std::unique_ptr<TGIFFrameList> FFrames;
    std::unique_ptr<TGIFHeader> FHeader;
    int FSavingBitsPerPixel = 0;
    // While saving: pixels of the frames written before the current one, and of all frames.
    uint64_t FSavedPixels = 0, FPixelsToSave = 0;
};

}  // namespace zandrel
