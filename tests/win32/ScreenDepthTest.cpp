// The screen's colour depth as Windows reports it decides whether the GIF library takes the display
// for a palette display (the tests run on a 24-bit screen).
#include <windows.h>

#include <gtest/gtest.h>

#include "frames/GIFImage.h"
#include "gif/GIFDefaults.h"
#include "platform/Screen.h"

namespace zandrel {

TEST(ScreenDepth, ThePaletteDisplayFlagFollowsTheScreen) {
    HDC screen = GetDC(nullptr);
    ASSERT_NE(screen, nullptr);
    const int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(ScreenColorDepth(), depth);
    EXPECT_GT(depth, 8) << "the tests expect a true-colour screen";
    EXPECT_EQ(GIFPaletteDisplay, depth <= 8);
    TGIFImage document;
    EXPECT_EQ(document.DitheredRendering(), depth <= 8);
}

}  // namespace zandrel
