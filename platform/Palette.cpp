/*
 * Builds palettes as shared handles and supplies two fixed ones, the 20 stock colours and a
 * 256-entry halftone palette made from them. Each call that returns a handle makes a fresh object,
 * so changing one palette leaves the others and the stock table untouched.
 */
#include "platform/Palette.h"

namespace zandrel {

TPaletteHandle CreatePalette(std::vector<TPaletteEntry> entries) {
    return std::make_shared<TPalette>(std::move(entries));
}

const std::array<TPaletteEntry, 20>& StockDefaultPaletteEntries() {
    static const std::array<TPaletteEntry, 20> entries = {{
        {0x00, 0x00, 0x00, 0}, {0x80, 0x00, 0x00, 0}, {0x00, 0x80, 0x00, 0}, {0x80, 0x80, 0x00, 0},
        {0x00, 0x00, 0x80, 0}, {0x80, 0x00, 0x80, 0}, {0x00, 0x80, 0x80, 0}, {0xC0, 0xC0, 0xC0, 0},
        {0xC0, 0xDC, 0xC0, 0}, {0xA6, 0xCA, 0xF0, 0}, {0xFF, 0xFB, 0xF0, 0}, {0xA0, 0xA0, 0xA4, 0},
        {0x80, 0x80, 0x80, 0}, {0xFF, 0x00, 0x00, 0}, {0x00, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0x00, 0},
        {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0xFF, 0}, {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0},
    }};
    return entries;
}

TPaletteHandle StockDefaultPalette() {
    const auto& stock = StockDefaultPaletteEntries();
    return CreatePalette(std::vector<TPaletteEntry>(stock.begin(), stock.end()));
}

TPaletteHandle CreateHalftonePalette() {
    std::vector<TPaletteEntry> entries;
    entries.reserve(256);
    const auto& stock = StockDefaultPaletteEntries();
    for (int i = 0; i < 10; ++i) entries.push_back(stock[static_cast<size_t>(i)]);
    // Cube colours sit at entry 10 + 36r + 6g + b, and 51 is 255 / 5, so six steps span 0 to 255.
    // For r 1, g 2, b 3 that is entry 61, (51, 102, 153).
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b)
                entries.push_back(
                    {static_cast<uint8_t>(r * 51), static_cast<uint8_t>(g * 51), static_cast<uint8_t>(b * 51), 0});
    // Twenty greys between the cube's steps fill the slots up to the light system colours.
    for (int i = 1; i <= 20; ++i) {
        // Runs from 12 at i = 1 to 242 at i = 20, missing black, white and the cube's own greys.
        const auto v = static_cast<uint8_t>(i * 255 / 21);
        entries.push_back({v, v, v, 0});
    }
    // The 10 + 216 + 20 entries before these put them at 246 to 255.
    for (int i = 10; i < 20; ++i) entries.push_back(stock[static_cast<size_t>(i)]);
    return CreatePalette(std::move(entries));
}

}  // namespace zandrel
