#pragma once
// The arguments of a Windows command line, with the wildcards of unquoted ones expanded, as a Unix shell
// would expand them: the Windows console hands "*.gif" over as typed. The runtime's own expansion is
// not used, as Wine's expands a quoted "*.gif" too, where a quoted word should stay as it is.
#include <string>
#include <vector>

namespace zandrel {

// The words after the program's name, split by the C runtime's rules (quotes, doubled quotes and
// backslashes before quotes), each marked as quoted when any part of it was.
struct TCommandLineWord {
    std::string Text;
    bool Quoted = false;
};
std::vector<TCommandLineWord> SplitCommandLine(const std::string& line);

// The words, an unquoted one with * or ? in its last part replaced by the names that match it in its
// folder (any case, sorted, hidden names only when the pattern starts with a dot), and kept as it is
// when none does.
std::vector<std::string> ExpandWildcards(const std::vector<TCommandLineWord>& words);

}  // namespace zandrel
