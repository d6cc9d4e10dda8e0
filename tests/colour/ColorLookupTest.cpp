/*
 * Checks which palette index and colour four lookups answer for chosen inputs, mostly at the edges
 * where the answer changes. The table-driven tests pass a lookup and its cases to ExpectAnswers,
 * which compares both the index and the colour that MatchColor writes back. The tests of
 * TFastColorLookup also depend on the order of calls, since an earlier answer can decide a later
 * one.
 */
#include <gtest/gtest.h>

#include <memory>

#include "colour/ColorLookup.h"
#include "colour/FixedPalettes.h"

namespace zandrel {

namespace {

struct TLookupCase {
    const char* Name;
    uint8_t R, G, B;
    int Index;
    uint8_t OutR, OutG, OutB;
};

// Runs the cases in list order on the one lookup, so whatever it remembers carries over to the
// next case.
void ExpectAnswers(TColorLookup& lookup, std::initializer_list<TLookupCase> cases) {
    for (const TLookupCase& c : cases) {
        // No case expects the colour 1, 2, 3, so a lookup that leaves its outputs unwritten fails.
        uint8_t r = 1, g = 2, b = 3;
        EXPECT_EQ(lookup.MatchColor(c.R, c.G, c.B, r, g, b), c.Index) << c.Name;
        EXPECT_EQ(RGBColor(r, g, b), RGBColor(c.OutR, c.OutG, c.OutB)) << c.Name;
    }
}

}  // namespace

// The index is 36 * r + 6 * g + b over levels 0 to 5: 47 stays at level 0, 48 reaches level 1 and
// 255 is level 5, giving 6 + 5 = 11.
TEST(NetscapeColorLookup, RoundsEachComponentToTheCubeLevel) {
    TNetscapeColorLookup lookup(nullptr);
    EXPECT_EQ(lookup.ColorCount, 216);
    ExpectAnswers(lookup, {
                              {"worked example", 47, 48, 255, 11, 0, 51, 255},
                              {"black", 0, 0, 0, 0, 0, 0, 0},
                              {"white", 255, 255, 255, 215, 255, 255, 255},
                              {"levels start at 51k - 3", 99, 150, 201, 36 * 2 + 6 * 3 + 4, 102, 153, 204},
                              {"just below a level", 98, 149, 251, 36 * 1 + 6 * 2 + 4, 51, 102, 204},
                              {"the top level", 252, 0, 0, 180, 255, 0, 0},
                          });
}

// The primaries' answers add up to 253 but white expects 255, so fractions must be dropped after
// summing, not per component.
TEST(GrayScaleLookup, WeighsTheComponents) {
    TGrayScaleLookup lookup(nullptr);
    EXPECT_EQ(lookup.ColorCount, 256);
    ExpectAnswers(lookup, {
                              {"white", 255, 255, 255, 255, 255, 255, 255},
                              {"red", 255, 0, 0, 76, 76, 76, 76},
                              {"green", 0, 255, 0, 149, 149, 149, 149},
                              {"blue", 0, 0, 255, 28, 28, 28, 28},
                          });
}

// The two sums are 127 * 256 = 32512 and, with one more step of red, 77 higher; the switch to
// white must fall between them.
TEST(MonochromeLookup, SplitsAtHalfBrightness) {
    TMonochromeLookup lookup(nullptr);
    EXPECT_EQ(lookup.ColorCount, 2);
    ExpectAnswers(lookup, {
                              {"s = 32512 is black", 127, 127, 127, 0, 0, 0, 0},
                              {"s = 32589 is white", 128, 127, 127, 1, 255, 255, 255},
                          });
}

// The third colour is 376 from black and 389 from white, so a full search would answer 0; the
// expected 1 comes from the cell.
TEST(FastColorLookup, AnswersFromItsCoarseCacheOnceACellIsSettled) {
    TFastColorLookup lookup(MakeBlackWhitePalette());
    EXPECT_EQ(lookup.ColorCount, 2);
    // The order matters: the second answer settles the cell the third colour falls in.
    ExpectAnswers(lookup, {
                              {"300 against 465", 100, 100, 100, 0, 0, 0, 0},
                              {"382 against 383", 127, 128, 128, 1, 255, 255, 255},
                              {"same cell, nearer to black, still white", 120, 128, 128, 1, 255, 255, 255},
                          });
}

TEST(FastColorLookup, TheFirstOfEqualEntriesOwnsTheColour) {
    auto palette = CreatePalette({{200, 0, 0, 0},
                                  {0, 200, 0, 0},
                                  {0, 0, 200, 0},
                                  {90, 90, 90, 0},
                                  {10, 10, 10, 0},
                                  {250, 250, 250, 0},
                                  {40, 180, 40, 0},
                                  {90, 90, 90, 0}});
    TFastColorLookup lookup(palette);
    // Repeating the calls checks that a remembered answer stays at entry 3 and never moves to its
    // duplicate, entry 7.
    for (int i = 0; i < 3; ++i) {
        uint8_t r, g, b;
        EXPECT_EQ(lookup.MatchColor(90, 90, 90, r, g, b), 3);
        EXPECT_EQ(lookup.MatchColor(92, 91, 93, r, g, b), 3) << "same cell";
    }
    // A colour that needs a search finds the lowest of tied entries too.
    TFastColorLookup tied(CreatePalette({{0, 0, 0, 0}, {100, 100, 100, 0}, {100, 100, 100, 0}}));
    uint8_t r, g, b;
    // Entries 1 and 2 are both 60 away and black is 240 away, so the tie must go to 1.
    EXPECT_EQ(tied.MatchColor(80, 80, 80, r, g, b), 1);
}

TEST(FastColorLookup, WithoutAPaletteHasNoColours) {
    EXPECT_EQ(TFastColorLookup(nullptr).ColorCount, 0);
    EXPECT_EQ(TFastColorLookup(CreatePalette({})).ColorCount, 0);
}

}  // namespace zandrel
