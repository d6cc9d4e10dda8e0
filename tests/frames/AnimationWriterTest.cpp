// RGBA pictures written as an animation read back, composed, as the same pictures: alpha below 128
// transparent, colours exact where they fit one table and close where they had to be reduced.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "frames/AnimationWriter.h"
#include "frames/ComposedFrames.h"
#include "frames/GIFImage.h"
#include "gif/GIFException.h"
#include "tests/MessageOf.h"

namespace zandrel {

namespace {

using TPicture = std::vector<uint8_t>;
using TPainter = std::function<void(int frame, int x, int y, uint8_t* rgba)>;

// Builds one RGBA picture row by row, four bytes a pixel, and hands the painter a pointer to the
// bytes of each pixel. The vector starts at zero, so a pixel the painter left alone would be
// transparent black.
TPicture Picture(int width, int height, int frame, const TPainter& paint) {
    TPicture picture(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) paint(frame, x, y, &picture[(static_cast<size_t>(y) * width + x) * 4]);
    return picture;
}

void Set(uint8_t* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    p[0] = r;
    p[1] = g;
    p[2] = b;
    p[3] = a;
}

// Composes every frame of a written file and copies its pixels out. When a delay list is given,
// the frames' delays are appended to it in the same order; the list is not cleared first.
std::vector<TPicture> ReadBack(const std::vector<uint8_t>& bytes, std::vector<int>* delays = nullptr) {
    std::vector<TPicture> pictures;
    for (const TComposedFrame& f : ComposedFramesOfMemory(bytes.data(), bytes.size())) {
        pictures.push_back(f.Rgba);
        if (delays) delays->push_back(f.Delay);
    }
    return pictures;
}

// The largest difference of one colour component over the opaque pixels; -1 when alpha differs
// (below 128 written must read as 0, 128 and above as 255).
int Difference(const TPicture& written, const TPicture& read) {
    // Starting from 0 means that a wholly transparent picture that read back transparent counts as
    // exact. The loop runs over the written picture, so the read one must be at least as large.
    int most = 0;
    for (size_t p = 0; p < written.size(); p += 4) {
        const bool opaque = written[p + 3] >= 128;
        if (read[p + 3] != (opaque ? 255 : 0)) return -1;
        // The colour under a transparent pixel is free to change, so it does not count.
        if (!opaque) continue;
        for (int c = 0; c < 3; ++c) most = std::max(most, std::abs(written[p + c] - read[p + c]));
    }
    return most;
}

}  // namespace

TEST(AnimationWriter, PicturesReadBackAsWritten) {
    struct TCase {
        const char* Name;
        int Frames;
        TPainter Paint;
        int MostDifference;  // 0: exact
        std::optional<TReductionMethod> Method = std::nullopt;
    };
    const TCase cases[] = {
        {"opaque frames, a square moving", 4,
         [](int f, int x, int y, uint8_t* p) {
             // The square is 4 x 4 and moves two columns a frame: columns 0 to 3 in frame 0, 6 to
             // 9 in frame 3. The place it leaves must show the other colour again.
             const bool square = x >= 2 * f && x < 2 * f + 4 && y >= 2 && y < 6;
             Set(p, square ? 200 : 10, 40, square ? 30 : 90, 255);
         },
         0},
        {"holes opening where the frame before was opaque", 3,
         [](int f, int x, int y, uint8_t* p) {
             // The holes lie on every second, third, then fourth diagonal. Pixel (3, 0) is opaque
             // in frame 0 (3 % 2 = 1) and a hole in frame 1 (3 % 3 = 0), so the earlier pixel must
             // be cleared there. At most 204 of the 272 pixels are opaque in a frame, which lets
             // the colours stay exact.
             const bool hole = (x + y) % (f + 2) == 0;
             Set(p, static_cast<uint8_t>(x * 20), static_cast<uint8_t>(y * 20), 77, hole ? 0 : 255);
         },
         0},
        {"alpha on both sides of 128, colours under transparency ignored", 2,
         [](int f, int x, int y, uint8_t* p) {
             // Alpha climbs by 32 a column and wraps: column 3 has 100 and reads as transparent,
             // column 4 has 132 and reads as opaque, column 8 has 260 - 256 = 4. Eight opaque
             // columns of 16 rows give 128 colours, few enough for one table.
             Set(p, static_cast<uint8_t>(x * 31 + f), 5, static_cast<uint8_t>(y * 13),
                 static_cast<uint8_t>(x * 32 + 4));
         },
         0},
        {"all transparent then opaque", 2,
         [](int f, int x, int, uint8_t* p) { Set(p, 1, 2, static_cast<uint8_t>(x), f == 0 ? 0 : 200); }, 0},
        {"every grey and a transparent pixel: the full table gives up its least used entry", 2,
         [](int f, int x, int y, uint8_t* p) {
             // The index i runs from 0 to 271. The first 256 pixels use each grey once, the rest
             // repeat 255 - f, and one of those (260 or 265) is transparent. That asks for 257
             // entries, so one grey must move to a neighbour, which is why a difference of 1 is
             // allowed.
             const int i = y * 17 + x;
             const auto grey = static_cast<uint8_t>(i < 256 ? i : 255 - f);
             Set(p, grey, grey, grey, i == 260 + 5 * f ? 0 : 255);
         },
         1, TReductionMethod::GrayRamp256},
        {"more colours than a table holds", 2,
         [](int f, int x, int y, uint8_t* p) {
             // Column 16 wraps to red 0, so a frame has 16 x 16 = 256 colours. Blue is 128 in the
             // first frame and 188 in the second, which makes 512 over the animation.
             Set(p, static_cast<uint8_t>(x * 16), static_cast<uint8_t>(y * 16), static_cast<uint8_t>(128 + 60 * f),
                 255);
         },
         24},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<TPicture> pictures;
        for (int f = 0; f < c.Frames; ++f) pictures.push_back(Picture(17, 16, f, c.Paint));
        // Indexed by the optimize flag: 0 is the plain file, 1 the optimised one.
        size_t sizes[2] = {};
        for (bool optimize : {false, true}) {
            SCOPED_TRACE(optimize ? "optimised" : "plain");
            TAnimationWriteOptions options;
            options.Optimize = optimize;
            options.Method = c.Method;
            TAnimationWriter writer(options);
            // Each frame gets its own delay, 7, 8 and so on, so a delay that ends up on the wrong
            // frame is noticed.
            for (int f = 0; f < c.Frames; ++f) writer.AddFrame(pictures[f].data(), 17, 16, 7 + f);
            const std::vector<uint8_t> bytes = writer.SaveToMemory();
            sizes[optimize] = bytes.size();
            std::vector<int> delays;
            const std::vector<TPicture> read = ReadBack(bytes, &delays);
            // The loop below indexes the read pictures by frame, so a wrong count has to end the
            // test here.
            ASSERT_EQ(read.size(), pictures.size());
            for (int f = 0; f < c.Frames; ++f) {
                EXPECT_EQ(delays[f], 7 + f);
                const int difference = Difference(pictures[f], read[f]);
                // The alpha mismatch value of -1 would pass the upper limit below, so it needs a
                // check of its own.
                EXPECT_GE(difference, 0) << "frame " << f << ": alpha";
                EXPECT_LE(difference, c.MostDifference) << "frame " << f;
            }
            TGIFImage document;
            TMemoryStream stream(bytes);
            document.LoadFromStream(stream);
            // The options leave the loop count at its default. Reading 0 rather than -1 shows that
            // a loop block was written, and 0 means repeating for ever.
            EXPECT_EQ(LoopCountOf(document), 0);
        }
        EXPECT_LE(sizes[1], sizes[0]) << "optimising never makes the file larger";
    }
}

TEST(AnimationWriter, OptionsAndRefusals) {
    const TPicture grey = Picture(3, 2, 0, [](int, int x, int, uint8_t* p) { Set(p, 100, 100, 100, 255); });
    const TPicture other =
        Picture(3, 2, 0, [](int, int x, int, uint8_t* p) { Set(p, 0, static_cast<uint8_t>(x), 0, 255); });

    // No loop block when asked for none, or for a single frame.
    for (const auto& [loop, frames, expected] : {std::tuple{-1, 2, -1}, std::tuple{3, 2, 3}, std::tuple{0, 1, -1}}) {
        TAnimationWriteOptions options;
        options.LoopCount = loop;
        TAnimationWriter writer(options);
        for (int f = 0; f < frames; ++f) writer.AddFrame((f ? other : grey).data(), 3, 2, 0);
        EXPECT_EQ(LoopCountOf(writer.Document()), expected) << loop << " " << frames;
    }

    // A fixed palette is used when asked for: black and white.
    TAnimationWriteOptions blackAndWhite;
    blackAndWhite.Method = TReductionMethod::BlackAndWhite;
    TAnimationWriter mono(blackAndWhite);
    mono.AddFrame(grey.data(), 3, 2, 0);
    const std::vector<TPicture> read = ReadBack(mono.SaveToMemory());
    ASSERT_EQ(read.size(), 1u);
    // Grey 100 may go to either end, so both are accepted; only a value in between shows that the
    // palette was not used.
    EXPECT_TRUE(read[0][0] == 0 || read[0][0] == 255) << int{read[0][0]};

    // The order matters: the save must come while there are no frames, and the first accepted
    // frame then fixes the size at 3 x 2 for the refusals after it.
    TAnimationWriter writer;
    EXPECT_EQ(MessageOf([&] { writer.SaveToMemory(); }), "No frames to write");
    writer.AddFrame(grey.data(), 3, 2, 0);
    // 2 x 3 has as many pixels as 3 x 2, so comparing the pixel counts alone would let it through.
    EXPECT_EQ(MessageOf([&] { writer.AddFrame(grey.data(), 2, 3, 0); }), "Frame size differs from the first frame");
    // A GIF delay is a 16-bit field, so 65536 is the first value that does not fit.
    EXPECT_EQ(MessageOf([&] { writer.AddFrame(grey.data(), 3, 2, 65536); }), "Frame delay out of range");
    // A zero width also differs from the first frame; the message shows that the size limits are
    // checked before that comparison.
    EXPECT_EQ(MessageOf([&] { writer.AddFrame(grey.data(), 0, 2, 0); }), "Image is too large for a GIF frame");
    // The refused calls must leave no frame behind.
    EXPECT_EQ(writer.FrameCount(), 1);
    TAnimationWriteOptions badBits;
    badBits.Method = TReductionMethod::OctreeColors;
    badBits.BitCount = 9;
    // Options are checked by the constructor, before a frame is given: 9 bits would mean 512
    // colours, and a GIF table holds 256.
    EXPECT_THROW(TAnimationWriter{badBits}, GIFException);

    // A frame added after a save: the frame before it is cleared where the new one is transparent.
    const TPicture holed = Picture(3, 2, 0, [](int, int x, int, uint8_t* p) { Set(p, 9, 9, 9, x == 1 ? 0 : 255); });
    TAnimationWriter growing;
    growing.AddFrame(grey.data(), 3, 2, 0);
    EXPECT_EQ(ReadBack(growing.SaveToMemory()).size(), 1u);
    // Only the middle column is transparent. If the first frame were left in place, its grey would
    // show through there and the comparison would answer -1.
    growing.AddFrame(holed.data(), 3, 2, 0);
    const std::vector<TPicture> grown = ReadBack(growing.SaveToMemory());
    ASSERT_EQ(grown.size(), 2u);
    EXPECT_EQ(Difference(grey, grown[0]), 0);
    EXPECT_EQ(Difference(holed, grown[1]), 0);

    // A file is written whole or not at all.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "zandrel-writer-test.gif";
    // This writer still holds the single grey frame accepted above, in spite of the saves and
    // refusals around it.
    writer.SaveToFile(path.string());
    EXPECT_EQ(ReadBack(writer.SaveToMemory()).size(), 1u);
    EXPECT_EQ(std::filesystem::file_size(path), writer.SaveToMemory().size());
    std::filesystem::remove(path);
}

}  // namespace zandrel
