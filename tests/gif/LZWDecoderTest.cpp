#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gif/GIFEncoder.h"
#include "gif/GIFException.h"
#include "gif/GIFStream.h"
#include "gif/LZWDecoder.h"
#include "platform/Streams.h"
#include "tests/gif/LZWReference.h"
#include "tests/gif/LZWTestStreams.h"

namespace zandrel {

namespace {

struct TDecoded {
    std::vector<uint8_t> Pixels;
    std::vector<std::string> Warnings;
    int64_t Position = 0;
    std::string Error;
};

TDecoded Decode(const std::vector<uint8_t>& data, size_t width, size_t height, bool interlaced = false,
                uint8_t fill = 0) {
    TDecoded result;
    result.Pixels.assign(width * height, fill);
    TMemoryStream stream(data);
    try {
        DecodeLZW(stream, result.Pixels.data(), width, height, interlaced,
                  [&](const std::string& message) { result.Warnings.push_back(message); });
    } catch (const GIFException& e) {
        result.Error = e.Message();
    }
    result.Position = stream.Position();
    return result;
}

TDecoded DecodeReference(const std::vector<uint8_t>& data, size_t width, size_t height, bool interlaced, uint8_t fill) {
    TDecoded result;
    result.Pixels.assign(width * height, fill);
    TMemoryStream stream(data);
    try {
        TLZWReference reference(stream, result.Warnings);
        reference.DecodePixels(result.Pixels.data(), width, height, interlaced);
    } catch (const GIFException& e) {
        result.Error = e.Message();
    }
    result.Position = stream.Position();
    return result;
}

std::vector<uint8_t> With(std::vector<uint8_t> data, std::initializer_list<uint8_t> tail) {
    data.insert(data.end(), tail);
    return data;
}

}  // namespace

// Small streams with m = 2 (clear 4, end 5, codes of 3 bits until code 8 is assigned) unless noted.
TEST(LZWDecoder, DecodesHandBuiltStreams) {
    struct TCase {
        const char* Name;
        int MinCodeSize;
        std::vector<uint8_t> Packed;
        std::vector<uint8_t> Expected;
    };
    const TCase cases[] = {
        {"no leading clear code", 2, PackCodes({{1, 3}, {2, 3}, {5, 3}}), {1, 2}},
        {"leading clear code", 2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {5, 3}}), {1, 2}},
        {"clear codes in a row", 2, PackCodes({{4, 3}, {4, 3}, {4, 3}, {3, 3}, {5, 3}}), {3}},
        // 6 = "1 0"; 7 = "0 1" is assigned as code 8 comes due, so the end code has 4 bits.
        {"1-bit data with m = 2 and width growth",
         2,
         PackCodes({{4, 3}, {1, 3}, {0, 3}, {6, 3}, {5, 4}}),
         {1, 0, 1, 0}},
        {"code equal to the next code", 2, PackCodes({{4, 3}, {1, 3}, {6, 3}, {5, 3}}), {1, 1, 1}},
        {"chained next codes", 2, PackCodes({{4, 3}, {2, 3}, {6, 3}, {7, 4}, {5, 4}}), {2, 2, 2, 2, 2, 2}},
        {"clear mid-stream resets the width",
         2,
         PackCodes({{4, 3}, {1, 3}, {0, 3}, {6, 3}, {4, 4}, {3, 3}, {3, 3}, {5, 3}}),
         {1, 0, 1, 0, 3, 3}},
        // m = 8 roots above the 3-bit range; the string of 258 is "200 201".
        {"8-bit roots", 8, PackCodes({{256, 9}, {200, 9}, {201, 9}, {258, 9}, {257, 9}}), {200, 201, 200, 201}},
        // m = 11: roots are 12 bits wide from the start; a pixel keeps the low byte of its index.
        {"m = 11", 11, PackCodes({{2048, 12}, {0x123, 12}, {2050, 12}, {2049, 12}}), {0x23, 0x23, 0x23}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto data = ImageData(c.MinCodeSize, c.Packed);
        const auto got = Decode(data, c.Expected.size(), 1);
        EXPECT_EQ(got.Pixels, c.Expected);
        EXPECT_TRUE(got.Warnings.empty());
        EXPECT_EQ(got.Error, "");
        EXPECT_EQ(got.Position, int64_t(data.size()));
        // The same codes as raw LZW data, without the sub-block framing.
        std::vector<uint8_t> raw(c.Expected.size(), 0xEE);
        TGIFBlockReader blocks(c.Packed);
        EXPECT_EQ(DecodeLZWCodes(blocks, c.MinCodeSize, raw.data(), raw.size(), nullptr), raw.size());
        EXPECT_EQ(raw, c.Expected);
    }
}

