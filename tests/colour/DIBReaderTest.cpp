/*
 * Checks that constructing a TDIBReader converts the bitmap itself and that the reader's rows are
 * the bitmap's own memory.
 */
#include <gtest/gtest.h>

#include "colour/DIB.h"
#include "platform/Errors.h"

namespace zandrel {

TEST(DIBReader, ConvertsTheBitmapInPlaceAndReadsItsOwnRows) {
    TBitmap bitmap(3, 2, pf8bit);
    bitmap.SetPalette(CreatePalette({{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}}));
    bitmap.ScanLine(1)[2] = 1;
    bitmap.ScanLine(0)[0] = 2;
    {
        TDIBReader reader(bitmap, pf24bit);
        EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
        EXPECT_EQ(reader.ScanLine(1), bitmap.ScanLine(1));
        // Pixel 2 of this row was palette entry 1, red. At three bytes a pixel it starts at byte
        // 6.
        const uint8_t* bottom = reader.ScanLine(1);
        EXPECT_EQ(bottom[6], 0);
        EXPECT_EQ(bottom[7], 0);
        EXPECT_EQ(bottom[8], 255) << "red is the third byte of a pixel";
        EXPECT_EQ(reader.ScanLine(0)[0], 255) << "blue is the first";
        EXPECT_THROW(reader.ScanLine(2), EInvalidGraphicOperation);
    }
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit) << "the bitmap keeps the converted format";
}

}  // namespace zandrel
