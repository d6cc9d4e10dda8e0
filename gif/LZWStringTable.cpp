#include "gif/LZWStringTable.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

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

// code where it is below 4096, else otherwise: a conditional move on x86, which compilers otherwise
// turn into a branch, and the branch is a toss-up that the data decides.
inline uint32_t CodeOr(uint32_t code, uint32_t otherwise) {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    asm("cmpl $4096, %1\n\tcmovbl %1, %0" : "+r"(otherwise) : "r"(code) : "cc");
    return otherwise;
#else
    return code < 4096 ? code : otherwise;
#endif
}

// Parses the pixels from p to end (RunPixels at most) into codes, from the string so far and the next
// free code, storing the new strings; stops after the string that leaves one free code, where the
// table is about to fill. Answers where the codes end. Every pixel is below the colour count: the
// caller checked them. The bits of the codes are left to the packer: the parse keeps only what the
// search needs, all of it in registers.
[[gnu::noinline]] uint16_t* ParseRun(const uint8_t*& from, const uint8_t* end, uint32_t& prefixInOut,
                                     uint32_t& freeEntryInOut, TLZWCodeTable& table, uint16_t* codes) {
    const uint8_t* p = from;
    uint32_t prefix = prefixInOut, freeEntry = freeEntryInOut;
    // The codes' slots follow the slots, reached from the same base.
    uint32_t* const slots = table.Slots;
    while (p < end) {
        const uint32_t c = *p++;
        const uint32_t key = TLZWCodeTable::Key(prefix, c) << 12;
        uint32_t slot = TLZWCodeTable::Home(prefix, c);
        uint32_t entry = slots[slot];
        // Where the word holds this key, what is left after removing it is the code; a free slot or
        // another key leaves 4096 or more.
        uint32_t code = entry ^ key;
        // Another string took the home (the product is not 0 when the slot is taken and holds another
        // key: one test, where two would be a branch each): search on.
        if (uint64_t(entry) * (code >> 12) != 0) [[unlikely]] {
            slot = table.Find(prefix, c);
            entry = slots[slot];
            code = entry ^ key;
        }
        // Found or not is decided without a branch (the data makes it a toss-up): a search that fails
        // writes the prefix, stores the new string, and goes on from the pixel. The string found is
        // what the next search waits for, so it takes the shortest way; the rest goes by masks.
        const uint32_t hit = 0u - uint32_t(code < 4096);
        slots[slot] = key | (code & hit) | (freeEntry & ~hit);
        slots[TLZWCodeTable::Size + freeEntry] = slot;
        *codes = uint16_t(prefix);
        codes += ~hit & 1;
        freeEntry += ~hit & 1;
        prefix = CodeOr(code, c);
        if (freeEntry >= 4095) [[unlikely]]
            break;
    }
    from = p;
    prefixInOut = prefix;
    freeEntryInOut = freeEntry;
    return codes;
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
        if (++freeEntry >= 4095) break;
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

void PrepareSpareCodeTables(int count) {
    std::vector<std::unique_ptr<TLZWCodeTable>> tables;
    const size_t kept = std::min<size_t>(static_cast<size_t>(std::max(count, 0)), TSpareCodeTables::Capacity);
    tables.reserve(kept);
    constexpr uint32_t WordsPerPage = 1024;
    for (size_t k = 0; k < kept; ++k) {
        tables.push_back(TSpareCodeTables::Take());
        // A spare's slots are clear, and the slots' list (which follows them) is read only where a
        // string has been stored: a zero written into every page changes nothing and makes the page
        // the process's own.
        volatile uint32_t* const memory = tables.back()->Slots;
        for (uint32_t at = 0; at < TLZWCodeTable::Size + 4096; at += WordsPerPage) memory[at] = 0;
    }
    for (std::unique_ptr<TLZWCodeTable>& table : tables) TSpareCodeTables::Give(std::move(table));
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
