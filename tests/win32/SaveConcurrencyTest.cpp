// zgif.exe processes writing one output at once under Wine: every run succeeds (a move that meets
// another writer's waits briefly and tries again), the output is always one whole conversion, and no
// temporary file is left.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/TempFolder.h"
#include "tests/converter/ConverterFixtures.h"

namespace zandrel {

namespace {

constexpr int Writers = 16;
constexpr int Rounds = 20;

std::string ZgifPath() {
    char path[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return (std::filesystem::path(path).parent_path() / "zgif.exe").string();
}

// Gives a process handle that the caller must hand to Finish, or nullptr when the process could
// not be started. The quotes keep a path with spaces one argument.
HANDLE Start(const std::string& in, const std::string& out) {
    std::string command = "\"" + ZgifPath() + "\" convert \"" + in + "\" \"" + out + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

// Waits up to two minutes and closes the handle, which can't be used afterwards. A timeout leaves
// 999, so callers see it as a failure like any other nonzero code.
DWORD Finish(HANDLE process) {
    DWORD code = 999;
    if (WaitForSingleObject(process, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return code;
}

// The casts wrap at 256: at (20, 3) red is 260 - 256 = 4, green 87 and blue 161.
TColor Shade(int x, int y) { return RGBColor(uint8_t(x * 13), uint8_t(y * 29), uint8_t((x + y) * 7)); }

}  // namespace

TEST(SaveConcurrency, WritersOfOneOutputAllSucceedAndTheLastMoveWins) {
    // The reference conversions go to their own folder, so they never appear in the listing
    // checked after each round.
    TTempFolder folder, expected;
    std::vector<std::string> inputs;
    std::set<std::vector<uint8_t>> whole;
    for (int i = 0; i < Writers; ++i) {
        inputs.push_back(folder.Path("in" + std::to_string(i) + ".bmp"));
        // Each width is different, from 8 to 23, so no two inputs are the same picture: input 5 is
        // 13 x 6.
        WriteFile(inputs.back(), MakeBmp24(8 + i, 5 + i % 4, Shade));
        const std::string one = expected.Path("out" + std::to_string(i) + ".gif");
        HANDLE process = Start(inputs.back(), one);
        ASSERT_NE(process, nullptr);
        ASSERT_EQ(Finish(process), 0u);
        whole.insert(ReadFile(one));
    }
    // A set drops duplicates, so 16 entries prove that each input has its own output bytes.
    ASSERT_EQ(whole.size(), static_cast<size_t>(Writers));
    const std::string output = folder.Path("out.gif");
    for (int round = 0; round < Rounds; ++round) {
        std::vector<HANDLE> running;
        // All writers are started before any is waited for, so that their runs can overlap.
        for (int i = 0; i < Writers; ++i) running.push_back(Start(inputs[static_cast<size_t>(i)], output));
        int failures = 0;
        // The null test comes first, so Finish gets only real handles and closes each of them even
        // after a failure.
        for (HANDLE process : running) failures += process == nullptr || Finish(process) != 0;
        EXPECT_EQ(failures, 0) << "round " << round;
        // Any writer may come last, but a mixed or cut-off file would match none of the
        // references.
        EXPECT_TRUE(whole.count(ReadFile(output))) << "round " << round;
        std::vector<std::string> entries = folder.Entries();
        // Drops the inputs, whose names start with "in"; any other leftover makes the comparison
        // below fail.
        entries.erase(
            std::remove_if(entries.begin(), entries.end(), [](const std::string& n) { return n.rfind("in", 0) == 0; }),
            entries.end());
        EXPECT_EQ(entries, std::vector<std::string>{"out.gif"}) << "round " << round;
    }
}

}  // namespace zandrel
