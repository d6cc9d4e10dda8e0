// Sharing of pixels between copies, conversion with a given palette, and copies at the extremes.
#include <gtest/gtest.h>

#include <climits>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"

namespace zandrel {

// Copies share their pixels until one is written; a write must never show in the other copy.
TEST(BitmapSharing, WritingACopyLeavesTheOriginal) {
    TBitmap original(4, 3, pf24bit);
    original.SetPixel(1, 1, RGBColor(10, 20, 30));
    TBitmap copy;
    copy.Assign(&original);
    EXPECT_EQ(copy.GetPixel(1, 1), RGBColor(10, 20, 30));

    copy.SetPixel(1, 1, RGBColor(1, 2, 3));
    copy.ScanLine(0)[0] = 0xFF;
    EXPECT_EQ(original.GetPixel(1, 1), RGBColor(10, 20, 30));
    EXPECT_EQ(original.ScanLine(0)[0], 0);

    original.Canvas().BrushColor = clWhite;
    original.Canvas().FillRect(Rect(0, 0, 4, 3));
    EXPECT_EQ(copy.GetPixel(1, 1), RGBColor(1, 2, 3)) << "and the other way round";
    EXPECT_EQ(copy.GetPixel(2, 2), clBlack);

    const TBitmap& reader = copy;
    TBitmap third;
    third.Assign(&copy);
    EXPECT_EQ(reader.ScanLine(1), static_cast<const TBitmap&>(third).ScanLine(1)) << "reading does not copy";
}

// Copies that once tripped undefined behaviour: a palette source onto a 32-bit target, and
// rectangles at the ends of the integer range.
TEST(CanvasExtremes, PaletteSourceOntoTrueColourAndHugeRectangles) {
    TBitmap source(2, 2, pf8bit), target(2, 2, pf32bit);
    source.SetPixel(0, 0, clWhite);
    target.Canvas().CopyRect(Rect(0, 0, 2, 2), source.Canvas(), Rect(0, 0, 2, 2));
    EXPECT_EQ(target.GetPixel(0, 0), clWhite);
    target.Canvas().CopyRect(Rect(INT_MIN, 0, 4, 4), source.Canvas(), Rect(INT_MIN, 0, INT_MAX, 4));
    target.Canvas().CopyRect(Rect(0, 0, 2, 2), source.Canvas(), Rect(INT_MIN, INT_MIN, INT_MAX, INT_MAX));
}

TEST(BitmapConversion, TrueColourToIndexedWithAGivenPalette) {
    TBitmap bitmap(3, 1, pf24bit);
    bitmap.SetPixel(0, 0, RGBColor(250, 10, 10));
    bitmap.SetPixel(1, 0, RGBColor(5, 5, 240));
    bitmap.SetPixel(2, 0, RGBColor(0, 0, 0));
    const auto palette = CreatePalette({{0, 0, 0, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}});
    bitmap.SetPixelFormat(pf8bit, palette);
    ASSERT_EQ(bitmap.PixelFormat(), pf8bit);
    EXPECT_EQ(bitmap.Palette()->Count(), 3);
    EXPECT_EQ(bitmap.ScanLine(0)[0], 2);
    EXPECT_EQ(bitmap.ScanLine(0)[1], 1);
    EXPECT_EQ(bitmap.ScanLine(0)[2], 0);
}

}  // namespace zandrel
