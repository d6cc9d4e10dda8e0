#pragma once
// What stands between the image-data coders and the file: a write-only stream that refuses reads and
// seeks, the buffered writer that cuts what it is given into data sub-blocks, and the block reader
// that joins them up again for the decoder.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "gif/LZWDecoder.h"
#include "platform/Streams.h"

namespace zandrel {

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

// A read-only view of a stream through a buffer of its own: the reader's many small reads and
// one-byte steps back then cost no call into a file each, and a file is read without holding all of
// it. Positions and sizes are the source's; a position outside it is refused as a memory stream
// refuses it, and a source that gives fewer bytes than its size promises fails with "Stream read error".
class TGIFReadBuffer : public TStream {
public:
    explicit TGIFReadBuffer(TStream& source);
    const char* ClassName() const override { return "TGIFReadBuffer"; }

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return FSize; }

private:
    static constexpr size_t Capacity = 64 * 1024;
    void Fill();

    TStream* FSource;  // not owned
    int64_t FSize;
    size_t FCapacity;    // Capacity, or less for a smaller source: a small file touches no more memory
    int64_t FStart = 0;  // source position of the buffer's first byte
    size_t FCount = 0;   // bytes in the buffer
    size_t FAt = 0;      // read position in the buffer
    std::unique_ptr<uint8_t[]> FBuffer;
};

// Reads the data sub-blocks of one block in turn, so that a decoder sees the bytes and not the framing.
class TGIFBlockReader {
public:
    TGIFBlockReader(TStream& source, const TGIFWarnFunc& warn) : FStream(&source), FWarn(warn) {}
    // Bytes without framing, such as raw LZW data, served as sub-blocks of 255 bytes and a terminator.
    explicit TGIFBlockReader(std::span<const uint8_t> bytes) : FBytes(bytes), FWarn(NoWarnings) {}

    // Reads the next sub-block into buffer (room for 255 bytes) and answers its size: 0 for the
    // terminator, -1 when the stream ends before a size byte. A sub-block the stream cuts short warns
    // "Premature end of data" and gives the bytes there are.
    int NextBlock(uint8_t* buffer);
    bool TerminatorSeen() const { return FTerminatorSeen; }
    // Passes over the sub-blocks left, up to and including the terminator or the end of the stream.
    void SkipRest();

private:
    static const TGIFWarnFunc NoWarnings;

    TStream* FStream = nullptr;  // not owned; none when reading bytes
    std::span<const uint8_t> FBytes;
    const TGIFWarnFunc& FWarn;
    bool FTerminatorSeen = false;
};

}  // namespace zandrel
