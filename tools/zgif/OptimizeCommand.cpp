// zgif optimize: a GIF made smaller by the library's whole-document optimisation, picture kept.
#include <algorithm>
#include <array>
#include <bitset>
#include <optional>
#include <ostream>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "colour/ColorReduction.h"
#include "frames/DocumentOptimizer.h"
#include "frames/FrameCrop.h"
#include "frames/LossyLZW.h"
#include "gif/GIFEncoder.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Streams.h"
#include "tools/zgif/FileOutput.h"
#include "tools/zgif/GifFile.h"
#include "tools/zgif/StandardStreams.h"
#include "tools/zgif/Zgif.h"

namespace {

const char* const OptimizeUsage =
    "usage: zgif optimize IN OUT [--crop] [--merge] [--drop] [--sort] [--lossy N]\n"
    "       zgif optimize IN -o OUT [--crop] [--merge] [--drop] [--sort] [--lossy N]\n"
    "\n"
    "Reads the GIF file IN and writes it to OUT made smaller, showing the same pictures. Without\n"
    "options every step is taken; with some, only those. A failure leaves any earlier OUT as it was.\n"
    "IN or OUT \"-\" is standard input or output.\n"
    "\n"
    "  --crop    crop transparent borders, delete frames that become empty\n"
    "  --merge   make pixels that repeat the picture beneath transparent\n"
    "  --drop    drop unused transparency, needless disposal, comments, text and unknown\n"
    "            application blocks, needless control blocks, empty frames\n"
    "  --sort    sort every colour table by use\n"
    "  --lossy N also let pixels show nearby colours where that compresses better: N from 0\n"
    "            (lossless, the default) to 200; no pixel then shows a colour more than N * 0.21\n"
    "            from its own (the straight-line distance of red, green and blue, from 0 to 255)\n";

int Usage(std::ostream& err, const std::string& message) {
    err << "zgif optimize: " << message << '\n' << OptimizeUsage;
    return ZgifBadUsage;
}

// Bytes the frame takes in the file.
int64_t EncodedSize(TGIFSubImage& frame) {
    TMemoryStream stream;
    frame.SaveToStream(stream);
    return stream.Size();
}

// What the screen holds, pixel by pixel, as a viewer composes the frames: a colour, or nothing
// where no frame drew or a frame's disposal cleared the area. Only the part of the screen that some
// frame covers is held, since no other pixel ever changes; a part larger than the pixel limit is
// refused, as a picture of that size would be.
class TScreen {
public:
    static constexpr uint32_t Nothing = 0xFF000000u;
    explicit TScreen(TGIFImage& document) {
        TGIFImageList& frames = document.Images();
        int left = document.Width(), top = document.Height(), right = 0, bottom = 0;
        for (int i = 0; i < frames.Count(); ++i) {
            const TGIFSubImage& frame = *frames.Frame(i);
            if (frame.Empty()) continue;
            left = std::min<int>(left, frame.Left());
            top = std::min<int>(top, frame.Top());
            right = std::max<int>(right, std::min<int>(frame.Left() + frame.Width(), document.Width()));
            bottom = std::max<int>(bottom, std::min<int>(frame.Top() + frame.Height(), document.Height()));
        }
        FLeft = left;
        FTop = top;
        FRight = std::max(left, right);
        FBottom = std::max(top, bottom);
        const int64_t area = static_cast<int64_t>(FRight - FLeft) * (FBottom - FTop);
        if (area > BitmapPixelLimit()) throw EOutOfMemory("Bitmap image is too large");
        FWidth = FRight - FLeft;
        FPixels.assign(static_cast<size_t>(area), Nothing);
    }

    // Calls visit(screen pixel, frame pixel) for the frame's pixels on the screen.
    template <class Visit>
    void Each(TGIFSubImage& frame, Visit&& visit) {
        const int left = std::max<int>(frame.Left(), FLeft), top = std::max<int>(frame.Top(), FTop),
                  right = std::min<int>(frame.Left() + frame.Width(), FRight),
                  bottom = std::min<int>(frame.Top() + frame.Height(), FBottom);
        for (int y = top; y < bottom; ++y) {
            uint8_t* f = frame.Pixels() + static_cast<size_t>(y - frame.Top()) * frame.Width();
            uint32_t* s = At(left, y);
            for (int x = left; x < right; ++x) visit(s[x - left], f[x - frame.Left()]);
        }
    }

