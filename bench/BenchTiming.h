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

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace zandrel
