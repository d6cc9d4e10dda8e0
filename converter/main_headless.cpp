// The Linux command line of the converter.
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "converter/CommandLine.h"
#include "converter/DocumentProgress.h"
#include "converter/StatusLine.h"
#include "platform/Forms.h"
#include "platform/Interrupts.h"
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
    InstallInterruptCleanup();
    // Long loads and saves show how far they are, on a terminal only and after half a second.
    std::unique_ptr<TTerminalProgress> progress;
    if (StandardErrorIsTerminal()) {
        // ZANDREL_PROGRESS_DELAY (milliseconds) lets tests see the line on pictures that are quick.
        long delay = 500;
        if (const char* given = std::getenv("ZANDREL_PROGRESS_DELAY")) delay = std::strtol(given, nullptr, 10);
        progress = std::make_unique<TTerminalProgress>(std::cerr, std::chrono::milliseconds(delay));
        SetDocumentProgress(progress->Handler());
    }
    std::vector<std::string> arguments(argv, argv + argc);
    const int status = RunHeadless(arguments, ProgramPath(argv[0]));
    SetDocumentProgress(nullptr);
    return status;
}
