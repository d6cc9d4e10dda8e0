#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "colour/ColorQuantizer.h"
#include "colour/DIB.h"

namespace zandrel {

namespace {

// A 24-bit bitmap of the colours given row by row.
std::unique_ptr<TBitmap> MakeImage(int width, const std::vector<TColor>& pixels) {
    // The pixel count must be a multiple of width; leftover pixels would land on a row the bitmap
    // does not have.
    const int height = static_cast<int>(pixels.size()) / width;
    auto bitmap = std::make_unique<TBitmap>(width, height, pf24bit);
    for (int i = 0; i < static_cast<int>(pixels.size()); ++i) bitmap->SetPixel(i % width, i / width, pixels[i]);
    return bitmap;
}

// Table entries are stored blue, green, red, so the bytes are swapped back here.
std::vector<TColor> TableOf(TColorQuantizer& quantizer) {
    uint8_t table[256][4];
    const int count = quantizer.ReadColorTable(table);
    std::vector<TColor> colours;
    for (int i = 0; i < count; ++i) colours.push_back(RGBColor(table[i][2], table[i][1], table[i][0]));
    return colours;
}

std::vector<TColor> Quantize(TBitmap& bitmap, int maxColors, int threads = 0, bool scratch = false) {
    TDIBReader reader(bitmap, pf24bit);
    TColorQuantizer quantizer(maxColors, 8);
    // The scan may borrow the memory the indices go to next; what it leaves there is no concern.
    std::vector<uint8_t> store(scratch ? size_t(bitmap.Width()) * size_t(bitmap.Height()) : 0, 0xA5);
    EXPECT_TRUE(quantizer.ScanImage(reader, threads, store));
    EXPECT_LE(quantizer.LeafCount(), maxColors);
    return TableOf(quantizer);
}

}  // namespace

TEST(ColorQuantizer, ListsColoursByTheirBitPath) {
    auto image = MakeImage(3, {RGBColor(255, 0, 0), RGBColor(0, 0, 255), RGBColor(0, 255, 0), RGBColor(0, 0, 0),
                               RGBColor(255, 0, 0), RGBColor(1, 0, 0)});
    // (1, 0, 0) shares black's path down to the last bit, so it comes before anything with a high bit set.
    EXPECT_EQ(Quantize(*image, 256), (std::vector<TColor>{RGBColor(0, 0, 0), RGBColor(1, 0, 0), RGBColor(0, 0, 255),
                                                          RGBColor(0, 255, 0), RGBColor(255, 0, 0)}));
}

// A folded entry is the sum of its pixels divided by their count, cut to whole numbers. In the
// first case red is (10 + 11 + 0 + 0) / 4 = 5, green 200 / 4 = 50 and blue 1 / 4 = 0.
TEST(ColorQuantizer, FoldsIntoTruncatedMeans) {
    struct Case {
        const char* Name;
        int MaxColors;
        std::vector<TColor> Pixels;
        std::vector<TColor> Table;
    };
    // In the last case the third pixel makes three leaves. The level-7 nodes and the level-6 node
    // above 128 have one child each, so folding them gains nothing; then the level-6 node holding
    // blue 0 and 2 folds to their mean, 1.
    const Case cases[] = {
        {"one colour allowed: all of it in the root",
         1,
         {RGBColor(10, 0, 0), RGBColor(11, 0, 1), RGBColor(0, 0, 0), RGBColor(0, 200, 0)},
         {RGBColor(5, 50, 0)}},
        {"one colour in the image", 4, {RGBColor(9, 8, 7), RGBColor(9, 8, 7)}, {RGBColor(9, 8, 7)}},
        {"one colour in the image, one allowed", 1, {RGBColor(9, 8, 7)}, {RGBColor(9, 8, 7)}},
        {"lowest blue bit apart: the level-7 node folds first",
         1,
         {RGBColor(0, 0, 4), RGBColor(0, 0, 5)},
         {RGBColor(0, 0, 4)}},
        // The deepest pending node folds, the one made last first: the white path's single-child node
        // at level 7 folds without gain, then the node holding both near-blacks.
        {"deepest, newest node first",
         2,
         {RGBColor(0, 0, 0), RGBColor(0, 0, 1), RGBColor(255, 255, 255)},
         {RGBColor(0, 0, 0), RGBColor(255, 255, 255)}},
        {"folding follows the order pixels arrive in",
         2,
         {RGBColor(0, 0, 0), RGBColor(128, 0, 0), RGBColor(0, 0, 2)},
         {RGBColor(0, 0, 1), RGBColor(128, 0, 0)}},
    };
    for (const Case& c : cases) {
        // One row, so the pixels arrive in the order the case lists them.
        auto image = MakeImage(static_cast<int>(c.Pixels.size()), c.Pixels);
        EXPECT_EQ(Quantize(*image, c.MaxColors), c.Table) << c.Name;
    }
}

TEST(ColorQuantizer, SumsDoNotOverflowOnLargeImages) {
    // 9 million pixels of 255 sum to more than a signed 32-bit value holds.
    TBitmap white(3000, 3000, pf24bit);
    // A row of 9000 bytes is already a multiple of four, so the fill covers it exactly. The sum
    // per component is 9,000,000 * 255 = 2,295,000,000.
    for (int y = 0; y < white.Height(); ++y) std::fill_n(white.ScanLine(y), 3 * 3000, 0xFF);
    EXPECT_EQ(Quantize(white, 236), (std::vector<TColor>{clWhite}));

    // The weights themselves need more than 32 bits. With one colour allowed both fold together,
    // and red is (200 + 0) / 2 = 100.
    TColorQuantizer quantizer(1, 8);
    quantizer.AddColor(200, 100, 0, int64_t{1} << 40);
    quantizer.AddColor(0, 100, 200, int64_t{1} << 40);
    EXPECT_EQ(TableOf(quantizer), (std::vector<TColor>{RGBColor(100, 100, 100)}));
}

namespace {

// The octree walked by the book: every pixel down from the root, recursively, no shortcuts.
class TPlainOctree {
public:
    // maxColors must be at least 1: a tree folded into its root still has one leaf, and Merge
    // would then find no pending node.
    explicit TPlainOctree(int maxColors) : FMax(maxColors) {}
    // A pixel adds at most one leaf, yet several merges may follow, since folding a node with one
    // child leaves the count as it was.
    void Add(int r, int g, int b) {
        Insert(FRoot, r, g, b, 0);
        while (FLeaves > FMax) Merge();
    }
    std::vector<TColor> Table() const {
        std::vector<TColor> table;
        Walk(FRoot.get(), table);
        return table;
    }

private:
    // The sums and count stay zero while a node has children and are filled when it folds. Next
    // links the unfolded nodes of one level.
    struct TNode {
        bool Leaf = false;
        int64_t Count = 0, R = 0, G = 0, B = 0;
        TNode* Next = nullptr;
        std::unique_ptr<TNode> Children[8];
    };
    // Takes the owning link by reference so that a missing node is created in its place in the
    // tree.
    void Insert(std::unique_ptr<TNode>& link, int r, int g, int b, int level) {
        if (!link) {
            link = std::make_unique<TNode>();
            if (level == 8) {
                link->Leaf = true;
                ++FLeaves;
            } else {
                // Put at the front of its level's list, which makes the newest node the first to
                // fold.
                link->Next = FPending[level];
                FPending[level] = link.get();
            }
        }
        // Also stops at a folded node above level 8, so a leaf never gets children again.
        if (link->Leaf) {
            ++link->Count;
            link->R += r;
            link->G += g;
            link->B += b;
            return;
        }
        // Level 0 reads the highest bit and level 7 the lowest. (128, 0, 0) goes to child 4 of the
        // root, then to child 0 all the way down.
        const int shift = 7 - level;
        Insert(link->Children[((r >> shift) & 1) * 4 + ((g >> shift) & 1) * 2 + ((b >> shift) & 1)], r, g, b,
               level + 1);
    }
    // Folds the newest node of the deepest pending level. Its children are all leaves, because an
    // unfolded child would itself be pending one level deeper. The node leaves the list before it
    // becomes a leaf, so destroying it later with its parent's fold leaves no dangling pointer in
    // FPending.
    void Merge() {
        int level = 7;
        while (level > 0 && !FPending[level]) --level;
        TNode* node = FPending[level];
        FPending[level] = node->Next;
        int children = 0;
        for (auto& child : node->Children) {
            if (!child) continue;
            node->R += child->R;
            node->G += child->G;
            node->B += child->B;
            node->Count += child->Count;
            child.reset();
            ++children;
        }
        node->Leaf = true;
        // The children's leaves are replaced by this one: three children lower the count by two, a
        // single child by nothing.
        FLeaves -= children - 1;
    }
    // Visits children from 0 to 7, so the table follows the bit path, with red's bit weighing
    // most.
    static void Walk(const TNode* node, std::vector<TColor>& table) {
        if (!node) return;
        if (node->Leaf) {
            const int64_t n = node->Count;
            table.push_back(n ? RGBColor(uint8_t(node->R / n), uint8_t(node->G / n), uint8_t(node->B / n)) : 0);
            return;
        }
        for (const auto& child : node->Children) Walk(child.get(), table);
    }

