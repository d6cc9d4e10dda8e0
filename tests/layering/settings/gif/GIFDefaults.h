#pragma once
// Two process-wide settings, as the library declares them.
#include <cstdint>

extern uint8_t GIFDefaultReductionMethod;
extern bool GIFPreload;
