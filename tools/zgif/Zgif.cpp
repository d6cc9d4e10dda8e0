/*
 * Dispatches the command line: the first argument picks a command function, which gets the
 * remaining arguments and both streams, and its return value becomes the exit status. Usage text
 * goes to out when asked for and to err when the call was wrong. A std::exception that leaves a
 * command ends as one line on err and ZgifFailed.
 */
#include "tools/zgif/Zgif.h"

#include <ostream>

#include "platform/Errors.h"

bool ZgifShowProgress = false;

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
    "zgif COMMAND --help tells more. Exit status: 0 success, 1 failure, 2 bad usage.\n";

}  // namespace

int RunZgif(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << Usage;
        return ZgifBadUsage;
    }
    const std::string& command = args[0];
    if (command == "--help" || command == "-h" || command == "help") {
        out << Usage;
        return ZgifOk;
    }
    // args is not empty here, so begin() + 1 is valid; "info a.gif" leaves just "a.gif", and a
    // lone "info" leaves an empty list for the command to deal with.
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
    // Reached only when no name matched, since a match returns or throws; the comparison is exact,
    // so "Info" ends here.
    err << "zgif: unknown command '" << command << "'\n" << Usage;
    return ZgifBadUsage;
}
