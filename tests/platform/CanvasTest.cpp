/*
 * Draws on small bitmaps through their canvases and compares the result with pictures written as
 * text, one letter per pixel. Picture turns a bitmap into such a string with the help of Legend
 * and Colors, and Quad supplies the usual source, which reads as "rb|gw". The cases cover
 * clipping, stretched and mirrored copies, raster operations, masks, monochrome conversion,
 * transparency and change notifications. Brush, text and background colours and the copy mode are
 * set on a canvas before the call that uses them, so the order of statements matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"

namespace zandrel {

namespace {

// The pixels as text, one character per pixel from a legend of colours, rows separated by '|'.
std::string Picture(const TBitmap& bitmap, const std::string& legend, const std::vector<TColor>& colors) {
    std::string out;
    for (int y = 0; y < bitmap.Height(); ++y) {
        if (y) out += '|';
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor c = bitmap.GetPixel(x, y);
            // A colour missing from the table shows as '?', so a slightly wrong shade fails the
            // comparison. The legend needs at least as many letters as there are colours, as both
            // are indexed by i.
            char ch = '?';
            for (size_t i = 0; i < colors.size(); ++i)
                if (colors[i] == c) ch = legend[i];
            out += ch;
        }
    }
    return out;
}

constexpr TColor Red = RGBColor(255, 0, 0), Blue = RGBColor(0, 0, 255), Green = RGBColor(0, 255, 0);
// Parallel to Colors: the letter at an index names the colour at the same index, so 'k' is black
// and 'w' is white.
const std::string Legend = "krbgw";
const std::vector<TColor> Colors = {clBlack, Red, Blue, Green, clWhite};

// A 2 x 2 source: red, blue over green, white.
std::unique_ptr<TBitmap> Quad(TPixelFormat format) {
    auto b = std::make_unique<TBitmap>(2, 2, format);
    // The indexed formats get a palette with the very colours set below, so the pixels read back
    // exactly.
    if (format == pf8bit || format == pf4bit)
        b->SetPalette(
            CreatePalette({{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}, {255, 255, 255, 0}}));
    b->SetPixel(0, 0, Red);
    b->SetPixel(1, 0, Blue);
    b->SetPixel(0, 1, Green);
    b->SetPixel(1, 1, clWhite);
    return b;
}

}  // namespace

TEST(Canvas, FillRectStaysInsideTheClipAndTheBitmapInEveryFormat) {
    for (TPixelFormat format : {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(int(format));
        TBitmap bitmap(5, 3, format);
        if (format == pf4bit || format == pf8bit) bitmap.SetPalette(CreatePalette({{0, 0, 0, 0}, {255, 255, 255, 0}}));
        TCanvas& canvas = bitmap.Canvas();
        canvas.BrushColor = clWhite;
        // The clip reaches beyond the 5 x 3 bitmap and is cut to it. The fill from (-5, 0) to (4,
        // 9) then covers columns 1 to 3 and rows 1 to 2, since right and bottom edges are
        // exclusive.
        canvas.SetClipRect(Rect(1, 1, 100, 100));
        EXPECT_EQ(canvas.ClipRect(), Rect(1, 1, 5, 3));
        canvas.FillRect(Rect(-5, 0, 4, 9));
        EXPECT_EQ(Picture(bitmap, Legend, Colors), "kkkkk|kwwwk|kwwwk");
    }
}

TEST(Canvas, CopyRectStretchesShrinksAndMirrorsToTheNearestPixel) {
    for (TPixelFormat format : {pf4bit, pf8bit, pf24bit, pf32bit}) {
        SCOPED_TRACE(int(format));
        auto source = Quad(format);
        TBitmap target(4, 4, pf24bit);
        // Doubling maps target columns 0 to 3 to source columns 0, 0, 1, 1, and the rows likewise.
        target.Canvas().CopyRect(Rect(0, 0, 4, 4), source->Canvas(), Rect(0, 0, 2, 2));
        EXPECT_EQ(Picture(target, Legend, Colors), "rrbb|rrbb|ggww|ggww");
        // Left 2 and right 0 walk the source backwards, so the four columns read source columns 1,
        // 1, 0, 0. Just the top row is written.
        target.Canvas().CopyRect(Rect(0, 0, 4, 1), source->Canvas(), Rect(2, 0, 0, 1));
        EXPECT_EQ(Picture(target, Legend, Colors), "bbrr|rrbb|ggww|ggww") << "a right-to-left source mirrors";

        TBitmap small(1, 2, format);
        small.SetPalette(source->Palette());
        // Halving the width picks one source pixel instead of mixing two: column 0 wins, which
        // gives red over green.
        small.Canvas().CopyRect(Rect(0, 0, 1, 2), *source, Rect(0, 0, 2, 2));
        EXPECT_EQ(Picture(small, Legend, Colors), "r|g");
    }
    // Pixels whose source lies outside the source bitmap stay as they were.
    auto source = Quad(pf24bit);
    TBitmap target(3, 1, pf24bit);
    // Columns 0 and 1 have a source; column 2 lies past the 2-pixel-wide bitmap and keeps the
    // black that the target began with.
    target.Canvas().CopyRect(Rect(0, 0, 3, 1), *source, Rect(0, 0, 3, 1));
    EXPECT_EQ(Picture(target, Legend, Colors), "rbk");
}

TEST(Canvas, RasterOperationsCombineStoredValues) {
    // The bits of 0x0F, 0x3C and 0x55 line up so that each of the eight combinations of source,
    // destination and brush bit occurs once, which makes a result byte the whole truth table of
    // its operation. Source erase is 0x0F & ~0x3C = 0x03; the last case is (0x0F & 0x55) | (0xF0 &
    // 0x3C) = 0x05 | 0x30 = 0x35.
    const struct {
        TCopyMode Mode;
        uint32_t Expected;  // source 0x0F0F0F... on destination 0x3C3C3C... with brush 0x555555
    } cases[] = {
        {cmSrcCopy, 0x0F},    {cmSrcAnd, 0x0C},
        {cmSrcPaint, 0x3F},   {cmNotSrcCopy, 0xF0},
        {cmSrcInvert, 0x33},  {cmDstInvert, 0xC3},
        {cmSrcErase, 0x03},   {cmNotSrcErase, 0xC0},
        {cmMergePaint, 0xFC}, {cmPatCopy, 0x55},
        {cmPatInvert, 0x69},  {cmMergeCopy, 0x05},
        {cmBlackness, 0x00},  {cmWhiteness, 0xFF},
        {cmDstCopy, 0x3C},    {0x00E20746 /* brush where the source is set, destination elsewhere */, 0x35},
    };
    for (TPixelFormat format : {pf8bit, pf24bit, pf32bit}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << int(format) << " mode " << std::hex << c.Mode);
            // With this palette index i has the colour (i, i, i), so combining stored indexes
            // gives the same number as combining colour bytes, and one expected value serves all
            // three formats.
            std::vector<TPaletteEntry> grey(256);
            for (int i = 0; i < 256; ++i) grey[static_cast<size_t>(i)] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
            TBitmap source(1, 1, format), target(1, 1, format);
            if (format == pf8bit) source.SetPalette(CreatePalette(grey)), target.SetPalette(CreatePalette(grey));
            source.SetPixel(0, 0, RGBColor(0x0F, 0x0F, 0x0F));
            target.SetPixel(0, 0, RGBColor(0x3C, 0x3C, 0x3C));
            TCanvas& canvas = target.Canvas();
            // Brush and mode are taken from the canvas that is copied to, not from the source's.
            canvas.BrushColor = RGBColor(0x55, 0x55, 0x55);
            canvas.CopyMode = c.Mode;
            canvas.CopyRect(Rect(0, 0, 1, 1), source.Canvas(), Rect(0, 0, 1, 1));
            EXPECT_EQ(target.GetPixel(0, 0), RGBColor(uint8_t(c.Expected), uint8_t(c.Expected), uint8_t(c.Expected)));
        }
    }
}

