// Nearest-colour mapping shared out among threads gives the indices, and leaves the lookup's cache,
// exactly as one pass on one thread: the first colour to reach a cell decides its answer, so the
// tests use pictures where cells are reached by colours that want different entries.
#include <gtest/gtest.h>

#include <vector>

#include "colour/ColorLookup.h"
#include "colour/NearestMapping.h"

namespace zandrel {

namespace {

struct TPicture {
    int Width, Height;
    std::vector<uint8_t> Pixels;  // blue, green, red
    std::vector<uint8_t> Indices;
    std::vector<const uint8_t*> SourceRows;
    std::vector<uint8_t*> TargetRows;

    TPicture(int width, int height, int spread) : Width(width), Height(height) {
        Pixels.resize(size_t(width) * size_t(height) * 3);
        uint32_t state = 7;
        for (uint8_t& v : Pixels) {
            state = state * 1664525u + 1013904223u;
            v = uint8_t((state >> 24) % unsigned(spread));
        }
        // Runs of one colour, which the single pass answers once.
        for (size_t i = 30; i + 3 < Pixels.size(); i += 97) std::copy_n(&Pixels[i - 3], 3, &Pixels[i]);
        Indices.assign(size_t(width) * size_t(height), 0);
        for (int y = 0; y < height; ++y) {
            SourceRows.push_back(Pixels.data() + size_t(y) * size_t(width) * 3);
            TargetRows.push_back(Indices.data() + size_t(y) * size_t(width));
        }
    }
};

// The palette: entries spread over the part of the cube the pictures use, so that most cells hold
// colours nearer to different entries.
TPaletteHandle SpreadPalette(int spread) {
    std::vector<TPaletteEntry> entries;
    uint32_t state = 99;
    for (int i = 0; i < 37; ++i) {
        state = state * 1664525u + 1013904223u;
        entries.push_back({uint8_t((state >> 8) % unsigned(spread)), uint8_t((state >> 16) % unsigned(spread)),
                           uint8_t((state >> 24) % unsigned(spread)), 0});
    }
    return CreatePalette(std::move(entries));
}

// One pass through the lookup, rows alternating in direction as the ditherers walk them.
std::vector<uint8_t> SinglePass(TFastColorLookup& lookup, const TPicture& picture) {
    std::vector<uint8_t> indices(picture.Indices.size());
    for (int y = 0; y < picture.Height; ++y)
        for (int i = 0; i < picture.Width; ++i) {
            const int x = y % 2 == 0 ? i : picture.Width - 1 - i;
            const uint8_t* p = picture.SourceRows[size_t(y)] + 3 * x;
            indices[size_t(y) * size_t(picture.Width) + size_t(x)] = lookup.MatchIndex(p[2], p[1], p[0]);
        }
    return indices;
}

}  // namespace

TEST(NearestMapping, AnyCountOfThreadsGivesTheIndicesAndCacheOfOnePass) {
    const struct {
        const char* Name;
        int Width, Height, Spread, Threads;
    } cases[] = {
        {"one thread", 61, 40, 64, 1},
        {"two bands", 61, 40, 64, 2},
        {"an odd count of bands of uneven heights", 61, 41, 64, 3},
        {"eight bands", 61, 40, 64, 8},
        {"more threads than rows", 5, 3, 64, 8},
        {"one column", 1, 50, 64, 4},
        {"the whole cube, few repeats", 64, 64, 256, 6},
        {"the machine's count on a picture large enough for it", 1024, 520, 64, 0},
    };
    for (const auto& c : cases) {
        const TPaletteHandle palette = SpreadPalette(c.Spread);
        TPicture picture(c.Width, c.Height, c.Spread);
        TFastColorLookup single(palette), shared(palette);
        const std::vector<uint8_t> expected = SinglePass(single, picture);
        // Run twice: a second run on the settled cache must give the same again.
        for (int run = 0; run < 2; ++run) {
            std::fill(picture.Indices.begin(), picture.Indices.end(), 0xEE);
            MapNearestRows(shared, picture.SourceRows.data(), picture.TargetRows.data(), c.Width, c.Height, c.Threads);
            EXPECT_EQ(picture.Indices, expected) << c.Name << ", run " << run;
        }
        int cacheDifferences = 0;
        for (int cell = 0; cell < TFastColorLookup::CellCount; ++cell)
            cacheDifferences += single.Answered(cell) != shared.Answered(cell) ||
                                (single.Answered(cell) && single.AnsweredIndex(cell) != shared.AnsweredIndex(cell));
        EXPECT_EQ(cacheDifferences, 0) << c.Name;
    }
}

TEST(NearestMapping, TheFirstColourOfACellInPassOrderDecidesIt) {
    // Entry 0 is nearer to (8, 8, 8), entry 1 to (15, 15, 15); both fall in one cell, which neither
    // entry's own colour settles. Odd rows run right to left, and a later band comes after an earlier.
    const TPaletteHandle palette = CreatePalette({{0, 0, 0, 0}, {22, 22, 22, 0}});
    const struct {
        const char* Name;
        int Width, Height;
        std::vector<int> Near;  // positions of (8, 8, 8); (15, 15, 15) at the others in the cell
        std::vector<int> Far;
        int Expected;
    } cases[] = {
        {"left before right in an even row", 4, 2, {0}, {3}, 0},
        {"right before left in an odd row", 4, 2, {4}, {7}, 1},
        {"a row of the first band before the last band's", 4, 8, {28}, {0}, 1},
        {"the last band alone", 4, 8, {29}, {}, 0},
    };
    for (const auto& c : cases) {
        for (int threads : {1, 2, 4}) {
            TPicture picture(c.Width, c.Height, 1);  // all black: cell 0, settled by entry 0
            for (int k : c.Near) std::fill_n(&picture.Pixels[size_t(k) * 3], 3, uint8_t(8));
            for (int k : c.Far) std::fill_n(&picture.Pixels[size_t(k) * 3], 3, uint8_t(15));
            TFastColorLookup lookup(palette);
            MapNearestRows(lookup, picture.SourceRows.data(), picture.TargetRows.data(), c.Width, c.Height, threads);
            for (int k : c.Near) EXPECT_EQ(picture.Indices[size_t(k)], c.Expected) << c.Name << ", " << threads;
            for (int k : c.Far) EXPECT_EQ(picture.Indices[size_t(k)], c.Expected) << c.Name << ", " << threads;
        }
    }
}

}  // namespace zandrel
