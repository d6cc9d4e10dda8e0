// Rendering colour indices into bitmaps and building the transparency mask on the way.
#include <gtest/gtest.h>

#include <vector>

#include "colour/FixedPalettes.h"
#include "frames/FrameBitmap.h"
#include "frames/TransparencyMask.h"
#include "platform/Bitmap.h"
#include "tests/frames/HandBuiltFrames.h"

namespace zandrel {

namespace {

// The source holds a raw pointer into pixels, so the vector has to outlive the rendering. With no
// palette given, entries 0 to 3 are black, red, green and blue, which is why index 1 reads back as
// red from a plain rendering. A maskIndex of nullopt asks for no mask.
TRenderSource SourceOf(const std::vector<uint8_t>& pixels, int width, int height, std::optional<uint8_t> maskIndex,
                       TPaletteHandle palette = nullptr) {
    TRenderSource s;
    s.Pixels = pixels.data();
    s.Width = width;
    s.Height = height;
    s.Palette = palette ? palette : CreatePalette({{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}});
    s.MaskIndex = maskIndex;
    return s;
}

// The mask bitmap's bits of row y, one bool a pixel.
std::vector<bool> MaskRow(const TBitmap& mask, int y) {
    std::vector<bool> bits;
    // The leftmost pixel sits in the top bit, so pixel x is bit 7 - x % 8 of byte x / 8. For x = 9
    // that is bit 6 of byte 1, the value 0x40.
    for (int x = 0; x < mask.Width(); ++x) bits.push_back((mask.ScanLine(y)[x / 8] >> (7 - x % 8)) & 1);
    return bits;
}

}  // namespace

TEST(TransparencyMask, RowsAreWholeSixteenBitWords) {
    struct {
        int width, stride;
    } cases[] = {{1, 2}, {3, 2}, {16, 2}, {17, 4}, {32, 4}, {33, 6}, {65535, 8192}};
    // The widths sit on both sides of a word boundary: 16 pixels fill one word (2 bytes), 17 need
    // a second (4 bytes), and 65535 round up to 4096 words, or 8192 bytes.
    for (const auto& c : cases) EXPECT_EQ(TMaskBuffer::RowStrideOf(c.width), c.stride) << c.width;

    TMaskBuffer buffer(3, 2);
    EXPECT_EQ(buffer.Row(1) - buffer.Row(0), 2);
    // Two rows of one word each: the buffer carries nothing beyond Height times the stride.
    EXPECT_EQ(buffer.Bytes().size(), 4u);
}

TEST(TransparencyMask, MarksLeftmostPixelInTheTopBitAndStoresTheLastPartByte) {
    // 10 pixels: bytes 0 and 1 of the row; pixel 2 is 0x20 of byte 0, pixel 9 is 0x40 of byte 1.
    const std::vector<uint8_t> row = {0, 0, 5, 0, 0, 0, 0, 5, 0, 5};
    // The last two bytes hold a marker value, so a write beyond the two bytes that ten pixels need
    // would show.
    uint8_t mask[4] = {0, 0, 0xEE, 0xEE};
    EXPECT_TRUE(MarkTransparentPixels(row.data(), 10, 5, mask));
    // Pixels 2 and 7 match in the first byte: 0x20 | 0x01 = 0x21. Pixel 7 is the last one before
    // the byte is stored, so an early or late store would lose it or move it.
    EXPECT_EQ(mask[0], 0x21);
    EXPECT_EQ(mask[1], 0x40);
    EXPECT_EQ(mask[2], 0xEE) << "nothing is written past the row's bytes";
    // The result tells whether a pixel matched at all. Index 7 is not in the row, so there is
    // nothing to mask.
    EXPECT_FALSE(MarkTransparentPixels(row.data(), 10, 7, mask));
}

TEST(RenderPlain, CopiesIndicesAndBuildsTheMaskOfAThreePixelFrame) {
    const std::vector<uint8_t> pixels = {1, 2, 3,  //
                                         3, 0, 1};
    // Index 3 is transparent and occurs once in each row, at a different end, so a mask with its
    // rows or its bits swapped would not pass.
    const TFrameRendering r = RenderPlain(SourceOf(pixels, 3, 2, uint8_t{3}), nullptr);
    ASSERT_TRUE(r.Bitmap);
    EXPECT_EQ(r.Bitmap->PixelFormat(), pf8bit);
    EXPECT_EQ(r.Bitmap->Width(), 3);
    EXPECT_EQ(r.Bitmap->Height(), 2);
    // The transparent pixels are compared as well: plain rendering leaves their index 3 in the
    // bitmap, and the mask alone makes them see-through.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(r.Bitmap->ScanLine(y)[x], pixels[static_cast<size_t>(y * 3 + x)]);
    EXPECT_EQ(r.Bitmap->GetPixel(0, 0), RGBColor(255, 0, 0)) << "the colour table is the frame's palette";

    ASSERT_TRUE(r.Mask);
    EXPECT_TRUE(r.Mask->Monochrome());
    // Every row starts on a byte of its own. Three pixels use the top three bits, so pixel 2 is
    // 0x80 >> 2 = 0x20.
    EXPECT_EQ(r.Mask->ScanLine(0)[0], 0x20) << "pixel 2 of row 0";
    EXPECT_EQ(r.Mask->ScanLine(1)[0], 0x80) << "pixel 0 of row 1";
}

TEST(RenderPlain, NoMaskWithoutTransparentPixelsOrWhenNoneIsWanted) {
    const std::vector<uint8_t> pixels = {1, 2, 3, 3, 0, 1};
    // A null mask has two causes: an index is given but no pixel has it, or no index is given at
    // all. In the second call index 3 is present in the pixels and still gives no mask.
    EXPECT_FALSE(RenderPlain(SourceOf(pixels, 3, 2, uint8_t{7}), nullptr).Mask) << "index 7 is never used";
    EXPECT_FALSE(RenderPlain(SourceOf(pixels, 3, 2, std::nullopt), nullptr).Mask);
}

TEST(RenderPlain, LargeFrameStillEndsAtEightBits) {
    const std::vector<uint8_t> pixels(1000 * 600, 2);
    const TFrameRendering r = RenderPlain(SourceOf(pixels, 1000, 600, std::nullopt), nullptr);
    EXPECT_EQ(r.Bitmap->PixelFormat(), pf8bit);
    // The last pixel of the last row is read, so all 600 rows must have been filled at the full
    // width of 1000.
    EXPECT_EQ(r.Bitmap->ScanLine(599)[999], 2);
}

TEST(RenderPlain, ReportsEveryThirtyTwoRowsWithRoundedPercent) {
    const std::vector<uint8_t> pixels(70, 0);
    std::vector<int> reports;
    // With 70 rows the reports fall on rows 0, 32 and 64. The percentage is the row's share of the
    // height, rounded to nearest: cutting off would give 45 in place of 46. No closing report of
    // 100 comes from here.
    RenderPlain(SourceOf(pixels, 1, 70, std::nullopt), [&](uint8_t p) { reports.push_back(p); });
    EXPECT_EQ(reports, (std::vector<int>{0, 46, 91})) << "32/70 is 45.7, 64/70 is 91.4";
}

TEST(RenderDithered, FillIndexFollowsTheTransparentColour) {
    struct {
        uint8_t r, g, b, fill;
    } cases[] = {
        {0, 0, 0, 1},   {255, 255, 255, 216}, {128, 128, 128, 108},  // 90 + 15 + 2 + 1
        {0, 0, 255, 6}, {30, 0, 0, 22},                              // 36 x 30 / 51 = 21.2
    };
    // The fill is 36 x r / 51 + 6 x g / 51 + b / 51 + 1, with each quotient cut to a whole number
    // by itself before the sum. For white that is 180 + 30 + 5 + 1 = 216, and for red 30 it is 21
    // + 1 = 22.
    for (const auto& c : cases) EXPECT_EQ(DitherFillIndex(c.r, c.g, c.b), c.fill) << int(c.r) << "," << int(c.g);
}

TEST(RenderDithered, CubeColoursMapExactlyAndTransparentPixelsKeepTheFill) {
    // Index 0 transparent (black, fill 1); 1 = (51, 102, 153) = cube entry 51; 2 = white = entry 215.
    const std::vector<uint8_t> colours = {0, 0, 0, 51, 102, 153, 255, 255, 255};
    const std::vector<uint8_t> pixels = {1, 0, 2, 1,  //
                                         2, 1, 0, 0};
    // A cube entry is 36 x red level + 6 x green level + blue level, with levels 51 apart. (51,
    // 102, 153) has levels 1, 2 and 3, so 36 + 12 + 3 = 51. Colours that lie exactly on the cube
    // leave no rounding error to spread, so the expected indices can be written down exactly.
    const TFrameRendering r =
        RenderDithered(SourceOf(pixels, 4, 2, uint8_t{0}, MakeWebCubePalette()), colours, nullptr);
    const std::vector<uint8_t> expected = {51,  1,  215, 51,  //
                                           215, 51, 1,   1};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(r.Bitmap->ScanLine(y)[x], expected[static_cast<size_t>(y * 4 + x)]) << x << "," << y;
    ASSERT_TRUE(r.Mask);
    // Read against pixels {1, 0, 2, 1}, where index 0 is the transparent one. The bits follow the
    // source index, not the fill value that ends up in the bitmap.
    EXPECT_EQ(MaskRow(*r.Mask, 0), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(MaskRow(*r.Mask, 1), (std::vector<bool>{false, false, true, true}));
    EXPECT_EQ(r.Bitmap->GetPixel(3, 0), RGBColor(51, 102, 153)) << "the colour table is the cube";
}

TEST(RenderDithered, RightToLeftRowsPutEveryMaskBitInItsPlace) {
    // Row 1 is walked from the right: its first bit is that of pixel Width - 1, whatever the width.
    for (int width = 1; width <= 17; ++width) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * 3, 1);
        // Row 1 starts at index width and ends at 2 * width - 1. With width 1 this and the next
        // statement set the same pixel, and the expected row1 below then has front and back as one
        // element too.
        pixels[static_cast<size_t>(width) + width - 1] = 0;      // row 1, last pixel
        pixels[static_cast<size_t>(width)] = 0;                  // row 1, first pixel
        pixels[static_cast<size_t>(2 * width) + width / 2] = 0;  // row 2 (left to right again), middle
        const std::vector<uint8_t> colours = {0, 0, 0, 255, 0, 0};
        const TFrameRendering r =
            RenderDithered(SourceOf(pixels, width, 3, uint8_t{0}, MakeWebCubePalette()), colours, nullptr);
        ASSERT_TRUE(r.Mask) << width;
        std::vector<bool> row1(static_cast<size_t>(width), false), row2 = row1;
        row1.front() = row1.back() = true;
        row2[static_cast<size_t>(width / 2)] = true;
        EXPECT_EQ(MaskRow(*r.Mask, 0), std::vector<bool>(static_cast<size_t>(width), false)) << width;
        EXPECT_EQ(MaskRow(*r.Mask, 1), row1) << width;
        EXPECT_EQ(MaskRow(*r.Mask, 2), row2) << width;
        // The bits past the row's width stay clear.
        const int tail = width % 8;
        // With a width of 8 or 16 the byte at width / 8 holds none of the row's pixels, so there
        // is no tail to look at. For width 10 the tail is 2 and 0xFF >> 2 = 0x3F picks out the six
        // unused bits of byte 1.
        if (tail) {
            EXPECT_EQ(r.Mask->ScanLine(1)[width / 8] & (0xFF >> tail), 0) << width;
        }
    }
}

