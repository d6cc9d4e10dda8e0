#pragma once
// Geometry and blits for putting frames on a canvas: a frame's place on the logical screen scaled into
// a rectangle, tile layout, and the transparent blit through a mask.
#include <vector>

#include "platform/Types.h"

namespace zandrel {

class TBitmap;
class TCanvas;

// a x b / c rounded to the nearest integer, halves away from zero; -1 when c is 0.
int MulDivRound(int a, int b, int c);

// The frame's bounds on a screenWidth x screenHeight logical screen, scaled into area.
TRect ScaledFrameRect(const TRect& area, const TRect& frameBounds, int screenWidth, int screenHeight);

// Tiles of tileWidth x tileHeight from (left, top), stepping stepX across and stepY down, while a tile's
// left is left of area.Right and its top above area.Bottom. Steps below 1 give the first tile only.
std::vector<TRect> TileRects(const TRect& area, int left, int top, int tileWidth, int tileHeight, int stepX, int stepY);

// The source stretched into dest where the mask (1 = transparent, pixel for pixel over the source) is 0;
// the canvas keeps what it shows where the mask is 1.
void TransparentBlit(TCanvas& target, const TRect& dest, const TBitmap& source, const TBitmap& mask);

}  // namespace zandrel
