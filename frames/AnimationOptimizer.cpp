#include "frames/AnimationOptimizer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "colour/ColorReduction.h"
#include "frames/DocumentOptimizer.h"
#include "frames/FrameCrop.h"
#include "frames/FrameParts.h"
#include "frames/InputEncodings.h"
#include "frames/LZWSize.h"
#include "frames/ScreenCompositor.h"
#include "gif/GIFEncoder.h"
#include "gif/LZWStringTable.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Streams.h"
#include "platform/Threads.h"

namespace zandrel {

namespace {

// The pixels the document's frames hold.
uint64_t PixelsOf(TGIFImage& document) {
    uint64_t pixels = 0;
    for (int i = 0; i < document.Images().Count(); ++i) pixels += document.Images().Frame(i)->DataSize();
    return pixels;
}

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
        NotCurrent(frame);
        const TLayout layout = LayoutOf(frame);
        if (layout.Bits == 0) return EncodedSize(frame);
        const size_t most =
            below == INT64_MAX ? SIZE_MAX : MostCodes(below - layout.Fixed, layout.Bits, frame.DataSize());
        return layout.Fixed + LZWDataBytes(Codes(frame, layout.Bits, most), layout.Bits);
    }

    // The codes the writer makes of the frame's pixels at that minimum code size.
    size_t CodesOf(TGIFSubImage& frame, int bits) {
        NotCurrent(frame);
        return Codes(frame, bits, SIZE_MAX);
    }

    // A count ChooseLZWPixels made for pixels the frame may take, at that minimum code size.
    void Counted(TGIFSubImage& frame, const std::vector<uint8_t>& pixels, size_t codes, int bits) {
        Keep(frame, {frame.Width(), frame.Height(), frame.Interlaced(), bits, codes, pixels});
        NotCurrent(frame);
    }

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
    void Changed(TGIFSubImage& frame) { NotCurrent(frame); }

    // Said by a step that has renumbered the frame's pixels one to one since it last asked for their
    // size, and changed nothing else of them: their latest count holds for them as they are now,
    // which spares the next size a pass that finds out.
    void Renumbered(TGIFSubImage& frame) {
        TFrameCounts* const state = Find(frame);
        if (state == nullptr || !state->Current || state->Counts.empty()) return;
        TCount& latest = state->Counts.front();
        if (latest.Pixels.size() == static_cast<size_t>(frame.DataSize()))
            std::copy_n(frame.Pixels(), latest.Pixels.size(), latest.Pixels.begin());
    }

    // The frame's latest count alone stays: what follows weighs only its pixels as they are and
    // renumberings of them, and the memory of the others goes to the frames still to come.
    void Settled(TGIFSubImage& frame) {
        TFrameCounts* const state = Find(frame);
        if (state == nullptr || state->Counts.size() < 2) return;
        for (size_t k = 1; k < state->Counts.size(); ++k) FPixels -= state->Counts[k].Pixels.size();
        state->Counts.resize(1);
    }

    // Makes the counts safe for choices made for several frames at once, each frame's on one thread:
    // every frame gets its place up front, and the memory of counts is shared out without clearing
    // the counts of frames another thread works on. Answers false where the frames' choices cannot be
    // made apart: a writer other than LZW's answers the sizes (it reads the whole document), or a
    // choice may narrow the widest table (a frame dropping the transparent entry past a power of two),
    // which would change the code size of every frame of the global table after it.
    bool ShareOut() {
        if (FDocument.DataEncoding != 0) return false;
        const int widest = DocumentBits();
        TGIFImageList& frames = FDocument.Images();
        if (widest > FDocument.GlobalColorTable().TableBits()) {
            int narrowing = 0;
            for (int i = 0; i < frames.Count(); ++i) {
                const TGIFSubImage& frame = *frames.Frame(i);
                const int count = frame.LocalColorTable().EntryCount();
                narrowing += frame.LocalColorTable().TableBits() == widest && count > 1 &&
                             ((count - 1) & (count - 2)) == 0 && TransparentIndexOf(frame) == count - 1;
            }
            if (narrowing >= FLocalBits[static_cast<size_t>(widest)]) return false;
        }
        for (int i = 0; i < frames.Count(); ++i) FCounts[frames.Frame(i)];
        FShared = true;
        return true;
    }
    // Back to one frame at a time.
    void Gather() { FShared = false; }

