/*
 * Builds each palette as a list of entries, computed or taken from fixed grey levels, and passes
 * it to CreatePalette. The halftone palette comes from the platform instead, and a null handle
 * there ends in the out-of-resources error.
 */
#include "colour/FixedPalettes.h"

#include <vector>

namespace zandrel {

namespace {

// Entry order follows the list, so a level's position is its palette index.
TPaletteHandle Greys(std::initializer_list<int> levels) {
    std::vector<TPaletteEntry> entries;
    for (const int v : levels)
        entries.push_back(
            {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v), PaletteNoCollapse});
    return CreatePalette(std::move(entries));
}

}  // namespace

TPaletteHandle MakeWebCubePalette() {
    std::vector<TPaletteEntry> entries;
    entries.reserve(216);
    // The nesting order fixes the index: r = 1, g = 2, b = 3 lands at 36 + 12 + 3 = 51 as (51,
    // 102, 153).
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                entries.push_back(
                    {static_cast<uint8_t>(51 * r), static_cast<uint8_t>(51 * g), static_cast<uint8_t>(51 * b), 0});
    return CreatePalette(std::move(entries));
}

TPaletteHandle MakeGray256Palette() {
    std::vector<TPaletteEntry> entries(256);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<uint8_t>(i);
        entries[static_cast<size_t>(i)] = {v, v, v, PaletteNoCollapse};
    }
    return CreatePalette(std::move(entries));
}

TPaletteHandle MakeBlackWhitePalette() { return Greys({0, 255}); }

TPaletteHandle MakeGray4Palette() { return Greys({0, 128, 192, 255}); }

TPaletteHandle MakeHalftonePalette() { return CheckGdiHandle(CreateHalftonePalette()); }

// The portable platform keeps no last-error code to describe the failure with.
void RaiseGdiError() { throw EOutOfResources("Out of system resources"); }

}  // namespace zandrel
