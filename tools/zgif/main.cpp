// The zgif program: the command line handed to RunZgif.
#include <iostream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define ZGIF_ISATTY _isatty
#else
#include <unistd.h>
#define ZGIF_ISATTY isatty
#endif

#ifdef _WIN32
// The Windows console hands "*.gif" over as it was typed; the runtime expands it as a Unix shell would,
// leaving quoted arguments and patterns that match nothing as they are.
int _dowildcard = -1;
#endif

#include "converter/StatusLine.h"
#include "tools/zgif/StandardStreams.h"
#include "tools/zgif/Zgif.h"

int main(int argc, char** argv) {
#ifdef _WIN32
    // A GIF through a pipe must reach it byte for byte: the console's text mode would turn each 0x0A
    // into 0x0D 0x0A and stop reading at 0x1A.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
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
