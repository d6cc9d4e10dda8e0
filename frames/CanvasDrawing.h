#pragma once
// Putting frames and documents on a canvas: at their place on the logical screen, or tiled, with or
// without the frame's mask.
#include "platform/Types.h"

namespace zandrel {

class TCanvas;
class TGIFImage;
class TGIFSubImage;

// rect is the area of the whole logical screen on the canvas.
void DrawFrame(TGIFSubImage& frame, TCanvas& canvas, const TRect& rect, bool transparent, bool tile);
void StretchDrawFrame(TGIFSubImage& frame, TCanvas& canvas, const TRect& rect, bool transparent, bool tile);
void DrawDocument(TGIFImage& document, TCanvas& canvas, const TRect& rect);

}  // namespace zandrel
