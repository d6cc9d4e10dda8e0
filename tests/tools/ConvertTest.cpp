// zgif convert: settings that reach the written file, and failures that leave the output alone.
#include <gtest/gtest.h>

#include <filesystem>

#include "frames/GIFImage.h"
#include "platform/Bitmap.h"
#include "tests/TempFolder.h"
#include "tests/tools/ZgifTestSupport.h"

namespace zandrel {

namespace {

// A 24-bit bitmap of six colours.
void WriteBitmap(const std::string& path) {
    // Six pixels wide to match the six colours, so that each row shows every colour once.
    TBitmap bitmap(6, 4, pf24bit);
    const TColor colours[] = {RGBColor(255, 0, 0),    RGBColor(0, 128, 0),   RGBColor(0, 0, 255),
                              RGBColor(250, 250, 10), RGBColor(40, 80, 120), RGBColor(200, 100, 50)};
    // Each row starts one colour later than the row above. Pixel (1, 1) takes colour (1 + 1) % 6 =
    // 2, which is blue.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) bitmap.SetPixel(x, y, colours[(x + y) % 6]);
    bitmap.SaveToFile(path);
}

// The caller owns the document; frames and extensions reached through it are used only while it
// lives.
std::unique_ptr<TGIFImage> ReadBack(const std::string& path) {
    auto document = std::make_unique<TGIFImage>();
    document->LoadFromFile(path);
    return document;
}

// The colour of every pixel of frame 0, through its active table.
std::vector<TColor> Colours(TGIFImage& document) {
    // The document must have at least one frame, since the result is dereferenced without a check.
    TGIFSubImage& frame = *document.Images().Frame(0);
    std::vector<TColor> colours;
    // Row by row, so pixel (x, y) lands at y * width + x. Comparing colours instead of indices
    // lets a table be reordered without failing a test.
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) colours.push_back(frame.ActiveColorTable().ColorAt(frame.Pixel(x, y)));
    return colours;
}

TEST(ZgifConvert, SettingsReachTheFile) {
    TTempFolder folder;
    const std::string bmp = folder.Path("in.bmp");
    WriteBitmap(bmp);

    // The conversion without options gives the reference that the cases below are compared with.
    const std::string plain = folder.Path("plain.gif");
    ASSERT_EQ(RunTool({"convert", bmp, plain}).Status, ZgifOk);
    auto reference = ReadBack(plain);
    // The converter's defaults: one global table of the colours used, not interlaced, LZW.
    EXPECT_EQ(reference->GlobalColorTable().EntryCount(), 8);  // six colours, padded as the file stores them
    // No local table, so the colours read below come through the global one.
    EXPECT_EQ(reference->Images().Frame(0)->LocalColorTable().EntryCount(), 0);
    EXPECT_FALSE(reference->Images().Frame(0)->Interlaced());
    const std::vector<TColor> expected = Colours(*reference);
    // Fixed colours from the bitmap check the reference itself; otherwise a wrong default
    // conversion would only be compared with its like.
    EXPECT_EQ(expected[0], RGBColor(255, 0, 0));
    // Entry 7 is pixel (1, 1), as rows are 6 wide: 1 * 6 + 1 = 7.
    EXPECT_EQ(expected[7], RGBColor(0, 0, 255));

    struct TCase {
        const char* Name;
        std::vector<std::string> Options;
        bool Interlaced;
        // Also says where the global table stands: the file must have one kind of table and not
        // the other.
        bool LocalTable;
    };
    // The last case gives each switch and then its opposite. The later one must hold, which brings
    // back the defaults, so both flags are false.
    const TCase cases[] = {
        {"interlaced", {"--interlace"}, true, false},
        {"run-length", {"--rle"}, false, false},
        {"not optimised", {"--no-optimize"}, false, true},
        {"options with =", {"--method=OctreeColors", "--bits=3", "--dither=burkes"}, false, false},
        {"last one wins",
         {"--rle", "--lzw", "--no-optimize", "--optimize", "--interlace", "--no-interlace"},
         false,
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The same output path for all cases, so each run also has to replace an existing file.
        const std::string out = folder.Path("out.gif");
        std::vector<std::string> args{"convert", bmp, out};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const TZgifRun run = RunTool(args);
        ASSERT_EQ(run.Status, ZgifOk) << run.Err;
        auto document = ReadBack(out);
        TGIFSubImage& frame = *document->Images().Frame(0);
        EXPECT_EQ(frame.Interlaced(), c.Interlaced);
        EXPECT_EQ(frame.LocalColorTable().EntryCount() > 0, c.LocalTable);
        EXPECT_EQ(document->GlobalColorTable().EntryCount() > 0, !c.LocalTable);
        // No option here may change a colour, not even the octree of 3 bits with dithering, as the
        // picture has just six.
        EXPECT_EQ(Colours(*document), expected);
    }
    // Run-length data is larger than LZW data for a picture that repeats.
    ASSERT_EQ(RunTool({"convert", bmp, folder.Path("rle.gif"), "--rle"}).Status, ZgifOk);
    // Both encodings decode to the same pixels, so colours cannot show that --rle had an effect;
    // the file size can. The two sizes need only differ.
    EXPECT_NE(std::filesystem::file_size(folder.Path("rle.gif")), std::filesystem::file_size(plain));
}

TEST(ZgifConvert, AGifKeepsItsFramesAndInterlaceUnlessTold) {
    TTempFolder folder;
    // Index 3 is green, the colour that the transparent entry is expected to hold after the
    // conversion.
    TBytes gif = GifStart(2, 2, {0x000000, 0xFFFFFF, 0x808080, 0x00FF00});
    TFixtureFrame first;
    // Four pixels with four different indices, so that a moved row or a changed table entry shows
    // as a wrong colour.
    first.Width = 2, first.Height = 2, first.Interlaced = true, first.Pixels = {0, 1, 2, 3};
    // Disposal 2, no user input, transparent index 3 and a delay of 25 hundredths.
    first.Blocks.push_back(GraphicControl(2, false, 3, 25));
    AddFrame(gif, first);
    TFixtureFrame second;
    second.Pixels = {2};
    second.Blocks.push_back(Comment("kept"));
    // AddFrame hands back the same byte buffer, so the trailer can be added in one go and gif.Data
    // then holds the whole file.
    AddFrame(gif, second)({0x3B});
    const std::string in = folder.Path("in.gif"), out = folder.Path("out.gif");
    WriteFileBytes(in, gif.Data);

    ASSERT_EQ(RunTool({"convert", in, out}).Status, ZgifOk);
    auto document = ReadBack(out);
    // Must stop the test when it fails, because frames 0 and 1 are dereferenced below.
    ASSERT_EQ(document->Images().Count(), 2);
    TGIFSubImage& frame = *document->Images().Frame(0);
    EXPECT_TRUE(frame.Interlaced());
    ASSERT_NE(frame.ControlExtension(), nullptr);
    EXPECT_EQ(frame.ControlExtension()->DelayTime(), 25);
    EXPECT_TRUE(frame.ControlExtension()->TransparencyFlag());
    // The optimiser moves the transparent entry; the colour it held is put back.
    EXPECT_EQ(frame.ControlExtension()->TransparentRGB(), RGBColor(0, 255, 0));
    // Pixel (1, 0) was index 1, white. The index may change when the table is rebuilt, so the
    // colour is what counts.
    EXPECT_EQ(frame.ActiveColorTable().ColorAt(frame.Pixel(1, 0)), RGBColor(255, 255, 255));
    // The second frame had one comment block and no control block; the conversion must neither
    // lose it nor add to it.
    ASSERT_EQ(document->Images().Frame(1)->Extensions().Count(), 1);

    // The same interlaced input again, so only the option can account for the change.
    ASSERT_EQ(RunTool({"convert", in, out, "--no-interlace"}).Status, ZgifOk);
    EXPECT_FALSE(ReadBack(out)->Images().Frame(0)->Interlaced());
}

TEST(ZgifConvert, FailuresLeaveTheOutputAlone) {
    TTempFolder folder;
    const std::string bmp = folder.Path("in.bmp");
    WriteBitmap(bmp);
    // The image separator and two of the nine bytes of its descriptor: the data ends before the
    // frame's size is known.
    TBytes cut = GifStart(2, 2, {0, 0xFFFFFF})({0x2C, 0, 0});
    WriteFileBytes(folder.Path("damaged.gif"), cut.Data);
    std::vector<uint8_t> badBmp = ReadFileBytes(bmp);
    // The file header of 14 bytes and part of the info header remain. The BM signature is still
    // there, so the file is taken for a bitmap and fails as one.
    badBmp.resize(30);
    WriteFileBytes(folder.Path("damaged.bmp"), badBmp);
    WriteFileBytes(folder.Path("text.txt"), {'h', 'e', 'l', 'l', 'o'});
    const std::vector<uint8_t> old{'o', 'l', 'd'};
    WriteFileBytes(folder.Path("old.gif"), old);
    std::filesystem::create_directories(folder.Path("a-folder"));

    struct TCase {
        const char* Name;
        std::string Input;
        std::string Output;
        const char* Message;
    };
    // Failures of reading come before failures of writing. The last case repeats the damaged GIF
    // with an output that already exists, to show that its old bytes survive.
    const TCase cases[] = {
        {"missing input", folder.Path("missing.bmp"), folder.Path("out.gif"), "Cannot open file"},
        {"damaged GIF", folder.Path("damaged.gif"), folder.Path("out.gif"), "Premature end of data"},
        {"damaged BMP", folder.Path("damaged.bmp"), folder.Path("out.gif"), "damaged.bmp"},
        {"neither BMP nor GIF", folder.Path("text.txt"), folder.Path("out.gif"), "not a BMP or GIF file"},
        {"output folder missing", bmp, folder.Path("no/such/out.gif"), "Cannot create file"},
        {"output is a folder", bmp, folder.Path("a-folder"), "a-folder"},
        {"old output kept", folder.Path("damaged.gif"), folder.Path("old.gif"), "Premature end of data"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TZgifRun run = RunTool({"convert", c.Input, c.Output});
        EXPECT_EQ(run.Status, ZgifFailed);
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    }
    // The full list of names catches a new out.gif, a leftover temporary file and a created "no"
    // folder alike.
    EXPECT_EQ(folder.Entries(),
              (std::vector<std::string>{"a-folder", "damaged.bmp", "damaged.gif", "in.bmp", "old.gif", "text.txt"}));
    EXPECT_EQ(ReadFileBytes(folder.Path("old.gif")), old);
    EXPECT_TRUE(std::filesystem::is_empty(folder.Path("a-folder")));
}

}  // namespace

namespace {

// A 2 x 1 frame with a 2-entry local table whose transparent index is 2, as gifsicle -U writes them;
// its second pixel is index 2.
void WriteTransparentPastTheTable(const std::string& path) {
    // A code size of 2 makes the first codes 3 bits wide and allows indices 0 to 3, so index 2 can
    // be stored although the table ends at 1. The five codes are packed from the low bit up and
    // take 15 of the 16 bits in 0x04, 0x55.
    const std::vector<uint8_t> bytes = {
        'G',  'I',  'F',  '8',  '9', 'a', 2, 0, 1, 0,    0, 0, 0,  // screen 2 x 1, no global table
        0x21, 0xF9, 4,    0x01, 0,   0,   2, 0,                    // transparent index 2
        0x2C, 0,    0,    0,    0,   2,   0, 1, 0, 0x80,           // 2 x 1, local table of 2 entries
        255,  0,    0,    0,    0,   255,                          // red, blue
        2,    2,    0x04, 0x55, 0,                                 // codes 4 (clear), 0, 4, 2, 5 (end)
        0x3B};
    // The stream is a local object, so the file is closed on return, before the conversion opens
    // it.
    TFileStream file(path, TFileMode::fmCreate);
    file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

}  // namespace

TEST(ZgifConvert, TransparentIndexPastTheTableIsKeptWithoutWarnings) {
    TTempFolder folder;
    const std::string in = folder.Path("in.gif"), out = folder.Path("out.gif");
    WriteTransparentPastTheTable(in);
    // Once with the defaults and once with the optimiser asked for by name; both must give the
    // same result.
    for (const std::vector<std::string>& options : std::vector<std::vector<std::string>>{{}, {"--optimize"}}) {
        std::vector<std::string> args{"convert", in, out};
        args.insert(args.end(), options.begin(), options.end());
        const TZgifRun run = RunTool(args);
        ASSERT_EQ(run.Status, ZgifOk) << run.Err;
        EXPECT_EQ(run.Err, "");
        auto document = ReadBack(out);
        TGIFSubImage& frame = *document->Images().Frame(0);
        ASSERT_NE(frame.ControlExtension(), nullptr);
        EXPECT_TRUE(frame.Transparent());
        // The transparent index may be renumbered, so the pixel is compared with the index the new
        // file declares, not with 2.
        EXPECT_EQ(frame.Pixel(1, 0), frame.ControlExtension()->TransparentIndex());
        // The opaque pixel must stay red: making room for the transparent entry may not shift the
        // other colours.
        EXPECT_EQ(frame.ActiveColorTable().ColorAt(frame.Pixel(0, 0)), RGBColor(255, 0, 0));
    }
}

}  // namespace zandrel
