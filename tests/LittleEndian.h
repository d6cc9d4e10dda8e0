// Numbers appended to a byte vector low byte first, as BMP, ICO, EMF and GIF store them.
#pragma once
#include <cstdint>
#include <vector>

namespace zandrel {

inline void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

inline void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

}  // namespace zandrel
