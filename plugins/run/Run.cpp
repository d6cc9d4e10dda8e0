// run.dll: starts a program (or opens a document) through the shell for the host, optionally
// hidden and optionally waiting until it has ended.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "plugins/run/RunFolder.h"
#include "plugins/shared/PluginText.h"
#include "plugins/shared/ResultBuffer.h"

namespace zandrel {

namespace {

constexpr int WaitForEnd = 1;
constexpr int StartHidden = 2;

// Constant answers: they stay valid for as long as the library is loaded.
const char Accepted[] = "1";
const char Refused[] = "0";

// The host's shell and ours agree on this layout; the library is 32-bit only.
static_assert(sizeof(SHELLEXECUTEINFOA) == 60);

// The longest file or folder handed to the shell. A program is started from and in paths of at most
// MAX_PATH characters; the shell resolves relative parts such as "..\" first, so a longer text may
// still name such a path, but past about a thousand characters the shell's own buffers overflow
// (Wine's does at 980, on the stack, when it reports a missing file).
constexpr size_t MaxShellPath = 3 * MAX_PATH;
// A process's command line, the quoted program and its parameters, holds at most this many
// characters with its terminating zero.
constexpr size_t MaxCommandLine = 32767;

bool ShellCanTake(const std::string& file, const std::string& parameters, const std::string& folder) {
    return file.size() <= MaxShellPath && folder.size() <= MaxShellPath &&
           file.size() + parameters.size() + 4 <= MaxCommandLine;
}

const char* Run(const char* fileText, const char* parametersText, const char* folderText, const char* flagsText) {
    if (!fileText) return Refused;
    std::string file = plugin::CopyArgument(fileText);
    std::string parameters = plugin::CopyArgument(parametersText);
    std::string folder = plugin::CopyArgument(folderText);
    int flags = plugin::Number(plugin::CopyArgument(flagsText));
    if (folder.empty()) folder = plugin::DefaultRunFolder(file);
    if (!ShellCanTake(file, parameters, folder)) return Refused;

    SHELLEXECUTEINFOA info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.hwnd = nullptr;
    info.lpVerb = "Open";
    info.lpFile = file.c_str();
    info.lpParameters = parametersText ? parameters.c_str() : nullptr;
    info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
    info.nShow = (flags & StartHidden) ? SW_HIDE : SW_SHOWNORMAL;
    if (!ShellExecuteExA(&info)) return Refused;
    if (info.hProcess) {
        if (flags & WaitForEnd) WaitForSingleObject(info.hProcess, INFINITE);
        CloseHandle(info.hProcess);
    }
    return Accepted;
}

}  // namespace

extern "C" {

__declspec(dllexport) const
    char* __stdcall run(const char* file, const char* parameters, const char* folder, const char* flags) {
    return plugin::Guarded(Refused, [&] { return Run(file, parameters, folder, flags); });
}

}  // extern "C"

}  // namespace zandrel

using namespace zandrel;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
