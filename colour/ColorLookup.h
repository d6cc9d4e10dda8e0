#pragma once
// Colour lookups: which palette entry represents a 24-bit colour, and that entry's colour, which the
// ditherers need to measure their error.
#include <array>
#include <cstdint>

#include "platform/Palette.h"

namespace zandrel {

class TColorLookup : public TObject {
public:
    explicit TColorLookup(const TPaletteHandle& palette) {}
    const char* ClassName() const override { return "TColorLookup"; }

    // The entry for the colour; the entry's own colour goes to the out-parameters.
    virtual uint8_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                               uint8_t& outBlue) = 0;

    // The number of colours the lookup can answer; 0 makes it unusable.
    int ColorCount = 0;
};

// Any palette, searched by the smallest sum of component differences. Answers are cached per cell of 5
// bits a component: the first colour to reach a cell decides the answer for every later one.
class TFastColorLookup : public TColorLookup {
public:
    explicit TFastColorLookup(const TPaletteHandle& palette);
    const char* ClassName() const override { return "TFastColorLookup"; }

    uint8_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                       uint8_t& outBlue) override {
        const uint8_t index = MatchIndex(red, green, blue);
        const TPaletteEntry& e = FEntries[index];
        outRed = e.peRed;
        outGreen = e.peGreen;
        outBlue = e.peBlue;
        return index;
    }

    // MatchColor without the entry's colour, for callers that diffuse no error.
    uint8_t MatchIndex(uint8_t red, uint8_t green, uint8_t blue) {
        const int cell = (red >> 3) | ((green >> 3) << 5) | ((blue >> 3) << 10);
        const int16_t cached = FInverse[static_cast<size_t>(cell)];
        if (cached >= 0) return static_cast<uint8_t>(cached);
        return Search(cell, red, green, blue);
    }

    const TPaletteEntry& Entry(int index) const { return FEntries[static_cast<size_t>(index)]; }

    // The cells of the cache, for mapping on several threads: whether a cell holds its answer, the
    // answer for a colour of the cell (which settles the cell; threads may settle different cells at
    // once), and a settled cell's answer.
    static constexpr int CellCount = 32768;
    bool Answered(int cell) const { return FInverse[static_cast<size_t>(cell)] >= 0; }
    uint8_t Answer(int cell, uint8_t red, uint8_t green, uint8_t blue) { return Search(cell, red, green, blue); }
    uint8_t AnsweredIndex(int cell) const { return static_cast<uint8_t>(FInverse[static_cast<size_t>(cell)]); }

private:
    uint8_t Search(int cell, uint8_t red, uint8_t green, uint8_t blue);

    std::array<TPaletteEntry, 256> FEntries{};
    std::array<int16_t, CellCount> FInverse;
};

// The 216-colour cube of MakeWebCubePalette, red slowest.
class TNetscapeColorLookup : public TColorLookup {
public:
    explicit TNetscapeColorLookup(const TPaletteHandle& palette) : TColorLookup(palette) { ColorCount = 216; }
    const char* ClassName() const override { return "TNetscapeColorLookup"; }
    uint8_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                       uint8_t& outBlue) override;
};

// The 256 greys of MakeGray256Palette.
class TGrayScaleLookup : public TColorLookup {
public:
    explicit TGrayScaleLookup(const TPaletteHandle& palette) : TColorLookup(palette) { ColorCount = 256; }
    const char* ClassName() const override { return "TGrayScaleLookup"; }
    uint8_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                       uint8_t& outBlue) override;
};

// Black and white, as MakeBlackWhitePalette orders them.
class TMonochromeLookup : public TColorLookup {
public:
    explicit TMonochromeLookup(const TPaletteHandle& palette) : TColorLookup(palette) { ColorCount = 2; }
    const char* ClassName() const override { return "TMonochromeLookup"; }
    uint8_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                       uint8_t& outBlue) override;
};

}  // namespace zandrel
