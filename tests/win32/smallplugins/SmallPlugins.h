#pragma once
// What the tests of zoomer, run and launcher share: the programs' folder, a library loaded for one
// test, files a started program writes, and bounded waits.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace zandrel {

namespace smallplugins {

// Where the test program is, which is also where the build puts the libraries and programs.
inline std::string BinFolder() {
    std::string path(32768, '\0');
    path.resize(GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path.substr(0, path.rfind('\\') + 1);
}

// One load of a plug-in library for one test, so every test starts with the library's start-up state.
class TLibrary {
public:
    explicit TLibrary(const std::string& name) : FModule(LoadLibraryA((BinFolder() + name).c_str())) {}
    ~TLibrary() { Free(); }
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;

    HMODULE Module() const { return FModule; }
    template <class Proc>
    Proc Find(const char* name) const {
        return reinterpret_cast<Proc>(reinterpret_cast<void*>(GetProcAddress(FModule, name)));
    }
    void Free() {
        if (FModule) FreeLibrary(FModule);
        FModule = nullptr;
    }

private:
    HMODULE FModule;
};

// The names a loaded module exports, read from its export directory.
inline std::vector<std::string> ExportNames(HMODULE module) {
    auto base = reinterpret_cast<const uint8_t*>(module);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& entry = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    std::vector<std::string> names;
    if (!entry.VirtualAddress) return names;
    auto exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + entry.VirtualAddress);
    auto nameTable = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i)
        names.emplace_back(reinterpret_cast<const char*>(base + nameTable[i]));
    return names;
}

// How far a call moved the stack pointer: 0 for a stdcall callee that removes its own arguments.
template <class... Args>
ptrdiff_t StackDrift(const char*(__stdcall* proc)(Args...), Args... args) {
    uintptr_t before = 0, after = 0;
    asm volatile("movl %%esp, %0" : "=r"(before));
    proc(args...);
    asm volatile("movl %%esp, %0" : "=r"(after));
    return static_cast<ptrdiff_t>(after - before);
}

inline bool FileExists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Waits for a file that another process writes, at most limit; answers whether it came.
inline bool WaitForFile(const std::string& path, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (!FileExists(path)) {
        if (std::chrono::steady_clock::now() > end) return false;
        Sleep(20);
    }
    return true;
}

// The key=value lines the probe program writes. The probe may still hold the file for a moment
// after renaming it into place, so an open that fails is tried again, at most for a few seconds.
inline std::map<std::string, std::string> ReadRecord(const std::string& path) {
    std::map<std::string, std::string> record;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        std::ifstream in(path, std::ios::binary);
        std::string line;
        while (std::getline(in, line)) {
            size_t equals = line.find('=');
            if (equals != std::string::npos) record[line.substr(0, equals)] = line.substr(equals + 1);
        }
        if (record.count("show") || std::chrono::steady_clock::now() > end) return record;
        record.clear();
        Sleep(20);
    }
}

// While it lives, answers any dialog box that appears on the creating thread (the shell's own
// error message, for one), so that a call which shows one cannot hang the test.
class TDialogCloser {
public:
    TDialogCloser() : FThread(GetCurrentThreadId()), FWatcher([this] { Watch(); }) {}
    ~TDialogCloser() {
        FStop = true;
        FWatcher.join();
    }
    TDialogCloser(const TDialogCloser&) = delete;
    TDialogCloser& operator=(const TDialogCloser&) = delete;

private:
    static BOOL CALLBACK Answer(HWND window, LPARAM) {
        char name[16] = {};
        GetClassNameA(window, name, sizeof name);
        if (std::string(name) == "#32770" && IsWindowVisible(window)) {
            PostMessageA(window, WM_COMMAND, IDOK, 0);
            PostMessageA(window, WM_CLOSE, 0, 0);
        }
        return TRUE;
    }
    void Watch() {
        while (!FStop) {
            EnumThreadWindows(FThread, Answer, 0);
            Sleep(50);
        }
    }

    DWORD FThread;
    std::atomic<bool> FStop{false};
    std::thread FWatcher;
};

// The command line after its program name (quoted or not), without the spaces that separate them.
inline std::string ArgumentsOf(const std::string& commandLine) {
    size_t at = 0;
    if (!commandLine.empty() && commandLine[0] == '"') {
        at = commandLine.find('"', 1);
        at = at == std::string::npos ? commandLine.size() : at + 1;
    } else {
        at = commandLine.find(' ');
        if (at == std::string::npos) at = commandLine.size();
    }
    while (at < commandLine.size() && commandLine[at] == ' ') ++at;
    return commandLine.substr(at);
}

// An environment variable set for the life of one test.
class TEnvironment {
public:
    TEnvironment(std::string name, const std::string& value) : FName(std::move(name)) {
        char old[32768];
        DWORD length = GetEnvironmentVariableA(FName.c_str(), old, sizeof old);
        FHad = length > 0 && length < sizeof old;
        if (FHad) FOld.assign(old, length);
        SetEnvironmentVariableA(FName.c_str(), value.c_str());
    }
    ~TEnvironment() { SetEnvironmentVariableA(FName.c_str(), FHad ? FOld.c_str() : nullptr); }
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

private:
    std::string FName;
    std::string FOld;
    bool FHad = false;
};

inline std::string Variable(const char* name) {
    char value[32768];
    DWORD length = GetEnvironmentVariableA(name, value, sizeof value);
    return (length > 0 && length < sizeof value) ? std::string(value, length) : std::string();
}

// The dialog box (class #32770) that process shows, or null: how the shell tells a user that a
// program could not be started.
struct TDialogSearch {
    DWORD Process = 0;
    HWND Found = nullptr;
};
inline BOOL CALLBACK FindDialogOfProcess(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<TDialogSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    if (owner != search->Process || !IsWindowVisible(window) || std::string(name) != "#32770") return TRUE;
    search->Found = window;
    return FALSE;
}
inline HWND DialogOf(DWORD process) {
    TDialogSearch search{process};
    EnumWindows(FindDialogOfProcess, reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

// Answers a box as a user would: presses its first button, or says OK to a box that has none.
inline BOOL CALLBACK FindFirstButton(HWND child, LPARAM data) {
    char name[16] = {};
    GetClassNameA(child, name, sizeof name);
    if (_stricmp(name, "Button") != 0) return TRUE;
    *reinterpret_cast<HWND*>(data) = child;
    return FALSE;
}
inline void AnswerDialog(HWND box) {
    HWND button = nullptr;
    EnumChildWindows(box, FindFirstButton, reinterpret_cast<LPARAM>(&button));
    if (button)
        PostMessageA(button, BM_CLICK, 0, 0);
    else
        PostMessageA(box, WM_COMMAND, IDOK, 0);
}

}  // namespace smallplugins

}  // namespace zandrel
