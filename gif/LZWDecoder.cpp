// The image-data decoder. Two paths share one set of tables:
// - the fast path, taken while every table entry was built from codes already in the table (all
//   well-formed data). Each entry then names a run of pixels already written to the output (an entry
//   is the previous string plus the first pixel of the string after it, and both lie side by side),
//   so a code becomes one forward copy from earlier output, without a prefix walk or a stack;
// - the exact path, one code at a time through prefix chains and an output stack, taken from a code
//   that is not yet in the table (other than the next one) until the next clear code. Such codes make
//   entries whose strings change as the table fills, so only the chain walk gives the right pixels.
// Both give the same pixels, warnings and stream position; the tests hold the two side by side.
// Readers that want no pixels (reports on a file's structure) take a counting walk instead: the same
// codes, table growth, paths and stream reads, but the fast path only adds up string lengths and keeps
// each entry's first index, and the exact path sends its indices nowhere.
#include "gif/LZWDecoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "gif/GIFException.h"
#include "gif/GIFInterlace.h"
#include "gif/GIFSparePool.h"
#include "gif/GIFStream.h"
#include "platform/Errors.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {

constexpr int TableSize = 4096;
constexpr int StackSize = 8192;
// Two carry bytes, one sub-block, and slack for the four-byte loads of the code reader.
constexpr int BufferSize = 2 + 255 + 8;

inline uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint64_t Load64(const uint8_t* p) { return uint64_t(Load32(p)) | uint64_t(Load32(p + 4)) << 32; }

// Strings are copied in steps of this many bytes: the runs of flat colour that animations are made
// of give long strings, and a wide step takes them in few moves.
constexpr size_t CopyStep = 16;

// The one-pixel strings of the root codes (a pixel keeps the low byte of its index), with room for
// the wide copies below. Built by the compiler, so that it costs the program's start nothing.
struct TRootStrings {
    uint8_t Bytes[TableSize + CopyStep];
    constexpr TRootStrings() : Bytes() {
        for (size_t i = 0; i < TableSize + CopyStep; ++i) Bytes[i] = uint8_t(i);
    }
};
constexpr TRootStrings RootStrings;

// The bytes are all read before any is written: the source may run into the target.
inline void CopyStepBytes(uint8_t* target, const uint8_t* source) {
    uint8_t v[CopyStep];
    std::memcpy(v, source, CopyStep);
    std::memcpy(target, v, CopyStep);
}

// Copies a string in whole steps; the bytes written past its end belong to strings not yet decoded.
// The source ends at or before the target, so every byte taken is already final.
inline void CopyString(uint8_t* target, const uint8_t* source, size_t length) {
    CopyStepBytes(target, source);
    for (size_t i = CopyStep; i < length; i += CopyStep) CopyStepBytes(target + i, source + i);
}

// The decoder's state that its inner loop keeps in registers: where the next code starts in the
// buffer, the code width and the table's growth, and the previous code with its first index. The
// fast path takes a copy and hands it back whenever a slow step takes over.
struct TCodeState {
    uint32_t CurrentBit = 0, LastBit = 0;
    int Width = 0, WidthLimit = 0, NextCode = 0;
    int OldCode = 0;
    int FirstIndex = 0;
};

class TLZWDecoder {
public:
    TLZWDecoder() {
        std::memset(FPrefix, 0, sizeof FPrefix);
        std::memset(FSuffix, 0, sizeof FSuffix);
    }

    // Readies the decoder for one frame's code stream. The tables of the frame before are cleaned
    // only as far as that frame used them, so that a decoder kept for the next frame costs what its
    // data needs and not the tables' whole size.
    void Start(TGIFBlockReader& blocks, const TGIFWarnFunc& warn, int minCodeSize) {
        FBlocks = &blocks;
        FWarn = &warn;
        FMinCodeSize = minCodeSize;
        if (FDirty > 0) {
            std::memset(FPrefix, 0, sizeof(FPrefix[0]) * size_t(FDirty));
            std::memset(FSuffix, 0, sizeof(FSuffix[0]) * size_t(FDirty));
        }
        FClear = 1 << minCodeSize;
        FEnd = FClear + 1;
        std::memset(FBuffer, 0, sizeof FBuffer);
        for (int r = 0; r < FClear; ++r) {
            FSuffix[r] = uint8_t(r);
            FLength[r] = 1;
            FSource[r] = RootStrings.Bytes + r;
            FFirst[r] = uint8_t(r);
        }
        FState = TCodeState{};
        FHighWater = FClear;
        FStartPending = true;
        FEnded = false;
        FUnderRunTold = false;
        FExact = false;
        FLeftOver = false;
        FValidBytes = 2;
        ResetCodes();
    }
    // Whatever the frame wrote to the tables, from the roots up to the highest entry made.
    void NoteDirty() { FDirty = FHighWater > FClear ? FHighWater : FClear; }

