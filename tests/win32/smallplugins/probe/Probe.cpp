// A program for the tests to start through run.dll and launcher.exe (as a stand-in java.exe).
// It writes what it was given into the file named by ZANDREL_PROBE_RECORD:
//   command line, working folder, and how STARTUPINFO asked its window to be shown.
// With ZANDREL_PROBE_LINGER set to a number of milliseconds it then stays that long and finally
// writes the same file name with ".done" appended, so a test can tell whether its caller waited.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace zandrel {

namespace {

std::string Variable(const char* name) {
    char value[32768];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return (length > 0 && length < sizeof value) ? std::string(value, length) : std::string();
}

// Written under a temporary name and renamed, so a reader never sees half a record.
void WriteWhole(const std::string& path, const std::string& text) {
    std::string partial = path + ".partial";
    FILE* file = std::fopen(partial.c_str(), "wb");
    if (!file) return;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    MoveFileExA(partial.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING);
}

}  // namespace

}  // namespace zandrel

using namespace zandrel;

int main() {
    // A shell that starts us may wait until we are ready for input; say so at once.
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);

    std::string record = Variable("ZANDREL_PROBE_RECORD");
    if (record.empty()) return 2;
    std::string folder(32768, '\0');
    folder.resize(GetCurrentDirectoryA(static_cast<DWORD>(folder.size()), folder.data()));
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    GetStartupInfoA(&startup);
    bool showGiven = (startup.dwFlags & STARTF_USESHOWWINDOW) != 0;

    std::string text = "command=" + std::string(GetCommandLineA()) + "\n";
    text += "folder=" + folder + "\n";
    text += "show=" + (showGiven ? std::to_string(startup.wShowWindow) : std::string("none")) + "\n";
    WriteWhole(record, text);

    std::string linger = Variable("ZANDREL_PROBE_LINGER");
    if (!linger.empty()) {
        Sleep(static_cast<DWORD>(std::atoi(linger.c_str())));
        WriteWhole(record + ".done", "done\n");
    }
    return 0;
}
