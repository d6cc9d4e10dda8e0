#pragma once
// A plug-in library's own growable heap, created when the library is attached and destroyed when it
// is detached, so that everything the library keeps goes away with it in one step, whatever the host
// does with its own memory. Win32 only.
#include <windows.h>

#include <cstddef>
#include <new>

namespace zandrel {

namespace plugin {

class TPluginHeap {
public:
    // Creates the heap; false when the system has none to give.
    bool Create() {
        FHeap = HeapCreate(0, 4000, 0);
        return FHeap != nullptr;
    }
    void Destroy() {
        if (FHeap) HeapDestroy(FHeap);
        FHeap = nullptr;
    }
    HANDLE Handle() const { return FHeap; }

    // Zero-filled blocks; an exhausted heap throws std::bad_alloc, which the export guard turns
    // into the export's fallback result.
    void* Allocate(size_t size) {
        void* block = FHeap ? HeapAlloc(FHeap, HEAP_ZERO_MEMORY, size ? size : 1) : nullptr;
        if (!block) throw std::bad_alloc();
        return block;
    }
    void Free(void* block) {
        if (FHeap && block) HeapFree(FHeap, 0, block);
    }

    // An object of the library's own, built in the heap.
    template <class T, class... Args>
    T* New(Args&&... args) {
        void* block = Allocate(sizeof(T));
        try {
            return new (block) T(static_cast<Args&&>(args)...);
        } catch (...) {
            Free(block);
            throw;
        }
    }
    template <class T>
    void Delete(T* object) {
        if (!object) return;
        object->~T();
        Free(object);
    }

private:
    HANDLE FHeap = nullptr;
};

// The heap of the library this code is linked into; each library defines it once.
TPluginHeap& LibraryHeap();

// Lets the standard containers of a library keep their elements in the library's heap.
template <class T>
struct THeapAllocator {
    using value_type = T;
    THeapAllocator() noexcept = default;
    template <class U>
    THeapAllocator(const THeapAllocator<U>&) noexcept {}
    T* allocate(size_t count) {
        if (count > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(LibraryHeap().Allocate(count * sizeof(T)));
    }
    void deallocate(T* block, size_t) noexcept { LibraryHeap().Free(block); }
    template <class U>
    bool operator==(const THeapAllocator<U>&) const noexcept {
        return true;
    }
};

}  // namespace plugin

}  // namespace zandrel
