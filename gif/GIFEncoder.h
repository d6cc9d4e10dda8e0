#pragma once
// The image-data encoders' common part (the minimum code size byte, codes packed into sub-blocks,
// the terminator, and the order pixels are visited in) and the LZW encoder with its string table.
#include <cstdint>
#include <memory>

#include "gif/GIFStream.h"
#include "gif/LZWDecoder.h"

class TStream;

class TGIFEncoder {
public:
    virtual ~TGIFEncoder() = default;

    // Writes a whole image data block for the pixels (width * height indices, rows top to bottom; a
    // missing store writes an image without pixels). Fails with GIFException "Color not in color
    // table" for a pixel not below numColors; what was encoded up to then stays in the stream,
    // without the terminator.
    void Compress(TStream& stream, int bitsPerPixel, int width, int height, bool interlace, const uint8_t* pixels,
                  int numColors);

    TGIFWarnFunc OnWarning;

protected:
    // Appends a code with the current code size.
    virtual void Output(int code);
    // Writes a clear code and starts afresh.
    virtual void Clear();
    // Encodes every pixel; the framing writes the end code after it.
    virtual void CompressBody() = 0;

    // Pixels in visiting order, one row at a time (the whole frame as one run when not interlaced):
    // answers false when the frame is done.
    bool NextSpan(const uint8_t*& begin, const uint8_t*& end);
    [[noreturn]] static void ColorNotInTable();

    int FNumColors = 0;
    uint8_t FBitsPerPixel = 0;
    TStream* FStream = nullptr;
    int FWidth = 0, FHeight = 0;
    bool FInterlace = false;
    const uint8_t* FData = nullptr;
    std::unique_ptr<TGIFWriter> FWriter;

    uint32_t FOutputBucket = 0;
    int FOutputBits = 0;
    bool FClearFlag = false;
    int FBitsUsed = 0, FInitialBitsUsed = 0;
    int16_t FMaxCode = 0, FClearCode = 0, FEOFCode = 0, FBaseCode = 0;

private:
    size_t FRow = 0;
    int FPass = 0;
    bool FSpansStarted = false;
};

// The string table: keys (a code followed by a pixel: code * 256 + pixel) with the code of each
// string, in open addressing. At most 4096 strings are ever held, so four times as many slots keep
// nearly every search to its first slot; a clear resets only the slots in use.
class THashTable {
public:
    static constexpr int Bits = 14;
    static constexpr uint32_t Size = 1u << Bits;
    static constexpr uint32_t Empty = 0xFFFFFFFF;  // every byte 0xFF: no key is 20 bits of ones

    THashTable();
    void Clear();
    // The slot that holds the key, or the empty slot where it would go. Searches run straight on
    // from the home slot without wrapping (a run of slots in use is never longer than the number of
    // strings), and the first two slots are weighed without a branch.
    uint32_t Find(uint32_t key) const {
        const uint32_t h = (key * 0x9E3779B1u) >> (32 - Bits);
        const uint32_t e0 = FTable[h], e1 = FTable[h + 1];
        const bool end0 = e0 == Empty || (e0 >> 12) == key;
        const bool end1 = e1 == Empty || (e1 >> 12) == key;
        if (end0 || end1) return end0 ? h : h + 1;
        uint32_t slot = h + 2;
        for (;;) {
            const uint32_t entry = FTable[slot];
            if (entry == Empty || (entry >> 12) == key) return slot;
            ++slot;
        }
    }
    uint32_t Entry(uint32_t slot) const { return FTable[slot]; }
    void Store(uint32_t slot, uint32_t key, int code) {
        FTable[slot] = key << 12 | uint32_t(code & 0xFFF);
        FUsed[FUsedCount++] = slot;
    }
    // For the encoder's inner loop, which keeps the count of slots in use in a register: the
    // slots, and the list of those in use (with room for one more, written and not counted).
    uint32_t* Slots() { return FTable; }
    uint32_t* UsedSlots() { return FUsed; }
    uint32_t UsedCount() const { return FUsedCount; }
    void SetUsedCount(uint32_t count) { FUsedCount = count; }
    void Insert(uint32_t key, int code) { Store(Find(key), key, code); }
    // The code stored for the key, or -1.
    int Lookup(uint32_t key) const {
        const uint32_t entry = FTable[Find(key)];
        return entry == Empty ? -1 : int(entry & 0xFFF);
    }

private:
    uint32_t FTable[Size + 4096 + 1];
    uint32_t FUsed[4097];
    uint32_t FUsedCount = 0;
};

class TLZWEncoder : public TGIFEncoder {
protected:
    void Output(int code) override;
    void Clear() override;
    void CompressBody() override;

private:
    int16_t FPrefix = 0;
    int16_t FFreeEntry = 0;
    std::unique_ptr<THashTable> FHashTable;
};
