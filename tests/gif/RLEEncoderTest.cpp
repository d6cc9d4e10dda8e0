/*
 * Checks the run-length encoder from its arithmetic up to whole images. Tables of known values pin
 * the square root and the run cost, then short images are encoded and their codes compared one by
 * one. A bad pixel must raise an error, and random images must come back unchanged from DecodeLZW,
 * which ties the encoder to the decoder's table rules.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gif/GIFException.h"
#include "gif/LZWDecoder.h"
#include "gif/RLEEncoder.h"
#include "platform/Streams.h"
#include "tests/MessageOf.h"
#include "tests/gif/EncoderTestHelpers.h"

namespace zandrel {

// Roots are rounded down. The last value is 196608 squared less one, beyond 32 bits, so an answer
// rounded to the nearest integer would be one too high.
TEST(RLEEncoder, IntegerSquareRoot) {
    const std::pair<int64_t, int64_t> cases[] = {{0, 0},
                                                 {1, 1},
                                                 {2, 1},
                                                 {3, 1},
                                                 {4, 2},
                                                 {15, 3},
                                                 {16, 4},
                                                 {17, 4},
                                                 {99, 9},
                                                 {100, 10},
                                                 {1 << 30, 1 << 15},
                                                 {4294967296LL * 9 - 1, 196607}};
    for (auto [x, root] : cases) EXPECT_EQ(TRLEEncoder::IntegerSquareRoot(x), root) << x;
}

TEST(RLEEncoder, RunCost) {
    struct TCase {
        int64_t Count, Limit, Cost;
    };
    // Codes in a set cover 1, 2, 3 and so on pixels. With a limit of 2, ten pixels take three sets
    // of two codes for nine pixels and one more code for the tenth, seven in all.
    const TCase cases[] = {
        {1, 3837, 1}, {2, 3837, 2}, {3, 3837, 2}, {6, 3837, 3},  // 1 + 2 + 3
        {7, 3837, 4}, {10, 2, 7},                                // three full sets of 1 + 2, then one run
        {3, 2, 2},    {0, 3837, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(TRLEEncoder::RunCost(c.Count, c.Limit), c.Cost) << c.Count << ", " << c.Limit;
}

TEST(RLEEncoder, WritesRunsAsTheDecodersOwnCodes) {
    struct TCase {
        const char* Name;
        TEncodeCase Image;
        std::vector<int> Codes;
    };
    // The expected list is the clear code, 254 pixels, a second clear, the other 46 pixels and the
    // end code 257.
    std::vector<int> allDifferent8{256};
    for (int i = 0; i < 300; ++i) {
        allDifferent8.push_back(i % 256);
        if (i % 254 == 253) allDifferent8.push_back(256);  // the clear threshold at 8 bits is 254
    }
    allDifferent8.push_back(257);
    TEncodeCase different8{8, 300, 1, false, {}};
    for (int i = 0; i < 300; ++i) different8.Pixels.push_back(uint8_t(i % 256));
    // At 2 bits the clear threshold is 9 codes, and the codes grow to 4 bits after the third.
    TEncodeCase different2{2, 20, 1, false, {}};
    // Twenty pixels give nine codes, nine codes and two, with a clear code 4 before each group and
    // the end code 5 last.
    std::vector<int> allDifferent2{4};
    for (int i = 0; i < 20; ++i) {
        different2.Pixels.push_back(uint8_t(i % 4 == 3 ? 2 : i % 4));  // no two neighbours equal
        allDifferent2.push_back(different2.Pixels.back());
        if (i % 9 == 8) allDifferent2.push_back(4);
    }
    allDifferent2.push_back(5);
    // In the first case 5 stands for one pixel and 258, 259 and 260 for two, three and four, ten
    // in all. Each of these codes names the string the decoder is just about to add. Three pixels
    // left over can then reuse 259.
    const TCase cases[] = {
        {"10 pixels of colour 5 at 8 bits",
         {8, 10, 1, false, std::vector<uint8_t>(10, 5)},
         {256, 5, 258, 259, 260, 257}},
        {"11 pixels: the leftover pixel after a set of runs",
         {8, 11, 1, false, std::vector<uint8_t>(11, 5)},
         {256, 5, 258, 259, 260, 5, 257}},
        {"13 pixels: the leftover run",
         {8, 13, 1, false, std::vector<uint8_t>(13, 5)},
         {256, 5, 258, 259, 260, 259, 257}},
        {"a short run is repeated", {8, 4, 1, false, {1, 2, 2, 3}}, {256, 1, 2, 2, 3, 257}},
        {"all different at 8 bits", different8, allDifferent8},
        {"all different at 2 bits", different2, allDifferent2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TRLEEncoder encoder;
        const auto data = Encode(encoder, c.Image);
        EXPECT_EQ(ListCodes(data), c.Codes);
    }
}

TEST(RLEEncoder, PixelOutsideTheColourTableFails) {
    TRLEEncoder encoder;
    TMemoryStream stream;
    // Four bits hold indexes 0 to 15, so 16 is the first value outside, and it comes after a run
    // of three good pixels.
    const std::vector<uint8_t> pixels{1, 1, 1, 16};
    EXPECT_EQ(MessageOf<GIFException>([&] { encoder.Compress(stream, 4, 4, 1, false, pixels.data(), 16); }),
              "Color not in color table");
    // Calling back() needs at least one byte, so this also relies on output having been written
    // before the error.
    EXPECT_NE(stream.Data().back(), 0);  // no terminator
}

TEST(RLEEncoder, RoundTripsThroughOurDecoder) {
    // The fixed seed makes a failing round repeatable; adding or reordering draws changes the
    // images that follow.
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        TEncodeCase image;
        image.Bits = 1 + int(random() % 8);
        image.Width = 1 + int(random() % 400);
        image.Height = 1 + int(random() % 50);
        image.Interlace = random() % 2;
        const int colours = 1 << image.Bits;
        // Runs of every length, up to far beyond the code budget.
        const int maxRun = round % 3 == 0 ? 20000 : round % 3 == 1 ? 100 : 4;
        // An image has at most 400 x 50 pixels, so a run of up to 20000 can fill even the largest.
        // The last run may overshoot, and the resize below cuts it to the image.
        while (image.Pixels.size() < size_t(image.Width * image.Height)) {
            const uint8_t v = uint8_t(random() % colours);
            image.Pixels.insert(image.Pixels.end(), 1 + random() % maxRun, v);
        }
        image.Pixels.resize(size_t(image.Width * image.Height));
        TRLEEncoder encoder;
        const auto data = Encode(encoder, image);
        // The filler 0xEE is 238, no valid index below 8 bits, so pixels the decoder leaves out
        // show up in the comparison there.
        std::vector<uint8_t> pixels(image.Pixels.size(), 0xEE);
        std::vector<std::string> warnings;
        TMemoryStream stream(data);
        DecodeLZW(stream, pixels.data(), size_t(image.Width), size_t(image.Height), image.Interlace,
                  [&](const std::string& w) { warnings.push_back(w); });
        ASSERT_EQ(pixels, image.Pixels) << "round " << round;
        EXPECT_TRUE(warnings.empty());
        // The decoder must stop right at the end of the data, neither leaving bytes unread nor
        // stopping before the terminator.
        EXPECT_EQ(stream.Position(), int64_t(data.size()));
    }
}

}  // namespace zandrel
