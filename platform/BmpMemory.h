#pragma once
// Memory for pixel rows. Large pictures are asked to live in large pages where the system offers them:
// a 36 MB picture otherwise costs nine thousand page faults before its first row is written.
#include <cstddef>

namespace zandrel {

void* AllocatePixelMemory(size_t bytes);
void FreePixelMemory(void* memory, size_t bytes);

// Brings fresh memory that is about to be written whole into the process on several threads at once.
// The system clears each new page on the thread that first touches it, which for a large picture read
// row by row cost more than the reading; on one processor, or for a small block, nothing is done. The
// memory's content is left unspecified.
void TouchPixelMemory(void* memory, size_t bytes);

// The threads worth sharing the first writes of a block of fresh pixel memory among: 1 for a small
// block or on one processor.
int PixelMemoryThreads(size_t bytes);

}  // namespace zandrel