    // Decodes into out[0, total); answers how many pixels were written before the data gave out.
    size_t Decode(uint8_t* out, size_t total);
    // Walks the codes as Decode does without writing pixels; answers the count Decode would.
    size_t Count(size_t total);
    // The one further index read after the frame, which for well-formed data takes the end code;
    // then whatever is left of the image data is passed over.
    void Finish();

private:
    void ResetCodes() {
        FState.Width = FMinCodeSize + 1;
        FState.WidthLimit = 2 * FClear;
        FState.NextCode = FClear + 2;
        FStackTop = 0;
    }
    void ResetTable() {
        if (FHighWater > FClear) {
            std::memset(FPrefix + FClear, 0, sizeof(FPrefix[0]) * size_t(FHighWater - FClear));
            std::memset(FSuffix + FClear, 0, sizeof(FSuffix[0]) * size_t(FHighWater - FClear));
        }
        FHighWater = FClear;
        ResetCodes();
    }
    void Warn(const char* message) {
        if (*FWarn) (*FWarn)(message);
    }
    bool Refill();
    int NextCode(int width);
    int NextIndex();
    int ProcessCode(int code);
    int EndCode();
    int ReadIndex();
    void Push(int index) {
        if (FStackTop >= StackSize) throw GIFException("Circular decoder table entry");
        FStack[FStackTop++] = uint8_t(index);
    }
    size_t DecodeFast(uint8_t* out, size_t pos, size_t total);
    size_t CountFast(size_t pos, size_t total);

    // Hands the state of the fast path back to the members.
    void Store(const TCodeState& state) {
        FState = state;
        if (state.NextCode > FHighWater) FHighWater = state.NextCode;
    }

    TGIFBlockReader* FBlocks = nullptr;
    const TGIFWarnFunc* FWarn = nullptr;
    int FMinCodeSize = 0;
    int FClear = 0, FEnd = 0;
    int FDirty = 0;  // prefix and suffix slots below it may hold a frame's entries or roots
    TCodeState FState;
    int FHighWater = 0;  // slots at and above it are still as a clear left them
    bool FStartPending = true;
    bool FEnded = false;         // the end code was read; nothing more is taken from the stream
    bool FUnderRunTold = false;  // the under-run is reported once per frame
    bool FExact = false;         // the table holds entries only the chain walk can expand
    bool FLeftOver = false;      // the fast path cut a string at the frame's end

    uint32_t FValidBytes = 2;
    uint8_t FBuffer[BufferSize];

    uint16_t FPrefix[TableSize];
    uint8_t FSuffix[TableSize];  // only the low byte of an index ever reaches a pixel
    uint16_t FLength[TableSize];
    const uint8_t* FSource[TableSize];  // where the entry's string was first written
    uint8_t FFirst[TableSize];          // the first index of the entry's string, for the counting walk
    uint8_t FStack[StackSize];
    int FStackTop = 0;
};

// Brings the next sub-block behind the two bytes left of the current one.
bool TLZWDecoder::Refill() {
    if (FBlocks->TerminatorSeen()) {
        if (FState.CurrentBit >= FState.LastBit && !FUnderRunTold) {
            FUnderRunTold = true;
            Warn("Decoder bit buffer under-run");
        }
        return false;
    }
    FBuffer[0] = FBuffer[FValidBytes - 2];
    FBuffer[1] = FBuffer[FValidBytes - 1];
    const int size = FBlocks->NextBlock(FBuffer + 2);
    if (size < 0) return false;
    FValidBytes = uint32_t(size) + 2;
    FState.CurrentBit = FState.CurrentBit - FState.LastBit + 16;
    FState.LastBit = 8 * FValidBytes;
    return true;
}

