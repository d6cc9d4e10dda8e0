#pragma once
// The clock and the median of the benchmarks that time runs themselves, alternating between sides.
#include <algorithm>
#include <chrono>
#include <vector>

namespace zandrel {

// Seconds on a steady clock.
inline double Now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Repeats of a step that took `once` seconds making a run of about 20 ms, long enough for the clock.
inline int RepeatsFor(double once) { return std::max(1, int(0.02 / std::max(once, 1e-7))); }

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace zandrel
