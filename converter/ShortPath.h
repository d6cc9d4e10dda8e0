#pragma once
#include <string>

namespace zandrel {

// Replaces each component of path that holds a '~' by the name of the first entry of its folder that
// matches it (the file system's own pattern matching, so wildcards match too); components without '~'
// are kept as they are. Answers "" when such a component matches nothing, and fails when a folder on
// the way cannot be searched. A relative path stays relative to the current folder, which is left
// as it was.
std::string ExpandShortPath(const std::string& path);

}  // namespace zandrel
