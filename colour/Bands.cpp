/*
 * Picks the thread count for a pixel pass: 524287 pixels stay on the calling thread, 524288 may
 * use up to eight.
 */
#include "colour/Bands.h"

#include <algorithm>

#include "platform/Threads.h"

namespace zandrel {

namespace {
constexpr int64_t ParallelPixels = 1 << 19;
constexpr int MostThreads = 8;
}  // namespace

int BandThreads(int64_t pixels) {
    if (pixels < ParallelPixels) return 1;
    return std::clamp(UsableProcessors(), 1, MostThreads);
}

}  // namespace zandrel
