// zgif optimize: the steps chosen on the command line reach the file, and failures leave no output.
#include <gtest/gtest.h>

#include <filesystem>

#include "frames/GIFImage.h"
#include "gif/GIFDocumentDifference.h"
#include "tests/TempFolder.h"
#include "tests/tools/ZgifTestSupport.h"

namespace zandrel {

namespace {

// Two equal 32 x 8 frames of scattered colours with a comment; the first has a looping extension.
// Large enough that the second frame made transparent saves more than the colour it adds.
std::vector<uint8_t> RepeatingGif() {
    TBytes gif = GifStart(32, 8, {0xFF0000, 0x00FF00, 0x0000FF, 0x000000});
    const std::vector<uint8_t> loop = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                                       'E',  '2',  '.', '0', 3,   1,   0,   0,   0};
    std::vector<uint8_t> pixels(32 * 8);
    for (size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<uint8_t>((k * 7 + k / 3 + k * k / 5) % 4);
    AddFrame(gif, {0, 0, 32, 8, false, {}, pixels, {loop, GraphicControl(1, false, -1, 10), Comment("by hand")}});
    AddFrame(gif, {0, 0, 32, 8, false, {}, pixels, {GraphicControl(1, false, -1, 10)}});
    gif({0x3B});
    return gif.Data;
}

struct TStepCase {
    const char* Name;
    std::vector<std::string> Options;
    int Frames;
    bool Comment;
    bool SecondTransparent;  // when it is still there
    int Delay;               // of frame 0; -1 without a control extension
};

TEST(ZgifOptimize, TheChosenStepsReachTheFile) {
    const std::vector<TStepCase> cases = {
        // One frame left: its delay and control extension mean nothing any more.
        {"every step", {}, 1, false, false, -1},
        {"merge only", {"--merge"}, 2, true, true, 10},
        // The second frame's time went to the first.
        {"merge and crop", {"--merge", "--crop"}, 1, true, false, 20},
        {"drop only", {"--drop"}, 2, false, false, 10},
        {"sort only", {"--sort"}, 2, true, false, 10},
    };
    TTempFolder folder;
    const std::string in = folder.Path("in.gif");
    WriteFileBytes(in, RepeatingGif());
    for (const TStepCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string out = folder.Path("out.gif");
        std::vector<std::string> args{"optimize", in, out};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const TZgifRun run = RunTool(args);
        ASSERT_EQ(run.Status, ZgifOk) << run.Err;
        EXPECT_NE(run.Out.find(" of 2 frames"), std::string::npos) << run.Out;
        TGIFImage document;
        document.LoadFromFile(out);
        ASSERT_EQ(document.Images().Count(), c.Frames);
        int comments = 0;
        for (int e = 0; e < document.Images().Frame(0)->Extensions().Count(); ++e)
            comments +=
                dynamic_cast<TGIFCommentExtension*>(document.Images().Frame(0)->Extensions().Extension(e)) != nullptr;
        EXPECT_EQ(comments > 0, c.Comment);
        if (c.Frames == 2) {
            EXPECT_EQ(document.Images().Frame(1)->Transparent(), c.SecondTransparent);
        }
        const TGIFGraphicControlExtension* g = document.Images().Frame(0)->ControlExtension();
        EXPECT_EQ(g ? g->DelayTime() : -1, c.Delay);
    }
}

struct TFailureCase {
    const char* Name;
    std::vector<uint8_t> Input;
    const char* Message;
};

// What the steps cannot take is a file the reader takes all the same: it is written as it was read.
TEST(ZgifOptimize, FramesTheStepsCannotTakeAreWrittenAsTheyWereRead) {
    TBytes colourless = GifStart(2, 1, {});
    AddFrame(colourless, {0, 0, 2, 1, false, {}, {0, 1}, {}});
    colourless({0x3B});
    TBytes outside = GifStart(2, 1, {0xFF0000, 0x00FF00});
    AddFrame(outside, {65534, 0, 2, 1, false, {}, {0, 1}, {}});
    outside({0x3B});
    const std::vector<std::pair<const char*, TBytes>> cases = {{"a frame without colours", colourless},
                                                               {"a frame past the largest screen", outside}};
    for (const auto& [name, input] : cases) {
        SCOPED_TRACE(name);
        TTempFolder folder;
        const std::string in = folder.Path("in.gif"), out = folder.Path("out.gif");
        WriteFileBytes(in, input.Data);
        const TZgifRun run = RunTool({"optimize", in, out});
        ASSERT_EQ(run.Status, ZgifOk) << run.Err;
        TGIFImage read, written;
        read.LoadFromFile(in);
        written.LoadFromFile(out);
        EXPECT_EQ(DocumentDifference(read, written), "");
    }
}

TEST(ZgifOptimize, FailuresLeaveTheOutputAlone) {
    TBytes empty = GifStart(2, 1, {0xFF0000, 0x00FF00});
    empty({0x3B});
    const std::vector<TFailureCase> cases = {
        {"no frames", empty.Data, "no frames"},
        {"not a GIF", {'B', 'M', 0, 0}, ""},
    };
    for (const TFailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (bool earlier : {false, true}) {
            TTempFolder folder;
            const std::string in = folder.Path("in.gif"), out = folder.Path("out.gif");
            WriteFileBytes(in, c.Input);
            if (earlier) WriteFileBytes(out, {'o', 'l', 'd'});
            const TZgifRun run = RunTool({"optimize", in, out});
            EXPECT_EQ(run.Status, ZgifFailed);
            EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
            EXPECT_EQ(std::filesystem::exists(out), earlier);
            if (earlier) {
                EXPECT_EQ(ReadFileBytes(out), (std::vector<uint8_t>{'o', 'l', 'd'}));
            }
            EXPECT_EQ(folder.Entries().size(), earlier ? 2u : 1u);
        }
    }
}

// A 16 x 16 picture showing each of 256 indices once, then the same with two corners changed: the
// second frame's rectangle repeats the picture beneath between them, and its table has no room for a
// transparent colour, so it takes an index that its own pixels leave free. With each colour twice in
// the table, no pixel it shows in its own colour shares that colour with the transparent index.
TEST(ZgifOptimize, AFullTableFrameTakesAFreeIndexAsItsTransparentColour) {
    for (const bool twice : {false, true}) {
        SCOPED_TRACE(twice ? "each colour twice" : "256 colours");
        TGIFImage document;
        for (int i = 0; i < 256; ++i) {
            const int c = twice ? i / 2 : i;
            document.GlobalColorTable().Add(RGBColor(c, (c * 7) & 255, 255 - c));
        }
        document.SetScreenWidth(16);
        document.SetScreenHeight(16);
        for (int k = 0; k < 2; ++k) {
            TGIFSubImage* frame = document.AddFrame(std::make_unique<TGIFSubImage>(&document));
            frame->ChangeGeometry(0, 0, 16, 16);
            for (int i = 0; i < 256; ++i) frame->Pixels()[i] = static_cast<uint8_t>(i * 37 % 256);
            if (k == 1) {
                // Index 1, twin of the lowest index left free (0, in the corner cropped away).
                frame->Pixels()[1 * 16 + 1] = 1;
                frame->Pixels()[14 * 16 + 14] = 1;
            }
            auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
            control->SetDelayTime(10);
            frame->Extensions().Add(std::move(control));
        }
        TTempFolder folder;
        const std::string in = folder.Path("in.gif"), out = folder.Path("out.gif");
        document.SaveToFile(in);
        const TZgifRun run = RunTool({"optimize", in, out});
        ASSERT_EQ(run.Status, ZgifOk) << run.Err;

        TGIFImage optimised;
        optimised.LoadFromFile(out);
        ASSERT_EQ(optimised.Images().Count(), 2);
        TGIFSubImage &first = *optimised.Images().Frame(0), &second = *optimised.Images().Frame(1);
        ASSERT_EQ(first.Width(), 16);
        ASSERT_EQ(first.Height(), 16);
        EXPECT_EQ(second.Left(), 1);
        EXPECT_EQ(second.Top(), 1);
        ASSERT_EQ(second.Width(), 14);
        ASSERT_EQ(second.Height(), 14);
        ASSERT_TRUE(second.Transparent());
        const int t = second.ControlExtension()->TransparentIndex();
        const auto colour = [](TGIFSubImage& frame, uint8_t index) {
            const uint8_t* e = frame.ActiveColorTable().Entries() + 3 * index;
            return RGBColor(e[0], e[1], e[2]);
        };
        // The second picture as it was made, each pixel shown by the frame or, where it is
        // transparent, by the first frame beneath.
        TGIFSubImage& wanted = *document.Images().Frame(1);
        size_t transparent = 0, wrong = 0, hidden = 0;
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 14; ++x) {
                const uint8_t v = second.Pixels()[y * 14 + x];
                const TColor expected = colour(wanted, wanted.Pixels()[(y + 1) * 16 + x + 1]);
                if (v == t) {
                    ++transparent;
                    wrong += colour(first, first.Pixels()[(y + 1) * 16 + x + 1]) != expected;
                } else {
                    // Keyed by colour, such a pixel would show what lies beneath.
                    const TColor shown = colour(second, v);
                    wrong += shown != expected;
                    hidden += shown == colour(second, static_cast<uint8_t>(t)) &&
                              shown != colour(first, first.Pixels()[(y + 1) * 16 + x + 1]);
                }
            }
        EXPECT_EQ(wrong, 0u);
        EXPECT_EQ(hidden, 0u);
        EXPECT_GT(transparent, 14u * 14u / 2);
        EXPECT_LT(std::filesystem::file_size(out), std::filesystem::file_size(in));
    }
}

// Two 2 x 1 frames, the second repeating the first: made transparent, it would cost a colour and a
// control block more than it saves. Whatever the steps, the file never comes out larger than it went in:
// where the steps cannot beat its own encoding, it is written as it came.
TEST(ZgifOptimize, TheOutputIsNeverLargerThanTheInput) {
    TBytes gif = GifStart(2, 1, {0xFF0000, 0x00FF00, 0x0000FF, 0x000000});
    AddFrame(gif, {0, 0, 2, 1, false, {}, {0, 1}, {GraphicControl(1, false, -1, 10)}});
    AddFrame(gif, {0, 0, 2, 1, false, {}, {0, 1}, {GraphicControl(1, false, -1, 10)}});
    gif({0x3B});
    TTempFolder folder;
    const std::string in = folder.Path("in.gif");
    WriteFileBytes(in, gif.Data);
    for (const std::vector<std::string>& options :
         std::vector<std::vector<std::string>>{{"--merge"}, {"--sort"}, {"--merge", "--sort"}, {}}) {
        SCOPED_TRACE(options.empty() ? "every step" : options[0] + (options.size() > 1 ? " " + options[1] : ""));
        const std::string out = folder.Path("out.gif");
        std::vector<std::string> args{"optimize", in, out};
        args.insert(args.end(), options.begin(), options.end());
        const TZgifRun run = RunTool(args);
        ASSERT_EQ(run.Status, ZgifOk) << run.Err;
        const std::vector<uint8_t> written = ReadFileBytes(out);
        EXPECT_LE(written.size(), gif.Data.size());
        if (options.size() == 1 && options[0] == "--merge") {
            EXPECT_EQ(written, gif.Data);
        }
    }
}

TEST(ZgifOptimize, BadUsage) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"optimize"}, {"optimize", "a.gif"}, {"optimize", "a", "b", "--shrink"}}) {
        const TZgifRun run = RunTool(args);
        EXPECT_EQ(run.Status, ZgifBadUsage);
        EXPECT_NE(run.Err.find("usage: zgif optimize"), std::string::npos);
    }
    EXPECT_NE(RunTool({"--help"}).Out.find("optimize IN OUT"), std::string::npos);
}

}  // namespace

}  // namespace zandrel
