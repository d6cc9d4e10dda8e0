// A document whose first frame does not cover the logical screen: the rest of its bitmap shows the
// background colour, as other viewers show such files.
#include <gtest/gtest.h>

#include "frames/GIFImage.h"
#include "platform/Bitmap.h"
#include "tests/gif/GIFTestBytes.h"

namespace zandrel {

namespace {

// A 3 x 2 screen with a 1 x 1 frame at (1, 1) of global index 1 (white).
TBytes SmallFrameFile(const TBytes& screen) {
    return screen + Descriptor(1, 1, 1, 1) + LiteralImageData({1}) + Trailer;
}

}  // namespace

TEST(DocumentBackground, UncoveredScreenShowsTheGlobalBackgroundColour) {
    const TColor Red = RGBColor(255, 0, 0);
    const struct {
        const char* name;
        TBytes screen;
        TColor expected;
    } cases[] = {
        // Global table black, white, red, black; background index 2.
        {"background index 2",
         {'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0x81, 2, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 0},
         Red},
        {"background index 0",
         {'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0x81, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0},
         Red},
        {"background index beyond the table",
         {'G', 'I', 'F', '8', '9', 'a', 3, 0, 2, 0, 0x81, 9, 0, 255, 0, 0, 255, 255, 255, 0, 0, 0, 0, 0, 0},
         Red},
    };
    for (const auto& c : cases) {
        TGIFImage document;
        TWarnings warnings;
        warnings.Attach(document);
        LoadBytes(document, SmallFrameFile(c.screen));
        TBitmap bitmap;
        bitmap.Assign(&document);
        ASSERT_EQ(bitmap.Width(), 3) << c.name;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(bitmap.GetPixel(x, y) & 0xFFFFFF, x == 1 && y == 1 ? clWhite : c.expected)
                    << c.name << " " << x << "," << y;
        EXPECT_TRUE(warnings.Messages.empty()) << c.name;
    }
}

}  // namespace zandrel
