/*
 * Tells the user something through the desktop by running a helper program, for a converter
 * started without a terminal. DesktopNoticeWanted answers from the environment and the standard
 * streams, and ShowDesktopNotice tries the helpers in turn through Runs; on Windows both simply
 * answer no.
 */
#include "converter/DesktopNotice.h"

#ifndef _WIN32
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace zandrel {

namespace {

bool Runs(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    // The pointers lead into the strings of the by-value parameter, which must stay unchanged
    // until the program is started.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // No shell: the text is one argument whatever it holds.
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    // A signal can interrupt the wait; only then is it repeated, so the child is still collected.
    while (waitpid(child, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool DesktopNoticeWanted() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    const bool display = (x11 && *x11) || (wayland && *wayland);
    return display && !isatty(STDIN_FILENO) && !isatty(STDERR_FILENO);
}

bool ShowDesktopNotice(const std::string& text) {
    // Each helper is tried only when the one before it could not start or ended with a status
    // other than 0.
    return Runs({"notify-send", "--app-name=Zandrel", "--icon=dialog-warning", "Zandrel", text}) ||
           Runs({"zenity", "--warning", "--no-markup", "--title=Zandrel", "--text=" + text}) ||
           Runs({"kdialog", "--title", "Zandrel", "--sorry", text});
}

}  // namespace zandrel

#else

namespace zandrel {

bool DesktopNoticeWanted() { return false; }
bool ShowDesktopNotice(const std::string&) { return false; }

}  // namespace zandrel

#endif
