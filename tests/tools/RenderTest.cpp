// zgif render: the composed pictures of hand-built files and of the decoder suite, and failures that
// leave nothing behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/PamFile.h"
#include "tests/TempFolder.h"
#include "tests/tools/ZgifTestSupport.h"

namespace zandrel {

namespace {

// A 24-bit BMP's pixels as 0xRRGGBB, rows top to bottom, read without the library.
struct TBmp24 {
    int Width = 0, Height = 0;
    // Row after row without padding: the pixel at x, y is Pixels[y * Width + x].
    std::vector<uint32_t> Pixels;
};

// Throws std::runtime_error on data it does not take, which ends the running test as a failure.
// Checks come before the pixel loop, so the loop itself reads without bounds checks.
TBmp24 ParseBmp24(const std::vector<uint8_t>& d) {
    // 54 bytes are the 14-byte file header and a 40-byte info header; the fields read below lie
    // inside them.
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') throw std::runtime_error("BMP: no signature");
    if (LittleEndian(d, 28, 2) != 24) throw std::runtime_error("BMP: not 24 bits per pixel");
    TBmp24 bmp;
    const uint32_t offset = LittleEndian(d, 10, 4);
    bmp.Width = static_cast<int32_t>(LittleEndian(d, 18, 4));
    // A BMP with a negative height stores its rows from the top down, a positive one from the
    // bottom up. The sign is kept here to choose the row order later.
    const int32_t height = static_cast<int32_t>(LittleEndian(d, 22, 4));
    bmp.Height = height < 0 ? -height : height;
    // Rows are padded to a multiple of 4 bytes: a width of 3 takes 9 bytes and gives (9 + 3) & ~3
    // = 12, a width of 5 takes 15 and gives 16.
    const size_t stride = (static_cast<size_t>(bmp.Width) * 3 + 3) & ~size_t{3};
    if (offset + stride * static_cast<size_t>(bmp.Height) > d.size()) throw std::runtime_error("BMP: short pixel data");
    for (int y = 0; y < bmp.Height; ++y) {
        // In a bottom-up file of 6 rows, picture row 0 is file row 5.
        const size_t row = static_cast<size_t>(height < 0 ? y : bmp.Height - 1 - y);
        const uint8_t* p = d.data() + offset + stride * row;
        // The file holds blue, green, red, so p[2] goes to the top of 0xRRGGBB. Moving p by 3
        // stays within the row, and the next row starts from its own offset, past the padding.
        for (int x = 0; x < bmp.Width; ++x, p += 3)
            bmp.Pixels.push_back(uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0]);
    }
    return bmp;
}

// Joined by std::filesystem, so the path has the platform's separator and can be compared as text
// with the paths render prints.
std::string Picture(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

// A 3 x 1 screen on green (background index 3): frame 0 red at x = 0, put back to the background
// afterwards; frame 1 white at x = 1 with a transparent second pixel.
std::vector<uint8_t> TwoFrames() {
    TBytes gif = GifStart(3, 1, {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00}, 3);
    TFixtureFrame first;
    first.Pixels = {2};
    // Disposal 2 clears the frame's own area to the background once its time is over, so the red
    // pixel is green again in the second picture.
    first.Blocks.push_back(GraphicControl(2, false, -1, 5));
    AddFrame(gif, first);
    TFixtureFrame second;
    second.Left = 1, second.Width = 2;
    // Index 1 is white; index 0 is the transparent one, so x = 2 keeps the green that was there.
    second.Pixels = {1, 0};
    second.Blocks.push_back(GraphicControl(1, false, 0, 5));
    AddFrame(gif, second)({0x3B});
    return gif.Data;
}

constexpr uint32_t R = 0xFF0000, G = 0x00FF00, W = 0xFFFFFF;

}  // namespace

TEST(ZgifRender, PicturesAfterEachFrameComposedOnTheScreen) {
    TTempFolder folder;
    const std::string in = folder.Path("two.gif"), out = folder.Path("out");
    WriteFileBytes(in, TwoFrames());
    // Without --frames one pass is drawn. With 5, picture 2 is frame 0 again, painted over what
    // frame 1 left: its white pixel has disposal 1 and stays, which gives R, W, G and not the
    // first picture's R, G, G.
    struct TCase {
        std::vector<std::string> Options;
        std::vector<std::vector<uint32_t>> Pictures;
    } cases[] = {
        {{}, {{R, G, G}, {G, W, G}}},
        // Starting over: the frame put back to the background is painted again.
        {{"--frames", "5"}, {{R, G, G}, {G, W, G}, {R, W, G}, {G, W, G}, {R, W, G}}},
        {{"--frames=1"}, {{R, G, G}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Options.size());
        // The cases share one folder, so pictures of an earlier case must go, or they could stand
        // in for ones this run failed to write.
        std::filesystem::remove_all(out);
        std::vector<std::string> args{"render", in, out};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const TZgifRun run = RunTool(args);
        ASSERT_EQ(run.Status, ZgifOk) << run.Err;
        std::string listed;
        for (size_t k = 0; k < c.Pictures.size(); ++k) {
            const std::string name = Picture(out, "two-" + std::to_string(k) + ".bmp");
            listed += name + "\n";
            const TBmp24 bmp = ParseBmp24(ReadFileBytes(name));
            EXPECT_EQ(bmp.Width, 3);
            EXPECT_EQ(bmp.Height, 1);
            EXPECT_EQ(bmp.Pixels, c.Pictures[k]) << "picture " << k;
        }
        // The whole output is compared, so a picture listed beyond the expected ones fails here
        // too.
        EXPECT_EQ(run.Out, listed);
    }
}

TEST(ZgifRender, BadUsageAndFailuresWriteNothing) {
    TTempFolder folder;
    const std::string good = folder.Path("good.gif");
    WriteFileBytes(good, TwoFrames());
    // A header and a trailer with nothing between them: a well-formed start, but no picture to
    // compose.
    WriteFileBytes(folder.Path("empty.gif"), GifStart(2, 2, {0, 0xFFFFFF})({0x3B}).Data);
    // A directory stands where the second picture has to go, so the failure comes at picture 1,
    // when picture 0 has already had its turn.
    std::filesystem::create_directories(folder.Path("blocked/good-1.bmp"));
    // The rows name output folders of their own, o1 to o6, so a folder left behind shows which
    // case made it.
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        const char* Message;
    } cases[] = {
        {{"render", good}, ZgifBadUsage, "expected FILE and DIR"},
        {{"render", good, folder.Path("o1"), "--frames", "0"}, ZgifBadUsage, "not '0'"},
        {{"render", good, folder.Path("o2"), "--frames", "two"}, ZgifBadUsage, "not 'two'"},
        {{"render", good, folder.Path("o3"), "--frames"}, ZgifBadUsage, "needs a number"},
        {{"render", good, folder.Path("o4"), "--fast"}, ZgifBadUsage, "unknown option '--fast'"},
        {{"render", folder.Path("missing.gif"), folder.Path("o5")}, ZgifFailed, "Cannot open file"},
        {{"render", folder.Path("empty.gif"), folder.Path("o6")}, ZgifFailed, "no frames"},
        {{"render", good, folder.Path("blocked")}, ZgifFailed, "good-1.bmp"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        const TZgifRun run = RunTool(c.Args);
        EXPECT_EQ(run.Status, c.Status);
        EXPECT_TRUE(run.Out.empty());
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    }
    // None of o1 to o6 may exist, even where the command failed after reading its arguments.
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"blocked", "empty.gif", "good.gif"}));
    std::vector<std::string> blocked;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path("blocked")))
        blocked.push_back(entry.path().filename().string());
    // The blocking directory is all that remains, so good-0.bmp must be gone as well.
    EXPECT_EQ(blocked, (std::vector<std::string>{"good-1.bmp"}));
}

