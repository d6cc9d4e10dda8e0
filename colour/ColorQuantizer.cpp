#include "colour/ColorQuantizer.h"

#include "frames/DIB.h"

TColorQuantizer::TColorQuantizer(int maxColors, int colorBits)
    // With no leaf allowed the folding could never stop; one is the fewest a palette can have.
    : FMaxColors(maxColors < 1 ? 1 : maxColors), FColorBits(colorBits < 1 ? 1 : colorBits > 8 ? 8 : colorBits) {}

TOctreeNode* TColorQuantizer::NewNode(int level) {
    TOctreeNode* node;
    if (!FFree.empty()) {
        node = FFree.back();
        FFree.pop_back();
        *node = TOctreeNode{};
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

void TColorQuantizer::FreeNode(TOctreeNode* node) { FFree.push_back(node); }

void TColorQuantizer::AddColor(uint8_t red, uint8_t green, uint8_t blue, int64_t count) {
    TOctreeNode** link = &FRoot;
    for (int level = 0;; ++level) {
        if (!*link) *link = NewNode(level);
        TOctreeNode* node = *link;
        if (node->Leaf) {
            node->PixelCount += count;
            node->RedSum += red * count;
            node->GreenSum += green * count;
            node->BlueSum += blue * count;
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
        const uint8_t* p = reader.ScanLine(y);
        const uint8_t* end = p + 3 * static_cast<size_t>(width);
        while (p < end) {
            // Photographs and drawings alike have runs of one colour; each run walks the tree once.
            const uint8_t b = p[0], g = p[1], r = p[2];
            const uint8_t* q = p + 3;
            while (q < end && q[0] == b && q[1] == g && q[2] == r) q += 3;
            AddColor(r, g, b, (q - p) / 3);
            p = q;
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
