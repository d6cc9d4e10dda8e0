#pragma once
// Little-endian integers read from bytes the caller has already checked are there.
#include <cstdint>

namespace zandrel {

inline uint32_t LoadU16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | (p[1] << 8)); }
inline uint32_t LoadU32(const uint8_t* p) { return LoadU16(p) | (LoadU16(p + 2) << 16); }

}  // namespace zandrel
