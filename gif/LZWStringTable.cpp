#include "gif/LZWStringTable.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#include "gif/GIFSparePool.h"

namespace zandrel {

TLZWCodeTable::TLZWCodeTable() : FMemory(static_cast<uint32_t*>(std::calloc(Size + 4096, sizeof(uint32_t)))) {
    if (FMemory == nullptr) throw std::bad_alloc();
    Slots = FMemory;
    SlotOf = FMemory + Size;
}

TLZWCodeTable::~TLZWCodeTable() { std::free(FMemory); }

namespace {

// Tables left clear by earlier images: clearing costs only the slots an image used, where a fresh
// table costs zeroing, which would weigh on the small frames of animations.
using TSpareCodeTables = TSparePool<TLZWCodeTable>;

// The parse's choice once the search for the string read + pixel has found its slot: where the slot
// holds the string (entry not 0), the string goes on: prefix becomes the entry's code and slot the
// home of the string + the next pixel, stored keeps the entry; else they stay as the caller set them
// for a string that is written and stored. miss is all ones where the string was not found.
// Conditional moves on x86, which compilers otherwise turn into branches, and the branch is a toss-up
// that the data decides. The next search waits on slot, which follows from the entry in two steps.
inline void Choose(uint32_t entry, uint32_t foundSlot, uint32_t code, uint32_t& slot, uint32_t& prefix,
                   uint32_t& stored, uint32_t& miss) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm("cmpl $1, %[entry]\n\t"
        "cmovael %[foundSlot], %[slot]\n\t"
        "cmovael %[code], %[prefix]\n\t"
        "cmovael %[entry], %[stored]\n\t"
        "sbbl %[miss], %[miss]"
        : [slot] "+r"(slot), [prefix] "+r"(prefix), [stored] "+r"(stored), [miss] "=r"(miss)
        : [entry] "rm"(entry), [foundSlot] "rm"(foundSlot), [code] "rm"(code)
        : "cc");
#else
    const bool found = entry != 0;
    miss = 0u - uint32_t(!found);
    slot = found ? foundSlot : slot;
    prefix = found ? code : prefix;
    stored = found ? entry : stored;
#endif
}

// The value, computed where it is written: compilers would otherwise share the parts of
// entry ^ (key ^ part) and entry ^ key, which puts a step more between a search's load and the next.
inline uint32_t Opaque(uint32_t value) {
#if defined(__GNUC__)
    asm("" : "+r"(value));
#endif
    return value;
}

// Each pixel value's part of a string's home slot and of its key (TLZWCodeTable::Home and Key less
// the prefix's part), looked up instead of computed in the parse's loop.
struct TPixelParts {
    uint32_t Home[256], Key[256];
};
constexpr TPixelParts PixelParts = [] {
    TPixelParts parts{};
    for (uint32_t c = 0; c < 256; ++c) {
        parts.Home[c] = TLZWCodeTable::Home(0, c);
        parts.Key[c] = TLZWCodeTable::Key(0, c) << 12;
    }
    return parts;
}();

// Parses the pixels from p to end (RunPixels at most) into codes, from the string so far and the next
// free code, storing the new strings; stops after the string that leaves one free code, where the
// table is about to fill. Answers where the codes end. Every pixel is below the colour count: the
// caller checked them. The bits of the codes are left to the packer: the parse keeps only what the
// search needs, all of it in registers.
// Each pixel's search waits for the word the search before it loaded, so what lies between the two
// loads sets the pace: once a word of another key has sent the search on (seldom), a word that is
// not 0 is the string's, and the next home is that word with key and pixel part removed, or the
// pixel's own home where the word is 0: an exclusive or and a conditional move.
[[gnu::noinline]] uint16_t* ParseRun(const uint8_t*& from, const uint8_t* end, uint32_t& prefixInOut,
                                     uint32_t& freeEntryInOut, TLZWCodeTable& table, uint16_t* codes) {
    const uint8_t* p = from;
    uint32_t prefix = prefixInOut, freeEntry = freeEntryInOut;
    // The codes' slots follow the slots, reached from the same base.
    uint32_t* const slots = table.Slots;
    uint32_t written = 0;
    // The slot of the string prefix + c and its word: where the word holds another key, the search
    // goes on past it, so that afterwards the word is the string's or 0.
    const auto search = [&](uint32_t key, uint32_t& slot, uint32_t& entry) {
        entry = slots[slot];
        // The product is not 0 when the slot is taken by another key: one test, where two would be a
        // branch each.
        if (uint64_t(entry) * ((entry ^ key) >> 12) != 0) [[unlikely]] {
            slot = table.Find(prefix, p[-1]);
            entry = slots[slot];
        }
    };
    // A pixel stores one string at most, so a stretch of as many pixels as free codes are left before
    // the full table cannot fill it: the loop over the stretch needs no test of that.
    while (p < end && freeEntry < TLZWCodeTable::Full) {
        const uint8_t* const stop = p + std::min(size_t(end - p), size_t(TLZWCodeTable::Full - freeEntry));
        // The string read, prefix + the pixel before p, is searched for: its key, slot and word. The
        // prefix goes out at once, kept where the string is not found.
        uint32_t key = (prefix << 20) + PixelParts.Key[*p], slot = prefix ^ PixelParts.Home[*p], entry;
        codes[written] = uint16_t(prefix);
        ++p;
        search(key, slot, entry);
        // Settles the string read (found: it goes on; else the prefix stays written and the string is
        // stored), answering the slot where the string then read + the next pixel (whose part of the
        // home is given) has its home.
        const auto settle = [&](uint32_t nextHome) {
            // Where the entry holds the key, removing the key leaves the code, and the code's part of
            // the next home is what removing key and pixel part leaves: one step from the entry.
            const uint32_t c = p[-1];
            uint32_t slotAfter = c ^ nextHome, stored = key | freeEntry, miss;
            prefix = c;
            Choose(entry, entry ^ Opaque(key ^ nextHome), entry ^ key, slotAfter, prefix, stored, miss);
            slots[TLZWCodeTable::Size + freeEntry] = slot;
            slots[slot] = stored;
            freeEntry -= miss;
            written -= miss;
            return slotAfter;
        };
        while (p < stop) {
            const uint32_t next = *p;
            slot = settle(PixelParts.Home[next]);
            key = (prefix << 20) + PixelParts.Key[next];
            codes[written] = uint16_t(prefix);
            ++p;
            search(key, slot, entry);
        }
        settle(0);
    }
    from = p;
    prefixInOut = prefix;
    freeEntryInOut = freeEntry;
    return codes + written;
}

// The count of pixels from p on (before end) that equal c.
size_t RunLength(const uint8_t* p, const uint8_t* end, uint8_t c) {
    const uint8_t* q = p;
    const uint64_t pattern = uint64_t(c) * 0x0101010101010101u;
    while (end - q >= 8) {
        uint64_t word;
        std::memcpy(&word, q, 8);
        if (const uint64_t differ = word ^ pattern; differ != 0) {
            // The lowest differing byte is the first in memory on a little-endian machine; others go
            // byte by byte.
            if constexpr (std::endian::native == std::endian::little)
                return size_t(q - p) + size_t(std::countr_zero(differ) / 8);
            break;
        }
        q += 8;
    }
    while (q < end && *q == c) ++q;
    return size_t(q - p);
}

// ParseRun for pixels that mostly repeat the strings before them, as areas of one colour do: where the
// pixels decide little, branches cost nothing, and runs grow each string the way it grew the last time,
// which a small table of those last extensions (for each code, the pixel + 1 and the code it led to;
// 0: none) answers from the fastest cache. Only the clear of the table makes that table wrong. Where
// the string read so far is one value repeated and more of it follow, the table's strings of that value
// take the whole run at once.
// With TakeRuns, strings of one colour are noted by length and a run is taken whole as far as the table
// holds it: a gain where runs are long (screen recordings, whose frames the optimiser sizes many times
// over), a cost of some 20 % in areas of short runs, where the check fails pixel after pixel.
template <bool TakeRuns>
[[gnu::noinline]] uint16_t* ParseRepeats(const uint8_t*& from, const uint8_t* end, uint32_t& prefixInOut,
                                         uint32_t& freeEntryInOut, TLZWCodeTable& table, uint32_t* lastChild,
                                         TLZWRun& run, uint16_t* codes) {
    const uint8_t* p = from;
    uint32_t prefix = prefixInOut, freeEntry = freeEntryInOut;
    uint32_t* const slots = table.Slots;
    // The string read so far is runValue repeated runLength times (0: it is not, or not known to be).
    uint32_t runValue = run.Value, runLength = run.Length;
    while (p < end) {
        if (TakeRuns && runLength != 0 && RunAhead(p, end, runValue)) {
            TLZWRun run{runValue, runLength};
            if (const size_t taken = table.TakeRun(p, end, run, prefix); taken != 0) {
                p += taken;
                runLength = run.Length;
                continue;
            }
        }
        const uint32_t c = *p++;
        const uint32_t recent = lastChild[prefix];
        if ((recent >> 12) == c + 1) {
            prefix = recent & 0xFFF;
            if constexpr (TakeRuns) runLength = c == runValue && runLength != 0 ? runLength + 1 : 0;
            continue;
        }
        const uint32_t slot = table.Find(prefix, c);
        const uint32_t entry = slots[slot];
        if (entry != 0) {
            lastChild[prefix] = (c + 1) << 12 | (entry & 0xFFF);
            prefix = entry & 0xFFF;
            if constexpr (TakeRuns) runLength = c == runValue && runLength != 0 ? runLength + 1 : 0;
            continue;
        }
        *codes++ = uint16_t(prefix);
        slots[slot] = TLZWCodeTable::Key(prefix, c) << 12 | freeEntry;
        slots[TLZWCodeTable::Size + freeEntry] = slot;
        lastChild[prefix] = (c + 1) << 12 | freeEntry;
        prefix = c;
        if constexpr (TakeRuns) {
            if (c == runValue && runLength != 0) table.StoredRun(c, runLength, freeEntry);
            runValue = c;
            runLength = 1;
        }
        if (++freeEntry >= TLZWCodeTable::Full) break;
    }
    from = p;
    prefixInOut = prefix;
    freeEntryInOut = freeEntry;
    run = {runValue, runLength};
    return codes;
}

// Parts with a code for every RepeatsShare pixels or more go the branch-free way; the table of last
// extensions is zeroed when first used after a clear.
constexpr size_t RepeatsShare = 16;

// Whether the pixels from p on, up to 256 of them, mostly repeat the one before them (15 in 16), as in
// areas of one colour: what the first part goes by, with no part before it.
bool MostlyRepeats(const uint8_t* p, const uint8_t* end) {
    const size_t count = std::min(size_t(end - p), size_t(257));
    size_t same = 0;
    for (size_t k = 1; k < count; ++k) same += p[k] == p[k - 1];
    return same * 16 >= (count - 1) * 15;
}

}  // namespace