int TLZWDecoder::NextCode(int width) {
    if (FStartPending) {
        FStartPending = false;
        return FClear;
    }
    if (FState.CurrentBit + uint32_t(width) >= FState.LastBit) {
        if (!Refill()) return -1;
        // A code may run on through sub-blocks of a single byte; the two carry bytes always hold
        // the bits not yet used, so refilling again keeps the code whole.
        while (FState.CurrentBit + uint32_t(width) > FState.LastBit && !FBlocks->TerminatorSeen())
            if (!Refill()) return -1;
    }
    const uint32_t value =
        (Load32(FBuffer + (FState.CurrentBit >> 3)) >> (FState.CurrentBit & 7)) & ((1u << width) - 1);
    FState.CurrentBit += uint32_t(width);
    return int(value);
}

int TLZWDecoder::EndCode() {
    FBlocks->SkipRest();
    FEnded = true;
    return -2;
}

int TLZWDecoder::NextIndex() {
    if (FEnded) return -2;
    const int code = NextCode(FState.Width);
    if (code < 0) return code;
    return ProcessCode(code);
}

int TLZWDecoder::ProcessCode(int code) {
    if (code == FClear) {
        ResetTable();
        do code = NextCode(FState.Width);
        while (code == FClear);
        if (code < 0) return code;
        // An end code straight after a clear ends the data like any other end code.
        if (code == FEnd) return EndCode();
        FState.FirstIndex = FState.OldCode = code;
        FExact = code > FEnd;
        return code;
    }
    if (code == FEnd) return EndCode();

    const int inCode = code;
    if (code >= FState.NextCode) {
        // Beyond the next code the entries made from here on point at slots not yet filled.
        if (code > FState.NextCode) FExact = true;
        Push(FState.FirstIndex);
        code = FState.OldCode;
    }
    while (code >= FClear) {
        Push(FSuffix[code]);
        if (FPrefix[code] == code) throw GIFException("Circular decoder table entry");
        code = FPrefix[code];
    }
    FState.FirstIndex = FSuffix[code];
    Push(FState.FirstIndex);
    if (FState.NextCode < TableSize) {
        FPrefix[FState.NextCode] = uint16_t(FState.OldCode);
        FSuffix[FState.NextCode] = uint8_t(FState.FirstIndex);
        ++FState.NextCode;
        if (FState.NextCode > FHighWater) FHighWater = FState.NextCode;
        if (FState.NextCode >= FState.WidthLimit && FState.WidthLimit < TableSize) {
            FState.WidthLimit *= 2;
            ++FState.Width;
        }
    }
    FState.OldCode = inCode;
    return FStack[--FStackTop];
}

int TLZWDecoder::ReadIndex() {
    if (FStackTop > 0) return FStack[--FStackTop];
    return NextIndex();
}

