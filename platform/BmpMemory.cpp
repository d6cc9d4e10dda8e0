#include <algorithm>
#include <thread>
#include <vector>

#include "platform/BmpMemory.h"
#include "platform/Threads.h"

namespace zandrel {

namespace {
constexpr size_t Page = 4096;
constexpr size_t TouchedAtOnce = size_t{8} << 20;  // below this, starting threads costs what it saves
constexpr int MostThreads = 8;                     // the system's clearing gains little past this
}  // namespace

void TouchPixelMemory(void* memory, size_t bytes) {
    if (bytes < TouchedAtOnce) return;
    const int threads = std::min(UsableProcessors(), MostThreads);
    if (threads <= 1) return;
    auto* start = static_cast<volatile uint8_t*>(memory);
    const auto touch = [start, bytes, threads](int part) {
        const size_t from = bytes / Page * static_cast<size_t>(part) / static_cast<size_t>(threads) * Page;
        const size_t to = part + 1 == threads
                              ? bytes
                              : bytes / Page * static_cast<size_t>(part + 1) / static_cast<size_t>(threads) * Page;
        for (size_t at = from; at < to; at += Page) start[at] = 0;
    };
    std::vector<std::thread> workers;
    try {
        for (int part = 1; part < threads; ++part) workers.emplace_back(touch, part);
    } catch (...) {
        // Threads that cannot start leave their parts to be touched by the rows as they are read.
    }
    touch(0);
    for (std::thread& worker : workers) worker.join();
}

}  // namespace zandrel
