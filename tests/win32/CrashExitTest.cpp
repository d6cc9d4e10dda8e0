// A test program whose worker thread faults ends at once, failing, with the fault on standard error,
// rather than waiting for a debugger until the test's time limit. The program runs itself for the
// one test below that faults on purpose.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/TempFolder.h"

namespace zandrel {

namespace {

std::string ThisProgram() {
    char path[MAX_PATH * 2] = {};
    GetModuleFileNameA(nullptr, path, sizeof path);
    return path;
}

}  // namespace

// Run only by the test below, through --gtest_also_run_disabled_tests.
TEST(CrashExit, DISABLED_FaultOnAWorkerThread) {
    std::thread([] {
        // Read from a variable the compiler cannot see through, so that it keeps the read.
        volatile uintptr_t address = 0x98;
        volatile int* nowhere = reinterpret_cast<volatile int*>(address);
        static_cast<void>(*nowhere);
    }).join();
}

TEST(CrashExit, AFaultOnAWorkerThreadEndsTheProgramAtOnceWithItsMessage) {
    TTempFolder folder;
    const std::string log = folder.Path("errors.txt");
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE errors = CreateFileA(log.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(errors, INVALID_HANDLE_VALUE);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = errors;
    startup.hStdError = errors;
    std::string command = "\"" + ThisProgram() +
                          "\" --gtest_filter=CrashExit.DISABLED_FaultOnAWorkerThread --gtest_also_run_disabled_tests";
    PROCESS_INFORMATION process = {};
    const BOOL started =
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
    CloseHandle(errors);
    ASSERT_TRUE(started);
    // A debugger that waits would hold it far longer.
    const DWORD waited = WaitForSingleObject(process.hProcess, 60000);
    if (waited != WAIT_OBJECT_0) TerminateProcess(process.hProcess, 99);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the faulting program still ran after 60 s";
    EXPECT_EQ(code, EXCEPTION_ACCESS_VIOLATION);
    std::ifstream in(log, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_NE(text.find("crash: exception 0xC0000005 at address"), std::string::npos) << text;
    EXPECT_NE(text.find("(reading address 0x00000098)"), std::string::npos) << text;
}

}  // namespace zandrel
