#include "frames/AnimationEdit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "colour/ColorReduction.h"
#include "colour/PaletteChoice.h"
#include "colour/Resample.h"
#include "frames/AnimationOptimizer.h"
#include "frames/ComposedFrames.h"
#include "gif/GIFApplicationExtension.h"
#include "gif/GIFGraphicControlExtension.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

namespace zandrel {

namespace {

bool CarriesImage(const TGIFSubImage& frame) { return !frame.Empty(); }

std::vector<TGIFSubImage*> ImageFrames(TGIFImage& document) {
    std::vector<TGIFSubImage*> frames;
    for (int i = 0; i < document.Images().Count(); ++i)
        if (CarriesImage(*document.Images().Frame(i))) frames.push_back(document.Images().Frame(i));
    return frames;
}

void SetLoop(TGIFImage& document, std::optional<uint16_t> loop) {
    for (int i = 0; i < document.Images().Count(); ++i) {
        TGIFExtensionList& extensions = document.Images().Frame(i)->Extensions();
        for (int e = extensions.Count() - 1; e >= 0; --e)
            if (dynamic_cast<TGIFAppExtNSLoop*>(extensions.Extension(e))) extensions.Delete(e);
    }
    if (!loop || document.Images().Count() == 0) return;
    TGIFSubImage& first = *document.Images().Frame(0);
    auto block = std::make_unique<TGIFAppExtNSLoop>(&first);
    block->LoopCount = *loop;
    // Before the control block, where viewers and writers put it.
    first.Extensions().Insert(0, std::move(block));
}

TGIFGraphicControlExtension& ControlOf(TGIFSubImage& frame) {
    if (TGIFGraphicControlExtension* control = frame.ControlExtension()) return *control;
    auto control = std::make_unique<TGIFGraphicControlExtension>(&frame);
    TGIFGraphicControlExtension* made = control.get();
    frame.Extensions().Add(std::move(control));
    return *made;
}

TColor AsTColor(uint32_t colour) {
    return RGBColor(static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8),
                    static_cast<uint8_t>(colour));
}

// A frame to be written: its rectangle, what the screen shows there after it, and which of those
// pixels it changes (the others may be transparent).
struct TPlannedFrame {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<uint32_t> Shown;
    std::vector<bool> Changed;
    uint8_t Disposal = dmNoDisposal;
    uint16_t Delay = 0;
};

struct TRectangle {
    int Left, Top, Right, Bottom;  // right and bottom exclusive
    bool Empty() const { return Right <= Left || Bottom <= Top; }
    void Add(int x, int y) {
        Left = std::min(Left, x);
        Top = std::min(Top, y);
        Right = std::max(Right, x + 1);
        Bottom = std::max(Bottom, y + 1);
    }
    void Add(const TRectangle& other) {
        if (other.Empty()) return;
        Add(other.Left, other.Top);
        Add(other.Right - 1, other.Bottom - 1);
    }
};

constexpr TRectangle NoRectangle{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

template <class Test>
TRectangle Bounds(int width, int height, Test&& test) {
    TRectangle r = NoRectangle;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (test(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x))) r.Add(x, y);
    return r;
}

TPlannedFrame Plan(const TRectangle& r, int width, const std::vector<uint32_t>& shown,
                   const std::vector<uint32_t>& before, uint16_t delay) {
    TPlannedFrame frame{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top, {}, {}, dmNoDisposal, delay};
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x) {
            const size_t k = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
            frame.Shown.push_back(shown[k]);
            frame.Changed.push_back(shown[k] != before[k]);
        }
    return frame;
}

