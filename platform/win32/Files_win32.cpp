// File access through Win32, with real share modes.
#define _CRT_RAND_S
#include <windows.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#ifndef ERROR_DIRECTORY_NOT_SUPPORTED
#define ERROR_DIRECTORY_NOT_SUPPORTED 336L
#endif

#include "platform/Interrupts.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {

class TWin32File : public TFileHandle {
public:
    explicit TWin32File(HANDLE handle) : FHandle(handle) {}
    ~TWin32File() override {
        if (FHandle != INVALID_HANDLE_VALUE) CloseHandle(FHandle);
    }

    // Reads until count bytes have arrived, the file ends or a call fails, and returns the bytes
    // obtained so far in each case. A short result with LastError() at 0 therefore means end of
    // file; with another value it means failure.
    int64_t Read(void* buffer, int64_t count) override {
        int64_t done = 0;
        auto* p = static_cast<char*>(buffer);
        FError = 0;
        while (done < count) {
            // ReadFile takes a 32-bit count, so a large request is split: 2.5 GiB goes as 1 GiB, 1
            // GiB and 0.5 GiB when each call fills its chunk.
            DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
            DWORD got = 0;
            if (!ReadFile(FHandle, p + done, chunk, &got, nullptr)) {
                FError = static_cast<int>(GetLastError());
                break;
            }
            // Success with zero bytes is how ReadFile reports the end of a file.
            if (got == 0) break;
            done += got;
        }
        return done;
    }

    // The handle is not opened for overlapped work, so the system moves its position as it reads;
    // the caller places the stream afterwards.
    int64_t ReadAt(int64_t position, void* buffer, int64_t count) override {
        int64_t done = 0;
        auto* p = static_cast<char*>(buffer);
        while (done < count) {
            const DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
            OVERLAPPED at = {};
            const uint64_t offset = static_cast<uint64_t>(position + done);
            at.Offset = static_cast<DWORD>(offset);
            at.OffsetHigh = static_cast<DWORD>(offset >> 32);
            DWORD got = 0;
            if (!ReadFile(FHandle, p + done, chunk, &got, &at) || got == 0) break;
            done += got;
        }
        return done;
    }
    bool ReadsAtPositions() const override { return true; }

    int64_t Write(const void* buffer, int64_t count) override {
        int64_t done = 0;
        const auto* p = static_cast<const char*>(buffer);
        FError = 0;
        while (done < count) {
            DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
            DWORD put = 0;
            if (!WriteFile(FHandle, p + done, chunk, &put, nullptr)) {
                FError = static_cast<int>(GetLastError());
                break;
            }
            // Success without progress would repeat this loop forever, so it is turned into an
            // error the caller can see.
            if (put == 0) {
                FError = ERROR_DISK_FULL;
                break;
            }
            done += put;
        }
        return done;
    }

    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        const DWORD method = origin == TSeekOrigin::soBeginning ? FILE_BEGIN
                             : origin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                                : FILE_END;
        LARGE_INTEGER distance;
        distance.QuadPart = offset;
        LARGE_INTEGER result;
        if (!SetFilePointerEx(FHandle, distance, &result, method)) return -1;
        return result.QuadPart;
    }

    // Works by moving the file pointer, which stays at size afterwards. A size beyond the current
    // end extends the file instead.
    bool Truncate(int64_t size) override {
        LARGE_INTEGER position;
        position.QuadPart = size;
        if (SetFilePointerEx(FHandle, position, nullptr, FILE_BEGIN) && SetEndOfFile(FHandle)) return true;
        FError = static_cast<int>(GetLastError());
        return false;
    }

    int LastError() const override { return FError; }

    // Reports the first failure only: a flush error is kept even if closing fails too. The handle
    // is given up whatever happens, so no other method may be used after this one.
    int Finish(bool flush) override {
        int error = !flush || FlushFileBuffers(FHandle) ? 0 : static_cast<int>(GetLastError());
        if (!CloseHandle(FHandle) && !error) error = static_cast<int>(GetLastError());
        FHandle = INVALID_HANDLE_VALUE;
        return error;
    }

private:
    HANDLE FHandle;
    int FError = 0;
};

}  // namespace

// Sets error only when it returns null. Sharing is checked against handles already open:
// fmOpenRead tolerates a writer, whereas fmOpenReadShareDenyWrite fails while one is open and
// keeps new ones out afterwards. No mode shares deletion, so an open file cannot be deleted or
// replaced meanwhile.
std::unique_ptr<TFileHandle> TFileHandle::Open(const std::string& path, TFileMode mode, int& error) {
    DWORD access = GENERIC_READ;
    DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
        case TFileMode::fmOpenRead: break;
        case TFileMode::fmOpenReadShareDenyWrite: share = FILE_SHARE_READ; break;
        case TFileMode::fmOpenReadWrite: access |= GENERIC_WRITE; break;
        case TFileMode::fmCreate:
            access |= GENERIC_WRITE;
            share = FILE_SHARE_READ;
            // An existing file is emptied at this point, before anything has been written.
            disposition = CREATE_ALWAYS;
            break;
    }
    HANDLE handle = CreateFileA(path.c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = static_cast<int>(GetLastError());
        return nullptr;
    }
    return std::make_unique<TWin32File>(handle);
}

bool FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    // The failure value has all bits set, the directory bit included, so it must be ruled out
    // before the bit is tested.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

std::string FileVersion(const std::string& path) {
    // Opened for its attributes only, sharing everything, so that no reader or writer is in the way.
    const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    // The file index tells a file moved over this one from it, even where the write time, which the
    // system keeps in coarse steps, and the creation time, which it carries over to a file that
    // replaces another, stay the same.
    char text[128];
    std::snprintf(text, sizeof text, "%lu %lu %lu %lu %lu %lu %lu", info.dwVolumeSerialNumber, info.nFileIndexHigh,
                  info.nFileIndexLow, info.nFileSizeHigh, info.nFileSizeLow, info.ftLastWriteTime.dwHighDateTime,
                  info.ftLastWriteTime.dwLowDateTime);
    return text;
}

