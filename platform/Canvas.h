#pragma once
// A software canvas on a bitmap: fills, rectangle copies that stretch to the nearest pixel with a
// raster operation, masked copies, drawing of graphics, a clip rectangle and change notifications.
// It works on every pixel format of its bitmap. Raster operations combine the stored pixel values
// (palette indices for the indexed formats), after the source has been turned into the target's format.
#include <cstdint>
#include <mutex>

#include "platform/Types.h"

namespace zandrel {

class TBitmap;
class TGraphic;

// Copy modes: ternary raster operation codes (brush, source and destination). Any such code works;
// these are the ones with names.
using TCopyMode = uint32_t;
constexpr TCopyMode cmBlackness = 0x00000042;
constexpr TCopyMode cmDstInvert = 0x00550009;
constexpr TCopyMode cmMergeCopy = 0x00C000CA;
constexpr TCopyMode cmMergePaint = 0x00BB0226;
constexpr TCopyMode cmNotSrcCopy = 0x00330008;
constexpr TCopyMode cmNotSrcErase = 0x001100A6;
constexpr TCopyMode cmPatCopy = 0x00F00021;
constexpr TCopyMode cmPatInvert = 0x005A0049;
constexpr TCopyMode cmPatPaint = 0x00FB0A09;
constexpr TCopyMode cmSrcAnd = 0x008800C6;
constexpr TCopyMode cmSrcCopy = 0x00CC0020;
constexpr TCopyMode cmSrcErase = 0x00440328;
constexpr TCopyMode cmSrcInvert = 0x00660046;
constexpr TCopyMode cmSrcPaint = 0x00EE0086;
constexpr TCopyMode cmWhiteness = 0x00FF0062;
// Leaves the destination as it is.
constexpr TCopyMode cmDstCopy = 0x00AA0029;

class TCanvas : public TObject {
public:
    explicit TCanvas(TBitmap& target) : FTarget(target) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;
    const char* ClassName() const override { return "TCanvas"; }
    TBitmap& Target() { return FTarget; }

    // The brush fills rectangles and is the pattern of the raster operations.
    TColor BrushColor = clWhite;
    // A monochrome source (a 1-bit black-and-white bitmap) copied onto a bitmap of another kind puts
    // TextColor where its bits are 0 and BackColor where they are 1. A colour source copied onto a
    // monochrome bitmap gives 1 where it has the source canvas's BackColor and 0 elsewhere.
    TColor TextColor = clBlack;
    TColor BackColor = clWhite;
    TCopyMode CopyMode = cmSrcCopy;

    // Raised before and after every drawing operation (once for nested ones).
    TNotifyEvent OnChanging;
    TNotifyEvent OnChange;

    // The area drawing may touch: the clip rectangle set last, within the bitmap; the whole bitmap
    // when none was set.
    TRect ClipRect() const;
    void SetClipRect(const TRect& rect);
    void ResetClipRect() { FClipped = false; }

    void FillRect(const TRect& rect);
    // Copies sourceRect of the source into dest, stretching to the nearest pixel, with CopyMode.
    // Rectangles given right to left or bottom to top mirror the picture. Pixels whose source lies
    // outside the source bitmap are left alone.
    void CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect);
    void CopyRect(const TRect& dest, const TBitmap& source, const TRect& sourceRect);
    // As CopyRect with a plain copy, except where the mask (a 1-bit bitmap laid over the source, pixel
    // for pixel) has a 1: there the canvas keeps what it shows. Outside the mask the source is copied.
    void MaskedCopyRect(const TRect& dest, const TBitmap& source, const TRect& sourceRect, const TBitmap& mask);
    void Draw(int x, int y, TGraphic& graphic);
    void StretchDraw(const TRect& rect, TGraphic& graphic);

    // clNone outside the bitmap.
    TColor Pixels(int x, int y) const;
    void SetPixels(int x, int y, TColor color);

    // For painters on other threads: drawing itself takes no lock.
    void Lock() { FLock.lock(); }
    void Unlock() { FLock.unlock(); }

    void Changing();
    void Changed();

private:
    void Blit(const TRect& dest, const TBitmap& source, const TRect& sourceRect, TColor sourceBack, const TBitmap* mask,
              TCopyMode mode);

    TBitmap& FTarget;
    TRect FClip;
    bool FClipped = false;
    int FDepth = 0;
    std::recursive_mutex FLock;
};

}  // namespace zandrel