// Frames that turn each picture into the next: a frame draws what changed; where a picture shows
// nothing that the one before showed, the frame before is disposed to the background over a rectangle
// wide enough to clear those pixels.
std::vector<TPlannedFrame> PlanFrames(const TShownAnimation& animation) {
    const int width = animation.Width, height = animation.Height;
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<uint32_t> canvas(area, ShowsNothing), beforePrevious = canvas;
    std::vector<TPlannedFrame> planned;
    for (size_t k = 0; k < animation.Frames.size(); ++k) {
        const std::vector<uint32_t>& shown = animation.Frames[k].Pixels;
        if (k > 0) {
            const TRectangle cleared =
                Bounds(width, height, [&](size_t p) { return canvas[p] != ShowsNothing && shown[p] == ShowsNothing; });
            if (!cleared.Empty()) {
                TPlannedFrame& previous = planned.back();
                TRectangle r{previous.Left, previous.Top, previous.Left + previous.Width,
                             previous.Top + previous.Height};
                r.Add(cleared);
                const uint16_t delay = previous.Delay;
                previous = Plan(r, width, animation.Frames[k - 1].Pixels, beforePrevious, delay);
                previous.Disposal = dmBackground;
                for (int y = r.Top; y < r.Bottom; ++y)
                    std::fill_n(canvas.begin() + static_cast<ptrdiff_t>(static_cast<size_t>(y) * width + r.Left),
                                r.Right - r.Left, ShowsNothing);
            }
        }
        TRectangle changed = Bounds(width, height, [&](size_t p) { return canvas[p] != shown[p]; });
        // A picture like the one before still takes its time: one pixel that changes nothing.
        if (changed.Empty()) changed = {0, 0, 1, 1};
        planned.push_back(Plan(changed, width, shown, canvas, animation.Frames[k].Delay));
        beforePrevious = canvas;
        canvas = shown;
    }
    return planned;
}

// A colour no pixel shows, for the transparent entry: a viewer that keys transparency by colour then
// hides nothing that is shown.
uint32_t UnusedColour(const std::unordered_set<uint32_t>& used) {
    uint32_t colour = 0;
    while (used.count(colour)) ++colour;
    return colour;
}

// The indices of a frame's pixels in a table of `colours` (colour to index), transparent where the
// pixel changes nothing and the frame has a transparent index.
void WritePixels(TGIFSubImage& frame, const TPlannedFrame& plan, const std::unordered_map<uint32_t, uint8_t>& colours,
                 int transparent) {
    uint8_t* pixels = frame.Pixels();
    for (size_t k = 0; k < plan.Shown.size(); ++k) {
        const bool see = plan.Shown[k] == ShowsNothing || !plan.Changed[k];
        pixels[k] = see && transparent >= 0 ? static_cast<uint8_t>(transparent) : colours.at(plan.Shown[k]);
    }
}

// Colours of the frame's pixels that must show, counted; with all, the unchanged ones too.
TColourHistogram FrameColours(const TPlannedFrame& plan, bool all) {
    TColourHistogram histogram;
    for (size_t k = 0; k < plan.Shown.size(); ++k)
        if (plan.Shown[k] != ShowsNothing && (all || plan.Changed[k])) ++histogram[plan.Shown[k]];
    return histogram;
}

bool ShowsNothingAnywhere(const TPlannedFrame& plan) {
    return std::find(plan.Shown.begin(), plan.Shown.end(), ShowsNothing) != plan.Shown.end();
}

}  // namespace

TShownAnimation ComposeAnimation(TGIFImage& document) {
    TShownAnimation animation;
    animation.Width = document.Width();
    animation.Height = document.Height();
    if (const int loop = LoopCountOf(document); loop >= 0) animation.Loop = static_cast<uint16_t>(loop);
    const std::vector<TGIFSubImage*> frames = ImageFrames(document);
    const int64_t area = static_cast<int64_t>(animation.Width) * animation.Height;
    if (area > 0 && static_cast<int64_t>(frames.size()) + 2 > BitmapPixelLimit() / area)
        throw EOutOfMemory("Bitmap image is too large");
    animation.Frames.reserve(frames.size());
    if (area == 0) {
        // A screen without pixels still shows each frame for its time.
        for (TGIFSubImage* frame : frames)
            animation.Frames.push_back(
                {{}, frame->ControlExtension() ? frame->ControlExtension()->DelayTime() : uint16_t{0}});
        return animation;
    }
    // As other viewers show it: the pictures are what an edit must keep.
    TComposeOptions options;
    options.Rules = TScreenRules::Viewer;
    TFrameComposer composer(document, options, true);
    while (composer.Next()) {
        const TComposedFrame& composed = composer.Current();
        TShownFrame shown{std::vector<uint32_t>(static_cast<size_t>(area)), static_cast<uint16_t>(composed.Delay)};
        std::memcpy(shown.Pixels.data(), composed.Rgba.data(), static_cast<size_t>(area) * 4);
        animation.Frames.push_back(std::move(shown));
    }
    return animation;
}

