/*
 * Builds the palette by counting in base 6, so that levels r, g and b land at index 36r + 6g + b.
 */
#include "gif/GIFWebPalette.h"

TPaletteHandle CreateWebCubePalette() {
    std::vector<TPaletteEntry> entries;
    entries.reserve(216);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                entries.push_back(
                    {static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51), static_cast<uint8_t>(b * 51), 0});
    return CreatePalette(std::move(entries));
}
