#pragma once
// Passes over a picture's pixels shared out among threads in bands of rows or of bytes. Only passes
// whose result cannot depend on how the work is shared use them: each band writes its own part, or
// its own partial sums that the caller adds up in band order.
#include <cstdint>
#include <exception>
#include <vector>

#include "platform/Threads.h"

namespace zandrel {

// The threads worth starting for a pass over this many pixels: one below half a million pixels,
// where starting threads costs more than they save, else as many as the process may run on, at most
// eight (more gain little on passes that are bound by memory).
int BandThreads(int64_t pixels);

// Start of band `band` of `count` bands over `size` items.
inline int64_t BandStart(int64_t size, int band, int count) { return size * band / count; }

// Runs work(0) to work(count - 1) on the pool's threads and the calling thread, or on threads started
// for them while the pool is busy, and waits for them all; the first failure goes on to the caller once
// every band has ended.
template <class TWork>
void RunBands(int count, TWork&& work) {
    if (count <= 1) {
        work(0);
        return;
    }
    std::vector<std::exception_ptr> failures(static_cast<size_t>(count));
    const auto guarded = [&](int band) {
        try {
            work(band);
        } catch (...) {
            failures[static_cast<size_t>(band)] = std::current_exception();
        }
    };
    RunParts(count, guarded);
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

}  // namespace zandrel
