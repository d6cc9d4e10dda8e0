#include "frames/InputEncodings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

#include "frames/ScreenCompositor.h"
#include "gif/GIFGraphicControlExtension.h"
#include "gif/LZWDecoder.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {

// More than one control block leaves which of them governs the frame's transparency to rules that a
// change of one brings into play: such a frame keeps what it has.
// Two at most are counted.
int ControlBlocks(const TGIFSubImage& frame) {
    const TGIFExtensionList& extensions = frame.Extensions();
    int blocks = 0;
    for (int k = 0; k < extensions.Count() && blocks < 2; ++k)
        if (extensions.Extension(k)->ExtensionLabel() == GIFGraphicControlLabel) ++blocks;
    return blocks;
}

int DisposalOf(const TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* control = frame.ControlExtension();
    return control ? control->DisposalMethod() : int{dmNone};
}

// The bits of a table of this many entries as the writer pads it.
int TableBitsOf(int count) {
    int bits = 1;
    while ((1 << bits) < count) ++bits;
    return bits;
}

// A frame as the screen composes it, pixel by pixel, as TScreenCompositor::Show does.
struct TDrawn {
    int Left, Top, Width, Height;
    const uint8_t* Pixels;
    const uint8_t* Entries;
    int Count;
    int Transparent;
    int Disposal;

    // What the screen shows at (x, y) with the frame drawn over s, and what it holds there once the
    // frame is disposed of.
    void At(int x, int y, uint32_t s, uint32_t& shown, uint32_t& after) const {
        const bool inside = x >= Left && x < Left + Width && y >= Top && y < Top + Height;
        shown = s;
        if (inside) {
            const uint8_t p =
                Pixels[static_cast<size_t>(y - Top) * static_cast<size_t>(Width) + static_cast<size_t>(x - Left)];
            if (p != Transparent) shown = p < Count ? ScreenColourOf(Entries, p) : TScreenCompositor::Nothing;
        }
        after = Disposal == dmBackground ? (inside ? TScreenCompositor::Nothing : s)
                : Disposal == dmPrevious ? s
                                         : shown;
    }
};

// The pixels the data gives, or none where it does not give every one of them without a warning.
std::vector<uint8_t> DecodedPixels(const std::vector<uint8_t>& data, int width, int height, bool interlaced) {
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    bool warned = false;
    TMemoryStream stream(data);
    const size_t reached = DecodeLZW(stream, pixels.data(), static_cast<size_t>(width), static_cast<size_t>(height),
                                     interlaced, [&warned](const std::string&) { warned = true; });
    if (warned || reached != pixels.size()) pixels.clear();
    return pixels;
}

}  // namespace

TInputEncodings::TInputEncodings(TGIFImage& document) {
    TGIFImageList& frames = document.Images();
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage& frame = *frames.Frame(i);
        std::vector<uint8_t> data = frame.TakeImageData();
        if (data.empty() || frame.Empty()) continue;
        const TGIFLocalColorMap& local = frame.LocalColorTable();
        TInput& input = FInputs[&frame];
        input = {frame.Left(),       frame.Top(),         frame.Width(),
                 frame.Height(),     frame.Interlaced(),  {},
                 local.EntryCount(), local.SortedByUse(), TransparentIndexOf(frame),
                 DisposalOf(frame),  std::move(data)};
        input.Entries.assign(local.Entries(), local.Entries() + 3 * local.EntryCount());
    }
    const TGIFColorMap& global = document.GlobalColorTable();
    FGlobal.assign(global.Entries(), global.Entries() + 3 * global.EntryCount());
    FGlobalSorted = global.SortedByUse();
}

