#pragma once
// Rebuilds a document's colour tables as one global table: counts the colours the frames use, merges
// equal colours across tables, keeps the most used (256, or 255 and a transparent entry), maps the
// rest to the nearest kept colour, orders the table by decreasing use and renumbers every frame.
#include <cstdint>
#include <memory>
#include <vector>

namespace zandrel {

class TGIFColorMap;
class TGIFDocument;
class TGIFFrame;

struct TColorUsage {
    int32_t Count = 0;
    int32_t OldIndex = 0;
    int32_t NewIndex = 256;
    uint32_t Color = 0;               // red + 256 * green + 65536 * blue
    TColorUsage* Absorber = nullptr;  // the record this one was folded into
};

// The use of one table's colours by the frames that draw from it.
class THistogram {
public:
    explicit THistogram(TGIFColorMap& table);

    // Counts the frame's pixels; answers whether it has pixels of its transparent index.
    bool CountFrame(TGIFFrame& frame);
    // Drops the colours no pixel uses; answers how many are left.
    int DropUnused();
    void RemapFrames(bool transparencyUsed, uint8_t newTransparentIndex);

    const std::vector<TColorUsage*>& Records() const { return FList; }
    bool HasFrames() const { return !FFrames.empty(); }

private:
    std::vector<TColorUsage> FRecords;
    std::vector<TColorUsage*> FList;
    std::vector<TGIFFrame*> FFrames;
    TGIFColorMap& FTable;
};

class TColorMapOptimizer {
public:
    explicit TColorMapOptimizer(TGIFDocument& document) : FDocument(document) {}
    void CombineTables();

private:
    void CountColors();
    void MergeEqualColors();
    void ChooseColors();
    void InstallTable();

    TGIFDocument& FDocument;
    std::vector<std::unique_ptr<THistogram>> FHistograms;
    std::vector<TColorUsage*> FCombined;
    uint8_t FColorTable[256 * 3] = {};
    int FFinalCount = 0;
    bool FTransparencyUsed = false;
    uint8_t FNewTransparentIndex = 0;
};

// Every colour table of the document merged into one global table ordered by use. The caller keeps
// painters away from the document meanwhile.
void OptimizeColorMaps(TGIFDocument& document);

}  // namespace zandrel
