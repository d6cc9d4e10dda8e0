// Choosing a few colours for many pictures, and mapping pixels to them.
#include <gtest/gtest.h>

#include "colour/ColorReduction.h"
#include "colour/PaletteChoice.h"
#include "colour/Resample.h"

namespace zandrel {

namespace {

TEST(PaletteChoice, FewColoursAreKeptAndManyAreRepresentedByWeight) {
    // Few enough: exactly them, sorted.
    EXPECT_EQ(ChoosePalette({{0x00FF00, 3}, {0x0000FF, 1}, {0xFF0000, 9}}, 3),
              (std::vector<uint32_t>{0x0000FF, 0x00FF00, 0xFF0000}));
    // Two tight clusters, one seen far more: two colours go one to each, each at its cluster's mean.
    TColourHistogram two;
    for (uint32_t k = 0; k < 4; ++k) {
        two[0x101010 + k * 0x010101] = 1000;
        two[0xE0E0E0 + k * 0x010101] = 1;
    }
    const std::vector<uint32_t> palette = ChoosePalette(two, 2);
    ASSERT_EQ(palette.size(), 2u);
    EXPECT_EQ(palette[0], 0x121212u);
    EXPECT_EQ(palette[1], 0xE2E2E2u);
    // The same colours in any order give the same palette.
    TColourHistogram many, again;
    for (uint32_t k = 0; k < 3000; ++k) many[(k * 2654435761u) & 0xFFFFFF] = 1 + k % 7;
    for (auto it = many.begin(); it != many.end(); ++it) again.insert(*it);
    EXPECT_EQ(ChoosePalette(many, 64), ChoosePalette(again, 64));
    EXPECT_EQ(ChoosePalette(many, 64).size(), 64u);
}

TEST(PaletteChoice, MappingTakesTheNearestOrDiffusesAndSkipsNothing) {
    const std::vector<uint32_t> palette = {0x000000, 0x808080, 0xFFFFFF};
    const std::vector<uint32_t> pixels = {0x101010, 0x707070, 0x909090, 0xF0F0F0, 0xFF000000u, 0x7F7F7F};
    std::vector<uint8_t> indices(pixels.size(), 9);
    MapToPalette(pixels.data(), 6, 1, palette, TDitherStyle::NearestColor, indices.data());
    EXPECT_EQ(indices, (std::vector<uint8_t>{0, 1, 1, 2, 9, 1}));
    // A flat grey between two entries, dithered, takes both, in about equal shares.
    const std::vector<uint32_t> grey(64, 0x404040);
    std::vector<uint8_t> dithered(64);
    MapToPalette(grey.data(), 8, 8, palette, TDitherStyle::FloydSteinberg, dithered.data());
    const auto blacks = std::count(dithered.begin(), dithered.end(), 0),
               greys = std::count(dithered.begin(), dithered.end(), 1);
    EXPECT_EQ(blacks + greys, 64);
    EXPECT_NEAR(static_cast<double>(blacks), 32.0, 4.0);
}

struct TResampleCase {
    const char* Name;
    std::vector<uint32_t> Pixels;
    int Width, Height, NewWidth, NewHeight;
    std::vector<uint32_t> Expected;
};

TEST(Resample, ShrinkingAveragesEnlargingBlendsNothingWeighsNothing) {
    constexpr uint32_t N = ResampleNothing;
    const std::vector<TResampleCase> cases = {
        {"halves average their pixels", {0x000000, 0x0000FE, 0xFF0000, 0xFF00FE}, 4, 1, 2, 1, {0x00007F, 0xFF007F}},
        {"a third covers fractions", {0x000000, 0x000000, 0x0000FF}, 3, 1, 2, 1, {0x000000, 0x0000AA}},
        {"both directions", {0x00FF00, 0x000000, 0x000000, 0x000000}, 2, 2, 1, 1, {0x004000}},
        {"nothing does not darken", {0xFF0000, N, N, N, 0xFF0000, 0x00FF00}, 6, 1, 3, 1, {0xFF0000, N, 0x808000}},
        {"enlarged, the middle blends", {0x000000, 0x0000FF}, 2, 1, 4, 1, {0x000000, 0x000040, 0x0000BF, 0x0000FF}},
        {"the same size stays", {0x123456, N}, 2, 1, 2, 1, {0x123456, N}},
    };
    for (const TResampleCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ResamplePicture(c.Pixels, c.Width, c.Height, c.NewWidth, c.NewHeight), c.Expected);
    }
}

}  // namespace

}  // namespace zandrel
