#pragma once
// A software canvas on a bitmap.
#include "platform/Types.h"

class TBitmap;

class TCanvas {
public:
    explicit TCanvas(TBitmap& target) : FTarget(target) {}
    TBitmap& Target() { return FTarget; }

    TColor BrushColor = clWhite;
    void FillRect(const TRect& rect);

private:
    TBitmap& FTarget;
};
