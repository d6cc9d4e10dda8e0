#include "frames/AnimationOptimizer.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "colour/ColorReduction.h"
#include "frames/DocumentOptimizer.h"
#include "frames/FrameCrop.h"
#include "frames/InputEncodings.h"
#include "frames/LZWSize.h"
#include "frames/ScreenCompositor.h"
#include "gif/GIFEncoder.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {

// Bytes the frame takes in the file.
int64_t EncodedSize(TGIFSubImage& frame) {
    TMemoryStream stream;
    frame.SaveToStream(stream);
    return stream.Size();
}

// The largest of the values: a plain reduction, which the compiler does many bytes at a time, where
// std::max_element, answering a position, goes one by one.
uint8_t Largest(const uint8_t* values, size_t count) {
    uint8_t largest = 0;
    for (size_t k = 0; k < count; ++k) largest = std::max(largest, values[k]);
    return largest;
}

// Bytes frames take in the file, worked out without encoding them: the steps below weigh several
// versions of every frame, most of which differ from one measured before only by a renumbering of
// their indices (a table sorted, pooled or reordered, a transparent index lowered), which leaves the
// encoder's strings as they were. A count is kept with the pixels it was made for, so such a version
// costs one pass over its pixels instead of an encoding.
class TFrameSizes {
public:
    explicit TFrameSizes(TGIFImage& document) : FDocument(document) {}

    // How the writer lays the frame out: the minimum code size of its data and the bytes it takes
    // besides the data. Bits is 0 where the writer's own encoding has to answer.
    struct TLayout {
        int Bits = 0;
        int64_t Fixed = 0;
    };
    TLayout LayoutOf(TGIFSubImage& frame) {
        const uint8_t* const pixels = frame.Pixels();
        if (frame.Empty() || pixels == nullptr || FDocument.DataEncoding != 0) return {};
        return LayoutOf(frame, Largest(pixels, static_cast<size_t>(frame.DataSize())));
    }
    // The layout the frame would have with `largest` its largest pixel value.
    TLayout LayoutOf(TGIFSubImage& frame, int largest) {
        if (frame.Empty() || frame.Pixels() == nullptr || FDocument.DataEncoding != 0) return {};
        TGIFColorMap& local = frame.LocalColorTable();
        // The bits and colours the writer takes for the frame, as it works them out.
        int bits = local.EntryCount() > 0 ? local.TableBits() : DocumentBits();
        int colours = local.EntryCount() > 0 ? local.EntryCount() : 1 << bits;
        colours = std::max(colours, TransparentIndexOf(frame) + 1);
        if (frame.PixelsFromFile()) colours = std::max(colours, largest + 1);
        while (bits < 8 && (1 << bits) < colours) ++bits;
        // What the writer refuses is left to it.
        if (largest >= colours) return {};
        if (FDocument.FitCodeSizes) {
            int needed = 2;
            while (needed < 8 && (largest >> needed) != 0) ++needed;
            bits = std::min(bits, needed);
        }
        TMemoryStream extensions;
        frame.Extensions().SaveToStream(extensions);
        const int64_t table = local.EntryCount() > 0 ? int64_t{3} << local.TableBits() : 0;
        return {std::clamp(bits, 2, 8), extensions.Size() + 10 + table};
    }

    // The exact size where it is below `below`; otherwise some size not below it (the count stops
    // once the frame cannot come out smaller: a version that loses needs no exact size).
    int64_t Of(TGIFSubImage& frame, int64_t below = INT64_MAX) {
        FCurrent.erase(&frame);
        const TLayout layout = LayoutOf(frame);
        if (layout.Bits == 0) return EncodedSize(frame);
        const size_t most =
            below == INT64_MAX ? SIZE_MAX : MostCodes(below - layout.Fixed, layout.Bits, frame.DataSize());
        return layout.Fixed + LZWDataBytes(Codes(frame, layout.Bits, most), layout.Bits);
    }

    // The codes the writer makes of the frame's pixels at that minimum code size.
    size_t CodesOf(TGIFSubImage& frame, int bits) {
        FCurrent.erase(&frame);
        return Codes(frame, bits, SIZE_MAX);
    }

    // A count ChooseLZWPixels made for pixels the frame may take, at that minimum code size.
    void Counted(TGIFSubImage& frame, const std::vector<uint8_t>& pixels, size_t codes, int bits) {
        Keep(frame, {frame.Width(), frame.Height(), frame.Interlaced(), bits, codes, pixels});
        FCurrent.erase(&frame);
    }

    // Said by a step that has renumbered the frame's pixels one to one since it last asked for their
    // size, and changed nothing else of them: their latest count holds for them as they are now,
    // which spares the next size a pass that finds out.
    // The code size the writer gives frames without a table of their own: that of the widest table
    // in the document. The frames' tables are taken in once, and steps that change a local table say
    // so, instead of a walk over every frame for each size (which long animations make quadratic).
    int DocumentBits() {
        if (FBitsOf.empty()) {
            TGIFImageList& frames = FDocument.Images();
            for (int i = 0; i < frames.Count(); ++i) {
                const int bits = frames.Frame(i)->LocalColorTable().TableBits();
                FBitsOf[frames.Frame(i)] = bits;
                ++FLocalBits[static_cast<size_t>(bits)];
            }
        }
        const int global = FDocument.GlobalColorTable().TableBits();
        for (int bits = 8; bits > global; --bits)
            if (FLocalBits[static_cast<size_t>(bits)] > 0) return bits;
        return global;
    }
    void TableChanged(TGIFSubImage& frame) {
        const auto found = FBitsOf.find(&frame);
        if (found == FBitsOf.end()) return;
        --FLocalBits[static_cast<size_t>(found->second)];
        found->second = frame.LocalColorTable().TableBits();
        ++FLocalBits[static_cast<size_t>(found->second)];
    }