TEST(ZgifRender, EverySuitePictureAgreesWhereTheExpectedPictureIsOpaque) {
    const std::filesystem::path suite = std::filesystem::path(ZANDREL_TESTDATA) / "gif-suite";
    if (!std::filesystem::exists(suite)) GTEST_SKIP() << "no GIF suite in " << ZANDREL_TESTDATA;
    TTempFolder folder;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(suite)) {
        if (entry.path().extension() != ".gif") continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        std::vector<std::filesystem::path> expected;
        // Expected pictures are numbered from 0 and the search stops at the first gap; a file
        // without numbered ones has a single picture, NAME.pam.
        for (int k = 0; std::filesystem::exists(suite / "frames-pam" / (name + "-" + std::to_string(k) + ".pam")); ++k)
            expected.push_back(suite / "frames-pam" / (name + "-" + std::to_string(k) + ".pam"));
        if (expected.empty()) expected.push_back(suite / "frames-pam" / (name + ".pam"));
        const std::string out = folder.Path(name);
        const TZgifRun run = RunTool({"render", entry.path().string(), out});
        ASSERT_EQ(run.Status, ZgifOk) << run.Err;
        // Together with the next check this pins the count: for 3 expected pictures, number 2 must
        // exist and number 3 must not.
        ASSERT_TRUE(std::filesystem::exists(Picture(out, name + "-" + std::to_string(expected.size() - 1) + ".bmp")));
        ASSERT_FALSE(std::filesystem::exists(Picture(out, name + "-" + std::to_string(expected.size()) + ".bmp")))
            << "one picture per frame of one pass";
        for (size_t k = 0; k < expected.size(); ++k) {
            const TPam want = ReadPam(expected[k].string());
            const TBmp24 got = ParseBmp24(ReadFileBytes(Picture(out, name + "-" + std::to_string(k) + ".bmp")));
            // The loop below steps through the PAM data by 4 bytes a pixel, and takes its length
            // from the BMP, so depth and size have to agree first.
            ASSERT_EQ(want.Depth, 4);
            ASSERT_EQ(got.Width, want.Width);
            ASSERT_EQ(got.Height, want.Height);
            // Counting the wrong pixels gives one message for a bad picture instead of one for
            // every pixel.
            int wrong = 0;
            for (size_t i = 0; i < got.Pixels.size(); ++i) {
                const uint8_t* p = &want.Data[i * 4];
                if (p[3] == 0) continue;  // nothing drawn there; a browser shows its page
                wrong += got.Pixels[i] != (uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2]);
            }
            EXPECT_EQ(wrong, 0) << "picture " << k;
        }
        ++files;
    }
    // A suite folder without GIF files would otherwise pass with nothing compared.
    EXPECT_GT(files, 0);
}

