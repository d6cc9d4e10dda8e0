// The LZW tables kept for later frames pass from thread to thread: many threads coding at once, each
// ending while others still work (as the workers of a batch do), write the bytes and read the pixels
// that one thread alone does. On the MinGW runtime, tables kept per thread were freed after the
// thread's storage was gone, which crashed or corrupted the frames of the threads still at work.
#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

#include "gif/GIFEncoder.h"
#include "gif/LZWDecoder.h"
#include "platform/Streams.h"
#include "tests/gif/EncoderTestHelpers.h"

namespace zandrel {

namespace {

struct TFrameWork {
    TEncodeCase Image;
    std::vector<uint8_t> Encoded;
    std::vector<uint8_t> Decoded;
};

std::vector<uint8_t> DecodeAll(const std::vector<uint8_t>& data, const TEncodeCase& c) {
    TMemoryStream stream;
    stream.Write(data.data(), int64_t(data.size()));
    stream.SetPosition(0);
    std::vector<uint8_t> pixels(size_t(c.Width) * size_t(c.Height), 0xEE);
    DecodeLZW(stream, pixels.data(), size_t(c.Width), size_t(c.Height), c.Interlace, [](const std::string&) {});
    return pixels;
}

void Code(TFrameWork& work) {
    TLZWEncoder encoder;
    work.Encoded = Encode(encoder, work.Image);
    work.Decoded = DecodeAll(work.Encoded, work.Image);
}

TEST(SparesAcrossThreads, ManyThreadsCodeAsOneThreadAlone) {
    constexpr int Threads = 16;
    // Thread t codes t + 1 frames, so the threads end one after another while the rest go on; sizes
    // from a few pixels to a table that fills and clears, code sizes from 1 to 8.
    std::mt19937 random(2026);
    std::vector<std::vector<TFrameWork>> work(Threads);
    for (int t = 0; t < Threads; ++t) {
        for (int i = 0; i <= t; ++i) {
            const int bits = 1 + (t + i) % 8, width = 3 + int(random() % 300), height = 1 + int(random() % 90);
            TEncodeCase image{bits, width, height, (t + i) % 3 == 0, {}};
            const unsigned colours = 1u << bits, run = 1 + random() % 9;
            for (int p = 0; p < width * height; ++p)
                image.Pixels.push_back(uint8_t((p / run + (random() % 4 == 0 ? random() : 0)) % colours));
            work[t].push_back({std::move(image), {}, {}});
        }
    }
    std::vector<std::vector<TFrameWork>> alone = work;
    for (auto& frames : alone)
        for (TFrameWork& frame : frames) Code(frame);

    for (int round = 0; round < 3; ++round) {
        std::vector<std::vector<TFrameWork>> together = work;
        std::vector<std::thread> threads;
        for (int t = 0; t < Threads; ++t)
            threads.emplace_back([&, t] {
                for (TFrameWork& frame : together[t]) Code(frame);
                // Freeing the spares while other threads take and give them back.
                if (t % 5 == 0) {
                    ReleaseSpareStringTables();
                    ReleaseSpareDecoders();
                }
            });
        for (std::thread& thread : threads) thread.join();
        for (int t = 0; t < Threads; ++t)
            for (size_t i = 0; i < work[t].size(); ++i) {
                EXPECT_EQ(together[t][i].Encoded, alone[t][i].Encoded) << "round " << round << ", thread " << t;
                EXPECT_EQ(together[t][i].Decoded, alone[t][i].Decoded) << "round " << round << ", thread " << t;
                EXPECT_EQ(together[t][i].Decoded, work[t][i].Image.Pixels) << "round " << round << ", thread " << t;
            }
    }
}

}  // namespace

}  // namespace zandrel