    // Said by a step that has changed the frame's pixels otherwise, or put back what they were.
    void Changed(TGIFSubImage& frame) { FCurrent.erase(&frame); }

    void Renumbered(TGIFSubImage& frame) {
        if (FCurrent.count(&frame) == 0) return;
        TCount& latest = FCounts[&frame].front();
        if (latest.Pixels.size() == static_cast<size_t>(frame.DataSize()))
            std::copy_n(frame.Pixels(), latest.Pixels.size(), latest.Pixels.begin());
    }

    // The frame's latest count alone stays: what follows weighs only its pixels as they are and
    // renumberings of them, and the memory of the others goes to the frames still to come.
    void Settled(TGIFSubImage& frame) {
        const auto found = FCounts.find(&frame);
        if (found == FCounts.end() || found->second.size() < 2) return;
        for (size_t k = 1; k < found->second.size(); ++k) FPixels -= found->second[k].Pixels.size();
        found->second.resize(1);
    }

private:
    struct TCount {
        int Width, Height;
        bool Interlace;
        int Bits;
        size_t Codes;
        std::vector<uint8_t> Pixels;
    };
    // Counts kept per frame, and in all: past that the memory is worth more than the passes.
    static constexpr size_t PerFrame = 8;
    static constexpr size_t MostPixels = size_t{1} << 26;

    // Whether one set of pixels is the other with its values renumbered one to one.
    static bool RenumberingOf(const uint8_t* a, const uint8_t* b, size_t size) {
        std::array<uint16_t, GIFMaxColors> to, from;
        to.fill(0xFFFF);
        from.fill(0xFFFF);
        for (size_t k = 0; k < size; ++k) {
            const uint8_t x = a[k], y = b[k];
            if (to[x] == y) continue;
            if (to[x] != 0xFFFF || from[y] != 0xFFFF) return false;
            to[x] = y;
            from[y] = x;
        }
        return true;
    }

    // The most codes whose data takes fewer than `budget` bytes at that minimum code size (the bytes
    // grow with the codes); SIZE_MAX where even the most codes the pixels can make fit.
public:
    static size_t MostCodes(int64_t budget, int bits, size_t pixels) {
        // Each pixel starts at most one string, and a full table adds one clear per string it held.
        size_t low = 0, high = 2 * pixels + 16;
        if (LZWDataBytes(high, bits) < budget) return SIZE_MAX;
        if (LZWDataBytes(low, bits) >= budget) return 0;
        while (high - low > 1) {
            const size_t middle = low + (high - low) / 2;
            (LZWDataBytes(middle, bits) < budget ? low : high) = middle;
        }
        return low;
    }

private:
    size_t Codes(TGIFSubImage& frame, int bits, size_t most) {
        const size_t size = static_cast<size_t>(frame.DataSize());
        // The same pixels, which a byte compare finds at once, become the latest count; the latest
        // alone is tried renumbered, as renumberings follow the frame's latest pixels.
        if (auto found = FCounts.find(&frame); found != FCounts.end()) {
            std::vector<TCount>& counts = found->second;
            const auto fits = [&](const TCount& c) {
                return c.Width == frame.Width() && c.Height == frame.Height() && c.Interlace == frame.Interlaced() &&
                       c.Pixels.size() == size && LZWCountHolds(c.Codes, c.Bits, bits);
            };
            for (size_t k = 0; k < counts.size(); ++k)
                if (fits(counts[k]) && std::memcmp(counts[k].Pixels.data(), frame.Pixels(), size) == 0) {
                    std::rotate(counts.begin(), counts.begin() + static_cast<ptrdiff_t>(k),
                                counts.begin() + static_cast<ptrdiff_t>(k) + 1);
                    FCurrent.insert(&frame);
                    return counts.front().Codes;
                }
            // A renumbering found takes the place of the pixels it renumbers, so that the pixels
            // as they are now find their count at once next time.
            if (!counts.empty() && fits(counts.front()) &&
                RenumberingOf(counts.front().Pixels.data(), frame.Pixels(), size)) {
                std::copy_n(frame.Pixels(), size, counts.front().Pixels.begin());
                FCurrent.insert(&frame);
                return counts.front().Codes;
            }
        }
        const size_t codes =
            LZWCodeCount(frame.Pixels(), frame.Width(), frame.Height(), frame.Interlaced(), bits, most);
        // A count stopped part way is no count of these pixels.
        if (codes > most) return codes;
        Keep(frame, {frame.Width(), frame.Height(), frame.Interlaced(), bits, codes,
                     std::vector<uint8_t>(frame.Pixels(), frame.Pixels() + size)});
        FCurrent.insert(&frame);
        return codes;
    }

    void Keep(TGIFSubImage& frame, TCount count) {
        if (FPixels + count.Pixels.size() > MostPixels) {
            FCounts.clear();
            FCurrent.clear();
            FPixels = 0;
        }
        std::vector<TCount>& counts = FCounts[&frame];
        if (counts.size() == PerFrame) {
            FPixels -= counts.back().Pixels.size();
            counts.pop_back();
        }
        FPixels += count.Pixels.size();
        counts.insert(counts.begin(), std::move(count));
    }

    TGIFImage& FDocument;
    std::unordered_map<const TGIFSubImage*, std::vector<TCount>> FCounts;
    // Each frame's local table bits, and how many frames have each.
    std::unordered_map<const TGIFSubImage*, int> FBitsOf;
    std::array<int, 9> FLocalBits{};
    // Frames whose latest count was made for their pixels as they were when last asked.
    std::unordered_set<const TGIFSubImage*> FCurrent;
    size_t FPixels = 0;
};

