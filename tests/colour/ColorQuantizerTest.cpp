#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

#include "colour/ColorQuantizer.h"
#include "frames/DIB.h"

namespace {

// A 24-bit bitmap of the colours given row by row.
std::unique_ptr<TBitmap> MakeImage(int width, const std::vector<TColor>& pixels) {
    const int height = static_cast<int>(pixels.size()) / width;
    auto bitmap = std::make_unique<TBitmap>(width, height, pf24bit);
    for (int i = 0; i < static_cast<int>(pixels.size()); ++i) bitmap->SetPixel(i % width, i / width, pixels[i]);
    return bitmap;
}

std::vector<TColor> TableOf(TColorQuantizer& quantizer) {
    uint8_t table[256][4];
    const int count = quantizer.ReadColorTable(table);
    std::vector<TColor> colours;
    for (int i = 0; i < count; ++i) colours.push_back(RGBColor(table[i][2], table[i][1], table[i][0]));
    return colours;
}

std::vector<TColor> Quantize(TBitmap& bitmap, int maxColors) {
    TDIBReader reader(bitmap, pf24bit);
    TColorQuantizer quantizer(maxColors, 8);
    EXPECT_TRUE(quantizer.ScanImage(reader));
    EXPECT_LE(quantizer.LeafCount(), maxColors);
    return TableOf(quantizer);
}

}  // namespace

TEST(ColorQuantizer, ListsColoursByTheirBitPath) {
    auto image = MakeImage(3, {RGBColor(255, 0, 0), RGBColor(0, 0, 255), RGBColor(0, 255, 0), RGBColor(0, 0, 0),
                                  RGBColor(255, 0, 0), RGBColor(1, 0, 0)});
    // (1, 0, 0) shares black's path down to the last bit, so it comes before anything with a high bit set.
    EXPECT_EQ(Quantize(*image, 256), (std::vector<TColor>{RGBColor(0, 0, 0), RGBColor(1, 0, 0), RGBColor(0, 0, 255),
                                                          RGBColor(0, 255, 0), RGBColor(255, 0, 0)}));
}

TEST(ColorQuantizer, FoldsIntoTruncatedMeans) {
    struct Case {
        const char* Name;
        int MaxColors;
        std::vector<TColor> Pixels;
        std::vector<TColor> Table;
    };
    const Case cases[] = {
        {"one colour allowed: all of it in the root", 1,
         {RGBColor(10, 0, 0), RGBColor(11, 0, 1), RGBColor(0, 0, 0), RGBColor(0, 200, 0)},
         {RGBColor(5, 50, 0)}},
        {"one colour in the image", 4, {RGBColor(9, 8, 7), RGBColor(9, 8, 7)}, {RGBColor(9, 8, 7)}},
        {"one colour in the image, one allowed", 1, {RGBColor(9, 8, 7)}, {RGBColor(9, 8, 7)}},
        {"lowest blue bit apart: the level-7 node folds first", 1, {RGBColor(0, 0, 4), RGBColor(0, 0, 5)},
         {RGBColor(0, 0, 4)}},
        // The deepest pending node folds, the one made last first: the white path's single-child node
        // at level 7 folds without gain, then the node holding both near-blacks.
        {"deepest, newest node first", 2, {RGBColor(0, 0, 0), RGBColor(0, 0, 1), RGBColor(255, 255, 255)},
         {RGBColor(0, 0, 0), RGBColor(255, 255, 255)}},
        {"folding follows the order pixels arrive in", 2,
         {RGBColor(0, 0, 0), RGBColor(128, 0, 0), RGBColor(0, 0, 2)},
         {RGBColor(0, 0, 1), RGBColor(128, 0, 0)}},
    };
    for (const Case& c : cases) {
        auto image = MakeImage(static_cast<int>(c.Pixels.size()), c.Pixels);
        EXPECT_EQ(Quantize(*image, c.MaxColors), c.Table) << c.Name;
    }
}

TEST(ColorQuantizer, SumsDoNotOverflowOnLargeImages) {
    // 9 million pixels of 255 sum to more than a signed 32-bit value holds.
    TBitmap white(3000, 3000, pf24bit);
    for (int y = 0; y < white.Height(); ++y) std::fill_n(white.ScanLine(y), 3 * 3000, 0xFF);
    EXPECT_EQ(Quantize(white, 236), (std::vector<TColor>{clWhite}));

    TColorQuantizer quantizer(1, 8);
    quantizer.AddColor(200, 100, 0, int64_t{1} << 40);
    quantizer.AddColor(0, 100, 200, int64_t{1} << 40);
    EXPECT_EQ(TableOf(quantizer), (std::vector<TColor>{RGBColor(100, 100, 100)}));
}

TEST(ColorQuantizer, RunsOfOneColourGiveTheSameTableAsSinglePixels) {
    std::mt19937 random(7);
    std::vector<TColor> pixels;
    while (pixels.size() < 64 * 64) {
        const TColor c = RGBColor(random() & 0xF0, random() & 0xFF, random() & 0x3C);
        for (int n = random() % 5; n >= 0 && pixels.size() < 64 * 64; --n) pixels.push_back(c);
    }
    auto image = MakeImage(64, pixels);
    for (const int colours : {1, 7, 16, 236}) {
        TColorQuantizer single(colours, 8);
        for (const TColor c : pixels) single.AddColor(RedOf(c), GreenOf(c), BlueOf(c));
        EXPECT_EQ(Quantize(*image, colours), TableOf(single)) << colours;
    }
}