void BuildAnimation(TGIFImage& document, const TShownAnimation& animation) {
    const std::vector<TPlannedFrame> planned = PlanFrames(animation);
    // One global table when every colour fits with a transparent entry, or without one when no frame
    // needs to show nothing; otherwise a table per frame.
    std::unordered_set<uint32_t> all;
    bool needsNothing = false;
    for (const TPlannedFrame& plan : planned) {
        for (uint32_t c : plan.Shown)
            if (c != ShowsNothing) all.insert(c);
        needsNothing = needsNothing || ShowsNothingAnywhere(plan);
    }
    const bool global = all.size() <= 255 || (all.size() == 256 && !needsNothing);

    document.StopPainters();
    document.Images().Clear();
    document.GlobalColorTable().Clear();
    document.SetScreenWidth(animation.Width);
    document.SetScreenHeight(animation.Height);
    document.Header().BackgroundColorIndex = 0;

    std::unordered_map<uint32_t, uint8_t> globalIndex;
    int globalTransparent = -1;
    if (global) {
        std::vector<uint32_t> sorted(all.begin(), all.end());
        std::sort(sorted.begin(), sorted.end());
        for (uint32_t c : sorted) globalIndex[c] = static_cast<uint8_t>(document.GlobalColorTable().Add(AsTColor(c)));
        if (sorted.size() < 256) globalTransparent = document.GlobalColorTable().Add(AsTColor(UnusedColour(all)));
        // A table of one entry is written with two; nothing is lost by naming the second.
        if (document.GlobalColorTable().EntryCount() < 2)
            document.GlobalColorTable().Add(AsTColor(UnusedColour(all) + 1));
    }
    for (const TPlannedFrame& plan : planned) {
        TGIFSubImage* frame = document.AddFrame(std::make_unique<TGIFSubImage>(&document));
        frame->ChangeGeometry(static_cast<uint16_t>(plan.Left), static_cast<uint16_t>(plan.Top),
                              static_cast<uint16_t>(plan.Width), static_cast<uint16_t>(plan.Height));
        int transparent = globalTransparent;
        if (global) {
            WritePixels(*frame, plan, globalIndex, transparent);
        } else {
            // The changed colours and a transparent entry; a frame that changes all of 256 and shows
            // nothing anywhere is written whole in its own colours when they fit.
            TColourHistogram colours = FrameColours(plan, false);
            const bool nothing = ShowsNothingAnywhere(plan);
            bool withTransparent = true;
            if (colours.size() > 255 && !nothing) {
                TColourHistogram whole = FrameColours(plan, true);
                if (whole.size() <= 256) {
                    colours = std::move(whole);
                    withTransparent = false;
                }
            }
            std::vector<uint32_t> palette = ChoosePalette(colours, withTransparent ? 255 : 256);
            std::unordered_map<uint32_t, uint8_t> index;
            std::unordered_set<uint32_t> used(palette.begin(), palette.end());
            for (uint32_t c : palette) index[c] = static_cast<uint8_t>(frame->LocalColorTable().Add(AsTColor(c)));
            transparent = -1;
            if (withTransparent) transparent = frame->LocalColorTable().Add(AsTColor(UnusedColour(used)));
            if (frame->LocalColorTable().EntryCount() < 2)
                frame->LocalColorTable().Add(AsTColor(UnusedColour(used) + 1));
            // Colours the table could not hold take their nearest entry.
            std::vector<uint32_t> wanted;
            for (const auto& [colour, count] : FrameColours(plan, !withTransparent))
                if (!index.count(colour)) wanted.push_back(colour);
            std::vector<uint8_t> nearest(wanted.size());
            MapToPalette(wanted.data(), static_cast<int>(wanted.size()), 1, palette, TDitherStyle::NearestColor,
                         nearest.data());
            for (size_t k = 0; k < wanted.size(); ++k) index[wanted[k]] = nearest[k];
            WritePixels(*frame, plan, index, transparent);
        }
        TGIFGraphicControlExtension& control = ControlOf(*frame);
        control.SetDelayTime(plan.Delay);
        control.SetDisposalMethod(plan.Disposal);
        if (transparent >= 0) {
            control.SetTransparencyFlag(true);
            control.SetTransparentIndex(transparent);
        }
    }
    SetLoop(document, animation.Loop);
    // The frames are cropped already; cropping again would delete those that change nothing, which
    // keep a picture on screen for their own delay.
    TAnimationOptimizerOptions optimizer;
    optimizer.Steps = OptimizeOptions::MergeFrames | OptimizeOptions::DropRedundant | OptimizeOptions::SortColorTables;
    OptimizeAnimation(document, optimizer);
}

