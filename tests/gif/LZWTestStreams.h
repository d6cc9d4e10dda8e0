#pragma once
// Builders for raw image data in tests: codes packed least significant bit first, cut into sub-blocks.
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace zandrel {

// Codes of any width, packed least significant bit first as GIF image data holds them.
class TCodePacker {
public:
    void Put(int code, int width) {
        FBucket |= uint64_t(code) << FBits;
        for (FBits += width; FBits >= 8; FBits -= 8, FBucket >>= 8) FBytes.push_back(uint8_t(FBucket));
    }
    // The bytes, the last one padded with zero bits.
    std::vector<uint8_t> Finish() {
        if (FBits > 0) FBytes.push_back(uint8_t(FBucket));
        FBits = 0;
        FBucket = 0;
        return std::move(FBytes);
    }

private:
    std::vector<uint8_t> FBytes;
    uint64_t FBucket = 0;
    int FBits = 0;
};

// Packs (code, width) pairs.
inline std::vector<uint8_t> PackCodes(const std::vector<std::pair<int, int>>& codes) {
    TCodePacker packer;
    for (auto [code, width] : codes) packer.Put(code, width);
    return packer.Finish();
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
    TCodePacker packer;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (i % size_t(clear - 2) == 0) packer.Put(clear, width);
        packer.Put(pixels[i], width);
    }
    packer.Put(clear + 1, width);
    return packer.Finish();
}

// Pixels coded as greedy encoders that never clear code them: once the table holds 4096 strings it stays
// as it is, the codes 12 bits wide. On pictures that repeat, the strings learnt early keep paying,
// where an encoder that clears the full table starts again from single pixels.
inline std::vector<uint8_t> CodesWithoutClearing(int minCodeSize, const std::vector<uint8_t>& pixels) {
    const int clear = 1 << minCodeSize;
    std::map<std::pair<int, int>, int> strings;  // (prefix code, pixel) to code
    int next = clear + 2, width = minCodeSize + 1, prefix = -1;
    TCodePacker packer;
    packer.Put(clear, width);
    for (uint8_t p : pixels) {
        if (prefix < 0) {
            prefix = p;
            continue;
        }
        if (const auto found = strings.find({prefix, p}); found != strings.end()) {
            prefix = found->second;
            continue;
        }
        packer.Put(prefix, width);
        // The decoder, a code behind, widens its codes when its next code reaches the width's limit.
        if (next >= (1 << width) && width < 12) ++width;
        if (next < 4096) strings[{prefix, p}] = next++;
        prefix = p;
    }
    packer.Put(prefix, width);
    packer.Put(clear + 1, width);
    return packer.Finish();
}

}  // namespace zandrel
