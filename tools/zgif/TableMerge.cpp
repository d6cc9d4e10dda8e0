/*
 * Counts the distinct colours a document's pixels really show, to tell whether one table could
 * hold them. Each frame marks the indexes its pixels use, the marked entries are packed into
 * integers, and one sort over all frames removes the repeats. Empty frames and frames without
 * table entries add nothing.
 */
#include "tools/zgif/TableMerge.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "frames/GIFImage.h"

namespace zandrel {

TTableMergeCheck CheckTableMerge(TGIFImage& document) {
    TTableMergeCheck check;
    std::vector<uint32_t> colors;
    TGIFImageList& frames = document.Images();
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage& frame = *frames.Frame(i);
        if (frame.Empty()) continue;
        TGIFColorMap& table = frame.ActiveColorTable();
        const int count = table.EntryCount();
        if (count == 0) continue;
        TGIFGraphicControlExtension* control = frame.ControlExtension();
        const int transparent = frame.Transparent() && control ? control->TransparentIndex() : -1;
        bool used[256] = {};
        const uint8_t* pixels = frame.Pixels();
        for (uint64_t p = 0; p < frame.DataSize(); ++p) used[pixels[p]] = true;
        // The mark is cleared before indexes past the table are folded into entry 0; otherwise a
        // transparent index out there would count as the first colour.
        if (transparent >= 0 && used[transparent]) {
            check.NeedsTransparent = true;
            used[transparent] = false;
        }
        // The merge shows an index past the table as the table's first colour.
        for (int value = count; value < 256; ++value) used[0] = used[0] || used[value];
        const uint8_t* entries = table.Entries();
        for (int value = 0; value < count; ++value)
            if (used[value])
                colors.push_back(entries[3 * value] | (entries[3 * value + 1] << 8) |
                                 (static_cast<uint32_t>(entries[3 * value + 2]) << 16));
    }
    // std::unique drops only neighbours that are equal, so equal colours must first be brought
    // together.
    std::sort(colors.begin(), colors.end());
    check.Colors = static_cast<int>(std::unique(colors.begin(), colors.end()) - colors.begin());
    return check;
}

}  // namespace zandrel
