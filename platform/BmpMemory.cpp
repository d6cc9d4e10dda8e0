/*
 * Decides how many threads a block of pixel memory is worth and has each write one byte per page
 * of its share, so the first touches are spread out.
 */
#include <algorithm>

#include "platform/BmpMemory.h"
#include "platform/Threads.h"

namespace zandrel {

namespace {
constexpr size_t Page = 4096;
constexpr size_t TouchedAtOnce = size_t{8} << 20;  // below this, starting threads costs what it saves
constexpr int MostThreads = 8;                     // the system's clearing gains little past this
}  // namespace

int PixelMemoryThreads(size_t bytes) {
    if (bytes < TouchedAtOnce) return 1;
    return std::min(UsableProcessors(), MostThreads);
}

void TouchPixelMemory(void* memory, size_t bytes) {
    const int threads = PixelMemoryThreads(bytes);
    if (threads <= 1) return;
    // volatile keeps the compiler from dropping stores that nothing reads back.
    auto* start = static_cast<volatile uint8_t*>(memory);
    RunParts(threads, [start, bytes, threads](int part) {
        // Neighbouring parts meet on a page step, so none is touched twice: 2048 pages on 3
        // threads split at 682 and 1365.
        const size_t from = bytes / Page * static_cast<size_t>(part) / static_cast<size_t>(threads) * Page;
        const size_t to = part + 1 == threads
                              ? bytes
                              : bytes / Page * static_cast<size_t>(part + 1) / static_cast<size_t>(threads) * Page;
        for (size_t at = from; at < to; at += Page) start[at] = 0;
    });
}

}  // namespace zandrel
