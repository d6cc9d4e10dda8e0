// Every GIF of the decoder suite whose first frame covers the logical screen, drawn without animation,
// shows the suite's expected first picture; transparent pixels leave the canvas as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gif/GIFDefaults.h"
#include "platform/Canvas.h"
#include "tests/PamFile.h"
#include "tests/frames/RenderTestFixtures.h"

namespace zandrel {

namespace {

const std::filesystem::path SuiteFolder = std::filesystem::path(ZANDREL_TESTDATA) / "gif-suite";

// A colour no suite picture uses, to see where drawing left the canvas alone.
constexpr TColor Untouched = RGBColor(1, 254, 3);

}  // namespace

TEST(RenderSuite, FirstPictureOfEveryFile) {
    if (!std::filesystem::exists(SuiteFolder)) GTEST_SKIP() << "no GIF suite in " << ZANDREL_TESTDATA;
    const bool savedDisplay = GIFPaletteDisplay;
    GIFPaletteDisplay = false;
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SuiteFolder)) {
        if (entry.path().extension() != ".gif") continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        TGIFImage document;
        document.LoadFromFile(entry.path().string());
        ASSERT_FALSE(document.IsEmpty());
        // Animations have a picture per frame; a still file has one, without a number.
        std::filesystem::path picture = SuiteFolder / "frames-pam" / (name + "-0.pam");
        if (!std::filesystem::exists(picture)) picture = SuiteFolder / "frames-pam" / (name + ".pam");
        const TPam expected = ReadPam(picture.string());
        ASSERT_EQ(expected.Width, document.Width());
        ASSERT_EQ(expected.Height, document.Height());
        ASSERT_EQ(expected.Depth, 4);

        document.DisplayOptions &= static_cast<uint16_t>(~goPlayAnimation);
        auto canvas = FilledBitmap(document.Width(), document.Height(), Untouched);
        canvas->Canvas().Draw(0, 0, document);
        // The converter's road: the document assigned to a bitmap.
        TBitmap assigned;
        assigned.Assign(&document);
        ASSERT_EQ(assigned.Width(), document.Width());

        int wrong = 0, leaked = 0;
        for (int y = 0; y < expected.Height; ++y) {
            for (int x = 0; x < expected.Width; ++x) {
                const uint8_t* p = &expected.Data[(static_cast<size_t>(y) * expected.Width + x) * 4];
                const TColor want = RGBColor(p[0], p[1], p[2]);
                const TColor drawn = canvas->GetPixel(x, y) & 0xFFFFFF;
                if (p[3] == 255) {
                    wrong += drawn != want;
                    wrong += (assigned.GetPixel(x, y) & 0xFFFFFF) != want;
                } else if (p[3] == 0) {
                    leaked += drawn != Untouched;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(leaked, 0) << "transparent pixels must leave the canvas alone";
        ++checked;
    }
    GIFPaletteDisplay = savedDisplay;
    EXPECT_GE(checked, 10) << "the suite's files";
}

}  // namespace zandrel
