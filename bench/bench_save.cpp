// Writing whole GIF documents into memory: each file is read (its frames' image data kept, as
// `zgif optimize` reads them) and, with --optimize, optimised as `zgif optimize` does; then the
// document is saved again and again, on the processors the process may use against the calling
// thread narrowed to one processor (where the frames are written one after another), runs
// alternating. Prints the medians and the ratio, after checking that both wrote the same bytes.
// Usage: bench_save [-n RUNS] [--optimize] FILE.gif...   (RUNS default 31; each run saves REPEAT
//        times, REPEAT chosen so that a run lasts about 20 ms)
#include <sched.h>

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

namespace zandrel {

namespace {

std::vector<uint8_t> Save(TGIFImage& document) {
    TMemoryStream stream;
    document.SaveToStream(stream);
    return stream.TakeData();
}

// Seconds of one save, the median of runs of `repeat` saves.
double Time(TGIFImage& document, int repeat) {
    const double start = Now();
    for (int i = 0; i < repeat; ++i) Save(document);
    return (Now() - start) / repeat;
}

class TProcessors {
public:
    TProcessors() { sched_getaffinity(0, sizeof FAll, &FAll); }
    void One() {
        cpu_set_t one;
        CPU_ZERO(&one);
        int first = 0;
        while (!CPU_ISSET(first, &FAll)) ++first;
        CPU_SET(first, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
    void All() { sched_setaffinity(0, sizeof FAll, &FAll); }

private:
    cpu_set_t FAll;
};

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
    TProcessors processors;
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
        processors.One();
        const std::vector<uint8_t> one = Save(document);
        processors.All();
        if (many != one) {
            std::fprintf(stderr, "bench_save: %s: one processor and many wrote different bytes\n", argv[a]);
            return 1;
        }
        const double start = Now();
        Save(document);
        const int repeat = std::max(1, int(0.02 / std::max(Now() - start, 1e-7)));
        std::vector<double> manyTimes, oneTimes;
        for (int r = 0; r < runs; ++r) {
            manyTimes.push_back(Time(document, repeat));
            processors.One();
            oneTimes.push_back(Time(document, repeat));
            processors.All();
        }
        const double m = Median(manyTimes) * 1e3, o = Median(oneTimes) * 1e3;
        std::printf("  %-28s %zu bytes   many %9.4f ms   one %9.4f ms   one / many %5.2fx\n",
                    argv[a] + std::string(argv[a]).rfind('/') + 1, many.size(), m, o, o / m);
    }
    return 0;
}
