// Zandrel.exe under Wine: its command-line paths, its boxes and the registry keys it writes.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "converter/ShortPath.h"
#include "platform/win32/FormsWin32.h"
#include "tests/TempFolder.h"
#include "tests/converter/ConverterFixtures.h"
#include "tests/win32/ConverterBoxes.h"

namespace zandrel {

namespace {

// Starts Zandrel.exe as a separate process and judges it from outside: by the boxes it showed, its
// exit code, whether its window had to be closed, the files it left and the keys under
// HKEY_CLASSES_ROOT. These tests go through RunZandrel, which pairs a TBoxAnswerer thread with a
// loop that waits on the process, and returns both results in a TProgramRun. The setup test writes
// to the real registry and takes its keys out again through its own uninstall rounds. The last two
// tests start no process and call the linked form and path code directly.
std::string ProgramPath() {
    char path[MAX_PATH + 1] = {};
    // Zandrel.exe must lie in the folder of the running test program. The buffer is zeroed and one
    // byte longer than the size passed, so the text is ended even when it is cut at MAX_PATH.
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return (std::filesystem::path(path).parent_path() / "Zandrel.exe").string();
}

struct TProgramRun {
    // Keeps this value when the process could not be started, so a check for exit code 0 fails
    // then too.
    DWORD ExitCode = STILL_ACTIVE;
    std::vector<TBox> Boxes;
    bool WindowClosed = false;  // the program stayed open and the test closed its window
};

// Travels through the LPARAM of EnumWindows: the process to look for goes in, the window comes
// out, or null when there is none yet.
struct TWindowSearch {
    DWORD ProcessId;
    HWND Found = nullptr;
};

BOOL CALLBACK FindMainWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<TWindowSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    char className[64] = {};
    GetClassNameA(window, className, sizeof className);
    // The class alone is not enough, as another running copy of the program would have a window of
    // the same class.
    if (owner == search->ProcessId && std::string(className) == ZandrelWindowClass) {
        search->Found = window;
        // FALSE ends the enumeration at the first match; TRUE below moves on to the next top-level
        // window.
        return FALSE;
    }
    return TRUE;
}

// Runs Zandrel.exe, answering its boxes with choose; a program that stays open (its window shown and no
// box left) is closed through its window. Fails the test when it does not end within the limit.
TProgramRun RunZandrel(const std::string& arguments, TBoxChoice choose, int limitSeconds = 60) {
    TProgramRun run;
    // Only the program path is quoted here. The arguments go in as they are, so a caller quotes
    // its own file names.
    std::string command = "\"" + ProgramPath() + "\" " + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process)) {
        ADD_FAILURE() << "cannot start " << command;
        return run;
    }
    {
        // Lives only within this block: its destructor joins the thread, so nothing searches by
        // this process id once the handles are closed and Windows may give the id to another
        // process.
        TBoxAnswerer answerer(process.dwProcessId, std::move(choose));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
        // The wait is also the 100 ms pause between two looks for the window.
        while (WaitForSingleObject(process.hProcess, 100) == WAIT_TIMEOUT) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "Zandrel.exe " << arguments << " did not end in time";
                // TerminateProcess returns before the process is gone; the second wait gives it up
                // to 5 s to end, so that the exit code read below is the final one, 99 for a
                // killed run.
                TerminateProcess(process.hProcess, 99);
                WaitForSingleObject(process.hProcess, 5000);
                break;
            }
            TWindowSearch search{process.dwProcessId};
            EnumWindows(FindMainWindow, reinterpret_cast<LPARAM>(&search));
            if (search.Found && IsWindowVisible(search.Found)) {
                // Posted, not sent, so a busy program cannot hold up this loop and its deadline.
                // It is posted again on each pass until the process ends.
                PostMessageA(search.Found, WM_CLOSE, 0, 0);
                run.WindowClosed = true;
            }
        }
        run.Boxes = answerer.Boxes();
    }
    GetExitCodeProcess(process.hProcess, &run.ExitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return run;
}

// Also passed where no box is expected: an unexpected box with an OK button is then closed and
// recorded, and the test fails on the record rather than on the time limit.
int PressOk(const TBox&) { return IDOK; }

// Opens the key for reading only, so asking never creates it. A key that cannot be opened counts
// as missing.
bool KeyExists(const std::string& path) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// Reads the unnamed value of a key. A missing key, or a text that does not fit in 1024 bytes with
// its ending null, gives an empty string.
std::string DefaultValue(const std::string& path) {
    char data[1024] = {};
    LONG size = sizeof data;
    return RegQueryValueA(HKEY_CLASSES_ROOT, path.c_str(), data, &size) == ERROR_SUCCESS ? std::string(data) : "";
}

