#pragma once
// Logical palettes and the platform's two fixed palettes. The fixed tables are ours, so that output is
// the same on every build whatever the display.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Types.h"

namespace zandrel {

struct TPaletteEntry {
    uint8_t peRed = 0;
    uint8_t peGreen = 0;
    uint8_t peBlue = 0;
    uint8_t peFlags = 0;
    friend bool operator==(const TPaletteEntry&, const TPaletteEntry&) = default;
};

class TPalette {
public:
    TPalette() = default;
    explicit TPalette(std::vector<TPaletteEntry> entries) : Entries(std::move(entries)) {}

    uint16_t Version = 0x300;
    std::vector<TPaletteEntry> Entries;

    int Count() const { return static_cast<int>(Entries.size()); }
    TColor ColorOf(int index) const {
        const TPaletteEntry& e = Entries[static_cast<size_t>(index)];
        return RGBColor(e.peRed, e.peGreen, e.peBlue);
    }
    friend bool operator==(const TPalette&, const TPalette&) = default;
};

// A palette handle: shared so a bitmap and its document can hold the same palette; none is nullptr.
using TPaletteHandle = std::shared_ptr<TPalette>;

TPaletteHandle CreatePalette(std::vector<TPaletteEntry> entries);
// The 20 static system colours: entries 0-9 are the dark half, 10-19 the light half.
const std::array<TPaletteEntry, 20>& StockDefaultPaletteEntries();
TPaletteHandle StockDefaultPalette();
// The halftone palette: the 20 system colours at 0-9 and 246-255, a 6x6x6 colour cube and greys between.
TPaletteHandle CreateHalftonePalette();

}  // namespace zandrel
