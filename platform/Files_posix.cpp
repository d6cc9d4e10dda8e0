// File access on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Streams.h"

namespace {

class TPosixFile : public TFileHandle {
public:
    explicit TPosixFile(int fd) : FFd(fd) {}
    ~TPosixFile() override { ::close(FFd); }

    int64_t Read(void* buffer, int64_t count) override {
        int64_t done = 0;
        auto* p = static_cast<char*>(buffer);
        while (done < count) {
            const ssize_t n = ::read(FFd, p + done, static_cast<size_t>(count - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        return done;
    }

    int64_t Write(const void* buffer, int64_t count) override {
        int64_t done = 0;
        const auto* p = static_cast<const char*>(buffer);
        while (done < count) {
            const ssize_t n = ::write(FFd, p + done, static_cast<size_t>(count - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        return done;
    }

    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET : origin == TSeekOrigin::soCurrent ? SEEK_CUR : SEEK_END;
        const off_t result = ::lseek(FFd, static_cast<off_t>(offset), whence);
        return result < 0 ? -1 : static_cast<int64_t>(result);
    }

    bool Truncate(int64_t size) override { return ::ftruncate(FFd, static_cast<off_t>(size)) == 0; }

private:
    int FFd;
};

// Shared and exclusive whole-file locks; they keep our own readers and writers apart, the closest
// POSIX comes to a share mode.
bool LockFile(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
#ifdef F_OFD_SETLK
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
#else
    return ::fcntl(fd, F_SETLK, &lock) == 0;
#endif
}

}  // namespace

std::unique_ptr<TFileHandle> TFileHandle::Open(const std::string& path, TFileMode mode, int& error) {
    int flags = O_CLOEXEC;
    switch (mode) {
        case TFileMode::fmOpenRead:
        case TFileMode::fmOpenReadShareDenyWrite: flags |= O_RDONLY; break;
        case TFileMode::fmOpenReadWrite: flags |= O_RDWR; break;
        case TFileMode::fmCreate: flags |= O_RDWR | O_CREAT; break;
    }
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) {
        error = errno;
        return nullptr;
    }
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(fd);
        error = EISDIR;
        return nullptr;
    }
    if (mode == TFileMode::fmOpenReadShareDenyWrite && !LockFile(fd, F_RDLCK)) {
        error = errno == EAGAIN || errno == EACCES ? EBUSY : errno;
        ::close(fd);
        return nullptr;
    }
    if (mode == TFileMode::fmCreate) {
        // Only truncate once no reader holds the file.
        if (!LockFile(fd, F_WRLCK)) {
            error = errno == EAGAIN || errno == EACCES ? EBUSY : errno;
            ::close(fd);
            return nullptr;
        }
        if (::ftruncate(fd, 0) != 0) {
            error = errno;
            ::close(fd);
            return nullptr;
        }
    }
    return std::make_unique<TPosixFile>(fd);
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool MoveFileReplacing(const std::string& source, const std::string& target) {
    return std::rename(source.c_str(), target.c_str()) == 0;
}

std::string SystemErrorMessage(int code) { return std::strerror(code); }

bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0 || DirectoryExists(path); }
