#pragma once
// What an interrupted program leaves behind. Files and folders it makes are registered while they
// are unfinished; when the user interrupts the program (Ctrl-C, SIGTERM or SIGHUP on Linux; Ctrl-C,
// Ctrl-Break or closing the console on Windows), the handler removes what is registered and the
// program then ends as the interruption would have ended it. The handler never allocates or takes a
// lock: it walks a list of fixed buffers that registering filled beforehand.
#include <string>

namespace zandrel {

struct TInterruptEntry;

// Registers a path for the life of the object (or until Release).
class TRemovedOnInterrupt {
public:
    enum class TKind {
        File,
        Folder,  // removed with the files in it, all of them made by this program
    };
    TRemovedOnInterrupt(const std::string& path, TKind kind);
    ~TRemovedOnInterrupt();
    TRemovedOnInterrupt(const TRemovedOnInterrupt&) = delete;
    TRemovedOnInterrupt& operator=(const TRemovedOnInterrupt&) = delete;

    // The path is finished (or already gone): an interruption leaves it.
    void Release();

private:
    TInterruptEntry* FEntry;
};

// Installs the handlers; a program calls it once at start. Signals the program was started with
// ignored stay ignored.
void InstallInterruptCleanup();
// Removes every registered path, as the handlers do (files first, then folders). Safe to call from a
// signal handler.
void RemoveInterruptedOutput();
// The backend's removal of one path: async-signal-safe on POSIX.
void RemoveInterruptedPath(const char* path, bool folder);

}  // namespace zandrel
