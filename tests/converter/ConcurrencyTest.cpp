// Sixteen programs converting different pictures to one output at once, round after round: every run
// succeeds, the output is always one whole conversion (also while they run), and no temporary file
// is left. Real processes of the built zandrel and zgif, as users start them.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/converter/ProgramRunner.h"

namespace zandrel {

namespace {

constexpr int Writers = 16;
constexpr int Rounds = 20;

std::string ProgramBeside(const std::string& name) {
    return (std::filesystem::path(ProgramPath()).parent_path() / name).string();
}

// Returns the child's pid, or -1 when it could not be spawned; the caller has to waitpid for it.
// posix_spawn does not search PATH, so the first argument must be a path to the program. The
// errors file is truncated at each start and holds just the latest run's messages.
pid_t Start(const std::vector<std::string>& arguments, const std::string& errors) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv;
    // The pointers borrow from arguments, which outlives the spawn call; the null pointer added
    // below ends the list, as exec requires.
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

TColor Shade(int x, int y) { return RGBColor(uint8_t(x * 13), uint8_t(y * 29), uint8_t((x + y) * 7)); }

}  // namespace

class Concurrency : public ::testing::TestWithParam<const char*> {};

TEST_P(Concurrency, WritersOfOneOutputAllSucceedAndTheLastMoveWins) {
    const std::string program = GetParam();
    TTempFolder folder, logs;
    // Set before the first Start, because a child gets the environment as it is when spawned.
    setenv("ZANDREL_REGISTRY", logs.Path("registry").c_str(), 1);
    auto command = [&](const std::string& in, const std::string& out) {
        return program == "zandrel" ? std::vector<std::string>{ProgramBeside("zandrel"), "/ay", in, out}
                                    : std::vector<std::string>{ProgramBeside("zgif"), "convert", in, out};
    };
    // Each input's conversion, made one at a time: the output must always be one of them.
    std::vector<std::string> inputs;
    std::set<std::vector<uint8_t>> whole;
    for (int i = 0; i < Writers; ++i) {
        inputs.push_back(folder.Path("in" + std::to_string(i) + ".bmp"));
        // Widths run from 8 to 23, so no two inputs have the same size: input 5, for example, is
        // 13 x 6.
        WriteFile(inputs.back(), MakeBmp24(8 + i, 5 + i % 4, Shade));
        const std::string expected = logs.Path("expected" + std::to_string(i) + ".gif");
        const pid_t pid = Start(command(inputs.back(), expected), logs.Path("err"));
        int status = -1;
        ASSERT_GT(pid, 0);
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Slurp(logs.Path("err"));
        whole.insert(ReadFile(expected));
    }
    ASSERT_EQ(whole.size(), static_cast<size_t>(Writers)) << "the inputs convert to different files";
    const std::string output = folder.Path("out.gif");
    int failures = 0, partial = 0;
    for (int round = 0; round < Rounds; ++round) {
        std::vector<pid_t> running;
        for (int i = 0; i < Writers; ++i)
            running.push_back(Start(command(inputs[i], output), logs.Path("err" + std::to_string(i))));
        // Whatever a reader sees meanwhile is a whole file.
        for (size_t done = 0; done < running.size();) {
            // The output may not exist yet in the first round; later it still holds the previous
            // round's result, which is in the set too.
            if (std::filesystem::exists(output) && !whole.count(ReadFile(output))) ++partial;
            // Counted afresh on each pass: a reaped writer has its pid set to 0 and is counted
            // again, so the loop ends on the pass that finds no writer left.
            done = 0;
            for (pid_t& pid : running) {
                int status = 0;
                // WNOHANG returns 0 for a writer still at work, so the polling of the output goes
                // on. The pid > 0 test matters because waitpid with 0 or -1 would reap some other
                // child and lose its status.
                if (pid > 0 && waitpid(pid, &status, WNOHANG) == pid) {
                    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
                    pid = 0;
                }
                if (pid <= 0) ++done;
            }
        }
        for (int i = 0; i < Writers; ++i) {
            const std::string err = Slurp(logs.Path("err" + std::to_string(i)));
            EXPECT_EQ(err, "") << "round " << round << ", writer " << i;
        }
        EXPECT_TRUE(whole.count(ReadFile(output))) << "round " << round;
        std::vector<std::string> entries = folder.Entries();
        entries.erase(
            std::remove_if(entries.begin(), entries.end(), [](const std::string& n) { return n.rfind("in", 0) == 0; }),
            entries.end());
        EXPECT_EQ(entries, std::vector<std::string>{"out.gif"}) << "round " << round;
    }
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(partial, 0);
    unsetenv("ZANDREL_REGISTRY");
}

INSTANTIATE_TEST_SUITE_P(Programs, Concurrency, ::testing::Values("zandrel", "zgif"));

}  // namespace zandrel

#endif  // the programs are the Linux builds; under Wine tests/win32 runs the .exe files