// Lists the direct subkeys whose names contain part, case-sensitively. They are sorted because the
// registry promises no order. A missing key gives an empty list just like a key without matches,
// which is why the uninstall test also asks KeyExists.
std::vector<std::string> SubkeysWith(const std::string& path, const std::string& part) {
    std::vector<std::string> names;
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    // A key name has at most 255 characters, so it fits with its ending null.
    char name[256];
    for (DWORD i = 0; RegEnumKeyA(key, i, name, sizeof name) == ERROR_SUCCESS; ++i)
        if (std::string(name).find(part) != std::string::npos) names.push_back(name);
    RegCloseKey(key);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ZandrelExe, SetupAndUninstallWriteAndRemoveExactlyTheVerbs) {
    const std::string exe = ProgramPath();
    // The second round meets the keys of the first and must behave the same; the lists below are
    // checked after both.
    for (int round = 0; round < 2; ++round) {
        const TProgramRun run = RunZandrel("/SETUP", PressOk);
        ASSERT_EQ(run.Boxes.size(), 1u);
        EXPECT_EQ(
            run.Boxes[0].Text,
            "Association with GIF and BMP files created!\r\n\r\nRight-Click any .bmp or .gif file and choose what "
            "you want to do with it.");
        EXPECT_FALSE(run.WindowClosed) << "the program ends by itself";
        EXPECT_EQ(run.ExitCode, 0u);
    }
    // The value of the extension names the type that holds the verbs: if .gif holds "giffile",
    // they are under giffile\shell. An empty type would send the checks below to a wrong path, so
    // the test stops there.
    const std::string gifType = DefaultValue(".gif"), bmpType = DefaultValue(".bmp");
    ASSERT_FALSE(gifType.empty());
    ASSERT_FALSE(bmpType.empty());
    // The whole list is compared, so an extra verb fails as well as a missing one. Expected names
    // stand in sorted order.
    EXPECT_EQ(SubkeysWith(gifType + "\\shell", "Zandrel"),
              (std::vector<std::string>{"Open with Zandrel", "Zandrel. Convert to BMP"}));
    EXPECT_EQ(SubkeysWith(bmpType + "\\shell", "Zandrel"),
              (std::vector<std::string>{"Open with Zandrel", "Zandrel. Convert to GIF",
                                        "Zandrel. Convert to Transparent GIF"}));
    // The quotes around %1 keep a path with spaces together as one argument.
    EXPECT_EQ(DefaultValue(gifType + "\\shell\\Open with Zandrel\\command"), "\"" + exe + "\" \"%1\"");
    EXPECT_EQ(DefaultValue(gifType + "\\shell\\Zandrel. Convert to BMP\\command"), "\"" + exe + "\" /a \"%1\"");
    EXPECT_EQ(DefaultValue(bmpType + "\\shell\\Zandrel. Convert to GIF\\command"), "\"" + exe + "\" /a \"%1\"");
    EXPECT_EQ(DefaultValue(bmpType + "\\shell\\Zandrel. Convert to Transparent GIF\\command"),
              "\"" + exe + "\" /t \"%1\"");

    // The second round finds no verbs left to remove and must still show the same box.
    for (int round = 0; round < 2; ++round) {
        const TProgramRun run = RunZandrel("/uninstall", PressOk);
        ASSERT_EQ(run.Boxes.size(), 1u);
        EXPECT_EQ(run.Boxes[0].Text,
                  "Association with GIF and BMP files removed!\r\n\r\nRun Setup.bat again if you would like to create "
                  "associations.");
        EXPECT_EQ(SubkeysWith(gifType + "\\shell", "Zandrel"), std::vector<std::string>{});
        EXPECT_EQ(SubkeysWith(bmpType + "\\shell", "Zandrel"), std::vector<std::string>{});
        EXPECT_TRUE(KeyExists(gifType + "\\shell")) << "the type and its shell key stay";
    }
}

TEST(ZandrelExe, ALoneSwitchIsAFileThatFailsToOpenAndTheWindowStays) {
    const TProgramRun run = RunZandrel("/a", PressOk);
    ASSERT_EQ(run.Boxes.size(), 1u);
    // rfind from position 0 can match only at the start, so this checks how the message begins and
    // leaves its ending free.
    EXPECT_EQ(run.Boxes[0].Text.rfind("Cannot open file \"/a\"", 0), 0u) << run.Boxes[0].Text;
    EXPECT_TRUE(run.WindowClosed);
}

