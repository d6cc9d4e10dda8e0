/*
 * Turns a command line into one command call and an exit status. RunZgif points the shared
 * standard input at the given stream, takes the verbosity switches out of the arguments, answers
 * help and version itself, and hands the remaining words to the command named first. Verbosity and
 * input are globals that the commands read, so both are settled before the dispatch, and two calls
 * must not overlap.
 */
#include "tools/zgif/Zgif.h"

#include <iostream>

#include "converter/MainForm.h"
#include "platform/Errors.h"
#include "tools/zgif/StandardStreams.h"

namespace zandrel {

bool ZgifShowProgress = false;
TZgifVerbosity ZgifVerbosity = TZgifVerbosity::Normal;

namespace {

const char* const Usage =
    "usage: zgif COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  info FILE...            the structure of GIF files as JSON\n"
    "  frames FILE DIR         every frame as an 8-bit BMP in DIR\n"
    "  convert IN OUT [opts]   a BMP or GIF file written as GIF\n"
    "  convert --out-dir DIR [--jobs N] FILE...\n"
    "                          many files written as GIF in DIR, in parallel\n"
    "  render FILE DIR         the composed picture after each frame as a 24-bit BMP in DIR\n"
    "  optimize IN OUT [opts]  a GIF animation made smaller, the same pictures kept\n"
    "\n"
    "A FILE, IN or OUT of \"-\" is standard input or output; convert and optimize also take -o OUT.\n"
    "Anywhere before \"--\": -q, --quiet (no warnings or notes), -v, --verbose (a line on each file\n"
    "written). zgif --version tells the version.\n"
    "zgif COMMAND --help tells more. Exit status: 0 success, 1 failure, 2 bad usage.\n";

// Points ZgifStandardInput at in for as long as it lives.
class TInputScope {
public:
    // The earlier pointer is kept rather than assumed to be std::cin, so a nested call gives the
    // outer call its own stream back.
    explicit TInputScope(std::istream& in) : FSaved(ZgifStandardInput) { ZgifStandardInput = &in; }
    ~TInputScope() { ZgifStandardInput = FSaved; }
    // A copy would restore the saved pointer a second time, at the end of its own life.
    TInputScope(const TInputScope&) = delete;
    TInputScope& operator=(const TInputScope&) = delete;

private:
    std::istream* FSaved;
};

}  // namespace

int RunZgif(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    return RunZgif(args, *ZgifStandardInput, out, err);
}

int RunZgif(const std::vector<std::string>& given, std::istream& in, std::ostream& out, std::ostream& err) {
    const TInputScope input(in);
    // The switches of how much is said hold for every command, wherever they stand before "--".
    ZgifVerbosity = TZgifVerbosity::Normal;
    std::vector<std::string> args;
    bool optionsEnd = false;
    for (const std::string& arg : given) {
        if (!optionsEnd && (arg == "-q" || arg == "--quiet")) {
            ZgifVerbosity = TZgifVerbosity::Quiet;
        } else if (!optionsEnd && (arg == "-v" || arg == "--verbose")) {
            ZgifVerbosity = TZgifVerbosity::Verbose;
        } else {
            // The "--" itself is passed on, so the command can see where its options end. For
            // example "-q convert -- -v x" sets Quiet and leaves convert, --, -v and x.
            if (arg == "--") optionsEnd = true;
            args.push_back(arg);
        }
    }
    // Switches alone, as in "zgif -q", also end here, because they have been taken out by now.
    if (args.empty()) {
        err << Usage;
        return ZgifBadUsage;
    }
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        out << Usage;
        return ZgifOk;
    }
    // sizeof counts the terminating zero of "Zandrel", so the pointer moves on by 8: seven letters
    // and the space.
    if (command == "--version" || command == "-V") {
        // The version the converter's caption names, after "Zandrel ".
        out << "zgif " << (ZandrelTitle + sizeof "Zandrel") << '\n';
        return ZgifOk;
    }
    // args holds at least the command here, so begin() + 1 is valid; for a command alone rest is
    // empty.
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // The commands report their own failures; this is for what escapes them, out of memory say.
    try {
        if (command == "info") return InfoCommand(rest, out, err);
        if (command == "frames") return FramesCommand(rest, out, err);
        if (command == "convert") return ConvertCommand(rest, out, err);
        if (command == "render") return RenderCommand(rest, out, err);
        if (command == "optimize") return OptimizeCommand(rest, out, err);
    } catch (const std::exception& e) {
        err << "zgif " << command << ": " << e.what() << '\n';
        return ZgifFailed;
    }
    // Reached only when no name matched, since each branch above returns. The usage goes to err
    // here, but to out when it was asked for.
    err << "zgif: unknown command '" << command << "'\n" << Usage;
    return ZgifBadUsage;
}

}  // namespace zandrel
