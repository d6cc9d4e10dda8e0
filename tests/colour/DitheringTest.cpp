/*
 * Checks that the dither engines pass colour errors on to the right neighbours with the right
 * weights. The engines ask a colour lookup for a match and derive the error from its answer, so
 * two test lookups stand in there: one records the values asked for, the other answers exactly
 * except for one planted error. The engine keeps its own column and direction; callers map pixels
 * until the column leaves the row, then call EndRow, which turns the direction round.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "colour/ColorLookup.h"
#include "colour/Dithering.h"

namespace zandrel {

namespace {

// Passes each colour to another lookup and keeps the values asked for.
class TRecordingLookup : public TColorLookup {
public:
    // The inner lookup is held by reference and must outlive this one. Its ColorCount is copied so
    // that both report the same number of colours.
    explicit TRecordingLookup(TColorLookup& inner) : TColorLookup(nullptr), FInner(inner) {
        ColorCount = inner.ColorCount;
    }
    uint8_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                       uint8_t& outBlue) override {
        // What arrives here is the pixel value after the engine has added the error passed on to
        // it, which is what the tests want to see.
        Asked.push_back({red, green, blue});
        return FInner.MatchColor(red, green, blue, outRed, outGreen, outBlue);
    }
    std::vector<std::array<int, 3>> Asked;

private:
    TColorLookup& FInner;
};

// Answers every colour exactly (no error), except when told to leave an error on the next pixel.
class TExactLookup : public TColorLookup {
public:
    TExactLookup() : TColorLookup(nullptr) { ColorCount = 256; }
    uint8_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                       uint8_t& outBlue) override {
        LastRed = red;
        // Answering red - ErrorNext leaves an error of exactly ErrorNext on red, while green and
        // blue have none.
        outRed = static_cast<uint8_t>(red - ErrorNext);
        outGreen = green;
        outBlue = blue;
        // The error is good for one pixel only; later ones match exactly and so pass nothing
        // further on.
        ErrorNext = 0;
        return 0;
    }
    int ErrorNext = 0;
    int LastRed = 0;
};

using TFactory = std::function<std::unique_ptr<TDitherEngine>(int width, TColorLookup&)>;

template <class T>
TFactory Make() {
    // Gives the engine types one common signature, so that the kernel table can hold them side by
    // side.
    return [](int width, TColorLookup& lookup) { return std::make_unique<T>(width, lookup); };
}

struct TKernel {
    const char* Name;
    TFactory Create;
    // The weights must add up to this, so an error equal to the divisor reaches each neighbour as
    // its bare weight.
    int Divisor;
    // (row, column offset ahead in the scan direction) -> weight
    std::map<std::pair<int, int>, int> Weights;
};

const std::vector<TKernel>& Kernels() {
    static const std::vector<TKernel> kernels = {
        {"Floyd-Steinberg", Make<TFloydSteinbergDitherer>(), 16, {{{0, 1}, 7}, {{1, -1}, 3}, {{1, 0}, 5}, {{1, 1}, 1}}},
        {"Stucki",
         Make<TStuckiDitherer>(),
         42,
         {{{0, 1}, 8},
          {{0, 2}, 4},
          {{1, -2}, 2},
          {{1, -1}, 4},
          {{1, 0}, 8},
          {{1, 1}, 4},
          {{1, 2}, 2},
          {{2, -2}, 1},
          {{2, -1}, 2},
          {{2, 0}, 4},
          {{2, 1}, 2},
          {{2, 2}, 1}}},
        {"Sierra",
         Make<TSierraDitherer>(),
         32,
         {{{0, 1}, 5},
          {{0, 2}, 3},
          {{1, -2}, 2},
          {{1, -1}, 4},
          {{1, 0}, 5},
          {{1, 1}, 4},
          {{1, 2}, 2},
          {{2, -1}, 2},
          {{2, 0}, 3},
          {{2, 1}, 2}}},
        {"Jarvis-Judice-Ninke",
         Make<TJaJuNiDitherer>(),
         48,
         {{{0, 1}, 7},
          {{0, 2}, 5},
          {{1, -2}, 3},
          {{1, -1}, 5},
          {{1, 0}, 7},
          {{1, 1}, 5},
          {{1, 2}, 3},
          {{2, -2}, 1},
          {{2, -1}, 3},
          {{2, 0}, 5},
          {{2, 1}, 3},
          {{2, 2}, 1}}},
        {"Stevenson-Arce",
         Make<TSteveArcheDitherer>(),
         200,
         {{{0, 2}, 32},
          {{1, -3}, 12},
          {{1, -1}, 26},
          {{1, 1}, 30},
          {{1, 3}, 16},
          {{2, -2}, 12},
          {{2, 0}, 26},
          {{2, 2}, 12},
          {{3, -3}, 5},
          {{3, -1}, 12},
          {{3, 1}, 12},
          {{3, 3}, 5}}},
        {"Burkes",
         Make<TBurkesDitherer>(),
         32,
         {{{0, 1}, 8}, {{0, 2}, 4}, {{1, -2}, 2}, {{1, -1}, 4}, {{1, 0}, 8}, {{1, 1}, 4}, {{1, 2}, 2}}},
    };
    return kernels;
}

}  // namespace

// One pixel leaves an error of exactly the divisor on red; every other pixel is matched exactly, so each
// later pixel's red shows the share it took up: the kernel's weight at its place.
TEST(Dithering, EveryKernelSpreadsTheWholeErrorWhereItsTableSays) {
    // Grey leaves room on both sides: the largest planted error gives 220 - 200 = 20 and the
    // largest share 220 + 32 = 252, so nothing wraps or clamps. Six rows are enough for a kernel
    // reaching three rows down from row 1, with one row left to show stray errors.
    constexpr int Grey = 220, Height = 6;
    struct TPlace {
        const char* Name;
        int Width, Row, Column;
    };
    for (const TKernel& kernel : Kernels()) {
        for (const TPlace place : {TPlace{"left-to-right row", 11, 0, 5}, TPlace{"right-to-left row", 11, 1, 5},
                                   TPlace{"one pixel wide", 1, 0, 0}, TPlace{"at the left edge", 11, 0, 0}}) {
            TExactLookup lookup;
            auto ditherer = kernel.Create(place.Width, lookup);
            std::map<std::pair<int, int>, int> seen;  // (row, column) -> share
            for (int y = 0; y < Height; ++y) {
                ASSERT_EQ(ditherer->Column(), y % 2 == 0 ? 0 : place.Width - 1) << "rows alternate direction";
                // MapPixel moves the column itself, so the loop reads it back after each pixel and
                // ends when it leaves the row on either side.
                for (int x = ditherer->Column(); x >= 0 && x < place.Width; x = ditherer->Column()) {
                    if (y == place.Row && x == place.Column) lookup.ErrorNext = kernel.Divisor;
                    uint8_t r, g, b;
                    ditherer->MapPixel(Grey, Grey, Grey, r, g, b);
                    if (lookup.LastRed != Grey) seen[{y, x}] = lookup.LastRed - Grey;
                }
                ditherer->EndRow();
            }
            std::map<std::pair<int, int>, int> expected;
            int total = 0;
            // Column offsets count ahead in the scan direction, so they are mirrored on odd rows:
            // from column 5 of row 1, offset 1 lands on column 4.
            const int direction = place.Row % 2 == 0 ? 1 : -1;
            for (const auto& [offset, weight] : kernel.Weights) {
                total += weight;
                const int x = place.Column + offset.second * direction;
                // Shares that fall outside the row are lost, not given to other pixels. One pixel
                // wide, Floyd-Steinberg passes on only the 5 straight below.
                if (x >= 0 && x < place.Width) expected[{place.Row + offset.first, x}] = weight;
            }
            EXPECT_EQ(total, kernel.Divisor) << kernel.Name;
            EXPECT_EQ(seen, expected) << kernel.Name << ", " << place.Name;
        }
    }
}

TEST(Dithering, FloydSteinbergOnAGreyRowAlternatesAsTheErrorsSay) {
    TMonochromeLookup mono(nullptr);
    TRecordingLookup lookup(mono);
    TFloydSteinbergDitherer ditherer(3, lookup);
    uint8_t r, g, b;
    std::vector<int> indices;
    // 128 is matched to white, error -127, and 7 * -127 = -889 goes ahead. The resulting 73 is
    // matched to black, and its error of 73 sends 7 * 73 = 511 on to the third pixel.
    for (int x = 0; x < 3; ++x) indices.push_back(ditherer.MapPixel(128, 128, 128, r, g, b));
    EXPECT_EQ(indices, (std::vector<int>{1, 0, 1}));
    ASSERT_EQ(lookup.Asked.size(), 3u);
    EXPECT_EQ(lookup.Asked[0][0], 128);
    EXPECT_EQ(lookup.Asked[1][0], 73) << "128 + (-889 + 8) / 16, truncated toward zero";
    EXPECT_EQ(lookup.Asked[2][0], 160) << "128 + (511 + 8) / 16";
}

TEST(Dithering, TheErrorSpreadIsMeasuredFromTheClampedValue) {
    TMonochromeLookup mono(nullptr);
    TRecordingLookup lookup(mono);
    TFloydSteinbergDitherer ditherer(3, lookup);
    uint8_t r, g, b;
    // 127 becomes black (error 127); 250 + 56 clamps to 255 and becomes white with error 0, so the third
    // pixel receives nothing ahead (it would get 22 more from the unclamped 306).
    for (const int v : {127, 250, 100}) ditherer.MapPixel(v, v, v, r, g, b);
    ASSERT_EQ(lookup.Asked.size(), 3u);
    // The share taken up is (127 * 7 + 8) / 16 = 56, so the lookup is asked for 255 and not for
    // 306.
    EXPECT_EQ(lookup.Asked[1][1], 255);
    EXPECT_EQ(lookup.Asked[2][2], 100);
}

TEST(Dithering, NearestColorIsTheLookupsAnswerInEitherDirection) {
    TNetscapeColorLookup cube(nullptr);
    // The base engine spreads no error, so its result must equal a direct lookup of the same
    // colour.
    TDitherEngine ditherer(4, cube);
    const uint8_t row[4][3] = {{0, 0, 0}, {47, 48, 255}, {255, 255, 255}, {100, 200, 30}};
    for (int y = 0; y < 2; ++y) {
        for (int x = ditherer.Column(); x >= 0 && x < 4; x = ditherer.Column()) {
            uint8_t r, g, b, er, eg, eb;
            // Colours are picked by column, so the second row, which runs right to left, expects
            // the same answers as the first.
            const int expected = cube.MatchColor(row[x][0], row[x][1], row[x][2], er, eg, eb);
            EXPECT_EQ(ditherer.MapPixel(row[x][0], row[x][1], row[x][2], r, g, b), expected) << x << "," << y;
            EXPECT_EQ(RGBColor(r, g, b), RGBColor(er, eg, eb));
        }
        ditherer.EndRow();
    }
    // Two rows bring the engine back to the left edge, heading right.
    EXPECT_EQ(ditherer.Column(), 0);
    EXPECT_EQ(ditherer.Direction(), 1);
}

}  // namespace zandrel
