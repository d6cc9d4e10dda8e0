// "-" for standard input and output, -o, -q, -v and --version: zgif in a pipe, as other image tools are.
#include <gtest/gtest.h>

#include "platform/Bitmap.h"
#include "tests/TempFolder.h"
#include "tests/tools/ZgifTestSupport.h"
#include "tools/zgif/StandardStreams.h"

namespace zandrel {

namespace {

// Run results hold standard output as a std::string, so file bytes are brought to that type to be
// compared or fed in; the range constructor keeps zero bytes.
std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Two frames of four colours, with a delay and a loop block.
std::vector<uint8_t> SmallAnimation() {
    TBytes gif = GifStart(2, 2, {0x000000, 0xFF0000, 0x00FF00, 0x0000FF});
    // The application block's data is 3 bytes long: a 1, then the loop count as two bytes, here 0.
    // That 0 is the loop_count the info report is checked for below.
    gif({0x21, 0xFF, 11}).Text("NETSCAPE2.0")({3, 1, 0, 0, 0});
    for (int f = 0; f < 2; ++f) {
        TFixtureFrame frame;
        frame.Width = frame.Height = 2;
        // The frames differ in their first pixel alone: {0, 1, 2, 3}, then {1, 1, 2, 3}.
        frame.Pixels = {static_cast<uint8_t>(f), 1, 2, 3};
        // Disposal 1, no transparent index and a delay of 10; two such frames add up to the
        // duration of 20 that info must report.
        frame.Blocks.push_back(GraphicControl(1, false, -1, 10));
        AddFrame(gif, frame);
    }
    gif({0x3B});
    return gif.Data;
}

// Sets the shared terminal flag for the length of a scope, so that it is cleared even when a
// failed ASSERT returns early. The destructor writes false, not the earlier value, so these
// objects must not be nested.
class TStandardOutputIsTerminal {
public:
    TStandardOutputIsTerminal() { ZgifOutputIsTerminal = true; }
    ~TStandardOutputIsTerminal() { ZgifOutputIsTerminal = false; }
};

TEST(ZgifPipes, DashReadsStandardInputAndWritesStandardOutputAsFilesWould) {
    TTempFolder folder;
    const std::string gif = folder.Path("a.gif"), bmp = folder.Path("in.bmp");
    WriteFileBytes(gif, SmallAnimation());
    // Fifteen pixels of fifteen colours: red runs to 40 * 4 = 160 and green to 80 * 2 = 160, so
    // both stay within a byte.
    TBitmap bitmap(5, 3, pf24bit);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) bitmap.SetPixel(x, y, RGBColor(40 * x, 80 * y, 7));
    bitmap.SaveToFile(bmp);
    const std::string bmpBytes = Text(ReadFileBytes(bmp)), gifBytes = Text(ReadFileBytes(gif));

    // Each row: the command with files, and the same with "-" (or -o) where the bytes come or go.
    const struct {
        // "@" stands for the output path, which named() fills in; the two runs of a row get
        // different paths and so can be compared.
        std::vector<std::string> WithFiles, WithPipes;
        std::string Input;
        // Tells where the piped run's result is to be looked for: in run.Out, or in the file
        // piped.gif.
        bool OutputOnStandardOutput;
    } cases[] = {
        {{"convert", bmp, "@"}, {"convert", "-", "-"}, bmpBytes, true},
        {{"convert", bmp, "@"}, {"convert", bmp, "-"}, "", true},
        {{"convert", gif, "@"}, {"convert", "-", "-o", "@"}, gifBytes, false},
        {{"convert", gif, "@"}, {"convert", "-o", "@", gif}, "", false},
        {{"convert", gif, "@", "--rle"}, {"convert", gif, "--output=@", "--rle"}, "", false},
        {{"optimize", gif, "@"}, {"optimize", "-", "-"}, gifBytes, true},
        {{"optimize", gif, "@"}, {"optimize", gif, "-o", "@"}, "", false},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.WithPipes) line += a + " ";
        SCOPED_TRACE(line);
        // Takes args by value, so the table's row keeps its "@" for the second call. The match is
        // on the whole argument, which is why the "--output=@" form needs its own line.
        const auto named = [&](std::vector<std::string> args, const std::string& out) {
            for (std::string& a : args) {
                if (a == "@") a = out;
                if (a == "--output=@") a = "--output=" + out;
            }
            return args;
        };
        const std::string expectedPath = folder.Path("expected.gif"), piped = folder.Path("piped.gif");
        // The run with plain files sets the expected bytes; the same conversion through a pipe
        // must then match them byte for byte.
        const TZgifRun expected = RunTool(named(c.WithFiles, expectedPath));
        ASSERT_EQ(expected.Status, ZgifOk) << expected.Err;
        const TZgifRun run = RunTool(named(c.WithPipes, piped), c.Input);
        ASSERT_EQ(run.Status, ZgifOk) << run.Err;
        const std::string written = c.OutputOnStandardOutput ? run.Out : Text(ReadFileBytes(piped));
        EXPECT_EQ(written, Text(ReadFileBytes(expectedPath)));
        // Nothing but the file on standard output, when it carries the file.
        if (c.OutputOnStandardOutput) {
            EXPECT_EQ(written.substr(0, 3), "GIF");
        }
    }

