#pragma once
// Choosing a palette of a few colours for many pictures at once, and mapping 0xRRGGBB pixels to it,
// nearest by squared distance or through any of the library's ditherers.
#include <cstdint>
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

// Maps width * height pixels (0xRRGGBB; a pixel with any of the top 8 bits set is skipped and its index
// left as it is) to indices of the palette. style 0 is the nearest colour; the others diffuse the error.
void MapToPalette(const uint32_t* pixels, int width, int height, const std::vector<uint32_t>& palette,
                  TDitherStyle style, uint8_t* indices);

}  // namespace zandrel
