#pragma once
// The fixed palettes colour reduction and rendering choose from. Each call makes a new palette.
#include "platform/Errors.h"
#include "platform/Palette.h"

namespace zandrel {

// The platform's flag for an entry that must not be merged with another of the same colour.
constexpr uint8_t PaletteNoCollapse = 4;

// 216 entries, i = 36r + 6g + b for levels 0 to 5 of 51 each: red varies slowest, blue fastest.
TPaletteHandle MakeWebCubePalette();
// 256 greys, entry i = (i, i, i).
TPaletteHandle MakeGray256Palette();
// Black at 0, white at 1.
TPaletteHandle MakeBlackWhitePalette();
// The greys 0, 128, 192 and 255.
TPaletteHandle MakeGray4Palette();
// The platform's halftone palette.
TPaletteHandle MakeHalftonePalette();

[[noreturn]] void RaiseGdiError();

// The handle itself, unless the platform could not make it: then the out-of-resources error.
template <class THandle>
THandle CheckGdiHandle(THandle handle) {
    if (!handle) RaiseGdiError();
    return handle;
}

}  // namespace zandrel
