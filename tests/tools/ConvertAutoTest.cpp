// zgif convert's default reduction: a true-colour picture whose colours fit one table keeps them
// exactly; one with more is reduced as the converter reduces it.
#include <gtest/gtest.h>

#include "colour/ColorReduction.h"
#include "colour/PaletteChoice.h"
#include "frames/GIFImage.h"
#include "platform/Bitmap.h"
#include "tests/TempFolder.h"
#include "tests/tools/ZgifTestSupport.h"

namespace zandrel {

namespace {

// colours distinct colours, many a step apart (which a coarse lookup merges), as 32- or 24-bit BMP.
std::vector<TColor> WritePicture(const std::string& path, int colours, TPixelFormat format) {
    // This size gives 640 pixels, so every colour appears at least once as long as colours is at
    // most 640.
    TBitmap bitmap(32, 20, format);
    std::vector<TColor> pixels;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 32; ++x) {
            const int n = (y * 32 + x) % colours;
            // Red and green alone keep the colours distinct, since n % 16 and n / 16 together fix
            // n; blue wraps past 255. For n = 100 the colour is 68, 70, 44, because 300 loses 256.
            const TColor c = RGBColor(static_cast<uint8_t>(64 + n % 16), static_cast<uint8_t>(64 + n / 16),
                                      static_cast<uint8_t>(n * 3));
            bitmap.SetPixel(x, y, c);
            pixels.push_back(c);
        }
    bitmap.SaveToFile(path);
    return pixels;
}

// Looks up each index of the first frame in its active table, row by row as WritePicture lists its
// pixels, so the two lists compare pixel by pixel whatever order the table's entries have.
std::vector<TColor> ColoursOf(const std::string& gif) {
    TGIFImage document;
    document.LoadFromFile(gif);
    TGIFSubImage& frame = *document.Images().Frame(0);
    std::vector<TColor> colours;
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) colours.push_back(frame.ActiveColorTable().ColorAt(frame.Pixel(x, y)));
    return colours;
}

}  // namespace

// A GIF colour table holds at most 256 entries, so 256 colours is the last count one table can
// keep exactly. The last case would fit with its 111 colours, yet the method asked for must still
// change at least one pixel.
TEST(ZgifConvert, AutoMethodKeepsPicturesOfAtMost256ColoursExact) {
    const struct {
        const char* name;
        int colours;
        TPixelFormat format;
        std::vector<std::string> options;
        bool exact;
    } cases[] = {
        {"111 colours, 32 bits", 111, pf32bit, {}, true},
        {"256 colours, 24 bits", 256, pf24bit, {"--method", "auto"}, true},
        {"257 colours are reduced", 257, pf24bit, {}, false},
        {"the converter's method as asked", 111, pf32bit, {"--method", "8"}, false},
    };
    TTempFolder folder;
    for (const auto& c : cases) {
        const std::string bmp = folder.Path("in.bmp"), gif = folder.Path("out.gif");
        const std::vector<TColor> pixels = WritePicture(bmp, c.colours, c.format);
        std::vector<std::string> args{"convert", bmp, gif};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const TZgifRun run = RunTool(args);
        ASSERT_EQ(run.Status, ZgifOk) << c.name << ": " << run.Err;
        EXPECT_EQ(ColoursOf(gif) == pixels, c.exact) << c.name;
    }
}

TEST(ZgifConvert, AColourCountReducesABitmapOnceFromItsOwnColours) {
    TTempFolder folder;
    const std::string bmp = folder.Path("in.bmp"), gif = folder.Path("out.gif");
    const std::vector<TColor> pixels = WritePicture(bmp, 640, pf24bit);
    const TZgifRun run = RunTool({"convert", bmp, gif, "--colors", "16"});
    ASSERT_EQ(run.Status, ZgifOk) << run.Err;
    TColourHistogram histogram;
    std::vector<uint32_t> truth;
    for (TColor c : pixels) {
        // Packs the colour as 0xRRGGBB, which the shifts below take apart again: 68, 70, 44
        // becomes 0x44462C.
        truth.push_back(static_cast<uint32_t>(RedOf(c)) << 16 | static_cast<uint32_t>(GreenOf(c)) << 8 | BlueOf(c));
        ++histogram[truth.back()];
    }
    const std::vector<uint32_t> palette = ChoosePalette(histogram, 16);
    std::vector<uint8_t> indices(truth.size());
    // The size must match the one in WritePicture. The command is given no --dither, so the lists
    // agree only if it too maps each pixel to the nearest colour.
    MapToPalette(truth.data(), 32, 20, palette, TDitherStyle::NearestColor, indices.data());
    std::vector<TColor> expected;
    for (uint8_t i : indices)
        expected.push_back(RGBColor(uint8_t(palette[i] >> 16), uint8_t(palette[i] >> 8), uint8_t(palette[i])));
    EXPECT_EQ(ColoursOf(gif), expected) << "the 16 colours chosen from the picture's own, not from a reduced table";
}

}  // namespace zandrel