// Runs while the table is clean; answers the new output position. Leaves FExact set when a code
// needs the chain walk, with the first index of that code already written.
size_t TLZWDecoder::DecodeFast(uint8_t* out, size_t pos, size_t total) {
    // The clear code that starts every stream, read or not, goes the exact way: it is rare.
    if (FStartPending) {
        const int index = ProcessCode(NextCode(FState.Width));
        if (index < 0) return pos;
        out[pos++] = uint8_t(index);
        if (FExact) return pos;
    }
    const uint8_t* const buffer = FBuffer;
    const int clear = FClear;
    TCodeState state = FState;
    uint32_t mask = (1u << state.Width) - 1;
    size_t oldPos = pos - 1;  // where the previous string starts
    size_t oldLength = FLength[state.OldCode];

    while (pos < total) {
        int code;
        if (state.CurrentBit + uint32_t(state.Width) < state.LastBit) {
            code = int((Load32(buffer + (state.CurrentBit >> 3)) >> (state.CurrentBit & 7)) & mask);
            state.CurrentBit += uint32_t(state.Width);
        } else {
            Store(state);
            code = NextCode(state.Width);
            state = FState;
            if (code < 0) break;
        }

        size_t length;
        if (code<state.NextCode&& unsigned(code - clear)> 1) {
            // A root or an entry: one copy of a string already in the output.
            length = FLength[code];
            const uint8_t* source = FSource[code];
            uint8_t* target = out + pos;
            if (length + CopyStep <= total - pos) {
                CopyString(target, source, length);
            } else {
                if (length > total - pos) {
                    length = total - pos;
                    FLeftOver = true;
                }
                for (size_t i = 0; i < length; ++i) target[i] = source[i];
            }
            state.FirstIndex = source[0];
        } else if (code == state.NextCode && state.NextCode < TableSize) {
            // The previous string followed by its own first index; the copy ends where it begins.
            length = oldLength + 1;
            const uint8_t* source = out + oldPos;
            uint8_t* target = out + pos;
            if (length + CopyStep <= total - pos) {
                CopyString(target, source, oldLength);
                target[oldLength] = uint8_t(state.FirstIndex);
            } else if (length > total - pos) {
                length = total - pos;
                FLeftOver = true;
                for (size_t i = 0; i < length; ++i) target[i] = source[i];
            } else {
                for (size_t i = 0; i < oldLength; ++i) target[i] = source[i];
                target[oldLength] = uint8_t(state.FirstIndex);
            }
        } else {
            Store(state);
            const int index = ProcessCode(code);
            if (index < 0) return pos;
            out[pos++] = uint8_t(index);
            if (FExact) return pos;
            // A clear code: the table starts afresh with this index as its first string.
            state = FState;
            mask = (1u << state.Width) - 1;
            oldPos = pos - 1;
            oldLength = 1;
            continue;
        }

        if (state.NextCode < TableSize) {
            const int entry = state.NextCode++;
            FPrefix[entry] = uint16_t(state.OldCode);
            FSuffix[entry] = uint8_t(state.FirstIndex);
            FLength[entry] = uint16_t(oldLength + 1);
            FSource[entry] = out + oldPos;
            if (state.NextCode >= state.WidthLimit && state.WidthLimit < TableSize) {
                state.WidthLimit *= 2;
                ++state.Width;
                mask = (1u << state.Width) - 1;
            }
        }
        state.OldCode = code;
        oldPos = pos;
        oldLength = length;
        pos += length;
    }
    Store(state);
    return pos;
}

// DecodeFast without the output: each entry is known by its length and first index alone, which is
// all the table's growth and the exact path ever take from a string.
size_t TLZWDecoder::CountFast(size_t pos, size_t total) {
    if (FStartPending) {
        const int index = ProcessCode(NextCode(FState.Width));
        if (index < 0) return pos;
        ++pos;
        if (FExact) return pos;
    }
    const uint8_t* const buffer = FBuffer;
    const int clear = FClear;
    TCodeState state = FState;
    uint32_t mask = (1u << state.Width) - 1;
    size_t oldLength = FLength[state.OldCode];

    while (pos < total) {
        int code;
        if (state.CurrentBit + uint32_t(state.Width) < state.LastBit) {
            code = int((Load32(buffer + (state.CurrentBit >> 3)) >> (state.CurrentBit & 7)) & mask);
            state.CurrentBit += uint32_t(state.Width);
        } else {
            Store(state);
            code = NextCode(state.Width);
            state = FState;
            if (code < 0) break;
        }

        size_t length;
        int first;
        if (code<state.NextCode&& unsigned(code - clear)> 1) {
            length = FLength[code];
            first = FFirst[code];
        } else if (code == state.NextCode && state.NextCode < TableSize) {
            length = oldLength + 1;
            first = state.FirstIndex;
        } else {
            Store(state);
            const int index = ProcessCode(code);
            if (index < 0) return pos;
            ++pos;
            if (FExact) return pos;
            state = FState;
            mask = (1u << state.Width) - 1;
            oldLength = 1;
            continue;
        }
        if (length > total - pos) {
            length = total - pos;
            FLeftOver = true;
        }

        if (state.NextCode < TableSize) {
            const int entry = state.NextCode++;
            FPrefix[entry] = uint16_t(state.OldCode);
            FSuffix[entry] = uint8_t(first);
            FLength[entry] = uint16_t(oldLength + 1);
            FFirst[entry] = uint8_t(state.FirstIndex);
            if (state.NextCode >= state.WidthLimit && state.WidthLimit < TableSize) {
                state.WidthLimit *= 2;
                ++state.Width;
                mask = (1u << state.Width) - 1;
            }
        }
        state.FirstIndex = first;
        state.OldCode = code;
        oldLength = length;
        pos += length;
    }
    Store(state);
    return pos;
}

