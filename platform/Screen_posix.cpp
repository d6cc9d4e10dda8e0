#include "platform/Screen.h"

namespace zandrel {

// The headless builds draw only into bitmaps, which hold true colour.
int ScreenColorDepth() { return 0; }

TColor SystemWindowColor() { return clWhite; }

}  // namespace zandrel
