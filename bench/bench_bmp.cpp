// BMP reading and writing of a 4000 x 3000 24-bit picture through memory streams and a file, and the
// 24-to-8-bit conversion with a palette lookup, each against memcpy of the same bytes.
// Usage: bench_bmp [repetitions]   (the best time of the repetitions counts)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {

// Keeps the smallest wall time of the runs, since interruptions only add time. With no repetitions
// it would return the starting 1e30, so callers pass at least 1.
double BestSeconds(int repetitions, const std::function<void()>& run) {
    double best = 1e30;
    for (int i = 0; i < repetitions; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        best = std::min(best, elapsed.count());
    }
    return best;
}

// The last column is speed relative to the warm memcpy: a step taking 40 ms where memcpy takes 10
// ms prints 0.25. MB are 10^6 bytes.
void Report(const char* what, double bytes, double seconds, double memcpySeconds) {
    std::printf("%-40s %8.1f ms %9.0f MB/s   %.2f x memcpy\n", what, seconds * 1e3, bytes / seconds / 1e6,
                memcpySeconds / seconds);
}

}  // namespace

}  // namespace zandrel

using namespace zandrel;

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, and the max turns that into one run.
    const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const int width = 4000, height = 3000;
    TBitmap picture(width, height, pf24bit);
    // Smooth gradients, as photographs have: many colours, neighbours alike.
    for (int y = 0; y < height; ++y) {
        uint8_t* row = picture.ScanLine(y);
        for (int x = 0; x < width; ++x) {
            // Every channel stays within a byte: the largest x + y is 6998, and 6998 * 256 / 7000
            // gives 255.
            row[3 * x] = static_cast<uint8_t>((x + y) * 256 / (width + height));
            row[3 * x + 1] = static_cast<uint8_t>(y * 256 / height);
            row[3 * x + 2] = static_cast<uint8_t>(x * 256 / width);
        }
    }
    const size_t bytes = static_cast<size_t>(picture.RowStride()) * height;
    std::printf("picture %d x %d, 24 bits, %.1f MB of pixels; best of %d\n\n", width, height, bytes / 1e6, repetitions);

    // Filling both buffers touches their memory beforehand, so the first copy measures copying
    // alone.
    std::vector<uint8_t> from(bytes, 1), to(bytes, 2);
    const double copyWarm = BestSeconds(repetitions, [&] { std::memcpy(to.data(), from.data(), bytes); });
    const double copyFresh = BestSeconds(repetitions, [&] {
        // A plain new[] leaves the bytes unset, so the cost of first touching the memory falls
        // inside the timed copy.
        std::unique_ptr<uint8_t[]> fresh(new uint8_t[bytes]);
        std::memcpy(fresh.get(), from.data(), bytes);
        // Reading a byte back gives the copy a visible use, so the optimizer cannot drop it.
        if (fresh[bytes / 2] != 1) std::abort();
    });
    Report("memcpy (into a buffer in use)", bytes, copyWarm, copyWarm);
    Report("memcpy (into a new buffer)", bytes, copyFresh, copyWarm);

    TMemoryStream encoded;
    picture.SaveToStream(encoded);
    const double writeFresh = BestSeconds(repetitions, [&] {
        TMemoryStream out;
        picture.SaveToStream(out);
    });
    TMemoryStream reused;
    const double writeReused = BestSeconds(repetitions, [&] {
        // Without the rewind each run would append. The first run still grows the stream, but the
        // best time hides that once there are two or more repetitions.
        reused.SetPosition(0);
        picture.SaveToStream(reused);
    });
    const double read = BestSeconds(repetitions, [&] {
        // The save, and then each load, leaves the position past the picture.
        encoded.SetPosition(0);
        TBitmap loaded;
        loaded.LoadFromStream(encoded);
    });
    Report("write BMP to a new memory stream", bytes, writeFresh, copyWarm);
    Report("write BMP over a memory stream", bytes, writeReused, copyWarm);
    Report("read BMP from a memory stream", bytes, read, copyWarm);

    const std::string path = (std::filesystem::temp_directory_path() / "zandrel-bench-bmp.bmp").string();
    const double writeFile = BestSeconds(repetitions, [&] { picture.SaveToFile(path); });
    // Reads the file the write runs left behind, so it must come before the remove.
    const double readFile = BestSeconds(repetitions, [&] {
        TBitmap loaded;
        loaded.LoadFromFile(path);
    });
    std::filesystem::remove(path);
    Report("write BMP file", bytes, writeFile, copyWarm);
    Report("read BMP file", bytes, readFile, copyWarm);

    double convert = 1e30;
    for (int i = 0; i < repetitions; ++i) {
        TBitmap copy;
        // The conversion changes the bitmap in place, so each run needs a fresh 24-bit copy, made
        // outside the timing.
        copy.Assign(&picture);
        convert = std::min(convert, BestSeconds(1, [&] { copy.SetPixelFormat(pf8bit); }));
    }
    Report("convert 24 -> 8 bits (halftone palette)", bytes, convert, copyWarm);
    return 0;
}
