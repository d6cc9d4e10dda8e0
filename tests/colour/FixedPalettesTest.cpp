/*
 * Compares the ready-made palettes with values computed in the tests and checks that an empty
 * palette handle raises the resource error.
 */
#include <gtest/gtest.h>

#include "colour/FixedPalettes.h"
#include "tests/MessageOf.h"

namespace zandrel {

TEST(FixedPalettes, HoldTheirColoursInOrder) {
    const auto gray4 = MakeGray4Palette();
    ASSERT_EQ(gray4->Count(), 4);
    const int levels[] = {0, 128, 192, 255};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(gray4->Entries[i], (TPaletteEntry{uint8_t(levels[i]), uint8_t(levels[i]), uint8_t(levels[i]), 4}));

    const auto bw = MakeBlackWhitePalette();
    ASSERT_EQ(bw->Count(), 2);
    EXPECT_EQ(bw->ColorOf(0), clBlack);
    EXPECT_EQ(bw->ColorOf(1), clWhite);

    const auto gray = MakeGray256Palette();
    ASSERT_EQ(gray->Count(), 256);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(gray->Entries[i], (TPaletteEntry{uint8_t(i), uint8_t(i), uint8_t(i), 4}));

    const auto cube = MakeWebCubePalette();
    ASSERT_EQ(cube->Count(), 216);
    EXPECT_EQ(cube->Version, 0x300);
    // An index is a base-6 number with red as the highest digit and blue as the lowest. For r=1,
    // g=2, b=3 it is 36 + 12 + 3 = 51, which must hold (51, 102, 153).
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                ASSERT_EQ(cube->Entries[36 * r + 6 * g + b],
                          (TPaletteEntry{uint8_t(51 * r), uint8_t(51 * g), uint8_t(51 * b), 0}));
}

TEST(FixedPalettes, AMissingHandleIsOutOfResources) {
    // Dereferencing compares the palettes' contents; the two handles come from separate calls.
    EXPECT_EQ(*MakeHalftonePalette(), *CreateHalftonePalette()) << "the platform's own";
    EXPECT_EQ(MessageOf<EOutOfResources>([&] { CheckGdiHandle(TPaletteHandle{}); }), "Out of system resources");
}

}  // namespace zandrel
