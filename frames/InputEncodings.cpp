#include "frames/InputEncodings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>

#include "frames/FrameParts.h"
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
    // What each value shows, looked up once: Through for the transparent one, Nothing past the table.
    std::array<uint32_t, GIFMaxColors> Colours{};
    static constexpr uint32_t Through = 0xFE000000u;

    void Prepare() {
        for (int p = 0; p < GIFMaxColors; ++p)
            Colours[static_cast<size_t>(p)] = p == Transparent ? Through
                                              : p < Count      ? ScreenColourOf(Entries, p)
                                                               : TScreenCompositor::Nothing;
    }

    // What the screen shows at (x, y) with the frame drawn over s, and what it holds there once the
    // frame is disposed of.
    void At(int x, int y, uint32_t s, uint32_t& shown, uint32_t& after) const {
        const bool inside = x >= Left && x < Left + Width && y >= Top && y < Top + Height;
        shown = s;
        if (inside) {
            const uint32_t c = Colours[Pixels[static_cast<size_t>(y - Top) * static_cast<size_t>(Width) +
                                              static_cast<size_t>(x - Left)]];
            if (c != Through) shown = c;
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

// The pixels of the frames without a table of their own, which a renumbering into the file's global
// table passes over.
uint64_t GlobalPixels(TGIFImage& document) {
    uint64_t pixels = 0;
    for (int i = 0; i < document.Images().Count(); ++i) {
        const TGIFSubImage& frame = *document.Images().Frame(i);
        if (!frame.Empty() && frame.LocalColorTable().EntryCount() == 0) pixels += frame.DataSize();
    }
    return pixels;
}

// Which values the frame's pixels take. Four tables, each marked by every fourth pixel, leave no
// mark waiting for the one before it where a value repeats, as in a run of one colour.
std::array<bool, GIFMaxColors> UsedValues(const TGIFSubImage& frame) {
    std::array<std::array<bool, GIFMaxColors>, 4> marks{};
    const uint8_t* const values = frame.Pixels();
    const size_t size = static_cast<size_t>(frame.DataSize());
    size_t k = 0;
    for (; k + 4 <= size; k += 4) {
        marks[0][values[k]] = true;
        marks[1][values[k + 1]] = true;
        marks[2][values[k + 2]] = true;
        marks[3][values[k + 3]] = true;
    }
    for (; k < size; ++k) marks[0][values[k]] = true;
    std::array<bool, GIFMaxColors> used{};
    for (size_t c = 0; c < GIFMaxColors; ++c) used[c] = marks[0][c] || marks[1][c] || marks[2][c] || marks[3][c];
    return used;
}

// Each pixel p of the frame becomes to[p].
void Renumber(TGIFSubImage& frame, const uint8_t* to) {
    uint8_t* const pixels = frame.Pixels();
    // The size in a local: a pixel stored might, for all the compiler knows, change the frame's.
    for (uint64_t k = 0, size = frame.DataSize(); k < size; ++k) pixels[k] = to[pixels[k]];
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

TInputEncodings::TRect TInputEncodings::CompareRect(const TGIFImage& document, const TGIFSubImage& frame,
                                                    const TInput& input) {
    // Only the screen's pixels count: the frames' parts past its edges are never shown.
    TRect r;
    r.Left = std::max(0, std::min<int>(frame.Left(), input.Left));
    r.Top = std::max(0, std::min<int>(frame.Top(), input.Top));
    r.Right = std::max(
        r.Left, std::min<int>(document.Width(), std::max(frame.Left() + frame.Width(), input.Left + input.Width)));
    r.Bottom = std::max(
        r.Top, std::min<int>(document.Height(), std::max(frame.Top() + frame.Height(), input.Top + input.Height)));
    return r;
}

std::vector<TInputEncodings::TChoice> TInputEncodings::Choose(TGIFImage& document, const TSizeOf& sizeOf) {
    std::vector<TChoice> choices;
    const TGIFColorMap& global = document.GlobalColorTable();
    const int fileCount = static_cast<int>(FGlobal.size() / 3);
    TScreenCompositor screen(document);
    TGIFImageList& frames = document.Images();
    size_t held = 0;
    // Whether a frame's own encoding is the smaller, and the pixels it decodes to, are each frame's
    // own: they are found on several threads a window of frames at a time, before the screen, which
    // needs the frames in turn, goes through the window.
    struct TAhead {
        TInput* Input = nullptr;  // where the file's encoding is the smaller
        std::vector<uint8_t> Pixels;
    };
    std::vector<int64_t> ours;
    std::vector<TAhead> ahead;
    std::vector<TBeneath> beneath;
    std::vector<TChoice> made;
    for (int start = 0, end = 0; start < frames.Count(); start = end) {
        uint64_t pixels = 0;
        for (end = start; end < frames.Count() && (end == start || pixels < WindowPixels); ++end) {
            const TGIFSubImage& frame = *frames.Frame(end);
            const auto found = FInputs.find(&frame);
            if (found == FInputs.end()) continue;
            // The frame's own pixels and the screen beneath both encodings of it are held until the
            // window's frames are compared.
            const TInput& input = found->second;
            const uint64_t width = std::max(frame.Left() + frame.Width(), input.Left + input.Width) -
                                   std::min<int>(frame.Left(), input.Left);
            const uint64_t height = std::max(frame.Top() + frame.Height(), input.Top + input.Height) -
                                    std::min<int>(frame.Top(), input.Top);
            pixels += static_cast<uint64_t>(input.Width) * input.Height + width * height;
        }
        const int window = end - start;
        ours.assign(static_cast<size_t>(window), 0);
        ahead.assign(static_cast<size_t>(window), TAhead{});
        beneath.assign(static_cast<size_t>(window), TBeneath{});
        for (int k = 0; k < window; ++k)
            if (!frames.Frame(start + k)->Empty()) ours[static_cast<size_t>(k)] = sizeOf(*frames.Frame(start + k));
        RunFrameParts(window, pixels, [&](int k) {
            TGIFSubImage& frame = *frames.Frame(start + k);
            const auto found = FInputs.find(&frame);
            if (frame.Empty() || found == FInputs.end() ||
                !Smaller(document, frame, found->second, ours[static_cast<size_t>(k)]))
                return;
            TInput& input = found->second;
            ahead[static_cast<size_t>(k)] = {&input,
                                             DecodedPixels(input.Data, input.Width, input.Height, input.Interlaced)};
        });
        // The screen before the frame is the same whichever encoding the frames before it took, as
        // each leaves the screen as the other would: what lies beneath is known once.
        made.assign(static_cast<size_t>(window), TChoice{});
        const auto compare = [&](int k, const auto& below) {
            TGIFSubImage& frame = *frames.Frame(start + k);
            TChoice& choice = made[static_cast<size_t>(k)];
            choice = {&frame, ours[static_cast<size_t>(k)], frame.LocalColorTable().EntryCount() == 0, false, false,
                      {}};
            if (ahead[static_cast<size_t>(k)].Input == nullptr) return;
            TInput& input = *ahead[static_cast<size_t>(k)].Input;
            std::vector<uint8_t> own = std::move(ahead[static_cast<size_t>(k)].Pixels);
            if (!input.Entries.empty()) {
                choice.WithOurTable = choice.WithFileTable =
                    SameOnScreen(frame, input, own, input.Entries.data(), input.Count, below);
            } else {
                choice.WithOurTable = SameOnScreen(frame, input, own, global.Entries(), global.EntryCount(), below);
                // Where the two tables agree on every index the pixels use, so do the answers.
                std::array<bool, GIFMaxColors> used{};
                for (uint8_t p : own) used[p] = true;
                bool agree = true;
                for (int c = 0; c < GIFMaxColors && agree; ++c)
                    agree =
                        !used[static_cast<size_t>(c)] || c == input.Transparent ||
                        (c < global.EntryCount() && c < fileCount &&
                         std::equal(global.Entries() + 3 * c, global.Entries() + 3 * c + 3, FGlobal.data() + 3 * c));
                choice.WithFileTable =
                    agree ? choice.WithOurTable : SameOnScreen(frame, input, own, FGlobal.data(), fileCount, below);
            }
            if (choice.WithOurTable || choice.WithFileTable) choice.Pixels = std::move(own);
        };
        if (FramePartThreads(window, pixels) <= 1) {
            // One thread compares with the screen itself, frame after frame.
            for (int k = 0; k < window; ++k) {
                TGIFSubImage& frame = *frames.Frame(start + k);
                if (frame.Empty()) continue;
                const TAhead& a = ahead[static_cast<size_t>(k)];
                TScreenNow now{{}, screen};
                if (a.Input != nullptr) static_cast<TRect&>(now) = CompareRect(document, frame, *a.Input);
                compare(k, now);
                screen.Show(frame);
            }
        } else {
            // The screen beneath each frame that may take its own encoding, taken as the frames come in
            // turn; then each frame is compared with what lies beneath it on its own.
            for (int k = 0; k < window; ++k) {
                TGIFSubImage& frame = *frames.Frame(start + k);
                if (frame.Empty()) continue;
                const TAhead& a = ahead[static_cast<size_t>(k)];
                if (a.Input != nullptr && !a.Pixels.empty())
                    beneath[static_cast<size_t>(k)] = Beneath(document, frame, *a.Input, screen);
                screen.Show(frame);
            }
            RunFrameParts(window, pixels, [&](int k) {
                if (frames.Frame(start + k)->Empty()) return;
                const TBeneath below = std::move(beneath[static_cast<size_t>(k)]);
                compare(k, below);
            });
        }
        for (int k = 0; k < window; ++k) {
            TChoice& choice = made[static_cast<size_t>(k)];
            if (choice.Frame == nullptr) continue;
            // The pixels are kept for the frame to take, up to a bound: past it they are decoded again.
            if (held + choice.Pixels.size() <= MostHeld)
                held += choice.Pixels.size();
            else
                choice.Pixels = {};
            choices.push_back(std::move(choice));
        }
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
    const auto renumberable = [](const TGIFSubImage& frame) {
        return !frame.Empty() && frame.LocalColorTable().EntryCount() == 0;
    };
    // The values each frame uses, each frame's found on its own.
    std::vector<std::array<bool, GIFMaxColors>> usedBy(static_cast<size_t>(frames.Count()));
    RunFrameParts(frames.Count(), GlobalPixels(document), [&](int i) {
        const TGIFSubImage& frame = *frames.Frame(i);
        if (renumberable(frame)) usedBy[static_cast<size_t>(i)] = UsedValues(frame);
    });
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage& frame = *frames.Frame(i);
        if (!renumberable(frame)) continue;
        const int t = TransparentIndexOf(frame);
        const std::array<bool, GIFMaxColors>& used = usedBy[static_cast<size_t>(i)];
        std::array<bool, GIFMaxColors> taken{};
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
    // Each frame renumbered on its own.
    RunFrameParts(static_cast<int>(renumbered.size()), GlobalPixels(document), [&](int i) {
        const size_t f = static_cast<size_t>(i);
        TRenumbered& r = renumbered[f];
        TGIFSubImage& frame = *r.Frame;
        r.Was.assign(GIFMaxColors, 0);
        std::array<uint8_t, GIFMaxColors> to{};
        for (int c = 0; c < GIFMaxColors; ++c)
            if (const int n = maps[f][static_cast<size_t>(c)]; n >= 0) {
                to[static_cast<size_t>(c)] = static_cast<uint8_t>(n);
                r.Was[static_cast<size_t>(n)] = static_cast<uint8_t>(c);
            }
        Renumber(frame, to.data());
        if (r.Transparent >= 0)
            frame.ControlExtension()->RestoreTransparentIndex(to[static_cast<size_t>(r.Transparent)]);
        frame.ReleaseBitmap();
        frame.ReleaseMask();
    });
    global.ImportTriples(FGlobal, theirs);
    global.SetSortedByUse(FGlobalSorted);
    return true;
}

void TInputEncodings::UndoFileTable(TGIFImage& document, const std::vector<TRenumbered>& renumbered) {
    RunFrameParts(static_cast<int>(renumbered.size()), GlobalPixels(document), [&](int i) {
        const TRenumbered& r = renumbered[static_cast<size_t>(i)];
        TGIFSubImage& frame = *r.Frame;
        Renumber(frame, r.Was.data());
        if (r.Transparent >= 0) frame.ControlExtension()->RestoreTransparentIndex(static_cast<uint8_t>(r.Transparent));
        frame.ReleaseBitmap();
        frame.ReleaseMask();
    });
    TGIFGlobalColorMap& global = document.GlobalColorTable();
    global.ImportTriples(FOurGlobal, static_cast<int>(FOurGlobal.size() / 3));
    global.SetSortedByUse(FOurGlobalSorted);
    document.Header().BackgroundColorIndex = FOurBackground;
}

TInputEncodings::TBeneath TInputEncodings::Beneath(const TGIFImage& document, const TGIFSubImage& frame,
                                                   const TInput& input, TScreenCompositor& screen) {
    const TScreenNow now{CompareRect(document, frame, input), screen};
    TBeneath beneath{now, {}};
    beneath.Pixels.resize(static_cast<size_t>(now.Right - now.Left) * static_cast<size_t>(now.Bottom - now.Top));
    uint32_t* to = beneath.Pixels.data();
    for (int y = now.Top; y < now.Bottom; ++y)
        for (int x = now.Left; x < now.Right; ++x) *to++ = now.At(x, y);
    return beneath;
}

template <class TScreen>
bool TInputEncodings::SameOnScreen(TGIFSubImage& frame, const TInput& input, const std::vector<uint8_t>& pixels,
                                   const uint8_t* entries, int count, const TScreen& beneath) const {
    // A pixel past the table shows whatever a reader makes of it: not taken as the same.
    if (pixels.empty() || count == 0 ||
        std::any_of(pixels.begin(), pixels.end(), [&](uint8_t p) { return p >= count && p != input.Transparent; }))
        return false;
    const TGIFColorMap& table = frame.ActiveColorTable();
    TDrawn ours{frame.Left(),     frame.Top(),     frame.Width(),      frame.Height(),
                frame.Pixels(),   table.Entries(), table.EntryCount(), TransparentIndexOf(frame),
                DisposalOf(frame)};
    TDrawn theirs{input.Left, input.Top, input.Width,       input.Height,  pixels.data(),
                  entries,    count,     input.Transparent, input.Disposal};
    ours.Prepare();
    theirs.Prepare();
    for (int y = beneath.Top; y < beneath.Bottom; ++y)
        for (int x = beneath.Left; x < beneath.Right; ++x) {
            const uint32_t s = beneath.At(x, y);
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
