// zgif convert's edits of animations: what the command line asks reaches the file, and a bad request
// is refused before anything is written.
#include <gtest/gtest.h>

#include <filesystem>

#include "frames/GIFImage.h"
#include "tests/TempFolder.h"
#include "tests/tools/ZgifTestSupport.h"

namespace zandrel {

namespace {

// Three 4 x 2 frames of two colours, 10, 20 and 30 hundredths each.
std::vector<uint8_t> ThreeFrames() {
    // The table holds red at index 0 and blue at index 1, so pixel values must be 0 or 1.
    TBytes gif = GifStart(4, 2, {0xFF0000, 0x0000FF});
    for (int k = 0; k < 3; ++k) {
        std::vector<uint8_t> pixels(8);
        // The two colours alternate, shifted by one for each frame. At this point k = 0 and k = 2
        // still have the same pixels, 0, 1, 0, 1 and so on.
        for (size_t p = 0; p < pixels.size(); ++p) pixels[p] = static_cast<uint8_t>((p + static_cast<size_t>(k)) % 2);
        // Pixel k starts as (k + k) % 2 = 0, so this sets it to 1 and makes all three frames
        // differ: they begin 1 1 0 1, 1 1 1 0 and 0 1 1 1.
        pixels[static_cast<size_t>(k)] = 1 - pixels[static_cast<size_t>(k)];
        AddFrame(gif, {0, 0, 4, 2, false, {}, pixels, {GraphicControl(1, false, -1, 10 * (k + 1))}});
    }
    gif({0x3B});
    return gif.Data;
}

struct TEditRunCase {
    const char* Name;
    std::vector<std::string> Options;
    int Width, Height;
    // Expected delays in output order. The length matters too, because it fixes how many frames
    // the file must have.
    std::vector<int> Delays;
};

TEST(ZgifConvertEdit, TheEditsReachTheFile) {
    // Frames count from 0, and --delay numbers them after --frames has chosen: "2,0" gives delays
    // 30 and 10, then "1=7" changes the second to 7. The fit into 100x1 is limited by the height,
    // so 4 x 2 is halved to 2 x 1.
    const std::vector<TEditRunCase> cases = {
        {"frames and one delay", {"--frames", "2,0", "--delay", "1=7"}, 4, 2, {30, 7}},
        {"every delay then reverse", {"--reverse", "--delay=5"}, 4, 2, {5, 5, 5}},
        {"half size", {"--resize", "2x1"}, 2, 1, {10, 20, 30}},
        {"proportional height", {"--resize-width", "8"}, 8, 4, {10, 20, 30}},
        {"fit", {"--resize-fit", "100x1"}, 2, 1, {10, 20, 30}},
        {"scale and colours", {"--scale", "0.5", "--colors", "2", "--dither", "FloydSteinberg"}, 2, 1, {10, 20, 30}},
    };
    TTempFolder folder;
    const std::string in = folder.Path("in.gif"), out = folder.Path("out.gif");
    // Written once, since the cases only read it; out.gif is replaced by each case in turn.
    WriteFileBytes(in, ThreeFrames());
    for (const TEditRunCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> args{"convert", in, out};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const TZgifRun run = RunTool(args);
        ASSERT_EQ(run.Status, ZgifOk) << run.Err;
        // --dither now has an effect, and nothing says otherwise.
        EXPECT_EQ(run.Err, "");
        TGIFImage document;
        document.LoadFromFile(out);
        EXPECT_EQ(document.Width(), c.Width);
        EXPECT_EQ(document.Height(), c.Height);
        std::vector<int> delays;
        for (int i = 0; i < document.Images().Count(); ++i) {
            const TGIFGraphicControlExtension* g = document.Images().Frame(i)->ControlExtension();
            // A frame without a control block is recorded as -1, which no case expects, so a lost
            // block fails the comparison.
            delays.push_back(g ? g->DelayTime() : -1);
        }
        EXPECT_EQ(delays, c.Delays);
    }
}

struct TRefusalCase {
    const char* Name;
    std::vector<std::string> Options;
    // ZgifBadUsage where the option's text alone is wrong, ZgifFailed where the input has to be
    // known first. A scale of 20000 is refused only because 4 x 2 would become 80000 x 40000.
    int Status;
    const char* Message;
};

TEST(ZgifConvertEdit, RefusalsLeaveTheOutputAlone) {
    const std::vector<TRefusalCase> cases = {
        {"a frame past the end",
         {"--frames", "1,3"},
         ZgifFailed,
         "frame list '1,3': there is no frame 3, the animation has 3 frames"},
        {"a delay past the end",
         {"--frames", "1-", "--delay", "2=5"},
         ZgifFailed,
         "there is no frame 2 to delay, the animation has 2 frames"},
        {"a delay too long",
         {"--delay", "65536"},
         ZgifBadUsage,
         "a delay must be 0 to 65535 hundredths of a second, not '65536'"},
        {"a loop of nothing", {"--loop", "0"}, ZgifBadUsage, "a loop must be 1 to 65535, forever or none, not '0'"},
        {"one colour", {"--colors", "1"}, ZgifBadUsage, "a colour count must be 2 to 256, not '1'"},
        {"a size without a height",
         {"--resize", "20"},
         ZgifBadUsage,
         "a size must be WxH, each side 1 to 65535, not '20'"},
        {"two sizes",
         {"--resize", "2x2", "--scale", "2"},
         ZgifBadUsage,
         "only one of --resize, --resize-width, --resize-height, --resize-fit and --scale"},
        {"a scale of nothing", {"--scale", "0"}, ZgifBadUsage, "a scale must be a number above 0, not '0'"},
        {"too large", {"--scale", "20000"}, ZgifFailed, "the new size 80000x40000 is not a size a GIF can have"},
    };
    for (const TRefusalCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new folder for each case, so that the count of entries below speaks for this run
        // alone.
        TTempFolder folder;
        const std::string in = folder.Path("in.gif"), out = folder.Path("out.gif");
        WriteFileBytes(in, ThreeFrames());
        // Three bytes that are no GIF stand in the output's place, so that a write or a truncation
        // shows.
        WriteFileBytes(out, {'o', 'l', 'd'});
        std::vector<std::string> args{"convert", in, out};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const TZgifRun run = RunTool(args);
        EXPECT_EQ(run.Status, c.Status);
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        EXPECT_EQ(ReadFileBytes(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
        // Just in.gif and out.gif: a refused run may not leave a temporary file beside them
        // either.
        EXPECT_EQ(folder.Entries().size(), 2u);
    }
}

}  // namespace

}  // namespace zandrel
