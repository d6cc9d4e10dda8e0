/*
 * Checks that bitmaps joined by Assign share pixels until a write separates them, whether the
 * write goes through SetPixel, a raw row or the canvas.
 */
#include <gtest/gtest.h>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"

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

    // Reading through const references picks the const ScanLine, which must not separate the
    // copies; equal row addresses prove one shared buffer.
    const TBitmap& reader = copy;
    TBitmap third;
    third.Assign(&copy);
    EXPECT_EQ(reader.ScanLine(1), static_cast<const TBitmap&>(third).ScanLine(1)) << "reading does not copy";
}
