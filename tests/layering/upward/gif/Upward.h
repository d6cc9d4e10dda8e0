#pragma once
// A document-model header that reaches up into the rendering folder and a platform backend, tests for
// the system and keeps per-thread state: the layering check must refuse all four.
#include "frames/FrameBitmap.h"
#include "gif/GIFItem.h"
#include "platform/win32/FormsWin32.h"
#ifdef _WIN32
#endif

namespace zandrel {

thread_local int SpareCount;

}  // namespace zandrel
