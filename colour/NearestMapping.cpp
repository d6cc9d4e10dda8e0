/*
 * Maps rows of 24-bit pixels to palette indices, either in one serpentine pass or in three
 * threaded passes over bands of rows. The threaded passes collect first colours per cell, answer
 * those cells in the lookup, then read the indices back. Each pass needs the complete result of
 * the one before, so RunBands must not return before its bands are done.
 */
#include "colour/NearestMapping.h"

#include <algorithm>
#include <vector>

#include "colour/Bands.h"
#include "colour/ColorLookup.h"

namespace zandrel {

namespace {

// Cannot clash with a packed colour, which fills only the low 24 bits.
constexpr uint32_t NoColour = 0xFFFFFFFFu;

// Must number cells as the lookup does. Red takes the low five bits and blue the high ones: blue
// 255, green 0, red 8 gives 31 * 1024 + 1 = 31745.
inline int CellOf(const uint8_t* p) { return (p[2] >> 3) | ((p[1] >> 3) << 5) | ((p[0] >> 3) << 10); }

// The single pass: rows alternate in direction, and a pixel equal to the one before takes its index.
void MapRowsInOrder(TFastColorLookup& lookup, const uint8_t* const* sourceRows, uint8_t* const* targetRows, int width,
                    int height) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = sourceRows[y];
        uint8_t* target = targetRows[y];
        const int direction = y % 2 == 0 ? 1 : -1;
        int x = direction > 0 ? 0 : width - 1;
        const int end = direction > 0 ? width : -1;
        const uint8_t* p = source + 3 * static_cast<size_t>(x);
        uint8_t b = p[0], g = p[1], r = p[2];
        // The first pixel is mapped outside the loop to seed the comparison, so width must be at
        // least 1.
        uint8_t index = lookup.MatchIndex(r, g, b);
        target[x] = index;
        for (x += direction; x != end; x += direction) {
            p = source + 3 * static_cast<size_t>(x);
            if (p[0] != b || p[1] != g || p[2] != r) {
                b = p[0];
                g = p[1];
                r = p[2];
                index = lookup.MatchIndex(r, g, b);
            }
            target[x] = index;
        }
    }
}

}  // namespace

void MapNearestRows(TFastColorLookup& lookup, const uint8_t* const* sourceRows, uint8_t* const* targetRows, int width,
                    int height, int threads) {
    if (width <= 0 || height <= 0) return;
    if (threads <= 0) threads = BandThreads(static_cast<int64_t>(width) * height);
    // No more bands than rows, so every band has at least one.
    threads = std::min(threads, height);
    if (threads <= 1) {
        MapRowsInOrder(lookup, sourceRows, targetRows, width, height);
        return;
    }
    // Neighbouring bands share a boundary, leaving no gap or overlap: 10 rows on 3 threads start
    // at 0, 3 and 6 and end at 10.
    const auto bandStart = [&](int band) { return static_cast<int>(static_cast<int64_t>(height) * band / threads); };

    // Each band's first colour in each cell not answered yet, in the single pass's order of its rows.
    std::vector<std::vector<uint32_t>> firsts(static_cast<size_t>(threads),
                                              std::vector<uint32_t>(TFastColorLookup::CellCount, NoColour));
    RunBands(threads, [&](int band) {
        uint32_t* first = firsts[static_cast<size_t>(band)].data();
        for (int y = bandStart(band); y < bandStart(band + 1); ++y) {
            const uint8_t* row = sourceRows[y];
            // The parity is that of the row in the image, not in the band; otherwise a band
            // starting on an odd row would note the wrong first colours.
            const int direction = y % 2 == 0 ? 1 : -1;
            int x = direction > 0 ? 0 : width - 1;
            const int end = direction > 0 ? width : -1;
            for (; x != end; x += direction) {
                const uint8_t* p = row + 3 * static_cast<size_t>(x);
                const int cell = CellOf(p);
                // Cells answered by earlier calls keep their answer. The lookup is only queried in
                // this pass, and each band writes to its own table.
                if (first[cell] == NoColour && !lookup.Answered(cell))
                    first[cell] = uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            }
        }
    });
    // The cells answered, each from the first band that reached it; each thread takes a range of cells.
    RunBands(threads, [&](int part) {
        const int from = TFastColorLookup::CellCount * part / threads,
                  to = TFastColorLookup::CellCount * (part + 1) / threads;
        for (int cell = from; cell < to; ++cell) {
            // Bands are tried from the top down, so the first colour found is the earliest in
            // single-pass order.
            for (const std::vector<uint32_t>& first : firsts) {
                const uint32_t colour = first[static_cast<size_t>(cell)];
                if (colour == NoColour) continue;
                lookup.Answer(cell, static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                              static_cast<uint8_t>(colour));
                break;
            }
        }
    });
    // Every cell a pixel reaches is answered now: the bands map from the cells alone.
    RunBands(threads, [&](int band) {
        // Direction no longer matters, since an index now depends on the cell alone.
        for (int y = bandStart(band); y < bandStart(band + 1); ++y) {
            const uint8_t* p = sourceRows[y];
            uint8_t* target = targetRows[y];
            for (int x = 0; x < width; ++x, p += 3) target[x] = lookup.AnsweredIndex(CellOf(p));
        }
    });
}

}  // namespace zandrel
