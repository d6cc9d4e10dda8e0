#include "colour/Dithering.h"

namespace zandrel {

TFloydSteinbergDitherer::TFloydSteinbergDitherer(int width, TColorLookup& lookup) : TDitherEngine(width, lookup) {
    for (auto& row : FRows) row.assign(static_cast<size_t>(width) + 2, 0);
}

uint8_t TFloydSteinbergDitherer::MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                                          uint8_t& outBlue) {
    const int d = FDirection;
    const size_t slot = static_cast<size_t>(FColumn + 1);
    const uint8_t in[3] = {red, green, blue};
    uint8_t value[3];
    for (int c = 0; c < 3; ++c) value[c] = TakeUpError(in[c], FRows[c][slot] + FAhead[c], 16);
    const uint8_t index = TDitherEngine::MapPixel(value[0], value[1], value[2], outRed, outGreen, outBlue);
    const uint8_t out[3] = {outRed, outGreen, outBlue};
    for (int c = 0; c < 3; ++c) {
        const int32_t e = value[c] - out[c];
        // The column behind gets its last share (3e); this column waits for the next pixel's 3e.
        FRows[c][slot - d] = FPending[c] + 3 * e;
        FPending[c] = FOneAhead[c] + 5 * e;
        FOneAhead[c] = e;
        FAhead[c] = 7 * e;
    }
    return index;
}

void TFloydSteinbergDitherer::EndRow() {
    // The last pixel's column is one step behind the column; the share beyond the row is dropped.
    const size_t last = static_cast<size_t>(FColumn - FDirection + 1);
    for (int c = 0; c < 3; ++c) {
        FRows[c][last] = FPending[c];
        FAhead[c] = FOneAhead[c] = FPending[c] = 0;
    }
    TDitherEngine::EndRow();
}

}  // namespace zandrel
