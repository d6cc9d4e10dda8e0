#pragma once
// Nearest-colour mapping without dithering, the rows shared out among threads. The caching lookup's
// answer for a cell of 5 bits a component is decided by the first colour to reach that cell in the
// order a single pass visits the pixels (rows from the top, each row the other way from the one
// before). The threads therefore first note, each for its own band of rows, the first colour to reach
// each cell; the first band that reached a cell gives the colour the single pass would have met
// first; those cells are answered, and then every band is mapped from the settled cells. The indices
// are those of one pass on one thread, whatever the count of threads.
#include <cstdint>

namespace zandrel {

class TFastColorLookup;

// Maps height rows of width 24-bit pixels (blue, green, red) from sourceRows[y] to the indices at
// targetRows[y]. threads 0 takes as many as the process may run on for a picture large enough to repay
// them; 1 maps on the calling thread alone. The lookup's cache ends as one pass would leave it.
void MapNearestRows(TFastColorLookup& lookup, const uint8_t* const* sourceRows, uint8_t* const* targetRows, int width,
                    int height, int threads = 0);

}  // namespace zandrel
