// The converter's GIF loading and saving, on the GIF library.
#include "converter/GifFiles.h"

#include "converter/DocumentProgress.h"
#include "frames/FrameBitmap.h"
#include "frames/GIFImage.h"
#include "frames/ReductionOptions.h"
#include "gif/GIFDefaults.h"
#include "gif/GIFStream.h"
#include "platform/Errors.h"

namespace zandrel {

namespace {

// The frame whose transparent colour the window shows: the first frame when it is transparent, else
// the first transparent frame after it.
TGIFSubImage* TransparentFrame(TGIFImage& document) {
    TGIFImageList& frames = document.Images();
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage* frame = frames.Frame(i);
        if (frame->ControlExtension() && frame->ControlExtension()->TransparencyFlag()) return frame;
    }
    return nullptr;
}

}  // namespace

void LoadGifIntoBitmap(const std::string& path, TBitmap& target, TGifLoadInfo& info) {
    TGIFImage document;
    // Only the first frame becomes the bitmap; the others are read for their options and their errors
    // only: once the first frame is in, the rest of the image data is walked without pixels, so that
    // an animation costs one frame's store and not a fresh one per frame.
    document.OnProgress = [&document, &report = DocumentProgress()](TObject* sender, TProgressStage stage,
                                                                    uint8_t percent, bool redraw, const TRect& rect,
                                                                    const std::string& message) {
        TGIFImageList& frames = document.Images();
        if (sender == &document && stage == TProgressStage::psRunning && frames.Count() > 0) {
            document.ReadPixels = false;
            if (frames.Count() > 1) {
                TGIFSubImage* frame = frames.Frame(frames.Count() - 1);
                frame->ReleaseBitmap();
                frame->ReleasePixels();
            }
        }
        if (report) report(sender, stage, percent, redraw, rect, message);
    };
    {
        // Read through a buffer, as the document reads a file, with the blocks' progress told as they come.
        TFileStream file(path, TFileMode::fmOpenReadShareDenyWrite);
        TLoadingStream watched(file, &document, DocumentProgress());
        TGIFReadBuffer buffered(watched);
        document.LoadFromStream(buffered);
    }
    document.OnProgress = DocumentProgress();
    info = TGifLoadInfo{};
    info.Transparent = document.IsTransparent();
    if (info.Transparent) {
        if (TGIFSubImage* frame = TransparentFrame(document)) {
            info.TransparentColor = frame->ControlExtension()->TransparentRGB();
            document.BackgroundFill = info.TransparentColor;
        }
    }
    // A file without frames fails here, after the options were set, as a list index would.
    info.Interlaced = document.Images().Frame(0)->Interlaced();
    // The document goes next: its frame's pixels become the bitmap's, where they can, instead of a copy.
    if (const std::unique_ptr<TBitmap> bitmap = TakeDocumentBitmap(document))
        target.Assign(bitmap.get());
    else
        target.Assign(&document);
}

void SaveBitmapAsGif(TBitmap& source, const std::string& path, bool, TColor transparentColor, bool interlaced) {
    // The working bitmap itself ends at 24 bits when it is reduced, so a BMP saved afterwards is the
    // 24-bit picture the GIF was made from (the library leaves its caller's bitmaps alone).
    const TPixelFormat format = source.PixelFormat();
    if (format != pf1bit && format != pf4bit && format != pf8bit) source.SetPixelFormat(pf24bit);
    TGIFImage document;
    // Octree framed by the system colours, for this document alone: conversions on other threads keep
    // their own settings.
    TReductionOptions reduction = TReductionOptions::Of(&document);
    reduction.Method = TReductionMethod::OctreeWithSystemColors;
    reduction.ApplyTo(document);
    document.OnProgress = DocumentProgress();
    // The frames are written, never drawn: no reduced bitmap beside each frame's pixels.
    document.KeepReducedBitmaps = false;
    document.Assign(&source);
    TGIFImageList& frames = document.Images();
    for (int i = 0; i < frames.Count(); ++i) frames.Frame(i)->SetInterlaced(interlaced);
    document.OptimizeColorMaps();
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage* frame = frames.Frame(i);
        if (frame->Transparent() && frame->ControlExtension())
            frame->ActiveColorTable().SetColorAt(frame->ControlExtension()->TransparentIndex(),
                                                 transparentColor & 0xFFFFFF);
        // The reduced bitmap each frame was made from is not part of the file; the document goes once
        // it is written, so its pictures need not stay beside the encoder's output.
        frame->ReleaseBitmap();
    }
    document.SaveToFile(path);
}

std::string GifDialogFilter() { return TPictureFormats::Filter<TGIFImage>(); }

}  // namespace zandrel