TEST(LZWDecoder, FullTableKeepsTwelveBitCodesUntilAClear) {
    // m = 2: roots cycle 0..3, so entry k is the pair (root k-1, root k). 4090 roots after the first fill
    // the table (codes 6 to 4095); then 12-bit codes add nothing, and a clear returns to 3 bits.
    std::vector<std::pair<int, int>> codes{{4, 3}};
    std::vector<uint8_t> expected;
    int next = 6, width = 3;
    for (int i = 0; i < 4091; ++i) {
        codes.push_back({i % 4, width});
        expected.push_back(uint8_t(i % 4));
        if (i > 0 && next < 4096) {
            ++next;
            if (next >= (1 << width) && width < 12) ++width;
        }
    }
    ASSERT_EQ(next, 4096);
    ASSERT_EQ(width, 12);
    // Entry 4095 was made from the roots 4089 and 4090 of the sequence, that is (1, 2); entry 6 is (0, 1).
    for (int code : {4095, 4095, 6}) codes.push_back({code, 12});
    for (uint8_t v : {1, 2, 1, 2, 0, 1}) expected.push_back(v);
    codes.push_back({4, 12});
    codes.push_back({3, 3});
    codes.push_back({5, 3});
    expected.push_back(3);

    const auto got = Decode(ImageData(2, PackCodes(codes)), expected.size(), 1);
    EXPECT_EQ(got.Pixels, expected);
    EXPECT_TRUE(got.Warnings.empty());
}

TEST(LZWDecoder, EarlyEndKeepsTheFillAndWarnsOnce) {
    // m = 3, 4-bit codes: clear, 1, 2, 3 fill two bytes exactly; then the terminator.
    const auto data = ImageData(3, PackCodes({{8, 4}, {1, 4}, {2, 4}, {3, 4}}));
    const auto got = Decode(data, 3, 2, false, 9);
    EXPECT_EQ(got.Pixels, (std::vector<uint8_t>{1, 2, 3, 9, 9, 9}));
    EXPECT_EQ(got.Warnings, std::vector<std::string>{"Decoder bit buffer under-run"});
    EXPECT_EQ(got.Position, int64_t(data.size()));
}

TEST(LZWDecoder, TruncatedStreams) {
    const auto full = ImageData(2, RootCodes(2, std::vector<uint8_t>(600, 3)));
    // Cut inside the second sub-block: the bytes there are used, with one warning.
    {
        std::vector<uint8_t> cut(full.begin(), full.begin() + 300);
        const auto got = Decode(cut, 600, 1, false, 7);
        EXPECT_EQ(got.Warnings, std::vector<std::string>{"Premature end of data"});
        EXPECT_EQ(got.Position, 300);
        size_t decoded = 0;
        while (decoded < got.Pixels.size() && got.Pixels[decoded] == 3) ++decoded;
        EXPECT_GT(decoded, 400u);
        for (size_t i = decoded; i < got.Pixels.size(); ++i) ASSERT_EQ(got.Pixels[i], 7) << i;
    }
    // No data at all, or only the minimum code size: the fill stays, silently.
    for (size_t n : {0, 1}) {
        const auto got = Decode(std::vector<uint8_t>(full.begin(), full.begin() + long(n)), 4, 1, false, 7);
        EXPECT_EQ(got.Pixels, std::vector<uint8_t>(4, 7));
        EXPECT_TRUE(got.Warnings.empty());
    }
}

