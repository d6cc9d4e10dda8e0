// Writing whole GIF documents into memory: each file is read (its frames' image data kept, as
// `zgif optimize` reads them) and, with --optimize, optimised as `zgif optimize` does; then the
// document is saved again and again, on the processors the process may use against the calling
// thread narrowed to one processor (where the frames are written one after another), runs
// alternating. Prints the medians and the ratio, after checking that both wrote the same bytes.
// Usage: bench_save [-n RUNS] [--optimize] FILE.gif...   (RUNS default 31; each run saves REPEAT
//        times, REPEAT chosen so that a run lasts about 20 ms)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/BenchTiming.h"
#include "frames/AnimationOptimizer.h"
#include "frames/GIFImage.h"
#include "platform/Streams.h"
#include "platform/Threads.h"
#include "tests/OneProcessor.h"

namespace zandrel {

namespace {

std::vector<uint8_t> Save(TGIFImage& document) {
    TMemoryStream stream;
    document.SaveToStream(stream);
    return stream.TakeData();
}

// Seconds of one save, the mean of `repeat` saves.
double Time(TGIFImage& document, int repeat) {
    const double start = Now();
    for (int i = 0; i < repeat; ++i) Save(document);
    return (Now() - start) / repeat;
}

}  // namespace

}  // namespace zandrel

int main(int argc, char** argv) {
    using namespace zandrel;
    int runs = 31, first = 1;
    bool optimize = false;
    for (; first < argc && argv[first][0] == '-'; ++first) {
        if (std::strcmp(argv[first], "-n") == 0 && first + 1 < argc)
            runs = std::max(1, std::atoi(argv[++first]));
        else if (std::strcmp(argv[first], "--optimize") == 0)
            optimize = true;
        else
            break;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: bench_save [-n RUNS] [--optimize] FILE.gif...\n");
        return 2;
    }
    std::printf("Saving into memory%s: on %d processors against one; medians of %d alternating runs\n",
                optimize ? " after optimising" : "", UsableProcessors(), runs);
    for (int a = first; a < argc; ++a) {
        TGIFImage document;
        TGIFReadOptions options = document.ReadOptions;
        options.KeepImageData = true;
        TMemoryStream file;
        file.LoadFromFile(argv[a]);
        document.LoadFromStream(file, options);
        if (optimize) OptimizeAnimation(document, {});
        const std::vector<uint8_t> many = Save(document);
        const std::vector<uint8_t> one = [&] {
            TOneProcessor narrowed;
            return Save(document);
        }();
        if (many != one) {
            std::fprintf(stderr, "bench_save: %s: one processor and many wrote different bytes\n", argv[a]);
            return 1;
        }
        const double start = Now();
        Save(document);
        const int repeat = RepeatsFor(Now() - start);
        std::vector<double> manyTimes, oneTimes;
        for (int r = 0; r < runs; ++r) {
            manyTimes.push_back(Time(document, repeat));
            TOneProcessor narrowed;
            oneTimes.push_back(Time(document, repeat));
        }
        const double m = Median(manyTimes) * 1e3, o = Median(oneTimes) * 1e3;
        std::printf("  %-28s %zu bytes   many %9.4f ms   one %9.4f ms   one / many %5.2fx\n",
                    argv[a] + std::string(argv[a]).rfind('/') + 1, many.size(), m, o, o / m);
    }
    return 0;
}
