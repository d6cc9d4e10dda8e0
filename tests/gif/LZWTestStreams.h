#pragma once
// Builders for raw image data in tests: codes packed least significant bit first, cut into sub-blocks.
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

// Packs (code, width) pairs; the last byte is padded with zero bits.
inline std::vector<uint8_t> PackCodes(std::initializer_list<std::pair<int, int>> codes) {
    std::vector<uint8_t> bytes;
    uint32_t bucket = 0;
    int bits = 0;
    for (auto [code, width] : codes) {
        bucket |= uint32_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            bytes.push_back(uint8_t(bucket));
            bucket >>= 8;
            bits -= 8;
        }
    }
    if (bits > 0) bytes.push_back(uint8_t(bucket));
    return bytes;
}

// The minimum code size, the packed bytes in sub-blocks of at most blockSize bytes, and the terminator.
inline std::vector<uint8_t> ImageData(int minCodeSize, const std::vector<uint8_t>& packed, size_t blockSize = 255,
                                      bool terminator = true) {
    std::vector<uint8_t> out{uint8_t(minCodeSize)};
    for (size_t i = 0; i < packed.size(); i += blockSize) {
        const size_t n = packed.size() - i < blockSize ? packed.size() - i : blockSize;
        out.push_back(uint8_t(n));
        out.insert(out.end(), packed.begin() + long(i), packed.begin() + long(i + n));
    }
    if (terminator) out.push_back(0);
    return out;
}

// Pixels written as plain root codes, with a clear code often enough that the width never grows.
inline std::vector<uint8_t> RootCodes(int minCodeSize, const std::vector<uint8_t>& pixels) {
    const int clear = 1 << minCodeSize, width = minCodeSize + 1;
    std::vector<uint8_t> bytes;
    uint32_t bucket = 0;
    int bits = 0;
    auto put = [&](int code) {
        bucket |= uint32_t(code) << bits;
        bits += width;
        while (bits >= 8) {
            bytes.push_back(uint8_t(bucket));
            bucket >>= 8;
            bits -= 8;
        }
    };
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % size_t(clear - 2) == 0) put(clear);
        put(pixels[i]);
    }
    put(clear + 1);
    if (bits > 0) bytes.push_back(uint8_t(bucket));
    return bytes;
}
