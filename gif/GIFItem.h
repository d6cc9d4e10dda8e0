#pragma once
// The base of every block of a GIF document, and the owned list of such blocks.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/Streams.h"
#include "platform/Types.h"

namespace zandrel {

class TGIFDocument;

// GIF versions an item needs to be written faithfully.
constexpr int GIFVersion87a = 1;
constexpr int GIFVersion89a = 2;

// Every warning of the GIF code has this severity.
constexpr int GIFWarningSeverity = 1;

class TGIFItem : public TPersistent {
public:
    explicit TGIFItem(TGIFDocument* document) : FDocument(document) {}
    ~TGIFItem() override = default;
    TGIFItem(const TGIFItem&) = delete;
    TGIFItem& operator=(const TGIFItem&) = delete;
    const char* ClassName() const override { return "TGIFItem"; }

    virtual int RequiredVersion() const { return GIFVersion87a; }
    // Passes a problem that does not stop the operation to the document.
    virtual void Warn(int severity, const std::string& message);
    virtual void SaveToStream(TStream& stream) = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    // Writes beside the target and replaces it only when the whole item was written.
    virtual void SaveFile(const std::string& path);
    // Opens the file for reading while denying other writers.
    virtual void LoadFile(const std::string& path);

    TGIFDocument* Document() const { return FDocument; }

protected:
    TGIFDocument* FDocument;
};

// An ordered list that owns its items. An item taken out with Extract is no longer owned by the list,
// which is how an item destroyed directly leaves its list without being freed twice.
class TGIFList : public TPersistent {
public:
    explicit TGIFList(TGIFDocument* document) : FDocument(document) {}
    ~TGIFList() override;
    TGIFList(const TGIFList&) = delete;
    TGIFList& operator=(const TGIFList&) = delete;
    const char* ClassName() const override { return "TGIFList"; }

    int Count() const { return static_cast<int>(FEntries.size() - FHead); }
    // Fails with the platform's list index error outside 0..Count-1.
    TGIFItem* Item(int index) const;
    int IndexOf(const TGIFItem* item) const;
    int Add(std::unique_ptr<TGIFItem> item);
    void Insert(int index, std::unique_ptr<TGIFItem> item);
    // Removes and frees the item at index.
    void Delete(int index);
    // Removes and frees every item whose index is marked, in one pass over the list.
    void DeleteMarked(const std::vector<bool>& marked);
    // Removes the item without freeing it; nullptr when the list does not hold it.
    std::unique_ptr<TGIFItem> Extract(const TGIFItem* item);
    // Drops the entry of an item that is being destroyed, without freeing it again. The ends are
    // looked at first: items destroyed one by one go from one end or the other.
    void Remove(const TGIFItem* item);
    void Clear();

    virtual void Warn(int severity, const std::string& message);
    virtual void SaveToStream(TStream& stream);
    virtual void LoadFromStream(TStream& stream, TObject* parent) = 0;

    TGIFDocument* Document() const { return FDocument; }

private:
    [[noreturn]] static void RaiseIndexError(int index);
    void FreeUnlisted(std::unique_ptr<TGIFItem> item);

    // Takes the first item's slot out of use; the slots so freed are given back now and then, so
    // that items leave the front, as the back, in constant time on the whole.
    void DropFront();
    // Takes the item at index out of the list, which closes up.
    std::unique_ptr<TGIFItem> TakeAt(int index);

    // The items are FEntries[FHead, size): a list emptied one item at a time, from the front or from
    // the back, costs time linear in its items, and an empty list holds no memory.
    std::vector<std::unique_ptr<TGIFItem>> FEntries;
    size_t FHead = 0;
    TGIFDocument* FDocument;
    bool FClearing = false;  // every item being freed is already out of the list
};

// Walks a list's items as T, for range-for: for (TGIFFrame* frame : document.Images()). Items are
// looked up by index as the walk goes, through the list's checked Item.
template <class T>
class TGIFListIterator {
public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T*;
    using difference_type = std::ptrdiff_t;
    using pointer = T* const*;
    using reference = T*;

    TGIFListIterator() = default;
    TGIFListIterator(const TGIFList* list, int index) : FList(list), FIndex(index) {}
    T* operator*() const { return static_cast<T*>(FList->Item(FIndex)); }
    TGIFListIterator& operator++() {
        ++FIndex;
        return *this;
    }
    TGIFListIterator operator++(int) {
        TGIFListIterator before = *this;
        ++FIndex;
        return before;
    }
    friend bool operator==(const TGIFListIterator& a, const TGIFListIterator& b) {
        return a.FList == b.FList && a.FIndex == b.FIndex;
    }

private:
    const TGIFList* FList = nullptr;
    int FIndex = 0;
};

}  // namespace zandrel
