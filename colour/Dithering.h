#pragma once
// Ditherers: turn 24-bit pixels into palette indices through a colour lookup, row by row in serpentine
// order (left to right, then right to left). The error-diffusing ones spread the difference between the
// wanted and the obtained colour over pixels not yet visited; errors are kept multiplied by their
// kernel weights and divided once, when a pixel takes them up.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "colour/ColorLookup.h"

namespace zandrel {

class TDitherEngine : public TObject {
public:
    // The lookup must outlive the ditherer.
    TDitherEngine(int width, TColorLookup& lookup) : FLookup(&lookup), FWidth(width) {}
    const char* ClassName() const override { return "TDitherEngine"; }

    // Maps the pixel at the current column and moves to the next; the entry's colour goes out.
    virtual uint8_t MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                             uint8_t& outBlue);
    // After the last pixel of each row: turns round and goes to the start of the next row.
    virtual void EndRow();

    int Direction() const { return FDirection; }
    int Column() const { return FColumn; }
    int Width() const { return FWidth; }
    TColorLookup& Lookup() const { return *FLookup; }

protected:
    void StepColumn() { FColumn += FDirection; }

    int FDirection = 1;
    int FColumn = 0;
    TColorLookup* FLookup;  // not owned
    int FWidth;
};

// Error rows of one channel set (red, green, blue) for a kernel that reaches `margin` columns sideways:
// margin slots on both sides take the shares that fall outside the image, so no share needs a bounds test.
class TErrorRows {
public:
    TErrorRows(int rows, int width, int margin);
    // The slot of column x in row r of channel c.
    int32_t* At(int row, int channel, int x) {
        return FRows[static_cast<size_t>(row * 3 + channel)].data() + x + FMargin;
    }
    // Row 0 is done: clear it and move it to the bottom, every other row moving up one.
    void Rotate();

private:
    std::vector<std::vector<int32_t>> FRows;
    int FMargin;
};

// Value of a channel after taking up a stored error E with divisor D: rounded, truncating toward zero,
// then clamped to a byte.
inline uint8_t TakeUpError(uint8_t input, int32_t error, int32_t divisor) {
    const int32_t value = input + (error + divisor / 2) / divisor;
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

class TFloydSteinbergDitherer : public TDitherEngine {
public:
    TFloydSteinbergDitherer(int width, TColorLookup& lookup);
    const char* ClassName() const override { return "TFloydSteinbergDitherer"; }
    uint8_t MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                     uint8_t& outBlue) override;
    void EndRow() override;

private:
    // One row per channel: the sums carried down for the next row. Slot c + 1 is column c.
    std::array<std::vector<int32_t>, 3> FRows;
    // Per channel: the weight-7 error for the next pixel, the partial sum of the column one step ahead,
    // and the partial sum of the last pixel's column, which waits for its weight-3 share.
    std::array<int32_t, 3> FAhead{};
    std::array<int32_t, 3> FOneAhead{};
    std::array<int32_t, 3> FPending{};
};

// One share of an error: weight parts of it go to the pixel Row rows down and Column columns on in the
// direction of travel (negative: behind).
struct TKernelTap {
    int Row;
    int Column;
    int Weight;
};

// An error-diffusion kernel: its shares, their divisor, and how far it reaches down and sideways.
struct TDitherKernel {
    int Rows;
    int Margin;
    int Divisor;
    std::span<const TKernelTap> Taps;
};

// The ditherers whose error rows are whole buffers, each one kernel run by the same loop.
class TKernelDitherer : public TDitherEngine {
public:
    TKernelDitherer(int width, TColorLookup& lookup, const TDitherKernel& kernel);
    uint8_t MapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                     uint8_t& outBlue) override;
    void EndRow() override;

private:
    const TDitherKernel& FKernel;
    TErrorRows FRows;
};

class TStuckiDitherer : public TKernelDitherer {
public:
    TStuckiDitherer(int width, TColorLookup& lookup);
    const char* ClassName() const override { return "TStuckiDitherer"; }
};

class TSierraDitherer : public TKernelDitherer {
public:
    TSierraDitherer(int width, TColorLookup& lookup);
    const char* ClassName() const override { return "TSierraDitherer"; }
};

class TJaJuNiDitherer : public TKernelDitherer {
public:
    TJaJuNiDitherer(int width, TColorLookup& lookup);
    const char* ClassName() const override { return "TJaJuNiDitherer"; }
};

// Stevenson-Arce: seven columns, four rows.
class TSteveArcheDitherer : public TKernelDitherer {
public:
    TSteveArcheDitherer(int width, TColorLookup& lookup);
    const char* ClassName() const override { return "TSteveArcheDitherer"; }
};

class TBurkesDitherer : public TKernelDitherer {
public:
    TBurkesDitherer(int width, TColorLookup& lookup);
    const char* ClassName() const override { return "TBurkesDitherer"; }
};

}  // namespace zandrel
