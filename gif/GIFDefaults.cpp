#include "gif/GIFDefaults.h"

#include <cstddef>
#include <cstdint>

#include "platform/Screen.h"

namespace zandrel {

uint16_t GIFDefaultDisplayOptions = goRunInThread | goUseTransparency | goPlayAnimation | goRepeatAnimation |
                                    goDitherOutput | goDitherOnlyOnPaletteDisplays;
uint8_t GIFDefaultReductionMethod = 6;
int32_t GIFDefaultReductionBitCount = 8;
uint8_t GIFDefaultDitherStyle = 0;
uint8_t GIFDefaultDataEncoding = 0;
uint8_t GIFDefaultPainterPriority = 3;
int32_t GIFDefaultPlaybackSpeed = 100;

bool GIFPreload = false;
bool GIFOptimizeOnStream = false;
// Asked once at start-up, as a display's depth rarely changes while a program runs.
bool GIFPaletteDisplay = IsPaletteDisplay(ScreenColorDepth());
// What the address space can hold in one block: every GIF frame on a 64-bit build, and on a 32-bit
// build everything but frames of more than 2 GiB.
uint64_t GIFMaxPixelStoreSize = static_cast<uint64_t>(PTRDIFF_MAX);

}  // namespace zandrel
