#pragma once
// Work done frame by frame, each frame's part reading and changing that frame alone, shared out among
// the processors where the frames hold pixels enough to pay for the threads.
#include <atomic>
#include <cstdint>
#include <exception>
#include <vector>

#include "platform/Threads.h"

namespace zandrel {

// The threads for passes over `count` frames holding `pixels` in all: 1 where threads would cost
// more than they save, else as many as the processors allow (eight at most).
int FramePartThreads(int count, uint64_t pixels);

// Runs part(0) to part(count - 1) on that many threads, and raises what the lowest part to fail
// raised, once all have run (as a loop would, but for the parts after it, which have run).
template <class TPart>
void RunFrameParts(int count, uint64_t pixels, const TPart& part) {
    const int threads = FramePartThreads(count, pixels);
    if (threads <= 1) {
        for (int i = 0; i < count; ++i) part(i);
        return;
    }
    std::vector<std::exception_ptr> errors(static_cast<size_t>(count));
    std::atomic<int> next = 0;
    RunParts(threads, [&](int) {
        for (int i = next++; i < count; i = next++) try {
                part(i);
            } catch (...) {
                errors[static_cast<size_t>(i)] = std::current_exception();
            }
    });
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
}

}  // namespace zandrel
