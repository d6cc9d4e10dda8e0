/*
 * Composes an animation's screen in a buffer that covers only the rectangle the frames reach. The
 * constructor sizes that buffer from the frames' positions at the time, so it has to run before a
 * frame is asked about or drawn. For each frame in turn, a caller reads what lies beneath or trims
 * the unchanged border first, and then calls Show, which leaves the buffer as the next frame will
 * find it. Drawing, saving and clearing go through Each, which clips the frame to the rectangle
 * held.
 */
#include "frames/ScreenCompositor.h"

#include <algorithm>
#include <array>

#include "gif/GIFGraphicControlExtension.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

namespace zandrel {

TScreenCompositor::TScreenCompositor(TGIFImage& document) {
    TGIFImageList& frames = document.Images();
    // Starts inside out, so that the first frame that is not empty sets all four edges.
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
    // With no frame to cover, left is still the document's width and right still 0; raising right
    // to left gives an empty buffer instead of a negative width.
    FRight = std::max(left, right);
    FBottom = std::max(top, bottom);
    const int64_t area = static_cast<int64_t>(FRight - FLeft) * (FBottom - FTop);
    if (area > BitmapPixelLimit()) throw EOutOfMemory("Bitmap image is too large");
    FWidth = FRight - FLeft;
    FPixels.assign(static_cast<size_t>(area), Nothing);
}

int TransparentIndexOf(const TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* control = frame.ControlExtension();
    return frame.Transparent() && control ? control->TransparentIndex() : -1;
}

std::vector<uint32_t> TScreenCompositor::Beneath(TGIFSubImage& frame) {
    std::vector<uint32_t> beneath(static_cast<size_t>(frame.DataSize()), Nothing);
    uint8_t* const pixels = frame.Pixels();
    // Each hands over the frame pixel by reference, so its address gives its offset in the frame.
    // Pixels it skips as off the screen keep Nothing.
    Each(frame, [&](uint32_t& s, uint8_t& p) { beneath[static_cast<size_t>(&p - pixels)] = s; });
    return beneath;
}

void TScreenCompositor::Draw(TGIFSubImage& frame) {
    const int t = TransparentIndexOf(frame);
    TGIFColorMap& table = frame.ActiveColorTable();
    // The colour each value draws, put together once instead of from its entry for every pixel.
    std::array<uint32_t, GIFMaxColors> colours;
    // A value past the table therefore writes Nothing over the screen pixel, whereas the
    // transparent value leaves the pixel as it was.
    colours.fill(Nothing);
    for (int k = 0; k < std::min(table.EntryCount(), GIFMaxColors); ++k)
        colours[static_cast<size_t>(k)] = ScreenColourOf(table.Entries(), k);
    Each(frame, [&](uint32_t& s, uint8_t p) { s = p == t ? s : colours[p]; });
}

void TScreenCompositor::Show(TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* g = frame.ControlExtension();
    const int disposal = g ? g->DisposalMethod() : 0;
    // A frame restoring the picture before it changes only its own rectangle: that is all that is
    // kept, so that many such frames on a large screen cost no more than their own pixels.
    std::vector<uint32_t> before;
    if (disposal == dmPrevious) Each(frame, [&](uint32_t& s, uint8_t) { before.push_back(s); });
    Draw(frame);
    if (disposal == dmBackground) Each(frame, [](uint32_t& s, uint8_t) { s = Nothing; });
    // Each visits the same pixels in the same order as when they were saved, so a running count is
    // enough to match them up.
    if (disposal == dmPrevious) Each(frame, [&, k = size_t{0}](uint32_t& s, uint8_t) mutable { s = before[k++]; });
}

void TScreenCompositor::TrimUnchanged(TGIFSubImage& frame, bool cleared) {
    const int t = TransparentIndexOf(frame);
    TGIFColorMap& table = frame.ActiveColorTable();
    const uint8_t* e = table.Entries();
    const int count = table.EntryCount();
    const int width = frame.Width(), height = frame.Height();
    const auto same = [&](int x, int y) {
        const int sx = frame.Left() + x, sy = frame.Top() + y;
        const uint8_t p = frame.Pixels()[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
        if (!Holds(sx, sy)) return true;
        // At does no bounds check, so the Holds test has to come first.
        const uint32_t s = *At(sx, sy);
        if (cleared) return p == t && s == Nothing;
        if (p == t) return true;
        return p < count && s == ScreenColourOf(e, p);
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
    // Columns are tested over the full height, rows only over the columns left. In a 10 by 8 frame
    // whose one change is at (3, 2), left and right meet at 3, then top and bottom at 2, and
    // KeepRectangle gets 3, 2, 1, 1.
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

}  // namespace zandrel
