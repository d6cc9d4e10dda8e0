// File access through Win32, with real share modes.
#include <windows.h>

#include "platform/Streams.h"

namespace {

class TWin32File : public TFileHandle {
public:
    explicit TWin32File(HANDLE handle) : FHandle(handle) {}
    ~TWin32File() override { CloseHandle(FHandle); }

    int64_t Read(void* buffer, int64_t count) override {
        int64_t done = 0;
        auto* p = static_cast<char*>(buffer);
        while (done < count) {
            DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
            DWORD got = 0;
            if (!ReadFile(FHandle, p + done, chunk, &got, nullptr) || got == 0) break;
            done += got;
        }
        return done;
    }

    int64_t Write(const void* buffer, int64_t count) override {
        int64_t done = 0;
        const auto* p = static_cast<const char*>(buffer);
        while (done < count) {
            DWORD chunk = static_cast<DWORD>(std::min<int64_t>(count - done, 1 << 30));
            DWORD put = 0;
            if (!WriteFile(FHandle, p + done, chunk, &put, nullptr) || put == 0) break;
            done += put;
        }
        return done;
    }

    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        const DWORD method = origin == TSeekOrigin::soBeginning ? FILE_BEGIN : origin == TSeekOrigin::soCurrent ? FILE_CURRENT : FILE_END;
        LARGE_INTEGER distance;
        distance.QuadPart = offset;
        LARGE_INTEGER result;
        if (!SetFilePointerEx(FHandle, distance, &result, method)) return -1;
        return result.QuadPart;
    }

    bool Truncate(int64_t size) override {
        LARGE_INTEGER position;
        position.QuadPart = size;
        return SetFilePointerEx(FHandle, position, nullptr, FILE_BEGIN) && SetEndOfFile(FHandle);
    }

private:
    HANDLE FHandle;
};

}  // namespace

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
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveFile(const std::string& path) { return DeleteFileA(path.c_str()) != 0; }

bool MoveFileReplacing(const std::string& source, const std::string& target) {
    return MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

std::string SystemErrorMessage(int code) {
    char buffer[512] = {};
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, static_cast<DWORD>(code),
                                   0, buffer, sizeof buffer, nullptr);
    std::string text(buffer, n);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) text.pop_back();
    return text.empty() ? "Error " + std::to_string(code) : text;
}

bool MakeFolder(const std::string& path) { return CreateDirectoryA(path.c_str(), nullptr) != 0 || DirectoryExists(path); }
