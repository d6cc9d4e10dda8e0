#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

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
    list.Remove(999);
    EXPECT_EQ(list.Count(), 1999u);
}

}  // namespace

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
