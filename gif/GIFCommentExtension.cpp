/*
 * Stores a comment extension as its header followed by text blocks, and reads the two back in the
 * same order, leaving the text in TextLines.
 */
#include "gif/GIFCommentExtension.h"

namespace zandrel {

const TGIFExtensionClass TGIFCommentExtension::Class = {
    "TGIFCommentExtension",
    [](TGIFFrame* frame) -> std::unique_ptr<TGIFExtension> { return std::make_unique<TGIFCommentExtension>(frame); },
    nullptr};

void TGIFCommentExtension::SaveToStream(TStream& stream) {
    WriteHeader(stream);
    WriteTextBlocks(stream, TextLines);
}

void TGIFCommentExtension::LoadFromStream(TStream& stream) {
    ReadHeader(stream);
    ReadTextBlocks(stream, TextLines);
}

}  // namespace zandrel