uint32_t ColourOf(const uint8_t* entries, int index) { return ScreenColourOf(entries, index); }

// The minimum code size the writer takes for pixels whose values may each be one of two.
int WriterCodeSize(TGIFImage& document, TGIFColorMap& table, const std::vector<uint8_t>& first,
                   const std::vector<uint8_t>& second, TFrameSizes& sizes) {
    int bits = &table == &document.GlobalColorTable() ? sizes.DocumentBits() : table.TableBits();
    if (document.FitCodeSizes) {
        uint8_t largest = 0;
        for (size_t k = 0; k < first.size(); ++k) largest = std::max(largest, std::min(first[k], second[k]));
        int needed = 2;
        while (needed < 8 && (largest >> needed) != 0) ++needed;
        bits = std::min(bits, needed);
    }
    return bits;
}

// The lowest index below `below` that a frame showing the colours `shown` can take as its transparent
// index: one none of them uses, whose colour none of them shows either, so that a reader keying
// transparency by colour (as the converter's BMP export does) hides nothing shown. -1 when none.
int FreeIndex(TGIFColorMap& table, const std::bitset<GIFMaxColors>& shown, int below) {
    const int count = std::min(below, table.EntryCount());
    const uint8_t* entries = table.Entries();
    // At most a table's worth of colours, sorted to be searched.
    std::array<uint32_t, GIFMaxColors> colours;
    size_t shownCount = 0;
    for (int k = 0; k < table.EntryCount(); ++k)
        if (shown.test(static_cast<size_t>(k))) colours[shownCount++] = ColourOf(entries, k);
    std::sort(colours.begin(), colours.begin() + static_cast<ptrdiff_t>(shownCount));
    for (int k = 0; k < count; ++k)
        if (!shown.test(static_cast<size_t>(k)) &&
            !std::binary_search(colours.begin(), colours.begin() + static_cast<ptrdiff_t>(shownCount),
                                ColourOf(entries, k)))
            return k;
    return -1;
}

