// The Linux command line of the converter.
#include <unistd.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "converter/CommandLine.h"
#include "platform/Forms.h"
#include "platform/headless/FormsHeadless.h"

namespace {

std::string ProgramPath(const char* argv0) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string(argv0);
}

}  // namespace

int main(int argc, char** argv) {
    SetFormsBackend(std::make_unique<TConsoleForms>());
    std::vector<std::string> arguments(argv, argv + argc);
    return RunHeadless(arguments, ProgramPath(argv[0]));
}
