// Composed frames are the animation painter's pictures with alpha: painted on two canvases of
// different colours, a pixel that stays the same is the frame's, one that follows the canvas is
// transparent. Checked over the GIF suite and over small documents that reach the painter's odd corners.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "frames/ComposedFrames.h"
#include "gif/GIFApplicationExtension.h"
#include "gif/GIFException.h"
#include "platform/Streams.h"
#include "tests/frames/HandBuiltFrames.h"
#include "tests/frames/PainterPictures.h"
#include "tests/frames/RenderTestFixtures.h"

namespace zandrel {

namespace {

const std::filesystem::path SuiteFolder = std::filesystem::path(ZANDREL_TESTDATA) / "gif-suite";

// Every composed frame against the painter, with a transparent and with a background-coloured
// uncovered area; answers the number of frames.
int ExpectPainterPictures(TGIFImage& document) {
    const auto expected = PainterPicturesWithAlpha(document);
    TColor background = clWhite;
    if (document.GlobalColorTable().EntryCount() > 0) background = document.BackgroundColor();
    const auto onBackground = PainterPictures(document, background);

    size_t k = 0;
    for (const TComposedFrame& frame : ComposedFrames(document)) {
        EXPECT_EQ(frame.Width, document.Width());
        EXPECT_EQ(frame.Height, document.Height());
        if (k >= expected.size()) {
            ADD_FAILURE() << "more frames than the painter painted";
            break;
        }
        EXPECT_TRUE(frame.Rgba == expected[k]) << "picture " << k;
        ++k;
    }
    EXPECT_EQ(k, expected.size());

    TComposeOptions filled;
    filled.Uncovered = TUncoveredArea::BackgroundColor;
    k = 0;
    for (const TComposedFrame& frame : ComposedFrames(document, filled)) {
        if (k >= onBackground.size()) break;
        int wrong = 0;
        for (size_t p = 0; p < onBackground[k].size(); ++p) {
            const uint8_t* px = &frame.Rgba[p * 4];
            wrong += px[3] != 255 || RGBColor(px[0], px[1], px[2]) != onBackground[k][p];
        }
        EXPECT_EQ(wrong, 0) << "picture " << k << " on the background colour";
        ++k;
    }
    EXPECT_EQ(k, onBackground.size());
    return static_cast<int>(expected.size());
}

void SetDisposal(TGIFSubImage* frame, uint8_t disposal, uint16_t delay = 0) {
    TGIFGraphicControlExtension* control = frame->ControlExtension();
    if (!control) {
        auto made = std::make_unique<TGIFGraphicControlExtension>(frame);
        control = made.get();
        frame->Extensions().Add(std::move(made));
    }
    control->SetDisposalMethod(disposal);
    control->SetDelayTime(delay);
}

}  // namespace

TEST(ComposedFrames, PainterPicturesOfTheSuite) {
    if (!std::filesystem::exists(SuiteFolder)) GTEST_SKIP() << "no GIF suite in " << ZANDREL_TESTDATA;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(SuiteFolder)) {
        if (entry.path().extension() != ".gif") continue;
        SCOPED_TRACE(entry.path().filename().string());
        TGIFImage document;
        document.LoadFromFile(entry.path().string());
        EXPECT_EQ(ExpectPainterPictures(document), document.Images().Count());
        ++files;
    }
    EXPECT_GE(files, 10);
}