// A pixel that repeats the picture beneath may be transparent or show its colour: transparency pays
// where that picture is busy, the colour over flat areas, and which of them makes the longer LZW
// strings changes from pixel to pixel. The frame keeps whichever encodes smallest of: its pixels as
// they are, all such pixels in colour, all of them transparent, and two mixtures chosen pixel by pixel
// for the encoder's strings (in runs planned ahead; continuing each string as it goes). The
// transparent index may change to the lowest index that no pixel showing its own colour needs, which narrows the codes;
// a frame with a control extension but no transparency (its table full, say) takes such an index as its transparent
// colour.
void ChooseFramePixels(TGIFImage& document, TGIFSubImage& frame, TScreenCompositor& screen, TFrameSizes& sizes) {
    TGIFGraphicControlExtension* const control = frame.ControlExtension();
    TGIFColorMap& table = frame.ActiveColorTable();
    const int count = table.EntryCount();
    if (!control || count == 0 || frame.Pixels() == nullptr) return;
    const int t = frame.Transparent() ? control->TransparentIndex() : -1;
    uint8_t* const pixels = frame.Pixels();
    const size_t size = frame.DataSize();
    const uint8_t* const entries = table.Entries();

    const std::vector<uint32_t> beneath = screen.Beneath(frame);
    // The colour each value shows, looked up once: a value that shows none (the transparent one, one
    // past the table) gets a mark that no screen pixel holds, so that it repeats nothing beneath.
    constexpr uint32_t ShowsNothing = 0xFE000000u;
    std::array<uint32_t, GIFMaxColors> shows;
    shows.fill(ShowsNothing);
    for (int k = 0; k < count; ++k)
        if (k != t) shows[static_cast<size_t>(k)] = ColourOf(entries, k);
    // Marked in a byte per value, which takes a store where a bit takes a load and a store.
    std::array<uint8_t, GIFMaxColors> neededMarks{};
    size_t choices = 0;
    for (size_t k = 0; k < size; ++k) {
        const uint8_t p = pixels[k];
        if (p == t)
            choices += beneath[k] != TScreenCompositor::Nothing;
        else if (beneath[k] == shows[p])
            ++choices;
        else
            neededMarks[p] = 1;
    }
    if (choices == 0) return;
    std::bitset<GIFMaxColors> needed;
    for (size_t c = 0; c < GIFMaxColors; ++c)
        if (neededMarks[c]) needed.set(c);
    // A frame without transparency takes the lowest index its own colours leave free.
    const int u = t >= 0 ? t : FreeIndex(table, needed, count);
    if (u < 0) return;

    // Versions are weighed in the order: the pixels as they are, the two mixtures, all in colour, all
    // transparent; a later one wins only when smaller. The count of one that cannot win stops early.
    const std::vector<uint8_t> kept(pixels, pixels + size);
    std::vector<uint8_t> best;
    int64_t bestSize = 0;
    int bestIndex = t;
    const auto consider = [&](const std::vector<uint8_t>& values, int index) {
        std::copy(values.begin(), values.end(), pixels);
        const int64_t encoded = sizes.Of(frame, bestSize);
        if (encoded < bestSize) {
            bestSize = encoded;
            best = values;
            bestIndex = index;
        }
    };
    // The lowest index of each colour, the transparent one aside.
    std::unordered_map<uint32_t, uint8_t> indices;
    for (int k = count - 1; k >= 0; --k)
        if (k != u) indices[ColourOf(entries, k)] = static_cast<uint8_t>(k);
    std::vector<uint8_t> colour(size), clear(size);
    // Neighbours mostly lie over one colour: the last one looked up is kept.
    uint32_t lastColour = TScreenCompositor::Nothing;
    int lastIndex = -1;
    // The largest value a pixel must take whichever it is given, and the largest it may take.
    uint8_t lowest = 0, highest = 0;
    for (size_t k = 0; k < size; ++k) {
        const uint8_t p = kept[k];
        uint8_t c = p, x = p;
        if (p == t) {
            c = x = static_cast<uint8_t>(u);
            if (beneath[k] != TScreenCompositor::Nothing) {
                if (beneath[k] != lastColour) {
                    lastColour = beneath[k];
                    const auto found = indices.find(lastColour);
                    lastIndex = found != indices.end() ? found->second : -1;
                }
                if (lastIndex >= 0) c = static_cast<uint8_t>(lastIndex);
            }
        } else if (beneath[k] == shows[p]) {
            x = static_cast<uint8_t>(u);
        }
        colour[k] = c;
        clear[k] = x;
        lowest = std::max(lowest, std::min(c, x));
        highest = std::max(highest, std::max(c, x));
    }
    // Chosen for the strings in runs planned ahead, the colour first where a run of one is as long as
    // a run of the other (transparency first there came out smaller in a handful of frames only).
    const int bits = WriterCodeSize(document, table, colour, clear, sizes);
    {
        std::vector<uint8_t> chosen(colour);
        const size_t codes =
            ChooseLZWPixels(chosen.data(), clear.data(), frame.Width(), frame.Height(), frame.Interlaced(), bits);
        sizes.Counted(frame, chosen, codes, bits);
        // The first mixture comes with its count, which bounds the count of the pixels as they are:
        // these win a tie, as they come first.
        std::copy(chosen.begin(), chosen.end(), pixels);
        const int64_t mixed = sizes.Of(frame);
        std::copy(kept.begin(), kept.end(), pixels);
        const int64_t asTheyAre = sizes.Of(frame, mixed + 1);
        if (asTheyAre <= mixed) {
            best = kept;
            bestSize = asTheyAre;
        } else {
            best = std::move(chosen);
            bestSize = mixed;
            bestIndex = u;
        }
    }
    // Chosen as the strings go, transparency first: what fills the gaps between changes in text best.
    // Where its pixels' code size is the chooser's whatever it chooses, its count stops once it
    // cannot win.
    {
        size_t most = SIZE_MAX;
        // The chooser takes no value past its code size where the other one is within it.
        const int limit = 1 << bits;
        const int largest = lowest < limit ? std::min<int>(highest, limit - 1) : highest;
        const TFrameSizes::TLayout low = sizes.LayoutOf(frame, lowest), high = sizes.LayoutOf(frame, largest);
        if (low.Bits == bits && high.Bits == bits && low.Fixed == high.Fixed)
            most = TFrameSizes::MostCodes(bestSize - low.Fixed, bits, size);
        std::vector<uint8_t> chosen(clear);
        const size_t codes = ContinueLZWStrings(chosen.data(), colour.data(), frame.Width(), frame.Height(),
                                                frame.Interlaced(), bits, most);
        if (codes <= most) {
            sizes.Counted(frame, chosen, codes, bits);
            consider(chosen, u);
        }
    }
    // The two whole choices come after the mixtures, which often leave them as they were: their
    // counts are then the mixtures' own. Merging leaves repeating pixels transparent already, except
    // in a frame that had no index to give them (its table full): there all of them transparent is a
    // choice of its own.
    if (colour != kept) consider(colour, u);
    if (clear != kept && clear != colour) consider(clear, u);
    // The transparent colour merging added as the last entry of a local table may cost more than
    // transparency saves: past a power of two it doubles the table and widens every code. Where
    // every pixel can show its colour, the frame may do without the entry and without transparency.
    TGIFLocalColorMap& local = frame.LocalColorTable();
    bool withoutTransparency = false;
    if (&table == &local && t >= 0 && t == count - 1 && ((count - 1) & (count - 2)) == 0 &&
        std::find(colour.begin(), colour.end(), static_cast<uint8_t>(t)) == colour.end()) {
        const std::vector<uint8_t> entriesBefore(entries, entries + 3 * count);
        const bool sorted = local.SortedByUse();
        local.ImportTriples(entriesBefore, count - 1);
        sizes.TableChanged(frame);
        control->SetTransparencyFlag(false);
        std::copy(colour.begin(), colour.end(), pixels);
        withoutTransparency = sizes.Of(frame) < bestSize;
        if (withoutTransparency) {
            best = colour;
        } else {
            local.ImportTriples(entriesBefore, count);
            sizes.TableChanged(frame);
            local.SetSortedByUse(sorted);
            control->SetTransparencyFlag(true);
            control->SetTransparentIndex(t);
        }
    }
    std::copy(best.begin(), best.end(), pixels);
    sizes.Of(frame);  // the count of the pixels kept becomes the latest
    if (!withoutTransparency && bestIndex != t) {
        if (t < 0) control->SetTransparencyFlag(true);
        control->SetTransparentIndex(bestIndex);
    }
    frame.ReleaseBitmap();
    frame.ReleaseMask();
}

