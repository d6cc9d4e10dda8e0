/*
 * Carries an extension through load and save by its label byte and raw sub-blocks, with a separate
 * scan that tells whether sub-blocks end in a terminator.
 */
#include "gif/GIFUnknownExtension.h"

#include "gif/GIFBytes.h"
#include "gif/GIFException.h"
#include "gif/GIFHeader.h"
#include "platform/Streams.h"

namespace zandrel {

const TGIFExtensionClass TGIFUnknownExtension::Class = {
    "TGIFUnknownExtension",
    [](TGIFFrame* frame) -> std::unique_ptr<TGIFExtension> { return std::make_unique<TGIFUnknownExtension>(frame); },
    nullptr};

// The stream is left wherever the scan stopped, so a caller that then loads the blocks must seek
// back first.
bool SubBlocksAreWhole(TStream& stream) {
    uint8_t size;
    while (TryReadByte(stream, size)) {
        if (size == 0) return true;
        // A size byte of 5 with 4 bytes left fails here, before the seek would pass the end.
        if (BytesLeft(stream) < size) return false;
        stream.Seek(size, TSeekOrigin::soCurrent);
    }
    return false;
}

void TGIFUnknownExtension::SaveToStream(TStream& stream) {
    WriteHeader(stream);
    WriteRawBlocks(stream, RawBlocks);
}

void TGIFUnknownExtension::LoadFromStream(TStream& stream) {
    uint8_t header[2];
    ReadExact(stream, header, 2);
    if (header[0] != GIFExtensionIntroducer) throw GIFException("Invalid extension introducer");
    Label = header[1];
    ReadRawBlocks(stream, RawBlocks);
}

}  // namespace zandrel
