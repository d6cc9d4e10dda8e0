// A small program on the installed Zandrel library.
//   gifframes FILE.gif           prints the logical screen and every frame of a GIF file
//   gifframes IN.bmp OUT.gif     writes a BMP file as a GIF
#include <cstdio>
#include <exception>
#include <string>

#include "colour/ColorReduction.h"
#include "frames/GIFImage.h"
#include "gif/GIFGraphicControlExtension.h"
#include "platform/Bitmap.h"

namespace zandrel {

namespace {

void PrintFrames(const std::string& path) {
    TGIFImage document;
    document.WarningHandler = [&](TObject*, int, const std::string& message) {
        std::fprintf(stderr, "%s: warning: %s\n", path.c_str(), message.c_str());
    };
    document.LoadFromFile(path);
    std::printf("%s: %d x %d, %d frame(s)\n", path.c_str(), document.Width(), document.Height(),
                document.Images().Count());
    for (int i = 0; i < document.Images().Count(); ++i) {
        const TGIFSubImage* frame = document.Images().Frame(i);
        std::printf("  frame %d: %u x %u at (%u, %u)", i, frame->Width(), frame->Height(), frame->Left(), frame->Top());
        if (const TGIFGraphicControlExtension* control = frame->ControlExtension())
            std::printf(", delay %u/100 s", control->DelayTime());
        if (frame->Interlaced()) std::printf(", interlaced");
        std::printf("\n");
    }
}

void BitmapToGif(const std::string& input, const std::string& output) {
    TBitmap bitmap;
    bitmap.LoadFromFile(input);
    TGIFImage document;
    // More than 256 colours are reduced to an octree palette framed by the system colours.
    document.ReductionMethod = static_cast<uint8_t>(TReductionMethod::OctreeWithSystemColors);
    document.Assign(&bitmap);
    document.OptimizeColorMaps();
    document.SaveToFile(output);
    std::printf("%s: %d x %d written as %s\n", input.c_str(), document.Width(), document.Height(), output.c_str());
}

}  // namespace

}  // namespace zandrel

using namespace zandrel;

int main(int argc, char** argv) {
    try {
        if (argc == 2) {
            PrintFrames(argv[1]);
        } else if (argc == 3) {
            BitmapToGif(argv[1], argv[2]);
        } else {
            std::fprintf(stderr, "usage: gifframes FILE.gif\n       gifframes IN.bmp OUT.gif\n");
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "gifframes: %s\n", e.what());
        return 1;
    }
    return 0;
}