    // The sizes of the frames, added up: on several threads (each frame's count on one) where there
    // are processors and pixels enough, and where no frame's size needs the writer, which reads the
    // whole document.
    int64_t SumOf(const std::vector<TGIFSubImage*>& frames) {
        uint64_t pixels = 0;
        for (TGIFSubImage* frame : frames) pixels += frame->DataSize();
        const int count = static_cast<int>(frames.size());
        std::vector<int64_t> each(frames.size(), 0);
        const bool apart = FramePartThreads(count, pixels) > 1 && Counted(frames) && ShareOut();
        RunFrameParts(apart ? count : 0, pixels,
                      [&](int i) { each[static_cast<size_t>(i)] = Of(*frames[static_cast<size_t>(i)]); });
        if (apart) Gather();
        int64_t sum = 0;
        for (size_t i = 0; i < frames.size(); ++i) sum += apart ? each[i] : Of(*frames[i]);
        return sum;
    }

    // Counts the sizes of the frames on several threads, ahead of the steps that weigh renumberings
    // of them one frame after another: those find the counts in memory instead of counting. Only
    // where there are processors and pixels enough to count apart: alone, counting ahead would be
    // work that the steps may not need.
    void CountAhead(const std::vector<TGIFSubImage*>& frames) {
        uint64_t pixels = 0;
        for (TGIFSubImage* frame : frames) pixels += frame->DataSize();
        const int count = static_cast<int>(frames.size());
        if (FramePartThreads(count, pixels) <= 1 || !Counted(frames) || !ShareOut()) return;
        RunFrameParts(count, pixels, [&](int i) { Of(*frames[static_cast<size_t>(i)]); });
        Gather();
    }

private:
    // Whether every frame's size is counted, none answered by the writer.
    bool Counted(const std::vector<TGIFSubImage*>& frames) {
        for (TGIFSubImage* frame : frames)
            if (LayoutOf(*frame).Bits == 0) return false;
        return true;
    }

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
        TFrameCounts* const state = Find(frame);
        if (state != nullptr) {
            std::vector<TCount>& counts = state->Counts;
            const auto fits = [&](const TCount& c) {
                return c.Width == frame.Width() && c.Height == frame.Height() && c.Interlace == frame.Interlaced() &&
                       c.Pixels.size() == size && LZWCountHolds(c.Codes, c.Bits, bits);
            };
            for (size_t k = 0; k < counts.size(); ++k)
                if (fits(counts[k]) && std::memcmp(counts[k].Pixels.data(), frame.Pixels(), size) == 0) {
                    std::rotate(counts.begin(), counts.begin() + static_cast<ptrdiff_t>(k),
                                counts.begin() + static_cast<ptrdiff_t>(k) + 1);
                    state->Current = true;
                    return counts.front().Codes;
                }
            // A renumbering found takes the place of the pixels it renumbers, so that the pixels
            // as they are now find their count at once next time.
            if (!counts.empty() && fits(counts.front()) &&
                RenumberingOf(counts.front().Pixels.data(), frame.Pixels(), size)) {
                std::copy_n(frame.Pixels(), size, counts.front().Pixels.begin());
                state->Current = true;
                return counts.front().Codes;
            }
        }
        const size_t codes =
            LZWCodeCount(frame.Pixels(), frame.Width(), frame.Height(), frame.Interlaced(), bits, most);
        // A count stopped part way is no count of these pixels.
        if (codes > most) return codes;
        if (Keep(frame, {frame.Width(), frame.Height(), frame.Interlaced(), bits, codes,
                         std::vector<uint8_t>(frame.Pixels(), frame.Pixels() + size)}))
            Find(frame)->Current = true;
        return codes;
    }

    // Answers whether the count is kept: frames working at once on their own threads keep their
    // counts within the memory left, where a frame alone makes room by forgetting all counts.
    bool Keep(TGIFSubImage& frame, TCount count) {
        const size_t size = count.Pixels.size();
        if (FShared) {
            TFrameCounts& state = *Find(frame);
            if (FPixels.fetch_add(size) + size > MostPixels) {
                FPixels -= size;
                for (const TCount& kept : state.Counts) FPixels -= kept.Pixels.size();
                state.Counts.clear();
                state.Current = false;
                return false;
            }
            Place(state.Counts, std::move(count));
            return true;
        }
        if (FPixels + size > MostPixels) {
            FCounts.clear();
            FPixels = 0;
        }
        FPixels += size;
        Place(FCounts[&frame].Counts, std::move(count));
        return true;
    }
    void Place(std::vector<TCount>& counts, TCount count) {
        if (counts.size() == PerFrame) {
            FPixels -= counts.back().Pixels.size();
            counts.pop_back();
        }
        counts.insert(counts.begin(), std::move(count));
    }

    struct TFrameCounts {
        std::vector<TCount> Counts;
        // Whether the latest count was made for the frame's pixels as they were when last asked.
        bool Current = false;
    };
    // Looked up only, never added, so that frames on threads of their own touch no shared entry.
    TFrameCounts* Find(const TGIFSubImage& frame) {
        const auto found = FCounts.find(&frame);
        return found != FCounts.end() ? &found->second : nullptr;
    }
    void NotCurrent(const TGIFSubImage& frame) {
        if (TFrameCounts* const state = Find(frame)) state->Current = false;
    }

    TGIFImage& FDocument;
    std::unordered_map<const TGIFSubImage*, TFrameCounts> FCounts;
    // Each frame's local table bits, and how many frames have each.
    std::unordered_map<const TGIFSubImage*, int> FBitsOf;
    std::array<std::atomic<int>, 9> FLocalBits{};
    std::atomic<size_t> FPixels = 0;
    bool FShared = false;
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
// The versions of a frame's pixels a choice weighs, kept from frame to frame: fresh memory for each
// frame costs the system a page fault for every page, and on several threads their freeing costs
// every processor of the process a flush.
struct TChoiceScratch {
    std::vector<uint8_t> Kept, Best, Colour, Clear, Chosen;
};

