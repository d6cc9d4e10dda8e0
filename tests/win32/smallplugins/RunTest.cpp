// run.dll through its export, with a probe program of ours that records how it was started.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/TempFolder.h"
#include "tests/win32/smallplugins/SmallPlugins.h"

namespace zandrel {

namespace {

using namespace smallplugins;
using namespace std::chrono_literals;
using RunProc = const char*(__stdcall*)(const char*, const char*, const char*, const char*);

class RunTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(FLibrary.Module(), nullptr) << "run.dll not found in " << BinFolder();
        Run = FLibrary.Find<RunProc>("run");
        ASSERT_NE(Run, nullptr);
    }
    void TearDown() override {
        // A probe still lingering must be gone before its folder is removed.
        if (FLingering) WaitForFile(Record() + ".done", 20s);
    }

    // The probe program copied to a folder of the test's own (made when missing).
    std::string Probe(const std::string& folder, const std::string& name = "probe.exe") {
        std::filesystem::create_directories(folder);
        std::string path = folder + "\\" + name;
        EXPECT_TRUE(CopyFileA((BinFolder() + "zprobe.exe").c_str(), path.c_str(), FALSE)) << path;
        return path;
    }
    std::string Record() const { return FTemp.Path("record.txt"); }
    void Linger(int milliseconds) {
        FLinger.reset();  // restores the variable before it is set again
        FLinger = std::make_unique<TEnvironment>("ZANDREL_PROBE_LINGER", std::to_string(milliseconds));
        FLingering = true;
    }
    std::map<std::string, std::string> AwaitRecord() {
        EXPECT_TRUE(WaitForFile(Record(), 20s)) << "the started program never wrote its record";
        return ReadRecord(Record());
    }

    TTempFolder FTemp;
    TEnvironment FRecordVariable{"ZANDREL_PROBE_RECORD", FTemp.Path("record.txt")};
    std::unique_ptr<TEnvironment> FLinger;
    bool FLingering = false;
    TLibrary FLibrary{"run.dll"};
    RunProc Run = nullptr;
};

TEST_F(RunTest, ExportsOnlyRunUndecoratedAndCleansItsOwnArguments) {
    EXPECT_EQ(ExportNames(FLibrary.Module()), std::vector<std::string>{"run"});
    // A null file is refused before anything starts, so this measures just the call.
    EXPECT_EQ(StackDrift(Run, static_cast<const char*>(nullptr), "", "", "0"), 0);
}

TEST_F(RunTest, StartsTheProgramInTheRightFolderWithTheRightWindow) {
    struct Case {
        const char* Name;
        const char* Parameters;
        const char* FolderArgument;  // "" for the default; relative ones are inside the test's folder
        const char* Flags;
        const char* ExpectedFolder;  // inside the test's folder
        const char* ExpectedShow;
    };
    const Case cases[] = {
        {"default folder from the file", "alpha \"two words\"", "", "0", "tools", "1"},
        {"folder argument overrides", "x", "other", "0", "other", "1"},
        {"hidden", "", "", "2", "tools", "0"},
        {"bits above the two flags are ignored", "", "", "-4", "tools", "1"},
    };
    std::string program = Probe(FTemp.Path("tools"));
    std::filesystem::create_directories(FTemp.Path("other"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        DeleteFileA(Record().c_str());
        std::string folder = *c.FolderArgument ? FTemp.Path(c.FolderArgument) : "";
        EXPECT_STREQ(Run(program.c_str(), c.Parameters, folder.c_str(), c.Flags), "1");
        auto record = AwaitRecord();
        EXPECT_EQ(record["folder"], FTemp.Path(c.ExpectedFolder));
        EXPECT_EQ(record["show"], c.ExpectedShow);
        EXPECT_EQ(ArgumentsOf(record["command"]), c.Parameters);
    }
}

TEST_F(RunTest, ABareNameHasNoFolderOfItsOwnAndIsFoundByTheShell) {
    std::string onPath = FTemp.Path("onpath");
    Probe(onPath, "zandrel-bare-probe.exe");
    std::string here = FTemp.Path("here");
    std::filesystem::create_directories(here);
    TEnvironment path("PATH", onPath + ";" + Variable("PATH"));
    char old[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, old);
    ASSERT_TRUE(SetCurrentDirectoryA(here.c_str()));
    const char* result = Run("zandrel-bare-probe.exe", nullptr, "", "0");
    SetCurrentDirectoryA(old);
    EXPECT_STREQ(result, "1");
    // With no folder given the program inherits ours: nothing was derived from the bare name.
    auto record = AwaitRecord();
    EXPECT_EQ(record["folder"], here);
    EXPECT_EQ(ArgumentsOf(record["command"]), "");
}

TEST_F(RunTest, WaitsOnlyWithTheWaitFlag) {
    std::string program = Probe(FTemp.Path("tools"));
    Linger(1500);
    auto started = std::chrono::steady_clock::now();
    EXPECT_STREQ(Run(program.c_str(), "", "", "3"), "1");
    EXPECT_TRUE(FileExists(Record() + ".done")) << "returned before the program ended";
    EXPECT_GE(std::chrono::steady_clock::now() - started, 1500ms);
    EXPECT_EQ(ReadRecord(Record())["show"], "0");

    DeleteFileA(Record().c_str());
    DeleteFileA((Record() + ".done").c_str());
    Linger(4000);
    started = std::chrono::steady_clock::now();
    EXPECT_STREQ(Run(program.c_str(), "", "", "0"), "1");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3000ms);
    EXPECT_FALSE(FileExists(Record() + ".done")) << "waited although not asked to";
    AwaitRecord();
}

