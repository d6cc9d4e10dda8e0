#include "gif/GIFEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "gif/GIFException.h"
#include "gif/GIFInterlace.h"
#include "gif/GIFSparePool.h"
#include "platform/Streams.h"

namespace zandrel {

void TGIFEncoder::ColorNotInTable() { throw GIFException("Color not in color table"); }

void TGIFEncoder::Compress(TStream& stream, int bitsPerPixel, int width, int height, bool interlace,
                           const uint8_t* pixels, int numColors) {
    FNumColors = numColors;
    if (FitCodeSize && pixels != nullptr && width > 0 && height > 0) {
        // A pixel past the table still fails in the body, whatever the size chosen here.
        const uint8_t largest = *std::max_element(pixels, pixels + size_t(width) * size_t(height));
        int needed = 2;
        while (needed < 8 && (largest >> needed) != 0) ++needed;
        if (needed < bitsPerPixel) bitsPerPixel = needed;
    }
    // A code stream needs a minimum code size of 2 at least; pixels are bytes, so 8 is the most.
    if (bitsPerPixel <= 1) bitsPerPixel = 2;
    if (bitsPerPixel > 8) bitsPerPixel = 8;
    FBitsPerPixel = uint8_t(bitsPerPixel);
    FStream = &stream;
    FWidth = width;
    FHeight = height;
    FInterlace = interlace;
    FData = pixels;

    stream.WriteByte(FBitsPerPixel);
    FInitialBitsUsed = FBitsUsed = bitsPerPixel + 1;
    FMaxCode = int16_t((1 << FBitsUsed) - 1);
    FClearCode = int16_t(1 << bitsPerPixel);
    FEOFCode = int16_t(FClearCode + 1);
    FBaseCode = int16_t(FClearCode + 2);
    FOutputBucket = 0;
    FOutputBits = 0;
    FClearFlag = false;
    FRow = 0;
    FPass = 0;
    FSpansStarted = false;
    FRowsDone = FRowsReported = 0;

    // On an error the writer still goes out with what it holds; the terminator does not.
    FWriter = std::make_unique<TGIFWriter>(stream);
    FWriter->OnWarning = OnWarning;
    struct TWriterGuard {
        std::unique_ptr<TGIFWriter>& Writer;
        ~TWriterGuard() { Writer.reset(); }
    } guard{FWriter};

    if (pixels != nullptr && width > 0 && height > 0) CompressBody();
    Output(FEOFCode);
    FWriter->FlushBuffer();
    FWriter.reset();
    stream.WriteByte(0);
}

void TGIFEncoder::Output(int code) {
    if (FOutputBits > 0)
        FOutputBucket = (FOutputBucket & ((1u << FOutputBits) - 1)) | uint32_t(code) << FOutputBits;
    else
        FOutputBucket = uint32_t(code);
    FOutputBits += FBitsUsed;
    while (FOutputBits >= 8) {
        FWriter->PutByte(uint8_t(FOutputBucket));
        FOutputBucket >>= 8;
        FOutputBits -= 8;
    }
    // The end code closes the stream on a byte boundary, the unused high bits 0.
    if (code == FEOFCode && FOutputBits > 0) {
        FWriter->PutByte(uint8_t(FOutputBucket & ((1u << FOutputBits) - 1)));
        FOutputBucket = 0;
        FOutputBits = 0;
    }
}

void TGIFEncoder::Clear() {
    FClearFlag = true;
    Output(FClearCode);
}

bool TGIFEncoder::NextSpan(const uint8_t*& begin, const uint8_t*& end) {
    const size_t width = size_t(FWidth), height = size_t(FHeight);
    // A span is a slice of rows when someone counts them; strings run on across spans unbroken.
    const int slice = OnRows ? std::max(1, FHeight / 64) : FHeight;
    if (OnRows && FSpansStarted && FRowsDone - FRowsReported >= slice && FRowsDone < FHeight) {
        FRowsReported = FRowsDone;
        OnRows(FRowsDone);
    }
    if (!FInterlace) {
        if (FSpansStarted && FRow >= height) return false;
        FSpansStarted = true;
        const size_t rows = std::min(height - FRow, size_t(std::max(slice, 1)));
        begin = FData + FRow * width;
        end = begin + rows * width;
        FRow += rows;
        FRowsDone = int(FRow);
        return true;
    }
    ++FRowsDone;
    if (FSpansStarted) {
        FRow += GIFInterlacePasses[FPass].Step;
        while (FRow >= height && FPass < 3) {
            ++FPass;
            FRow = GIFInterlacePasses[FPass].Start;
        }
        if (FRow >= height) return false;
    }
    FSpansStarted = true;
    begin = FData + FRow * width;
    end = begin + width;
    return true;
}

void TLZWEncoder::Output(int code) {
    TGIFEncoder::Output(code);
    if (FFreeEntry > FMaxCode || FClearFlag) {
        if (FClearFlag) {
            FBitsUsed = FInitialBitsUsed;
            FMaxCode = int16_t((1 << FBitsUsed) - 1);
            FClearFlag = false;
        } else {
            ++FBitsUsed;
            // At 12 bits no free code can pass the largest, so the size stops there.
            FMaxCode = int16_t(FBitsUsed == 12 ? 4096 : (1 << FBitsUsed) - 1);
        }
    }
}

void TLZWEncoder::Clear() {
    TGIFEncoder::Clear();
    FFreeEntry = int16_t(FClearCode + 2);
}

namespace {
// Tables left clear by earlier images: clearing costs only the slots an image used, where a fresh
// table costs zeroing, which would weigh on the small frames of animations.
using TSpareTables = TSparePool<TLZWStringTable>;

}  // namespace

TLZWEncoder::TCodeState TLZWEncoder::TakeState() const {
    return {FOutputBucket, FOutputBits, FBitsUsed, FMaxCode, FFreeEntry};
}

void TLZWEncoder::HandBack(TCodeState state, const uint8_t* stage, size_t staged) {
    if (staged > 0) FWriter->Write(stage, int64_t(staged));
    while (state.Bits >= 8) {
        FWriter->PutByte(uint8_t(state.Bucket));
        state.Bucket >>= 8;
        state.Bits -= 8;
    }
    FOutputBucket = uint32_t(state.Bucket);
    FOutputBits = state.Bits;
    FBitsUsed = state.CodeSize;
    FMaxCode = int16_t(state.MaxCode);
    FFreeEntry = int16_t(state.FreeEntry);
}

namespace {

// The encoder's own string table: sixteen slots for each string it can hold, each word the key (code *
// 256 + pixel, plus one, so that no key makes 0, the mark of a free slot) above the string's code. A
// search so seldom meets another string's slot that it can take the first slot's word for the answer
// and leave the rest to a branch that is rarely taken. A string's home is its code with the pixel's
// hash flipped in: one exclusive or once the code is known (the pixel's part is ready long before).
// SlotOf lists the slot of each code, so that a clear frees just those; the memory comes zeroed from
// the system, so that a small image touches only the pages it uses.
class TLZWCodeTable {
public:
    static constexpr uint32_t Size = 65536;
    static constexpr uint32_t Mask = Size - 1;

