// The LZW size counted without encoding must be the size the encoder writes, byte for byte, on images
// that fill the string table many times, never fill it, stop right at its edges, or are interlaced.
#include <gtest/gtest.h>

#include <vector>

#include "frames/LZWSize.h"
#include "gif/GIFEncoder.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {

int64_t EncodedBytes(const std::vector<uint8_t>& pixels, int width, int height, bool interlace, int bits) {
    TMemoryStream stream;
    TLZWEncoder encoder;
    encoder.Compress(stream, bits, width, height, interlace, pixels.empty() ? nullptr : pixels.data(), 256);
    return stream.Size();
}

struct TSizeCase {
    const char* Name;
    int Width, Height, Bits;
    bool Interlace;
    int Kind;  // 0 noise, 1 one colour, 2 stripes, 3 noise over few values
};

std::vector<uint8_t> Pixels(const TSizeCase& c, uint32_t seed) {
    std::vector<uint8_t> pixels(static_cast<size_t>(c.Width) * static_cast<size_t>(c.Height));
    const uint32_t values = 1u << c.Bits;
    for (size_t k = 0; k < pixels.size(); ++k) {
        seed = seed * 1664525u + 1013904223u;
        const uint32_t noise = seed >> 16;
        switch (c.Kind) {
            case 0: pixels[k] = static_cast<uint8_t>(noise % values); break;
            case 1: pixels[k] = static_cast<uint8_t>(values - 1); break;
            case 2: pixels[k] = static_cast<uint8_t>((k / 7) % values); break;
            default: pixels[k] = static_cast<uint8_t>(noise % 3 == 0 ? noise % values : k % 2); break;
        }
    }
    return pixels;
}

TEST(LZWSize, CountedAsTheEncoderWritesIt) {
    const std::vector<TSizeCase> cases = {
        {"one pixel", 1, 1, 2, false, 0},
        {"a row", 40, 1, 2, false, 0},
        {"noise, 2 bits, table filled often", 300, 200, 2, false, 0},
        {"noise, 8 bits, table filled often", 300, 200, 8, false, 0},
        {"noise, 5 bits, interlaced", 123, 77, 5, true, 0},
        {"one colour, long", 1000, 300, 8, false, 1},
        {"stripes, 3 bits", 64, 64, 3, false, 2},
        {"few values, 4 bits, interlaced", 200, 150, 4, true, 3},
        {"interlaced, 3 rows", 9, 3, 2, true, 0},
    };
    for (const TSizeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            const std::vector<uint8_t> pixels = Pixels(c, seed);
            const size_t codes = LZWCodeCount(pixels.data(), c.Width, c.Height, c.Interlace, c.Bits);
            EXPECT_EQ(LZWDataBytes(codes, c.Bits), EncodedBytes(pixels, c.Width, c.Height, c.Interlace, c.Bits));
            // A count bounded at or past the whole count is the whole count; one bounded below it
            // stops past the bound and never past the whole count.
            for (const size_t most : {codes, codes + 1, codes - 1, codes / 2, size_t{0}}) {
                const size_t bounded = LZWCodeCount(pixels.data(), c.Width, c.Height, c.Interlace, c.Bits, most);
                if (most >= codes)
                    EXPECT_EQ(bounded, codes) << "within " << most;
                else
                    EXPECT_TRUE(bounded > most && bounded <= codes) << bounded << " within " << most;
            }
            // Counted at one size and taken to another where the count says it holds.
            for (int other = c.Bits; other <= 8; ++other) {
                if (!LZWCountHolds(codes, c.Bits, other)) continue;
                EXPECT_EQ(LZWDataBytes(codes, other), EncodedBytes(pixels, c.Width, c.Height, c.Interlace, other))
                    << "at " << other << " bits";
            }
        }
    }
    EXPECT_EQ(LZWDataBytes(LZWCodeCount(nullptr, 0, 0, false, 2), 2), EncodedBytes({}, 0, 0, false, 2));
}

TEST(LZWSize, EveryCountAroundTheTableEdges) {
    // Images whose parse writes each count of codes from a few below a full table to past two: the
    // widths and clears of every count match the encoder's.
    for (int bits : {2, 8}) {
        SCOPED_TRACE(bits);
        // Codes between clears: the table's room and the code written on the full table.
        const size_t perTable = 4096 - (1u << bits) - 2;
        const std::vector<size_t> edges = {3 + perTable, 3 + 2 * (perTable + 1) - 1};
        std::vector<uint8_t> pixels;
        uint32_t seed = 5;
        std::vector<int> checked(edges.size(), 0);
        for (size_t codes = 0; codes <= edges.back() + 6;) {
            // A pixel adds one code at most: far from an edge, many are added at once.
            size_t add = 1;
            for (size_t edge : edges)
                if (codes <= edge + 6) {
                    add = codes + 6 < edge ? edge - 6 - codes : 1;
                    break;
                }
            for (size_t k = 0; k < add; ++k) {
                seed = seed * 1664525u + 1013904223u;
                pixels.push_back(static_cast<uint8_t>((seed >> 16) % (1u << bits)));
            }
            codes = LZWCodeCount(pixels.data(), static_cast<int>(pixels.size()), 1, false, bits);
            bool near = false;
            for (size_t e = 0; e < edges.size(); ++e)
                if (codes + 6 >= edges[e] && codes <= edges[e] + 6) {
                    near = true;
                    ++checked[e];
                }
            if (!near) continue;
            ASSERT_EQ(LZWDataBytes(codes, bits), EncodedBytes(pixels, static_cast<int>(pixels.size()), 1, false, bits))
                << codes << " codes";
        }
        for (size_t e = 0; e < edges.size(); ++e) EXPECT_GE(checked[e], 5) << "edge " << edges[e];
    }
}

// Both choosers answer the count the encoder's parse of what they chose gives, and choose only
// between each pixel's two values.
TEST(LZWSize, TheChoosersCountIsTheCountOfWhatItChose) {
    using TChooser = size_t (*)(uint8_t*, const uint8_t*, int, int, bool, int);
    const std::vector<std::pair<const char*, TChooser>> choosers = {{"planned runs", ChooseLZWPixels},
                                                                    {"strings continued", ContinueLZWStrings}};
    const std::vector<TSizeCase> cases = {
        {"few values", 160, 90, 4, false, 3},
        {"few values, interlaced", 97, 61, 3, true, 3},
        {"noise filling the table", 300, 120, 8, false, 0},
    };
    for (const auto& [name, choose] : choosers)
        for (const TSizeCase& c : cases) {
            SCOPED_TRACE(std::string(name) + ", " + c.Name);
            const std::vector<uint8_t> pixels = Pixels(c, 9), alternatives = Pixels(c, 10);
            std::vector<uint8_t> chosen = pixels;
            const size_t codes = choose(chosen.data(), alternatives.data(), c.Width, c.Height, c.Interlace, c.Bits);
            EXPECT_EQ(codes, LZWCodeCount(chosen.data(), c.Width, c.Height, c.Interlace, c.Bits));
            size_t others = 0;
            for (size_t k = 0; k < chosen.size(); ++k) {
                ASSERT_TRUE(chosen[k] == pixels[k] || chosen[k] == alternatives[k]) << "pixel " << k;
                others += chosen[k] != pixels[k];
            }
            EXPECT_GT(others, 0u) << "no alternative was ever taken";
        }
}

}  // namespace

}  // namespace zandrel