void TInputEncodings::KeepSmaller(TGIFImage& document, const TSizeOf& sizeOf) {
    if (FInputs.empty()) return;
    std::vector<TChoice> choices = Choose(document, sizeOf);
    const TGIFColorMap& global = document.GlobalColorTable();
    const int64_t ourTable = global.EntryCount() > 0 ? int64_t{3} << global.TableBits() : 0;
    int64_t ours = ourTable, gain = 0;
    for (const TChoice& c : choices) {
        ours += c.WithOurTable ? FInputs.at(c.Frame).Bytes : c.Ours;
        if (c.WithFileTable && !c.WithOurTable) gain += c.Ours - FInputs.at(c.Frame).Bytes;
    }
    // The file's table pays through frames that can take their own data back with it alone, or by
    // being the smaller table.
    const int64_t fileTableBytes =
        FGlobal.empty() ? 0 : int64_t{3} << TableBitsOf(static_cast<int>(FGlobal.size() / 3));
    bool fileTable = false;
    std::vector<TRenumbered> renumbered;
    if (gain + ourTable - fileTableBytes > 0 && UseFileTable(document, renumbered)) {
        int64_t theirs = global.EntryCount() > 0 ? int64_t{3} << global.TableBits() : 0;
        for (const TChoice& c : choices)
            theirs += c.WithFileTable ? FInputs.at(c.Frame).Bytes : c.Global ? sizeOf(*c.Frame) : c.Ours;
        fileTable = theirs < ours;
        if (!fileTable) UndoFileTable(document, renumbered);
    }
    for (TChoice& c : choices) {
        if (!(fileTable ? c.WithFileTable : c.WithOurTable)) continue;
        TInput& input = FInputs.at(c.Frame);
        if (c.Pixels.empty()) c.Pixels = DecodedPixels(input.Data, input.Width, input.Height, input.Interlaced);
        Restore(*c.Frame, input, c.Pixels);
        c.Pixels = {};
    }
}

std::vector<TInputEncodings::TChoice> TInputEncodings::Choose(TGIFImage& document, const TSizeOf& sizeOf) {
    std::vector<TChoice> choices;
    const TGIFColorMap& global = document.GlobalColorTable();
    const int fileCount = static_cast<int>(FGlobal.size() / 3);
    TScreenCompositor screen(document);
    TGIFImageList& frames = document.Images();
    size_t held = 0;
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage& frame = *frames.Frame(i);
        if (frame.Empty()) continue;
        TChoice choice{&frame, sizeOf(frame), frame.LocalColorTable().EntryCount() == 0, false, false, {}};
        // The screen before the frame is the same whichever encoding the frames before it took, as
        // each leaves the screen as the other would: what lies beneath is known once.
        const auto found = FInputs.find(&frame);
        if (found != FInputs.end() && Smaller(document, frame, found->second, choice.Ours)) {
            TInput& input = found->second;
            std::vector<uint8_t> pixels = DecodedPixels(input.Data, input.Width, input.Height, input.Interlaced);
            if (!input.Entries.empty()) {
                choice.WithOurTable = choice.WithFileTable =
                    SameOnScreen(document, frame, input, pixels, input.Entries.data(), input.Count, screen);
            } else {
                choice.WithOurTable =
                    SameOnScreen(document, frame, input, pixels, global.Entries(), global.EntryCount(), screen);
                // Where the two tables agree on every index the pixels use, so do the answers.
                std::array<bool, GIFMaxColors> used{};
                for (uint8_t p : pixels) used[p] = true;
                bool agree = true;
                for (int c = 0; c < GIFMaxColors && agree; ++c)
                    agree =
                        !used[static_cast<size_t>(c)] || c == input.Transparent ||
                        (c < global.EntryCount() && c < fileCount &&
                         std::equal(global.Entries() + 3 * c, global.Entries() + 3 * c + 3, FGlobal.data() + 3 * c));
                choice.WithFileTable =
                    agree ? choice.WithOurTable
                          : SameOnScreen(document, frame, input, pixels, FGlobal.data(), fileCount, screen);
            }
            // The pixels are kept for the frame to take, up to a bound: past it they are decoded again.
            if ((choice.WithOurTable || choice.WithFileTable) && held + pixels.size() <= MostHeld) {
                held += pixels.size();
                choice.Pixels = std::move(pixels);
            }
        }
        choices.push_back(choice);
        screen.Show(frame);
    }
    return choices;
}

bool TInputEncodings::Smaller(TGIFImage& document, TGIFSubImage& frame, TInput& input, int64_t ours) {
    const int blocks = ControlBlocks(frame);
    const bool settable = blocks == 0
                              ? input.Transparent < 0 && input.Disposal != dmBackground && input.Disposal != dmPrevious
                              : blocks == 1 && frame.ControlExtension() != nullptr;
    const bool onScreen = input.Left + input.Width <= document.Width() && input.Top + input.Height <= document.Height();
    if (!settable || !onScreen || input.Data.empty()) return false;
    TMemoryStream extensions;
    frame.Extensions().SaveToStream(extensions);
    const bool local = !input.Entries.empty();
    input.Bytes = extensions.Size() + 10 + (local ? int64_t{3} << TableBitsOf(input.Count) : 0) +
                  static_cast<int64_t>(input.Data.size());
    return input.Bytes < ours;
}

