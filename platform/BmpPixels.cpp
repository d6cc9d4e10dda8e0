/*
 * Maps colours to palette indices by smallest squared RGB distance, and tells whether raw pixels
 * can pass between two formats unchanged. On a cache miss, IndexOf calls Search, which finds the
 * colour's cell and measures only the entries CandidatesOf lists for it. Those lists and the cache
 * fill during lookups without a lock, so one TNearestColor serves one thread at a time.
 * NearestIndex scans the palette directly instead.
 */
#include "platform/BmpPixels.h"

#include <algorithm>
#include <climits>

namespace zandrel {

namespace bmp {

namespace {
constexpr int CellBits = 4;  // 16 levels per component in a cell
constexpr int CellsPerAxis = 256 >> CellBits;
constexpr int CellSpan = 1 << CellBits;

// Smallest and largest squared distance along one axis from value v to the range [lo, hi].
void AxisRange(int v, int lo, int hi, int64_t& nearest, int64_t& farthest) {
    // Adds to both sums, so three calls give a whole cell's distances. For v = 20 and the range 0
    // to 15, nearest grows by 25 and farthest by 400.
    const int d = v < lo ? lo - v : (v > hi ? v - hi : 0);
    const int f = std::max(v - lo, hi - v);
    nearest += static_cast<int64_t>(d) * d;
    farthest += static_cast<int64_t>(f) * f;
}
}  // namespace

TNearestColor::TNearestColor(const TPalette* palette, int limit, int64_t pixels) {
    // Doubles until there is a slot for every 8 pixels or the maximum is reached: 10000 pixels get
    // 2048 slots. The size must stay a power of two for the mask below to work.
    size_t cacheSize = 64;
    while (cacheSize < MaxCacheSize && static_cast<int64_t>(cacheSize) * 8 < pixels) cacheSize *= 2;
    FCache.resize(cacheSize);
    FCacheMask = static_cast<uint32_t>(cacheSize - 1);
    if (palette) {
        // Candidate lists store indices as bytes, hence the cap of 256.
        const int count = std::min({palette->Count(), limit, 256});
        FEntries.reserve(static_cast<size_t>(std::max(count, 0)));
        for (int i = 0; i < count; ++i) {
            const TPaletteEntry& e = palette->Entries[static_cast<size_t>(i)];
            FEntries.push_back({e.peRed, e.peGreen, e.peBlue});
        }
    }
    FCells.resize(CellsPerAxis * CellsPerAxis * CellsPerAxis);
}

const std::vector<uint8_t>& TNearestColor::CandidatesOf(int cell) {
    auto& slot = FCells[static_cast<size_t>(cell)];
    if (slot) return *slot;
    // Undoes the cell number built in Search: cell 291 is 1, 2, 3 on the axes, so its corner is
    // red 16, green 32, blue 48.
    const int r0 = (cell / (CellsPerAxis * CellsPerAxis)) * CellSpan;
    const int g0 = (cell / CellsPerAxis % CellsPerAxis) * CellSpan;
    const int b0 = (cell % CellsPerAxis) * CellSpan;
    // An entry can be the nearest somewhere in the cell only when its nearest point of the cell is no
    // farther than the best entry's farthest point.
    std::vector<int64_t> nearest(FEntries.size());
    // The smallest farthest distance of any entry. The entry that sets it passes the test below
    // itself, so a palette with entries never yields an empty list.
    int64_t bound = INT64_MAX;
    for (size_t i = 0; i < FEntries.size(); ++i) {
        int64_t n = 0, f = 0;
        AxisRange(FEntries[i][0], r0, r0 + CellSpan - 1, n, f);
        AxisRange(FEntries[i][1], g0, g0 + CellSpan - 1, n, f);
        AxisRange(FEntries[i][2], b0, b0 + CellSpan - 1, n, f);
        nearest[i] = n;
        bound = std::min(bound, f);
    }
    auto list = std::make_unique<std::vector<uint8_t>>();
    for (size_t i = 0; i < FEntries.size(); ++i)
        if (nearest[i] <= bound) list->push_back(static_cast<uint8_t>(i));
    slot = std::move(list);
    return *slot;
}

int TNearestColor::Search(uint32_t key) {
    // A null or empty palette answers index 0.
    if (FEntries.empty()) return 0;
    const int r = static_cast<int>(key & 255), g = static_cast<int>((key >> 8) & 255), b = static_cast<int>(key >> 16);
    const int cell = ((r >> CellBits) * CellsPerAxis + (g >> CellBits)) * CellsPerAxis + (b >> CellBits);
    int best = 0;
    int bestDistance = INT_MAX;
    // Candidates are in index order, so the strict comparison keeps the lowest index on a tie.
    for (uint8_t i : CandidatesOf(cell)) {
        const auto& e = FEntries[i];
        const int dr = e[0] - r, dg = e[1] - g, db = e[2] - b;
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            // An exact match cannot be beaten, and equal entries later on would lose the tie
            // anyway.
            if (distance == 0) break;
        }
    }
    return best;
}

int NearestIndex(const TPalette* palette, int limit, TColor color) {
    if (!palette) return 0;
    const int count = std::min({palette->Count(), limit, 256});
    int best = 0;
    int bestDistance = INT_MAX;
    for (int i = 0; i < count; ++i) {
        const TPaletteEntry& e = palette->Entries[static_cast<size_t>(i)];
        const int dr = e.peRed - RedOf(color), dg = e.peGreen - GreenOf(color), db = e.peBlue - BlueOf(color);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0) break;
        }
    }
    return best;
}

bool SameRawMeaning(TPixelFormat a, const TPalette* paletteA, TPixelFormat b, const TPalette* paletteB) {
    const int bitsA = BitsPerPixelOf(a), bitsB = BitsPerPixelOf(b);
    if (bitsA != bitsB) return false;
    // Equal width is not enough at 16 bits, where 5-5-5 and 5-6-5 words differ, but all 24-bit
    // formats share one byte layout.
    if (!IsIndexed(a)) return a == b || (bitsA == 24);
    // This also accepts two null palettes; a single null one is refused next.
    if (paletteA == paletteB) return true;
    if (!paletteA || !paletteB) return false;
    return paletteA->Entries == paletteB->Entries;
}

}  // namespace bmp

}  // namespace zandrel
