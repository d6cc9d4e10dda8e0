#include "gif/GIFEncoder.h"

#include <cstring>

#include "gif/GIFException.h"
#include "platform/Streams.h"

void TGIFEncoder::ColorNotInTable() { throw GIFException("Color not in color table"); }

void TGIFEncoder::Compress(TStream& stream, int bitsPerPixel, int width, int height, bool interlace,
                           const uint8_t* pixels, int numColors) {
    FNumColors = numColors;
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
    // Rows 0, 8, 16, ...; 4, 12, ...; 2, 6, 10, ...; 1, 3, 5, ...
    static constexpr size_t Start[4] = {0, 4, 2, 1};
    static constexpr size_t Step[4] = {8, 8, 4, 2};
    if (FSpansStarted) {
        FRow += Step[FPass];
        while (FRow >= height && FPass < 3) {
            ++FPass;
            FRow = Start[FPass];
        }
        if (FRow >= height) return false;
    }
    FSpansStarted = true;
    begin = FData + FRow * width;
    end = begin + width;
    return true;
}

void THashTable::Clear() { std::memset(FTable, 0xFF, sizeof FTable); }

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
    FHashTable->Clear();
    FFreeEntry = int16_t(FClearCode + 2);
}

void TLZWEncoder::CompressBody() {
    FHashTable = std::make_unique<THashTable>();
    struct TTableGuard {
        std::unique_ptr<THashTable>& Table;
        ~TTableGuard() { Table.reset(); }
    } guard{FHashTable};
    THashTable& table = *FHashTable;

    TLZWEncoder::Clear();
    const int numColors = FNumColors;
    const uint8_t *p, *end;
    bool started = false;
    int prefix = 0;
    while (NextSpan(p, end)) {
        if (!started) {
            if (*p >= numColors) ColorNotInTable();
            prefix = *p++;
            started = true;
        }
        for (; p < end; ++p) {
            const int c = *p;
            if (c >= numColors) ColorNotInTable();
            const uint32_t key = uint32_t(prefix) << 8 | uint32_t(c);
            const int code = table.Lookup(key);
            if (code >= 0) {
                prefix = code;
                continue;
            }
            TLZWEncoder::Output(prefix);
            prefix = c;
            if (FFreeEntry < 4095)
                table.Insert(key, FFreeEntry++);
            else
                TLZWEncoder::Clear();
        }
    }
    TLZWEncoder::Output(prefix);
}