bool TInputEncodings::UseFileTable(TGIFImage& document, std::vector<TRenumbered>& renumbered) {
    TGIFGlobalColorMap& global = document.GlobalColorTable();
    const int ours = global.EntryCount(), theirs = static_cast<int>(FGlobal.size() / 3);
    if (ours == 0 || theirs == 0 ||
        std::equal(FGlobal.begin(), FGlobal.end(), global.Entries(), global.Entries() + 3 * ours))
        return false;
    std::unordered_map<uint32_t, uint8_t> lowest;
    for (int k = theirs - 1; k >= 0; --k) lowest[ScreenColourOf(FGlobal.data(), k)] = static_cast<uint8_t>(k);
    // Each frame's colours go to the file's lowest index of each, one to one, so that the numbering
    // can be undone; its transparent index to one none of its colours takes (or shows, but for the file's own).
    std::vector<std::array<int, GIFMaxColors>> maps;
    TGIFImageList& frames = document.Images();
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage& frame = *frames.Frame(i);
        if (frame.Empty() || frame.LocalColorTable().EntryCount() > 0) continue;
        const int t = TransparentIndexOf(frame);
        std::array<bool, GIFMaxColors> used{}, taken{};
        const uint8_t* const values = frame.Pixels();
        // The size in a local: a value stored might, for all the compiler knows, change the frame's.
        for (uint64_t k = 0, size = frame.DataSize(); k < size; ++k) used[values[k]] = true;
        std::array<int, GIFMaxColors> map;
        map.fill(-1);
        std::unordered_set<uint32_t> shown;
        for (int c = 0; c < GIFMaxColors; ++c) {
            if (!used[static_cast<size_t>(c)] || c == t) continue;
            if (c >= ours) return false;
            const auto found = lowest.find(ScreenColourOf(global.Entries(), c));
            if (found == lowest.end() || taken[found->second]) return false;
            map[static_cast<size_t>(c)] = found->second;
            taken[found->second] = true;
            shown.insert(found->first);
        }
        if (t >= 0) {
            // The file's own transparent index for the frame first, which its readers knew already.
            const auto input = FInputs.find(&frame);
            int free = input != FInputs.end() && input->second.Entries.empty() ? input->second.Transparent : -1;
            if (free < 0 || free >= theirs || taken[static_cast<size_t>(free)]) {
                free = 0;
                while (free < theirs &&
                       (taken[static_cast<size_t>(free)] || shown.count(ScreenColourOf(FGlobal.data(), free))))
                    ++free;
            }
            if (free == theirs) return false;
            map[static_cast<size_t>(t)] = free;
        }
        renumbered.push_back({&frame, {}, t});
        maps.push_back(map);
    }
    uint8_t& background = document.Header().BackgroundColorIndex;
    FOurBackground = background;
    if (background < ours) {
        const auto found = lowest.find(ScreenColourOf(global.Entries(), background));
        if (found == lowest.end()) {
            renumbered.clear();
            return false;
        }
        background = found->second;
    }
    FOurGlobal.assign(global.Entries(), global.Entries() + 3 * ours);
    FOurGlobalSorted = global.SortedByUse();
    for (size_t f = 0; f < renumbered.size(); ++f) {
        TRenumbered& r = renumbered[f];
        TGIFSubImage& frame = *r.Frame;
        r.Was.assign(GIFMaxColors, 0);
        std::array<uint8_t, GIFMaxColors> to{};
        for (int c = 0; c < GIFMaxColors; ++c)
            if (const int n = maps[f][static_cast<size_t>(c)]; n >= 0) {
                to[static_cast<size_t>(c)] = static_cast<uint8_t>(n);
                r.Was[static_cast<size_t>(n)] = static_cast<uint8_t>(c);
            }
        uint8_t* const pixels = frame.Pixels();
        for (uint64_t k = 0, size = frame.DataSize(); k < size; ++k) pixels[k] = to[pixels[k]];
        if (r.Transparent >= 0)
            frame.ControlExtension()->RestoreTransparentIndex(to[static_cast<size_t>(r.Transparent)]);
        frame.ReleaseBitmap();
        frame.ReleaseMask();
    }
    global.ImportTriples(FGlobal, theirs);
    global.SetSortedByUse(FGlobalSorted);
    return true;
}

