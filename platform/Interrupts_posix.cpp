// The POSIX side of interrupted runs: signal handlers, and removal with system calls alone.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "platform/Interrupts.h"

namespace zandrel {

namespace {

constexpr int Signals[] = {SIGINT, SIGTERM, SIGHUP};

// Layout of what getdents64 returns; readdir would allocate.
struct TDirectoryEntry {
    uint64_t Inode;
    int64_t Offset;
    unsigned short Length;
    unsigned char Type;
    char Name[1];
};

void EmptyFolder(const char* path) {
    const int folder = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) return;
    alignas(8) char buffer[4096];
    // Removing entries while reading may move others past the reading position: read again until a
    // pass removes nothing.
    for (bool removed = true; removed;) {
        removed = false;
        ::lseek(folder, 0, SEEK_SET);
        for (;;) {
            const long n = ::syscall(SYS_getdents64, folder, buffer, sizeof buffer);
            if (n <= 0) break;
            for (long at = 0; at < n;) {
                const auto* entry = reinterpret_cast<const TDirectoryEntry*>(buffer + at);
                at += entry->Length;
                const char* name = buffer + (at - entry->Length) + offsetof(TDirectoryEntry, Name);
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
                if (::unlinkat(folder, name, 0) == 0) removed = true;
            }
        }
    }
    ::close(folder);
}

void OnInterrupt(int signal) {
    const int saved = errno;
    RemoveInterruptedOutput();
    errno = saved;
    // The handler was reset on entry: the signal, blocked until this returns, then ends the
    // program as it would have without us, with its own status.
    ::raise(signal);
}

}  // namespace

void RemoveInterruptedPath(const char* path, bool folder) {
    if (!folder) {
        ::unlink(path);
        return;
    }
    EmptyFolder(path);
    ::rmdir(path);
}

void InstallInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : Signals) sigaddset(&action.sa_mask, signal);
    for (const int signal : Signals) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace zandrel