// `beneath` holds the screen's pixels beneath the frame's, as TScreenCompositor::Beneath gives them.
// Answers whether versions were weighed (the frame has pixels that may change, and an index for them).
bool ChooseFramePixels(TGIFImage& document, TGIFSubImage& frame, const std::vector<uint32_t>& beneath,
                       TFrameSizes& sizes, TChoiceScratch& scratch) {
    TGIFGraphicControlExtension* const control = frame.ControlExtension();
    TGIFColorMap& table = frame.ActiveColorTable();
    const int count = table.EntryCount();
    if (!control || count == 0 || frame.Pixels() == nullptr) return false;
    const int t = frame.Transparent() ? control->TransparentIndex() : -1;
    uint8_t* const pixels = frame.Pixels();
    const size_t size = frame.DataSize();
    const uint8_t* const entries = table.Entries();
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
    if (choices == 0) return false;
    std::bitset<GIFMaxColors> needed;
    for (size_t c = 0; c < GIFMaxColors; ++c)
        if (neededMarks[c]) needed.set(c);
    // A frame without transparency takes the lowest index its own colours leave free.
    const int u = t >= 0 ? t : FreeIndex(table, needed, count);
    if (u < 0) return false;

    // Versions are weighed in the order: the pixels as they are, the two mixtures, all in colour, all
    // transparent; a later one wins only when smaller. The count of one that cannot win stops early.
    std::vector<uint8_t>& kept = scratch.Kept;
    kept.assign(pixels, pixels + size);
    std::vector<uint8_t>& best = scratch.Best;
    best.clear();
    int64_t bestSize = 0;
    int bestIndex = t;
    const auto consider = [&](const std::vector<uint8_t>& values, int index) {
        std::copy(values.begin(), values.end(), pixels);
        const int64_t encoded = sizes.Of(frame, bestSize);
        if (encoded < bestSize) {
            bestSize = encoded;
            best.assign(values.begin(), values.end());
            bestIndex = index;
        }
    };
    // The lowest index of each colour, the transparent one aside.
    std::unordered_map<uint32_t, uint8_t> indices;
    for (int k = count - 1; k >= 0; --k)
        if (k != u) indices[ColourOf(entries, k)] = static_cast<uint8_t>(k);
    std::vector<uint8_t>&colour = scratch.Colour, &clear = scratch.Clear;
    // Every pixel of both is set below.
    colour.resize(size);
    clear.resize(size);
    // Neighbours mostly lie over one colour: the last one looked up is kept.
    uint32_t lastColour = TScreenCompositor::Nothing;
    int lastIndex = -1;
    // The largest value a pixel must take whichever it is given, and the largest it may take.
    uint8_t lowest = 0, highest = 0;
    // Plain pointers: a byte stored through a vector's element may, for all the compiler knows, change
    // the vector's own pointer, which it would then load again for every pixel.
    const uint8_t* const from = kept.data();
    const uint32_t* const under = beneath.data();
    uint8_t *const toColour = colour.data(), *const toClear = clear.data();
    for (size_t k = 0; k < size; ++k) {
        const uint8_t p = from[k];
        uint8_t c = p, x = p;
        if (p == t) {
            c = x = static_cast<uint8_t>(u);
            if (under[k] != TScreenCompositor::Nothing) {
                if (under[k] != lastColour) {
                    lastColour = under[k];
                    const auto found = indices.find(lastColour);
                    lastIndex = found != indices.end() ? found->second : -1;
                }
                if (lastIndex >= 0) c = static_cast<uint8_t>(lastIndex);
            }
        } else if (under[k] == shows[p]) {
            x = static_cast<uint8_t>(u);
        }
        toColour[k] = c;
        toClear[k] = x;
        lowest = std::max(lowest, std::min(c, x));
        highest = std::max(highest, std::max(c, x));
    }
    // Chosen for the strings in runs planned ahead, the colour first where a run of one is as long as
    // a run of the other (transparency first there came out smaller in a handful of frames only).
    const int bits = WriterCodeSize(document, table, colour, clear, sizes);
    {
        std::vector<uint8_t>& chosen = scratch.Chosen;
        chosen.assign(colour.begin(), colour.end());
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
            best.assign(kept.begin(), kept.end());
            bestSize = asTheyAre;
        } else {
            best.swap(chosen);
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
        std::vector<uint8_t>& chosen = scratch.Chosen;
        chosen.assign(clear.begin(), clear.end());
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
            best.assign(colour.begin(), colour.end());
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
    return true;
}

// The threads the frames' choices are shared out among: each choice is several counts of one
// frame's pixels, and past eight threads the passes that stay sequential decide the time.
int ChoiceThreads() { return std::clamp(UsableProcessors(), 1, 8); }

// The pixels of frames whose choices weighed versions, one after another, before the rest are shared
// out: threads cost their start and memory of their own, which the animations whose frames mostly
// have nothing to choose (a cartoon over nothing, a picture changing everywhere) never win back.
constexpr size_t AloneWeighed = size_t{1} << 16;
// The pictures beneath frames composed and not yet chosen for, in pixels (four bytes each): past
// this the composing thread chooses for frames itself until the others catch up.
constexpr size_t HeldPixels = size_t{1} << 22;
// Pixels composed between wake-ups of threads waiting for frames: a thread woken for every small
// frame costs more in waking than the frame's choice.
constexpr size_t WakePixels = size_t{1} << 14;

// A frame composed and waiting for its choice, with the picture beneath it.
struct TWaiting {
    TGIFSubImage* Frame = nullptr;
    std::vector<uint32_t> Beneath;
    std::exception_ptr Error;
};

// What a frame needs before its choice: its borders that change nothing trimmed (with trim).
void Trim(TScreenCompositor& screen, TGIFSubImage& frame, bool trim, TFrameSizes& sizes) {
    if (!trim) return;
    const TGIFGraphicControlExtension* g = frame.ControlExtension();
    screen.TrimUnchanged(frame, g && g->DisposalMethod() == dmBackground);
    sizes.Changed(frame);
}

// The choices of the frames from `first` on, shared out among threads: one composes the pictures
// beneath the frames one after another while the others choose for the frames composed, each
// choice reading and changing only its own frame (and the sizes' memory of it). Answers false,
// having done nothing, where the frames cannot choose apart.
bool ChooseApart(TGIFImage& document, TScreenCompositor& screen, int first, int threads, bool trim,
                 TFrameSizes& sizes) {
    TGIFImageList& frames = document.Images();
    const int count = frames.Count();
    // A frame whose sizes only the writer answers (it reads the whole document) keeps every frame
    // to one thread; trimming keeps a frame's table and takes no value in.
    for (int i = first; i < count; ++i) {
        TGIFSubImage& frame = *frames.Frame(i);
        if (!frame.Empty() && frame.ControlExtension() && frame.Pixels() != nullptr &&
            frame.ActiveColorTable().EntryCount() > 0 && sizes.LayoutOf(frame).Bits == 0)
            return false;
    }
    if (!sizes.ShareOut()) return false;
    // Each thread parses with a table of its own.
    PrepareSpareCodeTables(static_cast<size_t>(threads));
    std::vector<TWaiting> waiting(static_cast<size_t>(count));
    std::vector<TChoiceScratch> scratch(static_cast<size_t>(threads));
    // Frames below `composed` have their pictures beneath; frames below `next` are taken.
    std::atomic<int> composed = first, next = first, sleeping = 0;
    std::atomic<size_t> held = 0;
    bool done = false;  // under the lock, with the wake-up
    std::mutex lock;
    std::condition_variable wake;
    const auto take = [&] {
        for (int k = next.load(); k < composed.load();)
            if (next.compare_exchange_weak(k, k + 1)) return k;
        return -1;
    };
    const auto choose = [&](int k, TChoiceScratch& own) {
        TWaiting& w = waiting[static_cast<size_t>(k)];
        if (w.Frame == nullptr) return;
        try {
            ChooseFramePixels(document, *w.Frame, w.Beneath, sizes, own);
            sizes.Settled(*w.Frame);
        } catch (...) {
            w.Error = std::current_exception();
        }
        held -= w.Beneath.size();
        std::vector<uint32_t>().swap(w.Beneath);
    };
    const auto wakeUp = [&](bool all) {
        { std::lock_guard<std::mutex> guard(lock); }
        if (all)
            wake.notify_all();
        else
            wake.notify_one();
    };
    // The composer never waits for the others, so that they, waiting only for it, always go on
    // (whichever threads run which parts, and in whatever order).
    RunParts(threads, [&](int part) {
        TChoiceScratch& own = scratch[static_cast<size_t>(part)];
        if (part == 0) {
            size_t unannounced = 0;
            for (int i = first; i < count; ++i) {
                TWaiting& w = waiting[static_cast<size_t>(i)];
                TGIFSubImage& frame = *frames.Frame(i);
                bool failed = false;
                if (!frame.Empty()) try {
                        Trim(screen, frame, trim, sizes);
                        // No rendering is left for the frame's thread to drop, which would tell the
                        // document.
                        frame.ReleaseBitmap();
                        w.Beneath = screen.Beneath(frame);
                        w.Frame = &frame;
                        held += w.Beneath.size();
                        unannounced += w.Beneath.size();
                        screen.Show(frame);
                    } catch (...) {
                        w.Frame = nullptr;
                        w.Error = std::current_exception();
                        failed = true;
                    }
                composed = i + 1;
                if (failed) break;
                if (unannounced >= WakePixels && sleeping > 0) {
                    unannounced = 0;
                    wakeUp(false);
                }
                while (held > HeldPixels)
                    if (const int k = take(); k >= 0)
                        choose(k, own);
                    else
                        break;
            }
            {
                std::lock_guard<std::mutex> guard(lock);
                done = true;
            }
            wake.notify_all();
        }
        for (;;) {
            if (const int k = take(); k >= 0) {
                choose(k, own);
                continue;
            }
            std::unique_lock<std::mutex> guard(lock);
            ++sleeping;
            wake.wait(guard, [&] { return next < composed || done; });
            --sleeping;
            if (done && next >= composed) break;
        }
    });
    sizes.Gather();
    // What the first frame to fail raised, as one frame after another would have.
    for (TWaiting& w : waiting)
        if (w.Error) std::rethrow_exception(w.Error);
    return true;
}

// Frames first lose the borders that change nothing, transparent or not (with trim), then choose
// between transparency and colour where they repeat the picture beneath. The choices never change
// what a frame shows, so the screen can go on to the next frame before a frame has chosen: past the
// first frames, the choices are shared out among threads, each what it would have been made in turn.
void ChooseTransparencyBySize(TGIFImage& document, bool trim, TFrameSizes& sizes) {
    TGIFImageList& frames = document.Images();
    TScreenCompositor screen(document);
    const int count = frames.Count();
    int threads = count > 1 ? ChoiceThreads() : 1;
    TChoiceScratch scratch;
    size_t weighed = 0;
    for (int i = 0; i < count; ++i) {
        if (threads > 1 && weighed >= AloneWeighed && i + 1 < count) {
            if (ChooseApart(document, screen, i, threads, trim, sizes)) return;
            threads = 1;
        }
        TGIFSubImage& frame = *frames.Frame(i);
        if (frame.Empty()) continue;
        Trim(screen, frame, trim, sizes);
        if (ChooseFramePixels(document, frame, screen.Beneath(frame), sizes, scratch)) weighed += frame.DataSize();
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
    const auto pooled = [&](int i) {
        TGIFSubImage& frame = *frames.Frame(i);
        return frame.LocalColorTable().EntryCount() > 0 && !frame.Empty() && frame.Pixels() != nullptr;
    };
    RunFrameParts(frames.Count(), PixelsOf(document), [&](int i) {
        if (pooled(i)) shownBy[static_cast<size_t>(i)] = ColoursShown(*frames.Frame(i));
    });
    std::vector<TGIFSubImage*> locals;
    for (int i = 0; i < frames.Count(); ++i)
        if (pooled(i)) locals.push_back(frames.Frame(i));
    sizes.CountAhead(locals);
    for (int i = 0; i < frames.Count(); ++i) {
        if (!pooled(i)) continue;
        const TGIFLocalColorMap& local = frames.Frame(i)->LocalColorTable();
        for (int k = 0; k < local.EntryCount(); ++k)
            if (shownBy[static_cast<size_t>(i)].test(static_cast<size_t>(k)))
                colours.insert(ColourOf(local.Entries(), k));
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
    // A frame to pool: the colours the global table takes for it, what its values become, and what
    // it was.
    struct TPlan {
        TGIFSubImage* Frame = nullptr;
        int Transparent = -1, Unused = -1;  // its transparent index, and the global index that takes it
        std::vector<uint32_t> Missing;
        int CountBefore = 0;
        std::vector<uint8_t> GlobalBefore;
        int64_t Growth = 0;
        std::array<uint8_t, GIFMaxColors> To{};
        bool Renumbering = false;
        int LargestBefore = 0, LargestAfter = 0;
        std::vector<uint8_t> PixelsBefore;
    };
    const auto undoGlobal = [&](const TPlan& plan) {
        for (uint32_t colour : plan.Missing) lowest.erase(colour);
        global.ImportTriples(plan.GlobalBefore, plan.CountBefore);
    };
    // The global table grows by the colours the frame shows that it lacks; false, and the table as it
    // was, where the frame cannot be pooled.
    const auto planned = [&](int i, TPlan& plan) {
        TGIFSubImage& frame = *frames.Frame(i);
        const TGIFLocalColorMap& local = frame.LocalColorTable();
        const int localCount = local.EntryCount();
        if (localCount == 0 || frame.Empty() || frame.Pixels() == nullptr) return false;
        plan.Frame = &frame;
        const int t = plan.Transparent = TransparentIndexOf(frame);
        const std::bitset<GIFMaxColors>& shown = shownBy[static_cast<size_t>(i)];
        bool valid = true;
        std::vector<uint32_t>& missing = plan.Missing;
        for (int k = 0; k < GIFMaxColors && valid; ++k) {
            if (!shown.test(static_cast<size_t>(k))) continue;
            valid = k < localCount;
            if (valid && lowest.count(ColourOf(local.Entries(), k)) == 0 &&
                std::find(missing.begin(), missing.end(), ColourOf(local.Entries(), k)) == missing.end())
                missing.push_back(ColourOf(local.Entries(), k));
        }
        const int countBefore = plan.CountBefore = global.EntryCount();
        if (!valid || countBefore + static_cast<int>(missing.size()) > GIFMaxColors) return false;
        const int bitsBefore = global.TableBits();
        plan.GlobalBefore.assign(global.Entries(), global.Entries() + 3 * countBefore);
        for (uint32_t colour : missing)
            lowest[colour] =
                static_cast<uint8_t>(global.Add(RGBColor(colour >> 16, (colour >> 8) & 255, colour & 255)));
        plan.Growth = 3 * ((int64_t{1} << global.TableBits()) - (int64_t{1} << bitsBefore));

        std::array<uint8_t, GIFMaxColors>& to = plan.To;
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
        if (t >= 0 && u < 0) {
            undoGlobal(plan);
            return false;
        }
        if (t >= 0) to[static_cast<size_t>(t)] = static_cast<uint8_t>(u);
        plan.Unused = u;
        // Colours the local table holds twice become one index, which is no renumbering.
        plan.Renumbering = shownThere.count() == shown.count();
        return true;
    };
    const auto renumber = [](TPlan& plan) {
        uint8_t* const pixels = plan.Frame->Pixels();
        // The size in a local: a pixel stored might, for all the compiler knows, change the frame's.
        for (uint64_t k = 0, size = plan.Frame->DataSize(); k < size; ++k) pixels[k] = plan.To[pixels[k]];
    };
    // Pools the planned frame, its pixels renumbered already, and answers what that saves, given the
    // layout and the size it had before.
    const auto pool = [&](TPlan& plan, const TFrameSizes::TLayout& layoutBefore, int64_t sizeBefore,
                          bool largestKnown) -> int64_t {
        TGIFSubImage& frame = *plan.Frame;
        if (plan.Renumbering) sizes.Renumbered(frame);
        frame.LocalColorTable().Clear();
        sizes.TableChanged(frame);
        if (plan.Transparent >= 0) frame.ControlExtension()->SetTransparentIndex(plan.Unused);
        frame.ReleaseBitmap();
        frame.ReleaseMask();
        // What the frame saves pooled. A renumbering one to one leaves the encoder's strings as they
        // were: at the same code size the data is the same size, and only the bytes besides it
        // differ, which needs no count.
        if (layoutBefore.Bits == 0) return sizeBefore - sizes.Of(frame);
        const TFrameSizes::TLayout layoutAfter =
            largestKnown ? sizes.LayoutOf(frame, plan.LargestAfter) : sizes.LayoutOf(frame);
        if (plan.Renumbering && layoutAfter.Bits == layoutBefore.Bits) return layoutBefore.Fixed - layoutAfter.Fixed;
        size_t codes = 0;
        int64_t after = 0;
        if (layoutAfter.Bits != 0) {
            codes = sizes.CodesOf(frame, layoutAfter.Bits);
            after = layoutAfter.Fixed + LZWDataBytes(codes, layoutAfter.Bits);
        } else {
            after = sizes.Of(frame);
        }
        if (!plan.Renumbering || layoutAfter.Bits == 0 || !LZWCountHolds(codes, layoutAfter.Bits, layoutBefore.Bits))
            codes = LZWCodeCount(plan.PixelsBefore.data(), frame.Width(), frame.Height(), frame.Interlaced(),
                                 layoutBefore.Bits);
        return layoutBefore.Fixed + LZWDataBytes(codes, layoutBefore.Bits) - after;
    };
    const auto tableOf = [](const TGIFSubImage& frame) {
        const TGIFLocalColorMap& local = frame.LocalColorTable();
        return std::vector<uint8_t>(local.Entries(), local.Entries() + 3 * local.EntryCount());
    };
    if (together) {
        // Only the global table grows frame by frame: each frame's plan is made in turn, and the
        // passes over its pixels, its own, on several threads.
        std::vector<TPlan> plans;
        for (int i = 0; i < frames.Count(); ++i)
            if (TPlan plan; planned(i, plan)) plans.push_back(std::move(plan));
        uint64_t pixels = 0;
        for (const TPlan& plan : plans) pixels += plan.Frame->DataSize();
        RunFrameParts(static_cast<int>(plans.size()), pixels, [&](int k) {
            TPlan& plan = plans[static_cast<size_t>(k)];
            const uint8_t* const values = plan.Frame->Pixels();
            const size_t size = static_cast<size_t>(plan.Frame->DataSize());
            plan.PixelsBefore.assign(values, values + size);
            plan.LargestBefore = Largest(values, size);
            renumber(plan);
            plan.LargestAfter = Largest(values, size);
        });
        for (TPlan& plan : plans) {
            TGIFSubImage& frame = *plan.Frame;
            const TFrameSizes::TLayout layoutBefore = sizes.LayoutOf(frame, plan.LargestBefore);
            int64_t sizeBefore = 0;
            if (layoutBefore.Bits == 0) {
                // The writer's size, of the pixels as they were.
                std::copy(plan.PixelsBefore.begin(), plan.PixelsBefore.end(), frame.Pixels());
                sizes.Changed(frame);
                sizeBefore = sizes.Of(frame);
                renumber(plan);
            }
            std::vector<uint8_t> entries = tableOf(frame);
            const bool sorted = frame.LocalColorTable().SortedByUse();
            saved += pool(plan, layoutBefore, sizeBefore, true);
            pooled.push_back({&frame, std::move(plan.PixelsBefore), std::move(entries), sorted, plan.Transparent});
        }
    }
    for (int i = 0; i < frames.Count() && !together; ++i) {
        TPlan plan;
        if (!planned(i, plan)) continue;
        TGIFSubImage& frame = *plan.Frame;
        TGIFLocalColorMap& local = frame.LocalColorTable();
        const int localCount = local.EntryCount();
        // The writer's size answers without a layout, and is taken before anything changes.
        const TFrameSizes::TLayout layoutBefore = sizes.LayoutOf(frame);
        const int64_t sizeBefore = layoutBefore.Bits == 0 ? sizes.Of(frame) : 0;
        plan.PixelsBefore.assign(frame.Pixels(), frame.Pixels() + frame.DataSize());
        const std::vector<uint8_t> entries = tableOf(frame);
        const bool sorted = local.SortedByUse();
        renumber(plan);
        if (plan.Growth < pool(plan, layoutBefore, sizeBefore, false)) continue;
        local.ImportTriples(entries, localCount);
        sizes.TableChanged(frame);
        local.SetSortedByUse(sorted);
        std::copy(plan.PixelsBefore.begin(), plan.PixelsBefore.end(), frame.Pixels());
        sizes.Changed(frame);
        if (plan.Transparent >= 0)
            frame.ControlExtension()->RestoreTransparentIndex(static_cast<uint8_t>(plan.Transparent));
        frame.ReleaseBitmap();
        frame.ReleaseMask();
        undoGlobal(plan);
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

    const auto framesSize = [&] { return sizes.SumOf(users); };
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
    // What the table's RemapPixels does one frame after another, frame by frame on several threads.
    RunFrameParts(frames.Count(), PixelsOf(document), [&](int i) {
        TGIFSubImage& frame = *frames.Frame(i);
        if (&frame.ActiveColorTable() != &table) return;
        uint8_t* const p = frame.Pixels();
        for (uint64_t k = 0, size = p != nullptr ? frame.DataSize() : 0; k < size; ++k) p[k] = xlat[p[k]];
        // An index past the table names no entry and stays.
        TGIFGraphicControlExtension* const g = frame.ControlExtension();
        if (frame.Transparent() && g && g->TransparentIndex() < count)
            g->SetTransparentIndex(xlat[g->TransparentIndex()]);
    });
    table.ImportTriples(renumbered, count);
    table.SetSortedByUse(false);
    uint64_t pixels = 0;
    for (TGIFSubImage* frame : users) pixels += frame->DataSize();
    // Each frame on its own: the sizes' memory of it is only looked up.
    RunFrameParts(static_cast<int>(users.size()), pixels, [&](int i) {
        const size_t f = static_cast<size_t>(i);
        sizes.Renumbered(*users[f]);
        std::bitset<GIFMaxColors> shown;
        for (size_t c = 0; c < GIFMaxColors; ++c)
            if (used[f].test(c)) shown.set(xlat[c]);
        LowerTransparentIndex(*users[f], shown, sizes);
    });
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
    // The colours each frame shows, which lowering its transparent index leaves as they are. Each
    // frame on its own: the sizes' memory of it is only looked up.
    std::vector<std::bitset<GIFMaxColors>> shownBy(static_cast<size_t>(document.Images().Count()));
    RunFrameParts(document.Images().Count(), PixelsOf(document), [&](int i) {
        TGIFSubImage& frame = *document.Images().Frame(i);
        // Wanted where the index may go lower, and by the frames of the global table, for packing.
        if (TransparentIndexOf(frame) > 0 ||
            (!frame.Empty() && &frame.ActiveColorTable() == &document.GlobalColorTable()))
            shownBy[static_cast<size_t>(i)] = ColoursShown(frame);
        LowerTransparentIndex(frame, shownBy[static_cast<size_t>(i)], sizes);
    });
    PackGlobalColours(document, shownBy, sizes);
    // Per frame, the smaller of the file's own encoding and ours.
    input.KeepSmaller(document, [&sizes](TGIFSubImage& frame) { return sizes.Of(frame); });
}

}  // namespace zandrel
