/*
 * Counts the processors this process may run on from the set bits of its affinity mask, falling
 * back to the hardware count, then to 1.
 */
#include <windows.h>

#include <bitset>
#include <thread>

#include "platform/Threads.h"

namespace zandrel {

int UsableProcessors() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<int>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    const unsigned all = std::thread::hardware_concurrency();
    return all > 0 ? static_cast<int>(all) : 1;
}

}  // namespace zandrel
