#include "gif/GIFEncoder.h"

#include <algorithm>
#include <cstring>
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
    FStringTable->Clear();
    FFreeEntry = int16_t(FClearCode + 2);
}

namespace {
// Tables left clear by earlier images: clearing costs only the slots an image used, where a fresh
// table costs zeroing, which would weigh on the small frames of animations.
using TSpareTables = TSparePool<TLZWStringTable>;
}  // namespace

void ReleaseSpareStringTables() { TSpareTables::Release(); }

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

void TLZWEncoder::CompressBody() {
    FStringTable = TSpareTables::Take();
    struct TTableGuard {
        std::unique_ptr<TLZWStringTable>& Table;
        ~TTableGuard() { Table.reset(); }
    } guard{FStringTable};
    TLZWStringTable& table = *FStringTable;
    TGIFWriter& writer = *FWriter;

    TLZWEncoder::Clear();

    // Bits go to a stage of bytes without a branch, and back into the members whenever the member
    // functions take over.
    constexpr size_t StageSize = 4096;
    uint8_t stage[StageSize + 8];
    // For each code, the pixel + 1 and the code of the string it was last extended by (0: none).
    uint32_t lastChild[4096] = {};
    size_t staged = 0;
    TCodeState state = TakeState();
    auto badPixel = [&] {
        HandBack(state, stage, staged);
        ColorNotInTable();
    };

    uint32_t* const slots = table.Slots();
    uint32_t* const usedSlots = table.UsedSlots();
    uint32_t usedCount = table.UsedCount();
    const uint32_t numColors = uint32_t(FNumColors);
    const uint8_t *p, *end;
    bool started = false;
    uint32_t prefix = 0;
    while (NextSpan(p, end)) {
        if (!started) {
            if (*p >= numColors) badPixel();
            prefix = *p++;
            started = true;
        }
        for (; p < end; ++p) {
            const uint32_t c = *p;
            if (c >= numColors) badPixel();
            // Runs of one colour grow each string the way it grew the last time: a small table of
            // those last extensions stays in the fastest cache, where the large one would not.
            const uint32_t recent = lastChild[prefix];
            if ((recent >> 12) == c + 1) {
                prefix = recent & 0xFFF;
                continue;
            }
            const uint32_t key = prefix << 8 | c;
            uint32_t slot = TLZWStringTable::Home(key), entry;
            while ((entry = slots[slot]) != 0 && (entry >> 12) != key) slot = (slot + 1) & TLZWStringTable::Mask;
            const uint32_t child = entry & 0xFFF;
            const bool found = entry != 0;
            if (state.FreeEntry >= 4095 && !found) {
                // The table is full: write the string and start afresh.
                state.Bucket |= uint64_t(prefix) << state.Bits;
                state.Bits += state.CodeSize;
                HandBack(state, stage, staged);
                staged = 0;
                table.SetUsedCount(usedCount);
                TLZWEncoder::Clear();
                state = TakeState();
                usedCount = table.UsedCount();
                std::memset(lastChild, 0, sizeof lastChild);
                prefix = c;
                continue;
            }
            // Found or not is decided without a branch (the data makes it a toss-up): a search that
            // fails writes the prefix, stores the new string, and goes on from the pixel.
            const uint32_t next = found ? child : uint32_t(state.FreeEntry);
            slots[slot] = key << 12 | next;
            lastChild[prefix] = (c + 1) << 12 | next;
            usedSlots[usedCount] = slot;
            usedCount += found ? 0 : 1;
            state.Bucket |= found ? 0 : uint64_t(prefix) << state.Bits;
            state.Bits += found ? 0 : state.CodeSize;
            state.FreeEntry += found ? 0 : 1;
            prefix = found ? child : c;
            // Whole bytes go to the stage: eight bytes stored, the whole ones kept.
            std::memcpy(stage + staged, &state.Bucket, 8);
            staged += size_t(state.Bits >> 3);
            state.Bucket >>= state.Bits & 56;
            state.Bits &= 7;
            if (staged >= StageSize) {
                writer.Write(stage, int64_t(staged));
                staged = 0;
            }
            // The size grows after the code written when the free code (before this string was
            // stored) passed the largest code of the size.
            if (state.FreeEntry > state.MaxCode + 1) {
                ++state.CodeSize;
                state.MaxCode = state.CodeSize == 12 ? 4096 : (1 << state.CodeSize) - 1;
            }
        }
    }
    HandBack(state, stage, staged);
    TLZWEncoder::Output(int(prefix));
    // Only a run that ended normally knows every slot it used; a failed one drops its table.
    table.SetUsedCount(usedCount);
    table.Clear();
    TSpareTables::Give(std::move(FStringTable));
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