    // Whether the screen pixel at (x, y) is one that frames may change.
    bool Holds(int x, int y) const { return x >= FLeft && x < FRight && y >= FTop && y < FBottom; }
    uint32_t* At(int x, int y) {
        return FPixels.data() + static_cast<size_t>(y - FTop) * static_cast<size_t>(FWidth) +
               static_cast<size_t>(x - FLeft);
    }

    void Draw(TGIFSubImage& frame) {
        const TGIFGraphicControlExtension* g = frame.ControlExtension();
        const int t = frame.Transparent() && g ? g->TransparentIndex() : -1;
        TGIFColorMap& table = frame.ActiveColorTable();
        const uint8_t* e = table.Entries();
        const int count = table.EntryCount();
        Each(frame, [&](uint32_t& s, uint8_t p) {
            if (p != t)
                s = p < count ? static_cast<uint32_t>(e[3 * p]) << 16 | static_cast<uint32_t>(e[3 * p + 1]) << 8 |
                                    e[3 * p + 2]
                              : Nothing;
        });
    }

    // Trims the frame's border rows and columns that change nothing on the screen: pixels that are
    // transparent, lie off the screen, or show the colour already there. This is what cropping does
    // for transparent pixels, for frames whose table has no room for a transparent colour. A frame
    // disposed to the background clears its whole rectangle afterwards: only its transparent pixels
    // over nothing, which it would clear to nothing again, go.
    void TrimUnchanged(TGIFSubImage& frame, bool cleared) {
        const TGIFGraphicControlExtension* g = frame.ControlExtension();
        const int t = frame.Transparent() && g ? g->TransparentIndex() : -1;
        TGIFColorMap& table = frame.ActiveColorTable();
        const uint8_t* e = table.Entries();
        const int count = table.EntryCount();
        const int width = frame.Width(), height = frame.Height();
        const auto same = [&](int x, int y) {
            const int sx = frame.Left() + x, sy = frame.Top() + y;
            const uint8_t p =
                frame.Pixels()[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
            if (!Holds(sx, sy)) return true;
            const uint32_t s = *At(sx, sy);
            if (cleared) return p == t && s == Nothing;
            if (p == t) return true;
            return p < count && s == (static_cast<uint32_t>(e[3 * p]) << 16 | static_cast<uint32_t>(e[3 * p + 1]) << 8 |
                                      e[3 * p + 2]);
        };
        const auto column = [&](int x, int top, int bottom) {
            for (int y = top; y <= bottom; ++y)
                if (!same(x, y)) return false;
            return true;
        };
        const auto row = [&](int y, int left, int right) {
            for (int x = left; x <= right; ++x)
                if (!same(x, y)) return false;
            return true;
        };
        int left = 0, right = width - 1, top = 0, bottom = height - 1;
        while (left <= right && column(left, top, bottom)) ++left;
        while (left <= right && column(right, top, bottom)) --right;
        if (left <= right) {
            while (top <= bottom && row(top, left, right)) ++top;
            while (top <= bottom && row(bottom, left, right)) --bottom;
        }
        // A frame that changes nothing still takes its time on screen: one pixel of it stays.
        if (left > right || top > bottom) left = right = top = bottom = 0;
        if (left == 0 && top == 0 && right == width - 1 && bottom == height - 1) return;
        frame.KeepRectangle(left, top, right - left + 1, bottom - top + 1);
    }

private:
    int FLeft = 0, FTop = 0, FRight = 0, FBottom = 0, FWidth = 0;
    std::vector<uint32_t> FPixels;
};

uint32_t ColourOf(const uint8_t* entries, int index) {
    const uint8_t* e = entries + 3 * index;
    return static_cast<uint32_t>(e[0]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[2];
}

// The minimum code size the writer takes for pixels whose values may each be one of two.
int WriterCodeSize(TGIFImage& document, TGIFColorMap& table, const std::vector<uint8_t>& first,
                   const std::vector<uint8_t>& second) {
    int bits = &table == &document.GlobalColorTable() ? document.BitsPerPixel() : table.TableBits();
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
    std::unordered_set<uint32_t> colours;
    for (int k = 0; k < table.EntryCount(); ++k)
        if (shown.test(static_cast<size_t>(k))) colours.insert(ColourOf(entries, k));
    for (int k = 0; k < count; ++k)
        if (!shown.test(static_cast<size_t>(k)) && colours.count(ColourOf(entries, k)) == 0) return k;
    return -1;
}

// A pixel that repeats the picture beneath may be transparent or show its colour: transparency pays
// where that picture is busy, the colour over flat areas, and which of them makes the longer LZW
// strings changes from pixel to pixel. The frame keeps whichever encodes smallest of: its pixels as
// they are, all such pixels in colour, and the two chosen pixel by pixel for the encoder's strings
// (all transparent, which the optimiser mostly leaves already, never came out smaller on its own). The transparent
// index may change to the lowest index that no pixel showing its own colour needs, which narrows the codes; a frame
// with a control extension but no transparency (its table full, say) takes such an index as its transparent colour.
void ChooseFramePixels(TGIFImage& document, TGIFSubImage& frame, TScreen& screen) {
    TGIFGraphicControlExtension* const control = frame.ControlExtension();
    TGIFColorMap& table = frame.ActiveColorTable();
    const int count = table.EntryCount();
    if (!control || count == 0 || frame.Pixels() == nullptr) return;
    const int t = frame.Transparent() ? control->TransparentIndex() : -1;
    uint8_t* const pixels = frame.Pixels();
    const size_t size = frame.DataSize();
    const uint8_t* const entries = table.Entries();

    std::vector<uint32_t> beneath(size, TScreen::Nothing);
    screen.Each(frame, [&](uint32_t& s, uint8_t& p) { beneath[static_cast<size_t>(&p - pixels)] = s; });
    const auto repeats = [&](size_t k) {
        const uint8_t p = pixels[k];
        return beneath[k] != TScreen::Nothing && p != t && p < count && beneath[k] == ColourOf(entries, p);
    };
    std::bitset<GIFMaxColors> needed;
    size_t choices = 0;
    for (size_t k = 0; k < size; ++k) {
        if (pixels[k] == t)
            choices += beneath[k] != TScreen::Nothing;
        else if (repeats(k))
            ++choices;
        else
            needed.set(pixels[k]);
    }
    if (choices == 0) return;
    // A frame without transparency takes the lowest index its own colours leave free.
    const int u = t >= 0 ? t : FreeIndex(table, needed, count);
    if (u < 0) return;

    std::vector<uint8_t> best(pixels, pixels + size);
    int64_t bestSize = EncodedSize(frame);
    int bestIndex = t;
    const auto consider = [&](const std::vector<uint8_t>& values, int index) {
        std::copy(values.begin(), values.end(), pixels);
        const int64_t encoded = EncodedSize(frame);
        if (encoded < bestSize) {
            bestSize = encoded;
            best = values;
            bestIndex = index;
        }
        return encoded;
    };
    const std::vector<uint8_t> kept(best);
    // The lowest index of each colour, the transparent one aside.
    std::unordered_map<uint32_t, uint8_t> indices;
    for (int k = count - 1; k >= 0; --k)
        if (k != u) indices[ColourOf(entries, k)] = static_cast<uint8_t>(k);
    std::vector<uint8_t> colour(size), clear(size);
    for (size_t k = 0; k < size; ++k) {
        const uint8_t p = kept[k];
        uint8_t c = p, x = p;
        if (p == t) {
            c = x = static_cast<uint8_t>(u);
            if (beneath[k] != TScreen::Nothing)
                if (auto found = indices.find(beneath[k]); found != indices.end()) c = found->second;
        } else if (beneath[k] != TScreen::Nothing && p < count && beneath[k] == ColourOf(entries, p)) {
            x = static_cast<uint8_t>(u);
        }
        colour[k] = c;
        clear[k] = x;
    }
    if (colour != kept) consider(colour, u);
    // Chosen for the strings, the colour first and then transparency first (where a run of one is as
    // long as a run of the other).
    const int bits = WriterCodeSize(document, table, colour, clear);
    for (int order = 0; order < 2; ++order) {
        std::vector<uint8_t> chosen(order == 0 ? colour : clear);
        ChooseLZWPixels(chosen.data(), order == 0 ? clear.data() : colour.data(), frame.Width(), frame.Height(),
                        frame.Interlaced(), bits);
        consider(chosen, u);
    }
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
        control->SetTransparencyFlag(false);
        std::copy(colour.begin(), colour.end(), pixels);
        withoutTransparency = EncodedSize(frame) < bestSize;
        if (withoutTransparency) {
            best = colour;
        } else {
            local.ImportTriples(entriesBefore, count);
            local.SetSortedByUse(sorted);
            control->SetTransparencyFlag(true);
            control->SetTransparentIndex(t);
        }
    }
    std::copy(best.begin(), best.end(), pixels);
    if (!withoutTransparency && bestIndex != t) {
        if (t < 0) control->SetTransparencyFlag(true);
        control->SetTransparentIndex(bestIndex);
    }
    frame.ReleaseBitmap();
    frame.ReleaseMask();
}

// Frames first lose the borders that change nothing, transparent or not (with trim), then choose
// between transparency and colour where they repeat the picture beneath.
void ChooseTransparencyBySize(TGIFImage& document, bool trim) {
    TGIFImageList& frames = document.Images();
    TScreen screen(document);
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage& frame = *frames.Frame(i);
        if (frame.Empty()) continue;
        const TGIFGraphicControlExtension* g = frame.ControlExtension();
        const int disposal = g ? g->DisposalMethod() : 0;
        if (trim) screen.TrimUnchanged(frame, disposal == dmBackground);
        ChooseFramePixels(document, frame, screen);
        // A frame restoring the picture before it changes only its own rectangle: that is all that
        // is kept, so that many such frames on a large screen cost no more than their own pixels.
        std::vector<uint32_t> before;
        if (disposal == dmPrevious) screen.Each(frame, [&](uint32_t& s, uint8_t) { before.push_back(s); });
        screen.Draw(frame);
        if (disposal == dmBackground) screen.Each(frame, [](uint32_t& s, uint8_t) { s = TScreen::Nothing; });
        if (disposal == dmPrevious)
            screen.Each(frame, [&, k = size_t{0}](uint32_t& s, uint8_t) mutable { s = before[k++]; });
    }
}

// The frame's transparent index, or -1.
int TransparentIndexOf(TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* control = frame.ControlExtension();
    return frame.Transparent() && control ? control->TransparentIndex() : -1;
}

// The indices the frame's pixels show as colours (its transparent index aside).
std::bitset<GIFMaxColors> ColoursShown(TGIFSubImage& frame) {
    std::bitset<GIFMaxColors> colours;
    const uint8_t* p = frame.Pixels();
    for (uint64_t k = 0; k < frame.DataSize(); ++k) colours.set(p[k]);
    if (const int t = TransparentIndexOf(frame); t >= 0) colours.reset(static_cast<size_t>(t));
    return colours;
}

// Transparency needs no particular colour, only an index the frame's colours leave free: the lowest
// one codes narrowest, and swapping the two values changes nothing else the encoder sees.
void LowerTransparentIndex(TGIFSubImage& frame) {
    const int t = TransparentIndexOf(frame);
    if (t <= 0 || frame.Pixels() == nullptr) return;
    const int u = FreeIndex(frame.ActiveColorTable(), ColoursShown(frame), t);
    if (u < 0) return;
    uint8_t* p = frame.Pixels();
    std::replace(p, p + frame.DataSize(), static_cast<uint8_t>(t), static_cast<uint8_t>(u));
    frame.ControlExtension()->SetTransparentIndex(u);
    frame.ReleaseBitmap();
    frame.ReleaseMask();
}

// A local table costs its bytes in every frame that carries one, and files often give frames local
// tables whose colours the global table holds already, or has room for (encoders that write a palette
// per frame though the frames share one). Such a frame is renumbered into the global table, its
// missing colours added there and its transparent colour given an index its colours leave free,
// where the frame saves more than the global table grows.
void PoolIntoGlobalTable(TGIFImage& document, bool together);

// Frames one at a time decide only for themselves whether growing the global table pays, and none may
// pay alone for a growth that pays for all: where the global table can take every local colour, all
// are pooled together first, and the result stays only when the document comes out smaller.
void PoolIntoGlobalTable(TGIFImage& document) {
    TGIFColorMap& global = document.GlobalColorTable();
    if (global.EntryCount() == 0) return;
    std::unordered_set<uint32_t> colours;
    for (int k = 0; k < global.EntryCount(); ++k) colours.insert(ColourOf(global.Entries(), k));
    const size_t before = colours.size();
    TGIFImageList& frames = document.Images();
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage& frame = *frames.Frame(i);
        TGIFLocalColorMap& local = frame.LocalColorTable();
        if (local.EntryCount() == 0 || frame.Empty() || frame.Pixels() == nullptr) continue;
        const std::bitset<GIFMaxColors> shown = ColoursShown(frame);
        for (int k = 0; k < local.EntryCount(); ++k)
            if (shown.test(static_cast<size_t>(k))) colours.insert(ColourOf(local.Entries(), k));
    }
    // Room for one more, a transparent colour that no frame shows.
    if (colours.size() > before && colours.size() < GIFMaxColors &&
        global.EntryCount() + (colours.size() - before) < GIFMaxColors)
        PoolIntoGlobalTable(document, true);
    PoolIntoGlobalTable(document, false);
}

