// Reading GIF files in the library, every frame's pixels decoded, against giflib's DGifSlurp (which
// also decodes every frame into memory), both from the same bytes in memory, so neither side pays for
// the file system or process start-up. Runs alternate between the sides; prints the medians per file
// and the ratio giflib / ours, after checking that both decoded the same pixels.
// Usage: bench_decode [-n RUNS] FILE.gif...   (RUNS default 31; each run reads the file REPEAT times,
//        REPEAT chosen so that a run lasts about 20 ms)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "frames/GIFImage.h"
#include "platform/Streams.h"

#ifdef HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace zandrel {

namespace {

// A sum over every decoded pixel, so that both sides are seen to have decoded the same frames.
uint64_t Checksum(const uint8_t* pixels, size_t count, uint64_t sum) {
    for (size_t i = 0; i < count; ++i) sum = sum * 31 + pixels[i];
    return sum;
}

uint64_t ReadOurs(const std::vector<uint8_t>& file, bool check) {
    TMemoryStream stream(file);
    TGIFImage document;
    document.LoadFromStream(stream);
    uint64_t sum = 0;
    for (int i = 0; i < document.Images().Count(); ++i) {
        const TGIFSubImage* frame = document.Images().Frame(i);
        sum += frame->DataSize();
        if (check) sum = Checksum(frame->Pixels(), size_t(frame->DataSize()), sum);
    }
    return sum;
}

#ifdef HAVE_GIFLIB
struct TSource {
    const std::vector<uint8_t>* Data;
    size_t Position;
};

int ReadSource(GifFileType* gif, GifByteType* bytes, int count) {
    auto* source = static_cast<TSource*>(gif->UserData);
    const size_t n = std::min(size_t(count), source->Data->size() - source->Position);
    std::memcpy(bytes, source->Data->data() + source->Position, n);
    source->Position += n;
    return int(n);
}

uint64_t ReadGiflib(const std::vector<uint8_t>& file, bool check) {
    TSource source{&file, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, ReadSource, &error);
    if (gif == nullptr || DGifSlurp(gif) != GIF_OK) {
        std::fprintf(stderr, "bench_decode: giflib could not read the file\n");
        std::exit(1);
    }
    uint64_t sum = 0;
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage& image = gif->SavedImages[i];
        const size_t size = size_t(image.ImageDesc.Width) * size_t(image.ImageDesc.Height);
        sum += size;
        if (check) sum = Checksum(image.RasterBits, size, sum);
    }
    DGifCloseFile(gif, &error);
    return sum;
}
#endif

}  // namespace

}  // namespace zandrel

using namespace zandrel;

int main(int argc, char** argv) {
    int runs = 31, first = 1;
    if (argc > 2 && std::strcmp(argv[1], "-n") == 0) {
        runs = std::max(1, std::atoi(argv[2]));
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: bench_decode [-n RUNS] FILE.gif...\n");
        return 2;
    }
    std::printf(
        "Reading in memory, every frame's pixels decoded: our document reader against giflib's DGifSlurp;\n"
        "medians of %d alternating runs\n",
        runs);
    for (int a = first; a < argc; ++a) {
        std::ifstream in(argv[a], std::ios::binary);
        const std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
        const uint64_t ours = ReadOurs(file, true);
        const double start = Now();
        ReadOurs(file, false);
        const int repeat = RepeatsFor(Now() - start);
        std::vector<double> oursTimes, theirsTimes;
#ifdef HAVE_GIFLIB
        if (ReadGiflib(file, true) != ours) {
            std::fprintf(stderr, "bench_decode: %s: the pixels decoded differ from giflib's\n", argv[a]);
            return 1;
        }
#endif
        for (int r = 0; r < runs; ++r) {
            double t = Now();
            for (int i = 0; i < repeat; ++i) ReadOurs(file, false);
            oursTimes.push_back((Now() - t) / repeat);
#ifdef HAVE_GIFLIB
            t = Now();
            for (int i = 0; i < repeat; ++i) ReadGiflib(file, false);
            theirsTimes.push_back((Now() - t) / repeat);
#endif
        }
        const double o = Median(oursTimes) * 1e3;
        std::printf("  %-28s ours %9.4f ms", argv[a] + std::string(argv[a]).rfind('/') + 1, o);
        if (!theirsTimes.empty()) {
            const double g = Median(theirsTimes) * 1e3;
            std::printf("   giflib %9.4f ms   giflib / ours %5.2fx", g, g / o);
        }
        std::printf("\n");
    }
    return 0;
}
