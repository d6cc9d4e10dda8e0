// launcher.exe run as a program, with a stand-in java.exe of ours first on the search path.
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

class LauncherTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (FJavaStarted) WaitForFile(Record() + ".done", 20s);
    }

    std::string Record() const { return FTemp.Path("record.txt"); }

    // The launcher copied into folder, with an empty "Plugins" beside it; answers its path.
    std::string Install(const std::string& folder) {
        std::filesystem::create_directories(folder + "\\Plugins");
        std::string path = folder + "\\launcher.exe";
        EXPECT_TRUE(CopyFileA((BinFolder() + "launcher.exe").c_str(), path.c_str(), FALSE)) << path;
        return path;
    }
    // A java.exe of ours that records how it was started, in a folder put first on the path.
    void ProvideJava() {
        std::string bin = FTemp.Path("jre\\bin");
        std::filesystem::create_directories(bin);
        ASSERT_TRUE(CopyFileA((BinFolder() + "zprobe.exe").c_str(), (bin + "\\java.exe").c_str(), FALSE));
        FPath = std::make_unique<TEnvironment>("PATH", bin + ";" + Variable("PATH"));
        FJavaStarted = true;
    }

    // Runs the program from a folder that is not its own; answers its exit code, or -1 when it
    // did not end within the limit (it is then ended, so the test goes on).
    long RunProgram(const std::string& path, const std::string& arguments, std::chrono::milliseconds* took) {
        std::string commandLine = "\"" + path + "\"" + (arguments.empty() ? "" : " " + arguments);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        std::string elsewhere = FTemp.Path();
        auto started = std::chrono::steady_clock::now();
        if (!CreateProcessA(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, elsewhere.c_str(),
                            &startup, &process)) {
            ADD_FAILURE() << "could not start " << path << " (error " << GetLastError() << ")";
            return -1;
        }
        DWORD waited = WaitForSingleObject(process.hProcess, 15000);
        *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        DWORD code = static_cast<DWORD>(-1);
        if (waited == WAIT_OBJECT_0) {
            GetExitCodeProcess(process.hProcess, &code);
        } else {
            TerminateProcess(process.hProcess, 99);
            WaitForSingleObject(process.hProcess, 5000);
        }
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return waited == WAIT_OBJECT_0 ? static_cast<long>(code) : -1;
    }

    // The launcher at path started java hidden with exactly its parameters in "Plugins" beside it,
    // and ended while java was still running.
    void ExpectJavaStarted(const std::string& path, const std::string& arguments) {
        std::chrono::milliseconds took{};
        DeleteFileA(Record().c_str());
        DeleteFileA((Record() + ".done").c_str());
        EXPECT_EQ(RunProgram(path, arguments, &took), 0);
        EXPECT_FALSE(FileExists(Record() + ".done")) << "the launcher waited for java (" << took.count() << " ms)";
        ASSERT_TRUE(WaitForFile(Record(), 20s)) << "java was never started";
        auto record = ReadRecord(Record());
        EXPECT_EQ(ArgumentsOf(record["command"]), "-jar ModuleDesk.jar");
        EXPECT_EQ(record["folder"], path.substr(0, path.rfind('\\') + 1) + "Plugins");
        EXPECT_EQ(record["show"], "0");
        WaitForFile(Record() + ".done", 20s);
    }

    TTempFolder FTemp;
    TEnvironment FRecordVariable{"ZANDREL_PROBE_RECORD", FTemp.Path("record.txt")};
    TEnvironment FLinger{"ZANDREL_PROBE_LINGER", "4000"};
    std::unique_ptr<TEnvironment> FPath;
    bool FJavaStarted = false;
};

TEST_F(LauncherTest, StartsJavaHiddenInItsPluginsFolderAndEndsAtOnce) {
    ProvideJava();
    std::string launcher = Install(FTemp.Path("Editor"));
    for (const char* arguments : {"", "--ignored \"quoted words\" /x"}) {
        SCOPED_TRACE(arguments);
        ExpectJavaStarted(launcher, arguments);
    }
}

