/*
 * Checks the in-memory bitmap: conversion between pixel formats, palette matching, resizing,
 * transparency masks, copying, limits and change notification. Expected values come from slower
 * reference code, such as NearestByHand or a pixel-by-pixel copy, or are worked out by hand and
 * compared with the raw bytes of ScanLine. Random pictures come from fixed seeds, so a failing
 * case can be run again.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "tests/MessageOf.h"

namespace zandrel {

namespace {

const TPixelFormat AllFormats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfDevice};

// Reference for the palette search: tries the entries below limit and keeps the smallest squared
// distance. The largest possible sum is 3 * 255 * 255 = 195075, which fits an int. An empty
// palette gives 0.
int NearestByHand(const TPalette& palette, int limit, TColor color) {
    int best = 0, bestDistance = INT_MAX;
    for (int i = 0; i < std::min(limit, palette.Count()); ++i) {
        const auto& e = palette.Entries[static_cast<size_t>(i)];
        const int dr = e.peRed - RedOf(color), dg = e.peGreen - GreenOf(color), db = e.peBlue - BlueOf(color);
        // The strict comparison keeps the earlier entry when two are equally near, which is the
        // tie rule the tests expect.
        if (dr * dr + dg * dg + db * db < bestDistance) bestDistance = dr * dr + dg * dg + db * db, best = i;
    }
    return best;
}

void FillRandom(TBitmap& bitmap, unsigned seed) {
    std::mt19937 random(seed);
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x)
            bitmap.SetPixel(x, y,
                            RGBColor(static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                                     static_cast<uint8_t>(random())));
}

}  // namespace

// Every conversion, fast path or not, must give what setting each pixel's colour one by one gives.
TEST(Bitmap, EveryFormatConversionMatchesPixelByPixelConversion) {
    for (TPixelFormat from : AllFormats) {
        for (TPixelFormat to : AllFormats) {
            SCOPED_TRACE(testing::Message() << int(from) << " -> " << int(to));
            // Eleven pixels end inside a byte in the packed formats: 3 bits into the second byte
            // at 1 bit per pixel, half-way through the sixth at 4 bits. Loops that work on whole
            // bytes are thus tested at their tail.
            TBitmap source(11, 3, from);
            FillRandom(source, 17u * from + to);
            TBitmap expected(11, 3, to);
            // An indexed target keeps the source's palette when it fits, so the reference must
            // start with the same one. A 256-entry palette does not fit 4 bits (1 << 4 = 16), and
            // the target's default palette stays.
            if (to == pf1bit || to == pf4bit || to == pf8bit) {
                const TPaletteHandle kept = source.Palette();
                if (kept && kept->Count() <= (1 << BitsPerPixelOf(to))) expected.SetPalette(kept);
            }
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 11; ++x) expected.SetPixel(x, y, source.GetPixel(x, y));
            TBitmap converted;
            converted.Assign(&source);
            converted.SetPixelFormat(to);
            ASSERT_EQ(converted.PixelFormat(), to);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 11; ++x)
                    ASSERT_EQ(converted.GetPixel(x, y), expected.GetPixel(x, y)) << x << "," << y;
        }
    }
}

TEST(Bitmap, WideningAnIndexedFormatKeepsIndicesAndPalette) {
    // A mask converted to 8 bits keeps 1 for its set pixels, whatever colour entry 1 has.
    TBitmap mask(9, 1, pf1bit);
    // Both entries have the same colour, so a conversion that searched by colour would give 0 for
    // every pixel. Only copying the indices yields the 1s expected below.
    mask.SetPalette(CreatePalette({{10, 10, 10, 0}, {10, 10, 10, 0}}));
    // The leftmost pixel is the highest bit: 0x80 in the first byte is pixel 0, and in the second
    // byte pixel 8.
    mask.ScanLine(0)[0] = 0x80;
    mask.ScanLine(0)[1] = 0x80;
    mask.SetPixelFormat(pf8bit);
    ASSERT_EQ(mask.Palette()->Count(), 2);
    const uint8_t expected[9] = {1, 0, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(std::memcmp(mask.ScanLine(0), expected, 9), 0);
}

TEST(Bitmap, TrueColourToPaletteFindsTheNearestEntryWithTheLowestIndexOnTies) {
    TBitmap bitmap(64, 64, pf24bit);
    FillRandom(bitmap, 5);
    // The true colours are kept aside because the conversion below replaces them with indices.
    TBitmap original;
    original.Assign(&bitmap);
    bitmap.SetPixelFormat(pf8bit);
    const TPalette& halftone = *bitmap.Palette();
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(bitmap.ScanLine(y)[x], NearestByHand(halftone, 256, original.GetPixel(x, y))) << x << "," << y;

    TBitmap tie(1, 1, pf4bit);
    tie.SetPalette(CreatePalette({{0, 0, 0, 0}, {20, 0, 0, 0}, {0, 0, 20, 0}}));
    // The squared distance is 10*10 + 10*10 = 200 to each of the three entries, so index 0 must
    // win.
    tie.SetPixel(0, 0, RGBColor(10, 0, 10));
    EXPECT_EQ(tie.ScanLine(0)[0] >> 4, 0);
    // Now entry 1 is nearest with 5*5 + 10*10 = 125, against 325 for the other two. The left pixel
    // of a 4-bit row is the high half of its byte.
    tie.SetPixel(0, 0, RGBColor(15, 0, 10));
    EXPECT_EQ(tie.ScanLine(0)[0] >> 4, 1);
}

TEST(Bitmap, SixteenBitsAreFiveSixFiveAndFifteenBitsFiveFiveFive) {
    TBitmap wide(1, 1, pf16bit), narrow(1, 1, pf15bit);
    // Red 0xFF becomes 31 << 11 = 0xF800, and green 0x04 is the smallest step of 6 bits, 1 << 5 =
    // 0x20. With 5 bits of green, below, the smallest step is 0x08.
    wide.SetPixel(0, 0, RGBColor(0xFF, 0x04, 0x00));
    narrow.SetPixel(0, 0, RGBColor(0xFF, 0x08, 0x00));
    EXPECT_EQ(wide.ScanLine(0)[0] | wide.ScanLine(0)[1] << 8, 0xF820);
    EXPECT_EQ(narrow.ScanLine(0)[0] | narrow.ScanLine(0)[1] << 8, 0x7C20);
    EXPECT_EQ(wide.GetPixel(0, 0), RGBColor(0xFF, 0x04, 0x00));
    EXPECT_EQ(narrow.GetPixel(0, 0), RGBColor(0xFF, 0x08, 0x00));
}

TEST(Bitmap, ResizingKeepsWhatStaysAndClearsWhatIsNew) {
    TBitmap bitmap(10, 2, pf1bit);
    // Fills whole bytes, so the 6 bits beyond the tenth pixel are set as well.
    std::memset(bitmap.ScanLine(0), 0xFF, 2);
    std::memset(bitmap.ScanLine(1), 0xFF, 2);
    bitmap.SetSize(3, 3);
    bitmap.SetSize(10, 3);
    // Three pixels survive the narrowing, the top bits 1110 0000. The other seven must be cleared,
    // or widening would show them again.
    EXPECT_EQ(bitmap.ScanLine(0)[0], 0xE0) << "bits cut off by narrowing do not come back";
    EXPECT_EQ(bitmap.ScanLine(0)[1], 0);
    EXPECT_EQ(bitmap.ScanLine(2)[0], 0);

    TBitmap colour(2, 2, pf24bit);
    colour.SetPixel(1, 1, RGBColor(1, 2, 3));
    // The row grows from 8 bytes to 12, so the second row has to move for pixel (1, 1) to keep its
    // colour.
    colour.SetWidth(4);
    EXPECT_EQ(colour.GetPixel(1, 1), RGBColor(1, 2, 3));
    EXPECT_EQ(colour.GetPixel(3, 1), clBlack);
}

TEST(Bitmap, TransparentColourAndMask) {
    TBitmap bitmap(3, 2, pf24bit);
    bitmap.SetPixel(0, 1, RGBColor(255, 0, 0));
    bitmap.SetPixel(2, 0, RGBColor(255, 0, 0));
    EXPECT_EQ(bitmap.TransparentMode(), TTransparentMode::tmAuto);
    // Automatic mode takes the colour from the bottom left pixel, set to red above, and adds a
    // flag that tells it from a fixed colour.
    EXPECT_EQ(bitmap.TransparentColor(), RGBColor(255, 0, 0) | clTransparentAutoFlag);
    const auto mask = bitmap.CreateMask(bitmap.TransparentColor());
    EXPECT_TRUE(mask->Monochrome());
    // Set bits mark the transparent pixels: 0x20 is the third pixel of the top row, and 0x80 below
    // is the first of the bottom row.
    EXPECT_EQ(mask->ScanLine(0)[0], 0x20);
    EXPECT_EQ(mask->ScanLine(1)[0], 0x80);

    // Giving a colour also switches the mode to fixed. Going back to automatic, further down,
    // finds the pixel's colour again.
    bitmap.SetTransparentColor(clBlack);
    EXPECT_EQ(bitmap.TransparentMode(), TTransparentMode::tmFixed);
    EXPECT_EQ(bitmap.TransparentColor(), clBlack);
    EXPECT_EQ(bitmap.CreateMask(clBlack)->ScanLine(0)[0], 0xC0);
    bitmap.SetTransparentMode(TTransparentMode::tmAuto);
    EXPECT_EQ(bitmap.TransparentColor(), RGBColor(255, 0, 0) | clTransparentAutoFlag);

    // Indexed bitmaps match by the colour their indices show, so duplicate entries both count.
    TBitmap indexed(2, 1, pf8bit);
    indexed.SetPalette(CreatePalette({{1, 1, 1, 0}, {9, 9, 9, 0}, {1, 1, 1, 0}}));
    indexed.ScanLine(0)[1] = 2;
    EXPECT_EQ(indexed.CreateMask(RGBColor(1, 1, 1))->ScanLine(0)[0], 0xC0);
}

TEST(Bitmap, AssignCopiesAndNothingEmpties) {
    TBitmap a(2, 1, pf8bit);
    a.ScanLine(0)[1] = 7;
    a.SetTransparent(true);
    TBitmap b;
    b.Assign(&a);
    a.ScanLine(0)[1] = 8;
    // Changes the very entry that the copied pixel uses, so a palette shared between the two
    // bitmaps would show here.
    a.Palette()->Entries[7].peRed = 1;
    EXPECT_EQ(b.ScanLine(0)[1], 7);
    EXPECT_NE(b.Palette()->Entries[7].peRed, 1);
    EXPECT_TRUE(b.Transparent());
    b.Assign(nullptr);
    EXPECT_TRUE(b.Empty());
}

TEST(Bitmap, LimitsAndRowChecks) {
    TBitmap bitmap;
    // 65535 * 65535 is just below 2^32 and beyond the range of an int.
    EXPECT_THROW(bitmap.SetSize(65535, 65535), EOutOfMemory);
    EXPECT_TRUE(bitmap.Empty()) << "a refused size leaves the bitmap as it was";
    bitmap.SetSize(3, 2);
    EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { bitmap.ScanLine(2); }), "Scan line index out of range");
    EXPECT_EQ(bitmap.GetPixel(-1, 0), clNone);
    bitmap.SetPixel(5, 5, clWhite);  // outside: nothing happens

    // An empty bitmap only takes the format, ready to be loaded or sized.
    TBitmap empty;
    empty.SetPixelFormat(pf1bit);
    EXPECT_EQ(empty.PixelFormat(), pf1bit);
    empty.SetSize(8, 1);
    // Eight pixels of 1 bit need one byte, and rows are padded to a multiple of 4.
    EXPECT_EQ(empty.RowStride(), 4);
}

TEST(Bitmap, ChangesAreNotified) {
    TBitmap bitmap(2, 2, pf24bit);
    int changes = 0;
    bitmap.OnChange = [&](TObject*) { ++changes; };
    bitmap.SetPixelFormat(pf8bit);
    bitmap.SetSize(3, 3);
    bitmap.SetTransparentColor(clWhite);
    // One notification for each of the three calls, however many steps a call takes inside.
    EXPECT_EQ(changes, 3);
}

}  // namespace zandrel