// Frames first lose the borders that change nothing, transparent or not (with trim), then choose
// between transparency and colour where they repeat the picture beneath.
void ChooseTransparencyBySize(TGIFImage& document, bool trim, TFrameSizes& sizes) {
    TGIFImageList& frames = document.Images();
    TScreenCompositor screen(document);
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage& frame = *frames.Frame(i);
        if (frame.Empty()) continue;
        const TGIFGraphicControlExtension* g = frame.ControlExtension();
        const int disposal = g ? g->DisposalMethod() : 0;
        if (trim) {
            screen.TrimUnchanged(frame, disposal == dmBackground);
            sizes.Changed(frame);
        }
        ChooseFramePixels(document, frame, screen, sizes);
        sizes.Settled(frame);
        screen.Show(frame);
    }
}

// The indices the frame's pixels show as colours (its transparent index aside).
std::bitset<GIFMaxColors> ColoursShown(TGIFSubImage& frame) {
    // Marks in a byte per value, four apart so that runs of one value do not wait on one store.
    std::array<std::array<uint8_t, GIFMaxColors>, 4> seen{};
    const uint8_t* p = frame.Pixels();
    const uint64_t size = p ? frame.DataSize() : 0;
    uint64_t k = 0;
    for (; k + 4 <= size; k += 4) {
        seen[0][p[k]] = 1;
        seen[1][p[k + 1]] = 1;
        seen[2][p[k + 2]] = 1;
        seen[3][p[k + 3]] = 1;
    }
    for (; k < size; ++k) seen[0][p[k]] = 1;
    std::bitset<GIFMaxColors> colours;
    for (size_t c = 0; c < GIFMaxColors; ++c)
        if (seen[0][c] | seen[1][c] | seen[2][c] | seen[3][c]) colours.set(c);
    if (const int t = TransparentIndexOf(frame); t >= 0) colours.reset(static_cast<size_t>(t));
    return colours;
}

// Transparency needs no particular colour, only an index the frame's colours leave free: the lowest
// one codes narrowest, and swapping the two values changes nothing else the encoder sees.
// The colours the frame shows are given: the swap leaves them as they were.
void LowerTransparentIndex(TGIFSubImage& frame, const std::bitset<GIFMaxColors>& shown, TFrameSizes& sizes) {
    const int t = TransparentIndexOf(frame);
    if (t <= 0 || frame.Pixels() == nullptr) return;
    const int u = FreeIndex(frame.ActiveColorTable(), shown, t);
    if (u < 0) return;
    uint8_t* p = frame.Pixels();
    // No pixel has the value u: the swap renumbers one to one.
    std::replace(p, p + frame.DataSize(), static_cast<uint8_t>(t), static_cast<uint8_t>(u));
    sizes.Renumbered(frame);
    frame.ControlExtension()->SetTransparentIndex(u);
    frame.ReleaseBitmap();
    frame.ReleaseMask();
}

// A local table costs its bytes in every frame that carries one, and files often give frames local
// tables whose colours the global table holds already, or has room for (encoders that write a palette
// per frame though the frames share one). Such a frame is renumbered into the global table, its
// missing colours added there and its transparent colour given an index its colours leave free,
// where the frame saves more than the global table grows. A frame keeps its local table and its pixels
// until it is pooled for good, so the colours each shows (by frame) are worked out once for both passes.
void PoolIntoGlobalTable(TGIFImage& document, bool together, const std::vector<std::bitset<GIFMaxColors>>& shownBy,
                         TFrameSizes& sizes);

// Frames one at a time decide only for themselves whether growing the global table pays, and none may
// pay alone for a growth that pays for all: where the global table can take every local colour, all
// are pooled together first, and the result stays only when the document comes out smaller.
void PoolIntoGlobalTable(TGIFImage& document, TFrameSizes& sizes) {
    TGIFColorMap& global = document.GlobalColorTable();
    if (global.EntryCount() == 0) return;
    std::unordered_set<uint32_t> colours;
    for (int k = 0; k < global.EntryCount(); ++k) colours.insert(ColourOf(global.Entries(), k));
    const size_t before = colours.size();
    TGIFImageList& frames = document.Images();
    std::vector<std::bitset<GIFMaxColors>> shownBy(static_cast<size_t>(frames.Count()));
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage& frame = *frames.Frame(i);
        TGIFLocalColorMap& local = frame.LocalColorTable();
        if (local.EntryCount() == 0 || frame.Empty() || frame.Pixels() == nullptr) continue;
        const std::bitset<GIFMaxColors>& shown = shownBy[static_cast<size_t>(i)] = ColoursShown(frame);
        for (int k = 0; k < local.EntryCount(); ++k)
            if (shown.test(static_cast<size_t>(k))) colours.insert(ColourOf(local.Entries(), k));
    }
    // Room for one more, a transparent colour that no frame shows.
    if (colours.size() > before && colours.size() < GIFMaxColors &&
        global.EntryCount() + (colours.size() - before) < GIFMaxColors)
        PoolIntoGlobalTable(document, true, shownBy, sizes);
    PoolIntoGlobalTable(document, false, shownBy, sizes);
}

