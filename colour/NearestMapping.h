#pragma once
// Nearest-colour mapping without dithering, the rows shared out among threads. The caching lookup's
// answer for a cell of 5 bits a component is decided by the first colour to reach that cell in the
// order a single pass visits the pixels (rows from the top, each row the other way from the one
// before). The threads therefore first note, each for its own band of rows, the first colour to reach
// each cell; the first band that reached a cell gives the colour the single pass would have met
// first; those cells are answered, and then every band is mapped from the settled cells. The indices
// are those of one pass on one thread, whatever the count of threads.
#include <cstdint>
#include <vector>

namespace zandrel {

class TFastColorLookup;

// What the mapping first learns of a picture shared out among threads: for each band of rows (as
// BandStart gives them out among Threads bands) the first colour to reach each cell of the caching
// lookup, in the single pass's order. A pass over the picture that reads every row anyway (the
// octree's) can note them as it goes, while the row is at hand, and spare the mapping a pass.
struct TCellFirsts {
    int Threads = 0;                           // 0: nothing noted
    std::vector<std::vector<uint32_t>> Bands;  // red << 16 | green << 8 | blue, or None

    static constexpr uint32_t None = 0xFFFFFFFFu;
    // Makes room for threads bands, none reached yet.
    void Start(int threads);
    // Notes row y of width 24-bit pixels (blue, green, red) for band `band`; the rows of a band are
    // noted from the top, each once.
    void NoteRow(int band, int y, const uint8_t* row, int width);
};

// Maps height rows of width 24-bit pixels (blue, green, red) from sourceRows[y] to the indices at
// targetRows[y]. threads 0 takes as many as the process may run on for a picture large enough to repay
// them; 1 maps on the calling thread alone. The lookup's cache ends as one pass would leave it. noted,
// when it holds the same count of bands, gives the first colours of these rows.
void MapNearestRows(TFastColorLookup& lookup, const uint8_t* const* sourceRows, uint8_t* const* targetRows, int width,
                    int height, int threads = 0, const TCellFirsts* noted = nullptr);

}  // namespace zandrel