size_t TLZWDecoder::Count(size_t total) {
    size_t pos = 0;
    while (pos < total && !FEnded) {
        if (!FExact) {
            pos = CountFast(pos, total);
            if (!FExact) break;
            continue;
        }
        // What is on the stack is taken as ReadIndex would take it, an index at a time.
        if (FStackTop > 0) {
            const size_t n = size_t(FStackTop) < total - pos ? size_t(FStackTop) : total - pos;
            FStackTop -= int(n);
            pos += n;
            continue;
        }
        if (NextIndex() < 0) break;
        ++pos;
    }
    return pos;
}

size_t TLZWDecoder::Decode(uint8_t* out, size_t total) {
    size_t pos = 0;
    // The fast path's copies may write up to a step less one byte past the last string; when the data ends
    // early those bytes get the fill back (the caller filled every pixel with the same index).
    const uint8_t fill = total > 0 ? out[total - 1] : 0;
    struct TRestore {
        uint8_t* Out;
        size_t Total;
        const size_t& Pos;
        uint8_t Fill;
        ~TRestore() {
            if (Pos < Total) std::memset(Out + Pos, Fill, Total - Pos < CopyStep ? Total - Pos : CopyStep);
        }
    } restore{out, total, pos, fill};
    while (pos < total && !FEnded) {
        if (!FExact) {
            pos = DecodeFast(out, pos, total);
            if (!FExact) break;  // finished, or the data gave out
            continue;
        }
        // Exact path: one index at a time until a clear code makes the table clean again (a clear
        // is only read with an empty stack, so the fast path then starts from a plain state).
        const int index = ReadIndex();
        if (index < 0) break;
        out[pos++] = uint8_t(index);
    }
    return pos;
}

void TLZWDecoder::Finish() {
    // When a string ran past the frame, its rest is that one further index.
    if (!FLeftOver) ReadIndex();
    // Data that runs on past the frame (codes after the last pixel) is passed over too, so that the
    // next block is read from its start rather than from inside the image data.
    if (!FEnded) FBlocks->SkipRest();
}

// About 60 KB of tables: too much for the stacks of painter threads, and too much to set up afresh
// for each of the hundreds of small frames of an animation. A finished frame's decoder waits for the
// next frame of any thread; a decoding that starts while another is under way (from a warning
// handler) gets one of its own.
using TSpareDecoders = TSparePool<TLZWDecoder>;

class TDecoderLease {
public:
    TDecoderLease(TGIFBlockReader& blocks, const TGIFWarnFunc& warn, int minCodeSize)
        : FDecoder(TSpareDecoders::Take()) {
        FDecoder->Start(blocks, warn, minCodeSize);
    }
    ~TDecoderLease() {
        FDecoder->NoteDirty();
        TSpareDecoders::Give(std::move(FDecoder));
    }
    TDecoderLease(const TDecoderLease&) = delete;
    TDecoderLease& operator=(const TDecoderLease&) = delete;
    TLZWDecoder* operator->() const { return FDecoder.get(); }

private:
    std::unique_ptr<TLZWDecoder> FDecoder;
};

}  // namespace

void ReleaseSpareDecoders() { TSpareDecoders::Release(); }

size_t DecodeLZWCodes(TGIFBlockReader& blocks, int minCodeSize, uint8_t* pixels, size_t count,
                      const TGIFWarnFunc& warn) {
    // Above 11 the clear code lies outside the table: nothing is decoded.
    if (minCodeSize < 0 || minCodeSize > 11) {
        blocks.SkipRest();
        return 0;
    }
    TDecoderLease decoder(blocks, warn, minCodeSize);
    const size_t done = pixels ? decoder->Decode(pixels, count) : decoder->Count(count);
    decoder->Finish();
    return done;
}

