/*
 * Paints on a bitmap in memory by reading and writing its raw pixel values row by row. Fills and
 * single pixels write the target directly, while the copy methods meet in Blit, which clips, maps
 * target positions to source positions, converts source values to the target's format and then
 * stores or combines them. Operations that pass their early checks hold a TDrawing guard, which
 * shares the canvas's depth counter so that nested calls notify once. The guard is created before
 * pixels are touched, so that OnChanging still sees the old picture.
 */
#include "platform/Canvas.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/BmpPixels.h"
#include "platform/Errors.h"

namespace zandrel {

namespace {

// Notifies once around a drawing operation, however deeply operations nest.
class TDrawing {
public:
    // The depth goes up after Changing returns: if a handler throws, no destructor runs for this
    // object and the counter is still balanced.
    TDrawing(TCanvas& canvas, int& depth) : FCanvas(canvas), FDepth(depth), FExceptions(std::uncaught_exceptions()) {
        if (FDepth == 0) FCanvas.Changing();
        ++FDepth;
    }
    // Changed runs event handlers that may throw, and a destructor is noexcept by default, which
    // would end the program. The exception count is compared with the one at construction, not
    // with zero, so drawing done while another exception unwinds still notifies, but an operation
    // that itself fails does not. The depth drops in either case.
    ~TDrawing() noexcept(false) {
        if (--FDepth == 0 && std::uncaught_exceptions() == FExceptions) FCanvas.Changed();
    }
    TDrawing(const TDrawing&) = delete;
    TDrawing& operator=(const TDrawing&) = delete;

private:
    TCanvas& FCanvas;
    int& FDepth;
    int FExceptions;
};

// Rectangles that do not meet give reversed edges rather than a zero rectangle, so the drawing
// methods test the result before looping over it.
TRect Intersect(const TRect& a, const TRect& b) {
    return Rect(std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                std::min(a.Bottom, b.Bottom));
}

// A ternary raster operation on raw values: bit i of the code's third byte is the result for
// brush bit (i >> 2), source bit (i >> 1 & 1) and destination bit (i & 1).
uint32_t ApplyRop(uint8_t table, uint32_t p, uint32_t s, uint32_t d) {
    switch (table) {
        case 0xCC: return s;
        case 0x88: return s & d;
        case 0xEE: return s | d;
        case 0x33: return ~s;
        case 0x66: return s ^ d;
        case 0xAA: return d;
        case 0x44: return s & ~d;
        case 0x11: return ~(s | d);
        case 0xBB: return ~s | d;
        case 0x55: return ~d;
        case 0xF0: return p;
        case 0x5A: return p ^ d;
        case 0xC0: return p & s;
        case 0x00: return 0;
        case 0xFF: return ~0u;
        default: break;
    }
    // Each set bit of the table adds the bit positions where brush, source and destination have
    // that combination. For 0xFB only bit 2 is clear (brush 0, source 1, destination 0), so the
    // result is p | ~s | d. Here and in the inverting cases above, bits beyond the pixel's width
    // can be set, and the caller must mask them off.
    uint32_t result = 0;
    for (int i = 0; i < 8; ++i)
        if (table & (1 << i)) result |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    return result;
}

// For each target position along one axis, the source position it shows, or -1.
std::vector<int> AxisMap(int destFrom, int destTo, int64_t destStart, int64_t destSize, int64_t srcStart,
                         int64_t srcSize, bool mirror, int srcLimit) {
    // The loop covers just the clipped range, but positions are measured from the unclipped
    // destStart and destSize, so clipping does not shift or rescale the picture. Stretching 3
    // source pixels over 6 gives 0, 0, 1, 1, 2, 2, and mirrored 2, 2, 1, 1, 0, 0; shrinking 6 to 3
    // gives 0, 2, 4. destSize must not be zero.
    std::vector<int> map(static_cast<size_t>(std::max(destTo - destFrom, 0)));
    for (int d = destFrom; d < destTo; ++d) {
        // Offsets and sizes each fit 33 bits, so their product may not fit 64: such extreme
        // rectangles are scaled in floating point, which only has to land outside the source.
        int64_t product = 0;
        int64_t s;
        if (!__builtin_mul_overflow(d - destStart, srcSize, &product)) {
            s = product / destSize;
        } else {
            const long double scaled = static_cast<long double>(d - destStart) * static_cast<long double>(srcSize) /
                                       static_cast<long double>(destSize);
            // Half the 64-bit range leaves room for the mirroring and the srcStart added below
            // without overflow.
            s = scaled > 4e18L ? INT64_MAX / 2 : scaled < -4e18L ? INT64_MIN / 2 : static_cast<int64_t>(scaled);
        }
        if (mirror) s = srcSize - 1 - s;
        s += srcStart;
        map[static_cast<size_t>(d - destFrom)] = s >= 0 && s < srcLimit ? static_cast<int>(s) : -1;
    }
    return map;
}

// Turns source raw values into target raw values.
class TSourceToTarget {
public:
    // Picks the cheapest conversion once, so that the pixel loop need not decide again. The order
    // of the tests matters: the monochrome cases follow the canvas colours and must come before
    // the general comparison of formats. The object keeps a plain pointer to the source's palette,
    // so the source must outlive it.
    TSourceToTarget(const TBitmap& source, const TBitmap& target, const TCanvas& targetCanvas, TColor sourceBack,
                    int64_t pixels)
        : FSourceFormat(source.PixelFormat()),
          FTargetFormat(target.PixelFormat()),
          FSourcePalette(source.Palette().get()) {
        const TPalette* targetPalette = target.Palette().get();
        const int targetBits = target.BitsPerPixel();
        if (source.Monochrome() && target.Monochrome()) {
            FKind = kSame;
        } else if (source.Monochrome()) {
            FKind = kTable;
            // Bit 0 indexes the text colour and bit 1 the background colour.
            const TColor colors[2] = {targetCanvas.TextColor, targetCanvas.BackColor};
            for (int i = 0; i < 2; ++i) FTable.push_back(TargetRaw(colors[i], targetPalette, targetBits));
        } else if (target.Monochrome()) {
            FKind = kMatchBack;
            FBack = sourceBack & 0xFFFFFF;
        } else if (bmp::SameRawMeaning(FSourceFormat, FSourcePalette, FTargetFormat, targetPalette)) {
            FKind = kSame;
        } else if (bmp::IsIndexed(FSourceFormat)) {
            FKind = kTable;
            // A 4-bit source needs 16 table entries, so the colour matching is done 16 times
            // however many pixels are copied.
            const int count = 1 << source.BitsPerPixel();
            // A true-colour target needs no matching; the shift is only valid for indexed depths.
            bmp::TNearestColor match(targetPalette, bmp::IsIndexed(FTargetFormat) ? 1 << targetBits : 0, count);
            for (int i = 0; i < count; ++i) {
                const TColor color = bmp::IndexToColor(static_cast<uint32_t>(i), FSourcePalette);
                FTable.push_back(bmp::IsIndexed(FTargetFormat) ? static_cast<uint32_t>(match.IndexOf(color))
                                                               : bmp::ColorToTrueRaw(color, FTargetFormat));
            }
        } else {
            // A true-colour source has too many values for a table, so its pixels are converted
            // one by one. The matcher exists just for an indexed target and is null otherwise.
            FKind = kColor;
            if (bmp::IsIndexed(FTargetFormat))
                FMatch = std::make_unique<bmp::TNearestColor>(targetPalette, 1 << targetBits, pixels);
        }
    }
    bool Same() const { return FKind == kSame; }
    uint32_t operator()(uint32_t raw) {
        switch (FKind) {
            case kSame: return raw;
            // The value must come from a pixel of the source's own depth, which keeps it inside
            // the table.
            case kTable: return FTable[raw];
            case kMatchBack: return bmp::RawToColor(raw, FSourceFormat, FSourcePalette) == FBack ? 1u : 0u;
            default:
                return bmp::ColorToRaw(bmp::RawToColor(raw, FSourceFormat, FSourcePalette), FTargetFormat,
                                       FMatch.get());
        }
    }

private:
    uint32_t TargetRaw(TColor color, const TPalette* palette, int bits) const {
        if (bmp::IsIndexed(FTargetFormat)) return static_cast<uint32_t>(bmp::NearestIndex(palette, 1 << bits, color));
        return bmp::ColorToTrueRaw(color, FTargetFormat);
    }
    enum { kSame, kTable, kMatchBack, kColor } FKind = kColor;
    TPixelFormat FSourceFormat, FTargetFormat;
    const TPalette* FSourcePalette;
    std::vector<uint32_t> FTable;
    TColor FBack = 0;
    std::unique_ptr<bmp::TNearestColor> FMatch;
};

// Gives the stored value for a colour: the nearest palette index in an indexed bitmap, the packed
// colour otherwise. Callers work it out once per operation, not per pixel.
uint32_t RawOf(const TBitmap& bitmap, TColor color) {
    if (bmp::IsIndexed(bitmap.PixelFormat()))
        return static_cast<uint32_t>(bmp::NearestIndex(bitmap.Palette().get(), 1 << bitmap.BitsPerPixel(), color));
    return bmp::ColorToTrueRaw(color, bitmap.PixelFormat());
}

}  // namespace

TRect TCanvas::ClipRect() const {
    const TRect whole = Rect(0, 0, FTarget.Width(), FTarget.Height());
    // The clip is cut to the bitmap's present size on each call, so a rectangle set before the
    // bitmap was resized still cannot reach outside it.
    return FClipped ? Intersect(FClip, whole) : whole;
}

void TCanvas::SetClipRect(const TRect& rect) {
    FClip = rect;
    FClipped = true;
}

void TCanvas::Changing() {
    if (OnChanging) OnChanging(this);
}

void TCanvas::Changed() {
    if (OnChange) OnChange(this);
    FTarget.PixelsChanged();
}

void TCanvas::FillRect(const TRect& rect) {
    const TRect area = Intersect(ClipRect(), rect);
    // Leaving before the guard is created means that a fill which touches nothing raises no
    // events.
    if (area.IsEmpty()) return;
    TDrawing drawing(*this, FDepth);
    const int bits = FTarget.BitsPerPixel();
    const uint32_t raw = RawOf(FTarget, BrushColor);
    for (int y = area.Top; y < area.Bottom; ++y) {
        uint8_t* row = FTarget.ScanLine(y);
        switch (bits) {
            case 8: std::memset(row + area.Left, static_cast<int>(raw), static_cast<size_t>(area.Width())); break;
            case 32:
                // Copying the four bytes avoids writing through a cast pointer.
                for (int x = area.Left; x < area.Right; ++x) std::memcpy(row + 4 * x, &raw, 4);
                break;
            default:
                for (int x = area.Left; x < area.Right; ++x) bmp::WriteRaw(row, x, bits, raw);
                break;
        }
    }
}

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
    Blit(dest, source.Target(), sourceRect, source.BackColor, nullptr, CopyMode);
}

