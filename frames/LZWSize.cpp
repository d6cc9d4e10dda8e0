#include "frames/LZWSize.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "gif/GIFInterlace.h"
#include "gif/LZWStringTable.h"

namespace zandrel {

namespace {

constexpr uint32_t FullTable = 4095;  // the free code at which the encoder clears instead of storing

uint32_t BaseCode(int minimumCodeSize) { return (1u << minimumCodeSize) + 2; }

// Codes the parse writes between clears, the one written on the full table included.
size_t CodesPerTable(int minimumCodeSize) { return FullTable + 1 - BaseCode(minimumCodeSize); }

}  // namespace

size_t LZWCodeCount(const uint8_t* pixels, int width, int height, bool interlace, int minimumCodeSize, size_t most) {
    if (pixels == nullptr || width <= 0 || height <= 0) return 2;
    const size_t w = size_t(width), h = size_t(height);
    // The encoder's own parse, its codes counted instead of packed; interlaced, row by row in the
    // order the encoder visits them.
    TLZWParser parser(1u << std::clamp(minimumCodeSize, 2, 8), pixels[0], true);
    uint16_t codes[TLZWParser::RunPixels];
    size_t count = 3;  // the clear code, the last string and the end code
    const auto parse = [&](const uint8_t* p, const uint8_t* end) {
        while (p < end) {
            bool cleared;
            count += size_t(parser.Parse(p, end, codes, cleared) - codes) + cleared;
            if (count > most) return false;
        }
        return true;
    };
    if (!interlace) {
        parse(pixels + 1, pixels + w * h);
        return count;
    }
    bool started = false;
    for (size_t y : GIFRowsInDataOrder(h, true)) {
        const uint8_t* row = pixels + y * w;
        if (!parse(row + (started ? 0 : 1), row + w)) break;
        started = true;
    }
    return count;
}

int64_t LZWDataBytes(size_t codes, int minimumCodeSize) {
    const int size = std::clamp(minimumCodeSize, 2, 8);
    const int initial = size + 1;
    const uint32_t base = BaseCode(size);
    int64_t bits = initial;  // the end code alone, for an image without pixels
    if (codes > 2) {
        bits = 0;
        // The codes of the parse, each table's last one written on the full table and followed by a
        // clear: codes = written + clears after full tables + 3.
        const size_t perTable = CodesPerTable(size);
        const size_t written = codes - 3 - (codes - 3) / (perTable + 1);
        bits += initial;  // the clear code that starts the data
        size_t left = written;
        uint32_t freeEntry = base;
        int width = initial;
        while (left > 0) {
            if (freeEntry >= FullTable) {
                // The code written on the full table and the clear after it, both at 12 bits.
                bits += 2 * width;
                --left;
                freeEntry = base;
                width = initial;
                continue;
            }
            // The width grows after the code written when the free code is 1 << width.
            const uint32_t limit = width == 12 ? FullTable : std::min<uint32_t>(FullTable, (1u << width) + 1);
            const size_t n = std::min<size_t>(left, limit - freeEntry);
            bits += int64_t(n) * width;
            freeEntry += uint32_t(n);
            left -= n;
            if (width < 12 && freeEntry > (1u << width)) ++width;
        }
        bits += width;  // the last string
        // Written by the encoder's own step, which widens one code earlier than its inner loop.
        if (width < 12 && freeEntry > (1u << width) - 1) ++width;
        bits += width;  // the end code
    }
    const int64_t bytes = (bits + 7) / 8;
    return 1 + bytes + (bytes + 254) / 255 + 1;
}

bool LZWCountHolds(size_t codes, int countedAt, int minimumCodeSize) {
    const int from = std::clamp(countedAt, 2, 8), to = std::clamp(minimumCodeSize, 2, 8);
    if (from == to) return true;
    // Without a full table the count is the strings the pixels make, whatever the table's room.
    return codes < 3 + CodesPerTable(std::max(from, to));
}

size_t ContinueLZWStrings(uint8_t* pixels, const uint8_t* alternatives, int width, int height, bool interlace,
                          int minimumCodeSize, size_t most) {
    if (pixels == nullptr || width <= 0 || height <= 0) return 2;
    const int size = std::clamp(minimumCodeSize, 2, 8);
    const uint32_t limit = 1u << size;
    const size_t w = size_t(width);
    const std::vector<size_t> rows = GIFRowsInDataOrder(size_t(height), interlace);
    TLZWStringTable table(limit);
    size_t codes = 3;  // the clear code, the last string and the end code
    uint32_t prefix = 0;
    uint8_t previous = 0;
    bool started = false;
    for (size_t y : rows)
        for (size_t x = 0; x < w; ++x) {
            uint8_t& pixel = pixels[y * w + x];
            uint8_t a = pixel, b = alternatives ? alternatives[y * w + x] : a;
            if (b >= limit) b = a;
            if (a >= limit) a = b;
            if (!started) {
                started = true;
                prefix = previous = pixel = a;
                continue;
            }
            uint32_t c = a, next = table.Child(prefix, a);
            // Where a continues and b would not go on the run, a stays whatever b's string: b's
            // search is spared.
            if (a != b && (next == 0 || b == previous)) {
                const uint32_t other = table.Child(prefix, b);
                // Both or neither continue: the run goes on where it can.
                if ((next == 0) == (other == 0) ? b == previous : other != 0) {
                    c = b;
                    next = other;
                }
            }
            previous = pixel = uint8_t(c);
            if (next != 0) {
                prefix = next;
                continue;
            }
            codes += table.Written(prefix, c);
            prefix = c;
            if (codes > most) return codes;
        }
    return codes;
}

}  // namespace zandrel
