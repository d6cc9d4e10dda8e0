#pragma once
// Narrowing the process to one processor for the length of a test: work shared among threads where
// there are several processors is then done alone, and the two must give the same results.
#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace zandrel {

// The process narrowed to the first processor it may use while this lives, as `taskset -c 0` or a
// machine with one core would have it; its processors come back afterwards.
class TOneProcessor {
public:
    TOneProcessor() {
#ifdef _WIN32
        DWORD_PTR system = 0;
        FNarrowed = GetProcessAffinityMask(GetCurrentProcess(), &FAll, &system) &&
                    SetProcessAffinityMask(GetCurrentProcess(), FAll & (~FAll + 1));
#else
        cpu_set_t one;
        CPU_ZERO(&one);
        FNarrowed = sched_getaffinity(0, sizeof FAll, &FAll) == 0;
        int first = 0;
        while (FNarrowed && !CPU_ISSET(first, &FAll)) ++first;
        CPU_SET(first, &one);
        FNarrowed = FNarrowed && sched_setaffinity(0, sizeof one, &one) == 0;
#endif
    }
    ~TOneProcessor() {
        if (!FNarrowed) return;
#ifdef _WIN32
        SetProcessAffinityMask(GetCurrentProcess(), FAll);
#else
        sched_setaffinity(0, sizeof FAll, &FAll);
#endif
    }
    bool Narrowed() const { return FNarrowed; }

private:
#ifdef _WIN32
    DWORD_PTR FAll = 0;
#else
    cpu_set_t FAll;
#endif
    bool FNarrowed = false;
};

}  // namespace zandrel
