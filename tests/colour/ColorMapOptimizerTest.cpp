/*
 * Runs OptimizeColorMaps on small GIF documents built in memory and checks the merged global table
 * together with the rewritten pixels. The fixture holds the document, collects its warnings and
 * adds one-row frames with the tables the tests give. A test adds its frames, may mark one index
 * transparent, then optimizes once and reads the results back. The merged table is ordered by
 * falling use, so the pixel lists decide the expected colours and indices.
 */
#include <gtest/gtest.h>

#include <vector>

#include "frames/GIFImage.h"

namespace zandrel {

namespace {

struct TOptimizerFixture {
    TGIFImage Document;
    std::vector<std::string> Warnings;
    TOptimizerFixture() {
        // The handler captures this, so a fixture has to stay where it was constructed; a moved
        // one would still report into the old object.
        Document.WarningHandler = [this](TObject*, int, const std::string& message) { Warnings.push_back(message); };
    }
    // A frame of one row with its own table (none when colors is empty).
    TGIFSubImage* AddFrame(const std::vector<TColor>& colors, const std::vector<uint8_t>& pixels) {
        // The document takes ownership of the frame, so the returned pointer is valid only while
        // the fixture lives.
        TGIFSubImage* frame = Document.AddFrame(std::make_unique<TGIFSubImage>(&Document));
        // The width is 16 bits, which limits a row to 65535 pixels; the longest one here has 300 +
        // 299 + ... + 151 = 33825.
        frame->ChangeGeometry(0, 0, static_cast<uint16_t>(pixels.size()), pixels.empty() ? 0 : 1);
        if (!pixels.empty()) std::copy(pixels.begin(), pixels.end(), frame->ScanLine(0));
        // Colours go in as listed, so pixel value v stands for colors[v].
        for (TColor c : colors) frame->LocalColorTable().Add(c);
        return frame;
    }
    static TGIFGraphicControlExtension* MakeTransparent(TGIFSubImage* frame, int index) {
        auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
        TGIFGraphicControlExtension* gce = control.get();
        // Ownership moves to the frame but the object stays put, so gce can still be used to set
        // the flag and index.
        frame->Extensions().Add(std::move(control));
        gce->SetTransparencyFlag(true);
        gce->SetTransparentIndex(index);
        return gce;
    }
    std::vector<TColor> Global() {
        std::vector<TColor> colors;
        for (int i = 0; i < Document.GlobalColorTable().EntryCount(); ++i)
            colors.push_back(Document.GlobalColorTable().ColorAt(i));
        return colors;
    }
    static std::vector<uint8_t> Pixels(const TGIFSubImage* frame) {
        return {frame->Pixels(), frame->Pixels() + frame->DataSize()};
    }
};

constexpr TColor Red = RGBColor(255, 0, 0), Green = RGBColor(0, 255, 0), Blue = RGBColor(0, 0, 255);

TEST(ColorMapOptimizer, OrdersByUseAndEmptiesLocalTables) {
    TOptimizerFixture f;
    // Index 3 occurs three times and index 1 twice, so green becomes entry 0 and red entry 1.
    // Black and white have no pixels and drop out.
    TGIFSubImage* frame = f.AddFrame({clBlack, Red, clWhite, Green}, {1, 3, 3, 3, 1});
    f.Document.OptimizeColorMaps();
    EXPECT_EQ(f.Global(), (std::vector<TColor>{Green, Red}));
    EXPECT_TRUE(f.Document.GlobalColorTable().SortedByUse());
    EXPECT_EQ(frame->LocalColorTable().EntryCount(), 0);
    EXPECT_EQ(TOptimizerFixture::Pixels(frame), (std::vector<uint8_t>{1, 0, 0, 0, 1}));
}

TEST(ColorMapOptimizer, EqualColoursOfDifferentTablesBecomeOneEntry) {
    TOptimizerFixture f;
    // Red is entry 1 here and entry 0 in the second frame. Its uses add up to 2 + 2 = 4, which
    // puts it first, and both frames must then point at index 0.
    TGIFSubImage* a = f.AddFrame({Blue, Red}, {1, 1, 0});
    TGIFSubImage* b = f.AddFrame({Red, Green}, {0, 0, 1});
    f.Document.OptimizeColorMaps();
    // Blue and green tie at one use each; the table sort leaves green first.
    EXPECT_EQ(f.Global(), (std::vector<TColor>{Red, Green, Blue}));
    EXPECT_EQ(TOptimizerFixture::Pixels(a), (std::vector<uint8_t>{0, 0, 2}));
    EXPECT_EQ(TOptimizerFixture::Pixels(b), (std::vector<uint8_t>{0, 0, 1}));
}

// 300 used colours in two frames: the most used 256 (or 255 and the transparent entry) stay, the rest
// take the kept colour whose component sum is nearest.
TEST(ColorMapOptimizer, ColoursBeyondTheTableTakeTheNearestKeptOne) {
    for (bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "with transparency" : "opaque");
        TOptimizerFixture f;
        std::vector<TGIFSubImage*> frames;
        // Two frames are needed because 8-bit pixels cannot address 300 colours in one table.
        for (int half = 0; half < 2; ++half) {
            std::vector<TColor> colors;
            std::vector<uint8_t> pixels;
            for (int i = 0; i < 150; ++i) {
                const int n = half * 150 + i;  // colour n is used 300 - n times: colour 0 most
                // The halves add up to n again, so every colour is distinct and has component sum
                // n: colour 299 is (149, 150, 0).
                colors.push_back(RGBColor(static_cast<uint8_t>(n / 2), static_cast<uint8_t>(n - n / 2), 0));
                pixels.insert(pixels.end(), static_cast<size_t>(300 - n), static_cast<uint8_t>(i));
            }
            // White gets index 150 and a single pixel, the very last of the second frame; that
            // index is made transparent below.
            if (transparent && half == 1) {
                colors.push_back(clWhite);
                pixels.push_back(150);
            }
            frames.push_back(f.AddFrame(colors, pixels));
        }
        if (transparent) TOptimizerFixture::MakeTransparent(frames[1], 150);
        f.Document.OptimizeColorMaps();
        const auto global = f.Global();
        const size_t kept = transparent ? 255 : 256;
        ASSERT_EQ(global.size(), 256u);
        for (size_t n = 0; n < kept; ++n)
            EXPECT_EQ(global[n], RGBColor(static_cast<uint8_t>(n / 2), static_cast<uint8_t>(n - n / 2), 0));
        if (transparent) {
            // The reserved entry comes last and is black, although the transparent colour was
            // white in the local table.
            EXPECT_EQ(global[255], clBlack);
            EXPECT_EQ(frames[1]->ControlExtension()->TransparentIndex(), 255);
            EXPECT_EQ(frames[1]->Pixels()[frames[1]->DataSize() - 1], 255);
        }
        // Colour 299 (sum 299) is nearest to the last kept colour (sum kept - 1).
        EXPECT_EQ(frames[1]->Pixels()[frames[1]->DataSize() - (transparent ? 2 : 1)], kept - 1);
    }
}

TEST(ColorMapOptimizer, TransparencyWithoutTransparentPixelsIsDropped) {
    TOptimizerFixture f;
    // No pixel uses index 2, so marking it transparent has no visible effect, and the optimizer
    // clears both flag and index.
    TGIFSubImage* frame = f.AddFrame({Red, Green, Blue}, {0, 1, 0});
    TOptimizerFixture::MakeTransparent(frame, 2);
    f.Document.OptimizeColorMaps();
    EXPECT_FALSE(frame->Transparent());
    EXPECT_FALSE(frame->ControlExtension()->TransparencyFlag());
    EXPECT_EQ(frame->ControlExtension()->TransparentIndex(), 0);
    EXPECT_EQ(f.Global(), (std::vector<TColor>{Red, Green})) << "no entry reserved";
}

TEST(ColorMapOptimizer, AnAllTransparentFrameEndsWithOneBlackEntry) {
    TOptimizerFixture f;
    // All pixels are index 1, the transparent one. Neither red nor green counts as used, yet the
    // pixels still need an entry to point at, hence the single black one.
    TGIFSubImage* frame = f.AddFrame({Red, Green}, {1, 1, 1});
    TOptimizerFixture::MakeTransparent(frame, 1);
    f.Document.OptimizeColorMaps();
    EXPECT_EQ(f.Global(), (std::vector<TColor>{clBlack}));
    EXPECT_TRUE(frame->Transparent());
    EXPECT_EQ(frame->ControlExtension()->TransparentIndex(), 0);
    EXPECT_EQ(TOptimizerFixture::Pixels(frame), (std::vector<uint8_t>{0, 0, 0}));
}

TEST(ColorMapOptimizer, FramesWithoutAnyTableAndEmptyFramesAreLeftAlone) {
    TOptimizerFixture f;
    f.AddFrame({}, {});
    // With neither a local nor a global table the values 7 and 9 name no colour, so there is
    // nothing to remap and they must come through unchanged.
    TGIFSubImage* tableless = f.AddFrame({}, {7, 9});
    f.Document.OptimizeColorMaps();
    EXPECT_TRUE(f.Global().empty());
    EXPECT_EQ(TOptimizerFixture::Pixels(tableless), (std::vector<uint8_t>{7, 9}));
}

TEST(ColorMapOptimizer, PixelsOutsideTheirTableWarnAndBecomeTheFirstEntry) {
    TOptimizerFixture f;
    // Indices 5 and 6 lie beyond the two entries and give one warning each. No pixel names red
    // directly, so it survives only because the bad pixels are counted as uses of entry 0.
    TGIFSubImage* frame = f.AddFrame({Red, Green}, {1, 5, 1, 6});
    f.Document.OptimizeColorMaps();
    EXPECT_EQ(f.Warnings, (std::vector<std::string>{"Color not in color table", "Color not in color table"}));
    EXPECT_EQ(f.Global(), (std::vector<TColor>{Red, Green})) << "each bad pixel counts as entry 0";
    EXPECT_EQ(TOptimizerFixture::Pixels(frame), (std::vector<uint8_t>{1, 0, 1, 0}));
}

}  // namespace

}  // namespace zandrel
