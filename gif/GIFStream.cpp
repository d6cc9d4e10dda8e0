#include "gif/GIFStream.h"

#include <cstring>

#include "platform/Errors.h"

namespace {
[[noreturn]] void InvalidOperation() { throw Exception("Invalid stream operation"); }
}  // namespace

int64_t TGIFStream::Read(void*, int64_t) { InvalidOperation(); }
int64_t TGIFStream::Write(const void*, int64_t) { InvalidOperation(); }
int64_t TGIFStream::Seek(int64_t, TSeekOrigin) { InvalidOperation(); }

TGIFWriter::~TGIFWriter() {
    try {
        FlushBuffer();
    } catch (...) {
    }
}

int64_t TGIFWriter::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    int64_t left = count;
    while (left > 0) {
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
    if (FBufferCount <= 1) return;
    FBuffer[0] = uint8_t(FBufferCount - 1);
    const int32_t count = FBufferCount;
    FBufferCount = 1;
    FStream->WriteBuffer(FBuffer, count);
    if (OnProgress) OnProgress();
}

const TGIFWarnFunc TGIFBlockReader::NoWarnings;

int TGIFBlockReader::NextBlock(uint8_t* buffer) {
    if (!FStream) {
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