void TCanvas::CopyRect(const TRect& dest, const TBitmap& source, const TRect& sourceRect) {
    // A bare bitmap has no canvas to supply a background colour, so white takes its place when the
    // target is monochrome.
    Blit(dest, source, sourceRect, clWhite, nullptr, CopyMode);
}

void TCanvas::MaskedCopyRect(const TRect& dest, const TBitmap& source, const TRect& sourceRect, const TBitmap& mask) {
    if (mask.PixelFormat() != pf1bit) throw EInvalidGraphicOperation("A mask must be a 1-bit bitmap");
    // The canvas's CopyMode is not used here.
    Blit(dest, source, sourceRect, clWhite, &mask, cmSrcCopy);
}

void TCanvas::Draw(int x, int y, TGraphic& graphic) {
    if (graphic.Empty()) return;
    // The graphic paints through this same canvas, so the guard turns its calls into nested ones
    // and the whole drawing notifies once.
    TDrawing drawing(*this, FDepth);
    // The far edge is added in 64 bits and capped: 2147483000 + 1000 would overflow an int and
    // becomes 2147483647.
    auto end = [](int from, int size) { return static_cast<int>(std::min<int64_t>(int64_t{from} + size, INT32_MAX)); };
    graphic.Draw(*this, Rect(x, y, end(x, graphic.Width()), end(y, graphic.Height())));
}

