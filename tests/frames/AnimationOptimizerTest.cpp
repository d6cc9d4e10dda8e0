// The animation optimiser as a program calls it: a document in, the same pictures out in fewer bytes.
#include <gtest/gtest.h>

#include "frames/AnimationOptimizer.h"
#include "platform/Bitmap.h"
#include "platform/Streams.h"
#include "tests/MessageOf.h"
#include "tests/frames/HandBuiltFrames.h"

namespace zandrel {

namespace {

int64_t SavedSize(TGIFImage& document) {
    TMemoryStream stream;
    document.SaveToStream(stream);
    return stream.Size();
}

// A busy still background with a small block moving over it, every frame the whole screen and each
// with its own copy of the palette, as screen recorders write them.
void Recording(TGIFImage& document) {
    const std::vector<TColor> palette = {RGBColor(0, 0, 0),     RGBColor(255, 255, 255), RGBColor(200, 0, 0),
                                         RGBColor(0, 160, 0),   RGBColor(0, 0, 220),     RGBColor(90, 90, 90),
                                         RGBColor(250, 200, 0), RGBColor(0, 200, 200)};
    for (TColor c : palette) document.GlobalColorTable().Add(c);
    constexpr int W = 48, H = 32;
    document.SetScreenWidth(W);
    document.SetScreenHeight(H);
    for (int k = 0; k < 6; ++k) {
        std::vector<uint8_t> pixels(W * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) pixels[y * W + x] = static_cast<uint8_t>((x * 3 + y * y + x * y / 7) % 6);
        for (int y = 10; y < 16; ++y)
            for (int x = 4 + 5 * k; x < 12 + 5 * k; ++x) pixels[y * W + x] = 6 + k % 2;
        AddPlannedFrame(document, TFramePlan(0, 0, W, H, pixels, palette, -1, 1, 10));
    }
}

TEST(OptimizeAnimation, ADocumentComesOutSmallerShowingTheSame) {
    TGIFImage document;
    Recording(document);
    const std::vector<TShownPicture> shown = TimelineOf(document);
    const int64_t before = SavedSize(document);
    OptimizeAnimation(document);
    EXPECT_EQ(TimelineOf(document), shown);
    EXPECT_LT(SavedSize(document), before / 2);
    for (int i = 0; i < document.Images().Count(); ++i)
        EXPECT_EQ(document.Images().Frame(i)->LocalColorTable().EntryCount(), 0) << "frame " << i;
}

TEST(OptimizeAnimation, StepsLeftOutLeaveTheirPartAlone) {
    // Without sorting no local table is pooled; without merging no frame turns transparent.
    TGIFImage document;
    Recording(document);
    TAnimationOptimizerOptions options;
    options.Steps = OptimizeOptions::DropRedundant;
    OptimizeAnimation(document, options);
    ASSERT_EQ(document.Images().Count(), 6);
    for (int i = 0; i < document.Images().Count(); ++i) {
        EXPECT_EQ(document.Images().Frame(i)->LocalColorTable().EntryCount(), 8) << "frame " << i;
        EXPECT_FALSE(document.Images().Frame(i)->Transparent()) << "frame " << i;
    }
}

TEST(OptimizeAnimation, AFrameAboveThePixelLimitIsRefusedBeforeAnyWork) {
    TGIFImage document;
    Recording(document);
    const int64_t limit = SetBitmapPixelLimit(48 * 32 - 1);
    const std::string message = MessageOf([&] { OptimizeAnimation(document); });
    SetBitmapPixelLimit(limit);
    EXPECT_EQ(message, "Bitmap image is too large");
    EXPECT_EQ(document.Images().Frame(0)->LocalColorTable().EntryCount(), 8);
}

}  // namespace

}  // namespace zandrel
