#include "frames/LZWSize.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "gif/GIFEncoder.h"
#include "gif/GIFInterlace.h"
#include "gif/GIFSparePool.h"

namespace zandrel {

namespace {

constexpr uint32_t FullTable = 4095;  // the free code at which the encoder clears instead of storing

uint32_t BaseCode(int minimumCodeSize) { return (1u << minimumCodeSize) + 2; }

// Codes the parse writes between clears, the one written on the full table included.
size_t CodesPerTable(int minimumCodeSize) { return FullTable + 1 - BaseCode(minimumCodeSize); }

// The encoder's string table as a parse walks it: each string's last extension looked up first, as
// the encoder looks it up, then the table; full, it is cleared as the encoder clears it.
class TParseTable {
public:
    explicit TParseTable(uint32_t base)
        : FTable(TSparePool<TLZWStringTable>::Take()), FSlots(FTable->Slots()), FBase(base), FFree(base) {}
    ~TParseTable() {
        FTable->SetUsedCount(FUsedCount);
        FTable->Clear();
        TSparePool<TLZWStringTable>::Give(std::move(FTable));
    }
    TParseTable(const TParseTable&) = delete;
    TParseTable& operator=(const TParseTable&) = delete;

    // The code of the string prefix + c, 0 when the table does not hold it.
    uint32_t Child(uint32_t prefix, uint32_t c) {
        const uint32_t recent = FLastChild[prefix];
        if ((recent >> 12) == c + 1) return recent & 0xFFF;
        const uint32_t entry = FSlots[Find(prefix << 8 | c)];
        if (entry == 0) return 0;
        FLastChild[prefix] = (c + 1) << 12 | (entry & 0xFFF);
        return entry & 0xFFF;
    }
    // After the encoder writes prefix: the string prefix + c stored, or on a full table a clear (which
    // the encoder writes as one more code). Answers the codes written.
    size_t Written(uint32_t prefix, uint32_t c) {
        if (FFree >= FullTable) {
            FTable->SetUsedCount(FUsedCount);
            FTable->Clear();
            FUsedCount = 0;
            FFree = FBase;
            std::fill(std::begin(FLastChild), std::end(FLastChild), 0u);
            return 2;
        }
        const uint32_t slot = Find(prefix << 8 | c);
        FSlots[slot] = (prefix << 8 | c) << 12 | FFree;
        FLastChild[prefix] = (c + 1) << 12 | FFree;
        FTable->UsedSlots()[FUsedCount++] = slot;
        ++FFree;
        return 1;
    }

private:
    uint32_t Find(uint32_t key) const {
        uint32_t slot = TLZWStringTable::Home(key), entry;
        while ((entry = FSlots[slot]) != 0 && (entry >> 12) != key) slot = (slot + 1) & TLZWStringTable::Mask;
        return slot;
    }

    std::unique_ptr<TLZWStringTable> FTable;
    uint32_t* FSlots;
    uint32_t FBase, FFree;
    uint32_t FUsedCount = 0;
    uint32_t FLastChild[4096] = {};
};

// The rows of an image in the order the encoder visits them.
std::vector<size_t> VisitedRows(size_t height, bool interlace) {
    std::vector<size_t> rows;
    rows.reserve(height);
    if (interlace) {
        for (const TGIFInterlacePass& pass : GIFInterlacePasses)
            for (size_t y = pass.Start; y < height; y += pass.Step) rows.push_back(y);
    } else {
        for (size_t y = 0; y < height; ++y) rows.push_back(y);
    }
    return rows;
}

}  // namespace

size_t LZWCodeCount(const uint8_t* pixels, int width, int height, bool interlace, int minimumCodeSize, size_t most) {
    if (pixels == nullptr || width <= 0 || height <= 0) return 2;
    const size_t w = size_t(width);
    TParseTable table(BaseCode(std::clamp(minimumCodeSize, 2, 8)));
    size_t codes = 3;  // the clear code, the last string and the end code
    uint32_t prefix = pixels[0];
    bool started = false;
    for (size_t y : VisitedRows(size_t(height), interlace)) {
        const uint8_t* p = pixels + y * w + (started ? 0 : 1);
        started = true;
        for (const uint8_t* end = pixels + y * w + w; p < end; ++p) {
            if (const uint32_t next = table.Child(prefix, *p); next != 0) {
                prefix = next;
                continue;
            }
            codes += table.Written(prefix, *p);
            prefix = *p;
            if (codes > most) return codes;
        }
    }
    return codes;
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
    const std::vector<size_t> rows = VisitedRows(size_t(height), interlace);
    TParseTable table(BaseCode(size));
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
            if (a != b) {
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
