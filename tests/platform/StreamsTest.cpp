#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/Errors.h"
#include "platform/Streams.h"
#include "tests/MessageOf.h"
#include "tests/TempFolder.h"

TEST(MemoryStream, ReadsWhatWasWrittenAndStopsAtTheEnd) {
    TMemoryStream stream;
    stream.WriteBuffer("abcdef", 6);
    EXPECT_EQ(stream.Position(), 6);
    EXPECT_EQ(stream.Size(), 6);
    stream.SetPosition(2);
    char buffer[8] = {};
    EXPECT_EQ(stream.Read(buffer, 8), 4);
    EXPECT_STREQ(buffer, "cdef");
    EXPECT_EQ(stream.Read(buffer, 8), 0);
}

TEST(MemoryStream, ReadingPastTheEndIsAReadError) {
    TMemoryStream stream(std::vector<uint8_t>{1, 2, 3});
    uint8_t buffer[4];
    EXPECT_EQ(MessageOf<EReadError>([&] { stream.ReadBuffer(buffer, 4); }), "Stream read error");
}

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
        TFileStream out(path, TFileMode::fmCreate);
        out.WriteBuffer("hello", 5);
    }
    TFileStream in(path, TFileMode::fmOpenReadShareDenyWrite);
    EXPECT_EQ(in.Size(), 5);
    char buffer[6] = {};
    in.ReadBuffer(buffer, 5);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_THROW(in.ReadByte(), EReadError);
}

TEST(FileStream, MissingFileIsAnOpenErrorNamingTheFile) {
    TTempFolder folder;
    const std::string path = folder.Path("missing.bmp");
    const std::string message = MessageOf<EFOpenError>([&] { TFileStream in(path, TFileMode::fmOpenReadShareDenyWrite); });
    EXPECT_EQ(message.rfind("Cannot open file \"" + path + "\". ", 0), 0u) << message;
}

TEST(FileStream, CreatingInAMissingFolderIsACreateError) {
    TTempFolder folder;
    EXPECT_THROW(TFileStream(folder.Path("no/such/folder.bin"), TFileMode::fmCreate), EFCreateError);
}

TEST(FileStream, AReaderDeniesWritersTheFile) {
    TTempFolder folder;
    const std::string path = folder.Path("locked.bin");
    { TFileStream(path, TFileMode::fmCreate).WriteBuffer("x", 1); }
    TFileStream reader(path, TFileMode::fmOpenReadShareDenyWrite);
    EXPECT_THROW(TFileStream(path, TFileMode::fmCreate), EFCreateError);
    EXPECT_EQ(reader.ReadByte(), 'x') << "the file kept its content";
}

TEST(SafeFileStream, ReplacesTheTargetOnlyOnCommit) {
    TTempFolder folder;
    const std::string path = folder.Path("target.txt");
    { TFileStream(path, TFileMode::fmCreate).WriteBuffer("old", 3); }
    {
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
