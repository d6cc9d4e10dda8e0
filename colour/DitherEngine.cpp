/*
 * Holds the serpentine walk and the error-row storage the ditherers share: MapPixel looks a colour
 * up and steps the column, EndRow turns round at the row's end, and Rotate recycles the finished
 * error row.
 */
#include <utility>

#include "colour/Dithering.h"

namespace zandrel {

uint8_t TDitherEngine::MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                                uint8_t& outBlue) {
    const uint8_t index = FLookup->MatchColor(red, green, blue, outRed, outGreen, outBlue);
    StepColumn();
    return index;
}

void TDitherEngine::EndRow() {
    FDirection = -FDirection;
    FColumn = FDirection > 0 ? 0 : FWidth - 1;
}

TErrorRows::TErrorRows(int rows, int width, int margin)
    : FRows(static_cast<size_t>(rows) * 3,
            std::vector<int32_t>(static_cast<size_t>(width) + 2 * static_cast<size_t>(margin), 0)),
      FMargin(margin) {}

void TErrorRows::Rotate() {
    for (size_t c = 0; c < 3; ++c) {
        std::fill(FRows[c].begin(), FRows[c].end(), 0);
        // Swapping exchanges whole buffers, so no error is copied: rows 0, 1, 2 become 1, 2, 0.
        for (size_t r = 0; r + 3 + c < FRows.size(); r += 3) std::swap(FRows[r + c], FRows[r + 3 + c]);
    }
}

}  // namespace zandrel