void ReleaseSpareCodeTables() { TSpareCodeTables::Release(); }

void PrepareSpareCodeTables(size_t count) {
    count = std::min(count, TSpareCodeTables::Capacity);
    for (size_t have = TSpareCodeTables::Count(); have < count; ++have) {
        auto table = std::make_unique<TLZWCodeTable>();
        // Written once here, page by page (through volatile stores, which no compiler drops for
        // memory it knows to be zero): a table first touched on several threads at once costs each
        // of its pages two faults, which wait for one another on the lock of the address space.
        volatile uint32_t* const words = table->Slots;
        for (size_t k = 0; k < TLZWCodeTable::Size + 4096; k += 1024) words[k] = 0;
        TSpareCodeTables::Give(std::move(table));
    }
}

TLZWCodeTable::TRuns& TLZWCodeTable::RunsOf(uint32_t value) {
    if (TRuns* found = FoundRuns(value)) return *found;
    const uint32_t index = NextRuns++ % RunValues;
    RunIndex[value & 0xFF] = uint8_t(index);
    TRuns& runs = Runs[index];
    runs.Stamp = RunStamp;
    runs.Value = value;
    runs.Length = 1;
    runs.Complete = false;
    runs.Codes[1] = uint16_t(value);
    return runs;
}

size_t TLZWCodeTable::TakeRun(const uint8_t* p, const uint8_t* end, TLZWRun& run, uint32_t& code) {
    TRuns& runs = RunsOf(run.Value);
    if (!runs.Complete) {
        const size_t wanted = run.Length + RunLength(p, end, uint8_t(run.Value));
        while (runs.Length < wanted && !runs.Complete) {
            const uint32_t longer = Code(runs.Codes[runs.Length], run.Value);
            if (longer == 0)
                runs.Complete = true;
            else
                runs.Codes[++runs.Length] = uint16_t(longer);
        }
    }
    if (runs.Length <= run.Length) return 0;
    // Only as far as the strings held reach: the pixel after that ends the string.
    const size_t room = std::min(size_t(end - p), size_t(runs.Length - run.Length));
    const size_t taken = RunLength(p, p + room, uint8_t(run.Value));
    run.Length += uint32_t(taken);
    code = runs.Codes[run.Length];
    return taken;
}

