// One unused variable, on purpose, added to a copy of a GIF library file: with warnings as errors,
// that copy must not build.
#include "gif/GIFBytes.h"

namespace zandrel {

int ProbeUnusedVariable(const uint8_t* bytes) {
    const uint16_t unused = GetU16(bytes);
    return bytes[0];
}

}  // namespace zandrel
