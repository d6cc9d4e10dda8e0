/*
 * Makes frames carry less: MergeFrame turns pixels that repeat the previous frame transparent, and
 * CropFrame trims wholly transparent borders through KeepRectangle or clears a frame that holds
 * nothing else. Cropping acts only on frames already marked transparent, so it gains from a merge
 * done before it. When a merge needs a transparent index, NewTransparentIndex borrows another
 * frame's index in the global table or adds a colour. Merging and KeepRectangle both release the
 * cached bitmap and mask, which were made from the old pixels.
 */
#include "frames/FrameCrop.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "frames/GIFImage.h"
#include "platform/Errors.h"

namespace zandrel {

// The rectangle must lie inside the frame and hold at least one pixel; CropFrame sees to both.
// Keeping from (2, 1) in a frame 10 wide starts the copy at byte 1 * 10 + 2 = 12. The new store is
// allocated before anything changes, so running out of memory leaves the frame as it was.
void TGIFSubImage::KeepRectangle(int left, int top, int width, int height) {
    const size_t oldWidth = FDescriptor.Width;
    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto* kept = static_cast<uint8_t*>(std::malloc(size));
    if (!kept) RaiseOutOfMemory();
    for (int y = 0; y < height; ++y)
        std::memcpy(
            kept + static_cast<size_t>(y) * static_cast<size_t>(width),
            FPixels.get() + (static_cast<size_t>(top) + static_cast<size_t>(y)) * oldWidth + static_cast<size_t>(left),
            static_cast<size_t>(width));
    // The old store may go only now that its rows are copied; FPixels then owns the new block.
    DropImageData();
    FPixels.reset(kept);
    FDataSize = size;
    // Set directly: a geometry change would make a fresh store and might grow the logical screen.
    FDescriptor.Left = static_cast<uint16_t>(FDescriptor.Left + left);
    FDescriptor.Top = static_cast<uint16_t>(FDescriptor.Top + top);
    FDescriptor.Width = static_cast<uint16_t>(width);
    FDescriptor.Height = static_cast<uint16_t>(height);
    ReleaseBitmap();
    ReleaseMask();
}

// Works inward from each side, columns before rows. If the only opaque pixels of a 6 x 4 frame are
// (2, 1) and (3, 2), the columns stop at 2 and 3 and the rows at 1 and 2, so a 2 x 2 frame is
// kept, moved by (2, 1).
void CropFrame(TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* control = frame.ControlExtension();
    if (frame.Empty() || !frame.Transparent() || !control) return;
    const uint8_t t = control->TransparentIndex();
    const int width = frame.Width(), height = frame.Height();
    const uint8_t* pixels = frame.Pixels();
    const auto at = [&](int x, int y) {
        return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
    };
    const auto clearColumn = [&](int x, int top, int bottom) {
        for (int y = top; y <= bottom; ++y)
            if (at(x, y) != t) return false;
        return true;
    };
    const auto clearRow = [&](int y, int left, int right) {
        const uint8_t* row = pixels + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = left; x <= right; ++x)
            if (row[x] != t) return false;
        return true;
    };
    int left = 0, right = width - 1, top = 0, bottom = height - 1;
    while (left <= right && clearColumn(left, top, bottom)) ++left;
    while (left <= right && clearColumn(right, top, bottom)) --right;
    // A column that stopped the search holds an opaque pixel, so the row loops are sure to stop
    // too. With no column left there are no rows to examine.
    if (left <= right) {
        while (top <= bottom && clearRow(top, left, right)) ++top;
        while (top <= bottom && clearRow(bottom, left, right)) --bottom;
    }
    if (left > right || top > bottom) {
        frame.Clear();
        return;
    }
    // Nothing to trim: returning here avoids a copy and keeps the cached bitmap and mask.
    if (left == 0 && top == 0 && right == width - 1 && bottom == height - 1) return;
    frame.KeepRectangle(left, top, right - left + 1, bottom - top + 1);
}

// A local table with entries decides alone: if it is full the answer is false, even when the
// global table has space. An empty global table counts as no room.
bool HasRoomForTransparentColor(const TGIFSubImage& frame) {
    const int local = frame.LocalColorTable().EntryCount();
    if (local > 0) return local < GIFMaxColors;
    const TGIFImage* document = frame.Document();
    if (!document) return false;
    const int global = document->Header().GlobalColorTable().EntryCount();
    return global > 0 && global < GIFMaxColors;
}

