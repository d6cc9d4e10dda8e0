#include "colour/ColorQuantizer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "colour/Bands.h"
#include "colour/DIB.h"

namespace zandrel {

TColorQuantizer::TColorQuantizer(int maxColors, int colorBits)
    // With no leaf allowed the folding could never stop; one is the fewest a palette can have.
    : FMaxColors(maxColors < 1 ? 1 : maxColors),
      FColorBits(colorBits < 1   ? 1
                 : colorBits > 8 ? 8
                                 : colorBits),
      FLeafCache(32768) {}

TOctreeNode* TColorQuantizer::NewNode(int level) {
    TOctreeNode* node;
    if (!FFree.empty()) {
        node = FFree.back();
        FFree.pop_back();
        const uint32_t generation = node->Generation;
        *node = TOctreeNode{};
        // The generation must survive the reset; starting again at 0 could make a stale cache link
        // look valid.
        node->Generation = generation;
    } else {
        node = &FPool.emplace_back();
    }
    if (level == FColorBits) {
        node->Leaf = true;
        ++FLeafCount;
    } else {
        // New nodes go to the head of their level's list, so the latest one is folded first.
        node->Next = FPendingLists[static_cast<size_t>(level)];
        FPendingLists[static_cast<size_t>(level)] = node;
    }
    return node;
}

void TColorQuantizer::FreeNode(TOctreeNode* node) {
    ++node->Generation;
    FFree.push_back(node);
}

void TColorQuantizer::AddColor(uint8_t red, uint8_t green, uint8_t blue, int64_t count) {
    const auto add = [&](TOctreeNode* leaf) {
        leaf->PixelCount += count;
        leaf->RedSum += red * count;
        leaf->GreenSum += green * count;
        leaf->BlueSum += blue * count;
    };
    TLeafCache& cached = FLeafCache[static_cast<size_t>(((red >> 3) << 10) | ((green >> 3) << 5) | (blue >> 3))];
    if (cached.Node && cached.Node->Generation == cached.Generation) {
        add(cached.Node);
        return;
    }
    // Holding the address of the link lets a missing node be hung into its parent, or into FRoot,
    // in place.
    TOctreeNode** link = &FRoot;
    for (int level = 0;; ++level) {
        if (!*link) *link = NewNode(level);
        TOctreeNode* node = *link;
        if (node->Leaf) {
            add(node);
            // A leaf deeper than level 5 separates colours that share a cache cell, so it is not
            // remembered.
            if (level <= 5) cached = {node, node->Generation};
            break;
        }
        const int shift = 7 - level;
        // For red 200, green 100, blue 50 the top bits are 1, 0, 0, giving child 4; the next bits
        // 1, 1, 0 give child 6.
        const int i = (((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) | ((blue >> shift) & 1);
        link = &node->Children[static_cast<size_t>(i)];
    }
    while (FLeafCount > FMaxColors) MergeDeepestNode();
}

// Needs at least one inner node, which more than one leaf guarantees. No inner node lies below the
// deepest pending level, so the children are all leaves and their sums are complete.
void TColorQuantizer::MergeDeepestNode() {
    int level = FColorBits - 1;
    while (level > 0 && !FPendingLists[static_cast<size_t>(level)]) --level;
    TOctreeNode* node = FPendingLists[static_cast<size_t>(level)];
    FPendingLists[static_cast<size_t>(level)] = node->Next;
    node->Next = nullptr;
    int64_t red = 0, green = 0, blue = 0;
    int children = 0;
    for (auto& child : node->Children) {
        if (!child) continue;
        red += child->RedSum;
        green += child->GreenSum;
        blue += child->BlueSum;
        node->PixelCount += child->PixelCount;
        FreeNode(child);
        child = nullptr;
        ++children;
    }
    node->Leaf = true;
    node->RedSum = red;
    node->GreenSum = green;
    node->BlueSum = blue;
    // Three children becoming one leaf lower the count by 2. A single child lowers it by 0, which
    // is why AddColor folds in a loop.
    FLeafCount -= children - 1;
}

// The shape of the tree depends only on the order in which colours first reach it: a colour's path,
// once made, always leads to a leaf (folding turns the node it ends in into the leaf), so its later
// pixels make no node, and folding picks nodes by the order they were made, never by their counts.
// A leaf's sums, in turn, are those of the pixels whose paths end in it, in any order. So the pixels
// first shape the tree, in order, adding nothing, and then bands of rows add up each leaf's pixels
// on their own threads; the sums are exact, and the tree is the one a single pass adds pixel by pixel.
bool TColorQuantizer::ScanImage(TDIBReader& reader, int threads, std::span<uint8_t> scratch) {
    const int width = reader.Width(), height = reader.Height();
    if (width <= 0 || height <= 0) return true;
    std::vector<const uint8_t*> rows(static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) rows[static_cast<size_t>(y)] = reader.Row(y);
    if (threads <= 0) threads = BandThreads(static_cast<int64_t>(width) * height);
    threads = std::min(threads, height);
    if (threads <= 1) {
        // Alone, one pass that adds as it goes is quicker than shaping first and adding after.
        AddInOrder(rows.data(), width, height);
        return true;
    }
    GrowTree(rows.data(), width, height, threads, scratch);
    AddUpLeaves(rows.data(), width, height, threads);
    return true;
}

void TColorQuantizer::AddInOrder(const uint8_t* const* rows, int width, int height) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* p = rows[y];
        for (const uint8_t* end = p + 3 * static_cast<size_t>(width); p < end; p += 3) {
            const uint8_t b = p[0], g = p[1], r = p[2];
            // Nearly every pixel of a photograph ends in a remembered leaf; only the rest walk the tree.
            const TLeafCache& cached = FLeafCache[static_cast<size_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))];
            TOctreeNode* leaf = cached.Node;
            if (leaf && leaf->Generation == cached.Generation) {
                ++leaf->PixelCount;
                leaf->RedSum += r;
                leaf->GreenSum += g;
                leaf->BlueSum += b;
            } else {
                AddColor(r, g, b);
            }
        }
    }
}