// Returns true once the target has been replaced. On failure the last system code goes to error,
// if the caller passed one. Without permission to copy, a move to another volume fails at once, so
// source and target should share a volume.
bool MoveFileReplacing(const std::string& source, const std::string& target, int* error) {
    // Writers of one target can collide: while one move is under way, or a reader has the old file
    // open, the system refuses the next for a moment. A short, jittered wait lets every writer through.
    DWORD code = 0;
    // With waits of 1 to 10 ms, 200 attempts spend at most about two seconds sleeping before
    // giving up.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        code = GetLastError();
        if (code != ERROR_SHARING_VIOLATION && code != ERROR_ACCESS_DENIED && code != ERROR_LOCK_VIOLATION) break;
        // A read-only or folder target is refused for good, not for a moment.
        const DWORD attributes = GetFileAttributesA(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
            break;
        unsigned int jitter = 0;
        rand_s(&jitter);
        Sleep(1 + jitter % 10);
    }
    if (error) *error = static_cast<int>(code);
    return false;
}

namespace {

// Vista and later; the build targets XP, so it is looked up.
DWORD FinalPathOf(HANDLE handle, char* buffer, DWORD size) {
    using TGetFinalPath = DWORD(WINAPI*)(HANDLE, LPSTR, DWORD, DWORD);
    // Looked up on the first call and kept for the life of the process; null where the system
    // lacks the function.
    static const auto get = reinterpret_cast<TGetFinalPath>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetFinalPathNameByHandleA")));
    if (!get) {
        // Lets the caller read this failure through GetLastError, just like one from the real
        // function.
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return 0;
    }
    return get(handle, buffer, size, 0 /* FILE_NAME_NORMALIZED | VOLUME_NAME_DOS */);
}

// Returns 0 in two cases, told apart by replaced.Exists: a plain file stands there, or nothing
// does. Any other result is the code for refusing the target. The resolved flag limits link
// following to one recursive call, whose path then fills replaced.Path.
int PrepareReplacement(const std::string& target, TReplacedFile& replaced, bool resolved) {
    replaced = {target, false, 0, 0, 0};
    const DWORD attributes = GetFileAttributesA(target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        // Only a missing file is acceptable; a missing folder gives a different code and is
        // returned as an error.
        return code == ERROR_FILE_NOT_FOUND ? 0 : static_cast<int>(code);
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return ERROR_DIRECTORY_NOT_SUPPORTED;
    if (attributes & FILE_ATTRIBUTE_READONLY) return ERROR_ACCESS_DENIED;
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) && !resolved) {
        // A symbolic link: the file it names is the one to replace.
        HANDLE handle = CreateFileA(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return static_cast<int>(GetLastError());
        char buffer[MAX_PATH * 4];
        const DWORD n = FinalPathOf(handle, buffer, sizeof buffer);
        // Read before CloseHandle, which may overwrite the last error.
        const DWORD code = GetLastError();
        CloseHandle(handle);
        // Zero means failure, while a value of at least the buffer size is the length that would
        // have been needed. Otherwise n excludes the terminating NUL.
        if (n == 0 || n >= sizeof buffer) return static_cast<int>(n == 0 ? code : ERROR_FILENAME_EXCED_RANGE);
        std::string path(buffer, n);
        if (path.rfind("\\\\?\\", 0) == 0) path.erase(0, 4);
        return PrepareReplacement(path, replaced, true);
    }
    replaced.Exists = true;
    return 0;
}

}  // namespace

int PrepareReplacement(const std::string& target, TReplacedFile& replaced) {
    return PrepareReplacement(target, replaced, false);
}

std::unique_ptr<TFileHandle> CreateReplacement(const TReplacedFile& replaced, std::string& name,
                                               std::unique_ptr<TRemovedOnInterrupt>& guard, int& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned int high = 0, low = 0;
        if (rand_s(&high) != 0 || rand_s(&low) != 0) {
            error = ERROR_GEN_FAILURE;
            return nullptr;
        }
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".~%08x%08x.tmp", high, low);
        name = replaced.Path + suffix;
        // Registered first: an interruption right after the file appears still finds it.
        guard = std::make_unique<TRemovedOnInterrupt>(name, TRemovedOnInterrupt::TKind::File);
        // CREATE_NEW fails on anything already there, a link included, so nothing planted under the
        // name can take the data elsewhere.
        HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return std::make_unique<TWin32File>(handle);
        const DWORD code = GetLastError();
        guard.reset();  // the name is not ours
        if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
        error = static_cast<int>(code);
        return nullptr;
    }
    error = ERROR_FILE_EXISTS;
    return nullptr;
}

// Message text from the system ends in a full stop and a line break, which are trimmed so that
// callers can add their own ending. Inserts are ignored because no arguments are supplied for
// them. A code without text, such as 99999, becomes "Error 99999".
std::string SystemErrorMessage(int code) {
    char buffer[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                   static_cast<DWORD>(code), 0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    // Wine lacks the text of some codes Windows has.
    if (text.empty() && code == ERROR_DIRECTORY_NOT_SUPPORTED) return "An operation is not supported on a directory";
    return text.empty() ? "Error " + std::to_string(code) : text;
}

bool MakeFolder(const std::string& path) {
    // A folder that already exists counts as success. Only the last level is created, so the
    // parent must exist.
    return CreateDirectoryA(path.c_str(), nullptr) != 0 || DirectoryExists(path);
}

}  // namespace zandrel
