/*
 * Reads and writes GIF application extensions, an identifier block followed by data sub-blocks.
 * ResolveApplication looks at the identifier to pick a class, then LoadFromStream reads the
 * identifier again into the chosen object and leaves the sub-blocks to that class's ReadAppData;
 * SaveToStream mirrors this through WriteAppData. The raw class keeps each sub-block byte for
 * byte, while the loop class keeps just a loop count and a buffering size. LoopBlocksAreWhole
 * links the two: a loop extension with a block too short for its number resolves to the raw class.
 */
#include "gif/GIFApplicationExtension.h"

#include <algorithm>
#include <cstring>

#include "gif/GIFBytes.h"
#include "gif/GIFException.h"
#include "gif/GIFReadOptions.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {

constexpr int AppIdentSize = 11;
// An identifier block of 10 bytes is a known writer's fault; such blocks are kept as raw data.
constexpr int ShortAppIdentSize = 10;

// Moves the stream past what it inspects and does not put it back. A null result means the data
// ended before the size byte or inside a 10-byte identifier.
const TGIFExtensionClass* ResolveApplication(TStream& stream) {
    uint8_t size;
    if (!TryReadByte(stream, size)) return nullptr;
    uint8_t ident[AppIdentSize];
    if (size == ShortAppIdentSize)
        return stream.Read(ident, ShortAppIdentSize) == ShortAppIdentSize ? &TGIFUnknownAppExtension::Class : nullptr;
    if (size == AppIdentSize && stream.Read(ident, AppIdentSize) == AppIdentSize) {
        const TGIFExtensionClass* registered = FindAppExtensionClass(ident);
        // TGIFAppExtNSLoop::ReadAppData throws on a loop or buffering block that is too short, so
        // such data goes to the raw class, which takes any sizes.
        if (registered == &TGIFAppExtNSLoop::Class && !LoopBlocksAreWhole(stream)) registered = nullptr;
        return registered ? registered : &TGIFUnknownAppExtension::Class;
    }
    // Other sizes, and identifiers cut short, are read as unregistered data, byte for byte: an
    // identifier block that claims 50 bytes written back with the usual 11 would read as a
    // different block, and the bytes after it as sub-blocks. A block cut short fails in its reading.
    return &TGIFUnknownAppExtension::Class;
}

}  // namespace

// The base entry has a resolver and no factory; the concrete classes below have the reverse.
const TGIFExtensionClass TGIFApplicationExtension::Class = {"TGIFApplicationExtension", nullptr, ResolveApplication};

const TGIFExtensionClass TGIFUnknownAppExtension::Class = {
    "TGIFUnknownAppExtension",
    [](TGIFFrame* frame) -> std::unique_ptr<TGIFExtension> { return std::make_unique<TGIFUnknownAppExtension>(frame); },
    nullptr};

const TGIFExtensionClass TGIFAppExtNSLoop::Class = {
    "TGIFAppExtNSLoop",
    [](TGIFFrame* frame) -> std::unique_ptr<TGIFExtension> { return std::make_unique<TGIFAppExtNSLoop>(frame); },
    nullptr};

void TGIFApplicationExtension::SaveToStream(TStream& stream) {
    WriteHeader(stream);
    stream.WriteByte(IdentSize);
    // A block of size 0 ended the extension where the identifier would be.
    if (IdentSize == 0) return;
    // With IdentSize 50, 11 bytes come from AppIdent and the other 39 from IdentExtra; with 4,
    // just the first 4 of AppIdent are written.
    stream.WriteBuffer(AppIdent.data(), std::min<int>(IdentSize, AppIdentSize));
    if (IdentSize > AppIdentSize) {
        // Kept as read; an extension whose extra bytes were changed still says how many follow.
        IdentExtra.resize(IdentSize - AppIdentSize);
        stream.WriteBuffer(IdentExtra.data(), static_cast<int64_t>(IdentExtra.size()));
    }
    WriteAppData(stream);
}

void TGIFApplicationExtension::LoadFromStream(TStream& stream) {
    ReadHeader(stream);
    uint8_t size;
    if (!TryReadByte(stream, size)) RaisePrematureEnd();
    // Clearing first leaves zeros after a short identifier and nothing from an earlier load.
    AppIdent.fill(0);
    IdentExtra.clear();
    IdentSize = size;
    const TGIFReadQuirks& quirks = ReadOptionsOf(FDocument).Quirks;
    if (size < AppIdentSize && !quirks.ShortApplicationIdentifier)
        throw GIFException("Unsupported Application Extension block size");
    if (size == 0) return;
    if (size == ShortAppIdentSize) {
        // Reads one byte beyond the 10-byte identifier, already part of the sub-blocks, hence the
        // step back before ReadAppData. That byte stays in AppIdent[10], but saving writes only
        // IdentSize bytes, so it is not written twice.
        ReadExact(stream, AppIdent.data(), AppIdentSize);
        StepBack(stream);
    } else {
        ReadExact(stream, AppIdent.data(), std::min<int>(size, AppIdentSize));
        if (size > AppIdentSize) {
            IdentExtra.resize(size - AppIdentSize);
            ReadExact(stream, IdentExtra.data(), static_cast<int64_t>(IdentExtra.size()));
        }
    }
    // A loop block too short for its numbers was resolved as unregistered data.
    if (!quirks.ShortLoopBlock && size == AppIdentSize &&
        FindAppExtensionClass(AppIdent.data()) == &TGIFAppExtNSLoop::Class) {
        // The check walks over the sub-blocks, so the position must be restored or ReadAppData
        // would start after them.
        const int64_t data = stream.Position();
        const bool whole = LoopBlocksAreWhole(stream);
        stream.SetPosition(data);
        if (!whole) throw GIFException("Invalid GIF data");
    }
    ReadAppData(stream);
}