void TColorQuantizer::GrowTree(const uint8_t* const* rows, int width, int height, int threads,
                               std::span<uint8_t> scratch) {
    // A cell of 5 bits a component whose colours end in one leaf (one at level 5 or above) stays so:
    // when that leaf is folded away, the node it folds into is a leaf holding the cell. Such a cell's
    // pixels change nothing here, and a bit a cell tells them apart from the few that walk the tree.
    std::vector<uint64_t> settled(32768 / 64, 0);
    const auto cellOf = [](const uint8_t* p) -> unsigned {
        return ((p[2] >> 3) << 10) | ((p[1] >> 3) << 5) | (p[0] >> 3);
    };
    const auto isSettled = [](const std::vector<uint64_t>& bits, unsigned cell) {
        return (bits[cell >> 6] >> (cell & 63) & 1) != 0;
    };
    const auto add = [&](const uint8_t* p, unsigned cell) {
        if (isSettled(settled, cell)) return;
        AddColor(p[2], p[1], p[0], 0);
        const TLeafCache& cached = FLeafCache[cell];
        if (cached.Node && cached.Node->Generation == cached.Generation)
            settled[cell >> 6] |= uint64_t(1) << (cell & 63);
    };
    const auto addRows = [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            const uint8_t* p = rows[y];
            for (const uint8_t* end = p + 3 * static_cast<size_t>(width); p < end; p += 3) add(p, cellOf(p));
        }
    };
    // The first band is added in order. A cell settled by then is settled for every later pixel, so
    // bands of the rest are searched on several threads for the pixels of the other cells, the only
    // ones that can change the tree, whose colours are then added in order. A band where such pixels
    // are more than one in eight is added whole, which bounds the memory the colours take.
    const int first = threads > 1 ? static_cast<int>(BandStart(height, 1, threads)) : height;
    addRows(0, first);
    if (first >= height) return;
    const int rest = height - first;
    const int parts = std::min(threads, rest);
    const std::vector<uint64_t> settledFirst = settled;
    struct TPart {
        int From = 0, To = 0;
        uint8_t* Colours = nullptr;  // blue, green, red, as in the rows, in the pixels' order
        size_t Count = 0;            // colours, not bytes
        bool Whole = false;
    };
    std::vector<TPart> found(static_cast<size_t>(parts));
    size_t room = 0;
    for (int band = 0; band < parts; ++band) {
        TPart& part = found[static_cast<size_t>(band)];
        part.From = first + static_cast<int>(BandStart(rest, band, parts));
        part.To = first + static_cast<int>(BandStart(rest, band + 1, parts));
        room += static_cast<size_t>(part.To - part.From) * static_cast<size_t>(width) / 8 * 3;
    }
    // One block for every band, left uncleared: only what is written is ever read. The caller's
    // scratch serves when it is large enough: memory that is to be written anyway costs no more.
    std::unique_ptr<uint8_t[]> own;
    uint8_t* block = scratch.data();
    if (scratch.size() < room) {
        own = std::make_unique_for_overwrite<uint8_t[]>(room);
        block = own.get();
    }
    size_t at = 0;
    for (TPart& part : found) {
        part.Colours = block + at;
        at += static_cast<size_t>(part.To - part.From) * static_cast<size_t>(width) / 8 * 3;
    }
    RunBands(parts, [&](int band) {
        TPart& part = found[static_cast<size_t>(band)];
        const size_t most = static_cast<size_t>(part.To - part.From) * static_cast<size_t>(width) / 8;
        for (int y = part.From; y < part.To; ++y) {
            const uint8_t* p = rows[y];
            for (const uint8_t* end = p + 3 * static_cast<size_t>(width); p < end; p += 3) {
                if (isSettled(settledFirst, cellOf(p))) continue;
                if (part.Count == most) {
                    part.Whole = true;
                    return;
                }
                std::memcpy(part.Colours + 3 * part.Count++, p, 3);
            }
        }
    });
    for (const TPart& part : found) {
        if (part.Whole) {
            addRows(part.From, part.To);
            continue;
        }
        for (const uint8_t* p = part.Colours; p < part.Colours + 3 * part.Count; p += 3) add(p, cellOf(p));
    }
}

