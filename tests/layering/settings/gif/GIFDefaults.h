#pragma once
// Two process-wide settings, as the library declares them.
#include <cstdint>

namespace zandrel {

extern uint8_t GIFDefaultReductionMethod;
extern bool GIFPreload;

}  // namespace zandrel