// Stops at the zero size byte or at the end of the stream, so a missing terminator is accepted. A
// block enters the list only once all its bytes are read.
void ReadRawBlocks(TStream& stream, std::vector<TGIFBlock>& blocks) {
    blocks.clear();
    uint8_t size;
    while (TryReadByte(stream, size) && size != 0) {
        TGIFBlock block;
        block.Data.resize(size);
        ReadExact(stream, block.Data.data(), size);
        blocks.push_back(std::move(block));
    }
}

// Blocks must not be empty: a size of 0 reads back as the terminator, and the blocks after it
// would be lost to the extension.
void WriteRawBlocks(TStream& stream, const std::vector<TGIFBlock>& blocks) {
    for (const TGIFBlock& block : blocks) {
        stream.WriteByte(block.Size());
        stream.WriteBuffer(block.Data.data(), block.Size());
    }
    stream.WriteByte(0);
}

void TGIFUnknownAppExtension::WriteAppData(TStream& stream) { WriteRawBlocks(stream, RawBlocks); }

void TGIFUnknownAppExtension::ReadAppData(TStream& stream) { ReadRawBlocks(stream, RawBlocks); }

TGIFAppExtNSLoop::TGIFAppExtNSLoop(TGIFFrame* frame) : TGIFApplicationExtension(frame) {
    std::memcpy(AppIdent.data(), "NETSCAPE2.0", AppIdentSize);
}

void TGIFAppExtNSLoop::WriteAppData(TStream& stream) {
    // Size 3 counts the id and the two count bytes, low byte first: a LoopCount of 1000 is written
    // as 3, 1, 0xE8, 0x03.
    const uint8_t loop[4] = {3, 1, static_cast<uint8_t>(LoopCount), static_cast<uint8_t>(LoopCount >> 8)};
    stream.WriteBuffer(loop, sizeof loop);
    // A buffering size of 0 is left out, so a block that held 0 is not written back.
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

// False means just one thing: a loop or buffering block is too short for its number. Data cut
// short still gives true, so the reader reports it. The stream is left wherever the walk ended,
// and callers that read on must restore it.
bool LoopBlocksAreWhole(TStream& stream) {
    constexpr uint8_t LoopBlock = 1;
    constexpr uint8_t BufferingBlock = 2;
    uint8_t size;
    while (TryReadByte(stream, size) && size != 0) {
        uint8_t id;
        if (!TryReadByte(stream, id)) return true;  // cut short: the reading says so
        // The size includes the id byte, so a loop count needs 3 and a buffering size needs 5.
        // Only the low three bits of the id count: 9 & 7 is 1, a loop block.
        if ((id & 7) == LoopBlock && size < 3) return false;
        if ((id & 7) == BufferingBlock && size < 5) return false;
        if (BytesLeft(stream) < size - 1) return true;
        stream.Seek(size - 1, TSeekOrigin::soCurrent);
    }
    return true;
}

void TGIFAppExtNSLoop::ReadAppData(TStream& stream) {
    constexpr uint8_t LoopBlock = 1;
    constexpr uint8_t BufferingBlock = 2;
    uint8_t size;
    // Blocks may come in any order; if a kind repeats, the last one wins, and a kind that is
    // absent leaves its field unchanged.
    while (TryReadByte(stream, size) && size != 0) {
        uint8_t id;
        ReadExact(stream, &id, 1);
        if ((id & 7) == LoopBlock) {
            if (size < 3) throw GIFException("Invalid GIF data");
            uint8_t count[2];
            ReadExact(stream, count, 2);
            LoopCount = GetU16(count);
            // Bytes beyond the number are skipped to reach the next size byte: a loop block of
            // size 6 has 3 left over. They are not kept, so saving drops them.
            SkipExact(stream, size - 3);
        } else if ((id & 7) == BufferingBlock) {
            if (size < 5) throw GIFException("Invalid GIF data");
            uint8_t buffering[4];
            ReadExact(stream, buffering, 4);
            // Widening each byte before the shift keeps a top byte of 128 or more out of the sign
            // bit of an int.
            BufferingSize = static_cast<uint32_t>(buffering[0]) | (static_cast<uint32_t>(buffering[1]) << 8) |
                            (static_cast<uint32_t>(buffering[2]) << 16) | (static_cast<uint32_t>(buffering[3]) << 24);
            SkipExact(stream, size - 5);
        } else {
            // Blocks with other ids are passed over, the id byte having been read already, and do
            // not reappear on saving.
            SkipExact(stream, size - 1);
        }
    }
}

}  // namespace zandrel
