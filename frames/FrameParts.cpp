#include "frames/FrameParts.h"

#include <algorithm>

namespace zandrel {

namespace {
// Below this, a pass over the pixels takes less than waking the threads and handing out its parts.
constexpr uint64_t PixelsApart = uint64_t{1} << 20;
constexpr int MostThreads = 8;
}  // namespace

int FramePartThreads(int count, uint64_t pixels) {
    if (count < 2 || pixels < PixelsApart) return 1;
    return std::clamp(std::min(UsableProcessors(), count), 1, MostThreads);
}

}  // namespace zandrel