namespace {

bool UsesIndex(const TGIFSubImage& frame, uint8_t index) {
    const uint8_t* pixels = frame.Pixels();
    return pixels && std::memchr(pixels, index, static_cast<size_t>(frame.DataSize())) != nullptr;
}

// The colours a table's indices stand for, as its ColorAt answers them: an index past the end stands
// for entry 0 and warns, once per merge rather than once per pixel.
class TColorLookup {
public:
    explicit TColorLookup(TGIFColorMap& table) : FTable(table) { Refresh(); }
    // Takes a copy of the table, so colours added afterwards stay unseen until this is called
    // again.
    void Refresh() {
        FCount = FTable.EntryCount();
        const uint8_t* e = FTable.Entries();
        for (int i = 0; i < FCount; ++i)
            FColors[static_cast<size_t>(i)] = RGBColor(e[3 * i], e[3 * i + 1], e[3 * i + 2]);
    }
    TColor operator()(uint8_t index) {
        if (index < FCount) return FColors[index];
        if (!FWarned || FCount == 0) {
            FWarned = true;
            return FTable.ColorAt(index);  // warns; fails when the table is empty
        }
        return FColors[0];
    }

private:
    TGIFColorMap& FTable;
    std::array<TColor, GIFMaxColors> FColors{};
    int FCount = 0;
    bool FWarned = false;
};

// Rectangles that do not meet give crossed edges: 0..10 and 20..30 give Left 20 and Right 10. The
// caller has to test the result with IsEmpty.
TRect Intersection(const TRect& a, const TRect& b) {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right), std::min(a.Bottom, b.Bottom)};
    return r;
}

}  // namespace

// Without local entries a frame draws from the global table, so its transparent index is a number
// in that table and can serve another such frame.
bool SharesGlobalTransparency(const TGIFSubImage& frame) {
    return frame.Transparent() && frame.ControlExtension() && frame.LocalColorTable().EntryCount() == 0;
}

// Looks no further than the first frame that qualifies: if this frame draws with that one's index,
// a colour is added even when a later frame has a usable one. With a local table or no document
// the search is skipped, as its result would not be used.
int NewTransparentIndex(TGIFSubImage& frame) {
    if (frame.LocalColorTable().EntryCount() > 0 || !frame.Document()) return NewTransparentIndex(frame, nullptr);
    TGIFImageList& frames = frame.Document()->Images();
    for (int i = 0; i < frames.Count(); ++i) {
        const TGIFSubImage* other = frames.Frame(i);
        if (other != &frame && SharesGlobalTransparency(*other)) return NewTransparentIndex(frame, other);
    }
    return NewTransparentIndex(frame, nullptr);
}

// Black is only a filler, since pixels with this index are not drawn. Room in the table is not
// tested here; Merge asks HasRoomForTransparentColor first.
int NewTransparentIndex(TGIFSubImage& frame, const TGIFSubImage* sharing) {
    TGIFLocalColorMap& local = frame.LocalColorTable();
    if (local.EntryCount() > 0) return local.Add(RGBColor(0, 0, 0));
    TGIFImage* document = frame.Document();
    if (!document) throw GIFException("Color table is empty");
    TGIFColorMap& global = document->GlobalColorTable();
    if (sharing) {
        const uint8_t shared = sharing->ControlExtension()->TransparentIndex();
        // The other frame's transparent index is free for this frame only when this frame draws no
        // pixel with it: otherwise those pixels would vanish.
        if (shared < global.EntryCount() && !UsesIndex(frame, shared)) return shared;
    }
    return global.Add(RGBColor(0, 0, 0));
}

