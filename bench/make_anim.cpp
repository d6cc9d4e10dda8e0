// Writes the animations the reading benchmark times, the same bytes on every run:
//   make_anim delta FRAMES OUT.gif   a 472 x 298 screen: one full first frame, then small frames with
//                                    transparency that change a patch of it (emoticon-style)
//   make_anim full FRAMES OUT.gif    480 x 360 frames, each covering the whole screen
//   make_anim small FRAMES OUT.gif   30 x 20 frames, each covering the whole screen (an icon-sized
//                                    animation, where the fixed costs of each frame show)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "frames/GIFImage.h"

namespace zandrel {

namespace {

// A small generator of our own, so that the files do not depend on a library's random numbers.
struct TNoise {
    uint32_t State;
    uint32_t Next() {
        State = State * 1664525u + 1013904223u;
        return State >> 24;
    }
};

TGIFSubImage* AddFrame(TGIFImage& document, int left, int top, int width, int height, int delay, int transparent) {
    auto frame = std::make_unique<TGIFSubImage>(&document);
    frame->ChangeGeometry(uint16_t(left), uint16_t(top), uint16_t(width), uint16_t(height));
    auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
    control->SetDisposalMethod(1);
    control->SetDelayTime(uint16_t(delay));
    if (transparent >= 0) {
        control->SetTransparencyFlag(true);
        control->SetTransparentIndex(transparent);
    }
    frame->Extensions().Add(std::move(control));
    return document.AddFrame(std::move(frame));
}

void AddLoop(TGIFSubImage* frame) {
    auto loop = std::make_unique<TGIFAppExtNSLoop>(frame);
    frame->Extensions().Insert(0, std::move(loop));
}

// Drawn as emoticons are: flat colours, a few shapes with soft edges, a little dither.
void Delta(TGIFImage& document, int frames) {
    constexpr int W = 472, H = 298, PatchW = 100, PatchH = 90;
    TNoise noise{24};
    TGIFSubImage* first = AddFrame(document, 0, 0, W, H, 8, -1);
    AddLoop(first);
    uint8_t* p = first->Pixels();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const int dx = x - W / 2, dy = y - H / 2, d = dx * dx + dy * dy;
            int c = (y / 16) * 3 + x / 40;
            if (d < 120 * 120) c = 200;
            if (d >= 114 * 114 && d < 120 * 120) c = 201 + int(noise.Next() & 3);
            if (noise.Next() < 6) c += 1;
            p[y * W + x] = uint8_t(c);
        }
    for (int i = 1; i < frames; ++i) {
        const int left = (i * 37) % (W - PatchW), top = (i * 23) % (H - PatchH);
        const int radius = 20 + (i * 7) % 24;
        TGIFSubImage* frame = AddFrame(document, left, top, PatchW, PatchH, 8, 255);
        uint8_t* q = frame->Pixels();
        for (int y = 0; y < PatchH; ++y)
            for (int x = 0; x < PatchW; ++x) {
                const int dx = x - PatchW / 2, dy = y - PatchH / 2, d = dx * dx + dy * dy;
                // Outside the shape the frame leaves the picture as it was: the transparent index.
                int c = 255;
                if (d < radius * radius) c = 150 + i % 5;
                if (d >= (radius - 3) * (radius - 3) && d < radius * radius) c = 160 + int(noise.Next() & 7);
                if (d < radius * radius && noise.Next() < 10) c = 170 + int(noise.Next() & 15);
                q[y * PatchW + x] = uint8_t(c);
            }
    }
}

void Full(TGIFImage& document, int frames, int W, int H) {
    TNoise noise{7};
    for (int i = 0; i < frames; ++i) {
        TGIFSubImage* frame = AddFrame(document, 0, 0, W, H, 4, -1);
        if (i == 0) AddLoop(frame);
        uint8_t* p = frame->Pixels();
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                p[y * W + x] = uint8_t(
                    ((x + 3 * i) / 16 * 9 + (y + 2 * i) / 12 * 4 + ((x & 3) == 0 ? noise.Next() & 1 : 0)) % 256);
    }
}

}  // namespace

}  // namespace zandrel

using namespace zandrel;

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_anim delta|full|small FRAMES OUT.gif\n");
        return 2;
    }
    const std::string kind = argv[1];
    const int frames = std::atoi(argv[2]);
    if ((kind != "delta" && kind != "full" && kind != "small") || frames < 1 || frames > 65535) {
        std::fprintf(stderr, "make_anim: bad arguments\n");
        return 2;
    }
    TGIFImage document;
    for (int i = 0; i < 256; ++i)
        document.GlobalColorTable().Add(
            TColor(uint32_t((i * 97) & 255) | uint32_t((i * 53) & 255) << 8 | uint32_t((255 - i) & 255) << 16));
    if (kind == "delta")
        Delta(document, frames);
    else if (kind == "full")
        Full(document, frames, 480, 360);
    else
        Full(document, frames, 30, 20);
    document.SaveToFile(argv[3]);
    return 0;
}