TLZWParser::TLZWParser(uint32_t clearCode, uint32_t first, bool takeRuns)
    : FTakeRuns(takeRuns),
      FTable(TSpareCodeTables::Take()),
      FBase(clearCode + 2),
      FPrefix(first),
      FFreeEntry(clearCode + 2),
      FRun{first, 1} {
    ++FTable->RunStamp;
}

// The parse stores a string only together with its code's slot, so the table always knows every slot
// it used, also when the caller stops early.
TLZWParser::~TLZWParser() {
    FTable->Clear(FBase, FFreeEntry);
    TSpareCodeTables::Give(std::move(FTable));
}

uint16_t* TLZWParser::Parse(const uint8_t*& p, const uint8_t* end, uint16_t* codes, bool& cleared) {
    cleared = false;
    end = p + std::min(size_t(end - p), RunPixels);
    TLZWCodeTable& table = *FTable;
    if (FFreeEntry >= TLZWCodeTable::Full) {
        // One free code left: the first string not in the table goes out, and all starts afresh from
        // the pixel after it.
        while (p < end) {
            const uint32_t c = *p++;
            const uint32_t entry = table.Slots[table.Find(FPrefix, c)];
            if (entry != 0) {
                FPrefix = entry & 0xFFF;
                FRun.Length = 0;
                continue;
            }
            *codes++ = uint16_t(FPrefix);
            table.Clear(FBase, FFreeEntry);
            ++table.RunStamp;
            FLastChildUsed = false;
            FFreeEntry = FBase;
            FPrefix = c;
            FRun = {c, 1};
            cleared = true;
            break;
        }
        return codes;
    }
    // The last part's codes choose the way: few codes, few surprises.
    const uint8_t* const partStart = p;
    if (!FSampled) FRepeats = MostlyRepeats(p, end);
    FSampled = true;
    uint16_t* codesEnd;
    if (FRepeats) {
        if (!FLastChildUsed) std::memset(FLastChild, 0, sizeof FLastChild);
        if (FTakeRuns) {
            codesEnd = ParseRepeats<true>(p, end, FPrefix, FFreeEntry, table, FLastChild, FRun, codes);
        } else {
            // Strings stored without their run entries: those left from before no longer count.
            ++table.RunStamp;
            codesEnd = ParseRepeats<false>(p, end, FPrefix, FFreeEntry, table, FLastChild, FRun, codes);
            FRun.Length = 0;
        }
        FLastChildUsed = true;
    } else {
        ++table.RunStamp;
        codesEnd = ParseRun(p, end, FPrefix, FFreeEntry, table, codes);
        FRun.Length = 0;
    }
    FRepeats = size_t(codesEnd - codes) * RepeatsShare < size_t(p - partStart);
    return codesEnd;
}

