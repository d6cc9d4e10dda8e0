/*
 * Replaces the colour tables of a GIF document by one global table of at most 256 colours and
 * rewrites the frames' pixels to match, in place. A histogram for each table in use counts its
 * entries; the used records are then pooled, equal colours merged and the most used ones given
 * places in the new table. The pooled list holds pointers to the histograms' records, so a new
 * index written there is what each histogram later reads to translate its own frames. The steps
 * depend on each other's results and have to run in the order CombineTables gives them.
 */
#include "colour/ColorMapOptimizer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>

#include "colour/Bands.h"
#include "gif/GIFDocument.h"

namespace zandrel {

namespace {

// The table sort's quicksort, largest key first; records with equal keys end where its partitioning
// leaves them, which fixes the order of equally used colours in the saved table.
template <class Key>
void SortRecords(std::vector<TColorUsage*>& records, int lo, int hi, Key key) {
    // An empty list arrives here as lo 0 and hi -1.
    if (hi < lo) return;
    int i;
    do {
        i = lo;
        int j = hi;
        // The key is copied, since the swaps below may move another record to the middle position.
        const int64_t pivot = key(*records[static_cast<size_t>((lo + hi) / 2)]);
        do {
            while (key(*records[static_cast<size_t>(i)]) > pivot) ++i;
            while (key(*records[static_cast<size_t>(j)]) < pivot) --j;
            // Both scans stop at keys equal to the pivot, so equal records are swapped too and the
            // sort is not stable. Changing a comparison here would change the saved table.
            if (i <= j) {
                std::swap(records[static_cast<size_t>(i)], records[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        // Recursion takes the left part; the outer loop goes on with the right part by moving lo
        // up to i.
        if (lo < j) SortRecords(records, lo, j, key);
        lo = i;
    } while (i < hi);
}

template <class Key>
void SortRecords(std::vector<TColorUsage*>& records, Key key) {
    SortRecords(records, 0, static_cast<int>(records.size()) - 1, key);
}

int64_t ByCount(const TColorUsage& r) { return r.Count; }

// The count of each value among size bytes, large stores counted in bands on several threads.
void CountValues(const uint8_t* pixels, uint64_t size, uint64_t (&uses)[256]) {
    // The counts are added to uses, so the caller must pass it zeroed.
    const int threads = BandThreads(static_cast<int64_t>(size));
    std::vector<std::array<uint64_t, 256>> counts(static_cast<size_t>(threads));
    RunBands(threads, [&](int band) {
        // Four tables in turn: a run of one value would otherwise wait on its own last increment.
        uint64_t part[4][256] = {};
        const uint64_t from = BandStart(int64_t(size), band, threads), to = BandStart(int64_t(size), band + 1, threads);
        uint64_t i = from;
        // Whole groups of four go here and the rest below: a band of 10 bytes takes two rounds,
        // then 2 single bytes.
        for (; i + 4 <= to; i += 4) {
            ++part[0][pixels[i]];
            ++part[1][pixels[i + 1]];
            ++part[2][pixels[i + 2]];
            ++part[3][pixels[i + 3]];
        }
        for (; i < to; ++i) ++part[0][pixels[i]];
        for (int v = 0; v < 256; ++v)
            counts[static_cast<size_t>(band)][static_cast<size_t>(v)] =
                part[0][v] + part[1][v] + part[2][v] + part[3][v];
    });
    for (const std::array<uint64_t, 256>& count : counts)
        for (int v = 0; v < 256; ++v) uses[v] += count[static_cast<size_t>(v)];
}

// Every byte through the table, large stores in bands on several threads.
void TranslateValues(uint8_t* pixels, uint64_t size, const uint8_t (&translation)[256]) {
    const int threads = BandThreads(static_cast<int64_t>(size));
    RunBands(threads, [&](int band) {
        const uint64_t from = BandStart(int64_t(size), band, threads), to = BandStart(int64_t(size), band + 1, threads);
        // Each byte is read and replaced once, in one band. A second pass would translate indices
        // that are already new.
        for (uint64_t i = from; i < to; ++i) pixels[i] = translation[pixels[i]];
    });
}
int64_t ByColor(const TColorUsage& r) { return r.Color; }

}  // namespace

// FList points into FRecords, which must therefore not be resized afterwards. Sorting moves the
// pointers alone, and OldIndex keeps each entry's place in the source table.
THistogram::THistogram(TGIFColorMap& table) : FTable(table) {
    const int count = table.EntryCount();
    FRecords.resize(static_cast<size_t>(count));
    const uint8_t* triples = table.Entries();
    for (int i = 0; i < count; ++i) {
        TColorUsage& r = FRecords[static_cast<size_t>(i)];
        r.OldIndex = i;
        // Red is in the lowest byte: the triple 1, 2, 3 becomes 0x030201.
        r.Color = static_cast<uint32_t>(triples[3 * i]) | (static_cast<uint32_t>(triples[3 * i + 1]) << 8) |
                  (static_cast<uint32_t>(triples[3 * i + 2]) << 16);
        FList.push_back(&r);
    }
}

// Adds the frame's pixels to the counts and returns whether some pixel really uses the transparent
// index. It also changes the frame: indices beyond the table become 0, and a transparency that no
// pixel uses is switched off. Empty frames are not recorded, so RemapFrames does not visit them.
bool THistogram::CountFrame(TGIFFrame& frame) {
    if (frame.Empty()) return false;
    FFrames.push_back(&frame);
    const bool transparent = frame.Transparent() && frame.ControlExtension();
    const int t = transparent ? frame.ControlExtension()->TransparentIndex() : -1;
    const int count = static_cast<int>(FRecords.size());
    // Counted per value first: the warning and the reset below are per pixel, but rare.
    uint64_t uses[256] = {};
    uint8_t* pixels = frame.Pixels();
    const uint64_t size = frame.DataSize();
    CountValues(pixels, size, uses);
    bool seenTransparent = false;
    // Transparent pixels are taken out before the range check, so a transparent index of 255 with
    // a table of 4 colours is not reset to 0. Nor do they count as a use of the colour stored at
    // that index.
    if (transparent && uses[t]) {
        seenTransparent = true;
        uses[t] = 0;
    }
    for (int value = count; value < 256; ++value) {
        if (!uses[value]) continue;
        for (uint64_t i = 0; i < size; ++i) {
            if (pixels[i] != value) continue;
            pixels[i] = 0;
            frame.Warn(GIFWarningSeverity, "Color not in color table");
        }
        uses[0] += uses[value];
        uses[value] = 0;
    }
    if (count > 0)
        for (int value = 0; value < count; ++value)
            FRecords[static_cast<size_t>(value)].Count += static_cast<int32_t>(uses[value]);
    // With the flag cleared, a frame that merely declares transparency does not cost the new table
    // an entry.
    if (transparent && !seenTransparent) {
        frame.ControlExtension()->SetTransparentIndex(0);
        frame.ControlExtension()->SetTransparencyFlag(false);
    }
    return seenTransparent;
}

// Sorting by falling count puts the unused entries last, so cutting at the first zero removes them
// together. An entry used solely as the transparent index has count 0 and goes too.
int THistogram::DropUnused() {
    SortRecords(FList, ByCount);
    size_t used = 0;
    while (used < FList.size() && FList[used]->Count != 0) ++used;
    FList.resize(used);
    return static_cast<int>(used);
}

// Needs the NewIndex values from ChooseColors. Dropped entries translate to 0, which no opaque
// pixel meets, because an entry that has one was counted and kept.
void THistogram::RemapFrames(bool transparencyUsed, uint8_t newTransparentIndex) {
    uint8_t translation[256] = {};
    for (const TColorUsage* r : FList) translation[r->OldIndex] = static_cast<uint8_t>(r->NewIndex);
    for (TGIFFrame* frame : FFrames) {
        TGIFGraphicControlExtension* control = frame->ControlExtension();
        const bool transparent = frame->Transparent() && transparencyUsed && control;
        // The old index has to be read before the next line overwrites it.
        const int t = control ? control->TransparentIndex() : -1;
        if (control) control->SetTransparentIndex(newTransparentIndex);
        uint8_t* pixels = frame->Pixels();
        const uint64_t size = frame->DataSize();
        if (transparent) {
            // The transparent index goes to its new place whatever the table says of it.
            uint8_t withTransparency[256];
            // Copied for each frame: frames sharing a table may differ in their transparent index,
            // and one frame's transparent index may be an ordinary colour in another.
            std::copy(std::begin(translation), std::end(translation), withTransparency);
            if (t >= 0 && t < 256) withTransparency[t] = newTransparentIndex;
            TranslateValues(pixels, size, withTransparency);
        } else {
            TranslateValues(pixels, size, translation);
        }
    }
}

// Frames without a local table share one histogram over the global table; a frame with its own
// table gets its own histogram.
void TColorMapOptimizer::CountColors() {
    FTransparencyUsed = false;
    TGIFFrameList& frames = FDocument.Images();
    TGIFColorMap& global = FDocument.GlobalColorTable();
    if (global.EntryCount() > 0) {
        auto histogram = std::make_unique<THistogram>(global);
        for (int i = 0; i < frames.Count(); ++i) {
            TGIFFrame* frame = frames.Frame(i);
            // CountFrame stands on the left of the || so that it runs even when transparency has
            // already been found; the other way round, later frames would go uncounted.
            if (!frame->Empty() && frame->LocalColorTable().EntryCount() == 0)
                FTransparencyUsed = histogram->CountFrame(*frame) || FTransparencyUsed;
        }
        if (histogram->HasFrames()) FHistograms.push_back(std::move(histogram));
    }
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFFrame* frame = frames.Frame(i);
        if (frame->Empty() || frame->LocalColorTable().EntryCount() == 0) continue;
        auto histogram = std::make_unique<THistogram>(frame->LocalColorTable());
        FTransparencyUsed = histogram->CountFrame(*frame) || FTransparencyUsed;
        FHistograms.push_back(std::move(histogram));
    }
}

// Sorting by colour makes equal colours neighbours, and the first of each run takes over the
// counts of the others. Two records of one colour with counts 5 and 3 become 8 and 0, so the
// colour competes for one place with its full use. A representative has no absorber itself, so
// following one link is enough.
void TColorMapOptimizer::MergeEqualColors() {
    if (FCombined.empty()) return;
    SortRecords(FCombined, ByColor);
    TColorUsage* representative = FCombined.front();
    for (size_t i = 1; i < FCombined.size(); ++i) {
        TColorUsage* r = FCombined[i];
        if (r->Color == representative->Color) {
            representative->Count += r->Count;
            r->Count = 0;
            r->Absorber = representative;
        } else {
            representative = r;
        }
    }
}

void TColorMapOptimizer::ChooseColors() {
    SortRecords(FCombined, ByCount);
    // One place is held back for the transparent colour when it is needed.
    const int limit = FTransparencyUsed ? 255 : 256;
    const int size = static_cast<int>(FCombined.size());
    FFinalCount = size;
    for (int p = 0; p < size; ++p) {
        if (p >= limit || FCombined[static_cast<size_t>(p)]->Count == 0) {
            FFinalCount = p;
            break;
        }
    }
    for (int p = 0; p < FFinalCount; ++p) {
        TColorUsage* r = FCombined[static_cast<size_t>(p)];
        r->NewIndex = p;
        FColorTable[3 * p] = static_cast<uint8_t>(r->Color);
        FColorTable[3 * p + 1] = static_cast<uint8_t>(r->Color >> 8);
        FColorTable[3 * p + 2] = static_cast<uint8_t>(r->Color >> 16);
    }
    // Records left without a place are merged duplicates or colours beyond the limit. With 300
    // distinct colours and transparency, 255 are kept and 45 go to their nearest kept colour.
    for (int p = FFinalCount; p < size; ++p) {
        TColorUsage* r = FCombined[static_cast<size_t>(p)];
        if (r->Count == 0 && r->Absorber) {
            // The absorber's index is already settled: its count is above 0, so the sort placed it
            // before every record with count 0.
            r->NewIndex = r->Absorber->NewIndex;
            continue;
        }
        const int red = static_cast<int>(r->Color & 0xFF), green = static_cast<int>((r->Color >> 8) & 0xFF),
                  blue = static_cast<int>(r->Color >> 16);
        int best = 3 * 255 + 1;  // black and white lie 765 apart, and even that is a match
        for (int q = 0; q < FFinalCount; ++q) {
            const uint32_t c = FCombined[static_cast<size_t>(q)]->Color;
            // The sum of the absolute differences: the absolute value of the summed signed ones would
            // take red and green for the same colour.
            const int distance = std::abs(red - static_cast<int>(c & 0xFF)) +
                                 std::abs(green - static_cast<int>((c >> 8) & 0xFF)) +
                                 std::abs(blue - static_cast<int>(c >> 16));
            // On equal distance the earlier entry stays, which is the one sorted first by use.
            if (distance < best) {
                best = distance;
                r->NewIndex = q;
            }
        }
        if (r->NewIndex >= 256) r->NewIndex = 0;
    }
    if (FTransparencyUsed) {
        // The transparent entry follows the chosen colours, at index 255 at the latest because of
        // the limit of 255 above. Its black is separate from any black among the colours.
        FNewTransparentIndex = static_cast<uint8_t>(FFinalCount);
        FColorTable[3 * FFinalCount] = FColorTable[3 * FFinalCount + 1] = FColorTable[3 * FFinalCount + 2] = 0;
        ++FFinalCount;
    }
}

// The records hold copies of their colours, so clearing the source tables loses nothing that the
// remapping still needs.
void TColorMapOptimizer::InstallTable() {
    TGIFFrameList& frames = FDocument.Images();
    for (int i = 0; i < frames.Count(); ++i) frames.Frame(i)->LocalColorTable().Clear();
    TGIFColorMap& global = FDocument.GlobalColorTable();
    global.ImportTriples(std::span<const uint8_t>(FColorTable, static_cast<size_t>(FFinalCount) * 3), FFinalCount);
    global.SetSortedByUse(true);
}

void TColorMapOptimizer::CombineTables() {
    CountColors();
    size_t total = 0;
    // Unused entries go before the merge, so they neither take part in it nor reach the new table.
    for (auto& histogram : FHistograms) total += static_cast<size_t>(histogram->DropUnused());
    FCombined.reserve(total);
    for (auto& histogram : FHistograms)
        for (TColorUsage* r : histogram->Records()) FCombined.push_back(r);
    MergeEqualColors();
    ChooseColors();
    InstallTable();
    for (auto& histogram : FHistograms) histogram->RemapFrames(FTransparencyUsed, FNewTransparentIndex);
    // The pixels were rewritten directly and the tables replaced, so each frame, empty ones
    // included, drops its bitmap and is told that its colours changed.
    TGIFFrameList& frames = FDocument.Images();
    for (int i = 0; i < frames.Count(); ++i) {
        frames.Frame(i)->ReleaseBitmap();
        frames.Frame(i)->ColorsChanged();
    }
}

// CombineTables appends to the optimizer's lists without clearing them, so a run needs a fresh
// object.
void OptimizeColorMaps(TGIFDocument& document) {
    TColorMapOptimizer optimizer(document);
    optimizer.CombineTables();
}

}  // namespace zandrel
