#include <vector>

#include "colour/ColorQuantizer.h"
#include "colour/ColorReduction.h"
#include "colour/DIB.h"

namespace zandrel {

TPaletteHandle MakeOctreePalette(TDIBReader& reader, int colors, int colorBits, bool withSystemColors,
                                 std::span<uint8_t> scratch) {
    // A palette holds 1 to 256 colours.
    colors = colors < 1 ? 1 : colors > 256 ? 256 : colors;
    int first = 0;
    std::vector<TPaletteEntry> entries(static_cast<size_t>(colors));
    if (withSystemColors) {
        const auto& stock = StockDefaultPaletteEntries();
        entries.assign(256, TPaletteEntry{});
        for (size_t i = 0; i < 10; ++i) {
            entries[i] = stock[i];
            entries[246 + i] = stock[10 + i];
        }
        first = 10;
        colors = 236;
    }
    uint8_t table[256][4] = {};
    int leaves;
    {
        TColorQuantizer quantizer(colors, colorBits);
        quantizer.ScanImage(reader, 0, scratch);
        leaves = quantizer.ReadColorTable(table);
    }
    for (int i = 0; i < colors; ++i) {
        // Slots past the last leaf repeat it: an earlier equal entry always wins a lookup, so no pixel is
        // ever given a colour that is not in the image.
        const uint8_t* e = table[i < leaves ? i : (leaves > 0 ? leaves - 1 : 0)];
        entries[static_cast<size_t>(first + i)] = {e[2], e[1], e[0], 0};
    }
    return CreatePalette(std::move(entries));
}

TPaletteHandle MakeOctreePaletteForBitmap(TBitmap& bitmap, int colors, int colorBits, bool withSystemColors,
                                          std::span<uint8_t> scratch) {
    TDIBReader reader(bitmap, pf24bit);
    return MakeOctreePalette(reader, colors, colorBits, withSystemColors, scratch);
}

}  // namespace zandrel
