// Where the optimizer sends a colour that does not fit in the one table: to the kept colour at the
// smallest sum of absolute component differences, the more used one on a tie.
#include <gtest/gtest.h>

#include <vector>

#include "frames/GIFImage.h"

namespace zandrel {

namespace {

// Frame 1 holds 256 colours: `kept`, the earlier ones used more, then yellows and whites that are far
// from every case, used twice each. Frame 2 holds `dropped` used once, so it is the 257th colour and
// must borrow a kept index.
TColor ColourTakenBy(TColor dropped, const std::vector<TColor>& kept) {
    TGIFImage document;
    std::vector<uint8_t> pixels;
    auto* frame = document.AddFrame(std::make_unique<TGIFSubImage>(&document));
    for (size_t i = 0; i < kept.size(); ++i) {
        frame->LocalColorTable().Add(kept[i]);
        pixels.insert(pixels.end(), 10 - i, static_cast<uint8_t>(i));
    }
    for (int k = 0; frame->LocalColorTable().EntryCount() < 256; ++k) {
        pixels.insert(pixels.end(), 2,
                      static_cast<uint8_t>(frame->LocalColorTable().Add(RGBColor(255, 255, uint8_t(k)))));
    }
    frame->ChangeGeometry(0, 0, static_cast<uint16_t>(pixels.size()), 1);
    std::copy(pixels.begin(), pixels.end(), frame->ScanLine(0));
    auto* other = document.AddFrame(std::make_unique<TGIFSubImage>(&document));
    other->ChangeGeometry(0, 1, 1, 1);
    other->LocalColorTable().Add(dropped);
    document.OptimizeColorMaps();
    return document.GlobalColorTable().ColorAt(other->Pixels()[0]);
}

}  // namespace

TEST(ColorMapNearest, ADroppedColourTakesTheKeptColourAtTheSmallestAbsoluteDistance) {
    const struct {
        const char* name;
        TColor dropped;
        std::vector<TColor> kept;
        TColor expected;
    } cases[] = {
        // Signed differences summed would make green (distance 0) the match for red.
        {"red is not green", RGBColor(255, 0, 0), {RGBColor(0, 255, 0), RGBColor(240, 0, 0)}, RGBColor(240, 0, 0)},
        {"blue is not red", RGBColor(0, 0, 200), {RGBColor(200, 0, 0), RGBColor(0, 30, 200)}, RGBColor(0, 30, 200)},
        {"a tie goes to the more used",
         RGBColor(100, 100, 100),
         {RGBColor(110, 100, 100), RGBColor(100, 90, 100)},
         RGBColor(110, 100, 100)},
    };
    for (const auto& c : cases) EXPECT_EQ(ColourTakenBy(c.dropped, c.kept), c.expected) << c.name;
}

}  // namespace zandrel
