// A plain image-data decoder that lets the reader run until the fast decoder joins the library.
// Self-contained: it depends only on the decoder's interface.
#include <array>
#include <cstdint>

#include "gif/GIFException.h"
#include "gif/LZWDecoder.h"
#include "platform/Streams.h"

namespace {

constexpr int MaxCodes = 4096;
constexpr int StackSize = 8192;

class TStubDecoder {
public:
    TStubDecoder(TStream& stream, const TGIFWarnFunc& warn) : FStream(stream), FWarn(warn) {}

    bool Start() {
        uint8_t m;
        if (FStream.Read(&m, 1) != 1) return false;
        // Codes of more than 12 bits do not fit the tables: such data is skipped, not decoded.
        if (m > 11) {
            SkipBlocks();
            return false;
        }
        FMin = m;
        FClear = 1 << m;
        FEnd = FClear + 1;
        return true;
    }

    // Push stores a code's pixels last one first, so popping gives them in reading order. A
    // negative answer ends the data: -1 when no further code can be read, -2 for the end code.
    int ReadIndex() {
        if (FTop > 0) return FStack[--FTop];
        return NextIndex();
    }

private:
    void SkipBlocks() {
        uint8_t size;
        while (FStream.Read(&size, 1) == 1 && size != 0) {
            const int64_t left = FStream.Size() - FStream.Position();
            // Clamped to the bytes left, so in a cut-off stream the next size read fails and ends
            // the loop.
            FStream.Seek(size <= left ? size : left, TSeekOrigin::soCurrent);
        }
        FTerminated = true;
    }

    int NextCode(int width) {
        // The first call answers a clear code without touching the stream, so NextIndex builds its
        // tables even when the data does not open with one.
        if (FStartPending) {
            FStartPending = false;
            return FClear;
        }
        if (FCurrentBit + width >= FLastBit) {
            if (FTerminated) {
                if (FCurrentBit >= FLastBit) FWarn("Decoder bit buffer under-run");
                return -1;
            }
            // The last two bytes move to the front because a code can begin in one block and end
            // in the next.
            FBuffer[0] = FBuffer[FValid - 2];
            FBuffer[1] = FBuffer[FValid - 1];
            uint8_t size;
            if (FStream.Read(&size, 1) != 1) return -1;
            int s = size;
            if (s == 0) {
                FTerminated = true;
            } else {
                const int64_t left = FStream.Size() - FStream.Position();
                if (left < s) {
                    FWarn("Premature end of data");
                    s = static_cast<int>(left > 0 ? left : 0);
                }
                if (s > 0) FStream.Read(FBuffer.data() + 2, s);
            }
            FValid = s + 2;
            // With 257 bytes held FLastBit is 2056, and at bit 2050 a 9-bit code does not fit. The
            // position becomes 2050 - 2056 + 16 = 10, so the six unread bits sit just before the
            // new block.
            FCurrentBit = FCurrentBit - FLastBit + 16;
            FLastBit = 8 * FValid;
        }
        uint32_t value = 0;
        const int first = FCurrentBit / 8;
        const int last = (FCurrentBit + width) / 8;
        // Codes are packed low bit first, so bytes are joined from last to first: at bit 10 with
        // width 9, bytes 2 and 1 are joined, shifted right by 2 and masked with 0x1FF.
        for (int i = last; i >= first; --i) value = (value << 8) | (i < FValid ? FBuffer[static_cast<size_t>(i)] : 0);
        value = (value >> (FCurrentBit % 8)) & ((1u << width) - 1);
        FCurrentBit += width;
        return static_cast<int>(value);
    }

