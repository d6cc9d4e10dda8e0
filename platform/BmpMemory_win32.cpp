#include <new>

#include "platform/BmpMemory.h"

namespace zandrel {

// Large pages need a privilege that programs do not have by default, so rows use the ordinary heap.
void* AllocatePixelMemory(size_t bytes) { return ::operator new(bytes); }

void FreePixelMemory(void* memory, size_t) { ::operator delete(memory); }

}  // namespace zandrel
