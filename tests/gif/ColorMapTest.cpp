/*
 * Checks a GIF colour table through its public calls: growth, lookup, imports, saving, and the
 * sort by use that also rewrites pixels. Most cases work on the local table of a one-row frame,
 * whose pixel bytes are indexes into that table and so decide how often each entry counts as used.
 * A sort can therefore change the table, the pixels and the frame's transparent index together.
 * Warnings raised by the document are collected on the side, which lets a case tell a tolerated
 * bad index from one that throws.
 */
#include <gtest/gtest.h>

#include "gif/GIFDocument.h"
#include "platform/Bitmap.h"
#include "tests/MessageOf.h"
#include "tests/gif/GIFTestBytes.h"

namespace zandrel {

namespace {

// A document with one frame whose local table holds the given colours and whose pixels are given.
struct TFrameWithTable {
    TGIFDocument Document;
    // Points into Document, which owns the frame, so it must not be deleted here or used after
    // Document is gone.
    TGIFFrame* Frame;
    TWarnings Warnings;
    // The frame is one row high and as wide as the pixel list, so {1, 1, 0} makes a 3 by 1 frame.
    // The geometry has to be set before the copy, because it gives the row its size. Colours go in
    // through Add, which keeps duplicates: two whites become entries 0 and 1.
    TFrameWithTable(std::vector<TColor> colors, std::vector<uint8_t> pixels) {
        Warnings.Attach(Document);
        Frame = Document.AddFrame(std::make_unique<TGIFFrame>(&Document));
        Frame->ChangeGeometry(0, 0, static_cast<uint16_t>(pixels.size()), 1);
        std::copy(pixels.begin(), pixels.end(), Frame->ScanLine(0));
        for (TColor c : colors) Frame->LocalColorTable().Add(c);
    }
    // Returns a copy of the index bytes, so a result taken before a sort would not follow the
    // sort's renumbering.
    std::vector<uint8_t> Pixels() const { return {Frame->Pixels(), Frame->Pixels() + Frame->DataSize()}; }
};

}  // namespace

// Add returns the index of the new entry, which is why each result equals the loop counter. A
// pixel is one byte, so 256 entries is the limit, and the refused 257th leaves both count and
// capacity as they were.
TEST(ColorMap, AddsUpTo256ColorsThenOverflows) {
    TFrameWithTable f({}, {0});
    TGIFColorMap& table = f.Frame->LocalColorTable();
    for (int i = 0; i < 256; ++i) EXPECT_EQ(table.Add(RGBColor(static_cast<uint8_t>(i), 1, 2)), i);
    EXPECT_EQ(MessageOf<GIFException>([&] { table.Add(clWhite); }), "Color table overflow");
    EXPECT_EQ(table.EntryCount(), 256);
    EXPECT_EQ(table.Capacity(), 256);
}

// Up to 16 entries get a buffer of 16; above that the request is rounded up to the next multiple
// of 32. So 17 gives 32, 33 gives 64 and 200 gives 224, which is 7 times 32.
TEST(ColorMap, ReserveGrowsBy16ThenMultiplesOf32UpTo256) {
    struct TCase {
        int Wanted, Capacity;
    } cases[] = {{1, 16}, {16, 16}, {17, 32}, {32, 32}, {33, 64}, {200, 224}, {255, 256}, {256, 256}};
    for (const TCase& c : cases) {
        TFrameWithTable f({}, {0});
        f.Frame->LocalColorTable().Reserve(c.Wanted);
        EXPECT_EQ(f.Frame->LocalColorTable().Capacity(), c.Capacity) << c.Wanted;
    }
    TFrameWithTable f({}, {0});
    f.Frame->LocalColorTable().Reserve(100);
    f.Frame->LocalColorTable().Reserve(20);  // a smaller request keeps the buffer
    EXPECT_EQ(f.Frame->LocalColorTable().Capacity(), 128);
}

// The bits are the smallest number whose power of two holds the count, with at least 1 bit for a
// table that is not empty. Saving fills up to that power with zero bytes: 5 colours need 3 bits,
// are saved as 8 entries or 24 bytes, and bytes 15 to 23 are zero.
TEST(ColorMap, TableBitsAndPaddedSaving) {
    struct TCase {
        int Count, Bits, SavedEntries;
    } cases[] = {{0, 0, 0}, {1, 1, 2}, {2, 1, 2}, {3, 2, 4}, {5, 3, 8}, {129, 8, 256}, {200, 8, 256}, {256, 8, 256}};
    for (const TCase& c : cases) {
        TFrameWithTable f({}, {0});
        for (int i = 0; i < c.Count; ++i) f.Frame->LocalColorTable().Add(RGBColor(9, 9, static_cast<uint8_t>(i)));
        EXPECT_EQ(f.Frame->LocalColorTable().TableBits(), c.Bits) << c.Count;
        TMemoryStream out;
        f.Frame->LocalColorTable().SaveToStream(out);
        ASSERT_EQ(out.Size(), c.SavedEntries * 3) << c.Count;
        for (int i = c.Count * 3; i < c.SavedEntries * 3; ++i) EXPECT_EQ(out.Data()[static_cast<size_t>(i)], 0);
    }
}

TEST(ColorMap, FindColorTakesLastMatchUnlessSortedByUse) {
    // Entry 1 is used most, so sorting keeps the duplicate order 0, 1 and flags the table sorted.
    TFrameWithTable f({clWhite, clWhite}, {1, 1, 0});
    TGIFColorMap& table = f.Frame->LocalColorTable();
    EXPECT_EQ(table.FindColor(clWhite), 1);
    EXPECT_EQ(table.FindColor(clBlack), -1);
    // The colour is already there, so its index comes back and no third entry is made.
    EXPECT_EQ(table.AddIfMissing(clWhite), 1);
    ASSERT_TRUE(table.SortByUse());
    // With the sorted flag set the first match wins, so the same colour that was found at 1 is now
    // found at 0.
    EXPECT_EQ(table.FindColor(clWhite), 0);
}

// A bad index in a filled table is only a warning, and entry 0 stands in. An empty table has no
// entry 0 to fall back on, so there the warning is followed by an exception.
TEST(ColorMap, ColorAtOutsideWarnsAndFallsBackToEntryZero) {
    TFrameWithTable f({RGBColor(1, 2, 3), clWhite, clWhite, clWhite}, {0});
    EXPECT_EQ(f.Frame->LocalColorTable().ColorAt(300), RGBColor(1, 2, 3));
    EXPECT_EQ(f.Warnings.Messages, std::vector<std::string>{"Invalid color index"});

    TFrameWithTable empty({}, {0});
    EXPECT_EQ(MessageOf<GIFException>([&] { empty.Frame->LocalColorTable().ColorAt(0); }), "Color table is empty");
    EXPECT_EQ(empty.Warnings.Messages, std::vector<std::string>{"Invalid color index"});
}

TEST(ColorMap, DeleteAndSetColorAtCheckTheIndex) {
    TFrameWithTable f({clBlack, RGBColor(1, 1, 1), clWhite}, {0});
    TGIFColorMap& table = f.Frame->LocalColorTable();
    // The two values just outside the range: one below the first index and one equal to the count
    // of 3.
    for (int bad : {-1, 3}) {
        EXPECT_THROW(table.Delete(bad), GIFException);
        EXPECT_THROW(table.SetColorAt(bad, clWhite), GIFException);
    }
    // Later entries move down to close the gap, so white goes from index 2 to index 1.
    table.Delete(1);
    ASSERT_EQ(table.EntryCount(), 2);
    EXPECT_EQ(table.ColorAt(1), clWhite);
    table.SetColorAt(0, 0xFF332211);  // the top byte is not a colour
    EXPECT_EQ(table.ColorAt(0), 0x332211u);
}

TEST(ColorMap, ImportsReadOnlyWhatTheSourceHolds) {
    TFrameWithTable f({}, {0});
    TGIFColorMap& table = f.Frame->LocalColorTable();
    // Two triples offered with a count of 256: only those two exist to be read.
    const std::vector<uint8_t> source = {1, 2, 3, 4, 5, 6};
    // An import replaces the table instead of adding to it, and takes the smaller of the count
    // asked for and the whole entries present: 6 bytes hold 2 triples.
    table.ImportTriples(source, 256);
    ASSERT_EQ(table.EntryCount(), 2);
    EXPECT_EQ(table.ColorAt(1), RGBColor(4, 5, 6));

    // The table's own entries as the source.
    table.ImportTriples({table.Entries(), static_cast<size_t>(table.EntryCount()) * 3}, 1);
    // Here the source lies inside the buffer being overwritten, so the import must not clear or
    // release its old entries before it has read them.
    ASSERT_EQ(table.EntryCount(), 1);
    EXPECT_EQ(table.ColorAt(0), RGBColor(1, 2, 3));

    // Quads are blue, green, red, reserved; the second one is cut short and not taken.
    const std::vector<uint8_t> quads = {3, 2, 1, 0, 9, 9};
    table.ImportQuads(quads, 2);
    ASSERT_EQ(table.EntryCount(), 1);
    EXPECT_EQ(table.ColorAt(0), RGBColor(1, 2, 3));
}

TEST(ColorMap, TakesPaletteAndBitmapColors) {
    TFrameWithTable f({clWhite}, {0});
    TGIFColorMap& table = f.Frame->LocalColorTable();
    // The white entry from the setup is gone afterwards: taking a palette replaces what the table
    // held, and an empty palette therefore leaves an empty table.
    table.TakePaletteColors(CreatePalette({{1, 2, 3, 0}, {4, 5, 6, 0}}));
    ASSERT_EQ(table.EntryCount(), 2);
    EXPECT_EQ(table.ColorAt(1), RGBColor(4, 5, 6));
    table.TakePaletteColors(CreatePalette({}));
    EXPECT_EQ(table.EntryCount(), 0);

    TBitmap bitmap(2, 2, pf8bit);
    bitmap.SetPalette(CreatePalette({{7, 8, 9, 0}}));
    // The count follows the bitmap's palette, which has one entry, and not the 256 that 8 bits
    // could address.
    table.TakeBitmapColors(bitmap);
    ASSERT_EQ(table.EntryCount(), 1);
    EXPECT_EQ(table.ColorAt(0), RGBColor(7, 8, 9));
}

// Two entries need 6 bytes and the stream has 5. After the failure the table is empty: neither the
// old white nor the one complete triple remains.
TEST(ColorMap, LoadFromStreamNeedsEveryByte) {
    TFrameWithTable f({clWhite}, {0});
    TMemoryStream stream(TBytes{1, 2, 3, 4, 5});
    EXPECT_EQ(MessageOf<GIFException>([&] { f.Frame->LocalColorTable().LoadFromStream(stream, 2); }),
              "Premature end of data");
    EXPECT_EQ(f.Frame->LocalColorTable().EntryCount(), 0);
}

TEST(ColorMap, AssignCopiesEntriesCapacityAndSortFlag) {
    // Entry 2 is used twice, entry 1 once and entry 0 never, so the sort puts (7, 8, 9) first and
    // drops black. That is why the copy below has 2 entries.
    TFrameWithTable f({clBlack, clWhite, RGBColor(7, 8, 9)}, {2, 2, 1});
    f.Frame->LocalColorTable().SortByUse();
    TGIFDocument other;
    TGIFColorMap& global = other.GlobalColorTable();
    global.Assign(&f.Frame->LocalColorTable());
    EXPECT_EQ(global.EntryCount(), 2);
    EXPECT_EQ(global.Capacity(), 16);
    EXPECT_TRUE(global.SortedByUse());
    EXPECT_EQ(global.ColorAt(0), RGBColor(7, 8, 9));
    // A document is not a source a colour table can be assigned from.
    EXPECT_THROW(global.Assign(&other), EConvertError);
}

TEST(ColorMap, SortByUseLeavesAnOrderedTableAlone) {
    // Used 3, 2, 1 times and entry 3 by nobody: already in order, so nothing moves or goes.
    TFrameWithTable f({clBlack, clWhite, RGBColor(1, 1, 1), RGBColor(2, 2, 2)}, {0, 0, 0, 1, 1, 2});
    // Unused entries are dropped only when the sort has to reorder something, so entry 3 survives
    // here, yet the table is still flagged as sorted.
    EXPECT_TRUE(f.Frame->LocalColorTable().SortByUse());
    EXPECT_TRUE(f.Frame->LocalColorTable().SortedByUse());
    EXPECT_EQ(f.Frame->LocalColorTable().EntryCount(), 4);
    EXPECT_EQ(f.Pixels(), (std::vector<uint8_t>{0, 0, 0, 1, 1, 2}));
}

TEST(ColorMap, SortByUseRenumbersPixelsAndTransparentIndexAndDropsUnused) {
    const TColor a = RGBColor(10, 0, 0), b = RGBColor(20, 0, 0), c = RGBColor(30, 0, 0), d = RGBColor(40, 0, 0);
    // Entry 3 used 4 times, 1 twice, 0 once, 2 never; the transparent index is 1.
    TFrameWithTable f({a, b, c, d}, {3, 3, 1, 0, 3, 1, 3});
    // The raw pointer is kept to read the index after the sort; the frame's extension list owns
    // the object from the next line on.
    auto* control = new TGIFGraphicControlExtension(f.Frame);
    f.Frame->Extensions().Add(std::unique_ptr<TGIFExtension>(control));
    control->SetTransparencyFlag(true);
    control->SetTransparentIndex(1);

    EXPECT_TRUE(f.Frame->LocalColorTable().SortByUse());
    TGIFColorMap& table = f.Frame->LocalColorTable();
    ASSERT_EQ(table.EntryCount(), 3);
    EXPECT_EQ(table.ColorAt(0), d);
    EXPECT_EQ(table.ColorAt(1), b);
    EXPECT_EQ(table.ColorAt(2), a);
    // Old index 3 became 0, 1 stayed 1 and 0 became 2, so 3, 3, 1, 0, 3, 1, 3 reads 0, 0, 1, 2, 0,
    // 1, 0. The transparent index names entry 1, which kept its place.
    EXPECT_EQ(f.Pixels(), (std::vector<uint8_t>{0, 0, 1, 2, 0, 1, 0}));
    EXPECT_EQ(control->TransparentIndex(), 1);
    EXPECT_TRUE(f.Warnings.Messages.empty());
}

TEST(ColorMap, SortByUseKeepsTheQuicksortOrderOfTies) {
    // All four used once: the partitions swap pairs, and the order ends as that procedure leaves it
    // (2, 3, 0, 1), not as a stable sort would.
    TFrameWithTable f({RGBColor(0, 0, 0), RGBColor(1, 0, 0), RGBColor(2, 0, 0), RGBColor(3, 0, 0)}, {0, 1, 2, 3});
    f.Frame->LocalColorTable().SortByUse();
    std::vector<int> order;
    // The red value of each colour is its original index, so reading it back shows which entry
    // landed where. Swapping from the ends inwards turns 0, 1, 2, 3 into 3, 2, 1, 0, and a swap
    // within each half then gives 2, 3, 0, 1.
    for (int i = 0; i < 4; ++i) order.push_back(RedOf(f.Frame->LocalColorTable().ColorAt(i)));
    EXPECT_EQ(order, (std::vector<int>{2, 3, 0, 1}));
    EXPECT_EQ(f.Pixels(), (std::vector<uint8_t>{2, 3, 0, 1}));
}

// Use of the global table is counted over the frames without local colours. Both pixels of the
// first frame are 1, so black is dropped, white moves to 0 and those pixels become 0. The second
// frame's 1 refers to its own table and has to stay.
TEST(ColorMap, GlobalTableSortsOnlyFramesThatUseIt) {
    TGIFDocument document;
    EXPECT_FALSE(document.GlobalColorTable().SortByUse());  // no frames
    document.GlobalColorTable().Add(clBlack);
    document.GlobalColorTable().Add(clWhite);
    auto* usesGlobal = document.AddFrame(std::make_unique<TGIFFrame>(&document));
    usesGlobal->ChangeGeometry(0, 0, 2, 1);
    usesGlobal->ScanLine(0)[0] = 1;
    usesGlobal->ScanLine(0)[1] = 1;
    auto* usesLocal = document.AddFrame(std::make_unique<TGIFFrame>(&document));
    usesLocal->ChangeGeometry(0, 0, 2, 1);
    usesLocal->LocalColorTable().Add(clBlack);
    usesLocal->LocalColorTable().Add(clWhite);
    usesLocal->ScanLine(0)[0] = 1;

    EXPECT_TRUE(document.GlobalColorTable().SortByUse());
    EXPECT_EQ(document.GlobalColorTable().EntryCount(), 1);
    EXPECT_EQ(document.GlobalColorTable().ColorAt(0), clWhite);
    EXPECT_EQ(usesGlobal->Pixel(0, 0), 0);
    EXPECT_EQ(usesLocal->Pixel(0, 0), 1);
}

TEST(ColorMap, ToPlatformPaletteFlagsEveryEntryNoCollapse) {
    TFrameWithTable f({RGBColor(1, 2, 3), clWhite}, {0});
    TPaletteHandle palette = f.Frame->LocalColorTable().ToPlatformPalette();
    ASSERT_TRUE(palette);
    EXPECT_EQ(palette->Version, 0x300);
    ASSERT_EQ(palette->Count(), 2);
    EXPECT_EQ(palette->Entries[0], (TPaletteEntry{1, 2, 3, 4}));
    TFrameWithTable empty({}, {0});
    // An empty table gives no palette at all, not a palette with zero entries, so callers have to
    // test the handle.
    EXPECT_FALSE(empty.Frame->LocalColorTable().ToPlatformPalette());
}

}  // namespace zandrel
