#pragma once
// Builds small BMP files field by field for the reader's tests, and reads the BMP suite's expected
// pictures.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Streams.h"
#include "tests/PamFile.h"

namespace zandrel {

struct TBmpBytes {
    std::vector<uint8_t> Data;
    TBmpBytes& U8(uint32_t v) {
        Data.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    TBmpBytes& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    TBmpBytes& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    TBmpBytes& Bytes(std::initializer_list<uint8_t> bytes) {
        Data.insert(Data.end(), bytes);
        return *this;
    }
    TBmpBytes& Zeros(size_t n) {
        Data.insert(Data.end(), n, 0);
        return *this;
    }
    size_t Size() const { return Data.size(); }
    void Patch32(size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) Data[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    }
};

// A file header and a 40-byte info header; the caller appends masks, palette and pixels, then calls
// Finish so that the offset of the pixels and the file size are filled in.
struct TInfoBmp {
    TBmpBytes B;
    TInfoBmp(int32_t width, int32_t height, int bits, uint32_t compression = 0, uint32_t colorsUsed = 0,
             uint32_t headerSize = 40) {
        B.Bytes({'B', 'M'}).U32(0).U32(0).U32(0);
        B.U32(headerSize)
            .U32(static_cast<uint32_t>(width))
            .U32(static_cast<uint32_t>(height))
            .U16(1)
            .U16(static_cast<uint32_t>(bits));
        B.U32(compression).U32(0).U32(2835).U32(2835).U32(colorsUsed).U32(0);
        if (headerSize > 40) B.Zeros(headerSize - 40);
    }
    // Marks where the pixels begin.
    TInfoBmp& Pixels() {
        B.Patch32(10, static_cast<uint32_t>(B.Size()));
        return *this;
    }
    std::vector<uint8_t> Finish() {
        B.Patch32(2, static_cast<uint32_t>(B.Size()));
        return B.Data;
    }
};

inline void LoadBmp(TBitmap& bitmap, const std::vector<uint8_t>& data) {
    TMemoryStream stream(data);
    bitmap.LoadFromStream(stream);
}

inline std::vector<uint8_t> SaveBmp(TBitmap& bitmap) {
    TMemoryStream stream;
    bitmap.SaveToStream(stream);
    return stream.TakeData();
}

// The colour of an RGBA picture's pixel.
inline TColor PamColor(const TPam& pam, int x, int y) {
    const uint8_t* p = pam.Data.data() + (static_cast<size_t>(y) * pam.Width + x) * 4;
    return RGBColor(p[0], p[1], p[2]);
}

}  // namespace zandrel
