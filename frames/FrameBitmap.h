#pragma once
// Turning a frame's colour indices into an 8-bit bitmap, plainly (the indices themselves) or dithered to
// the 216-colour cube, and building the transparency mask on the way.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "gif/GIFOperations.h"
#include "platform/Palette.h"

class TBitmap;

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
