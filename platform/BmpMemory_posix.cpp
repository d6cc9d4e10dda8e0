/*
 * Takes blocks of 4 MiB and more from aligned_alloc on 2 MiB boundaries and smaller ones from
 * operator new.
 */
#include <sys/mman.h>

#include <cstdlib>
#include <new>

#include "platform/BmpMemory.h"

namespace zandrel {

namespace {
constexpr size_t LargePage = size_t{2} << 20;
constexpr size_t LargeBuffer = size_t{4} << 20;
// Keeps the size a multiple of the alignment for aligned_alloc: 5 MiB becomes 6 MiB.
size_t Rounded(size_t bytes) { return (bytes + LargePage - 1) / LargePage * LargePage; }
}  // namespace

void* AllocatePixelMemory(size_t bytes) {
    if (bytes < LargeBuffer) return ::operator new(bytes);
    void* memory = std::aligned_alloc(LargePage, Rounded(bytes));
    if (!memory) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    madvise(memory, Rounded(bytes), MADV_HUGEPAGE);  // only advice: refused, the pages are small
#endif
    return memory;
}

// bytes must be the size given to AllocatePixelMemory, since it alone selects the matching
// release.
void FreePixelMemory(void* memory, size_t bytes) {
    if (bytes < LargeBuffer)
        ::operator delete(memory);
    else
        std::free(memory);
}

}  // namespace zandrel
