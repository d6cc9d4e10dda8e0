// zgif convert of a GIF keeps every colour: tables are merged into one only when that loses none.
#include <gtest/gtest.h>

#include "frames/GIFImage.h"
#include "tests/TempFolder.h"
#include "tests/tools/ZgifTestSupport.h"

namespace zandrel {

namespace {

// Frames of 16 x 16 pixels, each with a local table of tableSize colours from firstColor on, every
// entry used; frame 0's first pixel is transparent when transparent is set. Without the trailer.
TBytes LocalTables(int frames, int tableSize, uint32_t colorStep, bool transparent) {
    TBytes gif = GifStart(16, 16, {});
    for (int f = 0; f < frames; ++f) {
        TFixtureFrame frame;
        frame.Width = frame.Height = 16;
        frame.CodeSize = 8;
        for (int i = 0; i < tableSize; ++i)
            frame.LocalColors.push_back(static_cast<uint32_t>((f * tableSize + i) * colorStep) & 0xFFFFFF);
        for (int p = 0; p < 256; ++p) frame.Pixels.push_back(static_cast<uint8_t>(p % tableSize));
        if (transparent && f == 0) frame.Blocks.push_back(GraphicControl(0, false, 0, 0));
        AddFrame(gif, frame);
    }
    return gif;
}

std::vector<uint8_t> LocalTablesGif(int frames, int tableSize, uint32_t colorStep, bool transparent) {
    return LocalTables(frames, tableSize, colorStep, transparent)({0x3B}).Data;
}

// Frame 0: 256 colours, its entry 0 transparent, so 255 shown; frame 1 shows entry 0's colour opaque.
// 256 colours and a transparent entry are one more than a table holds.
std::vector<uint8_t> FullTableAndTransparency() {
    TBytes gif = LocalTables(1, 256, 0x010203, true);
    TFixtureFrame frame;
    frame.LocalColors = {0x000000, 0x010203};
    frame.Pixels = {0};
    AddFrame(gif, frame);
    return gif({0x3B}).Data;
}

// What each frame shows, pixel by pixel through its active table; -1 for a transparent pixel.
std::vector<std::vector<int64_t>> Shown(TGIFImage& document) {
    std::vector<std::vector<int64_t>> shown;
    for (int i = 0; i < document.Images().Count(); ++i) {
        TGIFSubImage& frame = *document.Images().Frame(i);
        TGIFGraphicControlExtension* control = frame.ControlExtension();
        const int transparent = frame.Transparent() && control ? control->TransparentIndex() : -1;
        std::vector<int64_t> colours;
        for (int y = 0; y < frame.Height(); ++y)
            for (int x = 0; x < frame.Width(); ++x) {
                const int index = frame.Pixel(x, y);
                colours.push_back(index == transparent ? -1 : frame.ActiveColorTable().ColorAt(index));
            }
        shown.push_back(colours);
    }
    return shown;
}

TEST(ZgifConvert, AGifKeepsEveryColourAndMergesTablesOnlyWithoutLoss) {
    const struct {
        const char* Name;
        std::vector<uint8_t> Gif;
        std::vector<std::string> Options;
        bool Merged;       // one global table and no local ones
        bool SameColours;  // every pixel shows what it showed
        const char* Warning;
    } cases[] = {
        // Two tables of 4 colours: 8 colours fit one table.
        {"few colours", LocalTablesGif(2, 4, 0x202020 / 4, false), {}, true, true, nullptr},
        {"512 colours", LocalTablesGif(2, 256, 0x010203, false), {}, false, true, "512 colours"},
        {"256 and transparency", FullTableAndTransparency(), {}, false, true, "256 colours and transparency"},
        {"255 and transparency", LocalTablesGif(1, 256, 0x010203, true), {}, true, true, nullptr},
        {"asked to lose colours", LocalTablesGif(2, 256, 0x010203, false), {"--merge-lossy"}, true, false, nullptr},
        {"not optimised", LocalTablesGif(2, 256, 0x010203, false), {"--no-optimize"}, false, true, nullptr},
        {"quiet", LocalTablesGif(2, 256, 0x010203, false), {"-q"}, false, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempFolder folder;
        const std::string in = folder.Path("in.gif"), out = folder.Path("out.gif");
        WriteFileBytes(in, c.Gif);
        std::vector<std::string> args{"convert", in, out};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const TZgifRun run = RunTool(args);
        ASSERT_EQ(run.Status, ZgifOk) << run.Err;
        if (c.Warning)
            EXPECT_NE(run.Err.find(c.Warning), std::string::npos) << run.Err;
        else
            EXPECT_EQ(run.Err, "");

        TGIFImage before, after;
        before.LoadFromFile(in);
        after.LoadFromFile(out);
        ASSERT_EQ(after.Images().Count(), before.Images().Count());
        int locals = 0;
        for (int i = 0; i < after.Images().Count(); ++i)
            locals += after.Images().Frame(i)->LocalColorTable().EntryCount() > 0 ? 1 : 0;
        EXPECT_EQ(locals == 0 && after.GlobalColorTable().EntryCount() > 0, c.Merged);
        EXPECT_EQ(Shown(after) == Shown(before), c.SameColours);
    }
}

}  // namespace

}  // namespace zandrel
