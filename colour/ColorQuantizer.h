#pragma once
// The octree quantizer: every pixel colour walks down the tree by its bits, leaves collect the sums of
// the colours reaching them, and whenever there are more than N leaves the most recently created inner
// node of the deepest level is folded into a leaf. The palette is the mean colour of each leaf.
#include <array>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

namespace zandrel {

class TDIBReader;

struct TOctreeNode {
    bool Leaf = false;
    // 64 bits: a leaf can gather far more pixels than 32-bit sums of 255s could hold.
    int64_t PixelCount = 0;
    int64_t RedSum = 0;
    int64_t GreenSum = 0;
    int64_t BlueSum = 0;
    TOctreeNode* Next = nullptr;  // the pending list of the node's level; not owned
    // Child i: i = red bit × 4 + green bit × 2 + blue bit at this node's level.
    std::array<TOctreeNode*, 8> Children{};
    // Grows each time the node is freed, so a remembered link to it can tell it is stale.
    uint32_t Generation = 0;
    // The leaf's place among the leaves while a scan adds up its pixels.
    int32_t LeafNumber = -1;
};

class TColorQuantizer {
public:
    // At most maxColors leaves (at least one), resolving colours to colorBits bits (1 to 8).
    TColorQuantizer(int maxColors, int colorBits);
    TColorQuantizer(const TColorQuantizer&) = delete;
    TColorQuantizer& operator=(const TColorQuantizer&) = delete;

    // Adds every pixel of a 24-bit reader, rows from the top, pixels left to right. threads 0 takes as
    // many as the process may run on for a picture large enough to repay them; the tree is the same
    // whatever the count. scratch is memory the scan may use meanwhile (half a byte a pixel is enough);
    // without it the scan takes its own.
    bool ScanImage(TDIBReader& reader, int threads = 0, std::span<uint8_t> scratch = {});
    // Adds count pixels of one colour, folding while there are too many leaves. Only the first pixel of
    // a colour can create nodes, so count pixels at once give the same tree as one by one.
    void AddColor(uint8_t red, uint8_t green, uint8_t blue, int64_t count = 1);
    // One entry per leaf (blue, green, red, 0) in bit-path order; answers the number written.
    int ReadColorTable(uint8_t (&table)[256][4]) const;
    int LeafCount() const { return FLeafCount; }

private:
    TOctreeNode* NewNode(int level);
    void FreeNode(TOctreeNode* node);
    void MergeDeepestNode();
    // A scan on one thread: every pixel added in turn.
    void AddInOrder(const uint8_t* const* rows, int width, int height);
    // The two passes of a scan on several: the tree's shape from the pixels in order, then the leaves'
    // sums.
    void GrowTree(const uint8_t* const* rows, int width, int height, int threads, std::span<uint8_t> scratch);
    void AddUpLeaves(const uint8_t* const* rows, int width, int height, int threads);

    TOctreeNode* FRoot = nullptr;
    int FLeafCount = 0;
    std::array<TOctreeNode*, 8> FPendingLists{};
    int FMaxColors;
    int FColorBits;
    // Nodes live in the pool for the quantizer's life; folded children go to the free list for reuse.
    std::deque<TOctreeNode> FPool;
    std::vector<TOctreeNode*> FFree;
    // A leaf at level 5 or above is the end of the path of every colour sharing the top 5 bits of each
    // component, so such colours go straight to it. A leaf stays one until it is freed, which the
    // generation shows; the tree is the same as if every colour had walked down.
    struct TLeafCache {
        TOctreeNode* Node = nullptr;
        uint32_t Generation = 0;
    };
    std::vector<TLeafCache> FLeafCache;
};

}  // namespace zandrel
