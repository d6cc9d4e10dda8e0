#pragma once
// Turning a frame's colour indices into an 8-bit bitmap, plainly (the indices themselves) or dithered to
// the 216-colour cube, and building the transparency mask on the way.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "platform/Palette.h"

namespace zandrel {

class TBitmap;
class TGIFImage;
class TGIFSubImage;

struct TFrameRendering {
    std::unique_ptr<TBitmap> Bitmap;
    // Only when some pixel equals the transparent index.
    std::unique_ptr<TBitmap> Mask;
};

// Called with the percentage done.
using TRenderProgress = std::function<void(uint8_t percent)>;

// The frame's pixels as an 8-bit bitmap, dithered to the 216-colour cube when its document asks for
// that; with a mask of the pixels equal to maskIndex when one is given.
TFrameRendering RenderFrame(TGIFSubImage& frame, std::optional<uint8_t> maskIndex, const TRenderProgress& progress);

// The document's bitmap (the first frame on the logical screen) built on the first frame's own pixel
// store, which the frame gives up so that the picture is never held twice: for a caller that drops the
// document next. nullptr, with the document unchanged, where that bitmap is more than the frame's
// indices as they are: a frame not filling the screen, a transparent or dithered one, a bitmap already
// made.
std::unique_ptr<TBitmap> TakeDocumentBitmap(TGIFImage& document);

// Frames larger than this many pixels get a bitmap that starts at 1 bit per pixel before it is built.
constexpr int64_t LargeFramePixels = 500000;

// What one rendering needs to know of a frame.
struct TRenderSource {
    const uint8_t* Pixels = nullptr;  // Width x Height colour indices, rows top to bottom
    int Width = 0;
    int Height = 0;
    TPaletteHandle Palette;            // the bitmap's colour table
    std::optional<uint8_t> MaskIndex;  // the transparent index when a mask is wanted
};

// Progress is reported every 32 rows. Pixel values are the frame's own indices; rows are copied whole.
TFrameRendering RenderPlain(const TRenderSource& source, const TRenderProgress& progress);

// colours holds the active colour table (3 bytes an entry, red, green, blue); an index past its end takes
// entry 0, or black when the table is empty. Pixel values index the 216-colour cube, found through a
// Floyd-Steinberg ditherer in serpentine order; transparent pixels keep a fill index and diffuse nothing.
TFrameRendering RenderDithered(const TRenderSource& source, std::span<const uint8_t> colours,
                               const TRenderProgress& progress);

// The value transparent pixels carry in a dithered rendering, from the transparent colour.
uint8_t DitherFillIndex(uint8_t red, uint8_t green, uint8_t blue);

}  // namespace zandrel
