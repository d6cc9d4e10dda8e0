#pragma once
// What the program knows of the screen it draws on.
#include "platform/Types.h"

namespace zandrel {

// Bits per pixel times colour planes of the screen; 0 when there is no screen to ask (the command line
// and tests on Linux, or a Windows session without a display).
int ScreenColorDepth();

// A screen of at most 256 colours, which shows pictures through a palette.
inline bool IsPaletteDisplay(int colorDepth) { return colorDepth > 0 && colorDepth <= 8; }

// The colour the system paints the inside of windows with: the user's setting on Windows, white
// where there is no desktop to ask.
TColor SystemWindowColor();

}  // namespace zandrel
