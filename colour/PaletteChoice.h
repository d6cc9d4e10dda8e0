#pragma once
// Choosing a palette of a few colours for many pictures at once, and mapping 0xRRGGBB pixels to it,
// nearest by squared distance or through any of the library's ditherers.
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace zandrel {

enum class TDitherStyle : uint8_t;

// Colour (0xRRGGBB) to the number of times it is seen.
using TColourHistogram = std::unordered_map<uint32_t, uint64_t>;

// At most `colours` colours (1 to 256) that represent the histogram with little squared error: the box
// of most error split along its widest channel where that leaves the least, until there are enough, then a few rounds
// of moving each colour to the weighted mean of the colours it represents. A histogram of no more
// colours than asked gives exactly them. The result is sorted, so equal input gives equal output.
std::vector<uint32_t> ChoosePalette(const TColourHistogram& histogram, int colours);

// Past this many distinct colours the choice below works on cells of a cube of 6 bits a channel, each
// cell standing for its colours by their weighted mean and total count: the boxes and the rounds then
// cost the same for a photograph of millions of colours as for one of a quarter of a million.
constexpr size_t ExactColourBound = size_t{1} << 18;

// ChoosePalette over the colours of the pictures' pixels (0xRRGGBB; a pixel with any of the top 8 bits
// set is not counted). While they have at most ExactColourBound distinct colours the result is exactly
// ChoosePalette of their histogram and `gathered` is false; past it the colours are gathered into
// cells first and `gathered` is true.
std::vector<uint32_t> ChoosePaletteOf(std::span<const std::span<const uint32_t>> pictures, int colours, bool& gathered);

// Maps width * height pixels (0xRRGGBB; a pixel with any of the top 8 bits set is skipped and its index
// left as it is) to indices of the palette. style 0 is the nearest colour; the others diffuse the error.
// `cells` answers through the lookup that caches per cell of 5 bits a channel, and maps the nearest
// colour on several threads: for pictures of more colours than a per-colour answer can keep up with.
void MapToPalette(const uint32_t* pixels, int width, int height, const std::vector<uint32_t>& palette,
                  TDitherStyle style, uint8_t* indices, bool cells = false);

}  // namespace zandrel
