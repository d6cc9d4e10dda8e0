#include "platform/Threads.h"

#include <chrono>
#include <deque>
#include <memory>

namespace zandrel {

namespace {

struct TSyncRequest {
    std::function<void()> Method;
    bool Done = false;
    bool Async = false;
    std::exception_ptr Error;
};

struct TSyncQueue {
    // Guards the pending list, the Done flags and the main thread's id. It is not recursive, so
    // IsMainThread must not be called while it is held.
    std::mutex Lock;
    std::condition_variable Finished;
    std::deque<std::shared_ptr<TSyncRequest>> Pending;
    std::thread::id MainThread = std::this_thread::get_id();
};

// Never destroyed: a worker still running while the process ends may still queue work.
TSyncQueue& SyncQueue() {
    static TSyncQueue& queue = *new TSyncQueue;
    return queue;
}

}  // namespace

TThread::TThread(bool createSuspended) {
    SyncQueue();  // the first thread to create a thread object is the main thread
    if (!createSuspended) Start();
}

TThread::~TThread() {
    Terminate();
    WaitFor();
}

void TThread::Start() {
    if (FStarted) return;
    FStarted = true;
    FThread = std::thread([this] {
        try {
            Execute();
        } catch (...) {
            // A worker's failure ends that worker only.
        }
        // Set after the catch, so a worker that failed also counts as finished and WaitFor can
        // leave its loop.
        FFinished = true;
    });
}

void TThread::WaitFor() {
    if (!FThread.joinable()) return;
    // A thread cannot join itself, so a call from inside the worker returns at once.
    if (FThread.get_id() == std::this_thread::get_id()) return;
    // A worker may be waiting for the main thread in Synchronize; keep serving it while waiting.
    if (IsMainThread()) {
        while (!FFinished) {
            if (!CheckSynchronize()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    FThread.join();
}

void TThread::Synchronize(const std::function<void()>& method) {
    if (IsMainThread()) {
        method();
        return;
    }
    auto request = std::make_shared<TSyncRequest>();
    request->Method = method;
    auto& queue = SyncQueue();
    std::unique_lock<std::mutex> guard(queue.Lock);
    queue.Pending.push_back(request);
    // Waiting releases the lock taken before the push, so completion cannot slip in unnoticed. All
    // callers share this condition, so each checks its own request.
    queue.Finished.wait(guard, [&] { return request->Done; });
    if (request->Error) std::rethrow_exception(request->Error);
}

void TThread::Queue(std::function<void()> method) {
    auto request = std::make_shared<TSyncRequest>();
    request->Method = std::move(method);
    request->Async = true;
    auto& queue = SyncQueue();
    std::lock_guard<std::mutex> guard(queue.Lock);
    queue.Pending.push_back(request);
}

bool TThread::CheckSynchronize() {
    auto& queue = SyncQueue();
    bool ran = false;
    for (;;) {
        std::shared_ptr<TSyncRequest> request;
        {
            // The lock covers only the removal. Methods run without it and may queue more work,
            // which this same loop then runs.
            std::lock_guard<std::mutex> guard(queue.Lock);
            if (queue.Pending.empty()) break;
            request = queue.Pending.front();
            queue.Pending.pop_front();
        }
        if (request->Async) {
            // An exception here ends the call; this request is already off the queue, and later
            // ones wait for the next call.
            request->Method();
            ran = true;
            continue;
        }
        try {
            request->Method();
        } catch (...) {
            // Kept for the waiting thread, where Synchronize rethrows it.
            request->Error = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> guard(queue.Lock);
            request->Done = true;
        }
        queue.Finished.notify_all();
        ran = true;
    }
    return ran;
}

void TThread::SetMainThread() {
    auto& queue = SyncQueue();
    std::lock_guard<std::mutex> guard(queue.Lock);
    queue.MainThread = std::this_thread::get_id();
}

bool TThread::IsMainThread() {
    auto& queue = SyncQueue();
    std::lock_guard<std::mutex> guard(queue.Lock);
    return queue.MainThread == std::this_thread::get_id();
}

void TAutoResetEvent::SetEvent() {
    {
        std::lock_guard<std::mutex> guard(FLock);
        // Signals are not counted: two calls before any wait let only one waiter through.
        FSignaled = true;
    }
    FCondition.notify_one();
}

void TAutoResetEvent::ResetEvent() {
    std::lock_guard<std::mutex> guard(FLock);
    FSignaled = false;
}

TWaitResult TAutoResetEvent::WaitFor(unsigned timeoutMs) {
    std::unique_lock<std::mutex> guard(FLock);
    // A signal set earlier is taken without waiting, so a timeout of 0 just polls. The flag is
    // cleared under the same lock, so no second waiter sees it.
    if (!FCondition.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return FSignaled; }))
        return TWaitResult::wrTimeout;
    FSignaled = false;
    return TWaitResult::wrSignaled;
}

namespace {

// Threads that run the parts of one pass at a time. Deliberately never destroyed: its threads wait
// on it until the process ends. A pass ends once its parts have run, whichever threads ran them: on a
// busy machine a waiting thread may get no processor before the caller has run every part itself,
// and the caller need not wait for it. Parts are claimed through one word holding the pass's number
// and the next part, so a thread waking late, into a pass that has ended or into a later one, claims
// nothing of a pass it did not see begin.
class TPartPool {
public:
    static constexpr int MostThreads = 7;

    bool Run(int count, void (*part)(void*, int), void* context) {
        if (FBusy.exchange(true)) return false;
        struct TIdle {
            std::atomic<bool>& Busy;
            ~TIdle() { Busy = false; }
        } idle{FBusy};
        if (!Grow(std::min(count - 1, MostThreads))) return false;
        uint32_t pass = 0;
        {
            std::lock_guard<std::mutex> guard(FLock);
            FPart = part;
            FContext = context;
            FCount = count;
            FRan.store(0, std::memory_order_relaxed);
            pass = ++FPass;
            FNext.store(uint64_t{pass} << 32, std::memory_order_release);
        }
        FWake.notify_all();
        TakeParts(pass, part, context, count);
        if (FRan.load(std::memory_order_acquire) == count) return true;
        std::unique_lock<std::mutex> lock(FLock);
        FDone.wait(lock, [&] { return FRan.load(std::memory_order_acquire) == count; });
        return true;
    }

private:
    // Starts threads up to wanted; answers whether there is at least one.
    bool Grow(int wanted) {
        while (FThreads < wanted) {
            try {
                std::thread(&TPartPool::Wait, this, PassOfNew()).detach();
            } catch (...) {
                break;
            }
            ++FThreads;
        }
        return FThreads > 0;
    }
    uint32_t PassOfNew() {
        std::lock_guard<std::mutex> guard(FLock);
        return FPass;
    }
    // Claims and runs parts of the given pass while it has some left; answers after the last claimed.
    void TakeParts(uint32_t pass, void (*part)(void*, int), void* context, int count) {
        uint64_t next = FNext.load(std::memory_order_acquire);
        for (;;) {
            if (static_cast<uint32_t>(next >> 32) != pass || static_cast<int>(next & 0xffffffffu) >= count) return;
            if (!FNext.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel, std::memory_order_acquire))
                continue;
            part(context, static_cast<int>(next & 0xffffffffu));
            if (FRan.fetch_add(1, std::memory_order_acq_rel) + 1 == count) {
                // The caller may be about to wait: it checks under the lock, so it misses no signal.
                { std::lock_guard<std::mutex> guard(FLock); }
                FDone.notify_one();
            }
            next = FNext.load(std::memory_order_acquire);
        }
    }
    void Wait(uint32_t seen) {
        for (;;) {
            std::unique_lock<std::mutex> lock(FLock);
            FWake.wait(lock, [&] { return FPass != seen; });
            seen = FPass;
            void (*const part)(void*, int) = FPart;
            void* const context = FContext;
            const int count = FCount;
            lock.unlock();
            TakeParts(seen, part, context, count);
        }
    }

    std::atomic<bool> FBusy{false};
    std::mutex FLock;
    std::condition_variable FWake, FDone;
    int FThreads = 0;  // started; only the pass's caller changes it
    uint32_t FPass = 0;
    void (*FPart)(void*, int) = nullptr;
    void* FContext = nullptr;
    int FCount = 0;
    std::atomic<uint64_t> FNext{0};  // the pass's number above, its next part below
    std::atomic<int> FRan{0};        // parts of the current pass that have run
};

}  // namespace

bool RunOnPool(int count, void (*part)(void*, int), void* context) {
#ifdef ZANDREL_NO_PART_POOL
    // In a shared library a host may unload us (dlclose, FreeLibrary) while the pool's threads wait in
    // our code, and a spurious wake-up would then run code that is gone: callers start threads of their
    // own for each pass, which end with it.
    (void)count, (void)part, (void)context;
    return false;
#else
    static TPartPool* const pool = new TPartPool;
    return count > 1 && pool->Run(count, part, context);
#endif
}

}  // namespace zandrel
