#include "platform/Canvas.h"

#include <algorithm>

#include "platform/Bitmap.h"

void TCanvas::FillRect(const TRect& rect) {
    const int left = std::max(rect.Left, 0), right = std::min(rect.Right, FTarget.Width());
    const int top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, FTarget.Height());
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) FTarget.SetPixel(x, y, BrushColor);
    FTarget.PixelsChanged();
}
