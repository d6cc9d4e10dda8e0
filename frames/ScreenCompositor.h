#pragma once
// What the screen holds, pixel by pixel, as a viewer composes an animation's frames one after another:
// a colour, or nothing where no frame drew or a frame's disposal cleared the area. The optimiser asks
// it what lies beneath each frame before the frame is drawn.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "frames/GIFImage.h"

namespace zandrel {

class TScreenCompositor {
public:
    // A screen pixel no frame has drawn, or one a disposal cleared.
    static constexpr uint32_t Nothing = 0xFF000000u;

    // Only the part of the screen that some frame covers is held, since no other pixel ever changes;
    // a part larger than the pixel limit is refused ("Bitmap image is too large"), as a picture of
    // that size would be.
    explicit TScreenCompositor(TGIFImage& document);

    // Calls visit(screen pixel, frame pixel) for the frame's pixels on the screen, row by row.
    template <class Visit>
    void Each(TGIFSubImage& frame, Visit&& visit) {
        const int left = std::max<int>(frame.Left(), FLeft), top = std::max<int>(frame.Top(), FTop),
                  right = std::min<int>(frame.Left() + frame.Width(), FRight),
                  bottom = std::min<int>(frame.Top() + frame.Height(), FBottom);
        // A frame wholly off the screen has no row to visit: its place would lie past the screen held.
        if (left >= right) return;
        for (int y = top; y < bottom; ++y) {
            uint8_t* f = frame.Pixels() + static_cast<size_t>(y - frame.Top()) * frame.Width();
            uint32_t* s = At(left, y);
            for (int x = left; x < right; ++x) visit(s[x - left], f[x - frame.Left()]);
        }
    }

    // The screen pixels beneath the frame, one per frame pixel (Nothing off the screen).
    std::vector<uint32_t> Beneath(TGIFSubImage& frame);

    // Whether the screen pixel at (x, y) is one that frames may change.
    bool Holds(int x, int y) const { return x >= FLeft && x < FRight && y >= FTop && y < FBottom; }
    uint32_t* At(int x, int y) {
        return FPixels.data() + static_cast<size_t>(y - FTop) * static_cast<size_t>(FWidth) +
               static_cast<size_t>(x - FLeft);
    }

    // Draws the frame's pixels that are not transparent; an index past its table draws nothing.
    void Draw(TGIFSubImage& frame);
    // Draws the frame, then disposes of it as its control block says: what the next frame is drawn on.
    void Show(TGIFSubImage& frame);

    // Trims the frame's border rows and columns that change nothing on the screen: pixels that are
    // transparent, lie off the screen, or show the colour already there. This is what cropping does
    // for transparent pixels, for frames whose table has no room for a transparent colour. A frame
    // disposed to the background clears its whole rectangle afterwards: only its transparent pixels
    // over nothing, which it would clear to nothing again, go.
    void TrimUnchanged(TGIFSubImage& frame, bool cleared);

private:
    int FLeft = 0, FTop = 0, FRight = 0, FBottom = 0, FWidth = 0;
    std::vector<uint32_t> FPixels;
};

// The colour of a table entry as the compositor holds it.
inline uint32_t ScreenColourOf(const uint8_t* entries, int index) {
    const uint8_t* e = entries + 3 * index;
    return static_cast<uint32_t>(e[0]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[2];
}

// The frame's transparent index, or -1.
int TransparentIndexOf(const TGIFSubImage& frame);

}  // namespace zandrel