// With together, every frame that can is pooled, each saving what it can, and all are put back
// unless together they save more than the global table grows.
void PoolIntoGlobalTable(TGIFImage& document, bool together, const std::vector<std::bitset<GIFMaxColors>>& shownBy,
                         TFrameSizes& sizes) {
    TGIFColorMap& global = document.GlobalColorTable();
    if (global.EntryCount() == 0) return;
    struct TPooled {
        TGIFSubImage* Frame;
        std::vector<uint8_t> Pixels, Entries;
        bool Sorted;
        int Transparent;
    };
    std::vector<TPooled> pooled;
    int64_t saved = 0;
    const int countAtStart = global.EntryCount(), bitsAtStart = global.TableBits();
    const std::vector<uint8_t> globalAtStart(global.Entries(), global.Entries() + 3 * countAtStart);
    std::unordered_map<uint32_t, uint8_t> lowest;
    for (int k = global.EntryCount() - 1; k >= 0; --k) lowest[ColourOf(global.Entries(), k)] = static_cast<uint8_t>(k);
    TGIFImageList& frames = document.Images();
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage& frame = *frames.Frame(i);
        TGIFLocalColorMap& local = frame.LocalColorTable();
        const int localCount = local.EntryCount();
        if (localCount == 0 || frame.Empty() || frame.Pixels() == nullptr) continue;
        const int t = TransparentIndexOf(frame);
        const std::bitset<GIFMaxColors>& shown = shownBy[static_cast<size_t>(i)];
        bool valid = true;
        std::vector<uint32_t> missing;
        for (int k = 0; k < GIFMaxColors && valid; ++k) {
            if (!shown.test(static_cast<size_t>(k))) continue;
            valid = k < localCount;
            if (valid && lowest.count(ColourOf(local.Entries(), k)) == 0 &&
                std::find(missing.begin(), missing.end(), ColourOf(local.Entries(), k)) == missing.end())
                missing.push_back(ColourOf(local.Entries(), k));
        }
        const int countBefore = global.EntryCount();
        if (!valid || countBefore + static_cast<int>(missing.size()) > GIFMaxColors) continue;
        const int bitsBefore = global.TableBits();
        const std::vector<uint8_t> globalBefore(global.Entries(), global.Entries() + 3 * countBefore);
        for (uint32_t colour : missing)
            lowest[colour] =
                static_cast<uint8_t>(global.Add(RGBColor(colour >> 16, (colour >> 8) & 255, colour & 255)));
        const int64_t growth = 3 * ((int64_t{1} << global.TableBits()) - (int64_t{1} << bitsBefore));

        std::array<uint8_t, GIFMaxColors> to{};
        std::bitset<GIFMaxColors> shownThere;
        for (int k = 0; k < localCount; ++k)
            if (shown.test(static_cast<size_t>(k))) {
                to[static_cast<size_t>(k)] = lowest[ColourOf(local.Entries(), k)];
                shownThere.set(to[static_cast<size_t>(k)]);
            }
        const int count = global.EntryCount();
        int u = t >= 0 ? FreeIndex(global, shownThere, count) : -1;
        // Failing that, an index of the colour the frame's transparent index has now, which a reader
        // keying transparency by colour treats as it treats the frame now.
        for (int k = 0; t >= 0 && u < 0 && t < localCount && k < count; ++k)
            if (!shownThere.test(static_cast<size_t>(k)) &&
                ColourOf(global.Entries(), k) == ColourOf(local.Entries(), t))
                u = k;
        const auto undoGlobal = [&] {
            for (uint32_t colour : missing) lowest.erase(colour);
            global.ImportTriples(globalBefore, countBefore);
        };
        if (t >= 0 && u < 0) {
            undoGlobal();
            continue;
        }
        if (t >= 0) to[static_cast<size_t>(t)] = static_cast<uint8_t>(u);

        // The writer's size answers without a layout, and is taken before anything changes.
        const TFrameSizes::TLayout layoutBefore = sizes.LayoutOf(frame);
        const int64_t sizeBefore = layoutBefore.Bits == 0 ? sizes.Of(frame) : 0;
        uint8_t* const pixels = frame.Pixels();
        const std::vector<uint8_t> pixelsBefore(pixels, pixels + frame.DataSize());
        const std::vector<uint8_t> entries(local.Entries(), local.Entries() + 3 * localCount);
        const bool sorted = local.SortedByUse();
        for (uint64_t k = 0; k < frame.DataSize(); ++k) pixels[k] = to[pixels[k]];
        // Colours the local table holds twice become one index, which is no renumbering.
        const bool renumbering = shownThere.count() == shown.count();
        if (renumbering) sizes.Renumbered(frame);
        local.Clear();
        sizes.TableChanged(frame);
        if (t >= 0) frame.ControlExtension()->SetTransparentIndex(u);
        frame.ReleaseBitmap();
        frame.ReleaseMask();
        // What the frame saves pooled. A renumbering one to one leaves the encoder's strings as they
        // were: at the same code size the data is the same size, and only the bytes besides it
        // differ, which needs no count.
        const auto saving = [&]() -> int64_t {
            if (layoutBefore.Bits == 0) return sizeBefore - sizes.Of(frame);
            const TFrameSizes::TLayout layoutAfter = sizes.LayoutOf(frame);
            if (renumbering && layoutAfter.Bits == layoutBefore.Bits) return layoutBefore.Fixed - layoutAfter.Fixed;
            size_t codes = 0;
            int64_t after = 0;
            if (layoutAfter.Bits != 0) {
                codes = sizes.CodesOf(frame, layoutAfter.Bits);
                after = layoutAfter.Fixed + LZWDataBytes(codes, layoutAfter.Bits);
            } else {
                after = sizes.Of(frame);
            }
            if (!renumbering || layoutAfter.Bits == 0 || !LZWCountHolds(codes, layoutAfter.Bits, layoutBefore.Bits))
                codes = LZWCodeCount(pixelsBefore.data(), frame.Width(), frame.Height(), frame.Interlaced(),
                                     layoutBefore.Bits);
            return layoutBefore.Fixed + LZWDataBytes(codes, layoutBefore.Bits) - after;
        };
        if (together) {
            saved += saving();
            pooled.push_back({&frame, pixelsBefore, entries, sorted, t});
            continue;
        }
        if (growth < saving()) continue;
        local.ImportTriples(entries, localCount);
        sizes.TableChanged(frame);
        local.SetSortedByUse(sorted);
        std::copy(pixelsBefore.begin(), pixelsBefore.end(), pixels);
        sizes.Changed(frame);
        if (t >= 0) frame.ControlExtension()->RestoreTransparentIndex(static_cast<uint8_t>(t));
        frame.ReleaseBitmap();
        frame.ReleaseMask();
        undoGlobal();
    }
    if (!together) return;
    const int64_t growth = 3 * ((int64_t{1} << global.TableBits()) - (int64_t{1} << bitsAtStart));
    if (saved > growth) return;
    for (TPooled& p : pooled) {
        TGIFSubImage& frame = *p.Frame;
        frame.LocalColorTable().ImportTriples(p.Entries, static_cast<int>(p.Entries.size() / 3));
        sizes.TableChanged(frame);
        frame.LocalColorTable().SetSortedByUse(p.Sorted);
        std::copy(p.Pixels.begin(), p.Pixels.end(), frame.Pixels());
        sizes.Changed(frame);
        if (p.Transparent >= 0) frame.ControlExtension()->RestoreTransparentIndex(static_cast<uint8_t>(p.Transparent));
        frame.ReleaseBitmap();
        frame.ReleaseMask();
    }
    global.ImportTriples(globalAtStart, countAtStart);
}

