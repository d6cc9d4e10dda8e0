#pragma once
// zgif: inspecting and rewriting GIF files from the command line. The commands write their results to
// out and their messages to err, so that tests can run them in-process.
#include <iosfwd>
#include <string>
#include <vector>

namespace zandrel {

// Exit statuses.
constexpr int ZgifOk = 0;
constexpr int ZgifFailed = 1;
constexpr int ZgifBadUsage = 2;

// Set by the program when standard error is a terminal: commands that work through many files then
// show their progress on one line of err.
extern bool ZgifShowProgress;

// -q leaves out warnings and notes; -v adds a line on each file written. Set by RunZgif for a call.
enum class TZgifVerbosity { Quiet, Normal, Verbose };
extern TZgifVerbosity ZgifVerbosity;

// args are the command line without the program name.
int RunZgif(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
// As above, with in as standard input (the file "-").
int RunZgif(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

int InfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int FramesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int ConvertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int OptimizeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace zandrel