// With together, every frame that can is pooled, each saving what it can, and all are put back
// unless together they save more than the global table grows.
void PoolIntoGlobalTable(TGIFImage& document, bool together) {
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
        const std::bitset<GIFMaxColors> shown = ColoursShown(frame);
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

        const int64_t before = EncodedSize(frame);
        uint8_t* const pixels = frame.Pixels();
        const std::vector<uint8_t> pixelsBefore(pixels, pixels + frame.DataSize());
        const std::vector<uint8_t> entries(local.Entries(), local.Entries() + 3 * localCount);
        const bool sorted = local.SortedByUse();
        for (uint64_t k = 0; k < frame.DataSize(); ++k) pixels[k] = to[pixels[k]];
        local.Clear();
        if (t >= 0) frame.ControlExtension()->SetTransparentIndex(u);
        frame.ReleaseBitmap();
        frame.ReleaseMask();
        if (together) {
            saved += before - EncodedSize(frame);
            pooled.push_back({&frame, pixelsBefore, entries, sorted, t});
            continue;
        }
        if (EncodedSize(frame) + growth < before) continue;
        local.ImportTriples(entries, localCount);
        local.SetSortedByUse(sorted);
        std::copy(pixelsBefore.begin(), pixelsBefore.end(), pixels);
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
        frame.LocalColorTable().SetSortedByUse(p.Sorted);
        std::copy(p.Pixels.begin(), p.Pixels.end(), frame.Pixels());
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
void PackGlobalColours(TGIFImage& document) {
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
        used.push_back(ColoursShown(frame));
    }
    if (users.empty()) return;

    std::vector<int> order;
    std::bitset<GIFMaxColors> placed;
    std::vector<bool> done(users.size(), false);
    for (size_t round = 0; round < users.size() && placed.count() < static_cast<size_t>(count); ++round) {
        // Among the frames needing the fewest new colours, the one whose colours complete the most
        // other frames; in long animations only the count of new colours, which costs less.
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
        for (TGIFSubImage* frame : users) size += EncodedSize(*frame);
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
    for (TGIFSubImage* frame : users) LowerTransparentIndex(*frame);
    if (framesSize() >= before) {
        table.ImportTriples(entries, count);
        table.SetSortedByUse(sorted);
        background = backgroundBefore;
        for (size_t f = 0; f < users.size(); ++f) {
            TGIFSubImage& frame = *users[f];
            std::copy(pixelsBefore[f].begin(), pixelsBefore[f].end(), frame.Pixels());
            if (transparentBefore[f] >= 0) frame.ControlExtension()->SetTransparentIndex(transparentBefore[f]);
            frame.ReleaseBitmap();
            frame.ReleaseMask();
        }
    }
}

}  // namespace

int OptimizeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    uint8_t options = 0;
    int lossiness = 0;
    std::vector<std::string> operands;
    std::optional<std::string> outputGiven;
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
        } else if (arg == "-o" || arg == "--output") {
            if (i + 1 >= args.size() || args[i + 1].empty()) return Usage(err, "option -o needs a file");
            outputGiven = args[++i];
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--help" || arg == "-h") {
            out << OptimizeUsage;
            return ZgifOk;
        } else if (arg == "--crop") {
            options |= OptimizeOptions::CropFrames;
        } else if (arg == "--merge") {
            options |= OptimizeOptions::MergeFrames;
        } else if (arg == "--drop") {
            options |= OptimizeOptions::DropRedundant;
        } else if (arg == "--sort") {
            options |= OptimizeOptions::SortColorTables;
        } else if (arg == "--lossy" || arg.rfind("--lossy=", 0) == 0) {
            std::string value;
            if (arg == "--lossy") {
                if (i + 1 >= args.size()) return Usage(err, "option --lossy needs a value");
                value = args[++i];
            } else {
                value = arg.substr(8);
            }
            if (value.empty() || value.size() > 3 ||
                !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
                std::stoi(value) > MaxLossiness)
                return Usage(err, "lossiness must be 0 to " + std::to_string(MaxLossiness) + ", not '" + value + "'");
            lossiness = std::stoi(value);
        } else {
            return Usage(err, "unknown option '" + arg + "'");
        }
    }
    if (outputGiven) operands.push_back(*outputGiven);
    if (operands.size() != 2) return Usage(err, "expected IN and OUT");
    if (options == 0)
        options = OptimizeOptions::CropFrames | OptimizeOptions::MergeFrames | OptimizeOptions::DropRedundant |
                  OptimizeOptions::SortColorTables;
    const std::string& input = operands[0];
    const std::string& output = operands[1];

    const std::string inputName = DisplayName(input, false);
    const bool warn = ZgifVerbosity != TZgifVerbosity::Quiet;

    TLoadedGif gif = LoadGif(input);
    if (warn)
        for (const TReadWarning& warning : gif.Warnings)
            err << "zgif optimize: " << inputName << ": warning: " << warning.Message << '\n';
    if (!gif.Error.empty()) {
        err << "zgif optimize: " << inputName << ": " << gif.Error << '\n';
        return ZgifFailed;
    }
    TGIFImage& document = *gif.Document;
    document.WarningHandler = [&](TObject*, int, const std::string& message) {
        if (warn) err << "zgif optimize: " << inputName << ": warning: " << message << '\n';
    };
    try {
        if (document.IsEmpty()) throw Exception("the GIF file has no frames");
        const int framesBefore = document.Images().Count();
        // Every step passes over each frame's pixels several times: a frame larger than the pixel
        // limit is refused as a picture of that size would be, before any of that work.
        for (int i = 0; i < framesBefore; ++i)
            if (static_cast<int64_t>(document.Images().Frame(i)->DataSize()) > BitmapPixelLimit())
                throw EOutOfMemory("Bitmap image is too large");
        document.OptimizeDocument(options, TReductionMethod::KeepTrueColor, TDitherStyle::NearestColor, 8);
        if (options & OptimizeOptions::SortColorTables) PoolIntoGlobalTable(document);
        if (options & OptimizeOptions::MergeFrames)
            ChooseTransparencyBySize(document, options & OptimizeOptions::CropFrames);
        for (int i = 0; i < document.Images().Count(); ++i) LowerTransparentIndex(*document.Images().Frame(i));
        PackGlobalColours(document);
        MakeDocumentLossy(document, lossiness);
        TMemoryStream stream;
        document.SaveToStream(stream);
        // The file as it came is never beaten by a larger one; a file read with warnings is written
        // anew all the same, since its own bytes are what the warnings were about. Standard input
        // cannot be read twice: its bytes were kept when it was read.
        TMemoryStream original;
        if (gif.Warnings.empty()) {
            if (IsStandardStream(input))
                original.WriteBuffer(gif.Bytes.data(), static_cast<int64_t>(gif.Bytes.size()));
            else
                original.LoadFromFile(input);
        }
        const bool keepOriginal = original.Size() > 0 && original.Data().size() <= stream.Data().size();
        const std::vector<uint8_t>& written = keepOriginal ? original.Data() : stream.Data();
        WriteWholeFile(output, written, out);
        // The summary is a result, unless standard output carries the file itself.
        std::ostream& summary = IsStandardStream(output) ? err : out;
        if (warn)
            summary << DisplayName(output, true) << ": " << written.size() << " bytes, "
                    << (keepOriginal ? framesBefore : document.Images().Count()) << " of " << framesBefore
                    << " frames\n";
    } catch (const std::exception& e) {
        err << "zgif optimize: " << inputName << " to " << DisplayName(output, true) << ": " << e.what() << '\n';
        return ZgifFailed;
    }
    return ZgifOk;
}
