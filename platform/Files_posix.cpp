// File access on POSIX systems.
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/Interrupts.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {

class TPosixFile : public TFileHandle {
public:
    explicit TPosixFile(int fd) : FFd(fd) {}
    ~TPosixFile() override {
        if (FFd >= 0) ::close(FFd);
    }

    int64_t Read(void* buffer, int64_t count) override {
        int64_t done = 0;
        auto* p = static_cast<char*>(buffer);
        FError = 0;
        while (done < count) {
            const ssize_t n = ::read(FFd, p + done, static_cast<size_t>(count - done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) FError = errno;
            if (n <= 0) break;
            done += n;
        }
        return done;
    }

    int64_t ReadAt(int64_t position, void* buffer, int64_t count) override {
        int64_t done = 0;
        auto* p = static_cast<char*>(buffer);
        while (done < count) {
            const ssize_t n =
                ::pread(FFd, p + done, static_cast<size_t>(count - done), static_cast<off_t>(position + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
        return done;
    }
    bool ReadsAtPositions() const override { return true; }

    int64_t Write(const void* buffer, int64_t count) override {
        int64_t done = 0;
        const auto* p = static_cast<const char*>(buffer);
        FError = 0;
        while (done < count) {
            const ssize_t n = ::write(FFd, p + done, static_cast<size_t>(count - done));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) FError = errno;
            if (n == 0) FError = ENOSPC;
            if (n <= 0) break;
            done += n;
        }
        return done;
    }

    int64_t Seek(int64_t offset, TSeekOrigin origin) override {
        const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                           : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                              : SEEK_END;
        const off_t result = ::lseek(FFd, static_cast<off_t>(offset), whence);
        return result < 0 ? -1 : static_cast<int64_t>(result);
    }

    bool Truncate(int64_t size) override {
        if (::ftruncate(FFd, static_cast<off_t>(size)) == 0) return true;
        FError = errno;
        return false;
    }

    int LastError() const override { return FError; }

    int Finish(bool flush) override {
        int error = !flush || ::fsync(FFd) == 0 || errno == EINVAL || errno == EROFS ? 0 : errno;
        const int closed = ::close(FFd);
        if (closed != 0 && !error && errno != EINTR) error = errno;
        FFd = -1;
        return error;
    }

private:
    int FFd;
    int FError = 0;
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

std::string FileVersion(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return {};
    // A file written beside and moved over this one has another inode and a newer change time.
    char text[160];
    std::snprintf(text, sizeof text, "%llu %llu %lld %lld.%09ld %lld.%09ld", (unsigned long long)info.st_dev,
                  (unsigned long long)info.st_ino, (long long)info.st_size, (long long)info.st_mtim.tv_sec,
                  info.st_mtim.tv_nsec, (long long)info.st_ctim.tv_sec, info.st_ctim.tv_nsec);
    return text;
}

bool MoveFileReplacing(const std::string& source, const std::string& target, int* error) {
    if (std::rename(source.c_str(), target.c_str()) == 0) return true;
    if (error) *error = errno;
    return false;
}

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::string();
    return path.substr(0, slash + 1);
}

// Whether the user may write the file. Root may write anything, so for root a file that nobody may
// write counts as write-protected, as `rm` and editors treat it: replacing it would be a surprise.
bool MayWrite(const std::string& path, const struct stat& info) {
    if (::geteuid() == 0) return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

// The same for the folder a file is made in: the temporary file and the move both write into it.
// Answers 0 or the system error code.
int FolderRefusal(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return errno;
    return MayWrite(folder, info) ? 0 : EACCES;
}

}  // namespace

int PrepareReplacement(const std::string& target, TReplacedFile& replaced) {
    // A link is followed to the file it names, as writing through it would; a chain is followed to
    // its end, and a link that names nothing yet makes that file.
    std::string path = target;
    for (int hops = 0;; ++hops) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT) return errno;
            if (const int refusal = FolderRefusal(path)) return refusal;
            replaced = {path, false, 0, 0, 0};
            return 0;
        }
        if (S_ISLNK(info.st_mode)) {
            if (hops >= 40) return ELOOP;
            std::string link(static_cast<size_t>(PATH_MAX), '\0');
            const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
            if (n < 0) return errno;
            link.resize(static_cast<size_t>(n));
            path = link.front() == '/' ? link : FolderOf(path) + link;
            continue;
        }
        if (S_ISDIR(info.st_mode)) return EISDIR;
        if (!S_ISREG(info.st_mode)) return EPERM;  // a device or a pipe is not replaced by a file
        if (!MayWrite(path, info)) return EACCES;
        if (const int refusal = FolderRefusal(path)) return refusal;
        replaced = {path, true, static_cast<uint32_t>(info.st_mode & 07777), info.st_uid, info.st_gid};
        return 0;
    }
}

std::unique_ptr<TFileHandle> CreateReplacement(const TReplacedFile& replaced, std::string& name,
                                               std::unique_ptr<TRemovedOnInterrupt>& guard, int& error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t random = 0;
        if (::getrandom(&random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            error = errno ? errno : EIO;
            return nullptr;
        }
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, ".~%016llx.tmp", static_cast<unsigned long long>(random));
        name = replaced.Path + suffix;
        // Registered first: an interruption right after the file appears still finds it.
        guard = std::make_unique<TRemovedOnInterrupt>(name, TRemovedOnInterrupt::TKind::File);
        // O_EXCL refuses whatever already has the name, a link included, so nothing planted there
        // can redirect the data.
        const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            error = errno;
            guard.reset();  // the name is not ours
            if (error == EEXIST) continue;
            return nullptr;
        }
        if (replaced.Exists) {
            // Owner first: changing it clears the set-id bits that the mode then restores. Only root
            // may give a file away; for anyone else the group is all that can be kept.
            if (::fchown(fd, replaced.Owner, replaced.Group) != 0)
                (void)::fchown(fd, static_cast<uid_t>(-1), replaced.Group);
            if (::fchmod(fd, static_cast<mode_t>(replaced.Mode)) != 0) {
                error = errno;
                ::close(fd);
                ::unlink(name.c_str());
                guard.reset();
                return nullptr;
            }
        }
        return std::make_unique<TPosixFile>(fd);
    }
    error = EEXIST;
    return nullptr;
}

std::string SystemErrorMessage(int code) { return std::strerror(code); }

bool MakeFolder(const std::string& path) {
    if (DirectoryExists(path)) return true;
    // Root is kept out of a folder nobody may write, as for files.
    return FolderRefusal(path) == 0 && (::mkdir(path.c_str(), 0777) == 0 || DirectoryExists(path));
}

}  // namespace zandrel
