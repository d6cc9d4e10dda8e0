/*
 * Pulls pixels on demand: the pixel loop asks ReadIndex for an index, which pops one from a stack
 * or, when that is empty, has NextIndex fetch a code and unfold its string there. Codes come from
 * NextCode, which cuts them out of a buffer that Refill loads sub-block by sub-block. Negative
 * values travel back up the same way to stop the loop: -1 when the data runs out, -2 at the end
 * code. Bit position and end flags are not reset for a new image, so one object serves one
 * DecodePixels call.
 */
#pragma once
// A plain, slow image-data decoder written step by step the way the format's rules read: one code at a
// time, every string walked down its prefix chain onto a stack, pixels taken one by one, interlaced
// rows visited by the pass/step rule. The fast decoder must agree with it byte for byte, warning for
// warning, and on where it leaves the stream; the tests and the fuzzer hold the two side by side.
#include <cstdint>
#include <string>
#include <vector>

#include "gif/GIFException.h"
#include "platform/Streams.h"

namespace zandrel {

class TLZWReference {
public:
    TLZWReference(TStream& stream, std::vector<std::string>& warnings) : FStream(stream), FWarnings(warnings) {}

    void DecodePixels(uint8_t* pixels, size_t width, size_t height, bool interlaced) {
        uint8_t m;
        if (FStream.Read(&m, 1) != 1) return;
        if (m > 11) {
            SkipRest();
            return;
        }
        FMin = m;
        FClear = 1 << m;
        FEnd = FClear + 1;
        FWidth = m + 1;
        FLimit = 2 * FClear;
        FNext = FClear + 2;
        bool leftOver = false;
        try {
            if (!interlaced) {
                for (size_t i = 0; i < width * height; ++i) {
                    const int v = ReadIndex();
                    if (v < 0) break;
                    pixels[i] = uint8_t(v);
                }
            } else {
                size_t row = 0, pass = 0, step = 8;
                for (size_t n = 0; n < height; ++n) {
                    bool stop = false;
                    for (size_t x = 0; x < width; ++x) {
                        const int v = ReadIndex();
                        if (v < 0) {
                            stop = true;
                            break;
                        }
                        pixels[row * width + x] = uint8_t(v);
                    }
                    if (stop) break;
                    row += step;
                    // The step stays 8 for the second pass and halves after that, so height 5
                    // visits rows 0, 4, 2, 1, 3. This is a loop because a low image can have
                    // passes without any row.
                    while (row >= height) {
                        if (pass > 0) step /= 2;
                        ++pass;
                        row = step / 2;
                    }
                }
            }
        } catch (...) {
            throw;
        }
        leftOver = FTop > 0;
        // One more read after the last pixel lets a waiting end code be met, so that End skips to
        // the terminator. It can also add the under-run warning or throw on a circular entry.
        ReadIndex();
        (void)leftOver;
        if (!FTerminator && !FEnded) SkipRest();
    }

private:
    void SkipRest() {
        for (;;) {
            uint8_t s;
            if (FStream.Read(&s, 1) != 1 || s == 0) return;
            std::vector<uint8_t> skip(s);
            if (FStream.Read(skip.data(), s) != s) return;
        }
    }
    bool Refill() {
        if (FTerminator) {
            if (FCur >= FLast && !FUnderRunTold) {
                FUnderRunTold = true;
                FWarnings.push_back("Decoder bit buffer under-run");
            }
            return false;
        }
        // The last two bytes move to the front so that a code split across sub-blocks stays whole;
        // codes have at most 12 bits, so the unread rest fits. With FLast 40 and FCur 33, seven
        // bits remain and FCur becomes 9.
        FBuf[0] = FBuf[FValid - 2];
        FBuf[1] = FBuf[FValid - 1];
        uint8_t s;
        if (FStream.Read(&s, 1) != 1) return false;
        if (s == 0) {
            FTerminator = true;
        } else {
            const int64_t got = FStream.Read(FBuf + 2, s);
            if (got < s) {
                FWarnings.push_back("Premature end of data");
                s = uint8_t(got);
            }
        }
        FValid = s + 2;
        FCur = FCur - FLast + 16;
        FLast = 8 * FValid;
        return true;
    }
    int NextCode(int width) {
        if (FStartPending) {
            // The first code is a made-up clear, so the table is set up even when the data does
            // not begin with one. A real clear that follows is swallowed by the loop in NextIndex.
            FStartPending = false;
            return FClear;
        }
        // A code ending exactly on the last buffered bit already triggers a refill, which decides
        // how far the stream has moved.
        if (FCur + width >= FLast) {
            if (!Refill()) return -1;
            while (FCur + width > FLast && !FTerminator)
                if (!Refill()) return -1;
        }
        uint32_t v = 0;
        for (int i = FCur / 8, shift = 0; i <= (FCur + width) / 8; ++i, shift += 8) v |= uint32_t(FBuf[i]) << shift;
        v = (v >> (FCur % 8)) & ((1u << width) - 1);
        FCur += width;
        return int(v);
    }
    int End() {
        // Once Refill has read the terminator, skipping again would eat bytes that follow the
        // image.
        if (!FTerminator) SkipRest();
        FEnded = true;
        return -2;
    }
    void Push(int v) {
        if (FTop >= 8192) throw GIFException("Circular decoder table entry");
        FStack[FTop++] = v;
    }
    int NextIndex() {
        if (FEnded) return -2;
        int code = NextCode(FWidth);
        if (code < 0) return code;
        if (code == FClear) {
            for (int r = 0; r < FClear; ++r) {
                FPrefix[r] = 0;
                FSuffix[r] = r;
            }
            for (int c = FClear; c < 4096; ++c) FPrefix[c] = FSuffix[c] = 0;
            FWidth = FMin + 1;
            FLimit = 2 * FClear;
            FNext = FClear + 2;
            FTop = 0;
            do code = NextCode(FWidth);
            while (code == FClear);
            if (code < 0) return code;
            if (code == FEnd) return End();
            FFirst = FOld = code;
            return code;
        }
        if (code == FEnd) return End();
        const int inCode = code;
        // The code may name the string about to be added: the old string plus its own first pixel.
        // With FMin 2, codes 4, 1, 6 reach here with FNext 6 and give pixels 1, 1, 1.
        if (code >= FNext) {
            Push(FFirst);
            code = FOld;
        }
        while (code >= FClear) {
            Push(FSuffix[code]);
            // Codes beyond FNext can make an entry its own prefix. With FMin 2, codes 4, 1, 7, 7
            // store 7 as the prefix of 7, and a third 7 throws here.
            if (FPrefix[code] == code) throw GIFException("Circular decoder table entry");
            code = FPrefix[code];
        }
        FFirst = FSuffix[code];
        Push(FFirst);
        if (FNext <= 4095) {
            FPrefix[FNext] = FOld;
            FSuffix[FNext] = FFirst;
            ++FNext;
            if (FNext >= FLimit && FLimit <= 4095) {
                FLimit *= 2;
                ++FWidth;
            }
        }
        FOld = inCode;
        return FStack[--FTop];
    }
    int ReadIndex() { return FTop > 0 ? FStack[--FTop] : NextIndex(); }

    TStream& FStream;
    std::vector<std::string>& FWarnings;
    int FMin = 0, FClear = 0, FEnd = 0, FWidth = 0, FLimit = 0, FNext = 0, FFirst = 0, FOld = 0;
    int FPrefix[4096] = {}, FSuffix[4096] = {};
    int FStack[8192] = {};
    int FTop = 0;
    uint8_t FBuf[2 + 255 + 4] = {};
    int FValid = 2, FCur = 0, FLast = 0;
    bool FTerminator = false, FStartPending = true, FEnded = false, FUnderRunTold = false;
};

}  // namespace zandrel