std::vector<int> ParseFrameList(const std::string& list, int frameCount) {
    const auto fail = [&](const std::string& why) -> std::vector<int> {
        throw Exception("frame list '" + list + "': " + why);
    };
    const auto number = [&](const std::string& text) {
        if (text.empty() || text.size() > 5 ||
            !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
            fail("'" + text + "' is not a frame number");
        const int value = std::stoi(text);
        if (value >= frameCount)
            fail("there is no frame " + text + ", the animation has " + std::to_string(frameCount) + " frames");
        return value;
    };
    std::vector<int> frames;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos) comma = list.size();
        const std::string item = list.substr(start, comma - start);
        const size_t dash = item.find('-');
        if (dash == std::string::npos) {
            frames.push_back(number(item));
        } else {
            const int first = number(item.substr(0, dash));
            const std::string end = item.substr(dash + 1);
            const int last = end.empty() ? frameCount - 1 : number(end);
            if (last < first) fail("the range '" + item + "' runs backwards");
            for (int k = first; k <= last; ++k) frames.push_back(k);
        }
        start = comma + 1;
    }
    return frames;
}

std::pair<int, int> ResizedSize(const TAnimationEdit& edit, int width, int height) {
    double w = width, h = height;
    switch (edit.Resize) {
        case TResizeMode::None: break;
        case TResizeMode::Exact: w = edit.Width, h = edit.Height; break;
        case TResizeMode::Width: h = h * edit.Width / w, w = edit.Width; break;
        case TResizeMode::Height: w = w * edit.Height / h, h = edit.Height; break;
        case TResizeMode::Fit: {
            const double scale = std::min({1.0 * edit.Width / w, 1.0 * edit.Height / h});
            w *= scale, h *= scale;
            break;
        }
        case TResizeMode::Scale: w *= edit.Scale, h *= edit.Scale; break;
    }
    const int newWidth = std::max(1, static_cast<int>(std::lround(w))),
              newHeight = std::max(1, static_cast<int>(std::lround(h)));
    if (!(w > 0 && h > 0) || w > 65535.5 || h > 65535.5)
        throw Exception("the new size " + std::to_string(std::lround(w)) + "x" + std::to_string(std::lround(h)) +
                        " is not a size a GIF can have");
    return {newWidth, newHeight};
}