namespace {

void CollectLeaves(TOctreeNode* node, std::vector<TOctreeNode*>& leaves) {
    if (!node) return;
    if (node->Leaf) {
        node->LeafNumber = static_cast<int32_t>(leaves.size());
        leaves.push_back(node);
        return;
    }
    for (TOctreeNode* child : node->Children) CollectLeaves(child, leaves);
}

struct TLeafSums {
    int64_t Count = 0, Red = 0, Green = 0, Blue = 0;
};

}  // namespace

void TColorQuantizer::AddUpLeaves(const uint8_t* const* rows, int width, int height, int threads) {
    std::vector<TOctreeNode*> leaves;
    CollectLeaves(FRoot, leaves);
    if (leaves.empty()) return;
    const int colorBits = FColorBits;
    const TOctreeNode* root = FRoot;
    const auto leafOf = [root](uint8_t r, uint8_t g, uint8_t b, int levels) -> const TOctreeNode* {
        const TOctreeNode* node = root;
        for (int level = 0; node && !node->Leaf && level < levels; ++level) {
            const int shift = 7 - level;
            node = node->Children[static_cast<size_t>((((r >> shift) & 1) << 2) | (((g >> shift) & 1) << 1) |
                                                      ((b >> shift) & 1))];
        }
        return node;
    };
    // The leaf of each cell of 5 bits a component where one leaf holds the whole cell; -1 where the
    // cell's colours go on to deeper leaves (or reach none, when no pixel has them).
    constexpr int CellBits = 5;
    std::vector<int32_t> cellLeaf(32768, -1);
    for (int cell = 0; cell < 32768; ++cell) {
        const auto r = static_cast<uint8_t>((cell >> 10) << 3), g = static_cast<uint8_t>(((cell >> 5) & 31) << 3),
                   b = static_cast<uint8_t>((cell & 31) << 3);
        const TOctreeNode* node = leafOf(r, g, b, std::min(CellBits, colorBits));
        if (node && node->Leaf) cellLeaf[static_cast<size_t>(cell)] = node->LeafNumber;
    }
    std::vector<std::vector<TLeafSums>> bands(static_cast<size_t>(threads), std::vector<TLeafSums>(leaves.size()));
    RunBands(threads, [&](int band) {
        TLeafSums* sums = bands[static_cast<size_t>(band)].data();
        const int from = static_cast<int>(BandStart(height, band, threads)),
                  to = static_cast<int>(BandStart(height, band + 1, threads));
        for (int y = from; y < to; ++y) {
            const uint8_t* p = rows[y];
            for (const uint8_t* end = p + 3 * static_cast<size_t>(width); p < end; p += 3) {
                const uint8_t b = p[0], g = p[1], r = p[2];
                int leaf = cellLeaf[static_cast<size_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3))];
                if (leaf < 0) leaf = leafOf(r, g, b, colorBits)->LeafNumber;
                TLeafSums& s = sums[leaf];
                ++s.Count;
                s.Red += r;
                s.Green += g;
                s.Blue += b;
            }
        }
    });
    for (size_t i = 0; i < leaves.size(); ++i) {
        TOctreeNode* leaf = leaves[i];
        for (const std::vector<TLeafSums>& band : bands) {
            leaf->PixelCount += band[i].Count;
            leaf->RedSum += band[i].Red;
            leaf->GreenSum += band[i].Green;
            leaf->BlueSum += band[i].Blue;
        }
        leaf->LeafNumber = -1;
    }
}

namespace {

void WriteLeaves(const TOctreeNode* node, uint8_t (&table)[256][4], int& count) {
    if (!node) return;
    if (node->Leaf) {
        if (count < 256) {
            uint8_t* e = table[count];
            const int64_t n = node->PixelCount;
            // The mean is rounded down, and a leaf without pixels gives black instead of a
            // division by zero.
            e[0] = static_cast<uint8_t>(n > 0 ? node->BlueSum / n : 0);
            e[1] = static_cast<uint8_t>(n > 0 ? node->GreenSum / n : 0);
            e[2] = static_cast<uint8_t>(n > 0 ? node->RedSum / n : 0);
            e[3] = 0;
        }
        ++count;
        return;
    }
    for (const TOctreeNode* child : node->Children) WriteLeaves(child, table, count);
}

}  // namespace

// An empty tree answers 0, and table entries past the answered number are left untouched.
int TColorQuantizer::ReadColorTable(uint8_t (&table)[256][4]) const {
    int count = 0;
    WriteLeaves(FRoot, table, count);
    return count < 256 ? count : 256;
}

}  // namespace zandrel
