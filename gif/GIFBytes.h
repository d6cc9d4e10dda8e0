#pragma once
// Bounds-checked access to the bytes of a GIF stream: every read of outside data goes through these,
// so a short file becomes "Premature end of data" and never a read past what the stream holds.
#include <cstdint>
#include <string>

namespace zandrel {

class TStream;

// Reads exactly count bytes or fails with GIFException "Premature end of data".
void ReadExact(TStream& stream, void* buffer, int64_t count);
// Reads one byte; answers false at the end of the stream.
bool TryReadByte(TStream& stream, uint8_t& value);
// Moves forward over count bytes, failing with "Premature end of data" when fewer remain.
void SkipExact(TStream& stream, int64_t count);
// Steps back one byte (after a byte has been peeked).
void StepBack(TStream& stream);
// Bytes between the position and the end.
int64_t BytesLeft(TStream& stream);

inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void PutU16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

[[noreturn]] void RaisePrematureEnd();

}  // namespace zandrel