TEST(LZWDecoder, LeavesTheStreamOnTheNextBlock) {
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Data;  // image data followed by the next block's first byte, 0x3B
        size_t Pixels;
        std::vector<uint8_t> Expected;
    };
    const TCase cases[] = {
        {"sub-blocks after the end code",
         With(ImageData(2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {5, 3}}), 255, false),
              {3, 0xAA, 0xBB, 0xCC, 1, 0xDD, 0, 0x3B}),
         2,
         {1, 2}},
        {"codes after the last pixel",
         With(ImageData(2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 3}}), 1), {0x3B}),
         1,
         {1}},
        {"end code before the frame is full",
         With(ImageData(2, PackCodes({{4, 3}, {1, 3}, {5, 3}})), {0x3B}),
         3,
         {1, 0, 0}},
        {"end code right after a clear", With(ImageData(2, PackCodes({{4, 3}, {5, 3}})), {0x3B}), 2, {0, 0}},
        {"string running past the frame",
         With(ImageData(2, PackCodes({{4, 3}, {1, 3}, {6, 3}, {5, 3}})), {0x3B}),
         2,
         {1, 1}},
        {"minimum code size above 11", With(ImageData(12, PackCodes({{4, 3}, {1, 3}, {5, 3}})), {0x3B}), 2, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto got = Decode(c.Data, c.Pixels, 1);
        EXPECT_EQ(got.Pixels, c.Expected);
        EXPECT_TRUE(got.Warnings.empty());
        EXPECT_EQ(got.Position, int64_t(c.Data.size()) - 1);
    }
}

TEST(LZWDecoder, CodesSpreadOverOneByteSubBlocks) {
    // 12-bit codes in sub-blocks of one byte: each code needs bytes of two or three sub-blocks.
    std::vector<uint8_t> pixels(40);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37);
    std::vector<std::pair<int, int>> codes;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % 2000 == 0) codes.push_back({2048, 12});
        codes.push_back({pixels[i], 12});
    }
    codes.push_back({2049, 12});
    // Roots written with m = 11 and no entries in use decode as themselves.
    const auto got = Decode(ImageData(11, PackCodes(codes), 1), pixels.size(), 1);
    EXPECT_EQ(got.Pixels, pixels);
    EXPECT_TRUE(got.Warnings.empty());
}

TEST(LZWDecoder, InterlacedFramesFillEveryRowOnce) {
    for (size_t height : {1, 2, 3, 5, 8, 9, 17}) {
        SCOPED_TRACE(height);
        const size_t width = 3;
        // File row k holds the value k + 1 throughout.
        std::vector<uint8_t> file;
        for (size_t k = 0; k < height; ++k) file.insert(file.end(), width, uint8_t(k + 1));
        const auto got = Decode(ImageData(5, RootCodes(5, file)), width, height, true);
        std::vector<size_t> order;
        for (size_t start : {0, 4, 2, 1})
            for (size_t row = start; row < height; row += (start == 0 ? 8 : start * 2)) order.push_back(row);
        ASSERT_EQ(order.size(), height);
        for (size_t k = 0; k < height; ++k)
            EXPECT_EQ(std::vector<uint8_t>(got.Pixels.begin() + long(order[k] * width),
                                           got.Pixels.begin() + long((order[k] + 1) * width)),
                      std::vector<uint8_t>(width, uint8_t(k + 1)))
                << "file row " << k;
    }
}

TEST(LZWDecoder, InterlacedFrameThatEndsEarlyKeepsTheFillBelow) {
    // 5 rows of 2; the data holds 3 rows (display rows 0, 4 and 2), the third one half.
    const auto got = Decode(ImageData(3, RootCodes(3, {1, 1, 2, 2, 3})), 2, 5, true, 9);
    EXPECT_EQ(got.Pixels, (std::vector<uint8_t>{1, 1, 9, 9, 3, 9, 9, 9, 2, 2}));
}

TEST(LZWDecoder, LoopingTablesStopWithAnError) {
    // Self-reference: after clear, code 6 makes old code 6, and the next entry 6 points at itself.
    const auto self = Decode(ImageData(2, PackCodes({{4, 3}, {6, 3}, {0, 3}, {6, 3}, {5, 3}})), 8, 1);
    EXPECT_EQ(self.Error, "Circular decoder table entry");
    // Entries 6 and 7 that point at each other: the walk would never end.
    const auto loop = Decode(ImageData(2, PackCodes({{4, 3}, {7, 3}, {6, 3}, {7, 3}, {6, 4}, {5, 4}})), 64, 1);
    EXPECT_EQ(loop.Error, "Circular decoder table entry");
}