void TInputEncodings::UndoFileTable(TGIFImage& document, const std::vector<TRenumbered>& renumbered) {
    for (const TRenumbered& r : renumbered) {
        TGIFSubImage& frame = *r.Frame;
        uint8_t* const pixels = frame.Pixels();
        for (uint64_t k = 0, size = frame.DataSize(); k < size; ++k) pixels[k] = r.Was[pixels[k]];
        if (r.Transparent >= 0) frame.ControlExtension()->RestoreTransparentIndex(static_cast<uint8_t>(r.Transparent));
        frame.ReleaseBitmap();
        frame.ReleaseMask();
    }
    TGIFGlobalColorMap& global = document.GlobalColorTable();
    global.ImportTriples(FOurGlobal, static_cast<int>(FOurGlobal.size() / 3));
    global.SetSortedByUse(FOurGlobalSorted);
    document.Header().BackgroundColorIndex = FOurBackground;
}

bool TInputEncodings::SameOnScreen(TGIFImage& document, TGIFSubImage& frame, const TInput& input,
                                   const std::vector<uint8_t>& pixels, const uint8_t* entries, int count,
                                   TScreenCompositor& screen) const {
    // A pixel past the table shows whatever a reader makes of it: not taken as the same.
    if (pixels.empty() || count == 0 ||
        std::any_of(pixels.begin(), pixels.end(), [&](uint8_t p) { return p >= count && p != input.Transparent; }))
        return false;
    TGIFColorMap& table = frame.ActiveColorTable();
    const TDrawn ours{frame.Left(),     frame.Top(),     frame.Width(),      frame.Height(),
                      frame.Pixels(),   table.Entries(), table.EntryCount(), TransparentIndexOf(frame),
                      DisposalOf(frame)};
    const TDrawn theirs{input.Left, input.Top, input.Width,       input.Height,  pixels.data(),
                        entries,    count,     input.Transparent, input.Disposal};
    // Only the screen's pixels count: the frames' parts past its edges are never shown.
    const int left = std::max(0, std::min(ours.Left, theirs.Left));
    const int top = std::max(0, std::min(ours.Top, theirs.Top));
    const int right = std::min<int>(document.Width(), std::max(ours.Left + ours.Width, theirs.Left + theirs.Width));
    const int bottom = std::min<int>(document.Height(), std::max(ours.Top + ours.Height, theirs.Top + theirs.Height));
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            // The screen holds only what some frame covers; nothing else was ever drawn.
            const uint32_t s = screen.Holds(x, y) ? *screen.At(x, y) : TScreenCompositor::Nothing;
            uint32_t shownOurs, afterOurs, shownTheirs, afterTheirs;
            ours.At(x, y, s, shownOurs, afterOurs);
            theirs.At(x, y, s, shownTheirs, afterTheirs);
            if (shownOurs != shownTheirs || afterOurs != afterTheirs) return false;
        }
    return true;
}

void TInputEncodings::Restore(TGIFSubImage& frame, TInput& input, const std::vector<uint8_t>& pixels) {
    frame.ChangeGeometry(input.Left, input.Top, input.Width, input.Height);
    if (frame.Pixels() == nullptr || frame.DataSize() != pixels.size()) frame.AllocatePixels();
    std::memcpy(frame.Pixels(), pixels.data(), pixels.size());
    frame.SetInterlaced(input.Interlaced);
    TGIFLocalColorMap& local = frame.LocalColorTable();
    if (input.Entries.empty()) {
        if (local.EntryCount() > 0) local.Clear();
    } else {
        local.ImportTriples(input.Entries, input.Count);
        local.SetSortedByUse(input.Sorted);
    }
    if (TGIFGraphicControlExtension* control = frame.ControlExtension()) {
        control->SetDisposalMethod(static_cast<uint8_t>(input.Disposal));
        control->SetTransparencyFlag(input.Transparent >= 0);
        if (input.Transparent >= 0) control->RestoreTransparentIndex(static_cast<uint8_t>(input.Transparent));
    }
    frame.ReleaseBitmap();
    frame.ReleaseMask();
    // Last: every change above drops what the frame held.
    frame.SetImageData(std::move(input.Data));
}

}  // namespace zandrel
