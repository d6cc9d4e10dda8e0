#pragma once
// The LZW string table and the parse that walks it, shared by the encoder (which packs the codes), the
// optimiser's size counts (which only count them) and the pixel choosers (which look strings up one
// pixel at a time): one table, so that all of them find the same strings.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace zandrel {

// The string a parse has read so far where it is one value repeated: the value and how many times
// (Length 0: it is not, or not known to be).
struct TLZWRun {
    uint32_t Value, Length;
};

// Whether the next eight pixels from p on (before end) are all the value: a run worth taking whole
// (shorter ones cost more to take so than one by one).
inline bool RunAhead(const uint8_t* p, const uint8_t* end, uint32_t value) {
    if (end - p < 8) return false;
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word == uint64_t(value & 0xFF) * 0x0101010101010101u;
}

// Sixteen slots for each string the table can hold, each word the key (code * 256 + pixel, plus one,
// so that no key makes 0, the mark of a free slot) above the string's code. A search so seldom meets
// another string's slot that it can take the first slot's word for the answer and leave the rest to a
// branch that is rarely taken. A string's home is its code with the pixel's hash flipped in: one
// exclusive or once the code is known (the pixel's part is ready long before). SlotOf lists the slot
// of each code, so that a clear frees just those; the memory comes zeroed from the system, so that a
// small image touches only the pages it uses.
class TLZWCodeTable {
public:
    static constexpr uint32_t Size = 65536;
    static constexpr uint32_t Mask = Size - 1;
    // The free code at which the table counts as full: the next string not in it is written, then a
    // clear code, and all starts afresh.
    static constexpr uint32_t Full = 4095;

    TLZWCodeTable();
    ~TLZWCodeTable();
    TLZWCodeTable(const TLZWCodeTable&) = delete;
    TLZWCodeTable& operator=(const TLZWCodeTable&) = delete;

    static constexpr uint32_t Home(uint32_t prefix, uint32_t c) { return prefix ^ ((c * 2654435761u) >> 16); }
    static constexpr uint32_t Key(uint32_t prefix, uint32_t c) { return (prefix << 8 | c) + 1; }

    // The slot that holds the key, or the free one where it goes.
    uint32_t Find(uint32_t prefix, uint32_t c) const {
        const uint32_t key = Key(prefix, c);
        uint32_t slot = Home(prefix, c), entry;
        while ((entry = Slots[slot]) != 0 && (entry >> 12) != key) slot = (slot + 1) & Mask;
        return slot;
    }
    // The code of the string prefix + c, 0 when the table does not hold it: the home slot's word
    // answers nearly always.
    uint32_t Code(uint32_t prefix, uint32_t c) const {
        const uint32_t entry = Slots[Home(prefix, c)];
        const uint32_t code = entry ^ (Key(prefix, c) << 12);
        if (code < 4096) return code;
        if (entry == 0) return 0;
        return Slots[Find(prefix, c)] & 0xFFF;
    }
    void Clear(uint32_t base, uint32_t freeEntry) {
        for (uint32_t code = base; code < freeEntry; ++code) Slots[SlotOf[code]] = 0;
    }

    uint32_t* Slots;
    uint32_t* SlotOf;

    // The strings of one value repeated, for the parse of long runs of it, which goes from the string
    // of k of them to that of k + n in one step instead of n. Codes[k] is the code of the value
    // repeated k times, known for k up to Length; Complete: the table holds no longer one. An entry
    // counts only while its stamp is the table's: a parse that stores strings without keeping the
    // entries, and every clear, take a new stamp.
    struct TRuns {
        uint64_t Stamp;
        uint32_t Value, Length;
        bool Complete;
        uint16_t Codes[4096];
    };
    static constexpr size_t RunValues = 8;
    TRuns Runs[RunValues] = {};
    uint64_t RunStamp = 1;
    uint32_t NextRuns = 0;
    // The entry each value had last (it still counts only while stamp and value agree).
    uint8_t RunIndex[256] = {};
    // The entry for the value, or none.
    TRuns* FoundRuns(uint32_t value) {
        TRuns& runs = Runs[RunIndex[value & 0xFF]];
        return runs.Stamp == RunStamp && runs.Value == value ? &runs : nullptr;
    }
    // The entry for the value, made afresh (nothing known past the value itself) when it has none.
    TRuns& RunsOf(uint32_t value);
    // Where the string read is run.Value repeated run.Length times and the pixels from p on (before
    // end) repeat it: takes as many of them as the strings held reach, the code of the string then read
    // in `code`. Answers the pixels taken (0: none, `code` as it was).
    size_t TakeRun(const uint8_t* p, const uint8_t* end, TLZWRun& run, uint32_t& code);
    // After `code` is stored for the string of value repeated length + 1 times: the longest of its
    // strings now. A value without an entry gets none here: most strings stored are never run
    // through whole.
    void StoredRun(uint32_t value, uint32_t length, uint32_t code) {
        TRuns* const runs = FoundRuns(value);
        if (runs != nullptr && runs->Length == length) {
            runs->Codes[++runs->Length] = uint16_t(code);
            runs->Complete = true;
        }
    }

private:
    uint32_t* FMemory;
};

