// plughost running scripts of run.dll calls as a user runs them: its output read through a pipe
// to its end, the shell's boxes answered.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/TempFolder.h"
#include "tests/win32/smallplugins/SmallPlugins.h"

namespace zandrel {

namespace {

using namespace smallplugins;

struct TRun {
    std::string Output;  // standard output and error together
    bool Ended = false;
    DWORD Code = 99;
    bool BoxAnswered = false;
};

class PlughostRun : public ::testing::Test {
protected:
    // Runs plughost on the script with its output into a pipe that is read to its end, answering any
    // box plughost's process shows; every wait has its limit.
    TRun RunScript(const std::string& script) {
        const std::string scriptPath = FTemp.Path("script.txt");
        std::ofstream(scriptPath, std::ios::binary) << script;
        SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
        HANDLE readEnd = nullptr, writeEnd = nullptr;
        TRun run;
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return run;
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = startup.hStdError = writeEnd;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        std::string command = "\"" + BinFolder() + "plughost.exe\" \"" + scriptPath + "\"";
        PROCESS_INFORMATION process = {};
        const bool started =
            CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
        CloseHandle(writeEnd);
        if (!started) {
            ADD_FAILURE() << "could not start " << command;
            CloseHandle(readEnd);
            return run;
        }
        bool open = true;
        for (DWORD start = GetTickCount(); open && GetTickCount() - start < 30000;) {
            DWORD waiting = 0;
            if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &waiting, nullptr)) {
                open = false;
                break;
            }
            if (waiting > 0) {
                char chunk[4096];
                DWORD got = 0;
                if (ReadFile(readEnd, chunk, sizeof chunk, &got, nullptr)) run.Output.append(chunk, got);
                continue;
            }
            if (const HWND box = DialogOf(process.dwProcessId)) {
                AnswerDialog(box);
                run.BoxAnswered = true;
            }
            Sleep(50);
        }
        CloseHandle(readEnd);
        run.Ended = WaitForSingleObject(process.hProcess, open ? 0 : 10000) == WAIT_OBJECT_0;
        if (!run.Ended) TerminateProcess(process.hProcess, 99);
        GetExitCodeProcess(process.hProcess, &run.Code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return run;
    }

    TTempFolder FTemp;
};

TEST_F(PlughostRun, ACallWithTooFewArgumentsPassesNullForTheMissingOnesAndWarns) {
    // run takes four texts; "a" names no program, so the shell says so in a box of its own.
    const TRun run = RunScript("run run \"a\"\n");
    EXPECT_TRUE(run.Ended) << run.Output;
    EXPECT_EQ(run.Code, 0u) << run.Output;
    EXPECT_NE(run.Output.find("run run \"a\" -> \"0\""), std::string::npos) << run.Output;
    EXPECT_NE(
        run.Output.find("plughost: run takes 4 arguments, the line gives 1: the missing ones were passed as null"),
        std::string::npos)
        << run.Output;
    EXPECT_TRUE(run.BoxAnswered) << "the shell's message about the missing file";
}

}  // namespace

}  // namespace zandrel
