// launcher.exe: starts the host editor's plug-in manager (a Java archive in the "Plugins" folder
// beside this program) hidden, and ends at once. It reads no arguments and shows nothing of its own;
// when java cannot be started, the shell tells the user why.
#include <windows.h>
#include <shellapi.h>

#include <string>

namespace zandrel {

namespace {

// The full path of this program, however long: the buffer grows until the name is not cut.
std::string OwnPath() {
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size() - 1) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768 * 2) return {};  // longer than any path Windows allows
        path.resize(path.size() * 2);
    }
}

// The folder of a program path with its trailing backslash: one leading quote skipped, the text
// up to the last backslash kept, and cut at a quote inside it. No backslash gives the empty text.
std::string ExeFolderOf(const std::string& path) {
    size_t start = (!path.empty() && path[0] == '"') ? 1 : 0;
    size_t last = path.rfind('\\');
    if (last == std::string::npos || last < start) return {};
    std::string folder = path.substr(start, last + 1 - start);
    size_t quote = folder.find('"');
    if (quote != std::string::npos) folder.resize(quote);
    return folder;
}

void StartPluginManager() {
    std::string folder = ExeFolderOf(OwnPath()) + "Plugins";
    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    // The shell's own message is all a user learns of a missing Java runtime, so it is let through.
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = "Open";
    info.lpFile = "java";
    info.lpParameters = "-jar ModuleDesk.jar";
    info.lpDirectory = folder.c_str();
    info.nShow = SW_HIDE;
    if (ShellExecuteExA(&info) && info.hProcess) CloseHandle(info.hProcess);
}

}  // namespace

}  // namespace zandrel

using namespace zandrel;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    try {
        StartPluginManager();
    } catch (...) {
        // Nothing is ever reported; the exit code stays 0.
    }
    return 0;
}
