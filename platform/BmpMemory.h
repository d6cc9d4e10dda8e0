#pragma once
// Memory for pixel rows. Large pictures are asked to live in large pages where the system offers them:
// a 36 MB picture otherwise costs nine thousand page faults before its first row is written.
#include <cstddef>

namespace zandrel {

void* AllocatePixelMemory(size_t bytes);
void FreePixelMemory(void* memory, size_t bytes);

}  // namespace zandrel