void TCanvas::StretchDraw(const TRect& rect, TGraphic& graphic) {
    if (graphic.Empty()) return;
    TDrawing drawing(*this, FDepth);
    graphic.Draw(*this, rect);
}

TColor TCanvas::Pixels(int x, int y) const { return FTarget.GetPixel(x, y); }

void TCanvas::SetPixels(int x, int y, TColor color) {
    // The clip limits writing but not reading, so Pixels can return a colour from outside it.
    const TRect clip = ClipRect();
    if (x < clip.Left || x >= clip.Right || y < clip.Top || y >= clip.Bottom) return;
    TDrawing drawing(*this, FDepth);
    FTarget.SetPixel(x, y, color);
}

void TCanvas::Blit(const TRect& destRect, const TBitmap& sourceBitmap, const TRect& sourceRect, TColor sourceBack,
                   const TBitmap* mask, TCopyMode mode) {
    // Copying a bitmap onto itself reads from a snapshot, so overlapping areas come out whole.
    std::unique_ptr<TBitmap> snapshot;
    // The snapshot pointer is declared at function level because source refers to it until the
    // last row is done.
    const TBitmap* sourcePtr = &sourceBitmap;
    if (sourcePtr == &FTarget) {
        snapshot = std::make_unique<TBitmap>();
        snapshot->Assign(&sourceBitmap);
        sourcePtr = snapshot.get();
    }
    const TBitmap& source = *sourcePtr;
    TRect d = destRect, s = sourceRect;
    bool mirrorX = false, mirrorY = false;
    // Reversed edges are put in order and remembered as a mirror flag. Each flag is toggled, not
    // set, so reversing both rectangles on the same axis cancels out. The comma keeps both actions
    // under the if.
    if (d.Right < d.Left) std::swap(d.Left, d.Right), mirrorX = !mirrorX;
    if (d.Bottom < d.Top) std::swap(d.Top, d.Bottom), mirrorY = !mirrorY;
    if (s.Right < s.Left) std::swap(s.Left, s.Right), mirrorX = !mirrorX;
    if (s.Bottom < s.Top) std::swap(s.Top, s.Bottom), mirrorY = !mirrorY;
    // Empty sides must leave here, since AxisMap divides by the target size.
    if (d.Left == d.Right || d.Top == d.Bottom || s.Left == s.Right || s.Top == s.Bottom || source.Empty()) return;
    const TRect area = Intersect(ClipRect(), d);
    if (area.IsEmpty()) return;
    TDrawing drawing(*this, FDepth);

    // Sizes in 64 bits: a rectangle may span more than an int can count.
    const int64_t destWidth = int64_t{d.Right} - d.Left, destHeight = int64_t{d.Bottom} - d.Top;
    const int64_t sourceWidth = int64_t{s.Right} - s.Left, sourceHeight = int64_t{s.Bottom} - s.Top;
    // Both maps are built before the loops, so the divisions are done once per column and once per
    // row instead of once per pixel.
    const std::vector<int> columns =
        AxisMap(area.Left, area.Right, d.Left, destWidth, s.Left, sourceWidth, mirrorX, source.Width());
    const std::vector<int> rows =
        AxisMap(area.Top, area.Bottom, d.Top, destHeight, s.Top, sourceHeight, mirrorY, source.Height());
    TSourceToTarget convert(source, FTarget, *this, sourceBack, static_cast<int64_t>(area.Width()) * area.Height());
    const int sourceBits = source.BitsPerPixel(), targetBits = FTarget.BitsPerPixel();
    // The operation's table is the third byte: 0x00CC0020 gives 0xCC, the plain copy. The other
    // bytes play no part.
    const uint8_t table = static_cast<uint8_t>(mode >> 16);
    const uint32_t brush = RawOf(FTarget, BrushColor);
    const uint32_t rawMask = bmp::RawMask(targetBits);
    const bool plainCopy = table == 0xCC;
    // An unstretched plain copy between formats of whole bytes is a copy of bytes.
    const bool byteCopy = plainCopy && !mask && convert.Same() && sourceBits % 8 == 0 && !mirrorX &&
                          destWidth == sourceWidth && columns.front() >= 0 && columns.back() >= 0;
    // A stretched plain copy between such formats moves whole pixels.
    const bool pixelCopy = plainCopy && !mask && convert.Same() && sourceBits % 8 == 0;
    const int maskWidth = mask ? mask->Width() : 0, maskHeight = mask ? mask->Height() : 0;

    for (int y = area.Top; y < area.Bottom; ++y) {
        const int sy = rows[static_cast<size_t>(y - area.Top)];
        if (sy < 0) continue;
        const uint8_t* from = source.ScanLine(sy);
        uint8_t* to = FTarget.ScanLine(y);
        // Without horizontal scaling or mirroring the columns rise by one, so if the first and
        // last lie inside the source, those between do too and one copy serves the row. Height may
        // still be stretched or mirrored, because the source row comes from the map.
        if (byteCopy) {
            const size_t bytes = static_cast<size_t>(sourceBits / 8);
            std::memcpy(to + bytes * static_cast<size_t>(area.Left),
                        from + bytes * static_cast<size_t>(columns.front()), bytes * static_cast<size_t>(area.Width()));
            continue;
        }
        // Takes the rows that byteCopy cannot: stretched, mirrored or partly outside the source.
        // Values need no conversion, so whole pixels are moved, and columns marked -1 keep the
        // target's pixel.
        if (pixelCopy) {
            const int bytes = sourceBits / 8;
            for (int x = area.Left; x < area.Right; ++x) {
                const int sx = columns[static_cast<size_t>(x - area.Left)];
                if (sx < 0) continue;
                const uint8_t* p = from + static_cast<size_t>(sx) * bytes;
                uint8_t* q = to + static_cast<size_t>(x) * bytes;
                switch (bytes) {
                    case 1: *q = *p; break;
                    case 3: q[0] = p[0], q[1] = p[1], q[2] = p[2]; break;
                    default: std::memcpy(q, p, static_cast<size_t>(bytes)); break;
                }
            }
            continue;
        }
        // The mask is looked up by source position, so it stretches and mirrors along with the
        // picture. Rows below its end give null, and columns past its right edge fail the width
        // test; both count as unmasked.
        const uint8_t* maskRow = mask && sy < maskHeight ? mask->ScanLine(sy) : nullptr;
        for (int x = area.Left; x < area.Right; ++x) {
            const int sx = columns[static_cast<size_t>(x - area.Left)];
            if (sx < 0) continue;
            if (maskRow && sx < maskWidth && bmp::ReadRaw(maskRow, sx, 1)) continue;
            // Conversion comes before the raster operation because the brush and the current pixel
            // are already in the target's format.
            const uint32_t value = convert(bmp::ReadRaw(from, sx, sourceBits));
            if (plainCopy) {
                bmp::WriteRaw(to, x, targetBits, value);
            } else {
                const uint32_t current = bmp::ReadRaw(to, x, targetBits);
                // Inverting operations set bits above the pixel's width: for a 4-bit pixel ~5 is
                // 0xFFFFFFFA, of which only 0xA belongs in the bitmap.
                bmp::WriteRaw(to, x, targetBits, ApplyRop(table, brush, value, current) & rawMask);
            }
        }
    }
}

}  // namespace zandrel