    TLZWCodeTable() : FMemory(static_cast<uint32_t*>(std::calloc(Size + 4096, sizeof(uint32_t)))) {
        if (FMemory == nullptr) throw std::bad_alloc();
        Slots = FMemory;
        SlotOf = FMemory + Size;
    }
    ~TLZWCodeTable() { std::free(FMemory); }
    TLZWCodeTable(const TLZWCodeTable&) = delete;
    TLZWCodeTable& operator=(const TLZWCodeTable&) = delete;

    static uint32_t Home(uint32_t prefix, uint32_t c) { return prefix ^ ((c * 2654435761u) >> 16); }
    static uint32_t Key(uint32_t prefix, uint32_t c) { return (prefix << 8 | c) + 1; }

    // The slot that holds the key, or the free one where it goes.
    uint32_t Find(uint32_t prefix, uint32_t c) const {
        const uint32_t key = Key(prefix, c);
        uint32_t slot = Home(prefix, c), entry;
        while ((entry = Slots[slot]) != 0 && (entry >> 12) != key) slot = (slot + 1) & Mask;
        return slot;
    }
    void Clear(uint32_t base, uint32_t freeEntry) {
        for (uint32_t code = base; code < freeEntry; ++code) Slots[SlotOf[code]] = 0;
    }

