#pragma once
// Work that documents and frames offer but that belongs to the folders above the document model:
// rendering and drawing frames, importing pictures (frames/), and merging colour tables (colour/).
// The members of TGIFImage and TGIFSubImage forward here, so that nothing in gif/ includes upwards.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/Types.h"

class TBitmap;
class TCanvas;
class TGraphic;
class TGIFImage;
class TGIFPainter;
class TGIFSubImage;

struct TFrameRendering {
    std::unique_ptr<TBitmap> Bitmap;
    // Only when some pixel equals the transparent index.
    std::unique_ptr<TBitmap> Mask;
};

// Called with the percentage done.
using TRenderProgress = std::function<void(uint8_t percent)>;

// The frame's pixels as an 8-bit bitmap, dithered to the 216-colour cube when its document asks for
// that; with a mask of the pixels equal to maskIndex when one is given (frames/FrameBitmap.cpp).
TFrameRendering RenderFrame(TGIFSubImage& frame, std::optional<uint8_t> maskIndex, const TRenderProgress& progress);

// The document's bitmap (the first frame on the logical screen) built on the first frame's own pixel
// store, which the frame gives up so that the picture is never held twice: for a caller that drops the
// document next. nullptr, with the document unchanged, where that bitmap is more than the frame's
// indices as they are: a frame not filling the screen, a transparent or dithered one, a bitmap already
// made (frames/FrameBitmap.cpp).
std::unique_ptr<TBitmap> TakeDocumentBitmap(TGIFImage& document);

// rect is the area of the whole logical screen on the canvas (frames/CanvasDrawing.cpp).
void DrawFrame(TGIFSubImage& frame, TCanvas& canvas, const TRect& rect, bool transparent, bool tile);
void StretchDrawFrame(TGIFSubImage& frame, TCanvas& canvas, const TRect& rect, bool transparent, bool tile);
void DrawDocument(TGIFImage& document, TCanvas& canvas, const TRect& rect);

// The frame emptied and filled from a bitmap (reduced to at most 256 colours as its document says)
// or from any graphic drawn on one (frames/BitmapImport.cpp).
void ImportBitmap(TGIFSubImage& frame, const TBitmap& source);
void ImportGraphic(TGIFSubImage& frame, TGraphic& source);

// Every colour table merged into one global table ordered by use (colour/ColorMapOptimizer.cpp).
void OptimizeColorMaps(TGIFImage& document);

// Animation painters (frames/GIFPainter.cpp). StartDocumentPainter answers a threaded painter that is
// yet to be started, or nullptr when it painted directly or had nothing to paint.
TGIFPainter* StartDocumentPainter(TGIFImage& document, TGIFPainter** slot, TCanvas& canvas, uint16_t options,
                                  const TRect& rect);
// Stops the painter of the document's own drawing and waits until its thread is gone.
void StopDocumentDrawing(TGIFImage& document);
// Stops every painter of the document and waits until their threads are gone; raises again the first
// error a painter raised.
void StopDocumentPainters(TGIFImage& document);
// The painters still registered (direct ones only) stop reaching back into the document.
void ForgetDocumentPainters(TGIFImage& document);