    // info and frames read standard input as a file of no name.
    TZgifRun run = RunTool({"info", "-"}, gifBytes);
    ASSERT_EQ(run.Status, ZgifOk) << run.Err;
    const TJsonValue report = ParseJson(run.Out);
    // The report keeps the "-" it was given, while the pictures that frames writes, checked
    // further down, take "stdin" as their base name.
    EXPECT_EQ(report[0]["file"].StringValue, "-");
    EXPECT_EQ(report[0]["file_size"].Int(), static_cast<int>(gifBytes.size()));
    EXPECT_EQ(report[0]["frame_count"].Int(), 2);
    EXPECT_EQ(report[0]["duration"].Int(), 20);
    EXPECT_EQ(report[0]["loop_count"].Int(), 0);
    run = RunTool({"frames", "-", folder.Path("frames")}, gifBytes);
    ASSERT_EQ(run.Status, ZgifOk) << run.Err;
    EXPECT_NE(run.Out.find("stdin-1.bmp"), std::string::npos) << run.Out;
}

TEST(ZgifPipes, AGifIsNotWrittenToATerminalAndBadInputOnStandardInputFails) {
    TTempFolder folder;
    const std::string gif = folder.Path("a.gif");
    WriteFileBytes(gif, SmallAnimation());
    {
        // The inner braces end this object before the failures below, which also write to "-" and
        // must fail because of their input, not because of the terminal.
        const TStandardOutputIsTerminal terminal;
        for (const char* command : {"convert", "optimize"}) {
            SCOPED_TRACE(command);
            const TZgifRun run = RunTool({command, gif, "-"});
            EXPECT_EQ(run.Status, ZgifFailed);
            // The refusal has to come before any byte of the GIF is written.
            EXPECT_EQ(run.Out, "");
            EXPECT_NE(run.Err.find("standard output is a terminal"), std::string::npos) << run.Err;
        }
    }
    // The inputs are nothing at all, a GIF cut off inside its screen size, a bare BMP signature
    // and a partial GIF signature. The messages show how the ends are named: convert gives both,
    // optimize the input, info the "-" itself.
    const struct {
        std::vector<std::string> Args;
        std::string Input;
        const char* Message;
    } failures[] = {
        {{"convert", "-", "-"}, "", "not a BMP or GIF file"},
        {{"convert", "-", "-"}, "GIF89a\x02", "zgif convert: standard input to standard output:"},
        {{"optimize", "-", "-"}, "BM", "zgif optimize: standard input:"},
        {{"info", "-"}, "GIF8", "zgif info: -:"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.Message);
        const TZgifRun run = RunTool(c.Args, c.Input);
        EXPECT_EQ(run.Status, ZgifFailed);
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
        // For info the status and the message are checked, but not what it printed.
        if (c.Args[0] != "info") {
            EXPECT_EQ(run.Out, "");
        }
    }
}

TEST(ZgifSwitches, VersionQuietVerboseAndOutputSwitches) {
    TZgifRun run = RunTool({"--version"});
    EXPECT_EQ(run.Status, ZgifOk);
    EXPECT_EQ(run.Out, "zgif 2.3\n");

    TTempFolder folder;
    const std::string gif = folder.Path("a.gif"), out = folder.Path("out.gif");
    WriteFileBytes(gif, SmallAnimation());
    const struct {
        std::vector<std::string> Args;
        const char* ErrHas;  // nullptr: nothing on standard error
        // An empty string means that standard output must stay empty.
        const char* OutHas;
    } cases[] = {
        {{"convert", gif, out, "-v"}, "out.gif: ", ""},
        {{"-v", "convert", gif, out}, " bytes, 2 frames", ""},
        {{"optimize", gif, out}, nullptr, " bytes, 2 of 2 frames"},
        {{"optimize", "--quiet", gif, out}, nullptr, ""},
        {{"--", "convert"}, "unknown command '--'", ""},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& a : c.Args) line += a + " ";
        SCOPED_TRACE(line);
        run = RunTool(c.Args);
        if (c.ErrHas)
            EXPECT_NE(run.Err.find(c.ErrHas), std::string::npos) << run.Err;
        else
            EXPECT_EQ(run.Err, "");
        // Empty text needs a branch of its own, because find("") succeeds in any string and would
        // let unwanted output pass.
        if (*c.OutHas)
            EXPECT_NE(run.Out.find(c.OutHas), std::string::npos) << run.Out;
        else
            EXPECT_EQ(run.Out, "");
    }

    // A missing value and an empty one are different errors for convert: "-o" at the end lacks its
    // value, while "-o" with "" has one that names no file. With -o given, a second plain argument
    // is one too many.
    const struct {
        std::vector<std::string> Args;
        const char* Message;
    } usage[] = {
        {{"convert", gif, "-o"}, "needs a value"},
        {{"convert", gif, "-o", ""}, "-o needs a file"},
        {{"convert", gif, out, "-o", out}, "expected IN and OUT"},
        {{"convert", "--out-dir", folder.Path("d"), "-o", out, gif}, "-o and --out-dir"},
        {{"convert", "--out-dir", folder.Path("d"), "-"}, "standard input cannot be one of many files"},
        {{"optimize", gif, "-o"}, "-o needs a file"},
    };
    for (const auto& c : usage) {
        SCOPED_TRACE(c.Message);
        run = RunTool(c.Args);
        EXPECT_EQ(run.Status, ZgifBadUsage);
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    }
}

}  // namespace

}  // namespace zandrel