    uint32_t* Slots;
    uint32_t* SlotOf;

private:
    uint32_t* FMemory;
};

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

using TSpareCodeTables = TSparePool<TLZWCodeTable>;

// Pixels a parse takes at most: as many codes, each 12 bits at most, so the stage needs room for 1.5
// bytes a pixel, and 8 for the last store.
constexpr size_t RunPixels = 2048;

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

// ParseRun for pixels that mostly repeat the strings before them, as areas of one colour do: where the
// pixels decide little, branches cost nothing, and runs grow each string the way it grew the last time,
// which a small table of those last extensions (for each code, the pixel + 1 and the code it led to;
// 0: none) answers from the fastest cache. Only the clear of the table makes that table wrong.
[[gnu::noinline]] uint16_t* ParseRepeats(const uint8_t*& from, const uint8_t* end, uint32_t& prefixInOut,
                                         uint32_t& freeEntryInOut, TLZWCodeTable& table, uint32_t* lastChild,
                                         uint16_t* codes) {
    const uint8_t* p = from;
    uint32_t prefix = prefixInOut, freeEntry = freeEntryInOut;
    uint32_t* const slots = table.Slots;
    while (p < end) {
        const uint32_t c = *p++;
        const uint32_t recent = lastChild[prefix];
        if ((recent >> 12) == c + 1) {
            prefix = recent & 0xFFF;
            continue;
        }
        const uint32_t slot = table.Find(prefix, c);
        const uint32_t entry = slots[slot];
        if (entry != 0) {
            lastChild[prefix] = (c + 1) << 12 | (entry & 0xFFF);
            prefix = entry & 0xFFF;
            continue;
        }
        *codes++ = uint16_t(prefix);
        slots[slot] = TLZWCodeTable::Key(prefix, c) << 12 | freeEntry;
        slots[TLZWCodeTable::Size + freeEntry] = slot;
        lastChild[prefix] = (c + 1) << 12 | freeEntry;
        prefix = c;
        if (++freeEntry >= 4095) break;
    }
    from = p;
    prefixInOut = prefix;
    freeEntryInOut = freeEntry;
    return codes;
}

// Packs codes into whole bytes at out, with the code size each was written with: the size grows after
// the code written when the free code (before its string was stored) passed the largest code of the
// size; at 12 bits it stays.
struct TLZWPacker {
    uint64_t Bucket;
    uint32_t Bits;
    uint32_t CodeSize;
    uint32_t GrowAt;
    uint32_t FreeEntry;
    uint8_t* Out;

    static uint32_t GrowthAt(uint32_t codeSize) { return codeSize == 12 ? 0x7FFFFFFF : 1u << codeSize; }

