#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gif/GIFEncoder.h"
#include "gif/GIFException.h"
#include "gif/LZWDecoder.h"
#include "platform/Streams.h"
#include "tests/MessageOf.h"
#include "tests/gif/EncoderTestHelpers.h"

namespace zandrel {

namespace {
std::vector<uint8_t> DecodeOurs(const std::vector<uint8_t>& data, int width, int height, bool interlace,
                                std::vector<std::string>* warnings = nullptr) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height), 0xEE);
    TMemoryStream stream(data);
    DecodeLZW(stream, pixels.data(), size_t(width), size_t(height), interlace, [&](const std::string& w) {
        if (warnings) warnings->push_back(w);
    });
    EXPECT_EQ(stream.Position(), int64_t(data.size()));
    return pixels;
}
}  // namespace

TEST(LZWEncoder, WritesTheSmallestBlocksExactly) {
    struct TCase {
        const char* Name;
        TEncodeCase Image;
        std::vector<uint8_t> Expected;
    };
    const TCase cases[] = {
        // clear 4, 0, end 5 in 3 bits: 100 000 101.
        {"1 x 1 of colour 0", {2, 1, 1, false, {0}}, {0x02, 0x02, 0x44, 0x01, 0x00}},
        {"1 bit per pixel is written with code size 2", {1, 1, 1, false, {1}}, {0x02, 0x02, 0x4C, 0x01, 0x00}},
        // clear, 0, 6 ("0 0"), 0 in 3 bits; code 8 is then due, so the end code has 4 bits.
        {"4 pixels of one colour", {2, 4, 1, false, {0, 0, 0, 0}}, {0x02, 0x02, 0x84, 0x51, 0x00}},
        // Without pixels only the end code: 101.
        {"no pixel store", {2, 3, 3, false, {}}, {0x02, 0x01, 0x05, 0x00}},
        {"no rows", {8, 5, 0, false, {1}}, {0x08, 0x02, 0x01, 0x01, 0x00}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLZWEncoder encoder;
        EXPECT_EQ(Encode(encoder, c.Image), c.Expected);
    }
}

TEST(LZWEncoder, InterlacedRowsAreWrittenInPassOrder) {
    // Three rows: the stream holds rows 0, 2, 1; decoding it as plain rows shows that order.
    const TEncodeCase image{2, 2, 3, true, {0, 0, 1, 1, 2, 2}};
    TLZWEncoder encoder;
    const auto data = Encode(encoder, image);
    EXPECT_EQ(DecodeOurs(data, 2, 3, false), (std::vector<uint8_t>{0, 0, 2, 2, 1, 1}));
    EXPECT_EQ(DecodeOurs(data, 2, 3, true), image.Pixels);
}

TEST(LZWEncoder, ClearsWhenTheNextFreeCodeReaches4095) {
    // Noise at 8 bits: nearly every pixel pair is a new string, so the table fills quickly.
    std::mt19937 random(7);
    TEncodeCase image{8, 200, 100, false, {}};
    for (int i = 0; i < 200 * 100; ++i) image.Pixels.push_back(uint8_t(random()));
    TLZWEncoder encoder;
    const auto data = Encode(encoder, image);
    const auto codes = ListCodes(data);
    ASSERT_GE(codes.size(), 3839u);
    // The first clear, then 3838 codes (the first string and one per code 258 to 4094), then a clear
    // read at 12 bits; after it the codes are 9 bits again and new strings start at 258.
    EXPECT_EQ(codes[0], 256);
    for (size_t i = 1; i <= 3838; ++i) ASSERT_NE(codes[i], 256) << i;
    EXPECT_EQ(codes[3839], 256);
    for (size_t i = 3840; i < 3840 + 250; ++i) ASSERT_LT(codes[i], 512) << i;
    EXPECT_EQ(codes.back(), 257);
    EXPECT_EQ(DecodeOurs(data, 200, 100, false), image.Pixels);
}

TEST(LZWEncoder, PixelOutsideTheColourTableFails) {
    TLZWEncoder encoder;
    TMemoryStream stream;
    const std::vector<uint8_t> pixels{0, 1, 2, 3, 4, 1, 2, 3};
    EXPECT_EQ(MessageOf<GIFException>([&] { encoder.Compress(stream, 2, 8, 1, false, pixels.data(), 4); }),
              "Color not in color table");
    // The codes before the bad pixel are in the stream; the terminator is not.
    const auto& data = stream.Data();
    ASSERT_GE(data.size(), 3u);
    EXPECT_EQ(data[0], 2);
    EXPECT_EQ(size_t(data[1]), data.size() - 2);
}

TEST(LZWEncoder, RoundTripsThroughOurDecoder) {
    std::mt19937 random(99);
    for (int round = 0; round < 200; ++round) {
        TEncodeCase image;
        image.Bits = 1 + int(random() % 8);
        image.Width = 1 + int(random() % 300);
        image.Height = 1 + int(random() % 60);
        image.Interlace = random() % 2;
        const int colours = 1 << image.Bits;
        const int runChance = int(random() % 100);
        uint8_t v = 0;
        for (int i = 0; i < image.Width * image.Height; ++i) {
            if (int(random() % 100) >= runChance) v = uint8_t(random() % colours);
            image.Pixels.push_back(v);
        }
        TLZWEncoder encoder;
        const auto data = Encode(encoder, image);
        std::vector<std::string> warnings;
        ASSERT_EQ(DecodeOurs(data, image.Width, image.Height, image.Interlace, &warnings), image.Pixels) << round;
        EXPECT_TRUE(warnings.empty());
    }
}

}  // namespace zandrel
