// The converter's output, byte for byte, for a few pictures in each direction. Faster code must write
// the same files: the fingerprints below were taken from the converter before its hot loops were
// reworked, so any change in the octree, the lookup, the colour counting, the LZW encoder or the
// BMP writer shows up here.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Before the converter's headers, as the system header it includes on Windows renames some of their
// names (LoadBitmap) by its macros, the same way in all of them.
#include "tests/OneProcessor.h"

#include "converter/ImageFiles.h"
#include "tests/TempFolder.h"
#include "tests/converter/ConverterFixtures.h"

namespace zandrel {

namespace {

// FNV-1a over the whole file: enough to tell one output from another, and the same on every build.
uint64_t Fingerprint(const std::vector<uint8_t>& bytes) {
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes) hash = (hash ^ b) * 0x100000001B3ull;
    return hash;
}

std::string Hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// A photograph-like picture: smooth fields with fine noise, more colours than a GIF holds, so the
// octree folds, the lookup searches and the encoder's table fills and resets.
uint8_t Channel(int x, int y, int c, uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    const int smooth = (x * (3 + c) + y * (5 - c) + (x * y >> (6 + c))) & 0xFF;
    return static_cast<uint8_t>(smooth + static_cast<int>((seed >> 24) % 24) - 12);
}

void SavePicture(TPixelFormat format, int width, int height, const std::string& path) {
    TBitmap bitmap(width, height, format);
    if (format == pf8bit || format == pf4bit || format == pf1bit) {
        const int colours = format == pf8bit ? 256 : format == pf4bit ? 16 : 2;
        std::vector<TPaletteEntry> entries;
        for (int i = 0; i < colours; ++i)
            entries.push_back(
                {static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i * 11), static_cast<uint8_t>(i * 5), 0});
        bitmap.SetPalette(CreatePalette(std::move(entries)));
    }
    uint32_t seed = 7;
    const int bytes = (width * bitmap.BitsPerPixel() + 7) / 8;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap.ScanLine(y);
        for (int i = 0; i < bytes; ++i) row[i] = Channel(i / 3, y, i % 3, seed);
        // Clear the bits past the last pixel of indexed rows, as any writer does.
        const int used = width * bitmap.BitsPerPixel() % 8;
        if (used) row[bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - used));
    }
    bitmap.SaveToFile(path);
}

struct TCase {
    const char* Name;
    TPixelFormat Format;
    int Width, Height;
    bool Transparent, Interlaced;
    const char* Gif;  // fingerprint of the GIF written from the BMP
    const char* Bmp;  // fingerprint of the BMP written back from that GIF
};

const TCase Cases[] = {
    // More than 500000 pixels, an odd width (padded rows), all octree and lookup paths.
    {"large 24-bit", pf24bit, 1003, 617, false, false, "e7fe003973ff3ef3", "70b73206179d4489"},
    {"large 24-bit, transparent and interlaced", pf24bit, 1003, 617, true, true, "4900da80b6a0f1c4",
     "ef88ffb8a4829305"},
    {"small 24-bit", pf24bit, 37, 23, false, false, "c3b58bacadbeb22d", "63cced4b69747c6a"},
    {"32-bit", pf32bit, 301, 207, true, false, "42c10d19b840deca", "e1e8ae1a0df0548d"},
    {"8-bit", pf8bit, 211, 97, false, true, "404aebae43ef49b5", "393b5c0323e406af"},
    {"4-bit", pf4bit, 45, 31, true, false, "407dd68babcbcfa4", "b369f1c0034bed1d"},
    {"1-bit", pf1bit, 77, 19, false, false, "5b5ffd759019db60", "719f23e2e831bc4f"},
};

// Converts the case's picture to a GIF and back; checks both files against their fingerprints.
void ConvertAndCompare(const TCase& c) {
    SCOPED_TRACE(c.Name);
    TTempFolder folder;
    TImageFiles& files = DefaultImageFiles();
    const std::string bmpIn = folder.Path("in.bmp"), gif = folder.Path("out.gif"), bmpOut = folder.Path("back.bmp");
    SavePicture(c.Format, c.Width, c.Height, bmpIn);
    TBitmap work;
    files.LoadBitmap(bmpIn, work);
    const TColor transparentColor = work.TransparentColor();
    if (c.Transparent) {
        work.SetTransparent(true);
        work.SetTransparentMode(TTransparentMode::tmFixed);
        work.SetTransparentColor(transparentColor);
    }
    files.SaveGif(work, gif, c.Transparent, transparentColor, c.Interlaced);
    EXPECT_EQ(Hex(Fingerprint(ReadFile(gif))), c.Gif);

    TBitmap back;
    TGifLoadInfo info;
    files.LoadGif(gif, back, info);
    files.SaveBitmap(back, bmpOut);
    EXPECT_EQ(Hex(Fingerprint(ReadFile(bmpOut))), c.Bmp);
}

}  // namespace

TEST(OutputBytes, ConversionsWriteTodaysBytes) {
    for (const TCase& c : Cases) ConvertAndCompare(c);
}

// The octree, the mapping and the colour counting share large pictures out among as many threads as
// there are processors; on one processor they work alone. The bytes are the same either way, and
// the same again over repeated rounds.
TEST(OutputBytes, OneProcessorOrManyWriteTheSameBytes) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        {
            TOneProcessor one;
            ASSERT_TRUE(one.Narrowed());
            ConvertAndCompare(Cases[0]);
            ConvertAndCompare(Cases[1]);
        }
        ConvertAndCompare(Cases[0]);
        ConvertAndCompare(Cases[1]);
    }
}

}  // namespace zandrel