namespace {

// The frames an edit keeps, in their new order, and the size of its pictures.
struct TEditPlan {
    std::vector<int> Order;
    int Width = 0, Height = 0;
};

// Checks the edit against an animation of frameCount pictures of width x height before anything
// changes; fails with Exception naming the fault, or when the pictures would not fit in memory.
TEditPlan PlanEdit(const TAnimationEdit& edit, int frameCount, int width, int height) {
    TEditPlan plan;
    for (int k = 0; k < frameCount; ++k) plan.Order.push_back(k);
    if (edit.Frames) plan.Order = ParseFrameList(*edit.Frames, frameCount);
    if (edit.Reverse) std::reverse(plan.Order.begin(), plan.Order.end());
    if (plan.Order.empty()) throw Exception("no frame would be left");
    for (const auto& [k, delay] : edit.FrameDelays)
        if (k < 0 || k >= static_cast<int>(plan.Order.size()))
            throw Exception("there is no frame " + std::to_string(k) + " to delay, the animation has " +
                            std::to_string(plan.Order.size()) + " frames");
    if (edit.Colors != 0 && (edit.Colors < 2 || edit.Colors > 256))
        throw Exception("a colour count must be 2 to 256, not " + std::to_string(edit.Colors));
    std::tie(plan.Width, plan.Height) = ResizedSize(edit, width, height);
    if (static_cast<int64_t>(plan.Width) * plan.Height * static_cast<int64_t>(plan.Order.size() + 2) >
        BitmapPixelLimit())
        throw EOutOfMemory("Bitmap image is too large");
    return plan;
}

// Frame k's delay after the edit (k counts the frames as the edit leaves them).
uint16_t DelayOf(const TAnimationEdit& edit, int k, uint16_t delay) {
    if (edit.Delay) delay = *edit.Delay;
    for (const auto& [at, given] : edit.FrameDelays)
        if (at == k) delay = given;
    return delay;
}

// Replaces the document's frames with the edited pictures.
void EditPictures(TGIFImage& document, const TShownAnimation& shown, const TEditPlan& plan,
                  const TAnimationEdit& edit) {
    const int newWidth = plan.Width, newHeight = plan.Height;
    TShownAnimation result{newWidth, newHeight, {}, edit.Loop ? *edit.Loop : shown.Loop};
    // The colours the animation shows: the table its new pictures are reduced to, unless a count is given.
    TColourHistogram histogram;
    if (edit.Colors == 0)
        for (int k : plan.Order)
            for (uint32_t c : shown.Frames[static_cast<size_t>(k)].Pixels)
                if (c != ShowsNothing) ++histogram[c];
    const bool resized = newWidth != shown.Width || newHeight != shown.Height;
    for (size_t k = 0; k < plan.Order.size(); ++k) {
        const TShownFrame& picture = shown.Frames[static_cast<size_t>(plan.Order[k])];
        TShownFrame frame{
            resized ? ResamplePicture(picture.Pixels, shown.Width, shown.Height, newWidth, newHeight) : picture.Pixels,
            DelayOf(edit, static_cast<int>(k), picture.Delay)};
        result.Frames.push_back(std::move(frame));
    }
    if (edit.Colors > 0 || (resized && histogram.size() <= 256)) {
        const bool nothing = std::any_of(result.Frames.begin(), result.Frames.end(), [](const TShownFrame& frame) {
            return std::find(frame.Pixels.begin(), frame.Pixels.end(), ShowsNothing) != frame.Pixels.end();
        });
        // Pixels that repeat the picture before become transparent, which needs an entry too: it is one
        // of the N, so that the table stays as small as asked (two colours are kept all the same).
        const bool transparent = nothing || result.Frames.size() > 1;
        const int room = transparent ? 255 : 256;
        std::vector<uint32_t> palette;
        // A picture of more colours than a per-colour answer keeps up with is mapped through cells.
        bool gathered = false;
        if (edit.Colors > 0) {
            std::vector<std::span<const uint32_t>> pictures;
            for (const TShownFrame& frame : result.Frames) pictures.emplace_back(frame.Pixels);
            palette =
                ChoosePaletteOf(pictures, std::max(2, std::min(edit.Colors - (transparent ? 1 : 0), room)), gathered);
        } else {
            for (const auto& [c, count] : histogram) palette.push_back(c);
            std::sort(palette.begin(), palette.end());
            if (static_cast<int>(palette.size()) > room) palette = ChoosePalette(histogram, room);
            // The table is written with a power of two entries: the ones left over cost nothing and
            // take the blends that resampling made, as many as fit.
            const int used = static_cast<int>(palette.size()) + (transparent ? 1 : 0);
            int entries = 2;
            while (entries < used) entries *= 2;
            if (entries > used) {
                TColourHistogram seen;
                for (const TShownFrame& frame : result.Frames)
                    for (uint32_t c : frame.Pixels)
                        if (c != ShowsNothing) ++seen[c];
                const std::unordered_set<uint32_t> kept(palette.begin(), palette.end());
                TColourHistogram blends;
                for (const auto& [c, count] : seen)
                    if (!kept.count(c)) blends[c] += count;
                for (uint32_t c : ChoosePalette(blends, entries - used))
                    if (!kept.count(c)) palette.push_back(c);
            }
        }
        std::vector<uint8_t> indices(static_cast<size_t>(newWidth) * static_cast<size_t>(newHeight));
        const TDitherStyle style =
            edit.Colors > 0 ? static_cast<TDitherStyle>(edit.Dither) : TDitherStyle::NearestColor;
        for (TShownFrame& frame : result.Frames) {
            MapToPalette(frame.Pixels.data(), newWidth, newHeight, palette, style, indices.data(), gathered);
            for (size_t p = 0; p < indices.size(); ++p)
                if (frame.Pixels[p] != ShowsNothing) frame.Pixels[p] = palette[indices[p]];
        }
    }
    BuildAnimation(document, result);
}

}  // namespace

