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

// The string table: keys (a code followed by a pixel: code * 256 + pixel) and the code of each string,
// in open addressing over a prime number of slots.
class THashTable {
public:
    static constexpr int Size = 8009;
    THashTable() { Clear(); }
    void Clear();
    void Insert(uint32_t key, int code) {
        int h = Hash(key);
        while ((FTable[h] >> 12) != EmptyKey) h = Probe(h);
        FTable[h] = key << 12 | uint32_t(code & 0xFFF);
    }
    // The code stored for the key, or -1.
    int Lookup(uint32_t key) const {
        int h = Hash(key);
        for (;;) {
            const uint32_t entry = FTable[h];
            if ((entry >> 12) == key) return int(entry & 0xFFF);
            if ((entry >> 12) == EmptyKey) return -1;
            h = Probe(h);
        }
    }

private:
    static constexpr uint32_t EmptyKey = 0xFFFFF;  // a cleared slot: every byte 0xFF
    static int Hash(uint32_t key) { return int(((key >> 4) ^ key) % Size); }
    static int Probe(int h) {
        if (h == 0) return Size - 1;
        h = 2 * h - Size;
        return h < 0 ? h + Size : h;
    }
    uint32_t FTable[Size];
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
