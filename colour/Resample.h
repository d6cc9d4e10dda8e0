#pragma once
// Resampling pictures of 0xRRGGBB pixels, where a pixel with the top byte 0xFF shows nothing: the area
// each new pixel covers averaged (box filter) to shrink, a tent filter between pixel centres to enlarge,
// each direction on its own. Colours are weighted by how much of them is shown, so that nothing next to
// a colour neither darkens nor lightens it; a new pixel shows nothing where less than half of it is shown.
#include <cstdint>
#include <vector>

namespace zandrel {

constexpr uint32_t ResampleNothing = 0xFF000000u;

std::vector<uint32_t> ResamplePicture(const std::vector<uint32_t>& pixels, int width, int height, int newWidth,
                                      int newHeight);

}  // namespace zandrel
