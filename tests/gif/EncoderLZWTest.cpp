#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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
// The image data the rules give, written the plain way: strings in an ordered map, each code packed
// as it comes, the bytes framed at the end. Pixels from the first one not below numColors on are not
// encoded, and then, as the encoder leaves it after its error, only the whole bytes of the codes
// before it are there, without the terminator.
std::vector<uint8_t> PlainLZW(const TEncodeCase& image, int numColors) {
    const int bits = std::clamp(image.Bits, 2, 8), clear = 1 << bits;
    std::vector<uint8_t> order;
    const size_t width = size_t(image.Width), height = size_t(image.Height);
    const std::vector<size_t> rows = [&] {
        std::vector<size_t> list;
        if (!image.Interlace) {
            for (size_t y = 0; y < height; ++y) list.push_back(y);
        } else {
            for (const auto& [start, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}})
                for (size_t y = size_t(start); y < height; y += size_t(step)) list.push_back(y);
        }
        return list;
    }();
    bool failed = false;
    for (const size_t y : rows)
        for (size_t x = 0; x < width && !failed; ++x) {
            const uint8_t pixel = image.Pixels[y * width + x];
            if (pixel >= numColors)
                failed = true;
            else
                order.push_back(pixel);
        }
    std::vector<uint8_t> bytes;
    uint64_t bucket = 0;
    int held = 0, codeSize = bits + 1;
    const auto emit = [&](int code) {
        bucket |= uint64_t(code) << held;
        for (held += codeSize; held >= 8; held -= 8, bucket >>= 8) bytes.push_back(uint8_t(bucket));
    };
    std::map<std::pair<int, int>, int> table;
    int next = clear + 2;
    emit(clear);
    if (!order.empty()) {
        int prefix = order[0];
        for (size_t k = 1; k < order.size(); ++k) {
            const int c = order[k];
            if (const auto found = table.find({prefix, c}); found != table.end()) {
                prefix = found->second;
                continue;
            }
            emit(prefix);
            if (next >= 4095) {
                emit(clear);
                table.clear();
                next = clear + 2;
                codeSize = bits + 1;
            } else {
                table[{prefix, c}] = next++;
                if (next > 1 << codeSize && codeSize < 12) ++codeSize;
            }
            prefix = c;
        }
        if (!failed) {
            emit(prefix);
            if (next >= 1 << codeSize && codeSize < 12) ++codeSize;
        }
    }
    if (!failed) {
        emit(clear + 1);
        if (held > 0) bytes.push_back(uint8_t(bucket));
    }
    std::vector<uint8_t> data{uint8_t(bits)};
    for (size_t i = 0; i < bytes.size(); i += 255) {
        const size_t n = std::min<size_t>(255, bytes.size() - i);
        data.push_back(uint8_t(n));
        data.insert(data.end(), bytes.begin() + long(i), bytes.begin() + long(i + n));
    }
    if (!failed) data.push_back(0);
    return data;
}

// Pixels in stretches of one colour and stretches of noise, the lengths varied, so that the encoder
// meets both in every state of its table, full ones included.
std::vector<uint8_t> RunsAndNoise(size_t count, int colours, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> pixels;
    while (pixels.size() < count) {
        const size_t stretch = 1 + random() % 9000;
        const bool noise = random() % 2;
        const uint8_t colour = uint8_t(random() % unsigned(colours));
        for (size_t i = 0; i < stretch && pixels.size() < count; ++i)
            pixels.push_back(noise ? uint8_t(random() % unsigned(colours)) : colour);
    }
    return pixels;
}

// Runs of one colour of every length up to a few hundred, from more colours than the encoder keeps
// the runs of at once, now and then a pixel of another between: each colour's strings of itself grow
// over many runs, are dropped for others and found again, across full tables.
std::vector<uint8_t> ManyRuns(size_t count, int colours, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> pixels;
    while (pixels.size() < count) {
        const size_t run = 1 + random() % 400;
        const uint8_t colour = uint8_t(random() % unsigned(colours));
        for (size_t i = 0; i < run && pixels.size() < count; ++i) pixels.push_back(colour);
        if (random() % 4 == 0) pixels.push_back(uint8_t(random() % unsigned(colours)));
    }
    pixels.resize(count);
    return pixels;
}
}  // namespace

TEST(LZWEncoder, WritesWhatThePlainRulesGive) {
    struct TCase {
        const char* Name;
        TEncodeCase Image;
        int NumColors;
    };
    const auto image = [](int bits, int width, int height, bool interlace, int colours, unsigned seed) {
        return TEncodeCase{bits, width, height, interlace, RunsAndNoise(size_t(width) * size_t(height), colours, seed)};
    };
    const TCase cases[] = {
        {"8 bits, runs and noise", image(8, 700, 300, false, 256, 1), 256},
        {"8 bits, interlaced", image(8, 333, 251, true, 256, 2), 256},
        {"2 bits, rows longer than a part", image(2, 5003, 7, false, 4, 3), 4},
        {"5 bits, narrow interlaced rows", image(5, 3, 4001, true, 32, 4), 32},
        {"1 bit", image(1, 640, 480, false, 2, 5), 2},
        {"8 bits, runs of 12 colours", {8, 900, 700, false, ManyRuns(900 * 700, 12, 9)}, 256},
        {"3 bits, runs, interlaced", {3, 517, 300, true, ManyRuns(517 * 300, 8, 10)}, 8},
        // Pixels past the roots of the minimum code size are written as the codes they are.
        {"2 bits with pixels up to 7", image(2, 300, 200, false, 8, 6), 256},
        // The first pixel not below the colour count stops the encoder: at the start, in the middle
        // of a block of pixels, and in the middle of an interlaced frame.
        {"a bad first pixel", {4, 2, 2, false, {9, 1, 2, 3}}, 9},
        {"a bad pixel after many",
         [] {
             TEncodeCase c{8, 1000, 40, false, RunsAndNoise(40000, 200, 7)};
             c.Pixels[31337] = 200;
             return c;
         }(),
         200},
        {"a bad pixel in an interlaced frame",
         [] {
             TEncodeCase c{6, 100, 100, true, RunsAndNoise(10000, 60, 8)};
             c.Pixels[50 * 100 + 7] = 60;
             return c;
         }(),
         60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TLZWEncoder encoder;
        TMemoryStream stream;
        try {
            encoder.Compress(stream, c.Image.Bits, c.Image.Width, c.Image.Height, c.Image.Interlace,
                             c.Image.Pixels.data(), c.NumColors);
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), "Color not in color table");
        }
        EXPECT_EQ(stream.Data(), PlainLZW(c.Image, c.NumColors));
    }
}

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
