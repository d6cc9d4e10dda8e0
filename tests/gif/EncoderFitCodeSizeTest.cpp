// The encoder's narrow codes (FitCodeSize): the minimum code size follows the largest pixel present,
// not the colour table, and decoders nobody here wrote read such data against the larger table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "gif/GIFEncoder.h"
#include "gif/GIFException.h"
#include "gif/LZWDecoder.h"
#include "tests/MessageOf.h"
#include "tests/TempFolder.h"
#include "tests/gif/EncoderTestHelpers.h"

namespace zandrel {

namespace {

std::vector<uint8_t> EncodeNarrow(const TEncodeCase& c) {
    TLZWEncoder encoder;
    encoder.FitCodeSize = true;
    return Encode(encoder, c);
}

// Filling with 0xEE (238) makes a pixel the decoder never wrote show up as a mismatch, since no
// case here has a pixel above 200.
std::vector<uint8_t> DecodeOurs(const std::vector<uint8_t>& data, const TEncodeCase& c) {
    std::vector<uint8_t> pixels(size_t(c.Width) * size_t(c.Height), 0xEE);
    TMemoryStream stream(data);
    DecodeLZW(stream, pixels.data(), size_t(c.Width), size_t(c.Height), c.Interlace, [](const std::string&) {});
    return pixels;
}

// ImageMagick's reading through the red component of its colours (red is the index).
std::vector<uint8_t> DecodeWithImageMagick(const std::string& file) {
    const std::string rgb = file + ".im";
    const std::string command = "/usr/bin/convert '" + file + "' -depth 8 'rgb:" + rgb + "' >/dev/null 2>&1";
    // A failed conversion gives an empty vector, which cannot equal the pixels of a case, so the
    // failure shows up in the comparison.
    if (std::system(command.c_str()) != 0) return {};
    const auto bytes = ReadFile(rgb);
    std::vector<uint8_t> indices;
    // WrapInGIF gives colour i the red value i, so the first byte of each triple is the index. An
    // incomplete triple at the end is dropped.
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) indices.push_back(bytes[i]);
    return indices;
}

bool HaveImageMagick() {
#ifdef _WIN32
    return false;
#else
    // The test is for the same fixed path that DecodeWithImageMagick runs, so a convert found
    // elsewhere on the search path does not count.
    return std::system("test -x /usr/bin/convert") == 0;
#endif
}

struct TCase {
    const char* Name;
    TEncodeCase Image;
    // The expected first byte of the data: the bits needed for the largest pixel, but at least 2.
    // Largest 5 needs 3 bits and largest 127 needs 7, while a picture of only colour 0 still gets
    // 2.
    int CodeSize;
};

std::vector<TCase> Cases() {
    // The remainder keeps each pixel at or below largest, whatever the size of the image.
    const auto image = [](int bits, int width, int height, bool interlace, int largest) {
        TEncodeCase c{bits, width, height, interlace, {}};
        for (int i = 0; i < width * height; ++i)
            c.Pixels.push_back(uint8_t((i / 3 + i % 7 + i / width) % (largest + 1)));
        // The formula need not reach largest in a given image, and the expected code size depends
        // on that value being present, so the last pixel is set to it.
        c.Pixels.back() = uint8_t(largest);
        return c;
    };
    return {
        {"four colours of 256", image(8, 20, 10, false, 3), 2},
        {"one colour of 16", image(4, 7, 5, false, 0), 2},
        {"largest pixel 5 of 256", image(8, 33, 17, true, 5), 3},
        {"largest pixel 127 of 256", image(8, 64, 64, false, 127), 7},
        {"largest pixel 200 of 256", image(8, 30, 30, false, 200), 8},
        {"largest pixel 3 of 4", image(2, 9, 9, false, 3), 2},
        // Large enough for the table to fill and clear many times with the narrow codes.
        {"50 colours of 256, 4000 x 300", image(8, 4000, 300, false, 49), 6},
    };
}

}  // namespace

TEST(LZWEncoderFitCodeSize, CodeSizeFollowsTheLargestPixel) {
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        const std::vector<uint8_t> narrow = EncodeNarrow(c.Image);
        EXPECT_EQ(narrow[0], c.CodeSize);
        EXPECT_EQ(DecodeOurs(narrow, c.Image), c.Image.Pixels);
        // Off, as by default, the code size is the table's, as it always was.
        TLZWEncoder plain;
        const std::vector<uint8_t> wide = Encode(plain, c.Image);
        EXPECT_EQ(wide[0], std::max(2, c.Image.Bits));
        // The sizes may be equal: with largest pixel 200 of 256 both encoders use code size 8.
        EXPECT_LE(narrow.size(), wide.size());
    }
}

TEST(LZWEncoderFitCodeSize, APixelPastTheTableStillFails) {
    TLZWEncoder encoder;
    encoder.FitCodeSize = true;
    TMemoryStream stream;
    // With 4 colours the valid pixels are 0 to 3. A 4 would fit a code size of 3 bits, so this
    // shows that the colour count still decides what is an error, not the width the pixels ask
    // for.
    const std::vector<uint8_t> pixels{0, 1, 4, 2};
    EXPECT_EQ(MessageOf<GIFException>([&] { encoder.Compress(stream, 2, 4, 1, false, pixels.data(), 4); }),
              "Color not in color table");
}

TEST(LZWEncoderFitCodeSize, PillowGiflibAndImageMagickReadNarrowCodesAgainstTheLargerTable) {
    const bool pillow = HavePillow(), giflib = HaveGif2rgb(), magick = HaveImageMagick();
    if (!pillow && !giflib && !magick) GTEST_SKIP() << "none of Pillow, gif2rgb and ImageMagick is here";
    TTempFolder folder;
    const std::vector<TCase> cases = Cases();
    std::vector<std::string> files;
    for (size_t i = 0; i < cases.size(); ++i) {
        files.push_back(folder.Path("narrow-" + std::to_string(i) + ".gif"));
        // The colour table is sized by Bits, the codes by the pixels: the first file has 256
        // colours and a minimum code size of 2.
        WriteFile(files.back(), WrapInGIF(cases[i].Image, EncodeNarrow(cases[i].Image)));
    }
    if (pillow) {
        // One run decodes all the files. The loop below reads the .pil files it leaves, so a
        // failure here ends the test.
        ASSERT_TRUE(DecodeWithPillow(files));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].Name);
        if (pillow) {
            EXPECT_TRUE(ReadFile(files[i] + ".pil") == cases[i].Image.Pixels) << "Pillow";
        }
        if (giflib) {
            EXPECT_TRUE(DecodeWithGiflib(files[i]) == cases[i].Image.Pixels) << "giflib";
        }
        if (magick) {
            EXPECT_TRUE(DecodeWithImageMagick(files[i]) == cases[i].Image.Pixels) << "ImageMagick";
        }
    }
}

}  // namespace zandrel
