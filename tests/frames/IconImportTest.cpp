// An icon imported into a frame: its colours, and its mask as the frame's transparency.
#include <gtest/gtest.h>

#include "frames/GIFImage.h"
#include "platform/Icon.h"
#include "platform/Streams.h"
#include "tests/platform/IconTestFiles.h"

namespace zandrel {

TEST(IconImport, TheMaskBecomesTheTransparentIndex) {
    const TColor Red = RGBColor(255, 0, 0), Blue = RGBColor(0, 0, 255);
    for (int bits : {4, 32}) {
        TIcoPicture picture;
        picture.Bits = bits;
        picture.Width = 3;
        picture.Height = 1;
        // The transparent pixel's own colour is red, like an opaque one: only the mask tells them apart.
        picture.Colours = {Red, Blue, Red};
        picture.Transparent = {false, false, true};
        TIcon icon;
        TMemoryStream stream(MakeIco(picture));
        icon.LoadFromStream(stream);

        TGIFImage document;
        document.ReductionMethod = 0;  // true colour kept
        document.Assign(&icon);
        ASSERT_EQ(document.Images().Count(), 1) << bits;
        TGIFSubImage& frame = *document.Images().Frame(0);
        ASSERT_TRUE(frame.Transparent()) << bits;
        const int t = frame.ControlExtension()->TransparentIndex();
        EXPECT_EQ(frame.Pixel(2, 0), t) << bits;
        EXPECT_NE(frame.Pixel(0, 0), t) << bits;
        EXPECT_EQ(frame.ActiveColorTable().ColorAt(frame.Pixel(0, 0)), Red) << bits;
        EXPECT_EQ(frame.ActiveColorTable().ColorAt(frame.Pixel(1, 0)), Blue) << bits;
    }
}

}  // namespace zandrel
