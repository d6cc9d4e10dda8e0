/*
 * Wraps stream reads and moves so that running out of bytes raises one GIFException, except in
 * TryReadByte, which answers false.
 */
#include "gif/GIFBytes.h"

#include "gif/GIFException.h"
#include "platform/Streams.h"

namespace zandrel {

void RaisePrematureEnd() { throw GIFException("Premature end of data"); }

void ReadExact(TStream& stream, void* buffer, int64_t count) {
    if (count <= 0) return;
    if (stream.Read(buffer, count) != count) RaisePrematureEnd();
}

bool TryReadByte(TStream& stream, uint8_t& value) { return stream.Read(&value, 1) == 1; }

// A position past the end counts as 0 bytes left, not as a negative number.
int64_t BytesLeft(TStream& stream) {
    const int64_t left = stream.Size() - stream.Position();
    return left > 0 ? left : 0;
}

void SkipExact(TStream& stream, int64_t count) {
    if (count <= 0) return;
    // Checked before seeking, so a refused skip leaves the position unchanged.
    if (BytesLeft(stream) < count) RaisePrematureEnd();
    stream.Seek(count, TSeekOrigin::soCurrent);
}

void StepBack(TStream& stream) { stream.Seek(-1, TSeekOrigin::soCurrent); }

}  // namespace zandrel
