#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/Threads.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace zandrel {

namespace {

class TCounter : public TThread {
public:
    std::atomic<int> Loops{0};
    // Needs no atomic: it is written inside Synchronize and read by the main thread that runs
    // those calls. A call on the wrong thread sets -1000, which fails the final check.
    int SeenOnMain = 0;

protected:
    void Execute() override {
        while (!Terminated()) {
            ++Loops;
            Synchronize([this] { SeenOnMain = TThread::IsMainThread() ? SeenOnMain + 1 : -1000; });
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

TEST(Thread, SynchronizeRunsOnTheMainThreadAndStopJoins) {
    // Must come before the worker starts, since IsMainThread and Synchronize depend on it.
    TThread::SetMainThread();
    TCounter worker;
    worker.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (worker.SeenOnMain < 3 && std::chrono::steady_clock::now() < deadline) TThread::CheckSynchronize();
    worker.Terminate();
    worker.WaitFor();  // must not deadlock although the worker may be inside Synchronize
    EXPECT_TRUE(worker.Finished());
    EXPECT_GE(worker.SeenOnMain, 3);
}

TEST(Thread, ANeverStartedThreadIsDestroyedAtOnce) {
    TCounter idle;
    EXPECT_FALSE(idle.Finished());
}

TEST(AutoResetEvent, LetsOneWaiterThroughPerSignal) {
    TAutoResetEvent event;
    EXPECT_EQ(event.WaitFor(0), TWaitResult::wrTimeout);
    event.SetEvent();
    EXPECT_EQ(event.WaitFor(0), TWaitResult::wrSignaled);
    EXPECT_EQ(event.WaitFor(0), TWaitResult::wrTimeout) << "it reset itself";
    std::thread signaller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        event.SetEvent();
    });
    // The 5 seconds are only an upper bound; the signal comes after about 20 ms.
    EXPECT_EQ(event.WaitFor(5000), TWaitResult::wrSignaled);
    signaller.join();
}

TEST(ThreadList, GuardsConcurrentChanges) {
    TThreadList<int> list;
    std::thread a([&] {
        for (int i = 0; i < 1000; ++i) list.Add(i);
    });
    std::thread b([&] {
        for (int i = 0; i < 1000; ++i) list.Add(-i);
    });
    a.join();
    b.join();
    EXPECT_EQ(list.Count(), 2000u);
    // 999 is in the list once, because the other thread added 0 down to -999.
    list.Remove(999);
    EXPECT_EQ(list.Count(), 1999u);
}

}  // namespace

// Every part runs once per pass, on whichever thread; a part that asks the busy pool for a pass of its
// own is told to start threads itself, and so are callers on other threads while a pass runs, whose
// passes then still run whole.
TEST(PartPool, RunsEveryPartOnceAndRefusesWhileBusy) {
    struct TPass {
        std::atomic<int> Runs[16] = {};
        std::atomic<int> Nested{0};
        int Count = 16;
        bool Nest = false;
    };
    const auto part = [](void* context, int k) {
        auto& pass = *static_cast<TPass*>(context);
        ++pass.Runs[k];
        if (pass.Nest && !RunOnPool(
                             2, [](void*, int) {}, nullptr))
            ++pass.Nested;
    };
    for (const int count : {2, 3, 8, 16}) {
        TPass pass;
        pass.Count = count;
        pass.Nest = count == 8;
        ASSERT_TRUE(RunOnPool(count, part, &pass)) << count;
        for (int k = 0; k < 16; ++k) EXPECT_EQ(pass.Runs[k], k < count ? 1 : 0) << count << ": part " << k;
        if (pass.Nest) {
            EXPECT_EQ(pass.Nested, count);
        }
    }
    EXPECT_FALSE(RunOnPool(1, part, nullptr)) << "one part is the caller's own";
    // Callers on several threads at once: each pass either runs whole on the pool or is refused.
    std::vector<std::thread> callers;
    std::atomic<int> whole{0}, refused{0};
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                TPass pass;
                pass.Count = 5;
                if (!RunOnPool(5, part, &pass)) {
                    ++refused;
                    continue;
                }
                bool once = true;
                for (int k = 0; k < 16; ++k) once = once && pass.Runs[k] == (k < 5 ? 1 : 0);
                if (once) ++whole;
            }
        });
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(whole + refused, 200);
    EXPECT_GT(whole, 0);
}

TEST(PartPool, PassesBackToBackRunTheirOwnPartsOnly) {
    // A pass may end before every waiting thread has woken; a thread waking then, into an ended pass
    // or the next one, must not run a part of a pass whose context is gone or not its own.
    struct TPass {
        int Id = 0;
        std::atomic<int> Runs[8] = {};
        std::atomic<int> Strangers{0};
    };
    struct TSeen {
        TPass* Pass;
        int Id;
    };
    const auto part = [](void* context, int k) {
        auto& seen = *static_cast<TSeen*>(context);
        if (seen.Pass->Id != seen.Id) ++seen.Pass->Strangers;
        ++seen.Pass->Runs[k];
    };
    int wrong = 0;
    for (int round = 0; round < 3000; ++round) {
        const int count = 2 + round % 7;
        TPass pass;
        pass.Id = round;
        TSeen seen{&pass, round};
        ASSERT_TRUE(RunOnPool(count, part, &seen)) << round;
        for (int k = 0; k < 8; ++k) wrong += pass.Runs[k] != (k < count ? 1 : 0);
        wrong += pass.Strangers;
        // What a late part would find: a context of another pass.
        seen = TSeen{nullptr, -1};
    }
    EXPECT_EQ(wrong, 0);
}

TEST(UsableProcessors, CountsTheProcessorsTheProcessMayRunOn) {
    // Narrowed to the first processor it may use, the count is 1; given its processors back, all of them.
#ifdef _WIN32
    DWORD_PTR process = 0, system = 0;
    ASSERT_TRUE(GetProcessAffinityMask(GetCurrentProcess(), &process, &system));
    const int all = UsableProcessors();
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), process & (~process + 1)));
    EXPECT_EQ(UsableProcessors(), 1);
    ASSERT_TRUE(SetProcessAffinityMask(GetCurrentProcess(), process));
#else
    cpu_set_t process;
    ASSERT_EQ(sched_getaffinity(0, sizeof process, &process), 0);
    const int all = UsableProcessors();
    EXPECT_EQ(all, CPU_COUNT(&process));
    cpu_set_t one;
    CPU_ZERO(&one);
    int first = 0;
    while (!CPU_ISSET(first, &process)) ++first;
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(UsableProcessors(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof process, &process), 0);
#endif
    EXPECT_EQ(UsableProcessors(), all);
    EXPECT_GE(all, 1);
}

}  // namespace zandrel
