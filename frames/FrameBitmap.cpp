/*
 * Turns a frame's colour indices into an 8-bit bitmap by one of three routes. RenderFrame gathers
 * pixels, size and palette into a TRenderSource and passes it to RenderPlain, which copies
 * indices, or to RenderDithered, which maps the colours of opaque pixels to the cube palette. Both
 * write rows through a TDIBWriter, hand over after the last row, and make a mask bitmap only if a
 * transparent pixel turned up. TakeDocumentBitmap renders nothing: it moves the first frame's
 * pixel store into a bitmap.
 */
#include "frames/FrameBitmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "colour/ColorLookup.h"
#include "colour/DIB.h"
#include "colour/Dithering.h"
#include "colour/FixedPalettes.h"
#include "frames/GIFImage.h"
#include "frames/TransparencyMask.h"
#include "platform/Bitmap.h"
#include "platform/Graphics.h"

namespace zandrel {

namespace {

// Transparent pixels are skipped without output, which the ditherer keeps to itself.
class TMaskingDitherer : public TFloydSteinbergDitherer {
public:
    using TDitherEngine::StepColumn;
    using TFloydSteinbergDitherer::TFloydSteinbergDitherer;
};

std::unique_ptr<TBitmap> NewFrameBitmap(const TRenderSource& source) {
    auto bitmap = std::make_unique<TBitmap>();
    // The product is taken in 64 bits because two int sides could overflow. 1000 x 500 is exactly
    // the limit and keeps the default format; 1000 x 501 starts at 1 bit.
    if (int64_t{source.Width} * source.Height > LargeFramePixels) bitmap->SetPixelFormat(pf1bit);
    return bitmap;
}

void ReportRow(const TRenderProgress& progress, int y, int height) {
    // An empty progress function is skipped. A frame 100 rows high reports at rows 0, 32, 64 and
    // 96, so its reports end at 96 percent.
    if (progress && y % 32 == 0) progress(RoundedPercent(y, height));
}

}  // namespace

uint8_t DitherFillIndex(uint8_t red, uint8_t green, uint8_t blue) {
    // 36r/51 and 6g/51 have seventeenths for fractions, so rounding never meets a tie.
    const int r = static_cast<int>(std::lround(36.0 * red / 51.0));
    const int g = static_cast<int>(std::lround(6.0 * green / 51.0));
    // Blue is truncated where red and green are rounded: (128, 64, 200) gives 90 + 8 + 3 + 1 =
    // 102. Black gives 1 and white 180 + 30 + 5 + 1 = 216, so the remainder never changes the sum.
    return static_cast<uint8_t>((r + g + blue / 51 + 1) % 256);
}

TFrameRendering RenderPlain(const TRenderSource& source, const TRenderProgress& progress) {
    TFrameRendering result;
    result.Bitmap = NewFrameBitmap(source);
    const int width = source.Width, height = source.Height;
    std::unique_ptr<TMaskBuffer> mask;
    if (source.MaskIndex) mask = std::make_unique<TMaskBuffer>(width, height);
    bool anyTransparent = false;
    {
        TDIBWriter writer(*result.Bitmap, pf8bit, width, height, source.Palette);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = writer.ScanLine(y);
            ReportRow(progress, y, height);
            const uint8_t* pixels = source.Pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
            std::memcpy(row, pixels, static_cast<size_t>(width));
            // The bitwise form matters: a short-circuiting || would stop marking after the first
            // row with a transparent pixel and leave the rest of the mask blank.
            if (mask) anyTransparent |= MarkTransparentPixels(pixels, width, *source.MaskIndex, mask->Row(y));
        }
        writer.HandOver();
    }
    if (anyTransparent) result.Mask = mask->CreateBitmap();
    return result;
}