    // Owns the whole tree; the pointers in FPending and Next only refer into it.
    std::unique_ptr<TNode> FRoot;
    TNode* FPending[8] = {};
    int FLeaves = 0;
    int FMax;
};

}  // namespace

// The quantizer takes shortcuts (leaves it remembers per colour cell, runs added at once, the tree
// shaped first and the sums added up in bands on several threads); whatever order pixels come in, the
// table must be the one the plain walk gives.
TEST(ColorQuantizer, ShortcutsGiveTheTableOfThePlainWalk) {
    std::mt19937 random(7);
    struct Case {
        const char* Name;
        std::function<TColor(int x, int y)> Pixel;
    };
    const Case cases[] = {
        {"noise", [&](int, int) { return static_cast<TColor>(random() & 0xFFFFFF); }},
        {"runs of coarse colours",
         [&](int x, int) {
             return x % 4 ? RGBColor(0, 0, 0) : RGBColor(random() & 0xF0, random() & 0xFF, random() & 0x3C);
         }},
        // Few cells, many colours: leaves sit deep, where a shortcut is most easily wrong.
        {"tight cluster",
         [&](int, int) { return RGBColor(uint8_t(random() % 16), uint8_t(random() % 16), uint8_t(random() % 16)); }},
        // The first rows' colours over again, with a newcomer now and then: later bands are searched
        // for the few pixels that can still change the tree.
        // The first rows' dark colours over again, with bright newcomers now and then: later bands are
        // searched for the few pixels that can still change the tree, and those fold it in their order.
        {"rows repeated with newcomers",
         [&, first = std::vector<TColor>(96 * 10)](int x, int y) mutable {
             if (y < 10) return first[size_t(y * 96 + x)] = static_cast<TColor>(random() & 0x7F7F7F);
             return (x * 31 + y * 17) % 11 == 0 ? static_cast<TColor>(random() | 0x808080)
                                                : first[size_t(y % 10 * 96 + x)];
         }},
        {"gradient with noise",
         [&](int x, int y) {
             return RGBColor(uint8_t(x * 2 + random() % 9), uint8_t(y * 3 + random() % 5), uint8_t(x + y));
         }},
    };
    for (const Case& c : cases) {
        std::vector<TColor> pixels;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 96; ++x) pixels.push_back(c.Pixel(x, y));
        auto image = MakeImage(96, pixels);
        for (const int colours : {1, 7, 16, 236}) {
            TPlainOctree plain(colours);
            for (const TColor p : pixels) plain.Add(RedOf(p), GreenOf(p), BlueOf(p));
            for (const int threads : {1, 3, 8})
                for (const bool scratch : {false, true})
                    EXPECT_EQ(Quantize(*image, colours, threads, scratch), plain.Table())
                        << c.Name << ", " << colours << " colours, " << threads << " threads"
                        << (scratch ? ", in the caller's memory" : "");

            TColorQuantizer runs(colours, 8);
            for (size_t i = 0; i < pixels.size();) {
                size_t j = i + 1;
                while (j < pixels.size() && pixels[j] == pixels[i]) ++j;
                runs.AddColor(RedOf(pixels[i]), GreenOf(pixels[i]), BlueOf(pixels[i]), static_cast<int64_t>(j - i));
                i = j;
            }
            EXPECT_EQ(TableOf(runs), plain.Table()) << c.Name << " in runs, " << colours << " colours";
        }
    }
}

}  // namespace zandrel
