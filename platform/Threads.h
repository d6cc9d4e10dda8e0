#pragma once
// Threads with main-thread synchronisation, a locked list and auto-reset events.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zandrel {

// The processors this process may run on (its affinity, which a container or `taskset` narrows),
// at least 1: work shared among more threads than that only waits for its turn.
int UsableProcessors();

// Runs part(context, 0) to part(context, count - 1) on a pool of waiting threads and the calling
// thread, and answers once every part has run; which thread runs which part is left open, so each
// part must do the same whichever runs it, and none may throw. Threads that wait for the next pass
// cost a wake-up where starting threads for each pass cost their start-up (some 30 microseconds
// each, paid in turn by the caller). Answers false, having run nothing, while the pool serves another
// pass (a part that shares out work of its own, or another caller): the caller then starts threads of
// its own. The caller takes parts too and answers as soon as the last part has run, without waiting
// for threads that have not woken by then (on a busy machine they may get no processor for a
// while): those find nothing left. The pool's threads stay for the life of the process, waiting; the
// shared library has no pool (a host may unload it) and always answers false.
bool RunOnPool(int count, void (*part)(void*, int), void* context);

// Runs part(0) to part(count - 1) on the pool, or on threads started for them while the pool is busy
// (a part whose thread cannot start runs on the calling thread), and answers once all have run. As
// with the pool, no part may throw and each must do the same whichever thread runs it.
template <class TPart>
void RunParts(int count, const TPart& part) {
    if (count <= 1) {
        if (count == 1) part(0);
        return;
    }
    const auto run = [](void* context, int k) { (*static_cast<const TPart*>(context))(k); };
    if (RunOnPool(count, run, const_cast<void*>(static_cast<const void*>(&part)))) return;
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(count - 1));
    try {
        for (int k = 0; k + 1 < count; ++k) threads.emplace_back(std::cref(part), k);
    } catch (...) {
        for (int k = static_cast<int>(threads.size()); k + 1 < count; ++k) part(k);
    }
    part(count - 1);
    for (std::thread& thread : threads) thread.join();
}

// A worker thread. Subclasses put their work in Execute and check Terminated; the owner stops a
// thread with Terminate and WaitFor (threads are never killed).
class TThread {
public:
    explicit TThread(bool createSuspended = true);
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    void Start();
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    // Waits until Execute has returned (at once when the thread never started).
    void WaitFor();
    bool Finished() const { return FFinished; }
    int Priority = 3;  // 0 idle .. 6 time-critical; advisory

    // Runs method on the main thread and waits until it has run there. Called on the main thread it
    // runs at once.
    static void Synchronize(const std::function<void()>& method);
    // Leaves method for the main thread to run and returns at once. What it raises there leaves
    // CheckSynchronize, as from any handler the main thread runs.
    static void Queue(std::function<void()> method);
    // Runs the queued Synchronize calls; answers whether any ran. Call it on the main thread.
    static bool CheckSynchronize();
    // Marks the calling thread as the main thread (the first thread that touches TThread is by default).
    static void SetMainThread();
    static bool IsMainThread();

protected:
    virtual void Execute() = 0;

private:
    std::thread FThread;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    bool FStarted = false;
};

// A list guarded by a mutex; LockList answers a guard through which the list is used.
template <class T>
class TThreadList {
public:
    class TLocked {
    public:
        explicit TLocked(TThreadList& owner) : FGuard(owner.FLock), FList(owner.FItems) {}
        std::vector<T>& operator*() { return FList; }
        std::vector<T>* operator->() { return &FList; }

    private:
        std::unique_lock<std::recursive_mutex> FGuard;
        std::vector<T>& FList;
    };

    TLocked LockList() { return TLocked(*this); }
    void Add(const T& item) {
        auto list = LockList();
        list->push_back(item);
    }
    void Remove(const T& item) {
        auto list = LockList();
        auto it = std::find(list->begin(), list->end(), item);
        if (it != list->end()) list->erase(it);
    }
    size_t Count() {
        auto list = LockList();
        return list->size();
    }

private:
    std::recursive_mutex FLock;
    std::vector<T> FItems;
};

enum class TWaitResult { wrSignaled, wrTimeout };

// An event that lets one waiter through per SetEvent and then resets itself.
class TAutoResetEvent {
public:
    void SetEvent();
    void ResetEvent();
    TWaitResult WaitFor(unsigned timeoutMs);

private:
    std::mutex FLock;
    std::condition_variable FCondition;
    bool FSignaled = false;
};

}  // namespace zandrel
