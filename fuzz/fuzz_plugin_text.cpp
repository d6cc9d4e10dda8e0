// The plug-ins' text rules on texts of any bytes: the input is copied into an exactly sized heap
// block, so AddressSanitizer sees any read past the argument.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "plugins/shared/PluginText.h"
#include "plugins/shared/ResultBuffer.h"

namespace zandrel {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    int n = static_cast<int8_t>(data[0]);
    auto text = std::make_unique<char[]>(size - 1);
    std::memcpy(text.get(), data + 1, size - 1);
    std::string_view argument(text.get(), size - 1);

    static plugin::TResultBuffer buffer;
    std::string_view field = plugin::Field(argument, n);
    if (!field.empty() &&
        (field.data() < argument.data() || field.data() + field.size() > argument.data() + argument.size()))
        __builtin_trap();
    if (field.find('|') != std::string_view::npos) __builtin_trap();
    int32_t value = plugin::Number(field);
    buffer.Put(field);
    const char* written = buffer.Put(value);
    if (plugin::Number(written) != value) __builtin_trap();
    return 0;
}

}  // namespace zandrel
