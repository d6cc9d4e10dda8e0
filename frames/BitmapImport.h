#pragma once
// Frames filled from bitmaps and from other graphics.

namespace zandrel {

class TBitmap;
class TGraphic;
class TGIFSubImage;

// The frame emptied and filled from a bitmap (reduced to at most 256 colours as its document says)
// or from any graphic drawn on one.
void ImportBitmap(TGIFSubImage& frame, const TBitmap& source);
void ImportGraphic(TGIFSubImage& frame, TGraphic& source);

}  // namespace zandrel