namespace {

// Both readers: pixels is nullptr for the counting walk, which needs no store for interlaced rows either.
size_t ReadImageData(TStream& stream, uint8_t* pixels, size_t width, size_t height, bool interlaced,
                     const TGIFWarnFunc& warn) {
    uint8_t minCodeSize;
    if (stream.Read(&minCodeSize, 1) != 1) return 0;
    TGIFBlockReader blocks(stream, warn);
    // A minimum code size above 11 puts the clear code outside the 4096-entry table: such data is
    // not decoded (the pixels keep their fill), but passed over so that the next block still reads.
    if (minCodeSize > 11) {
        blocks.SkipRest();
        return 0;
    }
    if (height != 0 && width > SIZE_MAX / height) RaiseOutOfMemory();
    const size_t total = width * height;
    if (!pixels || !interlaced || height <= 1) return DecodeLZWCodes(blocks, minCodeSize, pixels, total, warn);
    // The rows go to their places before the data's end is read, which may still fail.
    TDecoderLease decoder(blocks, warn, minCodeSize);
    // The rows arrive out of order, so they are decoded into a store of their own first. It is
    // zeroed by the allocator, as the frame's is: only the pages the data reaches cost memory, and a
    // short file declaring a huge interlaced frame stays as cheap as a plain one.
    std::unique_ptr<uint8_t, decltype(&std::free)> rows(static_cast<uint8_t*>(std::calloc(total ? total : 1, 1)),
                                                        &std::free);
    if (!rows) RaiseOutOfMemory();
    const size_t decoded = decoder->Decode(rows.get(), total);
    size_t done = decoded;
    const uint8_t* source = rows.get();
    for (const TGIFInterlacePass& pass : GIFInterlacePasses) {
        for (size_t row = pass.Start; row < height && done > 0; row += pass.Step) {
            const size_t n = done < width ? done : width;
            std::memcpy(pixels + row * width, source, n);
            source += n;
            done -= n;
        }
    }
    decoder->Finish();
    return decoded;
}

}  // namespace

size_t DecodeLZW(TStream& stream, uint8_t* pixels, size_t width, size_t height, bool interlaced,
                 const TGIFWarnFunc& warn) {
    return ReadImageData(stream, pixels, width, height, interlaced, warn);
}

size_t CountLZW(TStream& stream, size_t width, size_t height, const TGIFWarnFunc& warn) {
    return ReadImageData(stream, nullptr, width, height, false, warn);
}

namespace {

// The codes of a stream as the decoder takes them, told apart only by what makes the decoder walk a
// chain (a code past the next one, or an entry straight after a clear) and by the width of the next
// code, which grows with the table.
class TPlainCodes {
public:
    explicit TPlainCodes(int minCodeSize) : FMinCodeSize(minCodeSize), FClear(1u << minCodeSize) { Reset(); }

    enum class TVerdict { More, Ended, NotPlain };

    // Takes every code whose bits lie wholly in data[0, bytes), from bit FAt on; while more are
    // wanted, FAt is left at the first code not taken.
    TVerdict Take(const uint8_t* data, size_t bytes) {
        const uint64_t lastBit = uint64_t(bytes) * 8;
        uint64_t at = FAt;
        for (;;) {
            const uint32_t width = FWidth, mask = (1u << width) - 1;
            if (at + width > lastBit) break;
            if (FAfterClear) {
                // The first code after a clear: a root, which makes no entry, or a clear or end code.
                const uint32_t code = (Load32(data + (at >> 3)) >> (at & 7)) & mask;
                at += width;
                if (code == FClear) continue;
                if (code == FClear + 1) return TVerdict::Ended;
                if (code > FClear) return TVerdict::NotPlain;
                FAfterClear = false;
                continue;
            }
            // The codes up to the next change of width, or as many as the bits hold: each is checked
            // against the next code, which grows by one with each of them until the table is full.
            const bool growing = FNext < uint32_t(TableSize);
            const uint64_t run = growing ? (FNext < FLimit ? FLimit - FNext : 1) : UINT64_MAX;
            const uint64_t fit = (lastBit - at) / width;
            const uint64_t n = run < fit ? run : fit;
            const uint32_t clear = FClear;
            uint32_t next = FNext;
            uint64_t taken = 0;
            uint32_t code = 0;
            if (growing) {
                // Four codes at a time from one eight-byte load (at most 7 + 4 x 12 bits), while none
                // of them is special; the codes of a group that holds one are taken one by one.
                for (; taken + 4 <= n; taken += 4) {
                    const uint64_t v = Load64(data + (at >> 3)) >> (at & 7);
                    const uint32_t c0 = uint32_t(v) & mask, c1 = uint32_t(v >> width) & mask,
                                   c2 = uint32_t(v >> 2 * width) & mask, c3 = uint32_t(v >> 3 * width) & mask;
                    if ((c0 - clear < 2) | (c0 > next) | (c1 - clear < 2) | (c1 > next + 1) | (c2 - clear < 2) |
                        (c2 > next + 2) | (c3 - clear < 2) | (c3 > next + 3))
                        break;
                    at += 4 * width;
                    next += 4;
                }
                for (; taken < n; ++taken) {
                    code = (Load32(data + (at >> 3)) >> (at & 7)) & mask;
                    if ((code - clear < 2) | (code > next)) break;
                    at += width;
                    ++next;
                }
                FNext = next;
            } else {
                for (; taken < n; ++taken) {
                    code = (Load32(data + (at >> 3)) >> (at & 7)) & mask;
                    if (code - clear < 2) break;
                    at += width;
                }
            }
            if (taken < n) {
                at += width;
                if (code == clear) {
                    Reset();
                    continue;
                }
                if (code == clear + 1) return TVerdict::Ended;
                return TVerdict::NotPlain;
            }
            // The width grows as the decoder grows it, after the entry that reaches the limit.
            if (growing && FNext >= FLimit && FLimit < uint32_t(TableSize)) {
                FLimit *= 2;
                ++FWidth;
            }
        }
        FAt = at;
        return TVerdict::More;
    }

