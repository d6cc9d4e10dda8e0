/*
 * Saves bitmaps in the listed pixel formats as BMP and checks the result from three sides: loading
 * it back, reading header fields at fixed offsets, and decoding it with another program. The
 * bitmaps come from Sample, whose pixels are random but seeded, so a failure repeats on the next
 * run. Some tests pass the bytes through a TMemoryStream, others write into a temporary folder.
 * The decoder test needs Pillow or ImageMagick and is skipped when neither gives a picture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "tests/TempFolder.h"
#include "tests/platform/BmpTestFiles.h"

namespace zandrel {

namespace {

// A bitmap of the format with varied pixels and, for the indexed formats, a palette of its own.
std::unique_ptr<TBitmap> Sample(TPixelFormat format, int width, int height) {
    auto result = std::make_unique<TBitmap>(width, height, format);
    TBitmap& bitmap = *result;
    if (format == pf1bit || format == pf4bit || format == pf8bit) {
        const int count = format == pf8bit ? 200 : (format == pf4bit ? 16 : 2);  // 200: fewer than 8 bits allow
        std::vector<TPaletteEntry> entries;
        // The products wrap at 256, so entry 7 gets 259 - 256 = 3 as its first component; 255 - i
        // differs for each i, which keeps the entries distinct.
        for (int i = 0; i < count; ++i)
            entries.push_back(
                {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 11), 0});
        bitmap.SetPalette(CreatePalette(entries));
    }
    // The seed depends on format and width but not on height, so equal arguments give equal bytes
    // on each run.
    std::mt19937 random(static_cast<unsigned>(format) * 7919u + static_cast<unsigned>(width));
    // Bytes that a row's pixels occupy, rounded up: 13 pixels of 1 bit give (13 + 7) / 8 = 2, of 4
    // bits (52 + 7) / 8 = 7. Padding after them is not touched.
    const size_t used = static_cast<size_t>((static_cast<int64_t>(width) * bitmap.BitsPerPixel() + 7) / 8);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (size_t i = 0; i < used; ++i) row[i] = static_cast<uint8_t>(random());
        // Indexes must stay below the 200 palette entries set above, or a pixel would name a
        // colour the table lacks.
        if (format == pf8bit)
            for (size_t i = 0; i < used; ++i) row[i] = static_cast<uint8_t>(row[i] % 200);
        if (format == pf32bit)
            for (int x = 0; x < width; ++x) row[4 * x + 3] = 0;
    }
    return result;
}

const TPixelFormat AllFormats[] = {pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfDevice};

// The picture as an independent decoder sees it: rows top to bottom of red, green, blue; empty when no
// decoder is installed.
std::string DecodeElsewhere(const std::string& path, std::string& tool) {
    const char* commands[][3] = {
        {"Pillow",
         "/usr/bin/python3 -c \"import sys; from PIL import Image; "
         "sys.stdout.buffer.write(Image.open(sys.argv[1]).convert('RGB').tobytes())\" '",
         "' 2>/dev/null"},
        {"ImageMagick", "/usr/bin/convert '", "' -depth 8 rgb:- 2>/dev/null"},
    };
    for (const auto& command : commands) {
        std::string line = command[1];
        line.append(path).append(command[2]);
        FILE* pipe = popen(line.c_str(), "r");
        if (!pipe) continue;
        std::string out;
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        // popen succeeds even when the program is missing, because the shell it starts does run;
        // the exit status from pclose tells. Partial output of a failed command is dropped, since
        // out is new for each command.
        if (pclose(pipe) == 0 && !out.empty()) {
            tool = command[0];
            return out;
        }
    }
    return "";
}

}  // namespace

TEST(BmpWrite, EveryFormatComesBackWithItsPixelsAndPalette) {
    for (TPixelFormat format : AllFormats) {
        // 1-bit rows of these widths need 1, 2 and 4 bytes, so with rows padded to 4 bytes both
        // padded and exactly full rows occur.
        for (int width : {1, 13, 32}) {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << " width " << width);
            auto sample = Sample(format, width, 5);
            TBitmap& original = *sample;
            TBitmap copy;
            LoadBmp(copy, SaveBmp(original));
            // pfDevice does not survive the trip as such: it comes back as 24-bit, with the same
            // row bytes.
            EXPECT_EQ(copy.PixelFormat(), format == pfDevice ? pf24bit : format);
            ASSERT_EQ(copy.Width(), width);
            ASSERT_EQ(copy.Height(), 5);
            if (original.Palette()) {
                ASSERT_TRUE(copy.Palette());
                EXPECT_EQ(copy.Palette()->Entries, original.Palette()->Entries);
            }
            // The whole stride is compared, so unused bits in the last byte and the padding must
            // match as well.
            for (int y = 0; y < 5; ++y)
                ASSERT_EQ(
                    std::memcmp(copy.ScanLine(y), original.ScanLine(y), static_cast<size_t>(original.RowStride())), 0)
                    << "row " << y;
        }
    }
}

TEST(BmpWrite, HeaderDescribesTheFormat) {
    auto indexed = Sample(pf8bit, 3, 2);
    const std::vector<uint8_t> a = SaveBmp(*indexed);
    // The top byte is cast before the shift, since 0x80 or more shifted by 24 would not fit in an
    // int.
    auto u32 = [](const std::vector<uint8_t>& d, size_t at) {
        return d[at] | d[at + 1] << 8 | d[at + 2] << 16 | uint32_t(d[at + 3]) << 24;
    };
    // Offset 2 holds the file size, 10 the start of the pixels, 14 the info header's size, 22 the
    // height and 46 the number of colours used.
    EXPECT_EQ(u32(a, 2), a.size());
    EXPECT_EQ(u32(a, 10), 14u + 40 + 200 * 4) << "the table holds the palette's 200 entries";
    EXPECT_EQ(u32(a, 14), 40u);
    EXPECT_EQ(u32(a, 22), 2u) << "positive height: bottom-up rows";
    EXPECT_EQ(u32(a, 46), 200u);
    // A row of 3 one-byte pixels is padded to 4, so the file has 54 + 800 + 8 = 862 bytes.
    EXPECT_EQ(a.size(), 14u + 40 + 800 + 2 * 4);

    auto words = Sample(pf16bit, 3, 2);
    const std::vector<uint8_t> b = SaveBmp(*words);
    // The value 3 in the compression field announces three masks right after the 54 header bytes,
    // in the order red, green, blue.
    EXPECT_EQ(u32(b, 30), 3u) << "5-6-5 is written as bit fields";
    EXPECT_EQ(u32(b, 54), 0xF800u);
    EXPECT_EQ(u32(b, 58), 0x07E0u);
    EXPECT_EQ(u32(b, 62), 0x001Fu);

    // A bitmap without a size writes no bytes at all, not even a header.
    TBitmap empty;
    EXPECT_TRUE(SaveBmp(empty).empty());
}

TEST(BmpWrite, AppendsOrOverwritesInAStreamThatHoldsData) {
    auto sample = Sample(pf24bit, 3, 3);
    TBitmap& bitmap = *sample;
    TMemoryStream stream;
    stream.WriteBuffer("abc", 3);
    bitmap.SaveToStream(stream);
    const int64_t end = stream.Position();
    EXPECT_EQ(end, stream.Size());
    // Loading begins at the stream's position, so the pixel offset in the header has to count from
    // there, not from the start of the stream.
    stream.SetPosition(3);
    TBitmap copy;
    // The load must stop exactly behind the picture: "tail" is written at the position it leaves,
    // and the last check expects a size of end + 4.
    copy.LoadFromStream(stream);
    EXPECT_EQ(copy.GetPixel(2, 2), bitmap.GetPixel(2, 2));

    // Writing over the start of a longer stream keeps what lies after the written file.
    stream.WriteBuffer("tail", 4);
    stream.SetPosition(3);
    bitmap.SaveToStream(stream);
    EXPECT_EQ(stream.Position(), end);
    EXPECT_EQ(stream.Size(), end + 4);
}

TEST(BmpWrite, AnIndependentDecoderSeesTheSamePicture) {
    TTempFolder folder;
    for (TPixelFormat format : AllFormats) {
        SCOPED_TRACE(testing::Message() << "format " << int(format));
        auto sample = Sample(format, 13, 7);
        TBitmap& bitmap = *sample;
        const std::string path = folder.Path(Format("f%d.bmp", int(format)));
        bitmap.SaveToFile(path);
        std::string tool;
        const std::string rgb = DecodeElsewhere(path, tool);
        // GTEST_SKIP returns from the test, so the remaining formats are not tried either.
        if (rgb.empty()) GTEST_SKIP() << "neither Pillow nor ImageMagick is installed";
        SCOPED_TRACE(tool);
        ASSERT_EQ(rgb.size(), size_t{13} * 7 * 3);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x) {
                // The decoder's rows have no padding: pixel (2, 1) starts at byte (13 + 2) * 3 =
                // 45.
                const auto* p = reinterpret_cast<const uint8_t*>(rgb.data()) + (static_cast<size_t>(y) * 13 + x) * 3;
                TColor seen = RGBColor(p[0], p[1], p[2]);
                TColor ours = bitmap.GetPixel(x, y);
                if (format == pf15bit || format == pf16bit) {
                    // Decoders widen 5 and 6 bits differently; compare what the stored bits allow.
                    const TColor step = format == pf15bit ? 0xF8F8F8 : 0xF8FCF8;
                    // A 5-bit 3 may be widened to 24 or 25; masked with 0xF8 both give 24. The
                    // 6-bit green keeps one bit more, hence 0xFC.
                    seen &= step;
                    ours &= step;
                }
                ASSERT_EQ(seen, ours) << x << "," << y;
            }
    }
}

TEST(BmpWrite, FilesGetEveryRowInOrderAcrossBlocks) {
    TTempFolder folder;
    // The 13 rows split into 6, 6 and 1, so full blocks and a short last one are both covered.
    auto sample = Sample(pf24bit, 50000, 13);  // rows of 150000 bytes: blocks of 6 rows, then 1
    sample->SaveToFile(folder.Path("wide.bmp"));
    TBitmap copy;
    copy.LoadFromFile(folder.Path("wide.bmp"));
    ASSERT_EQ(copy.Height(), 13);
    for (int y = 0; y < 13; ++y)
        ASSERT_EQ(std::memcmp(copy.ScanLine(y), sample->ScanLine(y), static_cast<size_t>(sample->RowStride())), 0)
            << "row " << y;
}

}  // namespace zandrel
