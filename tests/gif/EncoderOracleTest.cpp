// What our encoders write, read back by decoders nobody here wrote: Pillow and giflib's gif2rgb.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gif/GIFEncoder.h"
#include "gif/RLEEncoder.h"
#include "tests/TempFolder.h"
#include "tests/gif/EncoderTestHelpers.h"

namespace zandrel {

namespace {

enum class TPattern { Noise, LongRuns, Gradient };

// The same arguments give the same image on every run, because the generator is seeded by the
// caller. Each pattern may produce values beyond the table; the remainder at the end brings them
// into it.
TEncodeCase MakeImage(int bits, int width, int height, bool interlace, TPattern pattern, unsigned seed) {
    TEncodeCase image{bits, width, height, interlace, {}};
    std::mt19937 random(seed);
    const int colours = 1 << bits;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int v = 0;
            switch (pattern) {
                case TPattern::Noise: v = int(random() % 256); break;
                // In a row of 1000 pixels the value steps at column 700 and for the one pixel on
                // the diagonal. Row 9 holds 3, with a 4 at column 9, and 4 from column 700 on.
                case TPattern::LongRuns: v = (x / 700 + y / 3) + (x == y ? 1 : 0); break;
                // A slow ramp with one random bit: in row 0 the columns 0 to 3 are 0 or 1, the
                // columns 4 to 7 are 1 or 2.
                case TPattern::Gradient: v = (x + y) / 4 + int(random() % 2); break;
            }
            image.Pixels.push_back(uint8_t(v % colours));
        }
    return image;
}

}  // namespace

TEST(EncoderOracles, PillowAndGiflibReadWhatWeWrite) {
    const bool pillow = HavePillow(), giflib = HaveGif2rgb();
    if (!pillow && !giflib) GTEST_SKIP() << "neither Pillow (/usr/bin/python3) nor gif2rgb is here";
    struct TSize {
        int Width, Height;
    };
    // With interlacing, heights 1 and 2 leave some of the four passes without rows, while height 9
    // puts rows in each: 0 and 8, then 4, then 2 and 6, then the odd ones.
    const TSize sizes[] = {{1, 1}, {3, 2}, {17, 9}, {1000, 30}};
    std::vector<TEncodeCase> images;
    std::vector<std::string> names;
    unsigned seed = 1;
    for (int bits : {1, 2, 4, 8})
        for (bool interlace : {false, true})
            for (auto size : sizes)
                for (TPattern pattern : {TPattern::Noise, TPattern::LongRuns, TPattern::Gradient}) {
                    // Each image gets its own seed, 1 to 96, and names grows in step with images
                    // so that one index serves both.
                    images.push_back(MakeImage(bits, size.Width, size.Height, interlace, pattern, seed++));
                    names.push_back(std::to_string(bits) + " bits, " + std::to_string(size.Width) + " x " +
                                    std::to_string(size.Height) + (interlace ? ", interlaced" : "") + ", pattern " +
                                    std::to_string(int(pattern)));
                }
    images.push_back(MakeImage(8, 4000, 300, false, TPattern::Gradient, 77));
    names.push_back("8 bits, 4000 x 300 gradient");

    TTempFolder folder;
    std::vector<std::string> files;
    // Each image gives two files, LZW first and run-length second. The checking loop relies on
    // that order: file f belongs to image f / 2 and is run-length when f is odd, so file 5 is
    // image 2, run-length.
    for (size_t i = 0; i < images.size(); ++i)
        for (int rle = 0; rle < 2; ++rle) {
            std::unique_ptr<TGIFEncoder> encoder;
            if (rle)
                encoder = std::make_unique<TRLEEncoder>();
            else
                encoder = std::make_unique<TLZWEncoder>();
            const std::string file = folder.Path(std::to_string(i) + (rle ? "-rle" : "-lzw") + ".gif");
            WriteFile(file, WrapInGIF(images[i], Encode(*encoder, images[i])));
            files.push_back(file);
        }
    if (pillow) {
        // The .pil files compared below come from this single run, so nothing after it makes sense
        // if it fails.
        ASSERT_TRUE(DecodeWithPillow(files));
    }
    for (size_t f = 0; f < files.size(); ++f) {
        const auto& image = images[f / 2];
        SCOPED_TRACE(names[f / 2] + (f % 2 ? ", run-length" : ", LZW"));
        if (pillow) {
            EXPECT_TRUE(ReadFile(files[f] + ".pil") == image.Pixels);
        }
        if (giflib) {
            EXPECT_TRUE(DecodeWithGiflib(files[f]) == image.Pixels);
        }
    }
}

}  // namespace zandrel