TFrameRendering RenderDithered(const TRenderSource& source, std::span<const uint8_t> colours,
                               const TRenderProgress& progress) {
    TFrameRendering result;
    result.Bitmap = NewFrameBitmap(source);
    const int width = source.Width, height = source.Height;

    // Every index gets a colour, so the inner loop needs no bounds test.
    const size_t count = colours.size() / 3;
    std::array<std::array<uint8_t, 3>, 256> table{};
    for (size_t i = 0; i < 256; ++i) {
        // With three colours, index 2 takes its own entry and index 3 takes entry 0. With none,
        // even entry 0 is missing and the table's zero fill leaves black.
        const size_t from = i < count ? i : 0;
        if (from < count) table[i] = {colours[3 * from], colours[3 * from + 1], colours[3 * from + 2]};
    }

    TNetscapeColorLookup lookup(source.Palette);
    // One ditherer serves the whole frame, because the error it diffuses carries over from one row
    // to the next.
    TMaskingDitherer ditherer(width, lookup);

    std::unique_ptr<TMaskBuffer> mask;
    uint8_t fill = 0, maskIndex = 0;
    if (source.MaskIndex) {
        maskIndex = *source.MaskIndex;
        const auto& t = table[maskIndex];
        fill = DitherFillIndex(t[0], t[1], t[2]);
        mask = std::make_unique<TMaskBuffer>(width, height);
    }
    bool anyTransparent = false;
    {
        TDIBWriter writer(*result.Bitmap, pf8bit, width, height, source.Palette);
        for (int y = 0; y < height; ++y) {
            uint8_t* row = writer.ScanLine(y);
            ReportRow(progress, y, height);
            const uint8_t* pixels = source.Pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
            uint8_t* maskRow = nullptr;
            int maskByte = 0;
            uint8_t bit = 0;
            if (mask) {
                // The loop below writes only opaque pixels, so the fill has to be in place first.
                // Without a mask every pixel is mapped and no fill is needed.
                std::memset(row, fill, static_cast<size_t>(width));
                maskRow = mask->Row(y);
                if (ditherer.Direction() > 0) {
                    bit = 0x80;
                } else {
                    // A right-to-left row starts at its last pixel, which need not be the lowest
                    // bit of its byte. For width 10 that is pixel 9: byte 17 / 8 - 1 = 1, shift (8
                    // - 2) % 8 = 6, bit 0x40. For width 8 the outer remainder turns a shift of 8
                    // into 0, bit 0x01.
                    maskByte = (width + 7) / 8 - 1;
                    bit = static_cast<uint8_t>(1u << ((8 - (width % 8)) % 8));
                }
            }
            uint8_t outR, outG, outB;
            // The ditherer owns the position, and the row ends when its column leaves 0..width - 1
            // on either side.
            for (int x = ditherer.Column(); x >= 0 && x < width; x = ditherer.Column()) {
                const uint8_t index = pixels[x];
                if (mask && index == maskIndex) {
                    maskRow[maskByte] |= bit;
                    anyTransparent = true;
                    // MapPixel is not called for this pixel, so without this step the column would
                    // stay put and the loop would never end.
                    ditherer.StepColumn();
                } else {
                    const auto& c = table[index];
                    row[x] = ditherer.MapPixel(c[0], c[1], c[2], outR, outG, outB);
                }
                // The mask bit has to follow the column past opaque pixels too, moving to the
                // neighbouring byte when it is shifted out.
                if (mask) {
                    if (ditherer.Direction() > 0) {
                        bit >>= 1;
                        if (bit == 0) {
                            bit = 0x80;
                            ++maskByte;
                        }
                    } else {
                        bit = static_cast<uint8_t>(bit << 1);
                        if (bit == 0) {
                            bit = 0x01;
                            --maskByte;
                        }
                    }
                }
            }
            // Must come before the next row, which reads its starting column and direction from
            // the ditherer.
            ditherer.EndRow();
        }
        writer.HandOver();
    }
    if (anyTransparent) result.Mask = mask->CreateBitmap();
    return result;
}

TFrameRendering RenderFrame(TGIFSubImage& frame, std::optional<uint8_t> maskIndex, const TRenderProgress& progress) {
    TRenderSource source;
    source.Pixels = frame.Pixels();
    source.Width = frame.Width();
    source.Height = frame.Height();
    const bool dithered = frame.Document() && frame.Document()->DitheredRendering();
    // Dithered pixels index the 216-colour cube, whatever palette an earlier rendering left cached.
    source.Palette = dithered ? MakeWebCubePalette() : frame.Palette();
    source.MaskIndex = maskIndex;
    if (!dithered) return RenderPlain(source, progress);
    // Only dithering needs the colours themselves; a plain rendering passes the indices through
    // and leaves colour to the palette.
    TGIFColorMap& colours = frame.ActiveColorTable();
    return RenderDithered(
        source, std::span<const uint8_t>(colours.Entries(), static_cast<size_t>(colours.EntryCount()) * 3), progress);
}

std::unique_ptr<TBitmap> TakeDocumentBitmap(TGIFImage& document) {
    if (document.IsEmpty() || document.CachedBitmap()) return nullptr;
    TGIFSubImage& first = *document.Images().Frame(0);
    if (first.Empty() || first.HasBitmap() || first.Transparent() || document.DitheredRendering()) return nullptr;
    if (first.Width() != document.Width() || first.Height() != document.Height()) return nullptr;
    // The bitmap takes over the store as it is, so the store must hold exactly one byte per pixel.
    // Every refusal comes before TakePixels, so the frame still has its pixels when nullptr is
    // returned.
    if (first.DataSize() != static_cast<uint64_t>(first.Width()) * first.Height()) return nullptr;
    // The colour table a plain rendering's bitmap gets: all 256 entries, black past the frame's palette.
    const TPaletteHandle palette = first.Palette();
    std::vector<TPaletteEntry> entries(256);
    const int count = palette ? std::min(palette->Count(), 256) : 0;
    for (int i = 0; i < count; ++i) {
        const TPaletteEntry& e = palette->Entries[static_cast<size_t>(i)];
        entries[static_cast<size_t>(i)] = {e.peRed, e.peGreen, e.peBlue, 0};
    }
    auto bitmap = std::make_unique<TBitmap>();
    const int width = first.Width(), height = first.Height();
    bitmap->TakeIndexRows(width, height, CreatePalette(std::move(entries)), first.TakePixels());
    return bitmap;
}

}  // namespace zandrel
