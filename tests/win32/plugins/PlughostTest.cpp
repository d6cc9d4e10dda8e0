// plughost: its script lines, and the sample script run as a user runs it, with a screenshot of
// the window it builds kept as a build artefact.
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "tests/win32/WindowScreenshot.h"
#include "tests/win32/plugins/CtlBridge.h"
#include "tools/plughost/Script.h"

namespace zandrel {

namespace ctlbridgetest {
namespace {

using plughost::ParseLine;
using plughost::TLine;

// ParseLine gets the results of earlier calls by name, and puts them in where an argument refers
// to one with a dollar sign.
TEST(PlughostScript, LinesAreCallsWaitsOrNothing) {
    const plughost::TResults results = {{"win", "65560"}, {"b", "7"}};
    // A doubled quote inside a quoted argument stands for one quote and does not end it. The name
    // before the equals sign goes to ResultName, so two arguments are left.
    TLine line = ParseLine(R"(w = ctlbridge Window_ "0" "1|2|3|4|A ""quoted"" title")", results);
    EXPECT_EQ(line.Kind, TLine::TKind::Call);
    EXPECT_EQ(line.ResultName, "w");
    EXPECT_EQ(line.Library, "ctlbridge");
    EXPECT_EQ(line.Export, "Window_");
    ASSERT_EQ(line.Arguments.size(), 2u);
    EXPECT_EQ(line.Arguments[1].Text, "1|2|3|4|A \"quoted\" title");

    // "$win" is replaced by the stored result and "$$" gives a plain dollar sign, so "$$1" is the
    // text "$1" and not a lookup. The bare word null is a null argument, while another bare word
    // is taken as text.
    line = ParseLine(R"(ctlbridge CreateList_ "$win" null "$$1" plain)", results);
    ASSERT_EQ(line.Arguments.size(), 4u);
    EXPECT_EQ(line.Arguments[0].Text, "65560");
    EXPECT_TRUE(line.Arguments[1].Null);
    EXPECT_EQ(line.Arguments[2].Text, "$1");
    EXPECT_EQ(line.Arguments[3].Text, "plain");

    // Results are put into the text after until as well: $b is 7, so the loop waits for "13100|7".
    // The library and export follow that text, which is not counted as an argument.
    line = ParseLine(R"(repeat until "13100|$b" ctlbridge Event)", results);
    EXPECT_EQ(*line.Until, "13100|7");
    EXPECT_TRUE(line.Arguments.empty());
    // The words after the count are the library and the export, and both may be the same word.
    EXPECT_EQ(ParseLine("repeat 3 run run", results).Count, 3);
    EXPECT_EQ(ParseLine("wait 250", results).Milliseconds, 250);
    EXPECT_EQ(ParseLine("   # a comment", results).Kind, TLine::TKind::Nothing);
    EXPECT_EQ(ParseLine("", results).Kind, TLine::TKind::Nothing);

    // In order: a quote left open, a result nobody stored, a wait and a count that are not
    // numbers, a library without an export, a result name with a hyphen, and an until text without
    // quotes.
    for (const char* bad : {R"(lib Export "open)", R"(lib Export "$nobody")", "wait soon", "repeat x lib E", "lonely",
                            "a-b = lib E", "repeat until bare lib E"})
        EXPECT_THROW(ParseLine(bad, results), std::runtime_error) << bad;
}

std::filesystem::path ProgramFolder() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path();
}

// Answers the colours the picture holds, each as red << 16 | green << 8 | blue.
std::vector<uint32_t> SaveScreenshot(HWND window, const std::filesystem::path& file) {
    const TWindowScreenshot shot = CaptureWindow(window);
    shot.SaveAsBmp(file);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < shot.Height; ++y)
        for (int x = 0; x < shot.Width; ++x) pixels.push_back(shot.At(x, y));
    // std::unique drops equal neighbours only, so the sort has to come first. Callers also rely on
    // the sorted order, because they look colours up with std::binary_search.
    std::sort(pixels.begin(), pixels.end());
    pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
    return pixels;
}

// Carries the search through EnumWindows: Process and Title are filled in by the caller, and
// Window stays null until a match is found.
struct TFoundWindow {
    DWORD Process;
    HWND Window;
    std::string Title;
};

