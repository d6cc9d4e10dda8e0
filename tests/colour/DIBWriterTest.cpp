/*
 * Checks how TDIBWriter lays out a bitmap header, colour table and padded pixel rows in memory,
 * and when the target bitmap sees them. The constructor checks format and dimensions, the first
 * ScanLine call builds the blocks, and HandOver passes the finished image on. Until HandOver the
 * target stays as it was, which the error tests rely on. The expected bytes are read from the
 * header and pixel blocks, or from the bitmap after the handover.
 */
#include <gtest/gtest.h>

#include <tuple>

#include <cstring>
#include <string>

#include "colour/DIB.h"
#include "gif/GIFException.h"
#include "platform/Errors.h"
#include "tests/MessageOf.h"

namespace zandrel {

namespace {

// The top byte is widened to unsigned before the shift, since a byte of 0x80 or more would reach
// the sign bit of an int. The height of -10 read further down has 0xFF there.
uint32_t LE32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t LE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

TEST(DIBWriter, RowsAreRoundedUpToFourBytes) {
    struct Case {
        int Width;
        TPixelFormat Format;
        int64_t Stride;
    };
    // Strides are the row bytes rounded up to a multiple of 4: 13 pixels of 8 bits give 16, and 5
    // pixels of 24 bits take 15 bytes and give 16 too.
    for (const Case c : {Case{1, pf24bit, 4}, Case{1, pf8bit, 4}, Case{13, pf8bit, 16}, Case{3, pf24bit, 12},
                         Case{5, pf24bit, 16}, Case{4, pf8bit, 4}}) {
        TBitmap bitmap;
        TDIBWriter writer(bitmap, c.Format, c.Width, 3, nullptr);
        // The blocks are built by the first row request, so one is made before they are inspected.
        writer.ScanLine(0);
        EXPECT_EQ(writer.Stride(), c.Stride) << c.Width << " pixels";
        EXPECT_EQ(writer.PixelSize(), c.Stride * 3) << c.Width << " pixels";
        // The rounding bytes are zero, whatever the memory held before.
        const int64_t used = c.Width * (c.Format == pf24bit ? 3 : 1);
        for (int y = 0; y < 3; ++y)
            for (int64_t i = used; i < c.Stride; ++i)
                EXPECT_EQ(writer.PixelBlock()[y * c.Stride + i], 0) << c.Width << " pixels, row " << y;
    }
}

TEST(DIBWriter, EightBitHeaderCarriesThePaletteAsBlueGreenRed) {
    std::vector<TPaletteEntry> entries;
    for (int i = 0; i < 16; ++i)
        entries.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(100 + i), static_cast<uint8_t>(200 + i), 4});
    TBitmap bitmap;
    TDIBWriter writer(bitmap, pf8bit, 13, 7, CreatePalette(entries));
    EXPECT_EQ(writer.HeaderBlock(), nullptr) << "nothing is built before the first row";
    writer.ScanLine(0);
    // 40 bytes of header plus 256 entries of 4 bytes; the table has full size although only 16
    // colours are given.
    ASSERT_EQ(writer.HeaderSize(), 1064);
    const uint8_t* h = writer.HeaderBlock();
    // The offsets are those of BITMAPINFOHEADER. The colours-used field at 32 holds the full 256,
    // while the important-colours field at 36 holds the 16 supplied.
    EXPECT_EQ(LE32(h), 40u);
    EXPECT_EQ(LE32(h + 4), 13u);
    EXPECT_EQ(LE32(h + 8), 7u);
    EXPECT_EQ(LE16(h + 12), 1);
    EXPECT_EQ(LE16(h + 14), 8);
    EXPECT_EQ(LE32(h + 16), 0u);
    EXPECT_EQ(LE32(h + 20), 0u);
    EXPECT_EQ(LE32(h + 32), 256u);
    EXPECT_EQ(LE32(h + 36), 16u);
    for (int i = 0; i < 16; ++i) {
        const uint8_t* e = h + 40 + 4 * i;
        EXPECT_EQ(e[0], 200 + i);
        EXPECT_EQ(e[1], 100 + i);
        EXPECT_EQ(e[2], i);
        EXPECT_EQ(e[3], 0) << "flags are not copied";
    }
    for (int i = 16 * 4; i < 1024; ++i) ASSERT_EQ(h[40 + i], 0) << "byte " << i << " of the colour table";
}

