// The ditherers whose error rows are whole buffers: Stucki, Sierra, Jarvis-Judice-Ninke (five columns,
// three rows), Stevenson-Arce (seven columns, four rows) and Burkes (five columns, two rows).
#include "colour/Dithering.h"

namespace zandrel {

namespace {

// The weights of a table must add up to its kernel's divisor, or dithering would brighten or
// darken the image: here 12 + 20 + 10 = 42. Taps in row 0 must have positive columns, since those
// behind are already mapped.
constexpr TKernelTap StuckiTaps[] = {
    {0, 1, 8},  {0, 2, 4},                                    //
    {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},  //
    {2, -2, 1}, {2, -1, 2}, {2, 0, 4}, {2, 1, 2}, {2, 2, 1},  //
};
constexpr TKernelTap SierraTaps[] = {
    {0, 1, 5},  {0, 2, 3},                                    //
    {1, -2, 2}, {1, -1, 4}, {1, 0, 5}, {1, 1, 4}, {1, 2, 2},  //
    {2, -1, 2}, {2, 0, 3},  {2, 1, 2},                        //
};
constexpr TKernelTap JarvisJudiceNinkeTaps[] = {
    {0, 1, 7},  {0, 2, 5},                                    //
    {1, -2, 3}, {1, -1, 5}, {1, 0, 7}, {1, 1, 5}, {1, 2, 3},  //
    {2, -2, 1}, {2, -1, 3}, {2, 0, 5}, {2, 1, 3}, {2, 2, 1},  //
};
constexpr TKernelTap StevensonArceTaps[] = {
    {0, 2, 32},                                        //
    {1, -3, 12}, {1, -1, 26}, {1, 1, 30}, {1, 3, 16},  //
    {2, -2, 12}, {2, 0, 26},  {2, 2, 12},              //
    {3, -3, 5},  {3, -1, 12}, {3, 1, 12}, {3, 3, 5},   //
};
constexpr TKernelTap BurkesTaps[] = {
    {0, 1, 8},  {0, 2, 4},                                    //
    {1, -2, 2}, {1, -1, 4}, {1, 0, 8}, {1, 1, 4}, {1, 2, 2},  //
};

// Rows is one more than the largest tap row and Margin the largest sideways reach; smaller values
// would let a share land outside the error buffers.
const TDitherKernel Stucki{3, 2, 42, StuckiTaps};
const TDitherKernel Sierra{3, 2, 32, SierraTaps};
const TDitherKernel JarvisJudiceNinke{3, 2, 48, JarvisJudiceNinkeTaps};
const TDitherKernel StevensonArce{4, 3, 200, StevensonArceTaps};
const TDitherKernel Burkes{2, 2, 32, BurkesTaps};

}  // namespace

// The kernel is kept by reference and must outlive the ditherer; the constants above do.
TKernelDitherer::TKernelDitherer(int width, TColorLookup& lookup, const TDitherKernel& kernel)
    : TDitherEngine(width, lookup), FKernel(kernel), FRows(kernel.Rows, width, kernel.Margin) {}

uint8_t TKernelDitherer::MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                                  uint8_t& outBlue) {
    // Taken before the base MapPixel steps FColumn, because the errors below belong around this
    // pixel.
    const int x = FColumn;
    const uint8_t in[3] = {red, green, blue};
    uint8_t value[3];
    for (int c = 0; c < 3; ++c) value[c] = TakeUpError(in[c], *FRows.At(0, c, x), FKernel.Divisor);
    const uint8_t index = TDitherEngine::MapPixel(value[0], value[1], value[2], outRed, outGreen, outBlue);
    const uint8_t out[3] = {outRed, outGreen, outBlue};
    for (int c = 0; c < 3; ++c) {
        // Measured from the clamped value, so what clamping cut off is not passed on. With Stucki,
        // 100 mapped to 128 gives e = -28, and the next pixel's slot receives 8 * -28 = -224.
        const int32_t e = value[c] - out[c];
        if (e == 0) continue;
        // Multiplying by the direction mirrors the kernel on rows that run right to left. At
        // column 0 going right, a tap 3 behind lands in the first margin slot.
        for (const TKernelTap& tap : FKernel.Taps) FRows.At(tap.Row, c, x)[tap.Column * FDirection] += tap.Weight * e;
    }
    return index;
}

void TKernelDitherer::EndRow() {
    // The sums gathered in row 1 become the row 0 that the next image row takes up.
    FRows.Rotate();
    TDitherEngine::EndRow();
}

TStuckiDitherer::TStuckiDitherer(int width, TColorLookup& lookup) : TKernelDitherer(width, lookup, Stucki) {}
TSierraDitherer::TSierraDitherer(int width, TColorLookup& lookup) : TKernelDitherer(width, lookup, Sierra) {}
TJaJuNiDitherer::TJaJuNiDitherer(int width, TColorLookup& lookup) : TKernelDitherer(width, lookup, JarvisJudiceNinke) {}
TSteveArcheDitherer::TSteveArcheDitherer(int width, TColorLookup& lookup)
    : TKernelDitherer(width, lookup, StevensonArce) {}
TBurkesDitherer::TBurkesDitherer(int width, TColorLookup& lookup) : TKernelDitherer(width, lookup, Burkes) {}

}  // namespace zandrel
