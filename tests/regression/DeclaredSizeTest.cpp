// What a tiny file can force: pictures declaring every size from 1 x 1 to 65535 x 65535, GIF plain
// and interlaced, BMP uncompressed and run-length, with a little data and with none. Each is read in a
// child process whose peak memory must stay within what the data present needs, or what the pixel
// limit lets a bitmap have; nothing may answer with the language's std::bad_alloc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "frames/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "tests/regression/PeakMemory.h"

namespace zandrel {

namespace {

void U16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void U32(std::vector<uint8_t>& b, uint32_t v) {
    U16(b, v & 0xFFFF);
    U16(b, v >> 16);
}

// A GIF whose screen and one frame have the given size. The data, when present, is four full
// sub-blocks of zero bits: 3-bit codes for index 0, a few thousand pixels.
std::vector<uint8_t> Gif(int width, int height, bool interlaced, bool data) {
    std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a'};
    U16(b, uint32_t(width));
    U16(b, uint32_t(height));
    b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});  // a global table of two colours
    b.push_back(',');
    U16(b, 0);
    U16(b, 0);
    U16(b, uint32_t(width));
    U16(b, uint32_t(height));
    b.push_back(interlaced ? 0x40 : 0);
    b.push_back(2);  // minimum code size
    if (data) {
        for (int block = 0; block < 4; ++block) {
            b.push_back(255);
            b.insert(b.end(), 255, 0);
        }
    }
    b.push_back(0);
    b.push_back(';');
    return b;
}

// An 8-bit BMP of the given size, bottom-up. Uncompressed data, when present, is whole rows as far as
// 64 KB go; run-length data is as many runs of 255 pixels.
std::vector<uint8_t> Bmp(int width, int height, bool runLength, bool data) {
    std::vector<uint8_t> pixels;
    if (data) {
        if (runLength) {
            for (int i = 0; i < 32768; ++i) pixels.insert(pixels.end(), {255, uint8_t(i)});
            pixels.insert(pixels.end(), {0, 1});
        } else {
            const int64_t stride = (int64_t{width} + 3) / 4 * 4;
            pixels.assign(static_cast<size_t>(std::min<int64_t>(stride * height, 65536)), 7);
        }
    }
    std::vector<uint8_t> b = {'B', 'M'};
    const uint32_t offset = 14 + 40 + 256 * 4;
    U32(b, offset + uint32_t(pixels.size()));
    U32(b, 0);
    U32(b, offset);
    U32(b, 40);
    U32(b, uint32_t(width));
    U32(b, uint32_t(height));
    U16(b, 1);
    U16(b, 8);
    U32(b, runLength ? 1 : 0);
    U32(b, uint32_t(pixels.size()));
    U32(b, 0);
    U32(b, 0);
    U32(b, 256);
    U32(b, 0);
    for (int i = 0; i < 256; ++i) b.insert(b.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
}

std::string Read(const std::vector<uint8_t>& bytes, bool gif) {
    try {
        TMemoryStream stream(bytes);
        if (gif) {
            TGIFImage document;
            document.LoadFromStream(stream);
        } else {
            TBitmap bitmap;
            bitmap.LoadFromStream(stream);
        }
        return "read";
    } catch (const std::bad_alloc&) {
        return "std::bad_alloc escaped";
    } catch (const std::exception& e) {
        return e.what();
    }
}

}  // namespace

TEST(DeclaredSize, PeakMemoryFollowsTheDataOrThePixelLimit) {
    const int sizes[][2] = {{1, 1},         {256, 256},     {4096, 4096},  {8192, 8192},
                            {16384, 16384}, {20000, 20000}, {65535, 65535}};
    enum TKind { GifPlain, GifInterlaced, BmpPlain, BmpRunLength };
    const char* names[] = {"GIF", "interlaced GIF", "BMP", "RLE8 BMP"};
    // The child starts as a copy of this small test process; what the work adds comes on top.
    const double slack = 64;
    for (const auto& size : sizes) {
        for (const TKind kind : {GifPlain, GifInterlaced, BmpPlain, BmpRunLength}) {
            for (const bool data : {false, true}) {
                const int w = size[0], h = size[1];
                const bool gif = kind == GifPlain || kind == GifInterlaced;
                const std::vector<uint8_t> bytes =
                    gif ? Gif(w, h, kind == GifInterlaced, data) : Bmp(w, h, kind == BmpRunLength, data);
                const TPeak peak = RunMeasured([&] { return Read(bytes, gif); });
                const std::string label = std::string(names[kind]) + " " + std::to_string(w) + " x " +
                                          std::to_string(h) + (data ? " with data" : " without data");
                const int64_t pixels = int64_t{w} * h;
                // Only a bitmap within the limit is allocated whole (run-length pixels start cleared).
                const double allowed = slack + (!gif && pixels <= BitmapPixelLimit() ? pixels / 1048576.0 : 0);
                if (peak.Measured) {
                    EXPECT_LE(peak.Megabytes, allowed) << label;
                }
                EXPECT_NE(peak.Result, "std::bad_alloc escaped") << label;
                if (!gif && pixels > BitmapPixelLimit()) {
                    EXPECT_EQ(peak.Result, "Bitmap image is too large") << label;
                } else if (!gif && kind == BmpPlain && !data) {
                    EXPECT_EQ(peak.Result, "Bitmap image is not valid") << label;
                }
            }
        }
    }
}

TEST(DeclaredSize, ThePixelLimitCanBeRaised) {
    const std::vector<uint8_t> bytes = Bmp(8193, 8192, true, false);
    EXPECT_EQ(Read(bytes, false), "Bitmap image is too large");
    const int64_t old = SetBitmapPixelLimit(int64_t{8193} * 8192);
    EXPECT_EQ(old, DefaultBitmapPixelLimit);
    EXPECT_EQ(Read(bytes, false), "read");
    SetBitmapPixelLimit(old);
    EXPECT_EQ(BitmapPixelLimit(), int64_t{8192} * 8192);
}

// Freeing a document must be linear in its items: four times the comments may cost about four times
// the processor time, not sixteen. Measured as processor time in this process, over a size large
// enough (a quadratic free of 200,000 items takes seconds) that noise cannot decide.
#ifndef _WIN32
TEST(DeclaredSize, FreeingADocumentIsLinearInItsItems) {
    auto document = [](int comments) {
        std::vector<uint8_t> b = Gif(1, 1, false, false);
        b.pop_back();  // the trailer comes after the comments
        const uint8_t comment[] = {0x21, 0xFE, 3, 'a', 'b', 'c', 0};
        for (int i = 0; i < comments; ++i) b.insert(b.end(), comment, comment + sizeof comment);
        b.push_back(';');
        return b;
    };
    auto cpuSeconds = [] {
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    auto cost = [&](int comments) {
        const std::vector<uint8_t> bytes = document(comments);
        const double start = cpuSeconds();
        for (int i = 0; i < 3; ++i) {
            TMemoryStream stream(bytes);
            TGIFImage image;
            image.LoadFromStream(stream);
        }
        return cpuSeconds() - start;
    };
    const double small = std::max(cost(50000), 0.01), large = cost(200000);
    EXPECT_LT(large / small, 8.0) << small << " s for 50,000 comments, " << large << " s for 200,000";
}
#endif

}  // namespace zandrel
