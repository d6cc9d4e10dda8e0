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

int PixelMemoryThreads(size_t bytes) {
    if (bytes < TouchedAtOnce) return 1;
    return std::max(1, std::min(UsableProcessors(), MostThreads));
}

void RunMemoryParts(int count, const std::function<void(int)>& part) {
    const auto run = [](void* context, int k) { (*static_cast<const std::function<void(int)>*>(context))(k); };
    if (RunOnPool(count, run, const_cast<std::function<void(int)>*>(&part))) return;
    std::vector<std::thread> workers;
    int started = 1;
    try {
        for (; started < count; ++started) workers.emplace_back(part, started);
    } catch (...) {
        for (int rest = started; rest < count; ++rest) part(rest);
    }
    part(0);
    for (std::thread& worker : workers) worker.join();
}

void TouchPixelMemory(void* memory, size_t bytes) {
    const int threads = PixelMemoryThreads(bytes);
    if (threads <= 1) return;
    auto* start = static_cast<volatile uint8_t*>(memory);
    RunMemoryParts(threads, [start, bytes, threads](int part) {
        const size_t from = bytes / Page * static_cast<size_t>(part) / static_cast<size_t>(threads) * Page;
        const size_t to = part + 1 == threads
                              ? bytes
                              : bytes / Page * static_cast<size_t>(part + 1) / static_cast<size_t>(threads) * Page;
        for (size_t at = from; at < to; at += Page) start[at] = 0;
    });
}

}  // namespace zandrel
