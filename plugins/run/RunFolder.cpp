#include "plugins/run/RunFolder.h"

namespace zandrel {

namespace plugin {

std::string DefaultRunFolder(std::string_view file) {
    size_t last = file.rfind('\\');
    if (last == std::string_view::npos || last == 0) return {};
    return std::string(file.substr(0, last + 1));
}

}  // namespace plugin

}  // namespace zandrel
