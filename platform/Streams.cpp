/*
 * Moves bytes between callers and memory or files through one stream interface, turning short
 * transfers and refused positions into exceptions. The base class builds exact reads and writes,
 * sizing and copying from the virtual calls, so each stream supplies only the primitives. File
 * streams pass those to a system handle. The replacing stream also gathers small writes in a
 * buffer, which must be emptied before anything reads, seeks, resizes or closes. Its target
 * changes only in Commit, which closes the temporary file first and then moves it.
 */
#include "platform/Streams.h"

#include <algorithm>
#include <cstring>

#include "platform/Errors.h"
#include "platform/Interrupts.h"

namespace zandrel {

namespace {
[[noreturn]] void RaiseSeekError() { throw EStreamError("Stream seek position out of range"); }
}  // namespace

// Measures by seeking to the end and back, so the position is unchanged on return, but the
// handle's position moves meanwhile. On a stream that buffers writes, these seeks also flush.
int64_t TStream::Size() {
    const int64_t position = Seek(0, TSeekOrigin::soCurrent);
    const int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::SetSize(int64_t) { throw EStreamError("Invalid stream operation"); }

void TStream::ReadBuffer(void* buffer, int64_t count) {
    if (count <= 0) return;
    // One call must deliver everything: a short read is not retried, and the bytes already read
    // stay consumed.
    if (Read(buffer, count) != count) throw EReadError("Stream read error");
}

int64_t TStream::ReadAt(int64_t, void*, int64_t) { throw EReadError("Stream read error"); }

void TStream::WriteBuffer(const void* buffer, int64_t count) {
    if (count <= 0) return;
    if (Write(buffer, count) != count) throw EWriteError("Stream write error");
}

// A nonzero count starts at the source's current position; only 0 rewinds it. Writing starts at
// this stream's own position. A failure midway leaves the pieces already copied in place.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // At most 64 KB is held at once: 150000 bytes go as 65536, 65536 and 18928. An empty source
    // gives an empty buffer and skips the loop.
    std::vector<uint8_t> buffer(static_cast<size_t>(std::min<int64_t>(count, 1 << 16)));
    int64_t left = count;
    while (left > 0) {
        const int64_t n = std::min<int64_t>(left, static_cast<int64_t>(buffer.size()));
        source.ReadBuffer(buffer.data(), n);
        WriteBuffer(buffer.data(), n);
        left -= n;
    }
    return count;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
    const int64_t size = Size();
    if (count <= 0 || FPosition >= size) return 0;
    const int64_t n = std::min(count, size - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    // The position never exceeds the size, so growth leaves no gap: with 10 bytes and position 8,
    // writing 5 grows the data to 13 and replaces bytes 8 and 9. Growth may move the storage, so a
    // pointer from Memory() must be fetched again.
    const int64_t end = FPosition + count;
    if (end > Size()) FData.resize(static_cast<size_t>(end));
    std::memcpy(FData.data() + FPosition, buffer, static_cast<size_t>(count));
    FPosition = end;
    return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
    int64_t base = 0;
    switch (origin) {
        case TSeekOrigin::soBeginning: base = 0; break;
        case TSeekOrigin::soCurrent: base = FPosition; break;
        case TSeekOrigin::soEnd: base = Size(); break;
    }
    // With 10 bytes, soEnd and -3 gives 7, and exactly 10 is allowed for appending. The position
    // is assigned only after the check, so a refused seek leaves it alone.
    const int64_t target = base + offset;
    // A memory stream holds no gaps: a position past the end would make later writes invent bytes.
    if (target < 0 || target > Size()) RaiseSeekError();
    FPosition = target;
    return FPosition;
}

void TMemoryStream::SetSize(int64_t size) {
    if (size < 0) RaiseSeekError();
    FData.resize(static_cast<size_t>(size));
    // Shrinking pulls the position back to the new end, which Read and Write rely on; growing adds
    // zero bytes and leaves it where it was.
    FPosition = std::min(FPosition, size);
}

void TMemoryStream::Clear() {
    FData.clear();
    FPosition = 0;
}

std::vector<uint8_t> TMemoryStream::TakeData() {
    FPosition = 0;
    return std::move(FData);
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    const int64_t size = source.Size();
    // Filled apart from FData, so a failed read leaves the stream's old contents and position
    // intact.
    std::vector<uint8_t> data(static_cast<size_t>(size));
    source.ReadBuffer(data.data(), size);
    FData = std::move(data);
    FPosition = 0;
}

void TMemoryStream::LoadFromFile(const std::string& path) {
    TFileStream file(path, TFileMode::fmOpenReadShareDenyWrite);
    LoadFromStream(file);
}

// Saves the whole contents whatever the current position, which stays as it is.
void TMemoryStream::SaveToStream(TStream& target) { target.WriteBuffer(FData.data(), Size()); }

void TMemoryStream::SaveToFile(const std::string& path) {
    TSafeFileStream file(path);
    SaveToStream(file);
    // An exception before this point skips the commit, and the destructor then discards the
    // temporary file.
    file.Commit();
}

TFileStream::TFileStream(const std::string& path, TFileMode mode) : FFileName(path) {
    int error = 0;
    FHandle = TFileHandle::Open(path, mode, error);
    if (!FHandle) {
        const char* pattern =
            mode == TFileMode::fmCreate ? "Cannot create file \"%s\". %s" : "Cannot open file \"%s\". %s";
        const std::string reason = SystemErrorMessage(error);
        if (mode == TFileMode::fmCreate) throw EFCreateError(Format(pattern, path.c_str(), reason.c_str()));
        throw EFOpenError(Format(pattern, path.c_str(), reason.c_str()));
    }
}

TFileStream::~TFileStream() = default;

int64_t TFileStream::Read(void* buffer, int64_t count) { return count <= 0 ? 0 : FHandle->Read(buffer, count); }
int64_t TFileStream::ReadAt(int64_t position, void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const int64_t read = FHandle->ReadAt(position, buffer, count);
    if (read < 0) throw EReadError("Stream read error");
    return read;
}
int64_t TFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    const int64_t written = FHandle->Write(buffer, count);
    // The system's reason (a full disk, say) and the file's name tell the user what to do.
    if (written < count && FHandle->LastError()) {
        const std::string reason = SystemErrorMessage(FHandle->LastError());
        throw EWriteError(Format("Cannot write file \"%s\". %s", FFileName.c_str(), reason.c_str()));
    }
    // A short count without a system error is returned as is; WriteBuffer turns it into its own
    // error.
    return written;
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    const int64_t position = FHandle->Seek(offset, origin);
    if (position < 0) RaiseSeekError();
    return position;
}

void TFileStream::SetSize(int64_t size) {
    if (size < 0 || !FHandle->Truncate(size)) throw EWriteError("Stream write error");
}

TSafeFileStream::TSafeFileStream(const std::string& path) : FTarget(path) {
    // The temporary file goes in the replaced file's own folder, so the final move never crosses
    // file systems and replaces the target in one step.
    int error = PrepareReplacement(path, FReplaced);
    // Skipped when the replacement is already forbidden; FFile then stays null and both failures
    // share the throw below.
    if (error == 0) FFile = CreateReplacement(FReplaced, FTempName, FInterruptGuard, error);
    if (!FFile) {
        const std::string reason = SystemErrorMessage(error);
        throw EFCreateError(Format("Cannot create file \"%s\". %s", path.c_str(), reason.c_str()));
    }
}

// Defined here because destroying the guard needs the complete type of TRemovedOnInterrupt. After
// a successful Commit both conditions are false, so nothing is removed. The handle closes first,
// since Windows may refuse to delete an open file.
TSafeFileStream::~TSafeFileStream() {
    if (FFile || FFinished) {
        FFile.reset();
        RemoveFile(FTempName);
    }
}

void TSafeFileStream::RaiseWriteError(int error) const {
    const std::string reason = SystemErrorMessage(error);
    throw EWriteError(Format("Cannot write file \"%s\". %s", FTarget.c_str(), reason.c_str()));
}

// Until this runs, the file's own position lags behind the stream's by FPendingCount bytes. The
// buffer itself is kept for reuse.
void TSafeFileStream::WritePending() {
    if (FPendingCount == 0) return;
    const int64_t count = static_cast<int64_t>(FPendingCount);
    // Dropped whether or not they reach the file: after a failed write the stream is not committed.
    FPendingCount = 0;
    if (FFile->Write(FPending.get(), count) < count) RaiseWriteError(FFile->LastError());
}

int64_t TSafeFileStream::Read(void* buffer, int64_t count) {
    if (count <= 0 || !FFile) return 0;
    WritePending();
    return FFile->Read(buffer, count);
}

int64_t TSafeFileStream::Write(const void* buffer, int64_t count) {
    if (count <= 0) return 0;
    if (!FFile) throw EStreamError("Invalid stream operation");
    // Flushing first keeps the bytes in order, also for a large block that bypasses the buffer
    // below. With 65000 bytes pending, a write of 1000 sends the 65000 out and then buffers the
    // 1000.
    if (FPendingCount + static_cast<uint64_t>(count) > PendingCapacity) WritePending();
    if (static_cast<uint64_t>(count) >= PendingCapacity) {
        const int64_t written = FFile->Write(buffer, count);
        if (written < count) RaiseWriteError(FFile->LastError());
        return written;
    }
    if (FPendingCount + static_cast<size_t>(count) > FPendingSize) {
        // Doubles from 4096: a first write of 256 bytes allocates 4096, and the one that would
        // reach 4352 moves to 8192. The flush above keeps the needed size within PendingCapacity.
        size_t size = std::max<size_t>(FPendingSize * 2, 4096);
        while (size < FPendingCount + static_cast<size_t>(count)) size *= 2;
        size = std::min(size, PendingCapacity);
        auto grown = std::make_unique_for_overwrite<uint8_t[]>(size);
        if (FPendingCount > 0) std::memcpy(grown.get(), FPending.get(), FPendingCount);
        FPending = std::move(grown);
        FPendingSize = size;
    }
    std::memcpy(FPending.get() + FPendingCount, buffer, static_cast<size_t>(count));
    FPendingCount += static_cast<size_t>(count);
    return count;
}

int64_t TSafeFileStream::Seek(int64_t offset, TSeekOrigin origin) {
    if (!FFile) throw EStreamError("Invalid stream operation");
    // The pending bytes belong at the old position, and soCurrent and soEnd must count them.
    // Position() comes through here too, so merely asking for it flushes.
    WritePending();
    const int64_t position = FFile->Seek(offset, origin);
    if (position < 0) RaiseSeekError();
    return position;
}

void TSafeFileStream::SetSize(int64_t size) {
    if (!FFile) throw EStreamError("Invalid stream operation");
    WritePending();
    if (size < 0 || !FFile->Truncate(size)) RaiseWriteError(FFile->LastError());
}

void TSafeFileStream::Finish() {
    if (!FFile) return;
    WritePending();
    // A file that replaces another reaches the disk before the move, so that a crash in between
    // leaves the old file or the new one, never an empty one. A new file has nothing to lose.
    const int error = FFile->Finish(FReplaced.Exists);
    // The handle is gone before any error is raised, which is why the code was saved first.
    // FFinished tells the destructor that a closed temporary file still needs removing.
    FFile.reset();
    FFinished = true;
    if (error) RaiseWriteError(error);
}

// A second call after success does nothing. When the move fails, FFinished stays set, so the call
// can be repeated or the destructor cleans up.
void TSafeFileStream::Commit() {
    if (!FFile && !FFinished) return;
    Finish();
    int error = 0;
    // Moves onto the resolved path, not FTarget, so a link at the target survives and the file it
    // names is replaced.
    if (!MoveFileReplacing(FTempName, FReplaced.Path, &error)) {
        const std::string reason = SystemErrorMessage(error);
        throw EFCreateError(Format("Cannot create file \"%s\". %s", FTarget.c_str(), reason.c_str()));
    }
    FFinished = false;
    // Released only after the move, so an interruption before then still removes the temporary
    // file.
    FInterruptGuard->Release();
}

}  // namespace zandrel