    void Pack(const uint16_t* code, const uint16_t* end) {
        uint64_t bucket = Bucket;
        uint32_t bits = Bits;
        uint8_t* out = Out;
        while (code < end) {
            // The codes up to the one after which the size grows all have this size.
            const uint16_t* const stop = code + std::min(size_t(end - code), size_t(GrowAt - FreeEntry + 1));
            const uint32_t codeSize = CodeSize;
            FreeEntry += uint32_t(stop - code);
            // Four codes at a time (48 bits at most, with the 7 left over still within the word): one
            // step of the chain through the bucket and the bit count instead of four, which the codes
            // of a run would otherwise wait on one after the other.
            for (; stop - code >= 4; code += 4) {
                const uint64_t group = uint64_t(code[0]) | uint64_t(code[1]) << codeSize |
                                       uint64_t(code[2]) << (2 * codeSize) | uint64_t(code[3]) << (3 * codeSize);
                bucket |= group << bits;
                bits += 4 * codeSize;
                std::memcpy(out, &bucket, 8);
                out += bits >> 3;
                bucket >>= bits & 56;
                bits &= 7;
            }
            for (; code < stop; ++code) {
                bucket |= uint64_t(*code) << bits;
                bits += codeSize;
                // Whole bytes go out: eight bytes stored, the whole ones kept.
                std::memcpy(out, &bucket, 8);
                out += bits >> 3;
                bucket >>= bits & 56;
                bits &= 7;
            }
            if (FreeEntry > GrowAt) GrowAt = GrowthAt(++CodeSize);
        }
        Bucket = bucket;
        Bits = bits;
        Out = out;
    }

