#pragma once
// The animation painter's pictures with alpha. The painter shows transparent pixels as whatever the
// canvas held, so each document is painted on two canvases of different colours: a pixel that stays
// the same is the frame's, one that follows the canvas is transparent (alpha 0, colour 0).
#include <cstdint>
#include <vector>

#include "frames/GIFImage.h"
#include "frames/GIFPainter.h"
#include "gif/GIFDefaults.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"

namespace zandrel {

// The painter's picture after each frame, on a screen that starts filled with canvasColour: colours
// row after row.
inline std::vector<std::vector<TColor>> PainterPictures(TGIFImage& document, TColor canvasColour) {
    TBitmap screen(document.Width(), document.Height(), pf24bit);
    screen.Canvas().BrushColor = canvasColour;
    screen.Canvas().FillRect(Rect(0, 0, document.Width(), document.Height()));
    std::vector<std::vector<TColor>> pictures;
    TVirtualPainterClock clock;
    // The pictures in the file's own colours, not the display's palette.
    const bool savedDisplay = document.PaletteDisplay;
    document.PaletteDisplay = false;
    document.PainterClock = &clock;
    document.AfterPaintHandler = [&](TGIFPainter*) {
        std::vector<TColor> colours;
        colours.reserve(static_cast<size_t>(document.Width()) * document.Height());
        for (int y = 0; y < document.Height(); ++y)
            for (int x = 0; x < document.Width(); ++x) colours.push_back(screen.GetPixel(x, y) & 0xFFFFFF);
        pictures.push_back(std::move(colours));
    };
    document.StartPainter(nullptr, screen.Canvas(), goUseTransparency | goPlayAnimation,
                          Rect(0, 0, document.Width(), document.Height()));
    document.AfterPaintHandler = nullptr;
    document.PainterClock = nullptr;
    document.PaletteDisplay = savedDisplay;
    return pictures;
}

// Two colours no test picture uses.
constexpr TColor PainterCanvasA = RGBColor(1, 254, 3);
constexpr TColor PainterCanvasB = RGBColor(250, 2, 251);

// The painter's pictures as RGBA, rows top to bottom.
inline std::vector<std::vector<uint8_t>> PainterPicturesWithAlpha(TGIFImage& document) {
    const auto onA = PainterPictures(document, PainterCanvasA);
    const auto onB = PainterPictures(document, PainterCanvasB);
    std::vector<std::vector<uint8_t>> pictures;
    for (size_t k = 0; k < onA.size() && k < onB.size(); ++k) {
        std::vector<uint8_t> rgba(onA[k].size() * 4, 0);
        for (size_t p = 0; p < onA[k].size(); ++p) {
            const TColor a = onA[k][p], b = onB[k][p];
            if (a == PainterCanvasA && b == PainterCanvasB) continue;
            // A pixel that differs otherwise is no picture's: it shows as neither, so a comparison fails.
            const TColor c = a == b ? a : RGBColor(1, 2, 3);
            rgba[p * 4] = RedOf(c);
            rgba[p * 4 + 1] = GreenOf(c);
            rgba[p * 4 + 2] = BlueOf(c);
            rgba[p * 4 + 3] = a == b ? 255 : 1;
        }
        pictures.push_back(std::move(rgba));
    }
    return pictures;
}

}  // namespace zandrel