TEST(Canvas, MaskedCopyKeepsTheTargetWhereTheMaskIsSet) {
    auto source = Quad(pf24bit);
    const auto mask = source->CreateMask(Blue);  // 1 where the source is blue
    TBitmap target(4, 2, pf8bit);
    TCanvas& canvas = target.Canvas();
    canvas.BrushColor = clBlack;
    canvas.FillRect(Rect(0, 0, 4, 2));
    // The mask is stretched along with the source: its one set pixel at (1, 0) covers target
    // columns 2 and 3 of the top row, which stay black.
    canvas.MaskedCopyRect(Rect(0, 0, 4, 2), *source, Rect(0, 0, 2, 2), *mask);
    EXPECT_EQ(Picture(target, Legend, Colors), "rrkk|ggww");

    TBitmap notMask(2, 2, pf8bit);
    // A mask has to be a 1-bit bitmap; this one is refused for its format although its size fits.
    EXPECT_THROW(canvas.MaskedCopyRect(Rect(0, 0, 2, 2), *source, Rect(0, 0, 2, 2), notMask), EInvalidGraphicOperation);
}

// The classic transparent blit without a masked copy: a monochrome mask becomes black and white
// through the canvas's text and background colours, AND clears the opaque area, OR paints it.
TEST(Canvas, MonochromeBitmapsMeetColourThroughTextAndBackgroundColours) {
    auto source = Quad(pf24bit);
    const auto mask = source->CreateMask(Blue);
    TBitmap target(2, 2, pf24bit);
    target.Canvas().BrushColor = Green;
    target.Canvas().FillRect(Rect(0, 0, 2, 2));

    // The mask's bits are 01 over 00, so the inverse is 10 over 11. Copied to colour, 1 becomes
    // white and 0 black, and the AND with the source then blackens just the blue pixel.
    TBitmap inverted(2, 2, pf1bit);
    inverted.Canvas().CopyMode = cmNotSrcCopy;
    inverted.Canvas().CopyRect(Rect(0, 0, 2, 2), *mask, Rect(0, 0, 2, 2));
    TBitmap memory(2, 2, pf24bit);
    memory.Canvas().CopyRect(Rect(0, 0, 2, 2), inverted.Canvas(), Rect(0, 0, 2, 2));
    memory.Canvas().CopyMode = cmSrcAnd;
    memory.Canvas().CopyRect(Rect(0, 0, 2, 2), *source, Rect(0, 0, 2, 2));
    EXPECT_EQ(Picture(memory, Legend, Colors), "rk|gw");

    TCanvas& canvas = target.Canvas();
    // AND with the mask clears the target where the source is opaque and keeps its green at (1,
    // 0). Memory is black there, so the OR leaves that green alone. The AND must come first; done
    // afterwards it would wipe out the painted pixels.
    canvas.CopyMode = cmSrcAnd;
    canvas.CopyRect(Rect(0, 0, 2, 2), mask->Canvas(), Rect(0, 0, 2, 2));
    canvas.CopyMode = cmSrcPaint;
    canvas.CopyRect(Rect(0, 0, 2, 2), memory.Canvas(), Rect(0, 0, 2, 2));
    EXPECT_EQ(Picture(target, Legend, Colors), "rg|gw");

    // Other text and background colours colour the bits; a colour source onto a monochrome target
    // gives 1 where it has the source canvas's background colour.
    TBitmap coloured(2, 1, pf24bit);
    // The colours of the canvas copied to count here: 0 bits take its text colour and 1 bits its
    // background colour, so the top row's bits 0, 1 become red, blue.
    coloured.Canvas().TextColor = Red;
    coloured.Canvas().BackColor = Blue;
    coloured.Canvas().CopyRect(Rect(0, 0, 2, 1), mask->Canvas(), Rect(0, 0, 2, 1));
    EXPECT_EQ(Picture(coloured, Legend, Colors), "rb");
    // A 1-bit bitmap with colours of its own is a picture, not a mask: its palette shows.
    TBitmap twoColour(2, 1, pf1bit);
    twoColour.SetPalette(CreatePalette({{0, 255, 0, 0}, {255, 255, 255, 0}}));
    // 0x40 is binary 01000000 and the leftmost pixel is the highest bit, so pixel 0 is 0 and pixel
    // 1 is 1. The red and blue still set on the target play no part.
    twoColour.ScanLine(0)[0] = 0x40;
    coloured.Canvas().CopyRect(Rect(0, 0, 2, 1), twoColour.Canvas(), Rect(0, 0, 2, 1));
    EXPECT_EQ(Picture(coloured, Legend, Colors), "gw");
    coloured.Canvas().CopyRect(Rect(0, 0, 2, 1), twoColour.Canvas(), Rect(2, 0, 0, 1));
    EXPECT_EQ(Picture(coloured, Legend, Colors), "wg");

    TBitmap mono(2, 2, pf1bit);
    // Only pixel (0, 1) of the source is green, so it alone becomes 1, which shows as white.
    source->Canvas().BackColor = Green;
    mono.Canvas().CopyRect(Rect(0, 0, 2, 2), source->Canvas(), Rect(0, 0, 2, 2));
    EXPECT_EQ(Picture(mono, Legend, Colors), "kk|wk");
}