// Answering FALSE stops the enumeration, so the first match is kept. The process check keeps a
// window of the same title in another program from being taken, and the visibility check skips a
// window that is created but not yet shown.
BOOL CALLBACK FindSampleWindow(HWND window, LPARAM data) {
    auto* found = reinterpret_cast<TFoundWindow*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == found->Process && IsWindowVisible(window) && WindowText(window) == found->Title) {
        found->Window = window;
        return FALSE;
    }
    return TRUE;
}

// EnumChildWindows stops at the first child with this caption. When there is none, the caller's
// handle keeps the null it started with.
BOOL CALLBACK FindButton(HWND child, LPARAM data) {
    if (WindowText(child) == "Close") {
        *reinterpret_cast<HWND*>(data) = child;
        return FALSE;
    }
    return TRUE;
}

// Starts the program with its output sent to a file, waits for its window, looks at it, clicks
// Close, and judges the printed lines once the process has ended.
TEST(PlughostSample, BuildsTheWindowAndEndsWhenCloseIsClicked) {
    const std::filesystem::path output = ProgramFolder() / "plughost-sample.out";
    // The TRUE makes the file handle inheritable. The child gets it only because CreateProcessA is
    // told to inherit handles too; without either one its output would not reach the file.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE outFile =
        CreateFileA(output.string().c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(outFile, INVALID_HANDLE_VALUE);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // Without this flag the three handles set here are ignored.
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = startup.hStdError = outFile;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    // The quotes keep a path with spaces together as one argument. CreateProcessA takes a writable
    // buffer, hence the std::string and data().
    std::string command = std::string("\"") + PLUGHOST_EXE + "\" \"" + SAMPLE_SCRIPT + "\"";
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        << command;
    // The child holds its own inherited handle, so closing this one does not cut its output off.
    CloseHandle(outFile);

    TFoundWindow found = {process.dwProcessId, nullptr, "ctlbridge sample"};
    // Polls for up to 30 seconds. The wait on the process is also the pause between two looks, and
    // it ends the loop early if the program has already gone. Subtracting tick counts as unsigned
    // numbers stays right when the counter wraps to zero.
    for (DWORD start = GetTickCount(); !found.Window && GetTickCount() - start < 30000;) {
        if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
        EnumWindows(FindSampleWindow, reinterpret_cast<LPARAM>(&found));
    }
    HWND close = nullptr;
    if (found.Window) {
        // Time to paint, then the picture of the window as the screen shows it.
        Sleep(1500);
        RECT client;
        GetClientRect(found.Window, &client);
        EXPECT_EQ(client.right, 360);
        EXPECT_EQ(client.bottom, 350);
        const std::vector<uint32_t> colours =
            SaveScreenshot(found.Window, ProgramFolder().parent_path() / "artifacts" / "plughost-ctlbridge.bmp");
        EXPECT_GT(colours.size(), 8u) << "the controls are drawn";
        // The screenshot packs red into the high byte, the reverse of a COLORREF, so 0xFF0000 is
        // red here and 0x0000FF is blue.
        EXPECT_TRUE(std::binary_search(colours.begin(), colours.end(), 0xFF0000u)) << "the red swatch";
        EXPECT_TRUE(std::binary_search(colours.begin(), colours.end(), 0x0000FFu)) << "the blue swatch";
        EnumChildWindows(found.Window, FindButton, reinterpret_cast<LPARAM>(&close));
        EXPECT_NE(close, nullptr);
        // Posted and not sent, so the test does not wait inside the other process while the click
        // is handled and the window goes away.
        if (close) PostMessageA(close, BM_CLICK, 0, 0);
    }
    const bool ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
    // A program that hangs is ended here so that it does not outlive the test. Its exit code then
    // differs from the 0 expected below.
    if (!ended) TerminateProcess(process.hProcess, 99);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    // Read after the process has ended, so the file holds all it printed. The checks that may
    // leave the test come after the handles are closed, and they show this text when they fail.
    std::ifstream in(output);
    const std::string printed((std::istreambuf_iterator<char>(in)), {});
    ASSERT_TRUE(found.Window) << printed;
    EXPECT_TRUE(ended) << printed;
    EXPECT_EQ(code, 0u) << printed;
    for (const char* line : {"ctlbridge GetText_ \"2\" -> \"Zandrel\"\n", "ctlbridge GetState_ \"9\" -> \"60\"\n"})
        EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
    // The loop ends on the Close button's event, the last call of the script.
    const size_t closeAt = printed.find("ctlbridge Button_ \"248|");
    ASSERT_NE(closeAt, std::string::npos) << printed;
    // The text looked for is four characters long, so adding 4 lands on the first digit of the
    // identifier. Searching from closeAt picks the result of this call and not of an earlier one.
    const size_t idAt = printed.find("-> \"", closeAt) + 4;
    const std::string closeId = printed.substr(idAt, printed.find('"', idAt) - idAt);
    EXPECT_GT(std::atoi(closeId.c_str()), 0);
    const std::string last = "ctlbridge Event -> \"13100|" + closeId + "\"\n";
    // Compares the end of the output. The min keeps the subtraction from wrapping round when the
    // output is shorter than the expected line, in which case the whole output is compared.
    EXPECT_EQ(printed.substr(printed.size() - std::min(printed.size(), last.size())), last) << printed;
    EXPECT_EQ(printed.find("plughost:"), std::string::npos) << printed;
}

// Looks for the first static control whose identifier is 0. A class name too long for the buffer
// is cut to 15 characters and so cannot match the six of "Static".
BOOL CALLBACK FindMagnifier(HWND child, LPARAM data) {
    char name[16] = {};
    GetClassNameA(child, name, sizeof name);
    if (_stricmp(name, "Static") == 0 && GetWindowLongA(child, GWL_ID) == 0) {
        *reinterpret_cast<HWND*>(data) = child;
        return FALSE;
    }
    return TRUE;
}

TEST(PlughostSample, TheMagnifierShowsTheSampleWindowsOwnButtonAndEndsWhenClicked) {
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // No handles are passed on this time, so this test judges the script by its window and exit
    // code and not by printed lines.
    std::string command = std::string("\"") + PLUGHOST_EXE + "\" \"" + ZOOMER_SCRIPT + "\"";
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        << command;
    TFoundWindow found = {process.dwProcessId, nullptr, "zoomer sample"};
    for (DWORD start = GetTickCount(); !found.Window && GetTickCount() - start < 30000;) {
        if (WaitForSingleObject(process.hProcess, 100) == WAIT_OBJECT_0) break;
        EnumWindows(FindSampleWindow, reinterpret_cast<LPARAM>(&found));
    }
    HWND magnifier = nullptr;
    if (found.Window) {
        // The script's waits and its last picture, then what the screen shows of the magnifier.
        Sleep(3000);
        EnumChildWindows(found.Window, FindMagnifier, reinterpret_cast<LPARAM>(&magnifier));
        EXPECT_NE(magnifier, nullptr);
    }
    if (magnifier) {
        RECT r;
        GetWindowRect(magnifier, &r);
        // GetWindowRect counts the border, so 84 is 80 pixels of picture and 2 of edge on either
        // side.
        EXPECT_EQ(r.right - r.left, 84);
        EXPECT_EQ(r.bottom - r.top, 84);
        SaveScreenshot(magnifier, ProgramFolder().parent_path() / "artifacts" / "plughost-zoomer.bmp");
        // Inside the 2-pixel client edge: the button's face, edge and caption, where a magnifier of a
        // bare screen's corner shows only black.
        const TWindowScreenshot shot = CaptureWindow(magnifier);
        // The loops leave out the edge on all four sides; its own colours would otherwise count
        // towards the three that are asked for.
        std::set<uint32_t> colours;
        for (int y = 2; y < shot.Height - 2; ++y)
            for (int x = 2; x < shot.Width - 2; ++x) colours.insert(shot.At(x, y));
        EXPECT_GE(colours.size(), 3u);
        EXPECT_FALSE(colours.size() == 1 && *colours.begin() == 0) << "the magnifier shows only black";
        // A click is a press and a release, both near the middle of the 80 by 80 client area.
        PostMessageA(magnifier, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 40));
        PostMessageA(magnifier, WM_LBUTTONUP, 0, MAKELPARAM(40, 40));
    }
    const bool ended = WaitForSingleObject(process.hProcess, 30000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process.hProcess, 99);
    // Starts as a failure, so an exit code that cannot be read does not pass for success.
    DWORD code = 99;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_TRUE(found.Window);
    EXPECT_TRUE(ended) << "clicking the magnifier ends the script";
    EXPECT_EQ(code, 0u);
}

}  // namespace
}  // namespace ctlbridgetest

}  // namespace zandrel
