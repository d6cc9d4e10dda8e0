#pragma once
// Lossy compression: a frame's pixels moved to nearby colours where that lets the LZW strings the
// writer builds grow longer. The strings are planned on the writer's own string table (same codes,
// same growth, cleared when it clears), so the writer then codes the changed pixels in the strings
// planned. A pixel only ever shows a colour within the allowed distance of what it showed: another
// entry, or the transparent one where the picture beneath is near enough. Transparent pixels and
// pixels past the table stay as they are.
#include <cstddef>
#include <cstdint>

#include "frames/GIFImage.h"

namespace zandrel {

// The largest lossiness, as the command line counts it; 0 is lossless.
constexpr int MaxLossiness = 200;

// Plans the pixels (width * height indices, rows top to bottom) as the writer visits them (interlaced
// or not) for the minimum code size given. colours holds count entries of red, green, blue;
// transparent is the frame's transparent index, or -1. beneath, when given, holds for each pixel what
// the screen shows under it (0xRRGGBB, or a value with the top byte set for nothing). Answers the
// count of codes the writer then writes, the clear and end codes included.
size_t MakeLossy(uint8_t* pixels, int width, int height, bool interlace, int codeSize, const uint8_t* colours,
                 int count, int transparent, const uint32_t* beneath, int lossiness);

// Every frame of the document, with the code size the writer will take for it.
void MakeDocumentLossy(TGIFImage& document, int lossiness);

}  // namespace zandrel