// A fixed buffer of 255 characters would cut this path. Windows (and Wine) start a program from
// at most 259 characters, the longest path there is without long-path support.
TEST_F(LauncherTest, FindsItsFolderFromAPathLongerThan255Characters) {
    ProvideJava();
    for (size_t length : {size_t(256), size_t(MAX_PATH - 1)}) {
        SCOPED_TRACE(length);
        std::string tail = "\\launcher.exe";
        std::string folder = FTemp.Path(std::to_string(length)) + "\\";
        ASSERT_LT(folder.size() + 8 + tail.size(), length) << "the temporary folder is too deep for this test";
        // Components of at most 100 characters: no file system takes a name above 255.
        while (folder.size() + tail.size() < length) {
            size_t room = length - tail.size() - folder.size();
            folder += room > 101 ? std::string(100, 'L') + "\\" : std::string(room, 'L');
        }
        std::string launcher = Install(folder);
        ASSERT_EQ(launcher.size(), length);
        ExpectJavaStarted(launcher, "");
    }
}

TEST_F(LauncherTest, WithoutJavaTheShellSaysSoAndTheLauncherStillEndsWithCodeZero) {
    char system[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    TEnvironment path("PATH", system);
    std::string launcher = Install(FTemp.Path("Editor"));
    std::string commandLine = "\"" + launcher + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(launcher.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               FTemp.Path().c_str(), &startup, &process));
    // The shell's message box is the user's only news of the missing runtime; the test answers it as
    // a user would, by pressing its button. Every wait has its limit.
    std::string title;
    bool ended = false;
    for (DWORD start = GetTickCount(); GetTickCount() - start < 20000;) {
        if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        if (!title.empty()) continue;
        const HWND box = DialogOf(process.dwProcessId);
        if (!box) continue;
        char text[256] = {};
        GetWindowTextA(box, text, sizeof text);
        title = text[0] ? text : "(untitled)";
        AnswerDialog(box);
    }
    if (!ended) {
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 5000);
    }
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_FALSE(title.empty()) << "the shell showed no message";
    EXPECT_TRUE(ended) << "the launcher did not end once its box was answered";
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(FileExists(Record()));
}

TEST_F(LauncherTest, IsAWindowsProgramWithOne32By32IconOf24Bits) {
    std::string path = BinFolder() + "launcher.exe";
    HMODULE image = LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(image, nullptr);
    HRSRC group = FindResourceA(image, MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_GROUP_ICON));
    ASSERT_NE(group, nullptr);
    ASSERT_GE(SizeofResource(image, group), 6u + 14u);
    auto bytes = static_cast<const uint8_t*>(LockResource(LoadResource(image, group)));
    auto word = [&](size_t at) { return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8); };
    EXPECT_EQ(word(2), 1u);  // icon resources
    EXPECT_EQ(word(4), 1u);  // one image
    const uint8_t* entry = bytes + 6;
    EXPECT_EQ(entry[0], 32);
    EXPECT_EQ(entry[1], 32);
    EXPECT_EQ(entry[6] | entry[7] << 8, 24);
    unsigned iconId = entry[12] | entry[13] << 8;
    HRSRC icon = FindResourceA(image, MAKEINTRESOURCEA(iconId), reinterpret_cast<LPCSTR>(RT_ICON));
    ASSERT_NE(icon, nullptr);
    auto header = static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(image, icon)));
    EXPECT_EQ(header->biWidth, 32);
    EXPECT_EQ(header->biHeight, 64);  // colour rows, then the mask's
    EXPECT_EQ(header->biBitCount, 24);
    FreeLibrary(image);

    // The subsystem decides whether Windows opens a console for it: it must not.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    std::vector<uint8_t> start(4096);
    DWORD read = 0;
    ReadFile(file, start.data(), static_cast<DWORD>(start.size()), &read, nullptr);
    CloseHandle(file);
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(start.data());
    ASSERT_LT(static_cast<DWORD>(dos->e_lfanew) + sizeof(IMAGE_NT_HEADERS32), read);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS32*>(start.data() + dos->e_lfanew);
    EXPECT_EQ(nt->OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

}  // namespace

}  // namespace zandrel
