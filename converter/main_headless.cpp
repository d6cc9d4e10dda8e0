// The Linux command line of the converter.
#include <malloc.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "converter/CommandLine.h"
#include "converter/DesktopNotice.h"
#include "converter/DocumentProgress.h"
#include "converter/StatusLine.h"
#include "platform/Forms.h"
#include "platform/Interrupts.h"
#include "platform/headless/FormsHeadless.h"

namespace zandrel {

namespace {

std::string ProgramPath(const char* argv0) {
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string(argv0);
}

}  // namespace

}  // namespace zandrel

using namespace zandrel;

int main(int argc, char** argv) {
    // A conversion frees and allocates picture-sized buffers several times; keeping freed memory in
    // the heap spares the kernel zeroing fresh pages for each of them.
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 1024 << 20);
    auto forms = std::make_unique<TConsoleForms>();
    // Started from a file manager, nobody reads what the program prints: what needs the user is
    // also shown on the desktop.
    if (DesktopNoticeWanted()) forms->DesktopNotice = [](const std::string& text) { ShowDesktopNotice(text); };
    SetFormsBackend(std::move(forms));
    InstallInterruptCleanup();
    // Loads and saves show how far they are, on a terminal only. Every step shows from its start: a
    // large picture may be read in a fraction of a second and then take seconds to convert, and a
    // quick file's line is blanked as soon as it ends.
    // The line goes to standard error through the C library, unbuffered as std::cerr writes it: the
    // program does not take in the C++ streams, whose set-up at start (the whole C++ locale) and size
    // would cost every run on a small file more than reading it.
    std::unique_ptr<TTerminalProgress> progress;
    if (StandardErrorIsTerminal()) {
        progress = std::make_unique<TTerminalProgress>([](const std::string& text) {
            std::fwrite(text.data(), 1, text.size(), stderr);
            std::fflush(stderr);
        });
        SetDocumentProgress(progress->Handler());
    }
    std::vector<std::string> arguments(argv, argv + argc);
    const int status = RunHeadless(arguments, ProgramPath(argv[0]));
    SetDocumentProgress(nullptr);
    return status;
}
