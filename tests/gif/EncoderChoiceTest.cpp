// ChooseLZWPixels: pixels that may take either of two values get one of them (never anything else,
// and pixels without a choice keep theirs), the encoder then finds exactly the strings counted, and
// where the image's halves want different choices the result codes shorter than either choice made
// for the whole image.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gif/GIFEncoder.h"
#include "gif/LZWDecoder.h"
#include "platform/Streams.h"
#include "tests/gif/EncoderTestHelpers.h"

namespace zandrel {

namespace {

struct TChoiceCase {
    const char* Name;
    int Bits;
    int Width, Height;
    bool Interlace;
    std::vector<uint8_t> Pixels;
    std::vector<uint8_t> Alternatives;
};

// A small generator, so that the cases are the same on every build.
struct TNoise {
    uint32_t State;
    uint8_t Next(int range) {
        State = State * 1103515245u + 12345u;
        return static_cast<uint8_t>((State >> 16) % static_cast<uint32_t>(range));
    }
};

// The upper half repeats a busy picture (each pixel its noise colour or the transparent 0), the lower
// half a flat one (colour 1 or 0) broken by pixels that must show 1: transparency suits the one,
// colour the other.
TChoiceCase HalvesCase(bool interlace) {
    TChoiceCase c{interlace ? "busy over flat, interlaced" : "busy over flat", 4, 64, 64, interlace, {}, {}};
    TNoise noise{7};
    for (int y = 0; y < c.Height; ++y)
        for (int x = 0; x < c.Width; ++x) {
            if (y < c.Height / 2) {
                c.Pixels.push_back(static_cast<uint8_t>(2 + noise.Next(14)));
                c.Alternatives.push_back(0);
            } else {
                c.Pixels.push_back(1);
                c.Alternatives.push_back((x + y) % 3 == 0 ? 1 : 0);
            }
        }
    return c;
}

std::vector<TChoiceCase> Cases() {
    std::vector<TChoiceCase> cases;
    cases.push_back(HalvesCase(false));
    cases.push_back(HalvesCase(true));
    {
        // Nothing to choose: the pixels stay as they are.
        TChoiceCase c{"no choices", 3, 17, 5, false, {}, {}};
        for (int i = 0; i < 17 * 5; ++i) c.Pixels.push_back(static_cast<uint8_t>(i * 5 % 8));
        c.Alternatives = c.Pixels;
        cases.push_back(c);
    }
    {
        // Choices past the code size are never taken, whichever side they are on.
        TChoiceCase c{"choices past the code size", 2, 20, 3, false, {}, {}};
        for (int i = 0; i < 60; ++i) {
            c.Pixels.push_back(i % 4 == 0 ? 9 : static_cast<uint8_t>(i % 3));
            c.Alternatives.push_back(i % 4 == 0 ? 2 : i % 2 ? 200 : static_cast<uint8_t>(i % 3));
        }
        cases.push_back(c);
    }
    {
        // Large and busy enough for the table to fill and clear many times.
        TChoiceCase c{"the table clears, 8 bits", 8, 600, 200, false, {}, {}};
        TNoise noise{11};
        for (int i = 0; i < 600 * 200; ++i) {
            c.Pixels.push_back(noise.Next(256));
            c.Alternatives.push_back(noise.Next(3) == 0 ? noise.Next(4) : c.Pixels.back());
        }
        cases.push_back(c);
    }
    {
        TChoiceCase c{"one pixel", 2, 1, 1, false, {3}, {1}};
        cases.push_back(c);
    }
    return cases;
}

std::vector<uint8_t> EncodeAs(const TChoiceCase& c, const std::vector<uint8_t>& pixels) {
    TLZWEncoder encoder;
    return Encode(encoder, {c.Bits, c.Width, c.Height, c.Interlace, pixels});
}

}  // namespace

TEST(LZWEncoderChoice, EveryPixelTakesOneOfItsValuesAndTheEncoderFindsTheStringsCounted) {
    for (const TChoiceCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> chosen = c.Pixels;
        const size_t codes =
            ChooseLZWPixels(chosen.data(), c.Alternatives.data(), c.Width, c.Height, c.Interlace, c.Bits);
        const uint8_t limit = static_cast<uint8_t>((1 << c.Bits) - 1);
        size_t wrong = 0;
        for (size_t k = 0; k < chosen.size(); ++k) {
            const uint8_t a = c.Pixels[k], b = c.Alternatives[k];
            if (a == b || (a > limit && b > limit))
                wrong += chosen[k] != a;
            else if (a > limit || b > limit)
                wrong += chosen[k] != (a > limit ? b : a);
            else
                wrong += chosen[k] != a && chosen[k] != b;
        }
        EXPECT_EQ(wrong, 0u);

        const std::vector<uint8_t> data = EncodeAs(c, chosen);
        EXPECT_EQ(ListCodes(data).size(), codes);
        std::vector<uint8_t> decoded(chosen.size(), 0xEE);
        TMemoryStream stream(data);
        DecodeLZW(stream, decoded.data(), size_t(c.Width), size_t(c.Height), c.Interlace, [](const std::string&) {});
        EXPECT_EQ(decoded, chosen);
    }
}

TEST(LZWEncoderChoice, HalvesWantingDifferentChoicesCodeShorterThanEitherChoiceThroughout) {
    for (const bool interlace : {false, true}) {
        const TChoiceCase c = HalvesCase(interlace);
        SCOPED_TRACE(c.Name);
        std::vector<uint8_t> chosen = c.Pixels;
        ChooseLZWPixels(chosen.data(), c.Alternatives.data(), c.Width, c.Height, c.Interlace, c.Bits);
        const size_t size = EncodeAs(c, chosen).size();
        EXPECT_LT(size, EncodeAs(c, c.Pixels).size());
        EXPECT_LT(size, EncodeAs(c, c.Alternatives).size());
    }
}

TEST(LZWEncoderChoice, WithoutAlternativesOrPixelsNothingChanges) {
    std::vector<uint8_t> pixels = {1, 2, 3, 1, 2, 3};
    const std::vector<uint8_t> before = pixels;
    ChooseLZWPixels(pixels.data(), nullptr, 3, 2, false, 2);
    EXPECT_EQ(pixels, before);
    EXPECT_EQ(ChooseLZWPixels(nullptr, nullptr, 3, 2, false, 2), 2u);
    EXPECT_EQ(ChooseLZWPixels(pixels.data(), pixels.data(), 0, 2, false, 2), 2u);
}

}  // namespace zandrel
