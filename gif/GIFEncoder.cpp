#include "gif/GIFEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "gif/GIFException.h"
#include "gif/GIFInterlace.h"
#include "gif/LZWStringTable.h"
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

// Codes a parse writes at most, each 12 bits at most: the stage needs room for 1.5 bytes a code, and
// 8 for the last store.
constexpr size_t RunPixels = TLZWParser::RunPixels;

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

void ReleaseSpareStringTables() { ReleaseSpareCodeTables(); }

void TLZWEncoder::CompressBody() {
    TLZWEncoder::Clear();

    // Codes go to a stage of bytes without a branch, and back into the members whenever the member
    // functions take over.
    constexpr size_t StageSize = 4096;
    uint8_t stage[StageSize + RunPixels * 3 / 2 + 16];
    uint16_t codes[RunPixels];
    const uint32_t clearCode = uint32_t(FClearCode), initialSize = uint32_t(FInitialBitsUsed);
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

    const uint32_t numColors = uint32_t(FNumColors);
    const uint8_t *p, *end;
    std::optional<TLZWParser> parser;
    while (NextSpan(p, end)) {
        const uint8_t* bad = FirstBadPixel(p, end, numColors);
        if (!parser) {
            if (bad == p) {
                handBack();
                ColorNotInTable();
            }
            parser.emplace(clearCode, *p++);
        }
        while (p < bad) {
            bool cleared;
            const uint16_t* const codesEnd = parser->Parse(p, bad, codes, cleared);
            packer.Pack(codes, codesEnd);
            if (cleared) packer.Restart(clearCode, initialSize);
            if (size_t(packer.Out - stage) >= StageSize) {
                FWriter->Write(stage, int64_t(packer.Out - stage));
                packer.Out = stage;
            }
        }
        if (bad != end) {
            handBack();
            ColorNotInTable();
        }
    }
    handBack();
    TLZWEncoder::Output(int(parser->Prefix()));
}

namespace {

// The plan for pixels with two choices: as few runs of one value as can cover the pixels, each run
// taking, of the choices where it starts, the one that can go on longest (which is what makes the
// count of runs smallest). Runs are what LZW strings grow from.
// Answers the count of runs.
size_t PlanRuns(const uint8_t* first, const uint8_t* second, uint8_t* plan, size_t count) {
    const auto runEnd = [&](size_t from, uint8_t value) {
        while (from < count && (first[from] == value || second[from] == value)) ++from;
        return from;
    };
    size_t runs = 0;
    for (size_t k = 0; k < count; ++runs) {
        const uint8_t a = first[k], b = second[k];
        const size_t endA = runEnd(k + 1, a);
        const size_t endB = a == b ? k : runEnd(k + 1, b);
        const uint8_t value = endB > endA ? b : a;
        const size_t end = std::max(endA, endB);
        std::fill(plan + k, plan + end, value);
        k = end;
    }
    return runs;
}

}  // namespace

size_t ChooseLZWPixels(uint8_t* pixels, const uint8_t* alternatives, int width, int height, bool interlace,
                       int bitsPerPixel) {
    if (pixels == nullptr || width <= 0 || height <= 0) return 2;
    bitsPerPixel = std::clamp(bitsPerPixel, 2, 8);
    const uint32_t limit = 1u << bitsPerPixel;
    const size_t w = size_t(width), h = size_t(height), count = w * h;
    const std::vector<size_t> rows = GIFRowsInDataOrder(h, interlace);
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
    const size_t plannedRuns = PlanRuns(first.data(), second.data(), chosen.data(), count);

    // The encoder's parse of the plan, with one change: where the planned pixel ends the string and
    // the other choice continues it, the pixel takes the other choice and the plan goes on after it.
    // The table grows and clears as the encoder's does, so the encoder finds these same strings.
    TLZWStringTable table(limit);
    size_t codes = 2;  // the clear code and the end code
    // Where the plan's runs are long, the table's strings of one value repeated take them whole,
    // looked for where a string starts; elsewhere that costs more than it finds.
    const auto parse = [&](auto longRuns) {
        uint32_t prefix = chosen[0];
        TLZWRun run{prefix, 1};
        const uint8_t* const planEnd = chosen.data() + count;
        for (size_t k = 1; k < count; ++k) {
            if constexpr (longRuns) {
                if (run.Length == 1 && RunAhead(&chosen[k], planEnd, run.Value)) {
                    if (const size_t taken = table.TakeRun(&chosen[k], planEnd, run, prefix); taken != 0) {
                        k += taken - 1;
                        continue;
                    }
                }
            }
            uint32_t c = chosen[k];
            uint32_t next = table.Child(prefix, c);
            if (next == 0 && first[k] != second[k]) {
                const uint32_t other = first[k] == c ? second[k] : first[k];
                if ((next = table.Child(prefix, other)) != 0) {
                    c = other;
                    chosen[k] = uint8_t(other);
                }
            }
            uint32_t repeated = 0;
            if constexpr (longRuns) repeated = c == run.Value ? run.Length : 0;
            if (next != 0) {
                prefix = next;
                run.Length = repeated == 0 ? 0 : repeated + 1;
                continue;
            }
            codes += table.Written(prefix, c, repeated);
            prefix = c;
            run = {c, 1};
        }
    };
    if (count >= plannedRuns * 16)
        parse(std::true_type{});
    else
        parse(std::false_type{});
    ++codes;  // the last string

    for (size_t r = 0; r < h; ++r) std::copy_n(chosen.begin() + ptrdiff_t(r * w), w, pixels + rows[r] * w);
    return codes;
}

}  // namespace zandrel
