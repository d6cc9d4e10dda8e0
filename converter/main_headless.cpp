// The Linux command line of the converter.
#include <malloc.h>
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
    // A conversion frees and allocates picture-sized buffers several times; keeping freed memory in
    // the heap spares the kernel zeroing fresh pages for each of them.
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 1024 << 20);
    SetFormsBackend(std::make_unique<TConsoleForms>());
    std::vector<std::string> arguments(argv, argv + argc);
    return RunHeadless(arguments, ProgramPath(argv[0]));
}
