// zgif checked against giflib, a GIF reader nobody here wrote: info and frames on every file of the GIF
// test suite, and the files convert writes, decoded by giflib.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/Bitmap.h"
#include "tests/TempFolder.h"
#include "tests/tools/ZgifTestSupport.h"

namespace zandrel {

namespace {

// Holds what the zgif commands print or write against giflib's decoding of the same files. The
// suite tests take their paths from SuiteFiles and skip when it finds none; the last test makes
// its own bitmaps and needs no suite. ReadWithGiflib returns an owning handle, and the helpers
// after it turn giflib's structures into plain colours, lists and counts. Some of them return
// pointers into the decoded file, so the handle has to outlive what they give. Each test asserts
// the tool's status before it looks at the output.
struct TGiflibCloser {
    void operator()(GifFileType* file) const {
        int error = 0;
        DGifCloseFile(file, &error);
    }
};
using TGiflibFile = std::unique_ptr<GifFileType, TGiflibCloser>;

// DGifSlurp reads the file whole, so the frames and their pixels are ready on return. Failures
// throw, since the ASSERT macros cannot leave a function that returns a value; gtest reports the
// exception as a failed test. The unique_ptr owns the handle before the slurp, so a throw still
// closes the file.
TGiflibFile ReadWithGiflib(const std::string& path) {
    int error = 0;
    TGiflibFile file(DGifOpenFileName(path.c_str(), &error));
    if (!file) throw std::runtime_error("giflib cannot open " + path + ": " + GifErrorString(error));
    if (DGifSlurp(file.get()) != GIF_OK)
        throw std::runtime_error("giflib cannot read " + path + ": " + GifErrorString(file->Error));
    return file;
}

// A folder that cannot be opened sets the error code and gives an empty walk, so the list stays
// empty and the tests can skip. The sort is there because a directory is walked in no promised
// order.
std::vector<std::string> SuiteFiles() {
    std::vector<std::string> files;
    const std::filesystem::path folder = std::filesystem::path(ZANDREL_TESTDATA) / "gif-suite";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().extension() == ".gif") files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// A local table replaces the global one for its frame. The result is null when the file has
// neither, and it belongs to the file. Nothing checks that frame is below ImageCount.
const ColorMapObject* ActiveMap(const GifFileType& file, int frame) {
    const ColorMapObject* local = file.SavedImages[frame].ImageDesc.ColorMap;
    return local ? local : file.SColorMap;
}

// Packs a table entry as 0x00RRGGBB: red 0x12, green 0x34, blue 0x56 gives 0x123456. The top byte
// of a real colour is zero, which leaves the values above it free as markers.
uint32_t MapColor(const ColorMapObject* map, int index) {
    if (!map || index >= map->ColorCount) return 0xFF000000u;  // no colour: never equal to a real one
    const GifColorType& c = map->Colors[index];
    return static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue;
}

// Extensions as giflib keeps them: the blocks that continue one are not extensions of their own.
std::vector<const ExtensionBlock*> Extensions(const SavedImage& image) {
    std::vector<const ExtensionBlock*> blocks;
    for (int i = 0; i < image.ExtensionBlockCount; ++i)
        if (image.ExtensionBlocks[i].Function != CONTINUE_EXT_FUNC_CODE) blocks.push_back(&image.ExtensionBlocks[i]);
    return blocks;
}

// giflib's loop count, from the sub-block that follows a NETSCAPE2.0 identifier.
int LoopCount(const SavedImage& image) {
    // Looks at neighbouring pairs and stops one short, so the second block of a pair exists.
    for (int i = 0; i + 1 < image.ExtensionBlockCount; ++i) {
        const ExtensionBlock& id = image.ExtensionBlocks[i];
        const ExtensionBlock& data = image.ExtensionBlocks[i + 1];
        // The length is tested before memcmp reads 11 bytes. The low three bits of the first data
        // byte must be 1, the mark of the loop sub-block; the next two bytes are the count, low
        // byte first: 1, 5, 1 gives 5 | 1 << 8 = 261.
        if (id.Function == APPLICATION_EXT_FUNC_CODE && id.ByteCount == 11 &&
            std::memcmp(id.Bytes, "NETSCAPE2.0", 11) == 0 && data.Function == CONTINUE_EXT_FUNC_CODE &&
            data.ByteCount >= 3 && (data.Bytes[0] & 7) == 1)
            return data.Bytes[1] | data.Bytes[2] << 8;
    }
    // A stored count lies between 0 and 65535, so -1 can only mean that none was found.
    return -1;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in and has to
// end the test itself. It also declares the list in the test's scope, under the name given.
#define SUITE_OR_SKIP(files)                             \
    const std::vector<std::string> files = SuiteFiles(); \
    if (files.empty()) GTEST_SKIP() << "GIF test suite not found under " ZANDREL_TESTDATA

// One run gets the whole suite, and the report must hold one entry per file in the order of the
// arguments, so entry n is compared with files[n].
TEST(ZgifAgainstGiflib, InfoAgreesOnEverySuiteFile) {
    SUITE_OR_SKIP(files);
    const TZgifRun run = RunTool([&] {
        std::vector<std::string> args{"info"};
        args.insert(args.end(), files.begin(), files.end());
        return args;
    }());
    ASSERT_EQ(run.Status, ZgifOk) << run.Err;
    const TJsonValue report = ParseJson(run.Out);
    ASSERT_EQ(report.Items.size(), files.size());
    for (size_t n = 0; n < files.size(); ++n) {
        SCOPED_TRACE(files[n]);
        const TGiflibFile gif = ReadWithGiflib(files[n]);
        const TJsonValue& info = report[n];
        EXPECT_EQ(info["screen_width"].Int(), gif->SWidth);
        EXPECT_EQ(info["screen_height"].Int(), gif->SHeight);
        EXPECT_EQ(info["background_index"].Int(), gif->SBackGroundColor);
        EXPECT_EQ(info["aspect_ratio"].Int(), gif->AspectByte);
        EXPECT_EQ(info["global_color_table_size"].Int(), gif->SColorMap ? gif->SColorMap->ColorCount : 0);
        EXPECT_EQ(info["global_color_table_sorted"].BoolValue, gif->SColorMap && gif->SColorMap->SortFlag);
        ASSERT_EQ(info["frame_count"].Int(), gif->ImageCount);
        for (int k = 0; k < gif->ImageCount; ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const TJsonValue& frame = info["frames"][static_cast<size_t>(k)];
            const SavedImage& image = gif->SavedImages[k];
            EXPECT_EQ(frame["left"].Int(), image.ImageDesc.Left);
            EXPECT_EQ(frame["top"].Int(), image.ImageDesc.Top);
            EXPECT_EQ(frame["width"].Int(), image.ImageDesc.Width);
            EXPECT_EQ(frame["height"].Int(), image.ImageDesc.Height);
            EXPECT_EQ(frame["interlaced"].BoolValue, image.ImageDesc.Interlace);
            EXPECT_EQ(frame["local_color_table_size"].Int(),
                      image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap->ColorCount : 0);
            GraphicsControlBlock gcb{};
            // giflib fails here when the frame has no graphic control extension; the report must
            // then give a null delay and no transparency.
            if (DGifSavedExtensionToGCB(gif.get(), k, &gcb) == GIF_OK) {
                EXPECT_EQ(frame["delay"].Int(), gcb.DelayTime);
                EXPECT_EQ(frame["disposal"].Int(), gcb.DisposalMode);
                EXPECT_EQ(frame["user_input"].BoolValue, gcb.UserInputFlag);
                // giflib folds the flag and the index into one value, so the index is compared
                // only when the flag is set.
                EXPECT_EQ(frame["transparent"].BoolValue, gcb.TransparentColor != NO_TRANSPARENT_COLOR);
                if (gcb.TransparentColor != NO_TRANSPARENT_COLOR) {
                    EXPECT_EQ(frame["transparent_index"].Int(), gcb.TransparentColor);
                }
            } else {
                EXPECT_TRUE(frame["delay"].IsNull());
                EXPECT_FALSE(frame["transparent"].BoolValue);
            }
            const std::vector<const ExtensionBlock*> theirs = Extensions(image);
            const TJsonValue& ours = frame["extensions"];
            ASSERT_EQ(ours.Items.size(), theirs.size());
            for (size_t e = 0; e < theirs.size(); ++e) {
                const std::string type = ours[e]["type"].StringValue;
                switch (theirs[e]->Function) {
                    case GRAPHICS_EXT_FUNC_CODE: EXPECT_EQ(type, "graphic_control"); break;
                    case COMMENT_EXT_FUNC_CODE: EXPECT_EQ(type, "comment"); break;
                    case PLAINTEXT_EXT_FUNC_CODE: EXPECT_EQ(type, "plain_text"); break;
                    case APPLICATION_EXT_FUNC_CODE:
                        EXPECT_EQ(type, "application");
                        // giflib keeps these bytes in one block while the report splits them, so
                        // the parts are joined again: "NETSCAPE" and "2.0" give "NETSCAPE2.0". The
                        // block has no terminating zero, hence the explicit length.
                        EXPECT_EQ(ours[e]["identifier"].StringValue + ours[e]["authentication"].StringValue,
                                  std::string(reinterpret_cast<const char*>(theirs[e]->Bytes),
                                              static_cast<size_t>(theirs[e]->ByteCount)));
                        if (ours[e].Has("loop_count")) {
                            EXPECT_EQ(ours[e]["loop_count"].Int(), LoopCount(image));
                        }
                        break;
                    // Any other label fails the test, so a new kind of extension in the suite
                    // cannot pass unnoticed.
                    default: ADD_FAILURE() << "extension label " << theirs[e]->Function;
                }
            }
        }
    }
}

TEST(ZgifAgainstGiflib, FramesHoldGiflibsIndicesAndColours) {
    SUITE_OR_SKIP(files);
    for (const std::string& path : files) {
        SCOPED_TRACE(path);
        TTempFolder folder;
        const std::string out = folder.Path("frames");
        const TZgifRun run = RunTool({"frames", path, out});
        ASSERT_EQ(run.Status, ZgifOk) << run.Err;
        const TGiflibFile gif = ReadWithGiflib(path);
        const std::string stem = std::filesystem::path(path).stem().string();
        // The name one past the last frame must not exist: with 3 frames, numbers 0 to 2 are read
        // below and a number 3 would be one too many.
        ASSERT_EQ(std::filesystem::exists(
                      (std::filesystem::path(out) / (stem + "-" + std::to_string(gif->ImageCount) + ".bmp")).string()),
                  false);
        for (int k = 0; k < gif->ImageCount; ++k) {
            SCOPED_TRACE("frame " + std::to_string(k));
            const std::string name = (std::filesystem::path(out) / (stem + "-" + std::to_string(k) + ".bmp")).string();
            EXPECT_NE(run.Out.find(name + "\n"), std::string::npos);
            const TBmp8 bmp = ParseBmp8(ReadFileBytes(name));
            const SavedImage& image = gif->SavedImages[k];
            // The sizes have to match before one position p can address both the bitmap and
            // giflib's raster. DGifSlurp has already put interlaced rows in order.
            ASSERT_EQ(bmp.Width, image.ImageDesc.Width);
            ASSERT_EQ(bmp.Height, image.ImageDesc.Height);
            const ColorMapObject* map = ActiveMap(*gif, k);
            ASSERT_NE(map, nullptr);
            ASSERT_GE(bmp.Palette.size(), static_cast<size_t>(map->ColorCount));
            for (int i = 0; i < map->ColorCount; ++i)
                ASSERT_EQ(bmp.Palette[static_cast<size_t>(i)], MapColor(map, i)) << "entry " << i;
            const size_t pixels = bmp.Indices.size();
            size_t sameIndex = 0, sameColour = 0;
            // Matches are summed, so a bad frame gives one failure with a number and not one for
            // each pixel.
            for (size_t p = 0; p < pixels; ++p) {
                sameIndex += bmp.Indices[p] == image.RasterBits[p];
                sameColour += bmp.Palette[bmp.Indices[p]] == MapColor(map, image.RasterBits[p]);
            }
            EXPECT_EQ(sameIndex, pixels);
            EXPECT_EQ(sameColour, pixels);
        }
    }
}

// What a frame shows, pixel by pixel: its colour, or a value no colour has where it is transparent.
std::vector<uint32_t> FrameColours(const GifFileType& gif, int k) {
    GraphicsControlBlock gcb{};
    // Zero is a valid index, so a block left at zero would make entry 0 look transparent in a
    // frame without a graphic control.
    gcb.TransparentColor = NO_TRANSPARENT_COLOR;
    DGifSavedExtensionToGCB(const_cast<GifFileType*>(&gif), k, &gcb);
    const SavedImage& image = gif.SavedImages[k];
    const ColorMapObject* map = ActiveMap(gif, k);
    std::vector<uint32_t> colours;
    // Both sides are widened before the product, as 65535 * 65535 does not fit a 32-bit int.
    const size_t count = static_cast<size_t>(image.ImageDesc.Width) * static_cast<size_t>(image.ImageDesc.Height);
    // 0xEE000000 differs from the packed colours and from MapColor's 0xFF000000, so a see-through
    // pixel, a real colour and a missing one cannot pass for one another.
    for (size_t p = 0; p < count; ++p)
        colours.push_back(image.RasterBits[p] == gcb.TransparentColor ? 0xEE000000u
                                                                      : MapColor(map, image.RasterBits[p]));
    return colours;
}

// Colours are compared and not indices, because a rewritten table may order its entries
// differently and still show the same picture.
TEST(ZgifAgainstGiflib, ConvertedGifsShowTheSameFrames) {
    SUITE_OR_SKIP(files);
    // The interlace option has to come second in each non-empty set, since the check below reads
    // options[1].
    const std::vector<std::vector<std::string>> settings = {
        {}, {"--rle", "--interlace"}, {"--no-optimize", "--no-interlace"}};
    for (const std::string& path : files) {
        const TGiflibFile before = ReadWithGiflib(path);
        for (const auto& options : settings) {
            std::string label = path;
            for (const std::string& o : options) label += " " + o;
            SCOPED_TRACE(label);
            TTempFolder folder;
            const std::string out = folder.Path("out.gif");
            std::vector<std::string> args{"convert", path, out};
            args.insert(args.end(), options.begin(), options.end());
            const TZgifRun run = RunTool(args);
            ASSERT_EQ(run.Status, ZgifOk) << run.Err;
            const TGiflibFile after = ReadWithGiflib(out);
            ASSERT_EQ(after->ImageCount, before->ImageCount);
            EXPECT_EQ(after->SWidth, before->SWidth);
            EXPECT_EQ(after->SHeight, before->SHeight);
            for (int k = 0; k < before->ImageCount; ++k) {
                SCOPED_TRACE("frame " + std::to_string(k));
                const GifImageDesc& a = before->SavedImages[k].ImageDesc;
                const GifImageDesc& b = after->SavedImages[k].ImageDesc;
                EXPECT_EQ(b.Left, a.Left);
                EXPECT_EQ(b.Top, a.Top);
                ASSERT_EQ(b.Width, a.Width);
                ASSERT_EQ(b.Height, a.Height);
                if (options.empty())
                    EXPECT_EQ(b.Interlace, a.Interlace);
                else
                    EXPECT_EQ(b.Interlace, options[1] == "--interlace");
                GraphicsControlBlock ga{}, gb{};
                // The two calls may fail, but only together: a frame neither gains nor loses its
                // graphic control. Both blocks start zeroed, so the fields can be compared in
                // either case.
                ASSERT_EQ(DGifSavedExtensionToGCB(before.get(), k, &ga), DGifSavedExtensionToGCB(after.get(), k, &gb));
                EXPECT_EQ(gb.DelayTime, ga.DelayTime);
                EXPECT_EQ(gb.DisposalMode, ga.DisposalMode);
                // The transparent index may move with the table, so only its presence is compared
                // here; FrameColours checks which pixels it covers.
                EXPECT_EQ(gb.TransparentColor == NO_TRANSPARENT_COLOR, ga.TransparentColor == NO_TRANSPARENT_COLOR);
                EXPECT_EQ(LoopCount(after->SavedImages[k]), LoopCount(before->SavedImages[k]));
                EXPECT_EQ(FrameColours(*after, k), FrameColours(*before, k));
            }
        }
    }
}

// A true-colour bitmap whose colours every method named below can hold exactly.
struct TBitmapCase {
    const char* Name;
    std::vector<std::string> Options;
    uint32_t (*Colour)(int x, int y);  // 0xRRGGBB
};

TEST(ZgifAgainstGiflib, ConvertedBitmapsKeepTheirColours) {
    // Each pattern stays within what its method can hold. The first two give at most 7 * 19 = 133
    // colours, under 256. The 16-colour case has 4 reds times 4 blues, just what 4 bits can
    // number. The web cube case uses steps of 0x33, so each colour is met exactly and the dither
    // has no error to spread. The grey case peaks at 6 * 7 + 18 = 60.
    const TBitmapCase cases[] = {
        {"octree with system colours (default)",
         {},
         [](int x, int y) { return static_cast<uint32_t>((x * 37) << 16 | (y * 11) << 8 | ((x + y) * 5)); }},
        {"octree, run-length, interlaced",
         {"--rle", "--interlace"},
         [](int x, int y) { return static_cast<uint32_t>((x * 37) << 16 | (y * 11) << 8 | 99); }},
        {"octree of 16 colours",
         {"--method", "OctreeColors", "--bits", "4"},
         [](int x, int y) { return (x % 4) * 0x400000u + (y % 4) * 0x40u; }},
        {"true colour kept", {"--method", "0"}, [](int x, int y) { return (x % 3) * 0x7F0000u + (y % 5) * 0x33u; }},
        {"web cube",
         {"--method", "webcube216", "--dither", "FloydSteinberg"},
         [](int x, int y) { return (x % 6) * 0x330000u + (y % 6) * 0x3300u + 0x66u; }},
        {"grey ramp",
         {"--method", "GrayRamp256"},
         [](int x, int y) { return static_cast<uint32_t>((x * 7 + y) % 256) * 0x010101u; }},
        {"black and white",
         {"--method", "BlackAndWhite", "--no-optimize"},
         [](int x, int y) { return (x + y) % 2 ? 0xFFFFFFu : 0u; }},
    };
    for (const TBitmapCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempFolder folder;
        // The patterns depend on this size: x goes up to 6 and y to 18, so 6 * 37 = 222 and 18 *
        // 11 = 198 fit a byte. A width of 8 would give 7 * 37 = 259 and carry out of its channel.
        const int width = 7, height = 19;
        TBitmap bitmap(width, height, pf24bit);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const uint32_t rgb = c.Colour(x, y);
                bitmap.SetPixel(x, y,
                                RGBColor(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                         static_cast<uint8_t>(rgb)));
            }
        const std::string in = folder.Path("in.bmp"), out = folder.Path("out.gif");
        bitmap.SaveToFile(in);
        std::vector<std::string> args{"convert", in, out};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        const TZgifRun run = RunTool(args);
        ASSERT_EQ(run.Status, ZgifOk) << run.Err;
        const TGiflibFile gif = ReadWithGiflib(out);
        ASSERT_EQ(gif->ImageCount, 1);
        const SavedImage& image = gif->SavedImages[0];
        ASSERT_EQ(image.ImageDesc.Width, width);
        ASSERT_EQ(image.ImageDesc.Height, height);
        EXPECT_EQ(image.ImageDesc.Interlace,
                  std::find(c.Options.begin(), c.Options.end(), "--interlace") != c.Options.end());
        // With no table at all, MapColor returns its marker and each of the 133 pixels counts as
        // wrong.
        const ColorMapObject* map = ActiveMap(*gif, 0);
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) wrong += MapColor(map, image.RasterBits[y * width + x]) != c.Colour(x, y);
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace

}  // namespace zandrel
