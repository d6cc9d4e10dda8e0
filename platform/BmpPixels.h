#pragma once
// Pixel values as the bitmap stores them ("raw" values), their colours, and the nearest-entry search
// that maps colours into a palette. Shared by the bitmap's conversions, the BMP reader and the canvas.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Palette.h"

namespace zandrel {

namespace bmp {

inline bool IsIndexed(TPixelFormat format) { return format == pf1bit || format == pf4bit || format == pf8bit; }

// The raw value of pixel x of a row: an index, a 5-5-5 or 5-6-5 word, or blue | green << 8 | red << 16
// (with the unused byte << 24 for 32 bits).
inline uint32_t ReadRaw(const uint8_t* row, int x, int bits) {
    switch (bits) {
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
        case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u;
        case 8: return row[x];
        case 16: return static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
        case 32: {
            const uint8_t* p = row + 4 * x;
            return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16)) | (static_cast<uint32_t>(p[3]) << 24);
        }
        default: {
            const uint8_t* p = row + 3 * x;
            return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
        }
    }
}

inline void WriteRaw(uint8_t* row, int x, int bits, uint32_t value) {
    switch (bits) {
        case 1: {
            const int shift = 7 - (x & 7);
            row[x >> 3] = static_cast<uint8_t>((row[x >> 3] & ~(1 << shift)) | ((value & 1) << shift));
            break;
        }
        case 4: {
            const int shift = (x & 1) ? 0 : 4;
            row[x >> 1] = static_cast<uint8_t>((row[x >> 1] & ~(15 << shift)) | ((value & 15) << shift));
            break;
        }
        case 8: row[x] = static_cast<uint8_t>(value); break;
        case 16:
            row[2 * x] = static_cast<uint8_t>(value);
            row[2 * x + 1] = static_cast<uint8_t>(value >> 8);
            break;
        case 32: {
            uint8_t* p = row + 4 * x;
            p[0] = static_cast<uint8_t>(value);
            p[1] = static_cast<uint8_t>(value >> 8);
            p[2] = static_cast<uint8_t>(value >> 16);
            p[3] = static_cast<uint8_t>(value >> 24);
            break;
        }
        default: {
            uint8_t* p = row + 3 * x;
            p[0] = static_cast<uint8_t>(value);
            p[1] = static_cast<uint8_t>(value >> 8);
            p[2] = static_cast<uint8_t>(value >> 16);
            break;
        }
    }
}

// Bits of a raw value that carry the pixel (the unused byte of 32 bits is not part of it).
inline uint32_t RawMask(int bits) { return bits >= 24 ? 0xFFFFFFu : (1u << bits) - 1; }

inline uint8_t Expand5(uint32_t v) { return static_cast<uint8_t>((v << 3) | (v >> 2)); }
inline uint8_t Expand6(uint32_t v) { return static_cast<uint8_t>((v << 2) | (v >> 4)); }

// The colour of a true-colour raw value.
inline TColor TrueRawToColor(uint32_t raw, TPixelFormat format) {
    switch (format) {
        case pf15bit: return RGBColor(Expand5((raw >> 10) & 31), Expand5((raw >> 5) & 31), Expand5(raw & 31));
        case pf16bit: return RGBColor(Expand5((raw >> 11) & 31), Expand6((raw >> 5) & 63), Expand5(raw & 31));
        default:
            return RGBColor(static_cast<uint8_t>(raw >> 16), static_cast<uint8_t>(raw >> 8), static_cast<uint8_t>(raw));
    }
}

inline uint32_t ColorToTrueRaw(TColor color, TPixelFormat format) {
    const uint32_t r = RedOf(color), g = GreenOf(color), b = BlueOf(color);
    switch (format) {
        case pf15bit: return ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3);
        case pf16bit: return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
        default: return b | (g << 8) | (r << 16);
    }
}

inline TColor IndexToColor(uint32_t index, const TPalette* palette) {
    if (!palette || index >= static_cast<uint32_t>(palette->Count())) return clBlack;
    return palette->ColorOf(static_cast<int>(index));
}

// The palette entry nearest to a colour (smallest squared distance, the lowest index on a tie). Each
// answer is cached, and the search looks only at the entries that can win within a 16-level cell of
// colour space, so that a whole picture maps at a few table reads per pixel.
class TNearestColor {
public:
    // Only the first limit entries are candidates (the indices the target format can hold). The cache
    // is sized for the number of pixels to be mapped, so a small copy does not pay for a large one.
    TNearestColor(const TPalette* palette, int limit, int64_t pixels);
    TNearestColor(const TNearestColor&) = delete;
    TNearestColor& operator=(const TNearestColor&) = delete;

    int IndexOf(TColor color) {
        const uint32_t key = color & 0xFFFFFF;
        TCacheEntry& entry = FCache[(key ^ (key >> 12) ^ (key >> 18)) & FCacheMask];
        if (entry.Key == key) return entry.Index;
        const int index = Search(key);
        entry.Key = key;
        entry.Index = static_cast<int16_t>(index);
        return index;
    }
    // Blue, green, red bytes in memory order, as 24-bit rows hold them.
    int IndexOfBGR(const uint8_t* p) { return IndexOf(RGBColor(p[2], p[1], p[0])); }

private:
    static constexpr size_t MaxCacheSize = 1 << 15;
    struct TCacheEntry {
        uint32_t Key = 0xFFFFFFFF;
        int16_t Index = 0;
    };
    int Search(uint32_t key);
    const std::vector<uint8_t>& CandidatesOf(int cell);

    std::vector<std::array<int, 3>> FEntries;  // red, green, blue of each palette entry
    std::vector<TCacheEntry> FCache;
    uint32_t FCacheMask = 0;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> FCells;  // 16 x 16 x 16, built on demand
};

// The same answer as TNearestColor for a single colour, without building its tables.
int NearestIndex(const TPalette* palette, int limit, TColor color);

// True when both bitmaps' pixels mean the same colours through the same raw values.
bool SameRawMeaning(TPixelFormat a, const TPalette* paletteA, TPixelFormat b, const TPalette* paletteB);

// The raw value of a colour in a format; indexed formats need the matcher of their palette.
inline uint32_t ColorToRaw(TColor color, TPixelFormat format, TNearestColor* match) {
    if (IsIndexed(format)) return static_cast<uint32_t>(match->IndexOf(color));
    return ColorToTrueRaw(color, format);
}

inline TColor RawToColor(uint32_t raw, TPixelFormat format, const TPalette* palette) {
    if (IsIndexed(format)) return IndexToColor(raw, palette);
    return TrueRawToColor(raw, format);
}

}  // namespace bmp

}  // namespace zandrel
