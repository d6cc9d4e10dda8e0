// The ditherers whose error rows are whole buffers: Stucki, Sierra, Jarvis-Judice-Ninke (five columns,
// three rows), Stevenson-Arce and Burkes.
#include "colour/Dithering.h"

namespace {

// Takes up the error of row 0 at the current column, maps the pixel and answers the three errors.
template <class Engine>
uint8_t TakeUpAndMap(Engine& engine, TErrorRows& rows, int column, int divisor, const uint8_t (&in)[3],
                     int32_t (&error)[3], uint8_t& outRed, uint8_t& outGreen, uint8_t& outBlue) {
    uint8_t value[3];
    for (int c = 0; c < 3; ++c) value[c] = TakeUpError(in[c], *rows.At(0, c, column), divisor);
    const uint8_t index = engine.TDitherEngine::MapPixel(value[0], value[1], value[2], outRed, outGreen, outBlue);
    const uint8_t out[3] = {outRed, outGreen, outBlue};
    for (int c = 0; c < 3; ++c) error[c] = value[c] - out[c];
    return index;
}

}  // namespace

T5by3Ditherer::T5by3Ditherer(int width, TColorLookup& lookup, int divisor)
    : TDitherEngine(width, lookup), FRows(3, width, 2), FDirection2(2 * FDirection), FDivisor(divisor) {}

uint8_t T5by3Ditherer::MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                                uint8_t& outBlue) {
    const int x = FColumn;
    int32_t error[3];
    const uint8_t index = TakeUpAndMap(*this, FRows, x, FDivisor, {red, green, blue}, error, outRed, outGreen, outBlue);
    for (int c = 0; c < 3; ++c)
        if (error[c] != 0) Spread(FRows.At(0, c, x), FRows.At(1, c, x), FRows.At(2, c, x), error[c]);
    return index;
}

void T5by3Ditherer::EndRow() {
    FRows.Rotate();
    TDitherEngine::EndRow();
    FDirection2 = 2 * FDirection;
}

void TStuckiDitherer::Spread(int32_t* row0, int32_t* row1, int32_t* row2, int32_t e) {
    const int d = FDirection, d2 = FDirection2;
    row0[d] += 8 * e;
    row0[d2] += 4 * e;
    row1[-d2] += 2 * e;
    row1[-d] += 4 * e;
    row1[0] += 8 * e;
    row1[d] += 4 * e;
    row1[d2] += 2 * e;
    row2[-d2] += e;
    row2[-d] += 2 * e;
    row2[0] += 4 * e;
    row2[d] += 2 * e;
    row2[d2] += e;
}

void TSierraDitherer::Spread(int32_t* row0, int32_t* row1, int32_t* row2, int32_t e) {
    const int d = FDirection, d2 = FDirection2;
    row0[d] += 5 * e;
    row0[d2] += 3 * e;
    row1[-d2] += 2 * e;
    row1[-d] += 4 * e;
    row1[0] += 5 * e;
    row1[d] += 4 * e;
    row1[d2] += 2 * e;
    row2[-d] += 2 * e;
    row2[0] += 3 * e;
    row2[d] += 2 * e;
}

void TJaJuNiDitherer::Spread(int32_t* row0, int32_t* row1, int32_t* row2, int32_t e) {
    const int d = FDirection, d2 = FDirection2;
    row0[d] += 7 * e;
    row0[d2] += 5 * e;
    row1[-d2] += 3 * e;
    row1[-d] += 5 * e;
    row1[0] += 7 * e;
    row1[d] += 5 * e;
    row1[d2] += 3 * e;
    row2[-d2] += e;
    row2[-d] += 3 * e;
    row2[0] += 5 * e;
    row2[d] += 3 * e;
    row2[d2] += e;
}

TSteveArcheDitherer::TSteveArcheDitherer(int width, TColorLookup& lookup)
    : TDitherEngine(width, lookup), FRows(4, width, 3), FDirection2(2 * FDirection), FDirection3(3 * FDirection) {}

uint8_t TSteveArcheDitherer::MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                                      uint8_t& outBlue) {
    const int x = FColumn;
    const int d = FDirection, d2 = FDirection2, d3 = FDirection3;
    int32_t error[3];
    const uint8_t index = TakeUpAndMap(*this, FRows, x, 200, {red, green, blue}, error, outRed, outGreen, outBlue);
    for (int c = 0; c < 3; ++c) {
        const int32_t e = error[c];
        if (e == 0) continue;
        int32_t* row0 = FRows.At(0, c, x);
        int32_t* row1 = FRows.At(1, c, x);
        int32_t* row2 = FRows.At(2, c, x);
        int32_t* row3 = FRows.At(3, c, x);
        row0[d2] += 32 * e;
        row1[-d3] += 12 * e;
        row1[-d] += 26 * e;
        row1[d] += 30 * e;
        row1[d3] += 16 * e;
        row2[-d2] += 12 * e;
        row2[0] += 26 * e;
        row2[d2] += 12 * e;
        row3[-d3] += 5 * e;
        row3[-d] += 12 * e;
        row3[d] += 12 * e;
        row3[d3] += 5 * e;
    }
    return index;
}

void TSteveArcheDitherer::EndRow() {
    FRows.Rotate();
    TDitherEngine::EndRow();
    FDirection2 = 2 * FDirection;
    FDirection3 = 3 * FDirection;
}

TBurkesDitherer::TBurkesDitherer(int width, TColorLookup& lookup)
    : TDitherEngine(width, lookup), FRows(2, width, 2), FDirection2(2 * FDirection) {}

uint8_t TBurkesDitherer::MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                                  uint8_t& outBlue) {
    const int x = FColumn;
    const int d = FDirection, d2 = FDirection2;
    int32_t error[3];
    const uint8_t index = TakeUpAndMap(*this, FRows, x, 32, {red, green, blue}, error, outRed, outGreen, outBlue);
    for (int c = 0; c < 3; ++c) {
        const int32_t e = error[c];
        if (e == 0) continue;
        int32_t* row0 = FRows.At(0, c, x);
        int32_t* row1 = FRows.At(1, c, x);
        row0[d] += 8 * e;
        row0[d2] += 4 * e;
        row1[-d2] += 2 * e;
        row1[-d] += 4 * e;
        row1[0] += 8 * e;
        row1[d] += 4 * e;
        row1[d2] += 2 * e;
    }
    return index;
}

void TBurkesDitherer::EndRow() {
    FRows.Rotate();
    TDitherEngine::EndRow();
    FDirection2 = 2 * FDirection;
}
