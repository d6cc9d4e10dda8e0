#include "platform/Interrupts.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace zandrel {

// One registered path. Entries are never freed: the handler may be walking the list on another
// thread at any time, so an entry that is released goes back to a free list and is filled again
// later. The list itself only ever grows at its head.
struct TInterruptEntry {
    enum : int { Free, Filling, Armed, Removing };
    std::atomic<int> State{Filling};
    bool Folder = false;
    size_t Capacity = 0;
    std::unique_ptr<char[]> Path;
    TInterruptEntry* Next = nullptr;  // fixed before the entry is published
};

namespace {

std::atomic<TInterruptEntry*> Entries{nullptr};
std::mutex FreeLock;  // never taken by the handler
std::vector<TInterruptEntry*>& FreeEntries() {
    static auto* free = new std::vector<TInterruptEntry*>;  // outlives every static destructor
    return *free;
}

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<TInterruptEntry*>::is_always_lock_free,
              "the handler's list needs lock-free atomics");

TInterruptEntry* Claim(size_t length) {
    {
        std::lock_guard<std::mutex> lock(FreeLock);
        std::vector<TInterruptEntry*>& free = FreeEntries();
        for (size_t i = free.size(); i-- > 0;) {
            if (free[i]->Capacity <= length) continue;
            TInterruptEntry* entry = free[i];
            free[i] = free.back();
            free.pop_back();
            entry->State.store(TInterruptEntry::Filling, std::memory_order_relaxed);
            return entry;
        }
    }
    auto* entry = new TInterruptEntry;
    entry->Capacity = length + 1 < 256 ? 256 : length + 1;
    entry->Path = std::make_unique<char[]>(entry->Capacity);
    entry->Path[0] = '\0';
    entry->Next = Entries.load(std::memory_order_relaxed);
    while (!Entries.compare_exchange_weak(entry->Next, entry, std::memory_order_release, std::memory_order_relaxed)) {}
    return entry;
}

void RemoveArmed(bool folders) {
    for (TInterruptEntry* entry = Entries.load(std::memory_order_acquire); entry; entry = entry->Next) {
        if (entry->Folder != folders) continue;
        int armed = TInterruptEntry::Armed;
        if (!entry->State.compare_exchange_strong(armed, TInterruptEntry::Removing, std::memory_order_acquire))
            continue;
        RemoveInterruptedPath(entry->Path.get(), entry->Folder);
    }
}

}  // namespace

TRemovedOnInterrupt::TRemovedOnInterrupt(const std::string& path, TKind kind) : FEntry(Claim(path.size())) {
    std::memcpy(FEntry->Path.get(), path.c_str(), path.size() + 1);
    FEntry->Folder = kind == TKind::Folder;
    FEntry->State.store(TInterruptEntry::Armed, std::memory_order_release);
}

TRemovedOnInterrupt::~TRemovedOnInterrupt() { Release(); }

void TRemovedOnInterrupt::Release() {
    if (!FEntry) return;
    int armed = TInterruptEntry::Armed;
    // An entry the handler has taken stays with it: the process is ending.
    if (FEntry->State.compare_exchange_strong(armed, TInterruptEntry::Free, std::memory_order_acq_rel)) {
        std::lock_guard<std::mutex> lock(FreeLock);
        FreeEntries().push_back(FEntry);
    }
    FEntry = nullptr;
}

void RemoveInterruptedOutput() {
    RemoveArmed(false);
    RemoveArmed(true);
}

}  // namespace zandrel