TEST(Canvas, DrawingATransparentBitmapLeavesItsTransparentColourOut) {
    auto source = Quad(pf8bit);
    source->SetTransparent(true);
    source->SetTransparentColor(clWhite);
    TBitmap target(3, 3, pf24bit);
    target.Canvas().BrushColor = Blue;
    target.Canvas().FillRect(Rect(0, 0, 3, 3));
    // The source's white pixel falls on (2, 2), which therefore stays blue.
    target.Canvas().Draw(1, 1, *source);
    EXPECT_EQ(Picture(target, Legend, Colors), "bbb|brb|bgb");
    // Three columns drawn from two read source columns 0, 0, 1, and the single row reads source
    // row 0, where nothing is transparent.
    target.Canvas().StretchDraw(Rect(0, 0, 3, 1), *source);
    EXPECT_EQ(Picture(target, Legend, Colors), "rrb|brb|bgb");
}

TEST(Canvas, NotifiesOnceAroundEachOperationAndCopiesOntoItself) {
    TBitmap bitmap(4, 1, pf24bit);
    std::string events;
    int bitmapChanges = 0;
    TCanvas& canvas = bitmap.Canvas();
    // A '?' in the string would reveal a notification whose sender is not this canvas.
    canvas.OnChanging = [&](TObject* sender) { events += sender == &canvas ? "<" : "?"; };
    canvas.OnChange = [&](TObject* sender) { events += sender == &canvas ? ">" : "?"; };
    bitmap.OnChange = [&](TObject*) { ++bitmapChanges; };
    canvas.SetPixels(0, 0, Red);
    canvas.SetPixels(1, 0, Blue);
    auto other = Quad(pf24bit);
    // One pair of events covers the whole drawing, not one per pixel; with the two pixels set
    // before, that makes three pairs.
    canvas.StretchDraw(Rect(2, 0, 4, 1), *other);
    canvas.FillRect(Rect(9, 9, 10, 10));  // outside: nothing to do, nothing to tell
    EXPECT_EQ(events, "<><><>");
    EXPECT_EQ(bitmapChanges, 3);
    EXPECT_EQ(canvas.Pixels(1, 0), Blue);
    // Column 4 is one past the last; reading there answers clNone.
    EXPECT_EQ(canvas.Pixels(4, 0), clNone);

    // Overlapping copy within one bitmap reads the picture as it was before the copy.
    canvas.CopyRect(Rect(1, 0, 4, 1), canvas, Rect(0, 0, 3, 1));
    // The row was "rbrb". Copying in place from left to right would reread its own output and give
    // "rrrr".
    EXPECT_EQ(Picture(bitmap, Legend, Colors), "rrbr");
}

}  // namespace zandrel