    // Where the next code starts, in bits from the start of the data last given; moved back by whole
    // bytes when the data before it is dropped.
    uint64_t At() const { return FAt; }
    void Drop(size_t bytes) { FAt -= uint64_t(bytes) * 8; }

private:
    void Reset() {
        FWidth = uint32_t(FMinCodeSize) + 1;
        FLimit = 2 * FClear;
        FNext = FClear + 2;
        FAfterClear = true;
    }

    const int FMinCodeSize;
    const uint32_t FClear;
    uint32_t FWidth = 0, FLimit = 0, FNext = 0;
    bool FAfterClear = true;
    uint64_t FAt = 0;
};

}  // namespace

bool PassOverPlainLZW(TStream& stream, TPlainLZW* passed) {
    const int64_t start = stream.Position();
    // The data of many sub-blocks side by side, with room for the eight-byte loads past the last one.
    constexpr size_t Capacity = 4 * 1024;
    uint8_t data[Capacity + 256 + 8];
    uint8_t head[2];
    if (stream.Read(head, 2) == 2 && head[0] <= 11) {
        TPlainCodes codes(head[0]);
        size_t size = head[1];  // of the next sub-block; 0 once the terminator is read
        size_t held = 0;
        uint64_t total = 0;
        for (;;) {
            // Each read takes a sub-block and the size byte of the next one.
            bool whole = true;
            while (size > 0 && held < Capacity) {
                if (stream.Read(data + held, int64_t(size) + 1) != int64_t(size) + 1) {
                    whole = false;
                    break;
                }
                const size_t following = data[held + size];
                held += size;
                total += size;
                size = following;
            }
            if (!whole) break;
            std::memset(data + held, 0, 8);
            const TPlainCodes::TVerdict verdict = codes.Take(data, held);
            if (verdict == TPlainCodes::TVerdict::NotPlain) break;
            if (verdict == TPlainCodes::TVerdict::Ended) {
                // What follows the end code is passed over as the decoder passes over it, up to the
                // terminator or the end of the stream.
                while (size > 0) {
                    const int64_t got = stream.Read(data, int64_t(size) + 1);
                    total += uint64_t(std::min<int64_t>(got, int64_t(size)));
                    if (got != int64_t(size) + 1) break;
                    size = data[size];
                }
                if (passed) *passed = TPlainLZW{total, head[0]};
                return true;
            }
            // The codes ran out at the terminator: an under-run.
            if (size == 0) break;
            const size_t used = size_t(codes.At() / 8);
            std::memmove(data, data + used, held - used);
            held -= used;
            codes.Drop(used);
        }
    }
    stream.SetPosition(start);
    return false;
}

}  // namespace zandrel
