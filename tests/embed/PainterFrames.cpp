// Writes the animation painter's pictures with alpha of each GIF file given, for the tests of the C
// interface and the Python module to compare with: OUT/NAME.rgba holds every picture's RGBA bytes one
// after the other, and OUT/NAME.txt the width, height and number of pictures.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "frames/GIFImage.h"
#include "tests/frames/PainterPictures.h"

using namespace zandrel;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: painter_frames OUT FILE...\n";
        return 2;
    }
    const std::filesystem::path out = argv[1];
    std::filesystem::create_directories(out);
    for (int i = 2; i < argc; ++i) {
        const std::filesystem::path path = argv[i];
        try {
            TGIFImage document;
            document.LoadFromFile(path.string());
            const auto pictures = PainterPicturesWithAlpha(document);
            std::ofstream rgba(out / (path.stem().string() + ".rgba"), std::ios::binary);
            for (const auto& picture : pictures)
                rgba.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
            std::ofstream(out / (path.stem().string() + ".txt"))
                << document.Width() << ' ' << document.Height() << ' ' << pictures.size() << '\n';
        } catch (const std::exception& e) {
            std::cerr << path.string() << ": " << e.what() << '\n';
            return 1;
        }
    }
    return 0;
}
