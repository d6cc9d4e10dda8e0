#pragma once
// What an animation shows, composed independently of the library's painter: every frame drawn over
// the screen as a browser draws it (transparent pixels leave the screen alone; disposal 2 clears the
// frame's rectangle, 3 puts back the picture from before the frame), then consecutive equal pictures
// merged with their delays added, since showing one picture twice in a row is showing it longer.
#include <cstdint>
#include <vector>

namespace zandrel {

constexpr uint32_t NothingDrawn = 0xFF000000u;  // a screen pixel no frame has drawn
constexpr uint32_t SeeThrough = 0xEE000000u;    // a frame's transparent pixel
constexpr uint32_t NoSuchColour = 0xDD000000u;  // an index past the end of its table

struct TTimelineFrame {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<uint32_t> Colours;  // 0xRRGGBB or SeeThrough, rows top to bottom
    int Disposal = 0;
    int Delay = 0;
};

struct TShownPicture {
    std::vector<uint32_t> Pixels;
    int Delay = 0;
    friend bool operator==(const TShownPicture&, const TShownPicture&) = default;
};

inline std::vector<TShownPicture> ComposeTimeline(int width, int height, const std::vector<TTimelineFrame>& frames) {
    std::vector<uint32_t> screen(static_cast<size_t>(width) * static_cast<size_t>(height), NothingDrawn);
    std::vector<TShownPicture> shown;
    const auto each = [&](const TTimelineFrame& f, auto&& visit) {
        for (int y = 0; y < f.Height; ++y)
            for (int x = 0; x < f.Width; ++x) {
                const int sx = f.Left + x, sy = f.Top + y;
                if (sx < width && sy < height)
                    visit(screen[static_cast<size_t>(sy) * static_cast<size_t>(width) + static_cast<size_t>(sx)],
                          f.Colours[static_cast<size_t>(y) * static_cast<size_t>(f.Width) + static_cast<size_t>(x)]);
            }
    };
    for (const TTimelineFrame& f : frames) {
        const std::vector<uint32_t> before = screen;
        each(f, [](uint32_t& s, uint32_t c) {
            if (c != SeeThrough) s = c;
        });
        if (!shown.empty() && shown.back().Pixels == screen)
            shown.back().Delay += f.Delay;
        else
            shown.push_back({screen, f.Delay});
        if (f.Disposal == 2) each(f, [](uint32_t& s, uint32_t) { s = NothingDrawn; });
        if (f.Disposal == 3) screen = before;
    }
    return shown;
}

}  // namespace zandrel
