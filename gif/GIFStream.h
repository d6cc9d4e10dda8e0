#pragma once
// Streams that stand between an encoder and the file: a write-only stream that refuses reads and
// seeks, and the buffered writer that cuts what it is given into data sub-blocks.
#include <cstdint>
#include <functional>

#include "gif/LZWDecoder.h"
#include "platform/Streams.h"

using TGIFProgressFunc = std::function<void()>;

class TGIFStream : public TStream {
public:
    explicit TGIFStream(TStream& target) : FStream(&target) {}
    const char* ClassName() const override { return "TGIFStream"; }

    // Image data is written front to back once; reading and moving about make no sense on it.
    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;

    TGIFWarnFunc OnWarning;
    TGIFProgressFunc OnProgress;  // called after each sub-block written, when set

protected:
    TStream* FStream;  // not owned
    uint8_t FBuffer[256];
    int32_t FBufferCount = 1;  // bytes in use, the length byte included
};

class TGIFWriter : public TGIFStream {
public:
    explicit TGIFWriter(TStream& target) : TGIFStream(target) {}
    // Writes out pending data (a last, shorter sub-block). An error of the target here is lost:
    // callers that need to see it call FlushBuffer first.
    ~TGIFWriter() override;
    const char* ClassName() const override { return "TGIFWriter"; }

    int64_t Write(const void* buffer, int64_t count) override;
    // The one-byte write of the encoders' inner loops, without the virtual call.
    void PutByte(uint8_t b) {
        FBuffer[FBufferCount++] = b;
        if (FBufferCount == 256) FlushBuffer();
    }
    // Writes the collected bytes as one sub-block; nothing when none are pending (data is pending
    // exactly when the buffer holds bytes, so the tail of a long write is never lost).
    void FlushBuffer();
};