TEST(LZWDecoder, DecodesGiflibOutput) {
    // 24 x 10 pixels of 4 bits written by giflib 5.2's EGifPutLine; pixel (x, y) is
    // ((x / 3 + y * y) % 16), or 0 where (x + y) % 5 == 0.
    const std::vector<uint8_t> progressive{
        0x04, 0x73, 0x10, 0xC8, 0x10, 0x80, 0xB8, 0x03, 0x0C, 0xC2, 0x41, 0x29, 0x86, 0x01, 0x1C, 0x24, 0x15,
        0x08, 0xD6, 0xA0, 0x02, 0xDC, 0x07, 0x84, 0xC6, 0x31, 0x22, 0x34, 0x47, 0x78, 0xA0, 0x48, 0x1E, 0x08,
        0x80, 0x24, 0x40, 0x80, 0x42, 0xB1, 0x58, 0x00, 0x82, 0x43, 0x22, 0x60, 0xC1, 0x68, 0x02, 0x1A, 0x0D,
        0x87, 0x03, 0xF0, 0xA8, 0x4A, 0xAE, 0x00, 0x93, 0x45, 0xB0, 0xB2, 0x15, 0x3C, 0xB0, 0x91, 0x0C, 0x38,
        0x5C, 0x16, 0x19, 0x00, 0x06, 0xB4, 0x01, 0x90, 0x5A, 0xAF, 0x5E, 0x70, 0x48, 0x4C, 0x3B, 0x92, 0x85,
        0xC5, 0x85, 0x16, 0x93, 0x89, 0xE7, 0x74, 0x3C, 0x3D, 0x57, 0x26, 0x28, 0x5C, 0x5D, 0x04, 0x2E, 0x30,
        0x32, 0x07, 0x15, 0x27, 0x17, 0x1A, 0x1B, 0x37, 0x1F, 0x20, 0x2F, 0x3B, 0x3E, 0x08, 0x11, 0x00};
    const std::vector<uint8_t> interlaced{
        0x04, 0x74, 0x10, 0xC8, 0x10, 0x80, 0xB8, 0x03, 0x0C, 0xC2, 0x41, 0x29, 0x86, 0x01, 0x1C, 0xA4, 0x04,
        0x50, 0x81, 0x60, 0x0D, 0x2C, 0xC0, 0x7D, 0x40, 0x68, 0x1C, 0xA3, 0x89, 0x5A, 0x42, 0xCB, 0x11, 0x85,
        0x27, 0x8F, 0x87, 0x9D, 0x07, 0x24, 0x22, 0x1D, 0x10, 0x00, 0x44, 0x62, 0x09, 0x50, 0x28, 0x16, 0x0B,
        0xD7, 0xCB, 0x17, 0x02, 0x22, 0x90, 0xCB, 0x84, 0xA2, 0x09, 0x5D, 0xA0, 0x54, 0x39, 0x1D, 0xAF, 0x27,
        0xA3, 0x1D, 0xAF, 0x4C, 0xE7, 0x13, 0xB0, 0x60, 0xB8, 0x01, 0x8D, 0x86, 0xC3, 0x01, 0x78, 0xD8, 0x4D,
        0x80, 0xA5, 0x93, 0x0D, 0x65, 0x00, 0x18, 0x71, 0x0D, 0x00, 0x73, 0x77, 0x36, 0x14, 0x38, 0x62, 0x3C,
        0x54, 0x45, 0x67, 0x27, 0x27, 0x17, 0x2A, 0x2C, 0x1D, 0x1F, 0x20, 0x31, 0x46, 0x49, 0x08, 0x11, 0x00};
    std::vector<uint8_t> expected;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 24; ++x) expected.push_back(uint8_t((x / 3 + y * y) % 16 * ((x + y) % 5 != 0)));
    for (bool isInterlaced : {false, true}) {
        const auto& data = isInterlaced ? interlaced : progressive;
        const auto got = Decode(data, 24, 10, isInterlaced);
        EXPECT_EQ(got.Pixels, expected);
        EXPECT_TRUE(got.Warnings.empty());
        EXPECT_EQ(got.Position, int64_t(data.size()));
    }
}

