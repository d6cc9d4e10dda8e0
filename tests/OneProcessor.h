#pragma once
// The process narrowed to one processor for a while, for tests of work that is shared out among the
// processors the process may use: the result must be the same on one as on many.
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
