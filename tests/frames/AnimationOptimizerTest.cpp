// The animation optimiser as a program calls it: a document in, the same pictures out in fewer bytes.
#include <gtest/gtest.h>

#include <algorithm>

// Before the library's headers, as the system header it includes on Windows renames some of their
// names (LoadBitmap) by its macros, the same way in all of them.
#include "tests/OneProcessor.h"

#include "frames/AnimationOptimizer.h"
#include "platform/Bitmap.h"
#include "platform/Streams.h"
#include "tests/MessageOf.h"
#include "tests/frames/HandBuiltFrames.h"
#include "tests/gif/GIFTestBytes.h"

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

// Frames of many sizes changing a busy picture in places: transparent or not, disposed in each way,
// some with a table of their own (wider than the global one, or with the transparent entry past a
// power of two, which a choice may drop). Made from a seeded generator, the same every time; large
// enough that the choices of the later frames and the passes frame by frame are shared out.
void Busy(TGIFImage& document) {
    constexpr int W = 320, H = 240;
    std::vector<TColor> palette;
    for (int k = 0; k < 16; ++k)
        palette.push_back(
            RGBColor(static_cast<uint8_t>(k * 16), static_cast<uint8_t>(255 - k * 13), static_cast<uint8_t>(k * k)));
    for (TColor c : palette) document.GlobalColorTable().Add(c);
    document.SetScreenWidth(W);
    document.SetScreenHeight(H);
    uint32_t seed = 2027;
    const auto random = [&](uint32_t below) { return ((seed = seed * 1664525u + 1013904223u) >> 16) % below; };
    const auto background = [](int x, int y) { return static_cast<uint8_t>((x * 3 + y * y + x * y / 5) % 12); };
    for (int k = 0; k < 80; ++k) {
        const int w = k == 0 ? W : 8 + static_cast<int>(random(W - 8)),
                  h = k == 0 ? H : 4 + static_cast<int>(random(H - 4));
        const int left = static_cast<int>(random(static_cast<uint32_t>(W - w + 1))),
                  top = static_cast<int>(random(static_cast<uint32_t>(H - h + 1)));
        std::vector<TColor> local;
        int transparent = k % 3 == 1 ? 15 : -1;
        if (k % 7 == 3) {
            // Wider than the global table: 32 colours.
            local = palette;
            for (int c = 0; c < 16; ++c)
                local.push_back(RGBColor(static_cast<uint8_t>(c), 7, static_cast<uint8_t>(200 - c)));
        } else if (k % 5 == 2) {
            // The transparent colour past 16.
            local = palette;
            local.push_back(RGBColor(1, 2, 3));
            transparent = 16;
        }
        std::vector<uint8_t> pixels(static_cast<size_t>(w * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t r = random(10);
                uint8_t& p = pixels[static_cast<size_t>(y * w + x)];
                p = r < 6 ? background(left + x, top + y) : static_cast<uint8_t>(12 + r % 4);
                if (transparent >= 0 && r == 9) p = static_cast<uint8_t>(transparent);
            }
        AddPlannedFrame(document, TFramePlan(left, top, w, h, pixels, local, transparent, k % 4, 5));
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

// The document optimised and written, with what it showed before and after where asked.
TBytes OptimisedFile(TGIFImage& document, std::vector<TShownPicture>* before = nullptr,
                     std::vector<TShownPicture>* after = nullptr) {
    if (before) *before = TimelineOf(document);
    OptimizeAnimation(document);
    if (after) *after = TimelineOf(document);
    TMemoryStream out;
    document.SaveToStream(out);
    return out.Data();
}

// Each frame's choice is shared out to one of the processors the process may use: on one processor
// or on many, and over repeated rounds, the file comes out the same and shows the same.
TEST(OptimizeAnimation, OneProcessorOrManyWriteTheSameBytes) {
    const auto optimised = [](std::vector<TShownPicture>* before, std::vector<TShownPicture>* after) {
        TGIFImage document;
        Busy(document);
        return OptimisedFile(document, before, after);
    };
    TBytes alone;
    {
        TOneProcessor one;
        ASSERT_TRUE(one.Narrowed());
        alone = optimised(nullptr, nullptr);
    }
    std::vector<TShownPicture> before, after;
    EXPECT_EQ(optimised(&before, &after), alone);
    EXPECT_EQ(after, before);
    for (int round = 0; round < 3; ++round) EXPECT_EQ(optimised(nullptr, nullptr), alone) << "round " << round;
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

// A picture that repeats a stretch of noise, coded without clearing: smaller than our encoder codes
// it. Frame 0 shows it with a local table, or the global one; frame 1 changes a small block over it.
struct TNeverCleared {
    static constexpr uint8_t W = 240, H = 250;
    TBytes Data, Table, File;
    explicit TNeverCleared(bool local) {
        std::vector<uint8_t> noise(1500), pixels(W * H);
        uint32_t seed = 12345;
        for (uint8_t& p : noise) p = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 28);
        for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = noise[k % noise.size()];
        Data = ImageData(4, CodesWithoutClearing(4, pixels));
        for (int k = 0; k < 16; ++k)
            Table = Table + TBytes{static_cast<uint8_t>(k * 16), static_cast<uint8_t>(255 - k * 9), 60};
        const TBytes screen =
            local ? ScreenWithTwoColors(W, H) : TBytes{'G', 'I', 'F', '8', '9', 'a', W, 0, H, 0, 0x83, 0, 0} + Table;
        File = screen + ControlBlock(0, 10, 0) + Descriptor(0, 0, W, H, local ? 0x83 : 0) + (local ? Table : TBytes{}) +
               Data + ControlBlock(0, 10, 0) + Descriptor(10, 10, 4, 2) + LiteralImageData({1, 1, 1, 1, 1, 1, 1, 1}) +
               Trailer;
    }
};

TBytes Optimised(const TBytes& file, bool keep, std::vector<TShownPicture>* before = nullptr,
                 std::vector<TShownPicture>* after = nullptr) {
    TGIFImage document;
    TGIFReadOptions options = document.ReadOptions;
    options.KeepImageData = keep;
    TMemoryStream in(file);
    document.LoadFromStream(in, options);
    return OptimisedFile(document, before, after);
}

bool Holds(const TBytes& file, const TBytes& part) {
    return std::search(file.begin(), file.end(), part.begin(), part.end()) != file.end();
}

TEST(OptimizeAnimation, AFrameTheStepsMakeLargerKeepsItsOwnEncoding) {
    // With the global table, sorting renumbers it: the frame's data holds only with the file's table,
    // which comes back with it.
    for (const bool local : {true, false}) {
        SCOPED_TRACE(local ? "local table" : "global table");
        const TNeverCleared input(local);
        const TBytes encoded = Optimised(input.File, false);
        std::vector<TShownPicture> before, after;
        const TBytes kept = Optimised(input.File, true, &before, &after);
        EXPECT_FALSE(Holds(encoded, input.Data));
        EXPECT_FALSE(Holds(encoded, input.Table));
        EXPECT_TRUE(Holds(kept, input.Data));
        EXPECT_TRUE(Holds(kept, input.Table));
        EXPECT_LT(kept.size(), encoded.size());
        EXPECT_LE(kept.size(), input.File.size());
        EXPECT_EQ(after, before);
    }
}

TEST(OptimizeAnimation, FramesTheStepsChangeShowTheSameWithTheirDataKept) {
    // Every frame of the recording is merged and cropped: none may go back to data of its old pixels.
    TGIFImage document;
    Recording(document);
    TMemoryStream file;
    document.SaveToStream(file);
    std::vector<TShownPicture> before, after;
    const TBytes kept = Optimised(file.Data(), true, &before, &after);
    EXPECT_EQ(after, before);
    EXPECT_EQ(kept, Optimised(file.Data(), false));
    TGIFImage again;
    TMemoryStream in(kept);
    again.LoadFromStream(in);
    EXPECT_EQ(TimelineOf(again), before);
}

}  // namespace

}  // namespace zandrel