TEST(DIBWriter, TwentyFourBitHeaderHasNoColourTable) {
    TBitmap bitmap;
    // The palette passed here must have no effect: the header stays at 40 bytes and both colour
    // counts are zero.
    TDIBWriter writer(bitmap, pf24bit, 2, 5, CreatePalette({{1, 2, 3, 0}}));
    writer.ScanLine(4);
    ASSERT_EQ(writer.HeaderSize(), 40);
    const uint8_t* h = writer.HeaderBlock();
    EXPECT_EQ(LE16(h + 14), 24);
    EXPECT_EQ(LE32(h + 32), 0u);
    EXPECT_EQ(LE32(h + 36), 0u);
}

TEST(DIBWriter, RowsAreStoredBottomUpUnlessTheHeightIsNegative) {
    TBitmap bitmap;
    TDIBWriter bottomUp(bitmap, pf8bit, 10, 10, nullptr);
    bottomUp.ScanLine(0);
    ASSERT_EQ(bottomUp.Stride(), 12);
    // Bottom-up storage puts row y at (9 - y) * Stride, so the first row is the last in memory.
    EXPECT_EQ(bottomUp.ScanLine(0) - bottomUp.PixelBlock(), 9 * bottomUp.Stride());
    EXPECT_EQ(bottomUp.ScanLine(9) - bottomUp.PixelBlock(), 0);

    TBitmap other;
    TDIBWriter topDown(other, pf8bit, 10, -10, nullptr);
    topDown.ScanLine(0);
    EXPECT_EQ(topDown.ScanLine(0) - topDown.PixelBlock(), 0);
    EXPECT_EQ(topDown.ScanLine(9) - topDown.PixelBlock(), 9 * topDown.Stride());
    // The header keeps the sign of the height, which is what marks the rows as top-down; the cast
    // makes the unsigned value negative again.
    EXPECT_EQ(static_cast<int32_t>(LE32(topDown.HeaderBlock() + 8)), -10);
}

TEST(DIBWriter, RefusesWhatItCannotBuild) {
    TBitmap bitmap;
    struct Case {
        TPixelFormat Format;
        int Width, Height;
        const char* Message;
    };
    for (const Case c :
         {Case{pf4bit, 1, 1, "Unsupported PixelFormat"}, Case{pf32bit, 1, 1, "Unsupported PixelFormat"},
          Case{pf8bit, 0, 1, "Invalid image dimensions"}, Case{pf24bit, 1, 0, "Invalid image dimensions"},
          Case{pf8bit, -4, 1, "Invalid image dimensions"}}) {
        EXPECT_EQ(MessageOf<GIFException>([&] { TDIBWriter(bitmap, c.Format, c.Width, c.Height, nullptr); }), c.Message)
            << c.Width << "x" << c.Height;
    }
    TDIBWriter writer(bitmap, pf8bit, 4, 10, nullptr);
    // With 10 rows the valid indices are 0 to 9, so 10 is the first one past the end.
    for (int y : {10, -1, -10})
        EXPECT_EQ(MessageOf<EInvalidGraphicOperation>([&] { writer.ScanLine(y); }), "Scan line index out of range")
            << y;
}

