#pragma once
// The synthetic photograph the benchmarks share: smooth gradients with a little noise, so few runs
// of one colour and many distinct colours, the same pixels on every run.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/Bitmap.h"

namespace zandrel {

inline std::unique_ptr<TBitmap> MakePhoto(int width, int height) {
    auto bitmap = std::make_unique<TBitmap>(width, height, pf24bit);
    uint32_t state = 12345;
    auto noise = [&] {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>(state >> 28) - 8;  // -8 to 7
    };
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap->ScanLine(y);
        for (int x = 0; x < width; ++x) {
            const double fx = x / static_cast<double>(width), fy = y / static_cast<double>(height);
            const int r = static_cast<int>(128 + 100 * std::sin(6.0 * fx + 1.0) * std::cos(3.0 * fy));
            const int g = static_cast<int>(40 + 180 * fy * fy + 20 * std::sin(20.0 * fx));
            const int b = static_cast<int>(200 - 150 * fx * fy + 30 * std::cos(9.0 * fy + 4.0 * fx));
            row[3 * x + 2] = static_cast<uint8_t>(std::clamp(r + noise(), 0, 255));
            row[3 * x + 1] = static_cast<uint8_t>(std::clamp(g + noise(), 0, 255));
            row[3 * x] = static_cast<uint8_t>(std::clamp(b + noise(), 0, 255));
        }
    }
    return bitmap;
}

}  // namespace zandrel
