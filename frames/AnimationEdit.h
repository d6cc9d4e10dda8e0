#pragma once
// Editing a whole animation: which frames it keeps and in what order, their delays, the loop count, its
// colours and its size. Edits that change pictures work on what the animation shows (each frame composed
// over the ones before, as a viewer shows it) and turn the pictures back into frames that show them:
// each frame holds only the rectangle that changes, pixels that stay the same transparent.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "frames/GIFImage.h"

namespace zandrel {

// A pixel of a composed picture that shows nothing: no frame drew it, or a disposal cleared it.
constexpr uint32_t ShowsNothing = 0xFF000000u;

struct TShownFrame {
    std::vector<uint32_t> Pixels;  // the logical screen, 0xRRGGBB or ShowsNothing, rows top to bottom
    uint16_t Delay = 0;            // hundredths of a second
};

struct TShownAnimation {
    int Width = 0, Height = 0;
    std::vector<TShownFrame> Frames;
    // Repeats after the first showing; nullopt without a loop block (shown once), 0 for ever.
    std::optional<uint16_t> Loop;
};

// What the document shows after each of its frames that carries an image. Fails with the platform's
// out-of-memory error ("Bitmap image is too large") when the pictures together hold more pixels than
// the bitmap limit.
TShownAnimation ComposeAnimation(TGIFImage& document);

// Replaces the document's frames with frames that show the pictures, with their delays and the loop
// count, then optimises it. Colours are kept exactly where one colour table or one per frame can hold
// them; a frame that changes more than 255 colours at once is reduced to the 255 it shows most.
void BuildAnimation(TGIFImage& document, const TShownAnimation& animation);

// Frame numbers from 0 in order, from a list such as "0-9,12,20-" (an open range runs to the last
// frame). Fails with Exception naming the fault for a malformed list or a number past the last frame.
std::vector<int> ParseFrameList(const std::string& list, int frameCount);

enum class TResizeMode { None, Exact, Width, Height, Fit, Scale };

struct TAnimationEdit {
    std::optional<std::string> Frames;  // a list for ParseFrameList
    bool Reverse = false;
    std::optional<uint16_t> Delay;                      // every frame's delay
    std::vector<std::pair<int, uint16_t>> FrameDelays;  // (frame after the edit, delay), after Delay
    std::optional<std::optional<uint16_t>> Loop;        // set: the new loop (nullopt: none)
    int Colors = 0;                                     // 2 to 256, 0 to keep them
    uint8_t Dither = 0;                                 // a TDitherStyle for Colors
    TResizeMode Resize = TResizeMode::None;
    int Width = 0, Height = 0;  // for Exact, Width, Height, Fit
    double Scale = 1.0;         // for Scale

    bool ChangesPictures() const { return Frames || Reverse || Colors > 0 || Resize != TResizeMode::None; }
    bool Any() const { return ChangesPictures() || Delay || !FrameDelays.empty() || Loop; }
};

// The size a picture of width x height becomes; fails with Exception when it would be empty or larger
// than a GIF screen.
std::pair<int, int> ResizedSize(const TAnimationEdit& edit, int width, int height);

// Applies every edit, all of them or none: the document is left as it was when one fails (Exception
// with the reason). Delays and the loop alone change the frames in place; the rest rebuilds them.
void EditAnimation(TGIFImage& document, const TAnimationEdit& edit);

// The same edits on a bitmap that is not yet a frame, with a colour count: its own colours are reduced
// once, straight to that count, not first to a table and then again. The document's frames are
// replaced by the result.
void EditBitmap(TGIFImage& document, const TBitmap& bitmap, const TAnimationEdit& edit);

}  // namespace zandrel