void EditAnimation(TGIFImage& document, const TAnimationEdit& edit) {
    const std::vector<TGIFSubImage*> frames = ImageFrames(document);
    if (frames.empty()) throw Exception("the GIF file has no frames");
    const TEditPlan plan = PlanEdit(edit, static_cast<int>(frames.size()), document.Width(), document.Height());
    if (!edit.ChangesPictures()) {
        for (int k = 0; k < static_cast<int>(frames.size()); ++k) {
            TGIFGraphicControlExtension* control = frames[static_cast<size_t>(k)]->ControlExtension();
            const uint16_t delay = DelayOf(edit, k, control ? control->DelayTime() : uint16_t{0});
            if (control || delay != 0) ControlOf(*frames[static_cast<size_t>(k)]).SetDelayTime(delay);
        }
        if (edit.Loop) SetLoop(document, *edit.Loop);
        return;
    }
    EditPictures(document, ComposeAnimation(document), plan, edit);
}

void EditBitmap(TGIFImage& document, const TBitmap& bitmap, const TAnimationEdit& edit) {
    if (edit.Colors == 0) throw Exception("a bitmap is edited with a colour count");
    const TEditPlan plan = PlanEdit(edit, 1, bitmap.Width(), bitmap.Height());
    TShownAnimation shown;
    shown.Width = bitmap.Width();
    shown.Height = bitmap.Height();
    TBitmap copy;
    const TBitmap* pixels = &bitmap;
    if (bitmap.PixelFormat() != pf24bit) {
        copy.Assign(&bitmap);
        copy.SetPixelFormat(pf24bit);
        pixels = &copy;
    }
    TShownFrame picture;
    picture.Pixels.reserve(static_cast<size_t>(shown.Width) * static_cast<size_t>(shown.Height));
    for (int y = 0; y < shown.Height; ++y) {
        const uint8_t* row = pixels->ScanLine(y);
        for (int x = 0; x < shown.Width; ++x, row += 3)
            picture.Pixels.push_back(static_cast<uint32_t>(row[2]) << 16 | static_cast<uint32_t>(row[1]) << 8 | row[0]);
    }
    shown.Frames.push_back(std::move(picture));
    EditPictures(document, shown, plan, edit);
}

}  // namespace zandrel
