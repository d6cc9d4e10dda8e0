// Every file of the GIF decoder suite loads with what the file holds. The expected values were read
// from the files by giflib's giftext and Pillow; the pictures are the suite's own decoded frames.
#include <gtest/gtest.h>
#include <algorithm>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "gif/GIFDocument.h"
#include "tests/PamFile.h"
#include "tests/gif/GIFTestBytes.h"

namespace zandrel {

namespace {

// The values to expect from one image descriptor and its graphic control extension. Delay is in
// hundredths of a second, as GIF stores it. TransparentIndex is compared only when Transparent is
// set, so the 0 in the other rows is just a filler.
struct TExpectedFrame {
    int Left, Top, Width, Height;
    bool Interlaced;
    int Disposal, Delay;
    bool Transparent;
    int TransparentIndex;
};

// Name has no file extension, because it builds the path of the GIF, the path of the expected
// picture and the name of the test. It must therefore be unique and hold only letters, digits and
// underscores, which is what GoogleTest accepts in a parameter name.
struct TExpectedFile {
    const char* Name;
    int ScreenWidth, ScreenHeight;
    int LoopCount;  // -1: no loop extension
    std::vector<TExpectedFrame> Frames;
};

// The frames stand in file order and are matched by position. In the out_of_bounds entry the first
// frame starts at column 200 of a screen 100 wide, and the last ends at 60 + 50 = 110; the screen
// is still expected to be 100 x 100, so loading must not widen it.
const std::vector<TExpectedFile> SuiteFiles = {
    {"animated_loop",
     100,
     100,
     0,
     {{0, 0, 100, 100, false, 1, 100, false, 0},
      {10, 10, 30, 30, false, 1, 100, false, 0},
      {30, 30, 40, 40, false, 1, 100, false, 0},
      {60, 60, 30, 30, false, 1, 100, false, 0}}},
    {"animated_loop_interlaced",
     100,
     100,
     0,
     {{0, 0, 100, 100, true, 1, 100, false, 0},
      {10, 10, 30, 30, true, 1, 100, false, 0},
      {30, 30, 40, 40, true, 1, 100, false, 0},
      {60, 60, 30, 30, true, 1, 100, false, 0}}},
    {"animated_loop_variable_delay",
     100,
     100,
     0,
     {{0, 0, 100, 100, false, 1, 100, false, 0},
      {10, 10, 30, 30, false, 1, 100, false, 0},
      {30, 30, 40, 40, false, 1, 10, false, 0},
      {60, 60, 30, 30, false, 1, 100, false, 0}}},
    {"animated_noloop",
     100,
     100,
     -1,
     {{0, 0, 100, 100, false, 1, 100, false, 0},
      {10, 10, 30, 30, false, 1, 100, false, 0},
      {30, 30, 40, 40, false, 1, 100, false, 0},
      {60, 60, 30, 30, false, 1, 100, false, 0}}},
    {"animated_transparent_firstframerestoreprev_loop",
     100,
     100,
     0,
     {{0, 0, 100, 100, false, 3, 100, true, 1},
      {10, 10, 30, 30, false, 3, 100, false, 0},
      {30, 30, 40, 40, false, 3, 100, false, 0},
      {60, 60, 30, 30, false, 3, 100, false, 0}}},
    {"animated_transparent_frame_norestore_loop",
     100,
     100,
     0,
     {{0, 0, 100, 100, false, 1, 100, true, 1},
      {10, 10, 30, 30, false, 1, 100, true, 1},
      {20, 20, 40, 40, false, 1, 100, true, 1},
      {30, 30, 30, 30, false, 1, 100, true, 1}}},
    {"animated_transparent_frame_restorebackground_loop",
     100,
     100,
     0,
     {{0, 0, 100, 100, false, 1, 100, true, 1},
      {10, 10, 30, 30, false, 2, 100, true, 1},
      {20, 20, 40, 40, false, 2, 100, true, 1},
      {30, 30, 30, 30, false, 2, 100, true, 1}}},
    {"animated_transparent_frame_restoreprev_loop",
     100,
     100,
     0,
     {{0, 0, 100, 100, false, 1, 100, true, 1},
      {10, 10, 30, 30, false, 3, 100, true, 1},
      {30, 30, 40, 40, false, 3, 100, true, 1},
      {60, 60, 30, 30, false, 3, 100, true, 1}}},
    {"animated_transparent_loop",
     100,
     100,
     0,
     {{0, 0, 100, 100, false, 1, 100, true, 1},
      {10, 10, 30, 30, false, 2, 100, false, 0},
      {30, 30, 40, 40, false, 2, 100, false, 0},
      {60, 60, 30, 30, false, 2, 100, false, 0}}},
    {"animated_transparent_loop_frames_out_of_bounds",
     100,
     100,
     0,
     {{200, 0, 100, 100, false, 1, 100, true, 1},
      {10, 10, 30, 30, false, 2, 100, false, 0},
      {30, 30, 40, 40, false, 2, 100, false, 0},
      {60, 60, 50, 50, false, 2, 100, false, 0}}},
    {"animated_transparent_restoreprev_loop",
     100,
     100,
     0,
     {{0, 0, 100, 100, false, 1, 100, true, 1},
      {10, 10, 30, 30, false, 3, 100, false, 0},
      {30, 30, 40, 40, false, 3, 100, false, 0},
      {60, 60, 30, 30, false, 3, 100, false, 0}}},
    {"static_nontransparent", 100, 100, -1, {{0, 0, 100, 100, false, 1, 0, false, 0}}},
    {"static_transparent", 100, 100, -1, {{0, 0, 100, 100, false, 1, 0, true, 1}}},
};

// GoogleTest finds this through the namespace of the type and prints the name for a parameter
// instead of a dump of its bytes.
void PrintTo(const TExpectedFile& file, std::ostream* out) { *out << file.Name; }

// An empty name gives the suite folder itself, which the tests use to see whether the suite is
// there.
std::string SuitePath(const std::string& name) { return std::string(ZANDREL_TESTDATA) + "/gif-suite/" + name; }

// Carries no state of its own; it only gives both tests the same parameter, one entry of
// SuiteFiles.
class GIFSuite : public testing::TestWithParam<TExpectedFile> {};

}  // namespace

TEST_P(GIFSuite, LoadsWhatTheFileHolds) {
    const TExpectedFile& expected = GetParam();
    // Only a missing folder skips the test. If the folder is there but one file is not, the test
    // goes on to load it.
    if (!std::filesystem::exists(SuitePath(""))) GTEST_SKIP() << "no GIF suite in " << ZANDREL_TESTDATA;

    TGIFDocument document;
    TWarnings warnings;
    warnings.Attach(document);
    document.LoadFromFile(SuitePath(std::string(expected.Name) + ".gif"));
    // front() is reached only when the check fails, and then the list has at least one message, so
    // the empty list is never read.
    EXPECT_TRUE(warnings.Messages.empty()) << warnings.Messages.front();
    EXPECT_EQ(document.Width(), expected.ScreenWidth);
    EXPECT_EQ(document.Height(), expected.ScreenHeight);

    // Frames with an image; a frame of extensions only (none in the suite) would not count.
    std::vector<TGIFFrame*> frames;
    for (int i = 0; i < document.Images().Count(); ++i)
        if (!document.Images().Frame(i)->Empty()) frames.push_back(document.Images().Frame(i));
    // Must stop the test on a mismatch, since the loop below indexes the expected frames with the
    // same i.
    ASSERT_EQ(frames.size(), expected.Frames.size());
    for (size_t i = 0; i < frames.size(); ++i) {
        const TGIFFrame& frame = *frames[i];
        const TExpectedFrame& e = expected.Frames[i];
        SCOPED_TRACE("frame " + std::to_string(i));
        // Right and bottom are exclusive: a frame of 30 x 30 at (10, 10) has the bounds (10, 10,
        // 40, 40).
        EXPECT_EQ(frame.BoundsRect(), Rect(e.Left, e.Top, e.Left + e.Width, e.Top + e.Height));
        EXPECT_EQ(frame.Interlaced(), e.Interlaced);
        // Each frame listed has a control extension, even those without transparency, and the
        // lines below dereference it.
        ASSERT_NE(frame.ControlExtension(), nullptr);
        EXPECT_EQ(frame.ControlExtension()->DisposalMethod(), e.Disposal);
        EXPECT_EQ(frame.ControlExtension()->DelayTime(), e.Delay);
        EXPECT_EQ(frame.Transparent(), e.Transparent);
        if (e.Transparent) {
            EXPECT_EQ(frame.ControlExtension()->TransparentIndex(), e.TransparentIndex);
        }
    }

    // The value stays -1 if no loop extension is found, which is how the table marks a file that
    // does not loop. The search covers the first frame's extensions only, and if there were
    // several loops the last would count.
    int loopCount = -1;
    const TGIFExtensionList& extensions = frames.front()->Extensions();
    for (int k = 0; k < extensions.Count(); ++k)
        if (auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(extensions.Extension(k))) loopCount = loop->LoopCount;
    EXPECT_EQ(loopCount, expected.LoopCount);
}

// Compares in both directions. Each opaque pixel of the expected picture must lie in the first
// frame and have its colour, and the number of such pixels must equal the number of frame pixels
// that ought to show, so a picture with too few opaque pixels fails as well.
TEST_P(GIFSuite, FirstFrameShowsTheExpectedPicture) {
    const TExpectedFile& expected = GetParam();
    if (!std::filesystem::exists(SuitePath(""))) GTEST_SKIP() << "no GIF suite in " << ZANDREL_TESTDATA;
    TGIFDocument document;
    document.LoadFromFile(SuitePath(std::string(expected.Name) + ".gif"));
    TGIFFrame& frame = *document.Images().Frame(0);
    // Nothing but the first frame draws the first picture, so every pixel it shows lies in that frame.
    const TRect bounds = frame.BoundsRect();

    // A still picture's expected frame has no frame number.
    std::string pamPath = SuitePath("frames-pam/" + std::string(expected.Name) + "-0.pam");
    if (!std::filesystem::exists(pamPath)) pamPath = SuitePath("frames-pam/" + std::string(expected.Name) + ".pam");
    const TPam pam = ReadPam(pamPath);
    ASSERT_EQ(pam.Width, document.Width());
    ASSERT_EQ(pam.Height, document.Height());
    // The code below steps four bytes per pixel and reads the fourth as alpha.
    ASSERT_EQ(pam.Depth, 4);
    TGIFColorMap& table = frame.ActiveColorTable();
    int compared = 0;
    for (int y = 0; y < pam.Height; ++y)
        for (int x = 0; x < pam.Width; ++x) {
            // The cast makes the offset a size_t calculation. In a picture 100 wide, x = 3 and y =
            // 2 give (200 + 3) * 4 = 812.
            const uint8_t* p = &pam.Data[(static_cast<size_t>(y) * pam.Width + x) * 4];
            // Pixels that are not fully opaque show nothing of the frame and are left out of the
            // count.
            if (p[3] != 255) continue;
            // Comes before the colour check because Pixel takes frame coordinates and raises an
            // exception for any outside the frame.
            ASSERT_TRUE(x >= bounds.Left && x < bounds.Right && y >= bounds.Top && y < bounds.Bottom) << x << "," << y;
            ASSERT_EQ(table.ColorAt(frame.Pixel(x - bounds.Left, y - bounds.Top)), RGBColor(p[0], p[1], p[2]))
                << x << "," << y;
            ++compared;
        }
    // And every pixel of the frame on the screen that is not transparent shows.
    const TGIFGraphicControlExtension* control = frame.ControlExtension();
    // Counts a pixel unless the frame is transparent and the pixel has the transparent index.
    int visible = 0;
    // The frame is clipped to the screen. With a frame at column 200 on a screen 100 wide, x would
    // start at 200 and stop at 100, so nothing is counted and the expected picture must have no
    // opaque pixel.
    for (int y = std::max(bounds.Top, 0); y < std::min(bounds.Bottom, pam.Height); ++y)
        for (int x = std::max(bounds.Left, 0); x < std::min(bounds.Right, pam.Width); ++x)
            visible += !(frame.Transparent() && control &&
                         frame.Pixel(x - bounds.Left, y - bounds.Top) == control->TransparentIndex());
    EXPECT_EQ(compared, visible);
}

// Uses the file name as the test name, so a failure reads
// Files/GIFSuite.LoadsWhatTheFileHolds/animated_loop instead of ending in a number.
INSTANTIATE_TEST_SUITE_P(Files, GIFSuite, testing::ValuesIn(SuiteFiles),
                         [](const testing::TestParamInfo<TExpectedFile>& info) {
                             return std::string(info.param.Name);
                         });

}  // namespace zandrel
