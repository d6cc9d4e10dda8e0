// The header GDI needs to take or give a 24-bit bitmap's rows as the platform bitmap keeps them.
#pragma once
#include <windows.h>

namespace zandrel {

inline BITMAPINFO TopDownRGB24Info(int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // rows top to bottom
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace zandrel
