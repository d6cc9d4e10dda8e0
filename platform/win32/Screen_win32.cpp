#include <windows.h>

#include "platform/Screen.h"

namespace zandrel {

int ScreenColorDepth() {
    HDC screen = GetDC(nullptr);
    if (!screen) return 0;
    const int depth = GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES);
    ReleaseDC(nullptr, screen);
    return depth;
}

TColor SystemWindowColor() { return static_cast<TColor>(GetSysColor(COLOR_WINDOW)) & 0xFFFFFF; }

}  // namespace zandrel
