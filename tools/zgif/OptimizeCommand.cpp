// zgif optimize: a GIF made smaller by the library's whole-document optimisation, picture kept.
#include <algorithm>
#include <bitset>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "colour/ColorReduction.h"
#include "frames/DocumentOptimizer.h"
#include "frames/FrameCrop.h"
#include "platform/Errors.h"
#include "platform/Streams.h"
#include "tools/zgif/FileOutput.h"
#include "tools/zgif/GifFile.h"
#include "tools/zgif/Zgif.h"

namespace {

const char* const OptimizeUsage =
    "usage: zgif optimize IN OUT [--crop] [--merge] [--drop] [--sort]\n"
    "\n"
    "Reads the GIF file IN and writes it to OUT made smaller, showing the same pictures. Without\n"
    "options every step is taken; with some, only those. A failure leaves any earlier OUT as it was.\n"
    "\n"
    "  --crop    crop transparent borders, delete frames that become empty\n"
    "  --merge   make pixels that repeat the picture beneath transparent\n"
    "  --drop    drop unused transparency, needless disposal, comments, text and unknown\n"
    "            application blocks, needless control blocks, empty frames\n"
    "  --sort    sort every colour table by use\n";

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
// where no frame drew or a frame's disposal cleared the area.
class TScreen {
public:
    static constexpr uint32_t Nothing = 0xFF000000u;
    TScreen(int width, int height)
        : FWidth(width), FHeight(height), FPixels(static_cast<size_t>(width) * static_cast<size_t>(height), Nothing) {}

