#include "gif/GIFItem.h"

#include "gif/GIFDocument.h"
#include "platform/Errors.h"

namespace zandrel {

void TGIFItem::Warn(int severity, const std::string& message) {
    if (FDocument) FDocument->Warn(this, severity, message);
}

void TGIFItem::SaveFile(const std::string& path) {
    TSafeFileStream stream(path);
    SaveToStream(stream);
    stream.Commit();
}

void TGIFItem::LoadFile(const std::string& path) {
    TFileStream stream(path, TFileMode::fmOpenReadShareDenyWrite);
    LoadFromStream(stream);
}

TGIFList::~TGIFList() { Clear(); }

void TGIFList::RaiseIndexError(int index) { throw EListError(Format("List index out of bounds (%d)", index)); }

TGIFItem* TGIFList::Item(int index) const {
    if (index < 0 || index >= Count()) RaiseIndexError(index);
    return FEntries[FHead + static_cast<size_t>(index)].get();
}

int TGIFList::IndexOf(const TGIFItem* item) const {
    for (size_t i = FHead; i < FEntries.size(); ++i)
        if (FEntries[i].get() == item) return static_cast<int>(i - FHead);
    return -1;
}

int TGIFList::Add(std::unique_ptr<TGIFItem> item) {
    FEntries.push_back(std::move(item));
    return Count() - 1;
}

void TGIFList::Insert(int index, std::unique_ptr<TGIFItem> item) {
    if (index < 0 || index > Count()) RaiseIndexError(index);
    FEntries.insert(FEntries.begin() + static_cast<std::ptrdiff_t>(FHead) + index, std::move(item));
}

void TGIFList::DropFront() {
    ++FHead;
    if (FHead == FEntries.size()) {
        FEntries.clear();
        FHead = 0;
    } else if (FHead >= 64 && 2 * FHead >= FEntries.size()) {
        FEntries.erase(FEntries.begin(), FEntries.begin() + static_cast<std::ptrdiff_t>(FHead));
        FHead = 0;
    }
}

void TGIFList::Delete(int index) {
    if (index < 0 || index >= Count()) RaiseIndexError(index);
    // Out of the list before it is freed, so its destructor finds nothing to remove.
    FreeUnlisted(TakeAt(index));
}

std::unique_ptr<TGIFItem> TGIFList::TakeAt(int index) {
    const size_t slot = FHead + static_cast<size_t>(index);
    std::unique_ptr<TGIFItem> item = std::move(FEntries[slot]);
    if (index == 0)
        DropFront();
    else
        FEntries.erase(FEntries.begin() + static_cast<std::ptrdiff_t>(slot));
    return item;
}

void TGIFList::DeleteMarked(const std::vector<bool>& marked) {
    std::vector<std::unique_ptr<TGIFItem>> doomed;
    size_t kept = 0;
    for (size_t i = 0; i < FEntries.size() - FHead; ++i) {
        std::unique_ptr<TGIFItem>& entry = FEntries[FHead + i];
        if (i < marked.size() && marked[i])
            doomed.push_back(std::move(entry));
        else
            FEntries[kept++] = std::move(entry);
    }
    FEntries.resize(kept);
    FHead = 0;
    while (!doomed.empty()) {
        FreeUnlisted(std::move(doomed.back()));
        doomed.pop_back();
    }
}

void TGIFList::FreeUnlisted(std::unique_ptr<TGIFItem> item) {
    // The item is out of the list already: its destructor need not search the list for it, which
    // would make deleting many items quadratic.
    const bool clearing = FClearing;
    FClearing = true;
    try {
        item.reset();
    } catch (...) {
        FClearing = clearing;
        throw;
    }
    FClearing = clearing;
}

std::unique_ptr<TGIFItem> TGIFList::Extract(const TGIFItem* item) {
    const int index = IndexOf(item);
    if (index < 0) return nullptr;
    return TakeAt(index);
}

void TGIFList::Remove(const TGIFItem* item) {
    // Clear takes each item out before freeing it: searching the list for it again from its
    // destructor would make freeing a document quadratic in its items.
    if (FClearing || Count() == 0) return;
    // Items destroyed one by one go from one end or the other: the last is looked at first, and the
    // search starts at the first.
    const int index = FEntries.back().get() == item ? Count() - 1 : IndexOf(item);
    if (index < 0) return;
    (void)TakeAt(index).release();
}

void TGIFList::Clear() {
    // From the back, each item out of the list before it is freed.
    const bool clearing = FClearing;
    FClearing = true;
    try {
        while (FEntries.size() > FHead) {
            std::unique_ptr<TGIFItem> item = std::move(FEntries.back());
            FEntries.pop_back();
        }
        FEntries.clear();
        FHead = 0;
    } catch (...) {
        FClearing = clearing;
        throw;
    }
    FClearing = clearing;
}

void TGIFList::Warn(int severity, const std::string& message) {
    if (FDocument) FDocument->Warn(this, severity, message);
}

void TGIFList::SaveToStream(TStream& stream) {
    for (size_t i = FHead; i < FEntries.size(); ++i) FEntries[i]->SaveToStream(stream);
}

}  // namespace zandrel
