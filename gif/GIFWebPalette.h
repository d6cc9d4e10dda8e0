#pragma once
// The 216-colour palette of 6 levels (0, 51, ..., 255) of red, green and blue, red varying slowest.
#include "platform/Palette.h"

TPaletteHandle CreateWebCubePalette();
