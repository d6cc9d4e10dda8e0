// One unused variable, on purpose: with warnings as errors, the probe library holding this file must
// not build.
#include "gif/GIFBytes.h"

int ProbeUnusedVariable(const uint8_t* bytes) {
    const uint16_t unused = GetU16(bytes);
    return bytes[0];
}
