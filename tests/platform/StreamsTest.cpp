/*
 * Checks the memory, file and safe file streams through what a caller sees: the bytes, the
 * position, the error's type and its message. The file cases work on real files in temporary
 * folders, and the small helpers in the middle write, save and read whole files for the later
 * cases. A safe stream writes to a temporary file and replaces its target only when Commit is
 * called, so those cases look at the folder's entries as well as at the target. The cases that
 * rely on permission bits, links, a full device or a child process are built only outside Windows.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "platform/Errors.h"
#include "platform/Streams.h"
#include "tests/MessageOf.h"
#include "tests/TempFolder.h"

namespace zandrel {

TEST(MemoryStream, ReadsWhatWasWrittenAndStopsAtTheEnd) {
    TMemoryStream stream;
    stream.WriteBuffer("abcdef", 6);
    EXPECT_EQ(stream.Position(), 6);
    EXPECT_EQ(stream.Size(), 6);
    // Reading and writing share one position, which the write left at the end.
    stream.SetPosition(2);
    char buffer[8] = {};
    // Read may give less than asked for: from position 2 of 6 bytes only 4 are left. The buffer
    // starts as zeros, so the text is terminated.
    EXPECT_EQ(stream.Read(buffer, 8), 4);
    EXPECT_STREQ(buffer, "cdef");
    EXPECT_EQ(stream.Read(buffer, 8), 0);
}

// ReadBuffer, unlike Read, must deliver the full count or raise an error: 4 bytes are asked of a
// stream of 3.
TEST(MemoryStream, ReadingPastTheEndIsAReadError) {
    TMemoryStream stream(std::vector<uint8_t>{1, 2, 3});
    uint8_t buffer[4];
    EXPECT_EQ(MessageOf<EReadError>([&] { stream.ReadBuffer(buffer, 4); }), "Stream read error");
}

// A position may be anything from 0 to the size. With 3 bytes, -1 from the end is 2, -3 from there
// would be -1 and is refused, 4 is refused, and 3 itself is allowed.
TEST(MemoryStream, SeeksOutsideTheDataAreRefused) {
    TMemoryStream stream(std::vector<uint8_t>{1, 2, 3});
    EXPECT_EQ(stream.Seek(-1, TSeekOrigin::soEnd), 2);
    EXPECT_THROW(stream.Seek(-3, TSeekOrigin::soCurrent), EStreamError);
    EXPECT_EQ(stream.Position(), 2) << "a refused seek leaves the position";
    EXPECT_THROW(stream.Seek(4, TSeekOrigin::soBeginning), EStreamError);
    EXPECT_EQ(stream.Seek(0, TSeekOrigin::soEnd), 3);
}

TEST(FileStream, WritesAndReadsBack) {
    TTempFolder folder;
    const std::string path = folder.Path("a.bin");
    {
        // The block closes the writer before the file is opened for reading.
        TFileStream out(path, TFileMode::fmCreate);
        out.WriteBuffer("hello", 5);
    }
    TFileStream in(path, TFileMode::fmOpenReadShareDenyWrite);
    EXPECT_EQ(in.Size(), 5);
    char buffer[6] = {};
    in.ReadBuffer(buffer, 5);
    EXPECT_STREQ(buffer, "hello");
    // All 5 bytes have been read, so even a single one more is an error.
    EXPECT_THROW(in.ReadByte(), EReadError);
}

TEST(FileStream, MissingFileIsAnOpenErrorNamingTheFile) {
    TTempFolder folder;
    const std::string path = folder.Path("missing.bmp");
    const std::string message =
        MessageOf<EFOpenError>([&] { TFileStream in(path, TFileMode::fmOpenReadShareDenyWrite); });
    // Searching from position 0 only makes this a test of the beginning. The system's reason
    // follows it and differs between platforms, so it is left open.
    EXPECT_EQ(message.rfind("Cannot open file \"" + path + "\". ", 0), 0u) << message;
}

TEST(FileStream, CreatingInAMissingFolderIsACreateError) {
    TTempFolder folder;
    // The stream makes the file but not the folders leading to it.
    EXPECT_THROW(TFileStream(folder.Path("no/such/folder.bin"), TFileMode::fmCreate), EFCreateError);
}

TEST(FileStream, AReaderDeniesWritersTheFile) {
    TTempFolder folder;
    const std::string path = folder.Path("locked.bin");
    { TFileStream(path, TFileMode::fmCreate).WriteBuffer("x", 1); }
    TFileStream reader(path, TFileMode::fmOpenReadShareDenyWrite);
    // fmCreate empties an existing file, so the refusal has to come before the file is cut; the
    // byte read next shows that it did.
    EXPECT_THROW(TFileStream(path, TFileMode::fmCreate), EFCreateError);
    EXPECT_EQ(reader.ReadByte(), 'x') << "the file kept its content";
}

TEST(SafeFileStream, ReplacesTheTargetOnlyOnCommit) {
    TTempFolder folder;
    const std::string path = folder.Path("target.txt");
    { TFileStream(path, TFileMode::fmCreate).WriteBuffer("old", 3); }
    {
        // Until Commit the bytes go to a temporary file in the target's folder, and the destructor
        // removes that file if Commit was never called.
        TSafeFileStream out(path);
        out.WriteBuffer("new data", 8);
        // Dropped without Commit, as when a save fails half-way.
    }
    TMemoryStream check;
    check.LoadFromFile(path);
    EXPECT_EQ(std::string(check.Data().begin(), check.Data().end()), "old");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"target.txt"}) << "no temporary file is left behind";
    {
        TSafeFileStream out(path);
        out.WriteBuffer("new", 3);
        out.Commit();
    }
    check.LoadFromFile(path);
    EXPECT_EQ(std::string(check.Data().begin(), check.Data().end()), "new");
}

TEST(SafeFileStream, SmallWritesSeeksAndReadsKeepTheirOrder) {
    // Small writes are collected before they reach the file: whatever comes between them (a position
    // asked for, a step back to patch a byte, a read, a write larger than the collection) sees the bytes
    // already written, and the file holds them in order.
    TTempFolder folder;
    const std::string path = folder.Path("out.bin");
    std::vector<uint8_t> expected;
    {
        TSafeFileStream out(path);
        // Piece n has 1 + n % 256 bytes, all of value n % 256: piece 300 is 45 bytes of 44. A lost
        // or swapped piece therefore shows up in the comparison. The loop stops after 1608 pieces
        // with 200004 bytes.
        for (int piece = 0; expected.size() < 200000; ++piece) {
            const std::vector<uint8_t> bytes(static_cast<size_t>(1 + piece % 256), static_cast<uint8_t>(piece));
            out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
            expected.insert(expected.end(), bytes.begin(), bytes.end());
            // 97 shares no factor with 256, so the position is asked for after pieces of many
            // different lengths and has to include bytes still being collected.
            if (piece % 97 == 0) {
                ASSERT_EQ(out.Position(), static_cast<int64_t>(expected.size()));
            }
        }
        out.SetPosition(10);
        out.WriteByte(0xEE);
        expected[10] = 0xEE;
        // The read covers bytes 5 to 12, so it must return the byte just patched at 10 along with
        // its older neighbours.
        out.SetPosition(5);
        uint8_t read[8];
        out.ReadBuffer(read, sizeof read);
        EXPECT_EQ(std::vector<uint8_t>(read, read + 8),
                  std::vector<uint8_t>(expected.begin() + 5, expected.begin() + 13));
        // Without this step the next writes would overwrite the bytes from 13 on instead of adding
        // to the end.
        out.Seek(0, TSeekOrigin::soEnd);
        const std::vector<uint8_t> large(100000, 0x5A);
        // A lone byte before and after the large write: the first must reach the file before the
        // large block does, and the last after it.
        out.WriteByte(1);
        out.WriteBuffer(large.data(), static_cast<int64_t>(large.size()));
        out.WriteByte(2);
        expected.push_back(1);
        expected.insert(expected.end(), large.begin(), large.end());
        expected.push_back(2);
        EXPECT_EQ(out.Size(), static_cast<int64_t>(expected.size()));
        out.Commit();
    }
    TMemoryStream check;
    check.LoadFromFile(path);
    // Compared inside EXPECT_TRUE so that a failure does not try to print two vectors of 300006
    // bytes.
    EXPECT_TRUE(check.Data() == expected);
}

// ---- Replacing a file: what is kept, what is refused, and the reasons given ----

namespace {

std::string ReadAll(const std::string& path) {
    TMemoryStream check;
    check.LoadFromFile(path);
    return std::string(check.Data().begin(), check.Data().end());
}

// The unnamed stream is destroyed at the end of the statement, so the file is closed when this
// returns.
void WriteText(const std::string& path, const std::string& text) {
    TFileStream(path, TFileMode::fmCreate).WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
}

// Saves as a program would: an error in WriteBuffer leaves before Commit, and the target keeps its
// old content.
void SaveText(const std::string& path, const std::string& text) {
    TSafeFileStream out(path);
    out.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    out.Commit();
}

// Takes away write permission for everyone, the owner included.
void MakeReadOnly(const std::string& path) {
#ifdef _WIN32
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY);
#else
    chmod(path.c_str(), 0444);
#endif
}

void MakeWritable(const std::string& path) {
#ifdef _WIN32
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
#else
    chmod(path.c_str(), 0644);
#endif
}

#ifdef _WIN32
// The tests pass these numbers to SystemErrorMessage and so compare with the system's own wording,
// whatever the platform or language.
constexpr int AccessDenied = ERROR_ACCESS_DENIED;
constexpr int IsAFolder = 336;  // ERROR_DIRECTORY_NOT_SUPPORTED
#else
constexpr int AccessDenied = EACCES;
constexpr int IsAFolder = EISDIR;
#endif

}  // namespace

TEST(SafeFileStream, RefusesAFolderOrAWriteProtectedFileWithTheSystemsReason) {
    TTempFolder folder;
    const std::string locked = folder.Path("locked.gif"), dir = folder.Path("dir.gif");
    WriteText(locked, "old");
    MakeReadOnly(locked);
    std::filesystem::create_directory(dir);
    const struct {
        std::string Path;
        int Reason;
    } cases[] = {{locked, AccessDenied}, {dir, IsAFolder}};
    // Both paths could be replaced by a plain move or fail with a vaguer reason, so the whole
    // message is compared.
    for (const auto& c : cases) {
        EXPECT_EQ(MessageOf<EFCreateError>([&] { SaveText(c.Path, "new"); }),
                  "Cannot create file \"" + c.Path + "\". " + SystemErrorMessage(c.Reason));
    }
    // Windows does not delete a read-only file, so the attribute is taken off before the test
    // ends.
    MakeWritable(locked);
    EXPECT_EQ(ReadAll(locked), "old");
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"dir.gif", "locked.gif"})) << "no temporary file is left";
}

TEST(SafeFileStream, WritersOfOneTargetUseTheirOwnTemporaryFiles) {
    TTempFolder folder;
    const std::string path = folder.Path("out.gif");
    // Both streams are open at once on one target; a shared temporary name would mix their bytes.
    TSafeFileStream first(path), second(path);
    first.WriteBuffer("first", 5);
    second.WriteBuffer("second", 6);
    EXPECT_EQ(folder.Entries().size(), 2u) << "two temporary files, neither the target";
    // The first move must leave the second stream's temporary file alone, since that one is still
    // to be committed.
    first.Commit();
    EXPECT_EQ(ReadAll(path), "first");
    second.Commit();
    EXPECT_EQ(ReadAll(path), "second") << "the last move wins";
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.gif"});
}

#ifndef _WIN32
// Root may write anywhere; a folder nobody may write is refused all the same, as a file is, for a
// new file, a file that replaces a writable one, and a folder made inside it.
TEST(SafeFileStream, RefusesAFolderNobodyMayWrite) {
    TTempFolder folder;
    const std::string locked = folder.Path("locked");
    std::filesystem::create_directory(locked);
    WriteText(locked + "/old.gif", "old");
    // Set only after old.gif is in place. Replacing that file needs a new entry in the folder, so
    // the folder's bits count although the file itself is writable.
    chmod(locked.c_str(), 0555);
    for (const std::string& path : {locked + "/new.gif", locked + "/old.gif"})
        EXPECT_EQ(MessageOf<EFCreateError>([&] { SaveText(path, "new"); }),
                  "Cannot create file \"" + path + "\". " + SystemErrorMessage(EACCES));
    EXPECT_FALSE(MakeFolder(locked + "/sub"));
    EXPECT_FALSE(MakeFolder(locked + "/sub/"));
    // Gives the folder its write bit back, both for the checks below and so that its entries can
    // be deleted.
    chmod(locked.c_str(), 0755);
    EXPECT_EQ(ReadAll(locked + "/old.gif"), "old");
    // Counts the entries: old.gif alone, with neither a temporary file nor "sub".
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(locked), {}), 1) << "nothing was added";
    // A folder that takes files still does, by any spelling.
    EXPECT_TRUE(MakeFolder(locked + "/sub/"));
    SaveText(locked + "/sub/new.gif", "new");
    EXPECT_EQ(ReadAll(locked + "/sub/new.gif"), "new");
}

TEST(SafeFileStream, KeepsThePermissionBitsOfTheReplacedFile) {
    TTempFolder folder;
    for (const mode_t mode : {mode_t{0600}, mode_t{0640}, mode_t{0755}}) {
        const std::string path = folder.Path("file" + std::to_string(mode));
        WriteText(path, "old");
        // An explicit chmod sets exactly these bits, whereas the mode given on creation is
        // narrowed by the umask.
        chmod(path.c_str(), mode);
        SaveText(path, "new");
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // st_mode also holds the kind of file; 07777 keeps just the permission, set-id and sticky
        // bits.
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(ReadAll(path), "new");
    }
}

TEST(SafeFileStream, WritesThroughALinkToTheFileItNames) {
    TTempFolder folder;
    std::filesystem::create_directory(folder.Path("real"));
    const std::string target = folder.Path("real/picture.gif"), link = folder.Path("link.gif");
    WriteText(target, "old");
    chmod(target.c_str(), 0600);
    // A relative link counts from the folder the link is in, not from the working directory, so
    // the save has to resolve it from there.
    std::filesystem::create_symlink("real/picture.gif", link);
    SaveText(link, "new");
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << "the link stays a link";
    EXPECT_EQ(ReadAll(target), "new");
    struct stat info {};
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // The top folder holds only the link and "real": no temporary file stayed beside the link.
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"link.gif", "real"}));
    // A link that names no file yet makes that file, as writing through it would.
    std::filesystem::create_symlink("real/new.gif", folder.Path("dangling.gif"));
    SaveText(folder.Path("dangling.gif"), "made");
    EXPECT_EQ(ReadAll(folder.Path("real/new.gif")), "made");
}

TEST(FileStream, AWriteErrorNamesTheFileAndTheSystemsReason) {
    // On Linux, /dev/full opens normally and fails each write with ENOSPC, as a full disk would.
    TFileStream full("/dev/full", TFileMode::fmOpenReadWrite);
    const std::vector<char> data(1 << 16, 'x');
    try {
        full.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
        // Reached only if the write raised nothing.
        FAIL() << "no error";
    } catch (const EWriteError& e) {
        EXPECT_EQ(e.Message(), "Cannot write file \"/dev/full\". " + SystemErrorMessage(ENOSPC));
    }
}

// A disk that fills up half-way through a save, made with a file size limit in a child process.
TEST(SafeFileStream, ADiskThatFillsUpLeavesTheTargetAndNamesTheReason) {
    TTempFolder folder;
    const std::string path = folder.Path("out.gif");
    WriteText(path, "old");
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    if (child == 0) {
        // By default SIGXFSZ ends the process when a write passes the limit. Once it is ignored,
        // the write fails with EFBIG instead, which the stream can report.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {
            4096, 4096
        };
        // Files may now grow to 4096 bytes, so the 10000-byte save breaks off part-way.
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string message = "no error";
        try {
            SaveText(path, std::string(10000, 'x'));
        } catch (const std::exception& e) {
            message = e.what();
        }
        (void)!write(pipeEnds[1], message.data(), message.size());
        // _exit runs no destructors of the test's objects, so the child does not remove the folder
        // the parent still needs, nor go on with the remaining tests.
        _exit(0);
    }
    // The parent's copy of the writing end has to be closed, or the read below would wait for ever
    // if the child ended without a message.
    close(pipeEnds[1]);
    char buffer[512];
    const ssize_t n = read(pipeEnds[0], buffer, sizeof buffer);
    close(pipeEnds[0]);
    // Collects the child, so that it has ended before the folder is examined.
    waitpid(child, nullptr, 0);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0),
              "Cannot write file \"" + path + "\". " + SystemErrorMessage(EFBIG));
    EXPECT_EQ(ReadAll(path), "old");
    // The child's temporary file is gone because the error unwound through SaveText and destroyed
    // the stream there.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"out.gif"});
}
#endif

}  // namespace zandrel
