#pragma once
// Colour tables: up to 256 red, green, blue triples in file order. The global table belongs to the
// header, a local one to its frame; the subclasses say where warnings go, which pixels use the table
// and whom a change concerns.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/Palette.h"
#include "platform/Streams.h"
#include "platform/Types.h"

namespace zandrel {

class TBitmap;
class TGIFHeader;
class TGIFDocument;
class TGIFFrame;

constexpr int GIFMaxColors = 256;

// One entry of a usage count: how often an index is used, and the index it had before sorting.
struct TGIFUsage {
    int32_t Count = 0;
    int32_t Index = 0;
};
using TGIFHistogram = std::array<TGIFUsage, GIFMaxColors>;
// Old index to new index.
using TGIFColorXlat = std::array<uint8_t, GIFMaxColors>;

class TGIFColorMap : public TPersistent {
public:
    TGIFColorMap() = default;
    ~TGIFColorMap() override = default;
    TGIFColorMap(const TGIFColorMap&) = delete;
    TGIFColorMap& operator=(const TGIFColorMap&) = delete;
    const char* ClassName() const override { return "TGIFColorMap"; }

    int EntryCount() const { return FCount; }
    int Capacity() const { return FCapacity; }
    bool SortedByUse() const { return FSortedByUse; }
    void SetSortedByUse(bool value) { FSortedByUse = value; }
    // The triples in use, 3 bytes per entry.
    const uint8_t* Entries() const { return FEntries.data(); }

    void Clear();
    // Grows the buffer in steps (16, then multiples of 32, at most 256) so that adding colours one by
    // one does not reallocate every time.
    void Reserve(int entries);
    // A bad index warns "Invalid color index", then answers entry 0, or fails when there is none.
    TColor ColorAt(int index);
    void SetColorAt(int index, TColor color);
    int Add(TColor color);
    int AddIfMissing(TColor color);
    int FindColor(TColor color) const;
    void Delete(int index);
    void TakePaletteColors(const TPaletteHandle& palette);
    // Entries of four bytes: blue, green, red, reserved.
    void ImportQuads(std::span<const uint8_t> quads, int count);
    void TakeBitmapColors(TBitmap& bitmap);
    // Takes count triples; never reads past the end of the source, which may be this table's own data.
    void ImportTriples(std::span<const uint8_t> triples, int count);
    TPaletteHandle ToPlatformPalette() const;
    void Assign(const TPersistent* source) override;

    // The entries padded with black to 2 to the power TableBits.
    void SaveToStream(TStream& stream) const;
    // Reads exactly count entries or fails with "Premature end of data".
    void LoadFromStream(TStream& stream, int count);

    // Smallest n >= 1 with 2^n >= Count; 0 for an empty table.
    int TableBits() const;
    int ColorResolution() const { return TableBits() - 1; }

    virtual void Warn(int severity, const std::string& message) = 0;
    // histogram[i] becomes (uses of index i, i) for every entry.
    virtual void CountUsage(TGIFHistogram& histogram) = 0;
    virtual void RemapPixels(const TGIFColorXlat& xlat) = 0;
    // Orders the entries by decreasing use, renumbering the pixels; drops entries no pixel uses.
    virtual bool SortByUse() = 0;
    virtual void NotifyChanged() = 0;

protected:
    bool SortByUseOfPixels();
    // histogram entries for indices 0..Count-1, counted over one frame's pixels.
    static void CountPixels(const uint8_t* pixels, size_t size, TGIFHistogram& histogram);
    static void RemapBuffer(uint8_t* pixels, size_t size, const TGIFColorXlat& xlat);
    static void RemapTransparentIndex(TGIFFrame& frame, const TGIFColorXlat& xlat);

private:
    void CheckIndex(int index) const;

    std::vector<uint8_t> FEntries;  // Capacity * 3 bytes
    int FCount = 0;
    int FCapacity = 0;
    bool FSortedByUse = false;
};

class TGIFGlobalColorMap : public TGIFColorMap {
public:
    explicit TGIFGlobalColorMap(TGIFHeader* header) : FHeader(header) {}
    ~TGIFGlobalColorMap() override;
    const char* ClassName() const override { return "TGIFGlobalColorMap"; }

    void Warn(int severity, const std::string& message) override;
    void CountUsage(TGIFHistogram& histogram) override;
    void RemapPixels(const TGIFColorXlat& xlat) override;
    bool SortByUse() override;
    void NotifyChanged() override;
    TGIFHeader* Header() const { return FHeader; }

private:
    TGIFDocument* Document() const;
    TGIFHeader* FHeader;
};

class TGIFLocalColorMap : public TGIFColorMap {
public:
    explicit TGIFLocalColorMap(TGIFFrame* frame) : FFrame(frame) {}
    ~TGIFLocalColorMap() override;
    const char* ClassName() const override { return "TGIFLocalColorMap"; }

    void Warn(int severity, const std::string& message) override;
    void CountUsage(TGIFHistogram& histogram) override;
    void RemapPixels(const TGIFColorXlat& xlat) override;
    bool SortByUse() override { return SortByUseOfPixels(); }
    void NotifyChanged() override;
    TGIFFrame* Frame() const { return FFrame; }

private:
    TGIFFrame* FFrame;
};

}  // namespace zandrel