// Documents of 4 x 2 pixels: each case gives its frames' disposal methods (the last frame keeps 1).
TEST(ComposedFrames, PainterPicturesOfEveryDisposal) {
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Disposals;
    };
    const TCase cases[] = {
        {"none and leave in place", {0, 1, 1}},
        {"restore to background", {2, 2, 1}},
        {"restore to previous", {1, 3, 3}},
        {"restore to previous first", {3, 1, 1}},
        {"restore to previous after background", {2, 3, 1}},
        {"an unknown method with others that restore", {5, 3, 1}},
        {"an unknown method alone", {5, 6, 1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGIFImage document;
        document.SetScreenWidth(4);
        document.SetScreenHeight(2);
        document.GlobalColorTable().Add(Grey);
        // A frame sticking out of the screen, one with an index past its table, one transparent.
        TGIFSubImage* a = AddTestFrame(document, 0, 0, 2, {0, 1, 1, 0}, {Red, Green});
        TGIFSubImage* b = AddTestFrame(document, 1, 1, 3, {0, 5, 0}, {Blue, Red});
        TGIFSubImage* d = AddTestFrame(document, 2, 0, 2, {1, 0, 0, 1}, {Green, Blue}, 0);
        TGIFSubImage* frames[] = {a, b, d};
        for (size_t i = 0; i < c.Disposals.size(); ++i)
            SetDisposal(frames[i], c.Disposals[i], static_cast<uint16_t>(5 * i));
        EXPECT_EQ(ExpectPainterPictures(document), 3);
        int k = 0;
        for (const TComposedFrame& frame : ComposedFrames(document)) {
            EXPECT_EQ(frame.Index, k);
            EXPECT_EQ(frame.Delay, 5 * k);
            ++k;
        }
    }
}

// Other viewers' pictures against the independent composer: every disposal applies and an unknown one
// keeps the frame, frames without pixels are passed over, the control block that governs the frame
// decides, an index past its table shows black. Where the painter reads the file otherwise, its
// pictures differ.
TEST(ComposedFrames, ViewerPicturesAsTheIndependentComposerShowsThem) {
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Disposals;
        bool EmptyBetween;  // a frame without pixels after the first
        bool SecondBlock;   // the second frame has a later control block saying "restore to background"
        bool PainterDiffers;
    };
    const TCase cases[] = {
        {"restore to previous", {1, 3, 3}, false, false, false},
        {"restore to previous first", {3, 1, 1}, false, false, false},
        {"restore to previous after background", {2, 3, 1}, false, false, false},
        {"an unknown method with others that restore", {5, 3, 1}, false, false, true},
        {"an unknown method alone", {5, 6, 1}, false, false, false},
        {"a frame without pixels between", {2, 3, 1}, true, false, true},
        {"a second control block", {1, 1, 1}, false, true, true},
    };
    const auto shown = [](TGIFImage& document, TScreenRules rules) {
        TComposeOptions options;
        options.Rules = rules;
        std::vector<TShownPicture> pictures;
        for (const TComposedFrame& frame : ComposedFrames(document, options)) {
            std::vector<uint32_t> pixels;
            for (size_t p = 0; p < frame.Rgba.size(); p += 4) {
                const uint8_t* px = &frame.Rgba[p];
                pixels.push_back(px[3] ? static_cast<uint32_t>(px[0]) << 16 | static_cast<uint32_t>(px[1]) << 8 | px[2]
                                       : NothingDrawn);
            }
            if (!pictures.empty() && pictures.back().Pixels == pixels)
                pictures.back().Delay += frame.Delay;
            else
                pictures.push_back({pixels, frame.Delay});
        }
        return pictures;
    };
    const auto build = [](TGIFImage& document, const TCase& c, bool empty) {
        document.SetScreenWidth(4);
        document.SetScreenHeight(2);
        document.GlobalColorTable().Add(Grey);
        TGIFSubImage* a = AddTestFrame(document, 0, 0, 2, {0, 1, 1, 0}, {Red, Green});
        if (empty) document.AddFrame(std::make_unique<TGIFSubImage>(&document));
        TGIFSubImage* b = AddTestFrame(document, 1, 1, 3, {0, 5, 0}, {Blue, Red});
        TGIFSubImage* d = AddTestFrame(document, 2, 0, 2, {1, 0, 0, 1}, {Green, Blue}, 0);
        TGIFSubImage* frames[] = {a, b, d};
        for (size_t i = 0; i < c.Disposals.size(); ++i)
            SetDisposal(frames[i], c.Disposals[i], static_cast<uint16_t>(5 * i));
        if (c.SecondBlock) {
            auto later = std::make_unique<TGIFGraphicControlExtension>(b);
            later->SetDisposalMethod(dmBackground);
            b->Extensions().Add(std::move(later));
        }
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGIFImage document, withoutEmpty;
        build(document, c, c.EmptyBetween);
        // (The independent composer shows a frame without pixels for its time; viewers pass it over.)
        build(withoutEmpty, c, false);
        std::vector<TShownPicture> expected = TimelineOf(withoutEmpty);
        for (TShownPicture& picture : expected)
            std::replace(picture.Pixels.begin(), picture.Pixels.end(), NoSuchColour, 0u);
        const std::vector<TShownPicture> viewer = shown(document, TScreenRules::Viewer);
        EXPECT_EQ(viewer, expected);
        EXPECT_EQ(shown(document, TScreenRules::Painter) != viewer, c.PainterDiffers);
    }
}

TEST(ComposedFrames, ReadFromMemoryFileAndStream) {
    TGIFImage document;
    document.SetScreenWidth(2);
    document.SetScreenHeight(1);
    AddTestFrame(document, 0, 0, 1, {0}, {Red});
    AddTestFrame(document, 1, 0, 1, {0}, {Blue});
    TMemoryStream bytes;
    document.SaveToStream(bytes);
    const std::vector<uint8_t> red{255, 0, 0, 255, 0, 0, 0, 0}, both{255, 0, 0, 255, 0, 0, 255, 255};

    const auto pictures = [](TComposedFrames frames) {
        std::vector<std::vector<uint8_t>> out;
        for (const TComposedFrame& f : frames) out.push_back(f.Rgba);
        // A second pass starts from the first frame again.
        size_t again = 0;
        for (const TComposedFrame& f : frames) again += f.Rgba == out.at(again) ? 1 : 0;
        EXPECT_EQ(again, out.size());
        return out;
    };
    const std::vector<std::vector<uint8_t>> expected{red, both};
    EXPECT_EQ(pictures(ComposedFramesOfMemory(bytes.Data().data(), bytes.Data().size())), expected);
    bytes.SetPosition(0);
    EXPECT_EQ(pictures(ComposedFramesOfStream(bytes)), expected);
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "zandrel-composed-test.gif";
    bytes.SaveToFile(path.string());
    EXPECT_EQ(pictures(ComposedFramesOfFile(path.string())), expected);
    std::filesystem::remove(path);

    const std::vector<uint8_t> garbage{'G', 'I', 'F', '8', '9', 'a', 1};
    EXPECT_THROW(ComposedFramesOfMemory(garbage.data(), garbage.size()), GIFException);
}

TEST(ComposedFrames, LoopCountAndLimits) {
    TGIFImage document;
    document.SetScreenWidth(300);
    document.SetScreenHeight(200);
    TGIFSubImage* frame = AddTestFrame(document, 0, 0, 1, {0}, {Red});
    EXPECT_EQ(LoopCountOf(document), -1);
    auto loop = std::make_unique<TGIFAppExtNSLoop>(frame);
    loop->LoopCount = 7;
    frame->Extensions().Add(std::move(loop));
    EXPECT_EQ(LoopCountOf(document), 7);

    // The screen is refused before anything is made for it.
    document.PixelBudget.SetLimit(300 * 200 - 1);
    EXPECT_THROW(TFrameComposer composer(document), GIFException);
    document.PixelBudget.SetLimit(300 * 200);
    TFrameComposer composer(document);
    EXPECT_TRUE(composer.Next());
    EXPECT_FALSE(composer.Next());
}

}  // namespace zandrel