// Frames that restore the picture before them, mixed with every other disposal, small and far apart
// (the painter then copies only the areas that changed): each picture must be what a plain compositor
// that copies the whole screen for every frame makes.
TEST(ZgifRender, RestoringFramesAgreeWithAWholeScreenCompositor) {
    struct TFrame {
        // Transparent is an index, or -1 for none.
        int Left, Top, Width, Height, Disposal, Transparent;
    };
    // The frames must lie inside the 8 x 6 screen, because the compositor below writes to it
    // without clipping.
    const TFrame frames[] = {
        {0, 0, 2, 2, 3, -1}, {6, 4, 2, 2, 3, -1}, {3, 2, 2, 1, 1, -1}, {0, 5, 1, 1, 3, 0},  {7, 0, 1, 1, 2, -1},
        {2, 2, 4, 2, 3, 1},  {0, 0, 8, 6, 3, 0},  {5, 1, 3, 3, 0, -1}, {1, 4, 3, 2, 3, -1}, {6, 4, 2, 2, 2, 0},
        {0, 0, 1, 6, 3, -1}, {7, 5, 1, 1, 1, -1}, {4, 0, 2, 6, 3, 2},  {3, 3, 1, 1, 3, -1},
    };
    // Pixels use indices 0 to 2 and the background is 3, so a spot that is cleared or untouched
    // cannot be mistaken for a drawn one.
    const std::vector<uint32_t> colors = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00};
    const int width = 8, height = 6, background = 3;
    TBytes gif = GifStart(width, height, colors, background);
    std::vector<uint32_t> screen(width * height, colors[background]);
    std::vector<std::vector<uint32_t>> expected;
    int n = 0;
    for (const TFrame& f : frames) {
        TFixtureFrame frame;
        frame.Left = f.Left, frame.Top = f.Top, frame.Width = f.Width, frame.Height = f.Height;
        // The pattern shifts with the frame number: frame 0 begins 0, 1, 2, 0 and frame 1 begins
        // 1, 2, 0, 1, so a picture left over from another frame is noticed.
        for (int i = 0; i < f.Width * f.Height; ++i) frame.Pixels.push_back(uint8_t((i + n) % 3));
        frame.Blocks.push_back(GraphicControl(f.Disposal, false, f.Transparent, 5));
        AddFrame(gif, frame);
        // Taken before drawing, since disposal 3 has to bring back the screen as it was without
        // this frame.
        const std::vector<uint32_t> before = screen;
        for (int y = 0; y < f.Height; ++y)
            for (int x = 0; x < f.Width; ++x) {
                const uint8_t index = frame.Pixels[y * f.Width + x];
                // The index is compared as an int, so a Transparent of -1 matches no pixel.
                if (index != f.Transparent) screen[(f.Top + y) * width + f.Left + x] = colors[index];
            }
        // The picture is recorded before the disposal, which takes effect for the next frame.
        // Frame 0, with disposal 3, is seen in picture 0 and has left an all-green screen for
        // frame 1.
        expected.push_back(screen);
        // Clears the frame's whole rectangle, including pixels that were transparent and showed
        // what lay beneath.
        if (f.Disposal == 2)
            for (int y = 0; y < f.Height; ++y)
                for (int x = 0; x < f.Width; ++x) screen[(f.Top + y) * width + f.Left + x] = colors[background];
        if (f.Disposal == 3) screen = before;
        ++n;
    }
    gif({0x3B});
    TTempFolder folder;
    const std::string in = folder.Path("mixed.gif"), out = folder.Path("out");
    WriteFileBytes(in, gif.Data);
    const TZgifRun run = RunTool({"render", in, out});
    ASSERT_EQ(run.Status, ZgifOk) << run.Err;
    for (size_t k = 0; k < expected.size(); ++k) {
        const TBmp24 bmp = ParseBmp24(ReadFileBytes(Picture(out, "mixed-" + std::to_string(k) + ".bmp")));
        EXPECT_EQ(bmp.Pixels, expected[k]) << "picture " << k;
    }
}

}  // namespace zandrel
