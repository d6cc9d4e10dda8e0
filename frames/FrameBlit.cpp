#include "frames/FrameBlit.h"

#include <cstdint>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"

namespace zandrel {

int MulDivRound(int a, int b, int c) {
    if (c == 0) return -1;
    int64_t n = int64_t{a} * b;
    int64_t d = c;
    if (d < 0) n = -n, d = -d;
    const int64_t q = n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d);
    return static_cast<int>(q);
}

TRect ScaledFrameRect(const TRect& area, const TRect& frameBounds, int screenWidth, int screenHeight) {
    const int w = area.Right - area.Left, h = area.Bottom - area.Top;
    return TRect{area.Left + MulDivRound(frameBounds.Left, w, screenWidth),
                 area.Top + MulDivRound(frameBounds.Top, h, screenHeight),
                 area.Left + MulDivRound(frameBounds.Right, w, screenWidth),
                 area.Top + MulDivRound(frameBounds.Bottom, h, screenHeight)};
}

std::vector<TRect> TileRects(const TRect& area, int left, int top, int tileWidth, int tileHeight, int stepX,
                             int stepY) {
    std::vector<TRect> tiles;
    // A step of 0 would never leave the area.
    const int dx = stepX > 0 ? stepX : 0, dy = stepY > 0 ? stepY : 0;
    for (int y = top; y < area.Bottom; y += dy) {
        for (int x = left; x < area.Right; x += dx) {
            tiles.push_back(TRect{x, y, x + tileWidth, y + tileHeight});
            if (dx == 0) break;
        }
        if (dy == 0) break;
    }
    return tiles;
}

void TransparentBlit(TCanvas& target, const TRect& dest, const TBitmap& source, const TBitmap& mask) {
    // The masked copy keeps the target where the mask is set, whether or not it stretches, so one path
    // serves every size; an AND and OR pair would combine palette indices on an indexed target.
    target.MaskedCopyRect(dest, source, Rect(0, 0, source.Width(), source.Height()), mask);
}

}  // namespace zandrel
