// An icon imported into a frame: its colours, and its mask as the frame's transparency.
#include <gtest/gtest.h>

#include "frames/GIFImage.h"
#include "platform/Icon.h"
#include "platform/Streams.h"
#include "tests/platform/IconTestFiles.h"

namespace zandrel {

namespace {

// The icon's one picture assigned to a document that keeps true colour.
void ImportIcon(const TIcoPicture& picture, TGIFImage& document) {
    TIcon icon;
    TMemoryStream stream(MakeIco(picture));
    icon.LoadFromStream(stream);
    document.ReductionMethod = 0;  // true colour kept
    document.Assign(&icon);
}

}  // namespace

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
        TGIFImage document;
        ImportIcon(picture, document);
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

TEST(IconImport, AFullTableGivesItsLeastShownColourUpToTheMask) {
    // 256 colours, each on two pixels; the mask covers one pixel of colour 255, which is then the
    // colour the fewest visible pixels show: its other pixel takes its nearest colour, 254, and its
    // entry becomes the transparent one.
    TIcoPicture picture;
    picture.Bits = 32;
    picture.Width = 32;
    picture.Height = 16;
    for (int k = 0; k < 512; ++k) {
        picture.Colours.push_back(RGBColor(static_cast<uint8_t>(k % 256), 0, 0));
        picture.Transparent.push_back(k == 256 + 255);
    }
    TGIFImage document;
    ImportIcon(picture, document);
    TGIFSubImage& frame = *document.Images().Frame(0);
    ASSERT_TRUE(frame.Transparent());
    EXPECT_EQ(frame.LocalColorTable().EntryCount(), 256);
    const int t = frame.ControlExtension()->TransparentIndex();
    for (int k = 0; k < 512; ++k) {
        const int x = k % 32, y = k / 32;
        if (picture.Transparent[static_cast<size_t>(k)]) {
            EXPECT_EQ(frame.Pixel(x, y), t) << k;
            continue;
        }
        const int shown = k == 255 ? 254 : k % 256;
        EXPECT_EQ(frame.ActiveColorTable().ColorAt(frame.Pixel(x, y)), RGBColor(uint8_t(shown), 0, 0)) << k;
    }
}

}  // namespace zandrel
