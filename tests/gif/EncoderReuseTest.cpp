// The LZW encoder keeps its string table for the next image; nothing of one image may leak into the
// next, whether the last one ended normally, filled the table or failed.
#include <gtest/gtest.h>

#include <random>

#include "gif/GIFEncoder.h"
#include "gif/GIFException.h"
#include "tests/gif/EncoderTestHelpers.h"

namespace zandrel {

namespace {

TEncodeCase Noise(int width, int height, unsigned seed) {
    TEncodeCase c{8, width, height, false, {}};
    std::mt19937 random(seed);
    for (int i = 0; i < width * height; ++i) c.Pixels.push_back(uint8_t(random() % 7));
    return c;
}

std::vector<uint8_t> EncodeWithNewTable(const TEncodeCase& c) {
    ReleaseSpareStringTables();
    TLZWEncoder encoder;
    return Encode(encoder, c);
}

TEST(EncoderReuse, AnImageEncodesTheSameAfterAnyEarlierOne) {
    const TEncodeCase image = Noise(97, 41, 3);
    const std::vector<uint8_t> expected = EncodeWithNewTable(image);

    TLZWEncoder first;
    Encode(first, Noise(1000, 300, 9));  // fills the table several times
    TLZWEncoder second;
    EXPECT_EQ(Encode(second, image), expected) << "after a large image";

    TEncodeCase bad = Noise(500, 20, 5);
    bad.Bits = 2;
    for (auto& p : bad.Pixels) p = uint8_t(p % 4);
    bad.Pixels[7000] = 9;  // beyond the 4-colour table: fails part-way
    TLZWEncoder failing;
    EXPECT_THROW(Encode(failing, bad), GIFException);
    TLZWEncoder third;
    EXPECT_EQ(Encode(third, image), expected) << "after a failed image";
}

}  // namespace

}  // namespace zandrel
