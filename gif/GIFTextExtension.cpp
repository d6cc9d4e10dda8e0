/*
 * Stores a plain text block as a fixed 13-byte record followed by its text sub-blocks; loading
 * reads the parts in the order saving writes them, so the two methods must change together.
 */
#include "gif/GIFTextExtension.h"

#include "gif/GIFBytes.h"

namespace zandrel {

const TGIFExtensionClass TGIFTextExtension::Class = {
    "TGIFTextExtension",
    [](TGIFFrame* frame) -> std::unique_ptr<TGIFExtension> { return std::make_unique<TGIFTextExtension>(frame); },
    nullptr};

void TGIFTextExtension::SaveToStream(TStream& stream) {
    WriteHeader(stream);
    stream.WriteBuffer(Record.data(), static_cast<int64_t>(Record.size()));
    WriteTextBlocks(stream, TextLines);
}

void TGIFTextExtension::LoadFromStream(TStream& stream) {
    ReadHeader(stream);
    ReadExact(stream, Record.data(), static_cast<int64_t>(Record.size()));
    ReadTextBlocks(stream, TextLines);
}

}  // namespace zandrel
