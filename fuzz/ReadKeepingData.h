#pragma once
// Reading fuzz input as zgif optimize reads files: each frame keeps its image data as the file holds it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gif/GIFReadOptions.h"
#include "platform/Errors.h"
#include "platform/Streams.h"

namespace zandrel {

// Answers whether the reader took the bytes; the document holds what it read either way.
template <class Document>
bool ReadKeepingData(Document& document, const uint8_t* data, size_t size) {
    TGIFReadOptions options = document.ReadOptions;
    options.KeepImageData = true;
    TMemoryStream stream(std::vector<uint8_t>(data, data + size));
    try {
        document.LoadFromStream(stream, options);
    } catch (const Exception&) {
        return false;
    }
    return true;
}

}  // namespace zandrel
