/*
 * Builds GIF documents from short frame plans and turns documents into the pictures a viewer would
 * show. A plan's geometry, pixels, table and control values are written into a frame that the
 * document owns, so the returned pointers must not be deleted and last no longer than that
 * document. The reading helpers copy pixels and tables out as plain vectors for comparison. For
 * the timeline, every pixel is resolved to a colour or to see-through, and the composing of frames
 * over one another is left to ComposeTimeline.
 */
#pragma once
// Documents built frame by frame in the tests, and what they show.
#include <memory>
#include <vector>

#include "frames/GIFImage.h"
#include "tests/AnimationTimeline.h"

namespace zandrel {

struct TFramePlan {
    // For the last three arguments -1 means "not given", while 0 is a real value: a
    // transparentIndex of 0 makes index 0 transparent.
    TFramePlan(int left = 0, int top = 0, int width = 1, int height = 1, std::vector<uint8_t> pixels = {},
               std::vector<TColor> local = {}, int transparentIndex = -1, int disposal = -1, int delay = -1)
        : Left(left),
          Top(top),
          Width(width),
          Height(height),
          Pixels(std::move(pixels)),
          Local(std::move(local)),
          TransparentIndex(transparentIndex),
          Disposal(disposal),
          Delay(delay) {}
    int Left = 0, Top = 0, Width = 1, Height = 1;
    std::vector<uint8_t> Pixels;  // Width * Height indices; zeros when empty
    std::vector<TColor> Local;    // the frame's own table, none when empty
    int TransparentIndex = -1;    // no transparency when negative
    int Disposal = -1;            // with Delay: a control extension when either is given
    int Delay = -1;
};

inline TGIFGraphicControlExtension* AddControl(TGIFSubImage& frame) {
    auto control = std::make_unique<TGIFGraphicControlExtension>(&frame);
    // The plain pointer is taken before the move, as control is null afterwards. The extension
    // itself stays where it is on the heap, now owned by the frame.
    TGIFGraphicControlExtension* g = control.get();
    frame.Extensions().Add(std::move(control));
    return g;
}

inline TGIFSubImage* AddPlannedFrame(TGIFImage& document, const TFramePlan& plan) {
    TGIFSubImage* frame = document.AddFrame(std::make_unique<TGIFSubImage>(&document));
    // The geometry is set before the pixels are written, since it decides how many there are. The
    // casts keep 16 bits, so plan values have to lie between 0 and 65535.
    frame->ChangeGeometry(static_cast<uint16_t>(plan.Left), static_cast<uint16_t>(plan.Top),
                          static_cast<uint16_t>(plan.Width), static_cast<uint16_t>(plan.Height));
    // There is no bounds check: a plan may give fewer than Width * Height pixels, but must not
    // give more.
    for (size_t i = 0; i < plan.Pixels.size(); ++i) frame->Pixels()[i] = plan.Pixels[i];
    for (TColor c : plan.Local) frame->LocalColorTable().Add(c);
    if (plan.TransparentIndex >= 0 || plan.Disposal >= 0 || plan.Delay >= 0) {
        TGIFGraphicControlExtension* g = AddControl(*frame);
        if (plan.TransparentIndex >= 0) {
            g->SetTransparencyFlag(true);
            g->SetTransparentIndex(plan.TransparentIndex);
        }
        if (plan.Disposal >= 0) g->SetDisposalMethod(static_cast<uint8_t>(plan.Disposal));
        if (plan.Delay >= 0) g->SetDelayTime(static_cast<uint16_t>(plan.Delay));
    }
    return frame;
}

inline std::vector<uint8_t> PixelsOf(const TGIFSubImage& frame) {
    if (!frame.Pixels()) return {};
    return {frame.Pixels(), frame.Pixels() + frame.DataSize()};
}

inline std::vector<TColor> TableOf(const TGIFColorMap& table) {
    std::vector<TColor> colours;
    for (int i = 0; i < table.EntryCount(); ++i)
        colours.push_back(RGBColor(table.Entries()[3 * i], table.Entries()[3 * i + 1], table.Entries()[3 * i + 2]));
    return colours;
}

// With imagesOnly, the frames that hold no image (blocks before the trailer, say) are passed over, as
// viewers pass over them; an index past its table shows pastTheTable (the library renders black).
inline std::vector<TShownPicture> TimelineOf(TGIFImage& document, bool imagesOnly = false,
                                             uint32_t pastTheTable = NoSuchColour) {
    std::vector<TTimelineFrame> frames;
    for (int i = 0; i < document.Images().Count(); ++i) {
        TGIFSubImage& frame = *document.Images().Frame(i);
        if (imagesOnly && frame.Empty()) continue;
        const TGIFGraphicControlExtension* g = frame.ControlExtension();
        // An empty frame that is not passed over gets size 0 x 0 but keeps its disposal and delay,
        // so it still takes its turn in the timeline.
        TTimelineFrame f{frame.Left(),
                         frame.Top(),
                         frame.Empty() ? 0 : frame.Width(),
                         frame.Empty() ? 0 : frame.Height(),
                         {},
                         g ? g->DisposalMethod() : 0,
                         g ? g->DelayTime() : 0};
        const TGIFColorMap& table = frame.ActiveColorTable();
        const bool transparent = frame.Transparent() && g;
        for (uint8_t p : PixelsOf(frame)) {
            // Transparency is tested before the table's size, so a transparent index that lies
            // past the table is see-through and not pastTheTable.
            if (transparent && p == g->TransparentIndex()) {
                f.Colours.push_back(SeeThrough);
            } else if (p >= table.EntryCount()) {
                f.Colours.push_back(pastTheTable);
            } else {
                const uint8_t* e = table.Entries() + 3 * p;
                // Packed as 0xRRGGBB: the bytes 255, 128, 0 give 0xFF8000.
                f.Colours.push_back(static_cast<uint32_t>(e[0]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[2]);
            }
        }
        frames.push_back(std::move(f));
    }
    return ComposeTimeline(document.Width(), document.Height(), frames);
}

}  // namespace zandrel
