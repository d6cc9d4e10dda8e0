/*
 * Moves GIF bytes through buffers in both directions. The writer gathers bytes behind a reserved
 * length byte and sends a sub-block to its target when 255 are in or on a flush; it writes no
 * terminator. The read buffer serves reads and seeks from a window over its source and refills
 * when the window is used up. The block reader strips the size bytes again and remembers whether
 * it met the terminator.
 */
#include "gif/GIFStream.h"

#include <algorithm>
#include <cstring>

#include "platform/Errors.h"

namespace zandrel {

namespace {
// Being noreturn lets the refusing methods below end without a return value.
[[noreturn]] void InvalidOperation() { throw Exception("Invalid stream operation"); }
}  // namespace

int64_t TGIFStream::Read(void*, int64_t) { InvalidOperation(); }
int64_t TGIFStream::Write(const void*, int64_t) { InvalidOperation(); }
int64_t TGIFStream::Seek(int64_t, TSeekOrigin) { InvalidOperation(); }

// An exception leaving a destructor would end the process, so it stops here.
TGIFWriter::~TGIFWriter() {
    try {
        FlushBuffer();
    } catch (...) {}
}

int64_t TGIFWriter::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    int64_t left = count;
    while (left > 0) {
        // Takes what fits in the room left. 300 bytes into an empty buffer go as 255, which
        // flushes, and then 45, which wait for more data or a flush.
        const int64_t n = left < 256 - FBufferCount ? left : 256 - FBufferCount;
        std::memcpy(FBuffer + FBufferCount, bytes, size_t(n));
        FBufferCount += int32_t(n);
        bytes += n;
        left -= n;
        if (FBufferCount == 256) FlushBuffer();
    }
    return count;
}

void TGIFWriter::FlushBuffer() {
    // A count of 1 is the length byte alone. Writing it would put out a size of 0, which readers
    // take for the terminator.
    if (FBufferCount <= 1) return;
    FBuffer[0] = uint8_t(FBufferCount - 1);
    const int32_t count = FBufferCount;
    // Reset before the write: if the target throws, the destructor's flush finds nothing pending
    // and does not send the same sub-block again.
    FBufferCount = 1;
    FStream->WriteBuffer(FBuffer, count);
    if (OnProgress) OnProgress();
}

// The capacity is at least 1 even for an empty source. Members are set in the order the class
// declares them, so FSize must stay ahead of FCapacity, and FCapacity ahead of FBuffer.
TGIFReadBuffer::TGIFReadBuffer(TStream& source)
    : FSource(&source),
      FSize(source.Size()),
      FCapacity(size_t(std::clamp<int64_t>(FSize, 1, int64_t(Capacity)))),
      FStart(source.Position()),
      FBuffer(new uint8_t[FCapacity]) {}

void TGIFReadBuffer::Fill() {
    // Steps past the bytes just used up. After a seek out of the window FCount is 0, so the new
    // start stands.
    FStart += int64_t(FCount);
    FCount = 0;
    FAt = 0;
    if (FStart >= FSize) return;
    const int64_t want = FSize - FStart < int64_t(FCapacity) ? FSize - FStart : int64_t(FCapacity);
    // Set on each refill, since a seek here moves only FStart and leaves the source where it was.
    FSource->SetPosition(FStart);
    const int64_t got = FSource->Read(FBuffer.get(), want);
    if (got != want) throw EReadError("Stream read error");
    FCount = size_t(got);
}

int64_t TGIFReadBuffer::Read(void* buffer, int64_t count) {
    auto* target = static_cast<uint8_t*>(buffer);
    int64_t done = 0;
    while (done < count) {
        if (FAt == FCount) {
            Fill();
            // The end of the source gives a short count, not an error.
            if (FCount == 0) break;
        }
        const size_t n = size_t(count - done) < FCount - FAt ? size_t(count - done) : FCount - FAt;
        std::memcpy(target + done, FBuffer.get() + FAt, n);
        FAt += n;
        done += int64_t(n);
    }
    return done;
}

int64_t TGIFReadBuffer::Write(const void*, int64_t) { InvalidOperation(); }

int64_t TGIFReadBuffer::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t position = FStart + int64_t(FAt);
    int64_t base = 0;
    switch (origin) {
        case TSeekOrigin::soBeginning: base = 0; break;
        case TSeekOrigin::soCurrent: base = position; break;
        case TSeekOrigin::soEnd: base = FSize; break;
    }
    const int64_t target = base + offset;
    if (target < 0 || target > FSize) throw EStreamError("Stream seek position out of range");
    // The window's end counts as inside: FAt then equals FCount, and the next Read refills from
    // there.
    if (target >= FStart && target <= FStart + int64_t(FCount)) {
        FAt = size_t(target - FStart);
    } else {
        // Read afresh from there by the next Read.
        FStart = target;
        // Must be 0, or Fill would add the old count to the new start and skip bytes.
        FCount = 0;
        FAt = 0;
    }
    return target;
}

const TGIFWarnFunc TGIFBlockReader::NoWarnings;

int TGIFBlockReader::NextBlock(uint8_t* buffer) {
    if (!FStream) {
        // 600 raw bytes come out as 255, 255 and 90, and the call after that answers 0 as the
        // terminator would.
        const size_t size = FBytes.size() < 255 ? FBytes.size() : 255;
        if (size == 0) {
            FTerminatorSeen = true;
            return 0;
        }
        std::memcpy(buffer, FBytes.data(), size);
        FBytes = FBytes.subspan(size);
        return int(size);
    }
    uint8_t size;
    if (FStream->Read(&size, 1) != 1) return -1;
    if (size == 0) {
        FTerminatorSeen = true;
        return 0;
    }
    const int64_t got = FStream->Read(buffer, size);
    if (got < size) {
        if (FWarn) FWarn("Premature end of data");
        return int(got);
    }
    return size;
}

void TGIFBlockReader::SkipRest() {
    if (!FStream) {
        FBytes = {};
        FTerminatorSeen = true;
        return;
    }
    uint8_t scratch[255];
    // Once the terminator has been read, the next byte belongs to whatever follows the block, so
    // nothing more may be taken. A stream that ends early returns with the flag still false.
    while (!FTerminatorSeen) {
        uint8_t size;
        if (FStream->Read(&size, 1) != 1) return;
        if (size == 0) {
            FTerminatorSeen = true;
            return;
        }
        if (FStream->Read(scratch, size) != size) return;
    }
}

}  // namespace zandrel