// Each frame codes with as few bits as its largest index needs, so the order of the shared table
// decides how narrow a frame's codes can be: a frame whose few colours sit low in the table codes
// narrower. The table is renumbered so that, in turn, the frame needing the fewest colours not yet
// placed takes the next lowest indices; the new order stays only when the frames come out smaller
// than in the order by use.
void PackGlobalColours(TGIFImage& document, const std::vector<std::bitset<GIFMaxColors>>& shownBy, TFrameSizes& sizes) {
    TGIFGlobalColorMap& table = document.GlobalColorTable();
    const int count = table.EntryCount();
    if (count <= 4) return;
    TGIFImageList& frames = document.Images();
    std::vector<TGIFSubImage*> users;
    std::vector<std::bitset<GIFMaxColors>> used;
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage& frame = *frames.Frame(i);
        if (frame.Empty() || &frame.ActiveColorTable() != &table) continue;
        users.push_back(&frame);
        used.push_back(shownBy[static_cast<size_t>(i)]);
    }
    if (users.empty()) return;

    std::vector<int> order;
    std::bitset<GIFMaxColors> placed;
    std::vector<bool> done(users.size(), false);
    for (size_t round = 0; round < users.size() && placed.count() < static_cast<size_t>(count); ++round) {
        // Among the frames needing the fewest new colours, the one whose colours complete the most
        // other frames; in long animations only the count of new colours, which costs less.
        // Frames whose colours are all placed add nothing, and count as completed for every choice
        // alike: they leave the rounds at once.
        for (size_t f = 0; f < users.size(); ++f) done[f] = done[f] || (used[f] & ~placed).none();
        size_t best = users.size(), fewest = GIFMaxColors + 1, completes = 0;
        for (size_t f = 0; f < users.size(); ++f) {
            if (done[f]) continue;
            const size_t fresh = (used[f] & ~placed).count();
            if (fresh > fewest) continue;
            size_t complete = 0;
            if (users.size() <= 400) {
                const std::bitset<GIFMaxColors> with = placed | used[f];
                for (size_t g = 0; g < users.size(); ++g) complete += !done[g] && (used[g] & ~with).none();
            }
            if (fresh < fewest || complete > completes) {
                fewest = fresh;
                completes = complete;
                best = f;
            }
        }
        if (best == users.size()) break;
        done[best] = true;
        for (int c = 0; c < count; ++c)
            if (used[best].test(static_cast<size_t>(c)) && !placed.test(static_cast<size_t>(c))) {
                placed.set(static_cast<size_t>(c));
                order.push_back(c);
            }
    }
    for (int c = 0; c < count; ++c)
        if (!placed.test(static_cast<size_t>(c))) order.push_back(c);

    TGIFColorXlat xlat;
    bool moved = false;
    for (int k = 0; k < GIFMaxColors; ++k) xlat[static_cast<size_t>(k)] = static_cast<uint8_t>(k);
    for (int k = 0; k < count; ++k) {
        xlat[static_cast<size_t>(order[static_cast<size_t>(k)])] = static_cast<uint8_t>(k);
        moved |= order[static_cast<size_t>(k)] != k;
    }
    if (!moved) return;

    const auto framesSize = [&] {
        int64_t size = 0;
        for (TGIFSubImage* frame : users) size += sizes.Of(*frame);
        return size;
    };
    const int64_t before = framesSize();
    std::vector<std::vector<uint8_t>> pixelsBefore;
    std::vector<int> transparentBefore;
    for (TGIFSubImage* frame : users) {
        pixelsBefore.emplace_back(frame->Pixels(), frame->Pixels() + frame->DataSize());
        transparentBefore.push_back(TransparentIndexOf(*frame));
    }
    const bool sorted = table.SortedByUse();
    // The background colour stays the same colour.
    uint8_t& background = document.Header().BackgroundColorIndex;
    const uint8_t backgroundBefore = background;
    if (background < count) background = xlat[background];
    const std::vector<uint8_t> entries(table.Entries(), table.Entries() + 3 * count);
    std::vector<uint8_t> renumbered(entries.size());
    for (int k = 0; k < count; ++k)
        std::copy_n(entries.begin() + 3 * order[static_cast<size_t>(k)], 3, renumbered.begin() + 3 * k);
    table.RemapPixels(xlat);
    table.ImportTriples(renumbered, count);
    table.SetSortedByUse(false);
    for (size_t f = 0; f < users.size(); ++f) {
        sizes.Renumbered(*users[f]);
        std::bitset<GIFMaxColors> shown;
        for (size_t c = 0; c < GIFMaxColors; ++c)
            if (used[f].test(c)) shown.set(xlat[c]);
        LowerTransparentIndex(*users[f], shown, sizes);
    }
    if (framesSize() >= before) {
        table.ImportTriples(entries, count);
        table.SetSortedByUse(sorted);
        background = backgroundBefore;
        for (size_t f = 0; f < users.size(); ++f) {
            TGIFSubImage& frame = *users[f];
            std::copy(pixelsBefore[f].begin(), pixelsBefore[f].end(), frame.Pixels());
            sizes.Changed(frame);
            if (transparentBefore[f] >= 0) frame.ControlExtension()->SetTransparentIndex(transparentBefore[f]);
            frame.ReleaseBitmap();
            frame.ReleaseMask();
        }
    }
}