// The encoder's parse of the pixels into codes, with the table it grows and clears. The table comes
// from those left clear by earlier images and goes back clear.
class TLZWParser {
public:
    // Pixels one call parses at most, and so the most codes it writes.
    static constexpr size_t RunPixels = 2048;

    // For an image whose first pixel is `first`, at the minimum code size whose clear code is given.
    // takeRuns: long runs of one colour are taken whole in areas that mostly repeat (worth it where
    // the same pixels are parsed many times over; the codes are the same either way).
    TLZWParser(uint32_t clearCode, uint32_t first, bool takeRuns = false);
    ~TLZWParser();
    TLZWParser(const TLZWParser&) = delete;
    TLZWParser& operator=(const TLZWParser&) = delete;

    // Parses the pixels from p towards end (RunPixels at most; each below the clear code) into codes,
    // answering where the codes end. Where the last of them is the one written on a full table, after
    // which the encoder writes a clear code and starts afresh, `cleared` is set.
    uint16_t* Parse(const uint8_t*& p, const uint8_t* end, uint16_t* codes, bool& cleared);
    // The string read so far, written as the last code.
    uint32_t Prefix() const { return FPrefix; }

private:
    bool FTakeRuns;
    std::unique_ptr<TLZWCodeTable> FTable;
    uint32_t FBase, FPrefix, FFreeEntry;
    // How the last part went (few codes: runs), which chooses the way for the next.
    bool FRepeats = false, FSampled = false, FLastChildUsed = false;
    TLZWRun FRun;
    // For each code, the pixel + 1 it was last extended by and the code that made (0: none).
    uint32_t FLastChild[4096];
};

// The table looked up one pixel at a time, for those that choose pixels as the parse goes: each
// string's last extension first, then the table; full, it is cleared as the encoder clears it.
class TLZWStringTable {
public:
    explicit TLZWStringTable(uint32_t clearCode);
    ~TLZWStringTable();
    TLZWStringTable(const TLZWStringTable&) = delete;
    TLZWStringTable& operator=(const TLZWStringTable&) = delete;

    // The code of the string prefix + c, 0 when the table does not hold it.
    uint32_t Child(uint32_t prefix, uint32_t c) {
        const uint32_t recent = FLastChild[prefix];
        if ((recent >> 12) == c + 1) return recent & 0xFFF;
        const uint32_t code = FTable->Code(prefix, c);
        if (code != 0) FLastChild[prefix] = (c + 1) << 12 | code;
        return code;
    }
    // After the encoder writes prefix: the string prefix + c stored, or on a full table a clear (which
    // the encoder writes as one more code). Answers the codes written. runLength: prefix is c repeated
    // that many times (0: it is not, or that is not known).
    size_t Written(uint32_t prefix, uint32_t c, uint32_t runLength = 0);
    // TLZWCodeTable::TakeRun on this table.
    size_t TakeRun(const uint8_t* p, const uint8_t* end, TLZWRun& run, uint32_t& code) {
        return FTable->TakeRun(p, end, run, code);
    }

private:
    std::unique_ptr<TLZWCodeTable> FTable;
    uint32_t FBase, FFreeEntry;
    uint32_t FLastChild[4096] = {};
};

// Frees the tables kept for later images; the next images make new ones.
void ReleaseSpareCodeTables();
// Makes sure the tables kept for later images are at least count (a pass about to encode on count
// threads), each new one with its memory already written.
void PrepareSpareCodeTables(size_t count);

}  // namespace zandrel
