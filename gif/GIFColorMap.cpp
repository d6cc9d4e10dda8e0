/*
 * Keeps a colour table as a flat buffer of red, green, blue bytes, converts it to and from
 * palettes, bitmaps and streams, and reorders it by pixel use. FCapacity sizes the buffer while
 * FCount says how many triples are in use, so slots past FCount are spare. Methods that replace
 * the whole table clear it first. Edits end in NotifyChanged, through which the subclass learns of
 * them. Sorting leans on the subclass too: CountUsage supplies the histogram and RemapPixels
 * renumbers the pixels.
 */
#include "gif/GIFColorMap.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "gif/GIFBytes.h"
#include "gif/GIFDocument.h"
#include "gif/GIFException.h"
#include "platform/Bitmap.h"

namespace zandrel {

void TGIFColorMap::Clear() {
    FEntries.clear();
    FEntries.shrink_to_fit();
    FCount = 0;
    FCapacity = 0;
    FSortedByUse = false;
}

void TGIFColorMap::Reserve(int entries) {
    if (entries < FCapacity) return;
    // Rounds up to a multiple of 32 above 16 entries: 17 gives 48 / 32 * 32 = 32, and 33 gives 64.
    int capacity = entries <= 16 ? 16 : (entries + 31) / 32 * 32;
    capacity = std::min(capacity, GIFMaxColors);
    FCapacity = capacity;
    FEntries.resize(static_cast<size_t>(capacity) * 3, 0);
}

void TGIFColorMap::CheckIndex(int index) const {
    // The bound is FCount, not the buffer size: spare slots hold bytes but are no entries.
    if (index < 0 || index >= FCount) throw GIFException("Invalid color index");
}

TColor TGIFColorMap::ColorAt(int index) {
    if (index < 0 || index >= FCount) {
        Warn(GIFWarningSeverity, "Invalid color index");
        // Entry 0 can stand in for a bad index only if it exists, so an empty table fails after
        // the warning.
        if (FCount == 0) throw GIFException("Color table is empty");
        index = 0;
    }
    const uint8_t* e = &FEntries[static_cast<size_t>(index) * 3];
    return RGBColor(e[0], e[1], e[2]);
}

void TGIFColorMap::SetColorAt(int index, TColor color) {
    CheckIndex(index);
    uint8_t* e = &FEntries[static_cast<size_t>(index) * 3];
    e[0] = RedOf(color);
    e[1] = GreenOf(color);
    e[2] = BlueOf(color);
    NotifyChanged();
}

int TGIFColorMap::Add(TColor color) {
    if (FCount >= GIFMaxColors) throw GIFException("Color table overflow");
    // Growing may move the buffer, so this must come before the entry's address is taken.
    Reserve(FCount + 1);
    uint8_t* e = &FEntries[static_cast<size_t>(FCount) * 3];
    e[0] = RedOf(color);
    e[1] = GreenOf(color);
    e[2] = BlueOf(color);
    // The new colour lands last whatever its use, so the order by use no longer holds.
    FSortedByUse = false;
    // The count goes up before the notification, so whoever reacts to it already sees the new
    // entry.
    const int index = FCount++;
    NotifyChanged();
    return index;
}

int TGIFColorMap::AddIfMissing(TColor color) {
    const int index = FindColor(color);
    return index >= 0 ? index : Add(color);
}

int TGIFColorMap::FindColor(TColor color) const {
    auto matches = [&](int i) {
        const uint8_t* e = &FEntries[static_cast<size_t>(i) * 3];
        return e[0] == RedOf(color) && e[1] == GreenOf(color) && e[2] == BlueOf(color);
    };
    // A sorted table has its most used entries first, so the first match is the one to use.
    if (FSortedByUse) {
        for (int i = 0; i < FCount; ++i)
            if (matches(i)) return i;
    } else {
        // Without that order the search runs from the end, so among duplicates the one with the
        // highest index is found.
        for (int i = FCount - 1; i >= 0; --i)
            if (matches(i)) return i;
    }
    return -1;
}

void TGIFColorMap::Delete(int index) {
    CheckIndex(index);
    uint8_t* data = FEntries.data();
    // The ranges overlap, hence memmove; deleting the last entry moves 0 bytes. Pixels are not
    // remapped here, so an index above the deleted one now names the colour that followed.
    std::memmove(data + index * 3, data + (index + 1) * 3, static_cast<size_t>(FCount - index - 1) * 3);
    --FCount;
    FSortedByUse = false;
    NotifyChanged();
}

void TGIFColorMap::TakePaletteColors(const TPaletteHandle& palette) {
    Clear();
    // A null palette counts as empty, which leaves the table cleared.
    const int count = palette ? std::min(palette->Count(), GIFMaxColors) : 0;
    if (count == 0) return;
    Reserve(count);
    for (int i = 0; i < count; ++i) {
        const TPaletteEntry& p = palette->Entries[static_cast<size_t>(i)];
        uint8_t* e = &FEntries[static_cast<size_t>(i) * 3];
        e[0] = p.peRed;
        e[1] = p.peGreen;
        e[2] = p.peBlue;
    }
    FCount = count;
    NotifyChanged();
}

void TGIFColorMap::ImportQuads(std::span<const uint8_t> quads, int count) {
    Clear();
    count = std::clamp(count, 0, GIFMaxColors);
    // Only whole quads count: 10 bytes hold 2 entries. The size is capped before the cast, so a
    // huge span cannot overflow int.
    count = std::min(count, static_cast<int>(std::min<size_t>(quads.size() / 4, GIFMaxColors)));
    if (count == 0) return;
    Reserve(count);
    for (int i = 0; i < count; ++i) {
        const uint8_t* q = quads.data() + i * 4;
        uint8_t* e = &FEntries[static_cast<size_t>(i) * 3];
        e[0] = q[2];
        e[1] = q[1];
        e[2] = q[0];
    }
    FCount = count;
    NotifyChanged();
}

void TGIFColorMap::TakeBitmapColors(TBitmap& bitmap) {
    const TPaletteHandle palette = bitmap.Palette();
    std::vector<uint8_t> quads;
    const int count = palette ? std::min(palette->Count(), GIFMaxColors) : 0;
    for (int i = 0; i < count; ++i) {
        const TPaletteEntry& p = palette->Entries[static_cast<size_t>(i)];
        quads.insert(quads.end(), {p.peBlue, p.peGreen, p.peRed, 0});
    }
    ImportQuads(quads, count);
    // ImportQuads returns without notifying when there is nothing to import; this call reports the
    // emptied table in that case.
    NotifyChanged();
}

void TGIFColorMap::ImportTriples(std::span<const uint8_t> triples, int count) {
    // Only what the source holds is copied, and copied first, since the source may be our own buffer.
    count = std::clamp(count, 0, GIFMaxColors);
    count = std::min(count, static_cast<int>(std::min<size_t>(triples.size() / 3, GIFMaxColors)));
    std::array<uint8_t, GIFMaxColors * 3> copy{};
    std::memcpy(copy.data(), triples.data(), static_cast<size_t>(count) * 3);
    // From here on triples may point at freed memory if it was this table's own data, so only the
    // local copy is read.
    Clear();
    if (count == 0) return;
    Reserve(count);
    std::memcpy(FEntries.data(), copy.data(), static_cast<size_t>(count) * 3);
    FCount = count;
    NotifyChanged();
}

TPaletteHandle TGIFColorMap::ToPlatformPalette() const {
    if (FCount == 0) return nullptr;
    constexpr uint8_t PaletteNoCollapse = 4;
    std::vector<TPaletteEntry> entries(static_cast<size_t>(FCount));
    for (int i = 0; i < FCount; ++i) {
        const uint8_t* e = &FEntries[static_cast<size_t>(i) * 3];
        entries[static_cast<size_t>(i)] = {e[0], e[1], e[2], PaletteNoCollapse};
    }
    return CreatePalette(std::move(entries));
}

void TGIFColorMap::Assign(const TPersistent* source) {
    const auto* map = dynamic_cast<const TGIFColorMap*>(source);
    if (!map) {
        TPersistent::Assign(source);
        return;
    }
    // Clearing first would destroy the very entries about to be copied.
    if (map == this) return;
    Clear();
    FCapacity = map->FCapacity;
    FCount = map->FCount;
    FSortedByUse = map->FSortedByUse;
    // The buffer gets the source's full capacity, but only its used entries are copied; spare
    // slots are zero.
    FEntries.assign(static_cast<size_t>(FCapacity) * 3, 0);
    if (FCount > 0) std::memcpy(FEntries.data(), map->FEntries.data(), static_cast<size_t>(FCount) * 3);
    NotifyChanged();
}

void TGIFColorMap::SaveToStream(TStream& stream) const {
    if (FCount == 0) return;
    stream.WriteBuffer(FEntries.data(), static_cast<int64_t>(FCount) * 3);
    // The padding makes the size a power of two: 5 entries give 3 bits, so 8 are written, the last
    // 3 black. A single entry is padded to 2.
    const int padded = 1 << TableBits();
    static const uint8_t black[GIFMaxColors * 3] = {};
    stream.WriteBuffer(black, static_cast<int64_t>(padded - FCount) * 3);
}

void TGIFColorMap::LoadFromStream(TStream& stream, int count) {
    Clear();
    count = std::clamp(count, 0, GIFMaxColors);
    Reserve(count);
    ReadExact(stream, FEntries.data(), static_cast<int64_t>(count) * 3);
    // Set only after the read succeeded, so a short stream leaves a table with no entries. No
    // change notification is sent from here.
    FCount = count;
}

int TGIFColorMap::TableBits() const {
    if (FCount == 0) return 0;
    int bits = 1;
    while ((1 << bits) < FCount) ++bits;
    return bits;
}

// Adds to the counts already in the histogram, so calls for several frames accumulate. Index is
// left for the caller to fill in.
void TGIFColorMap::CountPixels(const uint8_t* pixels, size_t size, TGIFHistogram& histogram) {
    if (!pixels) return;
    // Counted in 64 bits and capped at INT32_MAX per call, as one buffer may hold more pixels than
    // the 32-bit field can express.
    std::array<int64_t, GIFMaxColors> counts{};
    for (size_t i = 0; i < size; ++i) ++counts[pixels[i]];
    for (int i = 0; i < GIFMaxColors; ++i)
        histogram[static_cast<size_t>(i)].Count +=
            static_cast<int32_t>(std::min<int64_t>(counts[static_cast<size_t>(i)], INT32_MAX));
}

void TGIFColorMap::RemapBuffer(uint8_t* pixels, size_t size, const TGIFColorXlat& xlat) {
    if (!pixels) return;
    for (size_t i = 0; i < size; ++i) pixels[i] = xlat[pixels[i]];
}

void TGIFColorMap::RemapTransparentIndex(TGIFFrame& frame, const TGIFColorXlat& xlat) {
    if (!frame.Transparent() || !frame.ControlExtension()) return;
    // An index past the table (gifsicle writes those) names no entry and moves with none: set again,
    // it would be refused and become 0, making the colour of entry 0 transparent.
    const uint8_t index = frame.ControlExtension()->TransparentIndex();
    if (index >= frame.ActiveColorTable().EntryCount()) return;
    frame.ControlExtension()->SetTransparentIndex(xlat[index]);
}

namespace {

// Largest count first. Records with equal counts end where this partitioning leaves them, which
// decides the order of equally used colours in a saved file.
void SortUsage(TGIFUsage* records, int lo, int hi) {
    int i;
    do {
        i = lo;
        int j = hi;
        // The pivot is taken by value, because its record may be swapped away during partitioning.
        const int32_t pivot = records[(lo + hi) / 2].Count;
        do {
            while (records[i].Count > pivot) ++i;
            while (records[j].Count < pivot) --j;
            if (i <= j) {
                std::swap(records[i], records[j]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (lo < j) SortUsage(records, lo, j);
        lo = i;
    } while (i < hi);
}

}  // namespace

bool TGIFColorMap::SortByUseOfPixels() {
    if (FCount <= 1) return false;
    // From here FindColor prefers the first match, which suits the order made below.
    FSortedByUse = true;
    TGIFHistogram histogram{};
    CountUsage(histogram);
    // Afterwards position k is the new index and Index the old one. Counts 2, 0, 5 for entries 0,
    // 1, 2 leave the Index values 2, 0, 1.
    SortUsage(histogram.data(), 0, FCount - 1);

    bool moved = false;
    for (int k = 0; k < FCount; ++k)
        if (histogram[static_cast<size_t>(k)].Index != k) moved = true;
    if (!moved) return true;

    TGIFColorXlat xlat;
    // Starting from the identity keeps pixel values past the table unchanged.
    for (int i = 0; i < GIFMaxColors; ++i) xlat[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    // Inverts the sorted order into old-to-new form: Index values 2, 0, 1 give xlat[2] = 0,
    // xlat[0] = 1 and xlat[1] = 2.
    for (int k = 0; k < FCount; ++k)
        xlat[static_cast<size_t>(histogram[static_cast<size_t>(k)].Index)] = static_cast<uint8_t>(k);
    // Pixels are renumbered while FCount still has its old value, so an index compared with the
    // entry count is judged by the old table.
    RemapPixels(xlat);

    // The entries are permuted within one buffer, so a copy is needed to keep a colour from being
    // overwritten before it has moved.
    const std::vector<uint8_t> old(FEntries.begin(), FEntries.begin() + FCount * 3);
    for (int e = 0; e < FCount; ++e)
        std::memcpy(&FEntries[static_cast<size_t>(xlat[static_cast<size_t>(e)]) * 3], &old[static_cast<size_t>(e) * 3],
                    3);

    // Unused entries sort last, so the first zero count is the new length: with counts 5, 2, 0 the
    // table shrinks to 2 entries.
    for (int k = 0; k < FCount; ++k)
        if (histogram[static_cast<size_t>(k)].Count == 0) {
            FCount = k;
            break;
        }
    NotifyChanged();
    return true;
}

}  // namespace zandrel
