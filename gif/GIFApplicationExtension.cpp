/*
 * Reads and writes application extensions, choosing the class by identifier. The resolver looks at
 * the size and identifier to pick a class; the chosen object's LoadFromStream then reads the same
 * bytes again from the header on. The base class handles header and identifier and leaves the
 * sub-blocks to ReadAppData and WriteAppData, which also consume and write the zero byte that ends
 * them.
 */
#include "gif/GIFApplicationExtension.h"

#include <cstring>

#include "gif/GIFBytes.h"
#include "gif/GIFException.h"

namespace {

constexpr int AppIdentSize = 11;
// An identifier block of 10 bytes is a known writer's fault; such blocks are kept as raw data.
constexpr int ShortAppIdentSize = 10;

// Leaves the stream wherever its reading stopped, so the position must be restored before the
// extension is loaded. Null means that the stream ended before the size byte or inside a 10-byte
// identifier.
const TGIFExtensionClass* ResolveApplication(TStream& stream) {
    uint8_t size;
    if (!TryReadByte(stream, size)) return nullptr;
    uint8_t ident[AppIdentSize];
    if (size == ShortAppIdentSize)
        return stream.Read(ident, ShortAppIdentSize) == ShortAppIdentSize ? &TGIFUnknownAppExtension::Class : nullptr;
    if (size == AppIdentSize && stream.Read(ident, AppIdentSize) == AppIdentSize) {
        const TGIFExtensionClass* registered = FindAppExtensionClass(ident);
        return registered ? registered : &TGIFUnknownAppExtension::Class;
    }
    // Other sizes, and identifiers cut short, are read as unregistered data: their reading then
    // refuses a block that is too small, and keeps the sub-blocks of a larger one.
    return &TGIFUnknownAppExtension::Class;
}

}  // namespace

// The base class is abstract, so its entry has a resolver in place of a creator.
const TGIFExtensionClass TGIFApplicationExtension::Class = {"TGIFApplicationExtension", nullptr, ResolveApplication};

const TGIFExtensionClass TGIFUnknownAppExtension::Class = {"TGIFUnknownAppExtension",
                                                           [](TGIFSubImage* frame) -> std::unique_ptr<TGIFExtension> {
                                                               return std::make_unique<TGIFUnknownAppExtension>(frame);
                                                           },
                                                           nullptr};

const TGIFExtensionClass TGIFAppExtNSLoop::Class = {
    "TGIFAppExtNSLoop",
    [](TGIFSubImage* frame) -> std::unique_ptr<TGIFExtension> { return std::make_unique<TGIFAppExtNSLoop>(frame); },
    nullptr};

// The size written is 11 whatever was read, so a block that came in with size 10 goes out in the
// regular form.
void TGIFApplicationExtension::SaveToStream(TStream& stream) {
    WriteHeader(stream);
    stream.WriteByte(AppIdentSize);
    stream.WriteBuffer(AppIdent.data(), AppIdentSize);
    WriteAppData(stream);
}

void TGIFApplicationExtension::LoadFromStream(TStream& stream) {
    ReadHeader(stream);
    uint8_t size;
    if (!TryReadByte(stream, size)) RaisePrematureEnd();
    if (size < AppIdentSize && size != ShortAppIdentSize)
        throw GIFException("Unsupported Application Extension block size");
    ReadExact(stream, AppIdent.data(), AppIdentSize);
    // With size 10 the eleventh byte read was really the first sub-block's size. Stepping back
    // lets ReadAppData find it again; otherwise it would take a data byte for a size.
    if (size == ShortAppIdentSize)
        StepBack(stream);
    else
        SkipExact(stream, size - AppIdentSize);
    ReadAppData(stream);
}

// No block may be empty: its size byte of 0 would end the list early for a reader.
void TGIFUnknownAppExtension::WriteAppData(TStream& stream) {
    for (const TGIFBlock& block : RawBlocks) {
        stream.WriteByte(block.Size());
        stream.WriteBuffer(block.Data.data(), block.Size());
    }
    stream.WriteByte(0);
}

void TGIFUnknownAppExtension::ReadAppData(TStream& stream) {
    RawBlocks.clear();
    uint8_t size;
    // A stream that ends where a size byte is due counts as terminated, just as a zero byte does.
    while (TryReadByte(stream, size) && size != 0) {
        TGIFBlock block;
        block.Data.resize(size);
        ReadExact(stream, block.Data.data(), size);
        RawBlocks.push_back(std::move(block));
    }
}

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFSubImage* frame) : TGIFApplicationExtension(frame) {
    std::memcpy(AppIdent.data(), "NETSCAPE2.0", AppIdentSize);
}

void TGIFAppExtNSLoop::WriteAppData(TStream& stream) {
    // The sub-block size 3 covers the id and the count, low byte first: a LoopCount of 300 is
    // written as 3, 1, 44, 1.
    const uint8_t loop[4] = {3, 1, static_cast<uint8_t>(LoopCount), static_cast<uint8_t>(LoopCount >> 8)};
    stream.WriteBuffer(loop, sizeof loop);
    // A buffering size of 0 is the same as none, so a sub-block read with that value is not
    // written back.
    if (BufferingSize != 0) {
        const uint8_t buffering[6] = {5,
                                      2,
                                      static_cast<uint8_t>(BufferingSize),
                                      static_cast<uint8_t>(BufferingSize >> 8),
                                      static_cast<uint8_t>(BufferingSize >> 16),
                                      static_cast<uint8_t>(BufferingSize >> 24)};
        stream.WriteBuffer(buffering, sizeof buffering);
    }
    stream.WriteByte(0);
}

// Neither field is reset first: a value whose sub-block is missing keeps what it had, and of
// repeated sub-blocks the last one wins.
void TGIFAppExtNSLoop::ReadAppData(TStream& stream) {
    constexpr uint8_t LoopBlock = 1;
    constexpr uint8_t BufferingBlock = 2;
    uint8_t size;
    while (TryReadByte(stream, size) && size != 0) {
        uint8_t id;
        // The id is part of the sub-block's size, hence the checks for 3 and 5 and the skip of
        // size - 1 for other ids.
        ReadExact(stream, &id, 1);
        if ((id & 7) == LoopBlock) {
            if (size < 3) throw GIFException("Invalid GIF data");
            uint8_t count[2];
            ReadExact(stream, count, 2);
            LoopCount = GetU16(count);
            // Skips surplus bytes so that the next read meets a size byte: a loop block of size 5
            // has 2 left over.
            SkipExact(stream, size - 3);
        } else if ((id & 7) == BufferingBlock) {
            if (size < 5) throw GIFException("Invalid GIF data");
            uint8_t buffering[4];
            ReadExact(stream, buffering, 4);
            // Each byte is widened before shifting, because a top byte of 128 or more shifted by
            // 24 does not fit a signed int.
            BufferingSize = static_cast<uint32_t>(buffering[0]) | (static_cast<uint32_t>(buffering[1]) << 8) |
                            (static_cast<uint32_t>(buffering[2]) << 16) | (static_cast<uint32_t>(buffering[3]) << 24);
            SkipExact(stream, size - 5);
        } else {
            SkipExact(stream, size - 1);
        }
    }
}