TEST_F(RunTest, RefusalsAnswerZero) {
    TDialogCloser closer;  // the shell may tell the user itself that the file is missing
    std::string missing = FTemp.Path("nowhere\\absent.exe");
    EXPECT_STREQ(Run(missing.c_str(), "", "", "0"), "0");
    EXPECT_STREQ(Run(nullptr, "", "", "0"), "0");
    EXPECT_STREQ(Run(nullptr, nullptr, nullptr, nullptr), "0");
    EXPECT_FALSE(WaitForFile(Record(), 500ms));
}

// A folder part far beyond 510 characters that names a short folder only when read to its end:
// every "a\.." cancels out, so a cut anywhere inside them would name the test folder or "a".
TEST_F(RunTest, ALongFolderPartIsUsedWhole) {
    std::filesystem::create_directories(FTemp.Path("a"));
    std::string program = Probe(FTemp.Path("b"));
    std::string folder = FTemp.Path("");
    if (folder.back() != '\\') folder += '\\';
    while (folder.size() < 700) folder += "a\\..\\";
    folder += "b\\";
    EXPECT_STREQ(Run((folder + "probe.exe").c_str(), "long", "", "0"), "1");
    auto record = AwaitRecord();
    EXPECT_EQ(record["folder"], FTemp.Path("b"));
    EXPECT_EQ(ArgumentsOf(record["command"]), "long");
}

// Texts the shell cannot take are refused before it sees them: a shell given a name of thousands of
// characters overflows its own buffers. A long parameter string is fine up to the command line's limit.
TEST_F(RunTest, TextsTooLongForTheShellAreRefused) {
    TDialogCloser closer;
    std::string program = Probe(FTemp.Path("tools"));
    std::string base = FTemp.Path("");
    if (base.back() != '\\') base += '\\';
    std::string roundabout = base;  // names the test's folder, read to its end
    while (roundabout.size() < 5000) roundabout += "tools\\..\\";
    const struct {
        const char* Name;
        std::string File, Parameters, Folder;
    } refused[] = {
        {"a missing file of 5,000 characters", base + std::string(5000, 'n') + ".exe", "", ""},
        {"a folder part of 5,000 characters", roundabout + "tools\\probe.exe", "", ""},
        {"a folder argument of 5,000 characters", program, "", roundabout},
        {"a command line past 32,767 characters", program, std::string(32767, 'p'), ""},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.Name);
        EXPECT_STREQ(Run(c.File.c_str(), c.Parameters.c_str(), c.Folder.c_str(), "0"), "0");
    }
    EXPECT_FALSE(WaitForFile(Record(), 500ms)) << "a refused call started the program";

    const std::string parameters(20000, 'p');
    EXPECT_STREQ(Run(program.c_str(), parameters.c_str(), "", "0"), "1");
    EXPECT_EQ(ArgumentsOf(AwaitRecord()["command"]), parameters);
}

}  // namespace

}  // namespace zandrel
