#include "frames/LZWSize.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "gif/GIFEncoder.h"
#include "gif/GIFInterlace.h"
#include "gif/GIFSparePool.h"

namespace {

constexpr uint32_t FullTable = 4095;  // the free code at which the encoder clears instead of storing

uint32_t BaseCode(int minimumCodeSize) { return (1u << minimumCodeSize) + 2; }

// Codes the parse writes between clears, the one written on the full table included.
size_t CodesPerTable(int minimumCodeSize) { return FullTable + 1 - BaseCode(minimumCodeSize); }

}  // namespace

size_t LZWCodeCount(const uint8_t* pixels, int width, int height, bool interlace, int minimumCodeSize) {
    if (pixels == nullptr || width <= 0 || height <= 0) return 2;
    const uint32_t base = BaseCode(std::clamp(minimumCodeSize, 2, 8));
    const size_t w = size_t(width), h = size_t(height);
    std::unique_ptr<TLZWStringTable> table = TSparePool<TLZWStringTable>::Take();
    uint32_t* const slots = table->Slots();
    uint32_t* const used = table->UsedSlots();
    uint32_t usedCount = 0;
    // As in the encoder, runs find each string's last extension in a small table first.
    uint32_t lastChild[4096] = {};
    uint32_t freeEntry = base;
    size_t codes = 3;  // the clear code, the last string and the end code
    uint32_t prefix = pixels[0];
    const auto parse = [&](const uint8_t* p, const uint8_t* end) {
        for (; p < end; ++p) {
            const uint32_t c = *p;
            const uint32_t recent = lastChild[prefix];
            if ((recent >> 12) == c + 1) {
                prefix = recent & 0xFFF;
                continue;
            }
            const uint32_t key = prefix << 8 | c;
            uint32_t slot = TLZWStringTable::Home(key), entry;
            while ((entry = slots[slot]) != 0 && (entry >> 12) != key) slot = (slot + 1) & TLZWStringTable::Mask;
            if (entry != 0) {
                lastChild[prefix] = (c + 1) << 12 | (entry & 0xFFF);
                prefix = entry & 0xFFF;
                continue;
            }
            ++codes;
            if (freeEntry >= FullTable) {
                ++codes;  // the clear code that follows
                table->SetUsedCount(usedCount);
                table->Clear();
                usedCount = 0;
                freeEntry = base;
                std::memset(lastChild, 0, sizeof lastChild);
            } else {
                slots[slot] = key << 12 | freeEntry;
                lastChild[prefix] = (c + 1) << 12 | freeEntry;
                used[usedCount++] = slot;
                ++freeEntry;
            }
            prefix = c;
        }
    };
    if (!interlace) {
        parse(pixels + 1, pixels + w * h);
    } else {
        bool first = true;
        for (const TGIFInterlacePass& pass : GIFInterlacePasses)
            for (size_t y = pass.Start; y < h; y += pass.Step) {
                parse(pixels + y * w + (first ? 1 : 0), pixels + y * w + w);
                first = false;
            }
    }
    table->SetUsedCount(usedCount);
    table->Clear();
    TSparePool<TLZWStringTable>::Give(std::move(table));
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