TEST(RenderDithered, IndexPastTheTableTakesEntryZero) {
    // One entry of three bytes, so index 9 lies far outside the table. It is drawn as entry 0,
    // white, which is cube entry 215.
    const std::vector<uint8_t> colours = {255, 255, 255};
    const std::vector<uint8_t> pixels = {0, 9};
    const TFrameRendering r =
        RenderDithered(SourceOf(pixels, 2, 1, std::nullopt, MakeWebCubePalette()), colours, nullptr);
    EXPECT_EQ(r.Bitmap->ScanLine(0)[1], 215);
    EXPECT_FALSE(r.Mask);
}

namespace {

// The bitmap's whole rows, padding included (a BMP file carries it), and its colour table.
std::vector<uint8_t> RowsOf(const TBitmap& bitmap) {
    std::vector<uint8_t> rows;
    // Rows are taken by stride and not by width: 7 pixels padded to 4 bytes give 8 bytes a row.
    // Two bitmaps therefore compare equal only when their padding bytes agree as well.
    for (int y = 0; y < bitmap.Height(); ++y)
        rows.insert(rows.end(), bitmap.ScanLine(y), bitmap.ScanLine(y) + bitmap.RowStride());
    return rows;
}

}  // namespace

TEST(TakeDocumentBitmap, GivesTheDocumentsBitmapOnTheFramesOwnPixelsOrNothing) {
    // The bitmap is handed over only for an opaque frame that covers the whole screen in
    // undithered rendering. The last three cases break one of these conditions each.
    struct TCase {
        const char* Name;
        int Width, Height;  // the frame's; the screen is 8 x 3 or 7 x 3
        int TransparentIndex;
        bool Dithered;
        bool Taken;
    };
    const TCase cases[] = {
        {"rows without padding", 8, 3, -1, false, true},
        {"rows padded to 4 bytes", -7, 3, -1, false, true},
        {"a frame smaller than the screen", 7, 2, -1, false, false},
        {"a transparent frame", 8, 3, 1, false, false},
        {"dithered rendering", 8, 3, -1, true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A negative width is the width of the screen too.
        const int width = c.Width < 0 ? -c.Width : c.Width;
        std::vector<uint8_t> pixels(static_cast<size_t>(width * c.Height));
        // The indices run 0, 1, 2 and start again, which keeps them inside the three-colour table
        // and makes sure that transparent index 1 occurs.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i % 3);
        TGIFImage taken, kept;
        // Two equal documents are built because taking the bitmap uses up the frame's pixels; the
        // untouched one supplies the ordinary rendering to compare with.
        for (TGIFImage* document : {&taken, &kept}) {
            document->SetScreenWidth(c.Width < 0 ? width : 8);
            document->SetScreenHeight(3);
            if (c.Dithered) document->DisplayOptions = goDitherOutput;
            AddPlannedFrame(*document, TFramePlan(0, 0, width, c.Height, pixels,
                                                  {RGBColor(255, 0, 0), RGBColor(0, 255, 0), RGBColor(0, 0, 255)},
                                                  c.TransparentIndex));
        }
        const std::unique_ptr<TBitmap> bitmap = TakeDocumentBitmap(taken);
        ASSERT_EQ(bitmap != nullptr, c.Taken);
        TGIFSubImage& frame = *taken.Images().Frame(0);
        if (!c.Taken) {
            // A refusal must happen before anything is moved out, since the caller goes on to use
            // the document as usual.
            EXPECT_EQ(PixelsOf(frame), pixels) << "the document is left as it was";
            continue;
        }
        EXPECT_TRUE(frame.Empty()) << "the pixels moved into the bitmap";
        const TBitmap& expected = *kept.Bitmap();
        EXPECT_EQ(bitmap->PixelFormat(), expected.PixelFormat());
        EXPECT_EQ(bitmap->Width(), expected.Width());
        EXPECT_EQ(RowsOf(*bitmap), RowsOf(expected));
        // Both palettes must exist before their entries are compared below; the assertion leaves
        // the test before a null one is followed.
        ASSERT_TRUE(bitmap->Palette() && expected.Palette());
        EXPECT_EQ(bitmap->Palette()->Entries, expected.Palette()->Entries);
    }
}

}  // namespace zandrel
