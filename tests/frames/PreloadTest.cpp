// The two process-wide switches that change when and how frames are rendered: preloading renders each
// frame as it is read, and a palette display makes the default options dither to the 216 colours.
#include <gtest/gtest.h>

#include "frames/GIFImage.h"
#include "gif/GIFDefaults.h"
#include "platform/Bitmap.h"
#include "platform/Screen.h"
#include "tests/gif/GIFTestBytes.h"

namespace zandrel {

namespace {

// Sets a process-wide switch for one test and puts it back.
class TSwitch {
public:
    TSwitch(bool& flag, bool value) : FFlag(flag), FOld(flag) { FFlag = value; }
    ~TSwitch() { FFlag = FOld; }

private:
    bool& FFlag;
    bool FOld;
};

// Two 2 x 1 frames of black and white.
TBytes TwoFrames() {
    return ScreenWithTwoColors(2, 1) + Descriptor(0, 0, 2, 1) + LiteralImageData({0, 1}) + Descriptor(0, 0, 2, 1) +
           LiteralImageData({1, 0}) + Trailer;
}

}  // namespace

TEST(Preload, FramesAreRenderedAsTheyAreReadOnlyWhenAsked) {
    for (bool preload : {false, true}) {
        TSwitch on(GIFPreload, preload);
        TGIFImage document;
        document.DisplayOptions = 0;
        LoadBytes(document, TwoFrames());
        ASSERT_EQ(document.Images().Count(), 2);
        for (int i = 0; i < 2; ++i) {
            TGIFSubImage& frame = *document.Images().Frame(i);
            EXPECT_EQ(frame.HasBitmap(), preload) << "frame " << i << (preload ? " preloaded" : "");
            EXPECT_EQ(frame.Bitmap()->GetPixel(1 - i, 0) & 0xFFFFFF, clWhite) << "frame " << i;
        }
    }
}

TEST(PaletteDisplay, TheDefaultOptionsDitherOnlyOnAPaletteDisplay) {
    EXPECT_EQ(GIFPaletteDisplay, IsPaletteDisplay(ScreenColorDepth())) << "the flag is the screen's";
    for (bool palette : {false, true}) {
        TSwitch display(GIFPaletteDisplay, palette);
        TGIFImage document;  // the default options: dithered output on palette displays only
        LoadBytes(document, ScreenWithTwoColors(2, 1) + Descriptor(0, 0, 2, 1) + LiteralImageData({0, 1}) + Trailer);
        EXPECT_EQ(document.DitheredRendering(), palette);
        EXPECT_EQ(document.Palette()->Entries.size(), palette ? 216u : 2u);
    }
}

}  // namespace zandrel
