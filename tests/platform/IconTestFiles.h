/*
 * Turns a per-pixel description of a picture into the bytes of a one-image .ico file. The image
 * part (header, palette, colour rows, mask rows) is built first in a buffer of its own, because
 * the directory in front of it has to state its length. Depths up to 8 bits go through a palette
 * collected from the colours, while deeper ones store the components directly. Nothing checks the
 * description, so the lists must be as long as the picture needs.
 */
#pragma once
// Small .ico files built in the tests: one image of any depth, its colours given per pixel (rows top
// to bottom) with a set of transparent pixels for the AND mask, or alpha for a 32-bit image.
#include <cstdint>
#include <vector>

#include "platform/Types.h"
#include "tests/LittleEndian.h"

namespace zandrel {

struct TIcoPicture {
    // One of 1, 2, 4, 8, 16, 24 or 32; the packing below relies on it.
    int Bits = 8;
    int Width = 2, Height = 2;
    std::vector<TColor> Colours;    // Width * Height
    // Read for each pixel when WithAndMask is set, so it may be empty only without the mask.
    std::vector<bool> Transparent;  // Width * Height, written to the AND mask
    std::vector<uint8_t> Alpha;     // 32 bits only: Width * Height, or empty for none
    bool WithAndMask = true;
};

inline std::vector<uint8_t> MakeIco(const TIcoPicture& s) {
    std::vector<uint8_t> out;
    auto put16 = [&](uint32_t v) { PutU16(out, v); };
    auto put32 = [&](uint32_t v) { PutU32(out, v); };
    std::vector<TColor> palette;
    std::vector<uint32_t> index;
    // Numbers the colours by first appearance: Red, Blue, Blue, Red gives the palette Red, Blue
    // and the indexes 0, 1, 1, 0. Up to 8 bits, a picture may have no more than 1 << Bits
    // different colours, or its indexes will not fit their pixels.
    for (TColor c : s.Colours) {
        size_t i = 0;
        while (i < palette.size() && palette[i] != c) ++i;
        if (i == palette.size()) palette.push_back(c);
        index.push_back(static_cast<uint32_t>(i));
    }
    // Rows are padded to whole 4-byte units: 3 pixels at 24 bits are 72 bits, which take 12 bytes.
    const size_t colourStride = ((static_cast<size_t>(s.Width) * s.Bits + 31) / 32) * 4;
    const size_t maskStride = ((static_cast<size_t>(s.Width) + 31) / 32) * 4;
    std::vector<uint8_t> image;
    auto i16 = [&](uint32_t v) {
        image.push_back(v & 0xFF);
        image.push_back((v >> 8) & 0xFF);
    };
    auto i32 = [&](uint32_t v) {
        i16(v & 0xFFFF);
        i16(v >> 16);
    };
    i32(40);
    i32(s.Width);
    // The format counts colour and mask rows together, so the height is doubled, even when the
    // mask is left out.
    i32(2 * s.Height);
    i16(1);
    i16(s.Bits);
    i32(0);
    i32(0);
    i32(0);
    i32(0);
    i32(s.Bits <= 8 ? static_cast<uint32_t>(palette.size()) : 0);
    i32(0);
    if (s.Bits <= 8)
        for (TColor c : palette) image.insert(image.end(), {BlueOf(c), GreenOf(c), RedOf(c), 0});
    // Rows are stored bottom to top, while the lists run top to bottom.
    for (int y = s.Height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(colourStride, 0);
        for (int x = 0; x < s.Width; ++x) {
            const size_t p = static_cast<size_t>(y) * s.Width + x;
            const TColor c = s.Colours[p];
            if (s.Bits <= 8) {
                const int perByte = 8 / s.Bits;
                // The leftmost pixel takes the highest bits: at 2 bits, x = 1 is shifted by 8 - 2
                // * 2 = 4 into bits 5 and 4.
                row[x / perByte] |= static_cast<uint8_t>(index[p] << (8 - s.Bits * (x % perByte + 1)));
            } else if (s.Bits == 16) {
                // Five bits a component with red highest; the top bit stays 0.
                const uint32_t v = ((RedOf(c) >> 3) << 10) | ((GreenOf(c) >> 3) << 5) | (BlueOf(c) >> 3);
                row[2 * x] = v & 0xFF;
                row[2 * x + 1] = static_cast<uint8_t>(v >> 8);
            } else {
                uint8_t* q = row.data() + static_cast<size_t>(x) * (s.Bits / 8);
                q[0] = BlueOf(c), q[1] = GreenOf(c), q[2] = RedOf(c);
                if (s.Bits == 32) q[3] = s.Alpha.empty() ? 0 : s.Alpha[p];
            }
        }
        image.insert(image.end(), row.begin(), row.end());
    }
    if (s.WithAndMask)
        for (int y = s.Height - 1; y >= 0; --y) {
            std::vector<uint8_t> row(maskStride, 0);
            for (int x = 0; x < s.Width; ++x)
                if (s.Transparent[static_cast<size_t>(y) * s.Width + x])
                    row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            image.insert(image.end(), row.begin(), row.end());
        }
    put16(0);
    put16(1);
    put16(1);  // icon directory of one image
    out.insert(out.end(), {static_cast<uint8_t>(s.Width), static_cast<uint8_t>(s.Height), 0, 0});
    put16(1);
    put16(static_cast<uint32_t>(s.Bits));
    put32(static_cast<uint32_t>(image.size()));
    // The image starts after the 6-byte file header and one 16-byte directory entry.
    put32(22);
    out.insert(out.end(), image.begin(), image.end());
    return out;
}

}  // namespace zandrel
