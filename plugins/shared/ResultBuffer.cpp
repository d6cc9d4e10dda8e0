#include "plugins/shared/ResultBuffer.h"

#include <algorithm>
#include <cstring>

#include "plugins/shared/PluginText.h"

namespace zandrel {

namespace plugin {

const char* TResultBuffer::Put(std::string_view text) {
    size_t length = std::min(text.size(), Capacity - 1);
    // The text may already live in this buffer (a field of an earlier result), so move, not copy. A
    // missing field is an empty view that may hold no pointer at all, which memmove must never get.
    if (length > 0) std::memmove(FData.data(), text.data(), length);
    FData[length] = '\0';
    return FData.data();
}

const char* TResultBuffer::Put(int32_t value) {
    int length = NumberToText(value, FData.data());
    FData[static_cast<size_t>(length)] = '\0';
    return FData.data();
}

const char* TResultBuffer::Empty() {
    FData[0] = '\0';
    return FData.data();
}

}  // namespace plugin

}  // namespace zandrel