TEST(DIBWriter, AnImageTooLargeForABitmapFileIsOutOfMemoryAndChangesNothing) {
    TBitmap bitmap(2, 2, pf24bit);
    // Too large for the file's 32-bit size, and (the largest GIF frame) too many pixels for a bitmap.
    for (auto [format, width, height] : {std::tuple{pf24bit, 100000, 100000}, std::tuple{pf8bit, 65535, 65535}}) {
        TDIBWriter writer(bitmap, format, width, height, nullptr);
        EXPECT_EQ(MessageOf<EOutOfMemory>([&] { writer.ScanLine(0); }), "Failed to allocate memory for GIF DIB");
        EXPECT_EQ(writer.HeaderBlock(), nullptr);
        EXPECT_EQ(writer.PixelBlock(), nullptr);
    }
    EXPECT_EQ(bitmap.Width(), 2);
}

TEST(DIBWriter, HandsTheImageToTheBitmapInOneStep) {
    TBitmap bitmap;
    {
        TDIBWriter writer(bitmap, pf8bit, 3, 2, CreatePalette({{10, 20, 30, 0}, {40, 50, 60, 0}, {70, 80, 90, 0}}));
        const uint8_t top[] = {0, 1, 2}, bottom[] = {2, 2, 1};
        std::memcpy(writer.ScanLine(0), top, 3);
        std::memcpy(writer.ScanLine(1), bottom, 3);
        EXPECT_EQ(bitmap.Width(), 0) << "the bitmap gets the image only at the end";
        writer.HandOver();
    }
    ASSERT_EQ(bitmap.Width(), 3);
    ASSERT_EQ(bitmap.Height(), 2);
    EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
    EXPECT_EQ(bitmap.ScanLine(0)[2], 2);
    EXPECT_EQ(bitmap.ScanLine(1)[0], 2);
    EXPECT_EQ(bitmap.ScanLine(1)[2], 1);
    ASSERT_TRUE(bitmap.Palette());
    // Three entries were given, but the palette has the 256 of the header's full colour table.
    EXPECT_EQ(bitmap.Palette()->Count(), 256);
    EXPECT_EQ(bitmap.GetPixel(1, 0), RGBColor(40, 50, 60));
    EXPECT_EQ(bitmap.GetPixel(0, 1), RGBColor(70, 80, 90));

    TBitmap colour;
    {
        TDIBWriter writer(colour, pf24bit, 1, 2, nullptr);
        // The bytes are in memory order, so 1, 2, 3 reads back as blue 1, green 2, red 3.
        const uint8_t blueGreenRed[] = {1, 2, 3};
        std::memcpy(writer.ScanLine(0), blueGreenRed, 3);
        std::memset(writer.ScanLine(1), 0xFF, 3);
        writer.HandOver();
    }
    EXPECT_EQ(colour.PixelFormat(), pf24bit);
    EXPECT_EQ(colour.GetPixel(0, 0), RGBColor(3, 2, 1));
    EXPECT_EQ(colour.GetPixel(0, 1), clWhite);
}

TEST(DIBWriter, ABitmapWhoseRowsWereNeverAskedForIsLeftAlone) {
    TBitmap bitmap(5, 4, pf24bit);
    bitmap.SetPixel(1, 1, clWhite);
    // HandOver without an earlier ScanLine has no image to pass on and must not replace the bitmap
    // with an empty one.
    TDIBWriter(bitmap, pf8bit, 2, 2, nullptr).HandOver();
    EXPECT_EQ(bitmap.Width(), 5);
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    EXPECT_EQ(bitmap.GetPixel(1, 1), clWhite);
}

TEST(DIBWriter, AnImageLeftByAnErrorChangesNoBitmap) {
    TBitmap bitmap(3, 1, pf8bit);
    EXPECT_THROW(
        {
            TDIBWriter writer(bitmap, pf24bit, 2, 2, nullptr);
            std::memset(writer.ScanLine(0), 0, 8);
            std::memset(writer.ScanLine(1), 0, 8);
            throw GIFException("stop");
        },
        GIFException);
    EXPECT_EQ(bitmap.Width(), 3);
    EXPECT_EQ(bitmap.PixelFormat(), pf8bit);
}

}  // namespace zandrel