    // The clear code, after which all starts afresh.
    void Restart(uint32_t clearCode, uint32_t initialSize) {
        const uint16_t code = uint16_t(clearCode);
        FreeEntry = 0;
        GrowAt = 0x7FFFFFFF;
        Pack(&code, &code + 1);
        CodeSize = initialSize;
        GrowAt = GrowthAt(initialSize);
        FreeEntry = clearCode + 2;
    }
};

// Whether the pixels from p on, up to 256 of them, mostly repeat the one before them (15 in 16), as in
// areas of one colour: what the first part goes by, with no part before it.
bool MostlyRepeats(const uint8_t* p, const uint8_t* end) {
    const size_t count = std::min(size_t(end - p), size_t(257));
    size_t same = 0;
    for (size_t k = 1; k < count; ++k) same += p[k] == p[k - 1];
    return same * 16 >= (count - 1) * 15;
}

// The first pixel from p on that is not below the colour count, or end.
const uint8_t* FirstBadPixel(const uint8_t* p, const uint8_t* end, uint32_t numColors) {
    if (numColors >= 256) return end;
    // Blocks with no such pixel are passed by their largest pixel, which vectorises.
    constexpr size_t Block = 256;
    while (size_t(end - p) >= Block) {
        uint8_t largest = 0;
        for (size_t k = 0; k < Block; ++k) largest = std::max(largest, p[k]);
        if (largest >= numColors) break;
        p += Block;
    }
    while (p < end && *p < numColors) ++p;
    return p;
}

}  // namespace

void ReleaseSpareStringTables() {
    TSpareTables::Release();
    TSpareCodeTables::Release();
}

void TLZWEncoder::CompressBody() {
    std::unique_ptr<TLZWCodeTable> owned = TSpareCodeTables::Take();
    TLZWCodeTable& table = *owned;

    TLZWEncoder::Clear();

    // Codes go to a stage of bytes without a branch, and back into the members whenever the member
    // functions take over.
    constexpr size_t StageSize = 4096;
    uint8_t stage[StageSize + RunPixels * 3 / 2 + 16];
    uint16_t codes[RunPixels];
    const uint32_t clearCode = uint32_t(FClearCode), base = clearCode + 2, initialSize = uint32_t(FInitialBitsUsed);
    TLZWPacker packer{};
    {
        const TCodeState state = TakeState();
        packer = {state.Bucket,
                  uint32_t(state.Bits),
                  uint32_t(state.CodeSize),
                  TLZWPacker::GrowthAt(uint32_t(state.CodeSize)),
                  uint32_t(state.FreeEntry),
                  stage};
    }
    const auto handBack = [&] {
        const TCodeState state{packer.Bucket, int(packer.Bits), int(packer.CodeSize),
                               packer.CodeSize == 12 ? 4096 : int(packer.GrowAt) - 1, int(packer.FreeEntry)};
        HandBack(state, stage, size_t(packer.Out - stage));
        packer.Out = stage;
    };
    const auto flush = [&] {
        if (size_t(packer.Out - stage) >= StageSize) {
            FWriter->Write(stage, int64_t(packer.Out - stage));
            packer.Out = stage;
        }
    };

    const uint32_t numColors = uint32_t(FNumColors);
    const uint8_t *p, *end;
    bool started = false;
    uint32_t prefix = 0, freeEntry = base;
    // Parts with a code for every RepeatsShare pixels or more go the branch-free way; the table of
    // last extensions is zeroed when first used after a clear.
    constexpr size_t RepeatsShare = 16;
    uint32_t lastChild[4096];
    bool repeats = false, lastChildUsed = false, sampled = false;
    while (NextSpan(p, end)) {
        const uint8_t* bad = FirstBadPixel(p, end, numColors);
        if (!started) {
            if (bad == p) {
                handBack();
                ColorNotInTable();
            }
            prefix = *p++;
            started = true;
        }
        while (p < bad) {
            if (freeEntry >= 4095) {
                // One free code left: the first string not in the table goes out, and all starts
                // afresh from the pixel after it.
                const uint32_t c = *p++;
                const uint32_t entry = table.Slots[table.Find(prefix, c)];
                if (entry != 0) {
                    prefix = entry & 0xFFF;
                    continue;
                }
                codes[0] = uint16_t(prefix);
                packer.Pack(codes, codes + 1);
                packer.Restart(clearCode, initialSize);
                flush();
                table.Clear(base, freeEntry);
                lastChildUsed = false;
                freeEntry = base;
                prefix = c;
                continue;
            }
            // The last part's codes choose the way: few codes, few surprises.
            const uint8_t* const partStart = p;
            const uint8_t* const partEnd = p + std::min(size_t(bad - p), RunPixels);
            if (!sampled) repeats = MostlyRepeats(p, partEnd);
            sampled = true;
            uint16_t* codesEnd;
            if (repeats) {
                if (!lastChildUsed) std::memset(lastChild, 0, sizeof lastChild);
                codesEnd = ParseRepeats(p, partEnd, prefix, freeEntry, table, lastChild, codes);
                lastChildUsed = true;
            } else {
                codesEnd = ParseRun(p, partEnd, prefix, freeEntry, table, codes);
            }
            repeats = size_t(codesEnd - codes) * RepeatsShare < size_t(p - partStart);
            packer.Pack(codes, codesEnd);
            flush();
        }
        if (bad != end) {
            handBack();
            ColorNotInTable();
        }
    }
    handBack();
    TLZWEncoder::Output(int(prefix));
    // Only a run that ended normally knows every slot it used; a failed one drops its table.
    table.Clear(base, freeEntry);
    TSpareCodeTables::Give(std::move(owned));
}

namespace {

// The plan for pixels with two choices: as few runs of one value as can cover the pixels, each run
// taking, of the choices where it starts, the one that can go on longest (which is what makes the
// count of runs smallest). Runs are what LZW strings grow from.
void PlanRuns(const uint8_t* first, const uint8_t* second, uint8_t* plan, size_t count) {
    const auto runEnd = [&](size_t from, uint8_t value) {
        while (from < count && (first[from] == value || second[from] == value)) ++from;
        return from;
    };
    for (size_t k = 0; k < count;) {
        const uint8_t a = first[k], b = second[k];
        const size_t endA = runEnd(k + 1, a);
        const size_t endB = a == b ? k : runEnd(k + 1, b);
        const uint8_t value = endB > endA ? b : a;
        const size_t end = std::max(endA, endB);
        std::fill(plan + k, plan + end, value);
        k = end;
    }
}

}  // namespace

size_t ChooseLZWPixels(uint8_t* pixels, const uint8_t* alternatives, int width, int height, bool interlace,
                       int bitsPerPixel) {
    if (pixels == nullptr || width <= 0 || height <= 0) return 2;
    bitsPerPixel = std::clamp(bitsPerPixel, 2, 8);
    const uint32_t limit = 1u << bitsPerPixel;
    const size_t w = size_t(width), h = size_t(height), count = w * h;
    // Rows in the order the encoder visits them.
    std::vector<size_t> rows;
    rows.reserve(h);
    if (interlace) {
        for (const TGIFInterlacePass& pass : GIFInterlacePasses)
            for (size_t y = pass.Start; y < h; y += pass.Step) rows.push_back(y);
    } else {
        for (size_t y = 0; y < h; ++y) rows.push_back(y);
    }
    std::vector<uint8_t> first(count), second(count), chosen(count);
    for (size_t r = 0; r < h; ++r) {
        const size_t from = rows[r] * w, to = r * w;
        for (size_t x = 0; x < w; ++x) {
            uint8_t a = pixels[from + x], b = alternatives ? alternatives[from + x] : a;
            if (b >= limit) b = a;
            if (a >= limit) a = b;
            first[to + x] = a;
            second[to + x] = b;
        }
    }
    PlanRuns(first.data(), second.data(), chosen.data(), count);

    // The encoder's parse of the plan, with one change: where the planned pixel ends the string and
    // the other choice continues it, the pixel takes the other choice and the plan goes on after it.
    // The table grows and clears as the encoder's does, so the encoder finds these same strings.
    std::unique_ptr<TLZWStringTable> table = TSpareTables::Take();
    uint32_t* const slots = table->Slots();
    uint32_t* const used = table->UsedSlots();
    uint32_t usedCount = 0;
    const auto find = [&](uint32_t key) {
        uint32_t slot = TLZWStringTable::Home(key), entry;
        while ((entry = slots[slot]) != 0 && (entry >> 12) != key) slot = (slot + 1) & TLZWStringTable::Mask;
        return slot;
    };
    // As in the encoder, runs find each string's last extension in a small table first.
    std::vector<uint32_t> lastChild(4096, 0);
    const auto child = [&](uint32_t prefix, uint32_t c) -> uint32_t {
        const uint32_t recent = lastChild[prefix];
        if ((recent >> 12) == c + 1) return recent & 0xFFF;
        const uint32_t entry = slots[find(prefix << 8 | c)];
        if (entry == 0) return 0;
        lastChild[prefix] = (c + 1) << 12 | (entry & 0xFFF);
        return entry & 0xFFF;
    };
    const uint32_t base = limit + 2;
    uint32_t freeEntry = base;
    size_t codes = 2;  // the clear code and the end code
    uint32_t prefix = chosen[0];
    for (size_t k = 1; k < count; ++k) {
        uint32_t c = chosen[k];
        uint32_t next = child(prefix, c);
        if (next == 0 && first[k] != second[k]) {
            const uint32_t other = first[k] == c ? second[k] : first[k];
            if ((next = child(prefix, other)) != 0) {
                c = other;
                chosen[k] = uint8_t(other);
            }
        }
        if (next != 0) {
            prefix = next;
            continue;
        }
        ++codes;
        if (freeEntry >= 4095) {
            // The table is full: the encoder writes a clear code and starts afresh.
            ++codes;
            table->SetUsedCount(usedCount);
            table->Clear();
            usedCount = 0;
            freeEntry = base;
            std::fill(lastChild.begin(), lastChild.end(), 0u);
        } else {
            const uint32_t slot = find(prefix << 8 | c);
            slots[slot] = (prefix << 8 | c) << 12 | freeEntry++;
            used[usedCount++] = slot;
        }
        prefix = c;
    }
    ++codes;  // the last string
    table->SetUsedCount(usedCount);
    table->Clear();
    TSpareTables::Give(std::move(table));

    for (size_t r = 0; r < h; ++r) std::copy_n(chosen.begin() + ptrdiff_t(r * w), w, pixels + rows[r] * w);
    return codes;
}

}  // namespace zandrel
