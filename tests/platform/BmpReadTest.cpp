/*
 * Loads BMP data into a bitmap and checks either the picture or the message of the exception. The
 * first two tests read the files of a BMP suite from disk and are skipped when its folder is
 * absent. The others build their data byte by byte, mostly with TInfoBmp, which writes a header
 * and then takes a palette and pixels, or with plain TBmpBytes where the header itself matters. In
 * the data, colours are stored blue first and rows run bottom-up unless the height is negative, so
 * expected values are reversed against the bytes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "tests/TempFolder.h"
#include "tests/platform/BmpTestFiles.h"

namespace zandrel {

namespace {

// The folder of the test data is a string literal that the build must define.
const std::string Suite = std::string(ZANDREL_TESTDATA) + "/bmpsuite";

// Returns the message of a refused load, or an empty string when the load succeeds. Only
// EInvalidGraphic is caught: running out of memory on a huge size, for one, would escape and fail
// the test.
std::string MessageOfLoading(const std::vector<uint8_t>& data) {
    TBitmap bitmap;
    try {
        LoadBmp(bitmap, data);
    } catch (const EInvalidGraphic& e) {
        return e.Message();
    }
    return "";
}

// A 4-entry palette of distinct colours: black, red, green, blue.
TBmpBytes& FourColors(TBmpBytes& b) { return b.Bytes({0, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0}); }

}  // namespace

TEST(BmpSuite, GoodFilesShowTheExpectedPictureInTheirOwnFormat) {
    if (!std::filesystem::is_directory(Suite)) GTEST_SKIP() << "no BMP suite at " << Suite;
    const struct {
        const char* Name;
        TPixelFormat Format;
    } cases[] = {
        {"pal1", pf1bit},        {"pal1bg", pf1bit},        {"pal1wb", pf1bit},      {"pal4", pf4bit},
        {"pal4gs", pf4bit},      {"pal4rle", pf4bit},       {"pal8-0", pf8bit},      {"pal8", pf8bit},
        {"pal8gs", pf8bit},      {"pal8nonsquare", pf8bit}, {"pal8os2", pf8bit},     {"pal8rle", pf8bit},
        {"pal8topdown", pf8bit}, {"pal8v4", pf8bit},        {"pal8v5", pf8bit},      {"pal8w124", pf8bit},
        {"pal8w125", pf8bit},    {"pal8w126", pf8bit},      {"rgb16-565", pf16bit},  {"rgb16-565pal", pf16bit},
        {"rgb16", pf15bit},      {"rgb16bfdef", pf15bit},   {"rgb24", pf24bit},      {"rgb24pal", pf24bit},
        {"rgb32", pf32bit},      {"rgb32bf", pf32bit},      {"rgb32bfdef", pf32bit},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TPam expected;
        // Stops this test when the expected picture cannot be read, since the comparisons below
        // would have nothing to go by.
        ASSERT_TRUE(ReadPam(Suite + "/expected/" + c.Name + ".pam", expected));
        ASSERT_EQ(expected.Depth, 4);
        TBitmap bitmap;
        bitmap.LoadFromFile(Suite + "/g/" + c.Name + ".bmp");
        EXPECT_EQ(bitmap.PixelFormat(), c.Format);
        // The sizes must agree before the loop, which runs over the expected picture and looks up
        // the same positions in the bitmap.
        ASSERT_EQ(bitmap.Width(), expected.Width);
        ASSERT_EQ(bitmap.Height(), expected.Height);
        // Counts every differing pixel but describes only the first three, so one wrong row does
        // not flood the output.
        int wrong = 0;
        for (int y = 0; y < expected.Height; ++y)
            for (int x = 0; x < expected.Width; ++x)
                if (bitmap.GetPixel(x, y) != PamColor(expected, x, y) && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << bitmap.GetPixel(x, y)
                                  << " instead of " << PamColor(expected, x, y);
        EXPECT_EQ(wrong, 0);
    }
}

TEST(BmpSuite, BadFilesAreRefusedClearlyOrReadSafely) {
    if (!std::filesystem::is_directory(Suite)) GTEST_SKIP() << "no BMP suite at " << Suite;
    const struct {
        const char* Name;
        const char* Message;  // empty: read safely
    } cases[] = {
        {"badbitcount", "Bitmap image has an unsupported bit count"},
        {"badbitssize", ""},  // the image size field is not needed for plain rows
        {"baddens1", ""},
        {"baddens2", ""},
        {"badfilesize", ""},
        {"badheadersize", "Bitmap image has an unknown header size"},
        {"badpalettesize", "Bitmap image has too many palette entries"},
        {"badplanes", "Bitmap image is not valid"},
        {"badrle", ""},  // runs past the rows' ends are cut off there
        {"badrle4", ""},
        {"badrle4bis", ""},
        {"badrle4ter", ""},
        {"badrlebis", ""},
        {"badrleter", ""},
        {"badwidth", "Bitmap image is not valid"},
        {"pal8badindex", ""},  // the index outside the palette shows black
        {"reallybig", "Bitmap image is too large"},
        {"rgb16-880", "Bitmap image has an empty colour mask"},
        {"rletopdown", "Bitmap image is not valid"},
        {"shortfile", "Bitmap image is not valid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap bitmap;
        // Stays empty when the load succeeds, which is what the cases without a message expect.
        std::string message;
        try {
            bitmap.LoadFromFile(Suite + "/b/" + c.Name + ".bmp");
        } catch (const EInvalidGraphic& e) {
            message = e.Message();
        }
        EXPECT_EQ(message, c.Message);
        // For the files that do load, only the size is checked, as their damaged parts have no
        // single right picture.
        if (message.empty()) {
            EXPECT_EQ(bitmap.Width(), 127);
            EXPECT_EQ(bitmap.Height(), 64);
        }
    }
}

TEST(BmpRead, HostileHeadersAreRefusedBeforeAnythingIsAllocated) {
    // Two 16-bit pixels with compression 3, where three colour masks follow the header. The cases
    // below break one rule each: 0xFC00 and 0x7E0 share bit 0x400, 0x15 is binary 10101 with gaps,
    // and 0x1F0000 lies above the 16 bits of a pixel.
    auto bitfields16 = [](uint32_t r, uint32_t g, uint32_t b) {
        TInfoBmp f(2, 1, 16, 3);
        f.B.U32(r).U32(g).U32(b);
        f.Pixels().B.Zeros(4);
        return f.Finish();
    };
    // The number of pixel bytes is given apart from the size, so a header can promise more than
    // the data holds. For example, 3 x 4 at 24 bits needs 4 rows of 12 bytes, and the last case
    // supplies three.
    auto plain = [](int32_t w, int32_t h, int bits, size_t pixelBytes) {
        TInfoBmp f(w, h, bits);
        f.Pixels().B.Zeros(pixelBytes);
        return f.Finish();
    };
    std::vector<uint8_t> wrongMagic = plain(1, 1, 24, 4);
    wrongMagic[1] = 'A';
    std::vector<uint8_t> offsetPastEnd = plain(1, 1, 24, 4);
    // Byte 10 is the low byte of the offset to the pixels. The file has 14 + 40 + 4 = 58 bytes, so
    // 200 points past its end.
    offsetPastEnd[10] = 200;
    std::vector<uint8_t> paletteCut = [] {
        // The header announces 200 palette entries, 800 bytes, and only 40 bytes follow.
        TInfoBmp f(1, 1, 8, 0, 200);
        f.B.Zeros(40);
        return f.Finish();
    }();
    const struct {
        const char* Name;
        std::vector<uint8_t> Data;
        const char* Message;
    } cases[] = {
        {"ten bytes", {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, "Bitmap image is not valid"},
        {"not BM", wrongMagic, "Bitmap image is not valid"},
        {"zero red mask", bitfields16(0, 0x3E0, 0x1F), "Bitmap image has an empty colour mask"},
        {"overlapping masks", bitfields16(0xFC00, 0x7E0, 0x1F), "Bitmap image has invalid colour masks"},
        {"mask with a gap", bitfields16(0x7C00, 0x3E0, 0x15), "Bitmap image has invalid colour masks"},
        {"mask beyond 16 bits", bitfields16(0x1F0000, 0x3E0, 0x1F), "Bitmap image has invalid colour masks"},
        {"masks cut off",
         [] {
             // Only the first of the three masks is there.
             TInfoBmp f(1, 1, 32, 3);
             f.B.U32(0xFF0000);
             return f.Finish();
         }(),
         "Bitmap image is not valid"},
        {"2^28 pixels and one row more", plain(1 << 14, (1 << 14) + 1, 8, 4), "Bitmap image is too large"},
        {"8000 x 8000 rows in 4 bytes", plain(8000, 8000, 24, 4), "Bitmap image is not valid"},
        {"height of -2^31", plain(1, INT_MIN, 24, 4), "Bitmap image is too large"},
        {"zero width", plain(0, 1, 24, 4), "Bitmap image is not valid"},
        {"pixels offset past the end", offsetPastEnd, "Bitmap image is not valid"},
        {"palette past the end", paletteCut, "Bitmap image is not valid"},
        {"palette longer than 4 bits allow",
         [] {
             // All 17 entries are present (68 bytes), so the refusal must come from the count, as
             // 4 bits can index only 16, and not from missing data.
             TInfoBmp f(1, 1, 4, 0, 17);
             f.B.Zeros(68);
             f.Pixels().B.Zeros(4);
             return f.Finish();
         }(),
         "Bitmap image has too many palette entries"},
        {"RLE8 with 24 bits",
         [] {
             // Compression 1 is run-length coding of 8-bit indices and makes no sense for 24-bit
             // pixels.
             TInfoBmp f(1, 1, 24, 1);
             f.Pixels().B.Zeros(4);
             return f.Finish();
         }(),
         "Bitmap image is not valid"},
        {"JPEG inside",
         [] {
             TInfoBmp f(1, 1, 24, 4);
             f.Pixels().B.Zeros(4);
             return f.Finish();
         }(),
         "Bitmap image compression is not supported"},
        {"one row short", plain(3, 4, 24, 3 * 12), "Bitmap image is not valid"},
    };
    // The size cases separate two checks: 8000 x 8000 is below 2^28 pixels and fails for lack of
    // data, while one row more than 2^28 pixels is refused as too large. A height of -2^31 cannot
    // be negated in 32 bits, so it has to be caught before the sign is dropped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(MessageOfLoading(c.Data), c.Message);
    }
}

TEST(BmpRead, LastRowMayLackItsPadding) {
    TInfoBmp f(1, 2, 24);
    // One 24-bit pixel takes 3 bytes and is padded to 4. Seven bytes are thus one short of two
    // full rows.
    f.Pixels().B.Bytes({1, 2, 3, 0, 4, 5, 6});  // bottom row, then the top row without its pad byte
    TBitmap bitmap;
    LoadBmp(bitmap, f.Finish());
    EXPECT_EQ(bitmap.GetPixel(0, 1), RGBColor(3, 2, 1));
    EXPECT_EQ(bitmap.GetPixel(0, 0), RGBColor(6, 5, 4));
}

TEST(BmpRead, LargePicturesGetEveryRowInPlace) {
    // Large enough that its rows are read on several threads where the stream allows it (a file), with
    // an odd width (padded rows) and rows that each differ; read from memory (in order) and from a file,
    // stored bottom-up and top-down, twice from one stream (the picture again after it), or once with
    // its last row lacking its padding.
    const int width = 1709, height = 1703;
    TTempFolder folder;
    struct TCase {
        const char* Name;
        bool TopDown, FromFile, Padded;
    };
    for (const TCase c :
         {TCase{"bottom-up from memory", false, false, true}, TCase{"bottom-up from a file", false, true, true},
          TCase{"top-down from memory", true, false, true}, TCase{"top-down from a file", true, true, true},
          TCase{"last row unpadded, from memory", false, false, false},
          TCase{"last row unpadded, from a file", false, true, false}}) {
        SCOPED_TRACE(c.Name);
        // A negative height marks rows stored from the top down.
        TInfoBmp f(width, c.TopDown ? -height : height, 24);
        std::vector<uint8_t> rows;
        for (int r = 0; r < height; ++r) {  // in the file's order
            // Each byte depends on column, channel and row, so a row put in the wrong place or a
            // swapped channel shows. A row has 1709 * 3 = 5127 bytes and one pad byte makes 5128,
            // a multiple of 4.
            for (int x = 0; x < width; ++x)
                for (int k = 0; k < 3; ++k) rows.push_back(static_cast<uint8_t>(x * (k + 1) + r * 7));
            if (c.Padded || r + 1 < height) rows.push_back(0);
        }
        f.Pixels().B.Data.insert(f.Pixels().B.Data.end(), rows.begin(), rows.end());
        std::vector<uint8_t> file = f.Finish();
        // The length of one picture, taken before the data is doubled, so that the stream's
        // position can be compared after each pass.
        const size_t size = file.size();
        if (c.Padded) file.insert(file.end(), file.begin(), file.end());
        std::unique_ptr<TStream> stream;
        if (c.FromFile) {
            // The temporary stream is destroyed at the end of this statement, which writes out and
            // closes the file before it is opened for reading below.
            std::ofstream(folder.Path("large.bmp"), std::ios::binary)
                .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
            stream = std::make_unique<TFileStream>(folder.Path("large.bmp"), TFileMode::fmOpenRead);
        } else {
            stream = std::make_unique<TMemoryStream>(file);
        }
        // Padded data holds the picture twice. The second pass succeeds only if the first stopped
        // exactly at the end of its picture, even when it read ahead.
        for (int pass = 0; pass < (c.Padded ? 2 : 1); ++pass) {
            TBitmap bitmap;
            bitmap.LoadFromStream(*stream);
            // Reading leaves the stream at the end of the picture, where the next one starts.
            EXPECT_EQ(stream->Position(), int64_t(size) * (pass + 1));
            ASSERT_EQ(bitmap.Width(), width);
            for (const int y : {0, 1, height / 2, height - 2, height - 1})
                for (const int x : {0, 1, width / 3, width - 1}) {
                    // Turns a row of the bitmap into its row in the file: bottom-up, y = 0 is the
                    // last one stored, r = 1702. The first stored channel is blue, so blue is x +
                    // r * 7 and red x * 3 + r * 7, each modulo 256.
                    const int r = c.TopDown ? y : height - 1 - y;
                    EXPECT_EQ(bitmap.GetPixel(x, y),
                              RGBColor(uint8_t(x * 3 + r * 7), uint8_t(x * 2 + r * 7), uint8_t(x + r * 7)))
                        << x << ", " << y;
                }
        }
    }
}

TEST(BmpRead, ThePaletteEndsWhereThePixelsBegin) {
    TInfoBmp f(1, 1, 8);  // no count of colours: up to 256, but the pixels follow two entries
    f.B.Bytes({0, 0, 0, 0, 30, 20, 10, 0});
    f.Pixels().B.Bytes({1, 0, 0, 0});
    TBitmap bitmap;
    LoadBmp(bitmap, f.Finish());
    // The 8 bytes between the header and the pixels make two entries of 4 bytes. Reading up to 256
    // would take pixel data for colours.
    EXPECT_EQ(bitmap.Palette()->Count(), 2);
    EXPECT_EQ(bitmap.GetPixel(0, 0), RGBColor(10, 20, 30));
}

TEST(BmpRead, FailedLoadLeavesTheBitmapAsItWas) {
    TBitmap bitmap(2, 2, pf24bit);
    bitmap.SetPixel(1, 1, RGBColor(9, 8, 7));
    // The header is valid and promises 100 rows of 300 bytes, but only 30 bytes follow. The load
    // therefore fails after the new size is known, and the old picture must still be there.
    TInfoBmp f(100, 100, 24);
    f.Pixels().B.Zeros(30);
    EXPECT_THROW(LoadBmp(bitmap, f.Finish()), EInvalidGraphic);
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    EXPECT_EQ(bitmap.GetPixel(1, 1), RGBColor(9, 8, 7));
}

TEST(BmpRead, NothingLeftToReadEmptiesTheBitmap) {
    TBitmap bitmap(2, 2, pf24bit);
    // Empty data counts as an empty picture: no exception, and the old picture goes.
    LoadBmp(bitmap, {});
    EXPECT_TRUE(bitmap.Empty());
}

TEST(BmpRead, OffsetsCountFromWhereTheFileStartsInTheStream) {
    TInfoBmp f(1, 1, 24);
    f.Pixels().B.Bytes({10, 20, 30, 0});
    std::vector<uint8_t> data = {0xEE, 0xEE, 0xEE};
    const std::vector<uint8_t> file = f.Finish();
    data.insert(data.end(), file.begin(), file.end());
    TMemoryStream stream(data);
    // Skips three foreign bytes. The header's pixel offset of 54 then means stream position 57;
    // counted from the stream's start it would land three bytes too early.
    stream.SetPosition(3);
    TBitmap bitmap;
    bitmap.LoadFromStream(stream);
    EXPECT_EQ(bitmap.GetPixel(0, 0), RGBColor(30, 20, 10));
}

// What the GIF code's DIB writer hands over: a 40-byte header with 256 colours used, the palette's
// entries counted as important, the rest of the table zero, and bottom-up rows.
TEST(BmpRead, DibWriterStreamsGiveTheirFormatTableAndRowsExactly) {
    const int width = 13, height = 3, stride = 16;
    TBmpBytes b;
    // The pixels start after 14 bytes of file header, 40 of info header and 256 * 4 of palette: 40
    // + 1024 = 1064. A row of 13 indices is padded to 16 bytes.
    b.Bytes({'B', 'M'}).U32(14 + 1064 + stride * height).U32(0).U32(14 + 1064);
    b.U32(40).U32(width).U32(height).U16(1).U16(8).U32(0).U32(0).U32(0).U32(0).U32(256).U32(16);
    for (int i = 0; i < 256; ++i) {
        if (i < 16)
            b.U8(i).U8(2 * i).U8(3 * i).U8(0);
        else
            b.U32(0);
    }
    for (int row = 0; row < height; ++row)
        for (int x = 0; x < stride; ++x) b.U8(x < width ? (row * 5 + x) % 16 : 0);
    TBitmap bitmap;
    LoadBmp(bitmap, b.Data);
    ASSERT_EQ(bitmap.PixelFormat(), pf8bit);
    ASSERT_EQ(bitmap.Width(), width);
    // The table's size follows the 256 colours used, not the 16 important ones, so the zero
    // entries are kept too.
    ASSERT_EQ(bitmap.Palette()->Count(), 256);
    EXPECT_EQ(bitmap.Palette()->Entries[5], (TPaletteEntry{15, 10, 5, 0}));
    EXPECT_EQ(bitmap.Palette()->Entries[200], (TPaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ(bitmap.RowStride(), stride);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) ASSERT_EQ(bitmap.ScanLine(y)[x], ((height - 1 - y) * 5 + x) % 16);

    TBmpBytes t;
    // Two 24-bit pixels are 6 bytes, padded to 8, for two rows. The second stored row is the top
    // one, hence 7, 8, 9 at (0, 0).
    t.Bytes({'B', 'M'}).U32(14 + 40 + 8 * 2).U32(0).U32(14 + 40);
    t.U32(40).U32(2).U32(2).U16(1).U16(24).U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    t.Bytes({1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
    TBitmap trueColor;
    LoadBmp(trueColor, t.Data);
    EXPECT_EQ(trueColor.PixelFormat(), pf24bit);
    EXPECT_EQ(trueColor.GetPixel(0, 0), RGBColor(9, 8, 7));
    EXPECT_EQ(trueColor.GetPixel(1, 1), RGBColor(6, 5, 4));
}

TEST(BmpRead, RunLengthDataIsCutAtTheRowAndTheTopAndMayStopEarly) {
    // 4 x 3, RLE8: a run of 6 on the bottom row (4 land), end of line, a literal of 3 with its pad byte,
    // a delta that leaves the picture; nothing after that is drawn.
    TInfoBmp f(4, 3, 8, 1, 4);
    FourColors(f.B);
    // The end of line leads to the middle row, where the literal writes 2, 3, 1. The delta of 0
    // right and 9 up then leaves the 3 rows, so the run of 5 after it must not be drawn.
    f.Pixels().B.Bytes({6, 1, 0, 0, 0, 3, 2, 3, 1, 0, 0, 2, 0, 9, 5, 3});
    TBitmap bitmap;
    LoadBmp(bitmap, f.Finish());
    const uint8_t expected[3][4] = {{0, 0, 0, 0}, {2, 3, 1, 0}, {1, 1, 1, 1}};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(bitmap.ScanLine(y)[x], expected[y][x]) << x << "," << y;

    // RLE4: a run of alternating nibbles, a delta right, an odd literal, and data that ends mid-literal.
    TInfoBmp g(6, 2, 4, 2, 4);
    FourColors(g.B);
    // The run gives 1, 2, 1 and the delta skips column 3, which stays 0. The literal 3, 1, 2
    // starts at column 4, so its last nibble falls past the 6 columns and is dropped. The final
    // literal promises 5 nibbles and has 2.
    g.Pixels().B.Bytes({3, 0x12, 0, 2, 1, 0, 0, 3, 0x31, 0x20, 0, 0, 0, 5, 0x12});
    TBitmap four;
    LoadBmp(four, g.Finish());
    // Two pixels share a byte, the even column in the high half.
    auto nibble = [&](int x, int y) { return (four.ScanLine(y)[x / 2] >> ((x & 1) ? 0 : 4)) & 15; };
    const int bottom[6] = {1, 2, 1, 0, 3, 1};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(nibble(x, 1), bottom[x]) << x;
    EXPECT_EQ(nibble(0, 0), 1);
    EXPECT_EQ(nibble(1, 0), 2);
    EXPECT_EQ(nibble(2, 0), 0) << "the literal's missing bytes draw nothing";
}

TEST(BmpRead, TwoBitPixelsAlphaMasksAndCoreHeaders) {
    TInfoBmp two(5, 1, 2, 0, 4);
    FourColors(two.B);
    // Two bits per pixel from the left: 00, 01, 10, 11, then 01 from the second byte. The bitmap
    // has no 2-bit format, so the result is expected in 4 bits.
    two.Pixels().B.Bytes({0b00011011, 0b01000000, 0, 0});
    TBitmap a;
    LoadBmp(a, two.Finish());
    EXPECT_EQ(a.PixelFormat(), pf4bit);
    const TColor colors[5] = {clBlack, RGBColor(255, 0, 0), RGBColor(0, 255, 0), RGBColor(0, 0, 255),
                              RGBColor(255, 0, 0)};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(a.GetPixel(x, 0), colors[x]) << x;

    // A V5 header with 4-4-4-4 bit fields: every channel widens by repeating its bits.
    TInfoBmp alpha(1, 1, 16, 3, 0, 124);
    // Writes the four masks into the header itself, from offset 54: 0xF00 for red, 0xF0 for green,
    // 0xF for blue. For i = 3 the shift leaves 0, and 0xF000 is added for alpha.
    for (uint32_t i = 0; i < 4; ++i) alpha.B.Patch32(14 + 40 + 4 * i, (0xF00u >> (4 * i)) | (i == 3 ? 0xF000 : 0));
    // The nibbles are alpha 9, red A, green 5 and blue C, and repeating each gives 0x99, 0xAA,
    // 0x55 and 0xCC. The second value pads the row to 4 bytes.
    alpha.Pixels().B.U16(0x9A5C).U16(0);
    TBitmap b;
    LoadBmp(b, alpha.Finish());
    EXPECT_EQ(b.PixelFormat(), pf32bit);
    EXPECT_EQ(b.GetPixel(0, 0), RGBColor(0xAA, 0x55, 0xCC));
    EXPECT_EQ(b.ScanLine(0)[3], 0x99) << "alpha kept in the fourth byte";

    TBmpBytes core;
    // The 12-byte header has 16-bit sizes and a palette of 3 bytes per entry, so the pixels begin
    // at 14 + 12 + 6 = 32. Reading 4 bytes per entry would shift the second colour.
    core.Bytes({'B', 'M'}).U32(0).U32(0).U32(14 + 12 + 6);
    core.U32(12).U16(9).U16(1).U16(1).U16(1);
    core.Bytes({0, 0, 255, 255, 255, 255}).Bytes({0x80, 0x80, 0, 0});
    TBitmap c;
    LoadBmp(c, core.Data);
    EXPECT_EQ(c.PixelFormat(), pf1bit);
    // The bytes 0x80, 0x80 set pixels 0 and 8, which take entry 1, white. The pixels between take
    // entry 0, stored as 0, 0, 255 and so red.
    EXPECT_EQ(c.GetPixel(0, 0), clWhite);
    EXPECT_EQ(c.GetPixel(1, 0), RGBColor(255, 0, 0));
    EXPECT_EQ(c.GetPixel(8, 0), clWhite);
}

}  // namespace zandrel
