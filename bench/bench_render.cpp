// Frame rendering and bitmap import at photograph size: a 4000 x 3000 frame rendered plainly (without
// and with a transparency mask) and dithered, and a 24-bit bitmap of that size imported into a frame
// with the converter's reduction (octree with system colours) and with the 216-colour cube.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "bench/BenchPictures.h"
#include "colour/ColorReduction.h"
#include "frames/GIFImage.h"
#include "gif/GIFDefaults.h"
#include "platform/Bitmap.h"

namespace zandrel {

namespace {

constexpr int Width = 4000, Height = 3000, Runs = 3;
constexpr double Megapixels = Width * static_cast<double>(Height) / 1e6;

// The best of a few runs, in seconds; prepare runs untimed before each.
double Best(const std::function<void()>& prepare, const std::function<void()>& run) {
    double best = 1e30;
    for (int i = 0; i < Runs; ++i) {
        prepare();
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void Report(const char* what, double seconds) {
    std::printf("%-48s %8.1f ms %8.1f Mpx/s\n", what, seconds * 1e3, Megapixels / seconds);
}

}  // namespace

}  // namespace zandrel

using namespace zandrel;

int main() {
    GIFPaletteDisplay = false;
    std::printf("%d x %d pixels (%.1f Mpx), best of %d runs\n", Width, Height, Megapixels, Runs);

    // A frame of 200 colours with a sprinkling of index 7 for the masked rendering.
    TGIFImage document;
    document.DisplayOptions &= static_cast<uint16_t>(~goDitherOutput);
    auto owned = std::make_unique<TGIFSubImage>(&document);
    owned->ChangeGeometry(0, 0, Width, Height);
    for (int c = 0; c < 200; ++c)
        owned->LocalColorTable().Add(
            RGBColor(static_cast<uint8_t>(c), static_cast<uint8_t>(255 - c), static_cast<uint8_t>(c * 7)));
    uint8_t* pixels = owned->Pixels();
    for (size_t i = 0; i < owned->DataSize(); ++i) pixels[i] = static_cast<uint8_t>((i / 97 + i % 13) % 200);
    TGIFSubImage* frame = document.AddFrame(std::move(owned));

    Report("render plain", Best([&] { frame->ReleaseBitmap(); }, [&] { frame->Bitmap(); }));

    auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
    control->SetTransparencyFlag(true);
    control->SetTransparentIndex(7);
    frame->Extensions().Add(std::move(control));
    Report("render plain with mask", Best(
                                         [&] {
                                             frame->ReleaseBitmap();
                                             frame->ReleaseMask();
                                         },
                                         [&] { frame->Bitmap(); }));

    document.DisplayOptions =
        static_cast<uint16_t>((document.DisplayOptions | goDitherOutput) & ~goDitherOnlyOnPaletteDisplays);
    Report("render dithered (216 colours) with mask", Best(
                                                          [&] {
                                                              frame->ReleaseBitmap();
                                                              frame->ReleaseMask();
                                                              frame->SetPalette(nullptr);
                                                          },
                                                          [&] { frame->Bitmap(); }));

    const std::unique_ptr<TBitmap> photo = MakePhoto(Width, Height);
    for (auto [method, name] :
         {std::pair{TReductionMethod::OctreeWithSystemColors, "import 24-bit, octree with system colours"},
          std::pair{TReductionMethod::WebCube216, "import 24-bit, 216-colour cube"}}) {
        TGIFImage target;
        target.ReductionMethod = static_cast<uint8_t>(method);
        Report(name, Best([&] { target.Reset(); }, [&] { target.Assign(photo.get()); }));
    }
    return 0;
}
