// Choosing a few colours for many pictures, and mapping pixels to them.
#include <gtest/gtest.h>

#include "colour/ColorLookup.h"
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

// Pictures of no more distinct colours than the bound choose exactly as their histogram does, however
// many pixels; more colours are chosen from cells that keep their colours' true means.
TEST(PaletteChoice, PicturesOfManyPixelsChooseExactlyUntilTheirColoursAreGathered) {
    // Half a million pixels of 3000 colours, in two pictures, with pixels that show nothing.
    std::vector<uint32_t> first(300000), second(200000, 0xFF000000u);
    TColourHistogram histogram;
    for (size_t k = 0; k < first.size(); ++k) {
        first[k] = ((k % 3000) * 2654435761u) & 0xFFFFFF;
        ++histogram[first[k]];
    }
    for (size_t k = 0; k < second.size(); k += 3) {
        second[k] = ((k % 1000) * 2654435761u) & 0xFFFFFF;
        ++histogram[second[k]];
    }
    const std::vector<std::span<const uint32_t>> both{first, second};
    bool gathered = true;
    for (int colours : {64, 255}) {
        EXPECT_EQ(ChoosePaletteOf(both, colours, gathered), ChoosePalette(histogram, colours));
        EXPECT_FALSE(gathered);
    }
    // Two cubes of 64 levels a channel, every colour once: more distinct colours than the bound, so
    // gathered in cells; two entries land on each cube's true mean, 31.5 and 223.5, not a cell's corner.
    std::vector<uint32_t> cubes;
    for (uint32_t base : {0x000000u, 0xC0C0C0u})
        for (uint32_t k = 0; k < (1u << 18); ++k)
            cubes.push_back(base + ((k >> 12) << 16 | (k >> 6 & 63) << 8 | (k & 63)));
    const std::vector<std::span<const uint32_t>> one{cubes};
    EXPECT_EQ(ChoosePaletteOf(one, 2, gathered), (std::vector<uint32_t>{0x202020, 0xE0E0E0}));
    EXPECT_TRUE(gathered);
    EXPECT_EQ(ChoosePaletteOf(one, 64, gathered).size(), 64u);
}

// Mapping through the cells goes in pieces of rows; the indices are those of one pass over the whole
// picture through the cell cache (rows alternating in direction across the pieces), and pixels that
// show nothing keep their index. Each band of 8 rows reaches cells no row above reached, so that the
// direction of every band's first row decides answers; the palette is dense enough that it does.
TEST(PaletteChoice, MappingThroughCellsIsOnePassOverThePicture) {
    constexpr int Width = 800, Height = 700;
    std::vector<uint32_t> pixels(size_t{Width} * Height);
    uint32_t state = 5;
    for (size_t k = 0; k < pixels.size(); ++k) {
        state = state * 1664525u + 1013904223u;
        const uint32_t band = static_cast<uint32_t>(k / Width / 8);
        pixels[k] =
            (state >> 24) << 16 | ((band % 16) * 16 + (state >> 16 & 15)) << 8 | ((band / 16) * 32 + (state >> 8 & 31));
    }
    for (size_t k = 0; k < pixels.size(); k += 11) pixels[k] = 0xFF000000u;
    std::vector<uint32_t> palette;
    for (int k = 0; k < 200; ++k) {
        state = state * 1664525u + 1013904223u;
        palette.push_back(state >> 8);
    }
    std::vector<TPaletteEntry> entries;
    for (uint32_t c : palette) entries.push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 0});
    TFastColorLookup lookup(CreatePalette(entries));
    std::vector<uint8_t> expected(pixels.size());
    for (int y = 0; y < Height; ++y)
        for (int i = 0; i < Width; ++i) {
            const size_t at = size_t(y) * Width + size_t(y % 2 == 0 ? i : Width - 1 - i);
            const uint32_t p = pixels[at];
            const uint8_t index = lookup.MatchIndex(uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p));
            expected[at] = (p >> 24) == 0 ? index : 9;
        }
    std::vector<uint8_t> indices(pixels.size(), 9);
    MapToPalette(pixels.data(), Width, Height, palette, TDitherStyle::NearestColor, indices.data(), true);
    EXPECT_EQ(indices, expected);
    // Diffused through the cells, a flat grey between two entries still takes both.
    const std::vector<uint32_t> grey(64, 0x404040), greys = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0x808080};
    std::vector<uint8_t> dithered(64);
    MapToPalette(grey.data(), 8, 8, greys, TDitherStyle::FloydSteinberg, dithered.data(), true);
    EXPECT_EQ(std::count(dithered.begin(), dithered.end(), 0) + std::count(dithered.begin(), dithered.end(), 4), 64);
    EXPECT_GT(std::count(dithered.begin(), dithered.end(), 0), 16);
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