TLZWStringTable::TLZWStringTable(uint32_t clearCode)
    : FTable(TSpareCodeTables::Take()), FBase(clearCode + 2), FFreeEntry(clearCode + 2) {
    ++FTable->RunStamp;
}

TLZWStringTable::~TLZWStringTable() {
    FTable->Clear(FBase, FFreeEntry);
    TSpareCodeTables::Give(std::move(FTable));
}

size_t TLZWStringTable::Written(uint32_t prefix, uint32_t c, uint32_t runLength) {
    if (FFreeEntry >= TLZWCodeTable::Full) {
        FTable->Clear(FBase, FFreeEntry);
        ++FTable->RunStamp;
        FFreeEntry = FBase;
        std::fill(std::begin(FLastChild), std::end(FLastChild), 0u);
        return 2;
    }
    const uint32_t slot = FTable->Find(prefix, c);
    FTable->Slots[slot] = TLZWCodeTable::Key(prefix, c) << 12 | FFreeEntry;
    FTable->SlotOf[FFreeEntry] = slot;
    FLastChild[prefix] = (c + 1) << 12 | FFreeEntry;
    if (runLength != 0) FTable->StoredRun(c, runLength, FFreeEntry);
    ++FFreeEntry;
    return 1;
}

}  // namespace zandrel
