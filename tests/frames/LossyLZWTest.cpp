// Lossy compression: no pixel moves further than allowed, transparency over nothing stays, the
// changes pay in bytes, and they never add up from frame to frame.
#include <gtest/gtest.h>

#include <cmath>

#include "frames/AnimationEdit.h"
#include "frames/LossyLZW.h"
#include "gif/GIFEncoder.h"
#include "platform/Streams.h"
#include "tests/frames/HandBuiltFrames.h"

namespace zandrel {

namespace {

// A generator of our own, so that the pictures are the same on every run and build.
struct TNoise {
    uint32_t State;
    int Next(int range) {
        State = State * 1664525u + 1013904223u;
        return static_cast<int>((State >> 16) % static_cast<uint32_t>(range));
    }
};

// 256 greys, a gradient with noise of a few levels: what lossy compression is for.
std::vector<uint8_t> Greys() {
    std::vector<uint8_t> colours;
    for (int k = 0; k < 256; ++k) colours.insert(colours.end(), 3, static_cast<uint8_t>(k));
    return colours;
}

std::vector<uint8_t> NoisyGradient(int width, int height, uint32_t seed) {
    TNoise noise{seed};
    std::vector<uint8_t> pixels;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels.push_back(static_cast<uint8_t>(std::clamp(x * 2 + y + noise.Next(9) - 4, 0, 255)));
    return pixels;
}

std::vector<uint8_t> Encoded(const std::vector<uint8_t>& pixels, int width, int height, bool interlace) {
    TMemoryStream stream;
    TLZWEncoder encoder;
    encoder.Compress(stream, 8, width, height, interlace, pixels.data(), 256);
    return stream.Data();
}

// The codes in an image data block, the clear and end codes included, read as a decoder reads them.
size_t CodesIn(const std::vector<uint8_t>& block) {
    const int codeSize = block.at(0);
    std::vector<uint8_t> data;
    for (size_t at = 1; block.at(at) != 0; at += block[at] + 1u)
        data.insert(data.end(), block.begin() + static_cast<ptrdiff_t>(at + 1),
                    block.begin() + static_cast<ptrdiff_t>(at + 1 + block[at]));
    const int clear = 1 << codeSize, end = clear + 1;
    int width = codeSize + 1, next = clear + 2;
    bool first = true;
    size_t codes = 0, bit = 0;
    while (bit + static_cast<size_t>(width) <= data.size() * 8) {
        int code = 0;
        for (int k = 0; k < width; ++k, ++bit) code |= ((data[bit / 8] >> (bit % 8)) & 1) << k;
        ++codes;
        if (code == end) return codes;
        if (code == clear) {
            width = codeSize + 1, next = clear + 2, first = true;
            continue;
        }
        if (!first && next < 4096) ++next;
        first = false;
        if (next == (1 << width) && width < 12) ++width;
    }
    ADD_FAILURE() << "no end code";
    return codes;
}

double Distance(uint32_t a, uint32_t b) {
    double d = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const double e = static_cast<double>((a >> shift) & 0xFF) - static_cast<double>((b >> shift) & 0xFF);
        d += e * e;
    }
    return std::sqrt(d);
}

struct TLossyCase {
    const char* Name;
    int Width, Height;
    bool Interlace;
    int Lossiness;
    double Smaller;  // the lossy frame at most this share of the exact one's bytes
};

TEST(LossyLZW, PixelsStayNearAndTheFrameShrinks) {
    const std::vector<TLossyCase> cases = {
        {"lossless", 64, 48, false, 0, 1.0},
        {"a little", 64, 48, false, 20, 0.9},
        {"the benchmark's", 64, 48, false, 80, 0.6},
        {"interlaced", 64, 48, true, 80, 0.6},
        {"the most", 64, 48, false, 200, 0.4},
        // 300 x 300 fills the string table many times over: the plan clears where the writer does.
        {"a table cleared many times", 300, 300, false, 80, 0.7},
        {"a table cleared more often", 300, 300, false, 10, 1.0},
    };
    const std::vector<uint8_t> greys = Greys();
    for (const TLossyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<uint8_t> source = NoisyGradient(c.Width, c.Height, 5);
        std::vector<uint8_t> pixels = source;
        const size_t codes =
            MakeLossy(pixels.data(), c.Width, c.Height, c.Interlace, 8, greys.data(), 256, -1, nullptr, c.Lossiness);
        int worst = 0;
        for (size_t k = 0; k < pixels.size(); ++k) worst = std::max(worst, std::abs(pixels[k] - source[k]));
        // Greys move on all three channels at once.
        EXPECT_LE(worst * std::sqrt(3.0), c.Lossiness * 0.21 + 1e-9);
        if (c.Lossiness == 0) {
            EXPECT_EQ(pixels, source);
        }
        // The writer codes the pixels in exactly the strings planned.
        const std::vector<uint8_t> lossy = Encoded(pixels, c.Width, c.Height, c.Interlace);
        EXPECT_EQ(CodesIn(lossy), codes);
        EXPECT_LE(static_cast<double>(lossy.size()),
                  c.Smaller * static_cast<double>(Encoded(source, c.Width, c.Height, c.Interlace).size()));
    }
}

TEST(LossyLZW, TransparencyFollowsWhatIsBeneath) {
    // One row of 64 with the transparent index 0: the first half transparent over nothing, which
    // fills the table with strings of it; the second half grey 101, some pixels transparent, over grey
    // 100, so that transparent pixels there show a near colour and continue those strings.
    const std::vector<uint8_t> greys = Greys();
    constexpr uint32_t Nothing = 0xFF000000u;
    std::vector<uint8_t> source;
    std::vector<uint32_t> beneath;
    for (int x = 0; x < 64; ++x) {
        source.push_back(static_cast<uint8_t>(x < 32 || x % 7 == 0 ? 0 : 101));
        beneath.push_back(x < 32 ? Nothing : 0x646464u);
    }
    std::vector<uint8_t> pixels = source;
    MakeLossy(pixels.data(), 64, 1, false, 8, greys.data(), 256, 0, beneath.data(), 200);
    int madeTransparent = 0;
    for (size_t x = 0; x < pixels.size(); ++x) {
        SCOPED_TRACE(x);
        // Transparent stays transparent; over nothing, opaque stays opaque.
        if (source[x] == 0 || x < 32) {
            EXPECT_EQ(pixels[x] == 0, source[x] == 0);
        }
        if (x < 32) continue;
        const uint32_t before = source[x] == 0 ? 0x646464u : source[x] * 0x010101u;
        const uint32_t after = pixels[x] == 0 ? 0x646464u : pixels[x] * 0x010101u;
        EXPECT_LE(Distance(before, after), 200 * 0.21);
        madeTransparent += pixels[x] == 0 && source[x] != 0;
    }
    EXPECT_GT(madeTransparent, 16);
}

TEST(LossyLZW, ChangesNeverAddUpOverFrames) {
    // Eight frames on one screen of 48 x 16: the first a noisy gradient, each later one the same
    // picture drawn again, a little changed, with what repeats the frame before transparent.
    TGIFImage document;
    for (int k = 0; k < 255; ++k)
        document.GlobalColorTable().Add(
            RGBColor(static_cast<uint8_t>(k), static_cast<uint8_t>(k), static_cast<uint8_t>(k)));
    document.GlobalColorTable().Add(0xFF00FFu);
    std::vector<uint8_t> previous;
    for (int f = 0; f < 8; ++f) {
        std::vector<uint8_t> picture = NoisyGradient(48, 16, 9 + static_cast<uint32_t>(f));
        for (uint8_t& p : picture) p = std::min<uint8_t>(p, 254);
        std::vector<uint8_t> pixels = picture;
        if (f > 0)
            for (size_t k = 0; k < pixels.size(); ++k)
                if (std::abs(pixels[k] - previous[k]) < 3) pixels[k] = 255, picture[k] = previous[k];
        AddPlannedFrame(document, {0, 0, 48, 16, pixels, {}, f > 0 ? 255 : -1, 1, 5});
        previous = picture;
    }
    const TShownAnimation before = ComposeAnimation(document);
    MakeDocumentLossy(document, 120);
    const TShownAnimation after = ComposeAnimation(document);
    ASSERT_EQ(after.Frames.size(), before.Frames.size());
    double worst = 0;
    for (size_t f = 0; f < before.Frames.size(); ++f)
        for (size_t k = 0; k < before.Frames[f].Pixels.size(); ++k)
            worst = std::max(worst, Distance(before.Frames[f].Pixels[k], after.Frames[f].Pixels[k]));
    EXPECT_LE(worst, 120 * 0.21);
    EXPECT_GT(worst, 0);
}

}  // namespace

}  // namespace zandrel
