#pragma once
// Seekable byte streams: the abstract stream, a memory stream and a file stream.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace zandrel {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
    const char* ClassName() const override { return "TStream"; }

    // Reads up to count bytes; answers how many were read (0 at the end).
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    // Writes up to count bytes; answers how many were written.
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Moves the position; answers the new position. A position before the start is refused.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;

    int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    virtual int64_t Size();
    virtual void SetSize(int64_t size);

    // Read exactly count bytes or fail with "Stream read error".
    void ReadBuffer(void* buffer, int64_t count);
    // Write exactly count bytes or fail with "Stream write error".
    void WriteBuffer(const void* buffer, int64_t count);
    // Copies count bytes from source (the whole source from its start when count is 0); answers the count.
    int64_t CopyFrom(TStream& source, int64_t count);

    // Whether ReadAt may be called from several threads at once, which a large picture's rows repay.
    virtual bool ReadsAtPositions() const { return false; }
    // Reads up to count bytes at an absolute position; answers how many were read. The stream's own
    // position is unspecified afterwards (the caller sets it). Only for a stream that ReadsAtPositions.
    virtual int64_t ReadAt(int64_t position, void* buffer, int64_t count);

    uint8_t ReadByte() {
        uint8_t b;
        ReadBuffer(&b, 1);
        return b;
    }
    void WriteByte(uint8_t b) { WriteBuffer(&b, 1); }
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::vector<uint8_t> data) : FData(std::move(data)) {}
    const char* ClassName() const override { return "TMemoryStream"; }

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    int64_t Size() override { return static_cast<int64_t>(FData.size()); }
    void SetSize(int64_t size) override;

    void Clear();
    uint8_t* Memory() { return FData.data(); }
    const std::vector<uint8_t>& Data() const { return FData; }
    std::vector<uint8_t> TakeData();
    void LoadFromStream(TStream& source);
    void LoadFromFile(const std::string& path);
    void SaveToStream(TStream& target);
    void SaveToFile(const std::string& path);

private:
    std::vector<uint8_t> FData;
    int64_t FPosition = 0;
};

// File open modes.
enum class TFileMode {
    fmOpenRead,                // read; other processes may read and write
    fmOpenReadShareDenyWrite,  // read while no other process may write
    fmOpenReadWrite,
    fmCreate,  // create or replace, then write
};

// The operating system's side of an open file; one implementation per build.
class TFileHandle {
public:
    // Answers nullptr and sets error (a system error code) when the file cannot be opened.
    static std::unique_ptr<TFileHandle> Open(const std::string& path, TFileMode mode, int& error);
    virtual ~TFileHandle() = default;
    virtual int64_t Read(void* buffer, int64_t count) = 0;
    virtual int64_t Write(const void* buffer, int64_t count) = 0;
    // Answers the new position, or -1 when the system refuses it.
    virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
    virtual bool Truncate(int64_t size) = 0;
    // Reads at an absolute position, safe on several threads at once, the file's position unspecified
    // afterwards; answers how many bytes were read, or -1 where the system has no such read.
    virtual int64_t ReadAt(int64_t, void*, int64_t) { return -1; }
    virtual bool ReadsAtPositions() const { return false; }
    // The system error code of the last Read or Write that stopped short (0 at a plain end of file).
    virtual int LastError() const = 0;
    // Closes the file, first putting its data on the disk when flush is set; answers 0 or the system
    // error code (a full disk may only show here).
    virtual int Finish(bool flush) = 0;
};

// What must be kept when a file is replaced. The backend fills it in from the file it finds.
struct TReplacedFile {
    std::string Path;  // the file that is replaced: the target, or the file a link there names
    bool Exists = false;
    uint32_t Mode = 0;  // permission bits of the replaced file (POSIX)
    uint32_t Owner = 0, Group = 0;
};

// Finds what replacing target means: follows a link to the file it names, and answers the system
// error code that forbids the replacement (a folder, a file the user may not write), or 0.
int PrepareReplacement(const std::string& target, TReplacedFile& replaced);
class TRemovedOnInterrupt;

// Creates a new, empty file beside replaced.Path under an unpredictable name, exclusively (never an
// existing file, never through a link), with the replaced file's permission bits. The name is in
// guard, for removal should the program be interrupted, before the file exists. Answers nullptr and
// sets error when it cannot.
std::unique_ptr<TFileHandle> CreateReplacement(const TReplacedFile& replaced, std::string& name,
                                               std::unique_ptr<TRemovedOnInterrupt>& guard, int& error);

class TFileStream : public TStream {
public:
    // Fails with EFOpenError ("Cannot open file \"%s\". %s") or EFCreateError ("Cannot create file \"%s\". %s").
    TFileStream(const std::string& path, TFileMode mode);
    ~TFileStream() override;
    const char* ClassName() const override { return "TFileStream"; }

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    bool ReadsAtPositions() const override { return FHandle->ReadsAtPositions(); }
    int64_t ReadAt(int64_t position, void* buffer, int64_t count) override;
    const std::string& FileName() const { return FFileName; }

private:
    std::string FFileName;
    std::unique_ptr<TFileHandle> FHandle;
};

// Writes a file so that a failure half-way leaves the file it replaces as it was: the data goes to a
// temporary file in the same folder, and Commit moves it over the target. Without Commit the
// temporary file is removed and the target is untouched.
class TSafeFileStream : public TStream {
public:
    explicit TSafeFileStream(const std::string& path);
    ~TSafeFileStream() override;
    const char* ClassName() const override { return "TFileStream"; }

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t size) override;
    // Puts the data on the disk and closes the temporary file, which then waits for Commit. Lets a
    // caller that writes many files keep none of them open.
    void Finish();
    void Commit();
    const std::string& FileName() const { return FTarget; }

private:
    [[noreturn]] void RaiseWriteError(int error) const;
    // Writes out the bytes collected so far.
    void WritePending();
    std::string FTarget;  // as the caller named it, for messages
    TReplacedFile FReplaced;
    std::string FTempName;
    std::unique_ptr<TFileHandle> FFile;
    bool FFinished = false;
    std::unique_ptr<TRemovedOnInterrupt> FInterruptGuard;  // the temporary file, while it exists
    // Small writes (a GIF's sub-blocks are 256 bytes) are collected and go to the file in large pieces:
    // one system call per sub-block cost more than encoding it.
    // The buffer grows to that size as the bytes come, so a small file touches no more memory than
    // it needs.
    static constexpr size_t PendingCapacity = 64 * 1024;
    std::unique_ptr<uint8_t[]> FPending;
    size_t FPendingSize = 0;  // of the buffer allocated so far
    size_t FPendingCount = 0;
};

// File system queries the platform offers its callers.
bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
bool RemoveFile(const std::string& path);
bool MakeFolder(const std::string& path);
// What tells one version of a file from another without reading it (its identity, size and times);
// empty when there is no such file. A file replaced or rewritten answers differently.
std::string FileVersion(const std::string& path);
// Moves source over target, replacing it in one step where the system allows. On failure sets
// *error, when given, to the system error code.
bool MoveFileReplacing(const std::string& source, const std::string& target, int* error = nullptr);
std::string SystemErrorMessage(int code);

}  // namespace zandrel