    // Calls visit(screen pixel, frame pixel) for the frame's pixels on the screen.
    template <class Visit>
    void Each(TGIFSubImage& frame, Visit&& visit) {
        const int right = std::min<int>(frame.Left() + frame.Width(), FWidth),
                  bottom = std::min<int>(frame.Top() + frame.Height(), FHeight);
        for (int y = frame.Top(); y < bottom; ++y) {
            uint8_t* f = frame.Pixels() + static_cast<size_t>(y - frame.Top()) * frame.Width();
            uint32_t* s = FPixels.data() + static_cast<size_t>(y) * static_cast<size_t>(FWidth);
            for (int x = frame.Left(); x < right; ++x) visit(s[x], f[x - frame.Left()]);
        }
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

    std::vector<uint32_t>& Pixels() { return FPixels; }

    // Trims the frame's border rows and columns that change nothing on the screen: pixels that are
    // transparent, lie off the screen, or show the colour already there. This is what cropping does
    // for transparent pixels, for frames whose table has no room for a transparent colour.
    void TrimUnchanged(TGIFSubImage& frame) {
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
            if (p == t || sx >= FWidth || sy >= FHeight) return true;
            const uint32_t s = FPixels[static_cast<size_t>(sy) * static_cast<size_t>(FWidth) + static_cast<size_t>(sx)];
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
    int FWidth, FHeight;
    std::vector<uint32_t> FPixels;
};

// Transparency that repeats the picture beneath pays where that picture is busy; over flat areas the
// colour itself makes longer runs. Each frame keeps whichever of the two encodes smaller: its
// transparent pixels as they are, or showing the colour beneath wherever its table has that colour.
// With trim, frames first lose the borders that change nothing, transparent or not.
void ChooseTransparencyBySize(TGIFImage& document, bool trim) {
    TGIFImageList& frames = document.Images();
    TScreen screen(document.Width(), document.Height());
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage& frame = *frames.Frame(i);
        if (frame.Empty()) continue;
        const TGIFGraphicControlExtension* g = frame.ControlExtension();
        const int disposal = g ? g->DisposalMethod() : 0;
        // A frame disposed to the background clears all of its rectangle.
        if (trim && disposal != dmBackground) screen.TrimUnchanged(frame);
        if (frame.Transparent() && g) {
            const uint8_t t = g->TransparentIndex();
            TGIFColorMap& table = frame.ActiveColorTable();
            std::unordered_map<uint32_t, uint8_t> indices;
            for (int k = table.EntryCount() - 1; k >= 0; --k) {
                const uint8_t* e = table.Entries() + 3 * k;
                if (k != t)
                    indices[static_cast<uint32_t>(e[0]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[2]] =
                        static_cast<uint8_t>(k);
            }
            const std::vector<uint8_t> kept(frame.Pixels(), frame.Pixels() + frame.DataSize());
            const int64_t transparent = EncodedSize(frame);
            int filled = 0;
            screen.Each(frame, [&](uint32_t& s, uint8_t& p) {
                if (p != t || s == TScreen::Nothing) return;
                if (auto found = indices.find(s); found != indices.end()) {
                    p = found->second;
                    ++filled;
                }
            });
            if (filled > 0 && EncodedSize(frame) >= transparent) std::copy(kept.begin(), kept.end(), frame.Pixels());
            frame.ReleaseBitmap();
            frame.ReleaseMask();
        }
        std::vector<uint32_t> before;
        if (disposal == dmPrevious) before = screen.Pixels();
        screen.Draw(frame);
        if (disposal == dmBackground) screen.Each(frame, [](uint32_t& s, uint8_t) { s = TScreen::Nothing; });
        if (disposal == dmPrevious) screen.Pixels() = std::move(before);
    }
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
        std::bitset<GIFMaxColors> colours;
        const uint8_t* p = frame.Pixels();
        for (uint64_t k = 0; k < frame.DataSize(); ++k) colours.set(p[k]);
        users.push_back(&frame);
        used.push_back(colours);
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

    TGIFColorXlat xlat, back;
    bool moved = false;
    for (int k = 0; k < GIFMaxColors; ++k)
        xlat[static_cast<size_t>(k)] = back[static_cast<size_t>(k)] = static_cast<uint8_t>(k);
    for (int k = 0; k < count; ++k) {
        xlat[static_cast<size_t>(order[static_cast<size_t>(k)])] = static_cast<uint8_t>(k);
        back[static_cast<size_t>(k)] = static_cast<uint8_t>(order[static_cast<size_t>(k)]);
        moved |= order[static_cast<size_t>(k)] != k;
    }
    if (!moved) return;

    const auto framesSize = [&] {
        int64_t size = 0;
        for (TGIFSubImage* frame : users) size += EncodedSize(*frame);
        return size;
    };
    const int64_t before = framesSize();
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
    if (framesSize() >= before) {
        table.RemapPixels(back);
        table.ImportTriples(entries, count);
        table.SetSortedByUse(sorted);
        background = backgroundBefore;
    }
}

}  // namespace

int OptimizeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    uint8_t options = 0;
    std::vector<std::string> operands;
    bool optionsEnd = false;
    for (const std::string& arg : args) {
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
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
        } else {
            return Usage(err, "unknown option '" + arg + "'");
        }
    }
    if (operands.size() != 2) return Usage(err, "expected IN and OUT");
    if (options == 0)
        options = OptimizeOptions::CropFrames | OptimizeOptions::MergeFrames | OptimizeOptions::DropRedundant |
                  OptimizeOptions::SortColorTables;
    const std::string& input = operands[0];
    const std::string& output = operands[1];

    TLoadedGif gif = LoadGif(input);
    for (const TReadWarning& warning : gif.Warnings)
        err << "zgif optimize: " << input << ": warning: " << warning.Message << '\n';
    if (!gif.Error.empty()) {
        err << "zgif optimize: " << input << ": " << gif.Error << '\n';
        return ZgifFailed;
    }
    TGIFImage& document = *gif.Document;
    document.WarningHandler = [&](TObject*, int, const std::string& message) {
        err << "zgif optimize: " << input << ": warning: " << message << '\n';
    };
    try {
        if (document.IsEmpty()) throw Exception("the GIF file has no frames");
        const int framesBefore = document.Images().Count();
        document.OptimizeDocument(options, TReductionMethod::KeepTrueColor, TDitherStyle::NearestColor, 8);
        if (options & OptimizeOptions::MergeFrames)
            ChooseTransparencyBySize(document, options & OptimizeOptions::CropFrames);
        PackGlobalColours(document);
        TMemoryStream stream;
        document.SaveToStream(stream);
        TFileBatch batch;
        batch.Add(output, stream.Data());
        batch.Commit();
        out << output << ": " << stream.Data().size() << " bytes, " << document.Images().Count() << " of "
            << framesBefore << " frames\n";
    } catch (const std::exception& e) {
        err << "zgif optimize: " << input << " to " << output << ": " << e.what() << '\n';
        return ZgifFailed;
    }
    return ZgifOk;
}
