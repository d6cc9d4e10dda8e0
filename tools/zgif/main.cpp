// The zgif program: the command line handed to RunZgif.
#include <iostream>
#include <string>
#include <vector>

#include "converter/StatusLine.h"
#include "platform/Interrupts.h"
#include "tools/zgif/Zgif.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    InstallInterruptCleanup();
    ZgifShowProgress = StandardErrorIsTerminal();
    const int status = RunZgif(args, std::cout, std::cerr);
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "zgif: cannot write to standard output\n";
        return ZgifFailed;
    }
    return status;
}
