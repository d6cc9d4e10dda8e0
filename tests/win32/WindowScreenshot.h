#pragma once
// What the screen shows of a window, frame included, as a 24-bit BMP file: the tests keep such
// pictures as build artefacts (the README's pictures are made from them).
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace zandrel {

struct TWindowScreenshot {
    int Width = 0, Height = 0;
    // Rows bottom to top, each rounded up to four bytes, blue, green, red.
    std::vector<uint8_t> Pixels;

    size_t Stride() const { return (static_cast<size_t>(Width) * 3 + 3) & ~size_t{3}; }
    // The colour at (x, y) counted from the top, as red << 16 | green << 8 | blue.
    uint32_t At(int x, int y) const {
        const uint8_t* p = Pixels.data() + static_cast<size_t>(Height - 1 - y) * Stride() + static_cast<size_t>(x) * 3;
        return p[0] | p[1] << 8 | p[2] << 16;
    }
    void SaveAsBmp(const std::filesystem::path& file) const {
        BITMAPINFOHEADER info = {};
        info.biSize = sizeof info;
        info.biWidth = Width;
        info.biHeight = Height;
        info.biPlanes = 1;
        info.biBitCount = 24;
        BITMAPFILEHEADER header = {};
        header.bfType = 0x4D42;
        header.bfOffBits = sizeof header + sizeof info;
        header.bfSize = header.bfOffBits + static_cast<DWORD>(Pixels.size());
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(&header), sizeof header);
        out.write(reinterpret_cast<const char*>(&info), sizeof info);
        out.write(reinterpret_cast<const char*>(Pixels.data()), static_cast<std::streamsize>(Pixels.size()));
    }
};

inline TWindowScreenshot CaptureWindow(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    TWindowScreenshot shot;
    shot.Width = r.right - r.left;
    shot.Height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = shot.Width;
    info.bmiHeader.biHeight = shot.Height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (dib) {
        HGDIOBJ old = SelectObject(memory, dib);
        BitBlt(memory, 0, 0, shot.Width, shot.Height, screen, r.left, r.top, SRCCOPY);
        GdiFlush();
        shot.Pixels.resize(shot.Stride() * static_cast<size_t>(shot.Height));
        std::memcpy(shot.Pixels.data(), bits, shot.Pixels.size());
        SelectObject(memory, old);
        DeleteObject(dib);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return shot;
}

}  // namespace zandrel
