// zgif frames on hand-built files: what the bitmaps hold, and failures that must leave nothing behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/TempFolder.h"
#include "tests/tools/ZgifTestSupport.h"

namespace zandrel {

namespace {

// Frame 0 uses the global table; frame 1 is interlaced with a local table and sits inside the screen.
std::vector<uint8_t> TwoFrames() {
    TBytes gif = GifStart(5, 9, {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00});
    TFixtureFrame first;
    first.Width = 3, first.Height = 2;
    first.Pixels = {0, 1, 2, 3, 2, 1};
    AddFrame(gif, first);
    TFixtureFrame second;
    second.Left = 1, second.Top = 0, second.Width = 2, second.Height = 9, second.Interlaced = true;
    second.LocalColors = {0x102030, 0x405060};
    for (int y = 0; y < 9; ++y)
        second.Pixels.insert(second.Pixels.end(), {static_cast<uint8_t>(y % 2), static_cast<uint8_t>(y / 5)});
    second.Blocks.push_back(GraphicControl(1, false, 1, 10));
    AddFrame(gif, second)({0x3B});
    return gif.Data;
}

TEST(ZgifFrames, WritesEachFrameWithItsOwnSizeIndicesAndTable) {
    TTempFolder folder;
    const std::string in = folder.Path("two.gif"), out = folder.Path("out");
    WriteFileBytes(in, TwoFrames());
    const TZgifRun run = RunTool({"frames", in, out});
    ASSERT_EQ(run.Status, ZgifOk) << run.Err;
    const std::string name0 = (std::filesystem::path(out) / "two-0.bmp").string();
    const std::string name1 = (std::filesystem::path(out) / "two-1.bmp").string();
    EXPECT_EQ(run.Out, name0 + "\n" + name1 + "\n");

    const TBmp8 first = ParseBmp8(ReadFileBytes(name0));
    EXPECT_EQ(first.Width, 3);
    EXPECT_EQ(first.Height, 2);
    EXPECT_EQ(first.Indices, (std::vector<uint8_t>{0, 1, 2, 3, 2, 1}));
    ASSERT_GE(first.Palette.size(), 4u);
    EXPECT_EQ(std::vector<uint32_t>(first.Palette.begin(), first.Palette.begin() + 4),
              (std::vector<uint32_t>{0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00}));

    // Interlaced rows come out in display order; the transparent index is just an index here.
    const TBmp8 second = ParseBmp8(ReadFileBytes(name1));
    EXPECT_EQ(second.Width, 2);
    EXPECT_EQ(second.Height, 9);
    std::vector<uint8_t> expected;
    for (int y = 0; y < 9; ++y)
        expected.insert(expected.end(), {static_cast<uint8_t>(y % 2), static_cast<uint8_t>(y / 5)});
    EXPECT_EQ(second.Indices, expected);
    ASSERT_GE(second.Palette.size(), 2u);
    EXPECT_EQ(second.Palette[0], 0x102030u);
    EXPECT_EQ(second.Palette[1], 0x405060u);
}

TEST(ZgifFrames, FailuresWriteNothing) {
    TTempFolder folder;
    const std::string good = folder.Path("good.gif");
    WriteFileBytes(good, TwoFrames());
    // The second frame's image descriptor is cut short, which the reader cannot get past.
    TBytes cut = GifStart(5, 9, {0x000000, 0xFFFFFF});
    TFixtureFrame first;
    first.Pixels = {1};
    AddFrame(cut, first)({0x2C, 0, 0, 0});
    WriteFileBytes(folder.Path("damaged.gif"), cut.Data);
    WriteFileBytes(folder.Path("empty.gif"), GifStart(2, 2, {0, 0xFFFFFF})({0x3B}).Data);
    WriteFileBytes(folder.Path("a-file"), {1, 2, 3});
    // 65535 x 65535 pixels from a few bytes: refused at once, not after gigabytes of rendering.
    TBytes huge = GifStart(65535, 65535, {0, 0xFFFFFF});
    huge({0x2C}).U16(0).U16(0).U16(65535).U16(65535)({0, 2, 2, 0x44, 0x01, 0, 0x3B});
    WriteFileBytes(folder.Path("huge.gif"), huge.Data);
    TBytes colourless = GifStart(1, 1, {});
    TFixtureFrame pixel;
    pixel.Pixels = {0};
    AddFrame(colourless, pixel)({0x3B});
    WriteFileBytes(folder.Path("colourless.gif"), colourless.Data);
    // A folder where the second bitmap should go: the first must not be left behind either.
    std::filesystem::create_directories(folder.Path("blocked/good-1.bmp"));

    struct TCase {
        const char* Name;
        std::string Input;
        std::string Folder;
        const char* Message;
    };
    const TCase cases[] = {
        {"missing file", folder.Path("missing.gif"), folder.Path("out1"), "Cannot open file"},
        {"damaged file", folder.Path("damaged.gif"), folder.Path("out2"), "Premature end of data"},
        {"no frames", folder.Path("empty.gif"), folder.Path("out3"), "no frames"},
        {"frame too large for a bitmap", folder.Path("huge.gif"), folder.Path("out4"), "huge.gif"},
        {"no colour table", folder.Path("colourless.gif"), folder.Path("out5"),
         "No global or local color table defined"},
        {"folder is a file", good, folder.Path("a-file"), "is not a folder"},
        {"folder's parent missing", good, folder.Path("no/such/folder"), "Cannot create folder"},
        {"a target is a folder", good, folder.Path("blocked"), "good-1.bmp"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TZgifRun run = RunTool({"frames", c.Input, c.Folder});
        EXPECT_EQ(run.Status, ZgifFailed);
        EXPECT_TRUE(run.Out.empty());
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    }
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"a-file", "blocked", "colourless.gif", "damaged.gif",
                                                          "empty.gif", "good.gif", "huge.gif"}));
    std::vector<std::string> blocked;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path("blocked")))
        blocked.push_back(entry.path().filename().string());
    EXPECT_EQ(blocked, (std::vector<std::string>{"good-1.bmp"}));
}

// Image data that stops early is read as far as it goes: the frames are written, and the warning says so.
TEST(ZgifFrames, ImageDataCutShortIsWrittenWithAWarning) {
    TTempFolder folder;
    std::vector<uint8_t> gif = TwoFrames();
    gif.resize(gif.size() - 4);  // inside the last frame's image data
    WriteFileBytes(folder.Path("cut.gif"), gif);
    const TZgifRun run = RunTool({"frames", folder.Path("cut.gif"), folder.Path("out")});
    EXPECT_EQ(run.Status, ZgifOk) << run.Err;
    EXPECT_NE(run.Err.find("warning"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(folder.Path("out/cut-1.bmp")));
}

}  // namespace

}  // namespace zandrel
