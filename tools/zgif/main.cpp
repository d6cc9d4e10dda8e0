// The zgif program: the command line handed to RunZgif.
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>
#define ZGIF_ISATTY _isatty
#else
#include <unistd.h>
#define ZGIF_ISATTY isatty
#endif

#include "converter/StatusLine.h"
#include "platform/Interrupts.h"
#include "tools/zgif/CommandLineWords.h"
#include "tools/zgif/StandardStreams.h"
#include "tools/zgif/Zgif.h"

using namespace zandrel;

int main(int argc, char** argv) {
#ifdef _WIN32
    // A GIF through a pipe must reach it byte for byte: the console's text mode would turn each 0x0A
    // into 0x0D 0x0A and stop reading at 0x1A.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
#ifdef _WIN32
    // The console leaves wildcards to the program.
    (void)argc;
    (void)argv;
    std::vector<std::string> args = ExpandWildcards(SplitCommandLine(GetCommandLineA()));
#else
    std::vector<std::string> args(argv + 1, argv + argc);
#endif
    InstallInterruptCleanup();
    ZgifShowProgress = StandardErrorIsTerminal();
    ZgifOutputIsTerminal = ZGIF_ISATTY(1) != 0;
    const int status = RunZgif(args, std::cin, std::cout, std::cerr);
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "zgif: cannot write to standard output\n";
        return ZgifFailed;
    }
    return status;
}
