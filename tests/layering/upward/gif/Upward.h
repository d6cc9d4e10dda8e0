#pragma once
// A document-model header that reaches up into the rendering folder and a platform backend, and tests
// for the system: the layering check must refuse all three.
#include "frames/FrameBitmap.h"
#include "gif/GIFItem.h"
#include "platform/win32/FormsWin32.h"
#ifdef _WIN32
#endif
