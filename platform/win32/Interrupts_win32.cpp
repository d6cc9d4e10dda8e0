// The Windows side of interrupted runs. The console calls its handler on a thread of its own, so the
// removal may use the ordinary file calls.
#include <windows.h>

#include <string>

#include "platform/Interrupts.h"

namespace zandrel {

namespace {

// What Windows reports for a program that Ctrl-C ended.
constexpr UINT ControlCExit = 0xC000013A;

BOOL WINAPI OnConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT: RemoveInterruptedOutput(); ExitProcess(ControlCExit);
        default: return FALSE;
    }
}

}  // namespace

void RemoveInterruptedPath(const char* path, bool folder) {
    if (!folder) {
        DeleteFileA(path);
        return;
    }
    const std::string folderPath(path);
    WIN32_FIND_DATAA found;
    const HANDLE search = FindFirstFileA((folderPath + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileA((folderPath + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(search, &found));
        FindClose(search);
    }
    RemoveDirectoryA(path);
}

void InstallInterruptCleanup() {
    // A console that was told to ignore Ctrl-C keeps doing so for this program too.
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace zandrel