    int NextIndex() {
        int code = NextCode(FWidth);
        if (code < 0) return code;
        if (code == FClear) {
            for (int r = 0; r < FClear; ++r) {
                FPrefix[static_cast<size_t>(r)] = 0;
                FSuffix[static_cast<size_t>(r)] = r;
            }
            for (int c = FClear; c < MaxCodes; ++c) FPrefix[static_cast<size_t>(c)] = FSuffix[static_cast<size_t>(c)] = 0;
            FWidth = FMin + 1;
            FLimit = 2 * FClear;
            FNext = FClear + 2;
            FTop = 0;
            // Repeated clears are passed over. The code after them adds no table entry, since it
            // has no predecessor.
            do {
                code = NextCode(FWidth);
            } while (code == FClear);
            FFirst = FOld = code;
            return code;
        }
        if (code == FEnd) {
            if (!FTerminated) SkipBlocks();
            return -2;
        }
        const int inCode = code;
        // A code that is not in the table yet stands for the previous string plus that string's
        // first pixel. With FClear 4, the codes 4, 1, 6 give 1 and then 1 1, because 6 is still
        // FNext when it arrives.
        if (code >= FNext) {
            Push(FFirst);
            code = FOld;
        }
        while (code >= FClear) {
            Push(FSuffix[static_cast<size_t>(code)]);
            // An entry that is its own prefix would never lead down to a plain pixel. It can arise
            // because FOld keeps the code as read: with FNext at 6, code 7 makes the following
            // code store entry 7 with prefix 7. Longer loops end at the stack bound in Push.
            if (FPrefix[static_cast<size_t>(code)] == code) throw GIFException("Circular decoder table entry");
            code = FPrefix[static_cast<size_t>(code)];
        }
        FFirst = FSuffix[static_cast<size_t>(code)];
        Push(FFirst);
        if (FNext < MaxCodes) {
            FPrefix[static_cast<size_t>(FNext)] = FOld;
            FSuffix[static_cast<size_t>(FNext)] = FFirst;
            ++FNext;
            // With FMin 2 the width starts at 3 and becomes 4 when FNext reaches 8. At 12 bits
            // FLimit is 4096 and neither grows further.
            if (FNext >= FLimit && FLimit < MaxCodes) {
                FLimit *= 2;
                ++FWidth;
            }
        }
        FOld = inCode;
        return FStack[--FTop];
    }

    void Push(int value) {
        if (FTop >= StackSize) throw GIFException("Circular decoder table entry");
        FStack[static_cast<size_t>(FTop++)] = value;
    }

    TStream& FStream;
    const TGIFWarnFunc& FWarn;
    int FMin = 0, FClear = 0, FEnd = 0, FWidth = 0, FLimit = 0, FNext = 0;
    int FFirst = 0, FOld = 0, FTop = 0;
    int FValid = 2, FCurrentBit = 0, FLastBit = 0;
    bool FTerminated = false, FStartPending = true;
    std::array<int, MaxCodes> FPrefix{};
    std::array<int, MaxCodes> FSuffix{};
    std::array<int, StackSize> FStack{};
    // Two carried bytes and the largest block, 255 bytes.
    std::array<uint8_t, 257> FBuffer{};
};

}  // namespace

void DecodeLZW(TStream& stream, uint8_t* pixels, size_t width, size_t height, bool interlaced, const TGIFWarnFunc& warn) {
    TStubDecoder decoder(stream, warn);
    if (!decoder.Start()) return;
    try {
        if (!interlaced) {
            const size_t count = pixels ? width * height : 0;
            for (size_t i = 0; i < count; ++i) {
                const int index = decoder.ReadIndex();
                if (index < 0) break;
                pixels[i] = static_cast<uint8_t>(index);
            }
        } else if (pixels) {
            size_t row = 0, step = 8;
            int pass = 0;
            bool stop = false;
            for (size_t n = 0; n < height && !stop; ++n) {
                for (size_t x = 0; x < width; ++x) {
                    const int index = decoder.ReadIndex();
                    if (index < 0) {
                        stop = true;
                        break;
                    }
                    pixels[row * width + x] = static_cast<uint8_t>(index);
                }
                row += step;
                // For height 10 the rows come as 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9. It
                // is a loop because a low picture can have passes without rows.
                while (row >= height && pass < 4) {
                    if (pass > 0) step /= 2;
                    ++pass;
                    row = step / 2;
                }
            }
        }
    } catch (...) {
        decoder.ReadIndex();
        throw;
    }
    // When the data fills the picture exactly, the end code is still unread; taking it makes
    // NextIndex skip the blocks up to the terminator.
    decoder.ReadIndex();
}
