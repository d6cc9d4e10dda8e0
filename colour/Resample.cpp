/*
 * Resizes a picture in two passes: along the rows into an intermediate picture of the new width
 * and old height, then down its columns. The weights for each new column and row are worked out
 * once and reused for the whole pass. Both passes add up colours already multiplied by how much is
 * shown, and the division that undoes this waits until the result is packed, so the passes can be
 * chained without rounding.
 */
#include "colour/Resample.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zandrel {

namespace {

// For each new position, the source positions it takes and their weights, which sum to 1.
using TTaps = std::vector<std::vector<std::pair<int, float>>>;

// Both sizes must be positive. Shrinking 5 to 2 gives a scale of 2.5, so position 0 overlaps
// sources 0, 1 and 2 by 1, 1 and 0.5, which become the weights 0.4, 0.4 and 0.2.
TTaps MakeTaps(int from, int to) {
    TTaps taps(static_cast<size_t>(to));
    const double scale = static_cast<double>(from) / to;
    for (int i = 0; i < to; ++i) {
        std::vector<std::pair<int, double>> weights;
        if (scale >= 1.0) {
            // The new pixel covers [i * scale, (i + 1) * scale) of the source.
            const double begin = i * scale, end = std::min<double>((i + 1) * scale, from);
            for (int s = static_cast<int>(std::floor(begin)); s < end; ++s) {
                const double overlap = std::min<double>(end, s + 1) - std::max<double>(begin, s);
                // Rounding in i * scale can leave a sliver of a neighbouring pixel, which is
                // dropped here.
                if (overlap > 1e-9) weights.emplace_back(s, overlap);
            }
        } else {
            // Enlarging 2 to 4, position 1 has its centre at 0.25 and takes 0.75 of source 0 and
            // 0.25 of source 1. Position 0 lands at -0.25, and clamping gives both weights to
            // source 0.
            const double centre = (i + 0.5) * scale - 0.5;
            const int left = static_cast<int>(std::floor(centre));
            const double t = centre - left;
            weights.emplace_back(std::clamp(left, 0, from - 1), 1.0 - t);
            weights.emplace_back(std::clamp(left + 1, 0, from - 1), t);
        }
        double total = 0;
        for (const auto& weight : weights) total += weight.second;
        for (const auto& [at, weight] : weights)
            taps[static_cast<size_t>(i)].emplace_back(at, static_cast<float>(weight / total));
    }
    return taps;
}

using TPremultiplied = std::array<float, 4>;  // red, green, blue times shown, and shown

template <class Get>
TPremultiplied Gather(const std::vector<std::pair<int, float>>& taps, Get&& get) {
    TPremultiplied sum{};
    for (const auto& [at, weight] : taps) {
        const TPremultiplied& p = get(at);
        for (size_t c = 0; c < 4; ++c) sum[c] += weight * p[c];
    }
    return sum;
}

}  // namespace

std::vector<uint32_t> ResamplePicture(const std::vector<uint32_t>& pixels, int width, int height, int newWidth,
                                      int newHeight) {
    const size_t w = static_cast<size_t>(width), nw = static_cast<size_t>(newWidth);
    std::vector<TPremultiplied> source(pixels.size());
    for (size_t k = 0; k < pixels.size(); ++k) {
        const uint32_t p = pixels[k];
        // The entry stays all zero, adding neither colour nor shown weight.
        if ((p >> 24) == 0xFF) continue;
        source[k] = {static_cast<float>((p >> 16) & 0xFF), static_cast<float>((p >> 8) & 0xFF),
                     static_cast<float>(p & 0xFF), 1.0f};
    }
    const TTaps across = MakeTaps(width, newWidth), down = MakeTaps(height, newHeight);
    std::vector<TPremultiplied> rows(nw * static_cast<size_t>(height));
    for (size_t y = 0; y < static_cast<size_t>(height); ++y)
        for (size_t x = 0; x < nw; ++x)
            rows[y * nw + x] = Gather(
                across[x], [&](int s) -> const TPremultiplied& { return source[y * w + static_cast<size_t>(s)]; });
    std::vector<uint32_t> result(nw * static_cast<size_t>(newHeight), ResampleNothing);
    for (size_t y = 0; y < static_cast<size_t>(newHeight); ++y)
        for (size_t x = 0; x < nw; ++x) {
            const TPremultiplied p =
                Gather(down[y], [&](int s) -> const TPremultiplied& { return rows[static_cast<size_t>(s) * nw + x]; });
            // This also keeps the division below away from zero.
            if (p[3] < 0.5f) continue;
            uint32_t colour = 0;
            // Half of a red of 200 beside nothing sums to 100 with 0.5 shown, and 100 / 0.5 gives
            // 200 again.
            for (size_t c = 0; c < 3; ++c)
                colour = colour << 8 | static_cast<uint32_t>(std::clamp(static_cast<int>(p[c] / p[3] + 0.5f), 0, 255));
            result[y * nw + x] = colour;
        }
    return result;
}

}  // namespace zandrel