namespace {

// With known, sharing is what the search for a frame to share a transparent index with would find.
void Merge(TGIFSubImage& frame, TGIFSubImage* previous, const TGIFSubImage* sharing, bool known) {
    if (frame.Empty() || !previous || previous->Empty()) return;
    // A previous frame with either disposal is taken off the screen before this one is drawn, so
    // its pixels would not be there to show through.
    if (const TGIFGraphicControlExtension* g = previous->ControlExtension();
        g && (g->DisposalMethod() == dmBackground || g->DisposalMethod() == dmPrevious))
        return;
    const TRect r = Intersection(frame.BoundsRect(), previous->BoundsRect());
    if (r.IsEmpty()) return;

    TGIFGraphicControlExtension* control = frame.ControlExtension();
    const bool wasTransparent = frame.Transparent() && control;
    // The index is obtained only when the first redundant pixel is met, so a frame without one
    // adds no colour to a table. Until then d is a placeholder 0 and must not be compared with
    // pixels.
    bool pending = false;
    int d = 0;
    if (wasTransparent) {
        d = control->TransparentIndex();
    } else if (!HasRoomForTransparentColor(frame)) {
        return;
    } else {
        pending = true;
    }
    const TGIFGraphicControlExtension* previousControl = previous->ControlExtension();
    const bool previousTransparent = previous->Transparent() && previousControl;
    // -1 equals no pixel value.
    const int s = previousTransparent ? previousControl->TransparentIndex() : -1;

    TGIFColorMap& frameTable = frame.ActiveColorTable();
    TGIFColorMap& previousTable = previous->ActiveColorTable();
    // With one shared table, equal indices prove equal colours without a lookup. Unequal indices
    // still need one, because a table may hold the same colour twice.
    const bool sameTable = &frameTable == &previousTable;
    std::optional<TColorLookup> frameColors, previousColors;
    bool obtained = false;

    const size_t frameWidth = frame.Width(), previousWidth = previous->Width();
    uint8_t* framePixels = frame.Pixels();
    const uint8_t* previousPixels = previous->Pixels();
    for (int y = r.Top; y < r.Bottom; ++y) {
        // Both pointers start at the same screen position. With the frame at Left 10 and the
        // previous one at Left 4, an overlap starting at 10 begins at column 0 here and column 6
        // there.
        uint8_t* f = framePixels + static_cast<size_t>(y - frame.Top()) * frameWidth +
                     static_cast<size_t>(r.Left - frame.Left());
        const uint8_t* p = previousPixels + static_cast<size_t>(y - previous->Top()) * previousWidth +
                           static_cast<size_t>(r.Left - previous->Left());
        for (int x = 0; x < r.Width(); ++x) {
            // Skips pixels that are transparent already, and those where the previous frame is
            // transparent: what shows there comes from further back, so this comparison cannot
            // tell whether it matches.
            if ((!pending && f[x] == d) || (previousTransparent && p[x] == s)) continue;
            bool redundant = sameTable && f[x] == p[x];
            if (!redundant) {
                // The lookups are built on first need, so a merge settled by equal indices never
                // copies a table.
                if (!frameColors) frameColors.emplace(frameTable);
                if (!previousColors) previousColors.emplace(previousTable);
                redundant = (*frameColors)(f[x]) == (*previousColors)(p[x]);
            }
            if (!redundant) continue;
            if (pending) {
                d = known ? NewTransparentIndex(frame, sharing) : NewTransparentIndex(frame);
                pending = false;
                obtained = true;
                // The new entry may have gone into either table.
                if (frameColors) frameColors->Refresh();
                if (previousColors) previousColors->Refresh();
            }
            f[x] = static_cast<uint8_t>(d);
        }
    }
    // The flag is set only if an index was obtained; otherwise d is still the placeholder and the
    // frame stays opaque.
    if (!wasTransparent && obtained) {
        if (!control) {
            auto added = std::make_unique<TGIFGraphicControlExtension>(&frame);
            // The plain pointer is taken before ownership moves to the extension list, so the
            // settings below can still reach the object.
            control = added.get();
            frame.Extensions().Add(std::move(added));
        }
        control->SetTransparencyFlag(true);
        control->SetTransparentIndex(d);
    }
    frame.ReleaseBitmap();
    frame.ReleaseMask();
}

}  // namespace

void MergeFrame(TGIFSubImage& frame, TGIFSubImage* previous) { Merge(frame, previous, nullptr, false); }

// Takes the result of a search already made, which spares repeating it for each frame; nullptr
// means that no frame was found and starts no new search.
void MergeFrame(TGIFSubImage& frame, TGIFSubImage* previous, const TGIFSubImage* sharing) {
    Merge(frame, previous, sharing, true);
}

}  // namespace zandrel
