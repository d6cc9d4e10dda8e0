#pragma once
// The folder a program started by run works in when the caller names none.
#include <string>
#include <string_view>

namespace zandrel {

namespace plugin {

// The text of file up to and including its last backslash, or empty when there is none; a
// backslash as the very first character does not count (a bare "\name" has no folder of its own).
// The folder is as long as the file's, never cut to a buffer.
std::string DefaultRunFolder(std::string_view file);

}  // namespace plugin

}  // namespace zandrel
