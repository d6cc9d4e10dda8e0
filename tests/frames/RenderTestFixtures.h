#pragma once
// Small documents and bitmaps built in code for the rendering and import tests.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "frames/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "tests/MessageOf.h"

namespace zandrel {

// A frame of the document at (left, top) with the given rows and local colours; transparent index
// -1 gives no graphic control extension.
inline TGIFSubImage* AddTestFrame(TGIFImage& document, int left, int top, int width, const std::vector<uint8_t>& pixels,
                                  std::initializer_list<TColor> colours, int transparentIndex = -1) {
    auto frame = std::make_unique<TGIFSubImage>(&document);
    const int height = static_cast<int>(pixels.size()) / width;
    frame->ChangeGeometry(static_cast<uint16_t>(left), static_cast<uint16_t>(top), static_cast<uint16_t>(width),
                          static_cast<uint16_t>(height));
    std::copy(pixels.begin(), pixels.end(), frame->Pixels());
    for (TColor c : colours) frame->LocalColorTable().Add(c);
    if (transparentIndex >= 0) {
        auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
        control->SetTransparencyFlag(true);
        control->SetTransparentIndex(transparentIndex);
        frame->Extensions().Add(std::move(control));
    }
    return document.AddFrame(std::move(frame));
}

// Every pixel of the bitmap's rows, as colours, row after row.
inline std::vector<TColor> ColoursOf(const TBitmap& bitmap) {
    std::vector<TColor> colours;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) colours.push_back(bitmap.GetPixel(x, y) & 0xFFFFFF);
    return colours;
}

inline std::unique_ptr<TBitmap> FilledBitmap(int width, int height, TColor colour) {
    auto bitmap = std::make_unique<TBitmap>(width, height, pf24bit);
    bitmap->Canvas().BrushColor = colour;
    bitmap->Canvas().FillRect(Rect(0, 0, width, height));
    return bitmap;
}

struct TProgressReport {
    TObject* Sender;
    TProgressStage Stage;
    int Percent;
    bool Redraw;
    std::string Message;
};

// Collects the progress reports of a graphic.
struct TProgressLog {
    std::vector<TProgressReport> Reports;
    TProgressEvent Handler() {
        return [this](TObject* sender, TProgressStage stage, uint8_t percent, bool redraw, const TRect&,
                      const std::string& message) {
            Reports.push_back({sender, stage, percent, redraw, message});
        };
    }
    std::vector<int> Percents(TProgressStage stage) const {
        std::vector<int> out;
        for (const auto& r : Reports)
            if (r.Stage == stage) out.push_back(r.Percent);
        return out;
    }
};

constexpr TColor Red = RGBColor(255, 0, 0);
constexpr TColor Green = RGBColor(0, 255, 0);
constexpr TColor Blue = RGBColor(0, 0, 255);
constexpr TColor Grey = RGBColor(128, 128, 128);

}  // namespace zandrel