// Random and damaged streams: the fast decoder gives what the plain one gives.
TEST(LZWDecoder, AgreesWithThePlainDecoderOnDamagedData) {
    std::mt19937 random(12345);
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> data;
        const int kind = round % 4;
        const int m = int(random() % 9) + (kind == 0 ? 0 : 2);
        if (kind == 3) {
            // Real LZW strings from our encoder, then cut short or with a few bits flipped.
            const int bits = 1 + int(random() % 8);
            std::vector<uint8_t> pixels(random() % 5000);
            uint8_t v = 0;
            const unsigned change = 1 + random() % 10;
            for (auto& p : pixels) p = (random() % change == 0) ? (v = uint8_t(random() % (1u << bits))) : v;
            TMemoryStream encoded;
            TLZWEncoder encoder;
            encoder.Compress(encoded, bits, int(pixels.size()), 1, false, pixels.data(), 1 << bits);
            data = encoded.Data();
            if (random() % 2 && data.size() > 2) data.resize(1 + random() % (data.size() - 1));
            for (int flips = int(random() % 3); flips > 0 && data.size() > 1; --flips)
                data[1 + random() % (data.size() - 1)] ^= uint8_t(1 << (random() % 8));
        } else if (kind == 2) {
            // Well-formed roots, then flips of a few bits.
            std::vector<uint8_t> pixels(random() % 3000);
            const int top = 1 << m;
            uint8_t v = 0;
            for (auto& p : pixels) p = (random() % 4 == 0) ? (v = uint8_t(random() % top)) : v;
            data = ImageData(m, RootCodes(m < 2 ? 2 : m, pixels), 1 + random() % 255);
            for (int flips = int(random() % 4); flips > 0 && data.size() > 1; --flips)
                data[1 + random() % (data.size() - 1)] ^= uint8_t(1 << (random() % 8));
        } else {
            data.push_back(uint8_t(m));
            const size_t n = random() % 2000;
            for (size_t i = 0; i < n; ++i) data.push_back(uint8_t(random()));
            if (kind == 1)  // sensible sub-block sizes, random codes
                for (size_t i = 1; i < data.size(); i += 1 + data[i]) data[i] = uint8_t(random() % 256);
        }
        const size_t width = 1 + random() % (kind == 3 ? 100 : 40), height = 1 + random() % (kind == 3 ? 60 : 40);
        const bool interlaced = random() % 2;
        const auto fast = Decode(data, width, height, interlaced, 0xEE);
        const auto plain = DecodeReference(data, width, height, interlaced, 0xEE);
        ASSERT_EQ(fast.Error, plain.Error) << "round " << round;
        ASSERT_EQ(fast.Warnings, plain.Warnings) << "round " << round;
        if (!fast.Error.empty()) continue;  // an error aborts the load; pixels and position do not count
        ASSERT_EQ(fast.Pixels, plain.Pixels) << "round " << round;
        ASSERT_EQ(fast.Position, plain.Position) << "round " << round;
    }
}

// A decoder is kept from one frame to the next: what a frame left in the tables must not show in the
// next, whatever the two code sizes. Each second stream is decoded after each first one and, for
// comparison, alone by a new decoder.
TEST(LZWDecoder, AFrameDecodesAsOnAFreshThreadWhateverCameBefore) {
    std::mt19937 random(777);
    const auto encoded = [&](int bits, size_t count) {
        std::vector<uint8_t> pixels(count);
        for (auto& p : pixels) p = uint8_t(random() % (1u << bits));
        TMemoryStream stream;
        TLZWEncoder encoder;
        encoder.Compress(stream, bits, int(count), 1, false, pixels.data(), 1 << bits);
        return stream.Data();
    };
    const auto noise = [&](int m, size_t count) {
        std::vector<uint8_t> data{uint8_t(m)};
        while (data.size() < count) data.push_back(uint8_t(random()));
        for (size_t i = 1; i < data.size(); i += 1 + data[i]) data[i] = uint8_t(random() % 256);
        return data;
    };
    const std::vector<std::vector<uint8_t>> streams = {
        encoded(8, 30000),  // fills the table, with 256 roots
        encoded(1, 5000),   // two roots, clear code 4
        noise(2, 600),      // codes past the table's end, long chains
        noise(7, 900),
        noise(11, 900),
        ImageData(3, PackCodes({{8, 4}, {1, 4}, {2, 4}, {3, 4}})),  // runs out: under-run warning
        encoded(4, 97 * 61 + 500),                                  // runs on past the frame
    };
    for (size_t second = 0; second < streams.size(); ++second) {
        TDecoded alone;
        ReleaseSpareDecoders();
        alone = Decode(streams[second], 97, 61, false, 0xEE);
        for (size_t first = 0; first < streams.size(); ++first) {
            SCOPED_TRACE("stream " + std::to_string(second) + " after stream " + std::to_string(first));
            Decode(streams[first], 97, 61, first % 2 == 1, 0xEE);
            const TDecoded after = Decode(streams[second], 97, 61, false, 0xEE);
            EXPECT_EQ(after.Error, alone.Error);
            EXPECT_EQ(after.Warnings, alone.Warnings);
            EXPECT_EQ(after.Pixels, alone.Pixels);
            EXPECT_EQ(after.Position, alone.Position);
        }
    }
}

}  // namespace zandrel
