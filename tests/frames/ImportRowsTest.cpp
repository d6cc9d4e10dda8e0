// The per-format row imports and the true-colour cache.
#include <gtest/gtest.h>

#include <vector>

#include "colour/DIB.h"
#include "frames/BitmapImportRows.h"

namespace zandrel {

// One byte holds both pixels: 0x1F splits into high nibble 1 for the left pixel and low nibble 15
// for the right.
TEST(ImportRows, FourBitsTakeHighNibbleFirst) {
    TBitmap bitmap(2, 1, pf4bit);
    bitmap.ScanLine(0)[0] = 0x1F;
    std::vector<uint8_t> pixels(2);
    TDIBReader reader(bitmap, pf4bit);
    ImportRows4(reader, pixels.data(), 2, 1, nullptr);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 15}));
}

TEST(ImportRows, OneBitTakesTheMostSignificantBitFirst) {
    // Nine pixels need a second byte, so the set bits are pixel 0 and pixel 8, the first of each
    // byte.
    TBitmap bitmap(9, 1, pf1bit);
    bitmap.ScanLine(0)[0] = 0x80;
    bitmap.ScanLine(0)[1] = 0x80;
    std::vector<uint8_t> pixels(9);
    TDIBReader reader(bitmap, pf1bit);
    ImportRows1(reader, pixels.data(), 9, 1, nullptr);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(ImportRows, EightBitsAreCopiedRowByRowWithProgress) {
    TBitmap bitmap(3, 40, pf8bit);
    // The values run from 0 to 119 without repeating and fit a byte, so each one equals its
    // position in the imported pixels, and a shifted or swapped row would show.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 3; ++x) bitmap.ScanLine(y)[x] = static_cast<uint8_t>(y * 3 + x);
    std::vector<uint8_t> pixels(120);
    std::vector<int> reports;
    TDIBReader reader(bitmap, pf8bit);
    ImportRows8(reader, pixels.data(), 3, 40, [&](uint8_t p) { reports.push_back(p); });
    for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], i);
    // Forty rows give two reports rather than one per row; 80 is 32 of 40 rows as a percentage.
    EXPECT_EQ(reports, (std::vector<int>{0, 80}));
}

TEST(ImportRows, TrueColourKeysAreBlueGreenRedAndRepeatsComeFromTheCache) {
    // red, green, red, red
    TBitmap bitmap(4, 1, pf24bit);
    const uint8_t row[] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255};
    std::copy(std::begin(row), std::end(row), bitmap.ScanLine(0));
    std::vector<uint32_t> added;
    std::vector<uint8_t> pixels(4);
    TDIBReader reader(bitmap, pf24bit);
    ImportRows24(
        reader, pixels.data(), 4, 1,
        [&](uint32_t key) {
            // This callback does not look for duplicates: a second call for red would append it
            // again and hand out index 2, failing both expectations below.
            added.push_back(key);
            return static_cast<int>(added.size() - 1);
        },
        nullptr);
    EXPECT_EQ(pixels, (std::vector<uint8_t>{0, 1, 0, 0}));
    EXPECT_EQ(added, (std::vector<uint32_t>{0xFF0000, 0x00FF00})) << "red is the high byte of its key";
}

TEST(TrueColorCache, SearchesBackwardsFromTheLastHitAndFillsAfterIt) {
    TTrueColorCache cache;
    int adds = 0;
    auto add = [&](uint32_t key) {
        ++adds;
        return static_cast<int>(key);
    };
    EXPECT_EQ(cache.Position(), 0);
    for (uint32_t k = 10; k < 13; ++k) cache.IndexOf(k, add);  // slots 1, 2, 3
    EXPECT_EQ(cache.Position(), 3);
    EXPECT_EQ(cache.Index(0), -1);
    // The search goes back from slot 3 through 12 and 11 to 10 in slot 1, which becomes the new
    // position.
    EXPECT_EQ(cache.IndexOf(10, add), 10);
    EXPECT_EQ(adds, 3) << "a hit asks nothing of the table";
    EXPECT_EQ(cache.Position(), 1);
    // With the position at 1, key 20 replaces 11 in slot 2, while 12 in slot 3 survives.
    cache.IndexOf(20, add);  // a miss fills the slot after the last hit
    EXPECT_EQ(cache.Position(), 2);
    EXPECT_EQ(cache.Key(2), 20u);
    EXPECT_EQ(cache.Key(3), 12u);

    // Wrapping: nine more colours cycle through all eight slots.
    for (uint32_t k = 100; k < 109; ++k) cache.IndexOf(k, add);
    // From position 2, key 100 goes to slot 3, 101 to 104 fill slots 4 to 7, 105 to 107 wrap into
    // 0 to 2, and 108 replaces 100 in slot 3.
    for (int slot = 0; slot < TTrueColorCache::Size; ++slot) EXPECT_GE(cache.Key(slot), 101u);
    const int before = adds;
    // Each lookup here is the longest possible: 101 sits in slot 4, just after the position at
    // slot 3, so the backward search wraps and reaches it on the eighth slot, and the next key is
    // again one slot ahead.
    for (uint32_t k = 101; k < 109; ++k) EXPECT_EQ(cache.IndexOf(k, add), static_cast<int>(k));
    EXPECT_EQ(adds, before) << "a full cache finds each of its eight colours";
}

}  // namespace zandrel
