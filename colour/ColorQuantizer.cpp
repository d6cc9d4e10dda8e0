#include "colour/ColorQuantizer.h"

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
        node->Generation = generation;
    } else {
        node = &FPool.emplace_back();
    }
    if (level == FColorBits) {
        node->Leaf = true;
        ++FLeafCount;
    } else {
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
    TOctreeNode** link = &FRoot;
    for (int level = 0;; ++level) {
        if (!*link) *link = NewNode(level);
        TOctreeNode* node = *link;
        if (node->Leaf) {
            add(node);
            if (level <= 5) cached = {node, node->Generation};
            break;
        }
        const int shift = 7 - level;
        const int i = (((red >> shift) & 1) << 2) | (((green >> shift) & 1) << 1) | ((blue >> shift) & 1);
        link = &node->Children[static_cast<size_t>(i)];
    }
    while (FLeafCount > FMaxColors) MergeDeepestNode();
}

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
    FLeafCount -= children - 1;
}

bool TColorQuantizer::ScanImage(TDIBReader& reader) {
    const int width = reader.Width();
    for (int y = 0; y < reader.Height(); ++y) {
        const uint8_t* p = reader.Row(y);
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
    return true;
}

namespace {

void WriteLeaves(const TOctreeNode* node, uint8_t (&table)[256][4], int& count) {
    if (!node) return;
    if (node->Leaf) {
        if (count < 256) {
            uint8_t* e = table[count];
            const int64_t n = node->PixelCount;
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

int TColorQuantizer::ReadColorTable(uint8_t (&table)[256][4]) const {
    int count = 0;
    WriteLeaves(FRoot, table, count);
    return count < 256 ? count : 256;
}

}  // namespace zandrel
