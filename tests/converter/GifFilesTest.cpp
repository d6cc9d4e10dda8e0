#include <gtest/gtest.h>

#include "converter/GifFiles.h"
#include "tests/TempFolder.h"

// After a GIF save a reduced working bitmap is 24-bit, an indexed one keeps its format.
TEST(GifFiles, SavingLeavesAReducedBitmapAt24Bits) {
    TTempFolder folder;
    struct TCase {
        TPixelFormat Before, After;
    };
    for (TCase c : {TCase{pf32bit, pf24bit}, TCase{pf24bit, pf24bit}, TCase{pf8bit, pf8bit}, TCase{pf4bit, pf4bit}}) {
        TBitmap bitmap(5, 3, c.Before);
        bitmap.SetPixel(1, 1, clWhite);
        SaveBitmapAsGif(bitmap, folder.Path("out.gif"), false, clNone, false);
        EXPECT_EQ(bitmap.PixelFormat(), c.After) << int(c.Before);
        EXPECT_EQ(bitmap.GetPixel(1, 1) & 0xFFFFFF, clWhite);
    }
}
