/*
 * Matches 24-bit colours to palette entries, by a cached search for an arbitrary palette and by
 * arithmetic for the three fixed ones. The search keeps a table of 32768 cells in which -1 marks a
 * cell still unanswered; the constructor seeds it from the palette and Search fills in the rest on
 * demand. The arithmetic lookups depend on nothing but the colour passed in.
 */
#include "colour/ColorLookup.h"

#include <cstdlib>

namespace zandrel {

TFastColorLookup::TFastColorLookup(const TPaletteHandle& palette) : TColorLookup(palette) {
    FInverse.fill(-1);
    if (!palette) return;
    ColorCount = palette->Count() < 256 ? palette->Count() : 256;
    for (int i = 0; i < ColorCount; ++i) {
        const TPaletteEntry& e = palette->Entries[static_cast<size_t>(i)];
        FEntries[static_cast<size_t>(i)] = e;
        const int cell = (e.peRed >> 3) | ((e.peGreen >> 3) << 5) | ((e.peBlue >> 3) << 10);
        // The first entry in a cell keeps it, so MatchIndex passes over a later entry of the same
        // cell even for its exact colour.
        if (FInverse[static_cast<size_t>(cell)] < 0) FInverse[static_cast<size_t>(cell)] = static_cast<int16_t>(i);
    }
}

uint8_t TFastColorLookup::Search(int cell, uint8_t red, uint8_t green, uint8_t blue) {
    int best = 0;
    int bestDistance = 0x30000;
    for (int i = 0; i < ColorCount; ++i) {
        const TPaletteEntry& e = FEntries[static_cast<size_t>(i)];
        const int distance = std::abs(red - e.peRed) + std::abs(green - e.peGreen) + std::abs(blue - e.peBlue);
        // Strictly less, so a tie goes to the lower index.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    FInverse[static_cast<size_t>(cell)] = static_cast<int16_t>(best);
    return static_cast<uint8_t>(best);
}

uint8_t TNetscapeColorLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                                         uint8_t& outBlue) {
    // Components 48 to 98 give step 1: 47 falls to 0, 48 rises to 51.
    const int r = (red + 3) / 51, g = (green + 3) / 51, b = (blue + 3) / 51;
    outRed = static_cast<uint8_t>(51 * r);
    outGreen = static_cast<uint8_t>(51 * g);
    outBlue = static_cast<uint8_t>(51 * b);
    return static_cast<uint8_t>(36 * r + 6 * g + b);
}

uint8_t TGrayScaleLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                                     uint8_t& outBlue) {
    // The weights add up to 256, so white stays 255.
    const auto y = static_cast<uint8_t>((77 * red + 150 * green + 29 * blue) >> 8);
    outRed = outGreen = outBlue = y;
    return y;
}

uint8_t TMonochromeLookup::MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                                      uint8_t& outBlue) {
    // 32512 is 127 * 256: grey 127 turns black, grey 128 white.
    const bool white = 77 * red + 150 * green + 29 * blue > 32512;
    outRed = outGreen = outBlue = white ? 255 : 0;
    return white ? 1 : 0;
}

}  // namespace zandrel