TEST(ZandrelExe, ConvertsABitmapToGif) {
    TTempFolder folder;
    const std::string bmp = folder.Path("in.bmp");
    WriteFile(bmp, MakeBmp24(5, 4, SamplePixel));
    const TProgramRun run = RunZandrel("/a \"" + bmp + "\"", PressOk);
    EXPECT_TRUE(run.Boxes.empty());
    EXPECT_FALSE(run.WindowClosed) << "the program ends by itself";
    // No output name was given: in.bmp becomes in.gif in the same folder.
    const std::vector<uint8_t> gif = ReadFile(folder.Path("in.gif"));
    ASSERT_GE(gif.size(), 6u);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 3), "GIF");
}

TEST(ZandrelExe, AsksBeforeReplacingAndNoKeepsTheFile) {
    TTempFolder folder;
    const std::string bmp = folder.Path("in.bmp");
    const std::string out = folder.Path("out copy.BMP");  // quoted on the command line
    WriteFile(bmp, MakeBmp24(5, 4, SamplePixel));
    WriteFile(out, {'o', 'l', 'd'});
    const std::string arguments = "/A \"" + bmp + "\" \"" + out + "\"";
    TProgramRun run = RunZandrel(arguments, [](const TBox&) { return IDNO; });
    ASSERT_EQ(run.Boxes.size(), 1u);
    EXPECT_EQ(run.Boxes[0].Text, out + " exists. Replace?");
    EXPECT_FALSE(run.WindowClosed);
    EXPECT_EQ(ReadFile(out), (std::vector<uint8_t>{'o', 'l', 'd'}));

    run = RunZandrel(arguments, [](const TBox&) { return IDYES; });
    ASSERT_EQ(run.Boxes.size(), 1u);
    EXPECT_FALSE(run.WindowClosed);
    TBitmap copy;
    // The three bytes of "old" are no bitmap, so loading the file shows that it was replaced.
    copy.LoadFromFile(out);
    EXPECT_EQ(copy.Width(), 5);
    // The mask leaves the low 24 bits, so just the three colour channels are compared.
    EXPECT_EQ(copy.GetPixel(0, 3) & 0xFFFFFF, RGBColor(255, 0, 0));

    // "/ay" does not ask.
    WriteFile(out, {'o', 'l', 'd'});
    run = RunZandrel("/ay \"" + bmp + "\" \"" + out + "\"", PressOk);
    EXPECT_TRUE(run.Boxes.empty());
    EXPECT_GT(ReadFile(out).size(), 3u);
}

TEST(Win32Forms, ConfirmationBoxAnswersWithTheButtonPressed) {
    TWin32Forms forms;
    Application().Title = "Zandrel";
    for (int button : {IDYES, IDNO}) {
        // Confirm blocks this thread until its box is answered, so the press has to come from the
        // answerer's thread, started beforehand.
        TBoxAnswerer answerer(GetCurrentProcessId(), [button](const TBox&) { return button; });
        const TModalResult answer = forms.Confirm("C:\\pics\\cat.gif exists. Replace?");
        EXPECT_EQ(answer, button == IDYES ? TModalResult::mrYes : TModalResult::mrNo);
        // The answerer records a box before it presses the button, so the box is already listed
        // when Confirm returns.
        const auto boxes = answerer.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].Text, "C:\\pics\\cat.gif exists. Replace?");
        EXPECT_EQ(boxes[0].Title, "Zandrel");
    }
}

TEST(Win32ShortPath, ShortNamesExpandToTheLongOnes) {
    TTempFolder folder;
    const std::string longFolder = folder.Path("A Long Folder Name");
    std::filesystem::create_directories(longFolder);
    const std::string longFile = longFolder + "\\Picture With Spaces.bmp";
    // The file has to exist, as GetShortPathNameA fails for a missing one.
    WriteFile(longFile, {'x'});
    char shortPath[MAX_PATH + 1] = {};
    ASSERT_NE(GetShortPathNameA(longFile.c_str(), shortPath, MAX_PATH), 0u);
    // A volume can be set to make no short names; the path then has no '~' and there is nothing to
    // expand.
    if (std::string(shortPath).find('~') == std::string::npos) GTEST_SKIP() << "no short names here: " << shortPath;
    char longPath[MAX_PATH + 1] = {};
    ASSERT_NE(GetLongPathNameA(shortPath, longPath, MAX_PATH), 0u);
    // Compared with the answer of Windows, not with longFile, because the path of the temporary
    // folder may itself contain short names.
    EXPECT_EQ(ExpandShortPath(shortPath), std::string(longPath));
    EXPECT_EQ(ExpandShortPath(folder.Path("NOSUCH~1\\x.bmp")), "");
}

}  // namespace

}  // namespace zandrel