// Whether the steps can know what the frame shows: it has colours and lies within the largest screen
// (the steps refuse other frames), and it shows no index past its table but its transparent one (the painter shows
// black there, a merge would take entry 0's colour, sorting may empty the table, pooling may give the index a colour).
// A frame of several control blocks that say transparent is in doubt too unless dropping folds them into one: a step
// that clears the transparency of the block that governs hands the frame another block's transparent index.
bool StepsKnowWhatItShows(TGIFSubImage& frame, uint8_t steps) {
    if (frame.Empty()) return true;
    const int colours = frame.ActiveColorTable().EntryCount();
    if (colours == 0 || frame.Left() + frame.Width() > UINT16_MAX || frame.Top() + frame.Height() > UINT16_MAX)
        return false;
    const int t = TransparentIndexOf(frame);
    int flagged = 0;
    const TGIFExtensionList& extensions = frame.Extensions();
    for (int e = 0; e < extensions.Count(); ++e)
        if (const auto* g = dynamic_cast<const TGIFGraphicControlExtension*>(extensions.Extension(e)))
            flagged += g->TransparencyFlag();
    if (flagged > 1 && (!(steps & OptimizeOptions::DropRedundant) || t >= colours)) return false;
    if (colours == GIFMaxColors) return true;
    const uint8_t* pixels = frame.Pixels();
    for (uint64_t i = 0; i < frame.DataSize(); ++i)
        if (pixels[i] >= colours && pixels[i] != t) return false;
    return true;
}

bool ShowsSomePixel(const TGIFSubImage& frame) {
    if (frame.Empty()) return false;
    const int t = TransparentIndexOf(frame);
    if (t < 0) return true;
    const uint8_t* pixels = frame.Pixels();
    for (uint64_t i = 0; i < frame.DataSize(); ++i)
        if (pixels[i] != t) return true;
    return false;
}

}  // namespace

void OptimizeAnimation(TGIFImage& document, const TAnimationOptimizerOptions& options) {
    const uint8_t steps = options.Steps;
    // A document whose frames hold no image shows nothing to make smaller; its blocks are all a file
    // can be written from, and dropping them would leave none.
    bool images = false;
    for (int i = 0; i < document.Images().Count() && !images; ++i) images = !document.Images().Frame(i)->Empty();
    if (!images || steps == 0) return;
    // Every step passes over each frame's pixels several times: a frame larger than the pixel limit
    // is refused as a picture of that size would be, before any of that work.
    for (int i = 0; i < document.Images().Count(); ++i)
        if (static_cast<int64_t>(document.Images().Frame(i)->DataSize()) > BitmapPixelLimit())
            throw EOutOfMemory("Bitmap image is too large");
    // Where some frame's picture is in doubt, the document is left as it is, which shows what it
    // showed, rather than refused or changed. A document that shows no pixel at all would lose every
    // frame to cropping, and with them all that a file is written from.
    bool shown = false;
    for (int i = 0; i < document.Images().Count(); ++i) {
        TGIFSubImage& frame = *document.Images().Frame(i);
        if (!StepsKnowWhatItShows(frame, steps)) return;
        shown = shown || ShowsSomePixel(frame);
    }
    if (!shown) return;
    TInputEncodings input(document);
    document.OptimizeDocument(steps, TReductionMethod::KeepTrueColor, TDitherStyle::NearestColor, 8);
    TFrameSizes sizes(document);
    if (steps & OptimizeOptions::SortColorTables) PoolIntoGlobalTable(document, sizes);
    if (steps & OptimizeOptions::MergeFrames)
        ChooseTransparencyBySize(document, steps & OptimizeOptions::CropFrames, sizes);
    // The colours each frame shows, which lowering its transparent index leaves as they are.
    std::vector<std::bitset<GIFMaxColors>> shownBy(static_cast<size_t>(document.Images().Count()));
    for (int i = 0; i < document.Images().Count(); ++i) {
        TGIFSubImage& frame = *document.Images().Frame(i);
        // Wanted where the index may go lower, and by the frames of the global table, for packing.
        if (TransparentIndexOf(frame) > 0 ||
            (!frame.Empty() && &frame.ActiveColorTable() == &document.GlobalColorTable()))
            shownBy[static_cast<size_t>(i)] = ColoursShown(frame);
        LowerTransparentIndex(frame, shownBy[static_cast<size_t>(i)], sizes);
    }
    PackGlobalColours(document, shownBy, sizes);
    // Per frame, the smaller of the file's own encoding and ours.
    input.KeepSmaller(document, [&sizes](TGIFSubImage& frame) { return sizes.Of(frame); });
}

}  // namespace zandrel
