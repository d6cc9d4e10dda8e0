// Colour reduction of a photograph-sized true-colour image: our octree palette with system colours and
// nearest-colour mapping (the whole ReduceToPalette) against Pillow's fast octree quantizer on the same
// pixels, measured in the same run. Also times Floyd-Steinberg dithering with the same palette method.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/BenchPictures.h"
#include "colour/ColorReduction.h"

namespace zandrel {

namespace {

constexpr int Width = 4000, Height = 3000, Runs = 3;

void WritePPM(const TBitmap& bitmap, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << Width << " " << Height << "\n255\n";
    std::string row(3 * static_cast<size_t>(Width), '\0');
    for (int y = 0; y < Height; ++y) {
        const uint8_t* p = bitmap.ScanLine(y);
        for (int x = 0; x < Width; ++x) {
            row[3 * x] = static_cast<char>(p[3 * x + 2]);
            row[3 * x + 1] = static_cast<char>(p[3 * x + 1]);
            row[3 * x + 2] = static_cast<char>(p[3 * x]);
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
}

// Best of a few runs, in seconds.
double TimeOurs(TBitmap& source, TDitherStyle style) {
    double best = 1e9;
    for (int i = 0; i < Runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        auto result = ReduceToPalette(source, TReductionMethod::OctreeWithSystemColors, style, nullptr, 8);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (result->Width() != Width) std::abort();
        best = std::min(best, took.count());
    }
    return best;
}

// Pillow times only its quantize call, after loading, and prints the best of the runs.
double TimePillow(const std::string& path) {
    const std::string script =
        "import sys, time\n"
        "from PIL import Image\n"
        "img = Image.open(sys.argv[1]); img.load()\n"
        "best = 1e9\n"
        "for _ in range(" +
        std::to_string(Runs) +
        "):\n"
        "    t = time.perf_counter()\n"
        "    q = img.quantize(256, method=Image.Quantize.FASTOCTREE, dither=Image.Dither.NONE)\n"
        "    best = min(best, time.perf_counter() - t)\n"
        "print(best)\n";
    const std::string command = "/usr/bin/python3 -c '" + script + "' '" + path + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    double seconds = -1;
    if (std::fscanf(pipe, "%lf", &seconds) != 1) seconds = -1;
    pclose(pipe);
    return seconds;
}

}  // namespace

}  // namespace zandrel

using namespace zandrel;

int main() {
    auto photo = MakePhoto(Width, Height);
    const std::string path = (std::filesystem::temp_directory_path() / "zandrel-bench-reduce.ppm").string();
    WritePPM(*photo, path);

    const double ours = TimeOurs(*photo, TDitherStyle::NearestColor);
    const double dithered = TimeOurs(*photo, TDitherStyle::FloydSteinberg);
    const double pillow = TimePillow(path);
    std::filesystem::remove(path);

    std::printf("%d x %d 24-bit image, best of %d runs\n", Width, Height, Runs);
    std::printf("ReduceToPalette OctreeWithSystemColors, NearestColor:   %8.1f ms\n", ours * 1000);
    std::printf("ReduceToPalette OctreeWithSystemColors, FloydSteinberg: %8.1f ms\n", dithered * 1000);
    if (pillow < 0) {
        std::printf("Pillow quantize FASTOCTREE: not available\n");
        return 0;
    }
    std::printf("Pillow quantize(256, FASTOCTREE, dither NONE):         %8.1f ms\n", pillow * 1000);
    std::printf("ratio ours / Pillow (nearest colour): %.2f\n", ours / pillow);
    return 0;
}
