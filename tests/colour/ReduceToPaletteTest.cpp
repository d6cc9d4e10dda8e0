/*
 * Drives ReduceToPalette with bitmaps whose right answer is worked out by formula, written out by
 * hand, or found by a second walk through the ditherer. Noise makes pictures from a fixed seed,
 * and Reduce fills in the arguments a test does not care about. Input that cannot be used is
 * declined in two ways: an empty bitmap for a bad method, style or palette, and a GIFException for
 * a bad bit count or a picture without pixels.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

#include "colour/ColorLookup.h"
#include "colour/ColorReduction.h"
#include "colour/Dithering.h"
#include "colour/FixedPalettes.h"
#include "gif/GIFException.h"
#include "tests/MessageOf.h"

namespace zandrel {

namespace {

// The same seed gives the same picture on each run. Each byte takes one of the given number of
// levels, spaced by a whole-number step: 6 levels give a step of 51 and the values 0, 51 up to
// 255. At least 2 levels are needed, since 1 would divide by zero.
std::unique_ptr<TBitmap> Noise(int width, int height, unsigned seed, int levels = 256) {
    auto bitmap = std::make_unique<TBitmap>(width, height, pf24bit);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap->ScanLine(y);
        for (int i = 0; i < 3 * width; ++i) row[i] = static_cast<uint8_t>((random() % levels) * (255 / (levels - 1)));
    }
    return bitmap;
}

std::unique_ptr<TBitmap> Reduce(TBitmap& source, TReductionMethod method,
                                TDitherStyle style = TDitherStyle::NearestColor, const TPaletteHandle& given = nullptr,
                                int bitCount = 8) {
    return ReduceToPalette(source, method, style, given, bitCount);
}

}  // namespace

TEST(ReduceToPalette, WebCubeIndicesFollowTheRoundingFormula) {
    auto source = Noise(37, 11, 1);
    auto result = Reduce(*source, TReductionMethod::WebCube216);
    ASSERT_EQ(result->PixelFormat(), pf8bit);
    ASSERT_EQ(result->Width(), 37);
    ASSERT_EQ(result->Height(), 11);
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 37; ++x) {
            const uint8_t* p = source->ScanLine(y) + 3 * x;
            // The rounding is not to the nearest level: a channel moves up a level 3 short of each
            // multiple of 51. So 47 gives 0, 48 to 98 give 1, and 252 to 255 give 5.
            const int expected = 36 * ((p[2] + 3) / 51) + 6 * ((p[1] + 3) / 51) + (p[0] + 3) / 51;
            ASSERT_EQ(result->ScanLine(y)[x], expected) << x << "," << y;
        }
    const auto cube = MakeWebCubePalette();
    for (int i = 0; i < 216; ++i) ASSERT_EQ(result->Palette()->ColorOf(i), cube->ColorOf(i)) << i;
}

TEST(ReduceToPalette, KeepTrueColorCopiesAndOtherMethodsConvertTheSource) {
    TBitmap indexed(2, 2, pf8bit);
    auto copy = Reduce(indexed, TReductionMethod::KeepTrueColor);
    EXPECT_EQ(copy->PixelFormat(), pf24bit);
    EXPECT_EQ(copy->Width(), 2);
    EXPECT_EQ(indexed.PixelFormat(), pf8bit);

    // The result is dropped because the effect on the caller's bitmap is what counts: it becomes
    // 24-bit, where KeepTrueColor left it at 8.
    Reduce(indexed, TReductionMethod::GrayRamp256);
    EXPECT_EQ(indexed.PixelFormat(), pf24bit);
}

TEST(ReduceToPalette, SystemColoursFrameTheOctreeColours) {
    TBitmap source(4, 1, pf24bit);
    source.SetPixel(0, 0, RGBColor(200, 10, 10));
    source.SetPixel(1, 0, RGBColor(10, 10, 200));
    source.SetPixel(2, 0, RGBColor(10, 200, 10));
    source.SetPixel(3, 0, RGBColor(10, 10, 200));
    auto result = Reduce(source, TReductionMethod::OctreeWithSystemColors);
    const TPalette& palette = *result->Palette();
    ASSERT_EQ(palette.Count(), 256);
    const auto& stock = StockDefaultPaletteEntries();
    // The first ten stock entries take slots 0 to 9 and the last ten take 246 to 255, which leaves
    // 236 slots for image colours. The three colours here fill 10 to 12, blue first and red last,
    // not in the order of the pixels.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(palette.Entries[i], stock[i]) << i;
        EXPECT_EQ(palette.Entries[246 + i], stock[10 + i]) << 246 + i;
    }
    EXPECT_EQ(palette.ColorOf(10), RGBColor(10, 10, 200));
    EXPECT_EQ(palette.ColorOf(11), RGBColor(10, 200, 10));
    EXPECT_EQ(palette.ColorOf(12), RGBColor(200, 10, 10));
    const uint8_t* row = result->ScanLine(0);
    EXPECT_EQ(std::vector<int>(row, row + 4), (std::vector<int>{12, 10, 11, 10}));
    // The slots no leaf filled repeat an image colour, so nothing maps to a colour the image lacks.
    for (int i = 13; i < 246; ++i) EXPECT_EQ(palette.ColorOf(i), RGBColor(200, 10, 10)) << i;
}

TEST(ReduceToPalette, NothingToReduceWithGivesAnEmptyBitmap) {
    struct Case {
        const char* Name;
        TReductionMethod Method;
        TDitherStyle Style;
        TPaletteHandle Given;
    };
    const Case cases[] = {
        {"method 10", static_cast<TReductionMethod>(10), TDitherStyle::NearestColor, nullptr},
        {"method 255", static_cast<TReductionMethod>(255), TDitherStyle::NearestColor, nullptr},
        {"style 7", TReductionMethod::WebCube216, static_cast<TDitherStyle>(7), nullptr},
        {"given palette missing", TReductionMethod::GivenPalette, TDitherStyle::NearestColor, nullptr},
        {"given palette empty", TReductionMethod::GivenPalette, TDitherStyle::NearestColor, CreatePalette({})},
    };
    for (const Case& c : cases) {
        // 500 rows of 1000 are exactly 500000 pixels, and of 1001 they are 500500, so the two
        // widths lie on either side of the limit.
        for (const int width : {1000, 1001}) {
            TBitmap source(width, 500, pf24bit);
            std::unique_ptr<TBitmap> result;
            ASSERT_NO_THROW(result = Reduce(source, c.Method, c.Style, c.Given)) << c.Name;
            EXPECT_TRUE(result->Empty()) << c.Name;
            EXPECT_EQ(result->PixelFormat(), width == 1001 ? pf1bit : pfDevice)
                << c.Name << ": only more than 500000 pixels count as large";
        }
    }
}

TEST(ReduceToPalette, TheBitCountIsForTheOctreeAndAtMostEight) {
    auto source = Noise(8, 8, 2);
    for (const int bits : {9, 32, -1}) {
        EXPECT_EQ(MessageOf<GIFException>([&] {
                      Reduce(*source, TReductionMethod::OctreeColors, TDitherStyle::NearestColor, nullptr, bits);
                  }),
                  InvalidBitCountMessage);
    }
    EXPECT_EQ(Reduce(*source, TReductionMethod::WebCube216, TDitherStyle::NearestColor, nullptr, 24)->Width(), 8)
        << "methods that do not use the bit count ignore it";

    // With 0 bits the bound is 1 << 0 = 1, so each index must be 0; with 3 bits the indices stay
    // below 8.
    for (const int bits : {0, 1, 3}) {
        auto result = Reduce(*source, TReductionMethod::OctreeColors, TDitherStyle::NearestColor, nullptr, bits);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) ASSERT_LT(result->ScanLine(y)[x], 1 << bits) << bits << " bits";
    }
}

TEST(ReduceToPalette, AnImageWithoutPixelsIsRefusedByTheRowWriter) {
    TBitmap source(0, 5, pf24bit);
    EXPECT_EQ(MessageOf<GIFException>([&] { Reduce(source, TReductionMethod::OctreeWithSystemColors); }),
              "Invalid image dimensions");
}

TEST(ReduceToPalette, EveryStyleMapsAOnePixelWideImage) {
    // In a row of one pixel the first column is also the last, so a style that passes error
    // sideways has no neighbour to give it to.
    for (int style = 0; style <= 6; ++style) {
        auto source = Noise(1, 9, 3);
        auto result = Reduce(*source, TReductionMethod::SystemGrays4, static_cast<TDitherStyle>(style));
        ASSERT_EQ(result->Width(), 1) << style;
        ASSERT_EQ(result->Height(), 9) << style;
        for (int y = 0; y < 9; ++y) EXPECT_LT(result->ScanLine(y)[0], 4) << style;
    }
}

// The nearest-colour rows skip the ditherer; they must settle the lookup's cache exactly as a
// pixel-by-pixel serpentine walk does, or the coarse cache would give other answers.
TEST(ReduceToPalette, NearestColourMatchesAPixelByPixelSerpentineWalk) {
    auto source = Noise(50, 40, 4, 6);
    auto palette =
        CreatePalette({{0, 0, 0, 0}, {255, 255, 255, 0}, {120, 40, 200, 0}, {30, 160, 90, 0}, {250, 120, 10, 0}});
    auto result = Reduce(*source, TReductionMethod::GivenPalette, TDitherStyle::NearestColor, palette);
    // A new lookup, so that its cache fills only from this walk; one already used could answer
    // from cells settled in another order.
    TFastColorLookup lookup(palette);
    TDitherEngine ditherer(50, lookup);
    int differences = 0;
    for (int y = 0; y < 40; ++y) {
        // MapPixel moves the column on, so the loop ends when it runs off either side: at 50 going
        // right, at -1 going left. EndRow then turns the walk round for the next row.
        for (int x = ditherer.Column(); x >= 0 && x < 50; x = ditherer.Column()) {
            const uint8_t* p = source->ScanLine(y) + 3 * x;
            uint8_t r, g, b;
            differences += ditherer.MapPixel(p[2], p[1], p[0], r, g, b) != result->ScanLine(y)[x];
        }
        ditherer.EndRow();
    }
    EXPECT_EQ(differences, 0);
}

TEST(ReduceToPalette, FloydSteinbergRunsThroughTheDriver) {
    TBitmap grey(3, 2, pf24bit);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) grey.SetPixel(x, y, RGBColor(128, 128, 128));
    auto result = Reduce(grey, TReductionMethod::BlackAndWhite, TDitherStyle::FloydSteinberg);
    const uint8_t* row = result->ScanLine(0);
    // 128 is nearer to 255, so the first pixel is white with an error of -127. Seven sixteenths of
    // that, about -56, bring the second to about 72, which is black, and its error lifts the third
    // to about 160, white again.
    EXPECT_EQ(std::vector<int>(row, row + 3), (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(result->Palette()->ColorOf(1), clWhite);
}

}  // namespace zandrel
