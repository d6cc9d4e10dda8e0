#include "gif/GIFEncoder.h"

#include <algorithm>
#include <cstring>

#include "gif/GIFException.h"
#include "gif/GIFInterlace.h"
#include "platform/Streams.h"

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
    if (!FInterlace) {
        if (FSpansStarted) return false;
        FSpansStarted = true;
        begin = FData;
        end = FData + width * height;
        return true;
    }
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
// A table left clear by the thread's last image: clearing costs only the slots that image used, where
// a fresh table costs zeroing, which would weigh on the small frames of animations.
thread_local std::unique_ptr<TLZWStringTable> SpareTable;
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

void TLZWEncoder::CompressBody() {
    FStringTable = SpareTable ? std::move(SpareTable) : std::make_unique<TLZWStringTable>();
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
    SpareTable = std::move(FStringTable);
}
