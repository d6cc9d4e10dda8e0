// Interrupted runs of the built programs: a long zgif render, zgif frames and a batch conversion are
// stopped by a signal as soon as their first temporary file (a batch: its folder) is there. Each must end as the signal
// ends a program (its status tells the shell which) and leave only what was there before: no
// temporary file, no folder it made, every earlier target as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/Interrupts.h"
#include "tests/TempFolder.h"
#include "tests/tools/ZgifTestSupport.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <thread>
#endif

namespace zandrel {

namespace {

namespace fs = std::filesystem;

// Every path under folder, relative to it, with each small file's bytes, a larger one's size, and
// "/" for a folder.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).generic_string();
        if (entry.is_directory()) {
            out[name] = "/";
        } else {
            const std::vector<uint8_t> bytes = ReadFileBytes(entry.path().string());
            out[name] =
                bytes.size() <= 16 ? std::string(bytes.begin(), bytes.end()) : std::to_string(bytes.size()) + " bytes";
        }
    }
    return out;
}

}  // namespace

// The handlers' own removal, as the console's handler does it on Windows: registered files and
// folders (with what is in them) go, released ones stay.
TEST(Interrupted, RegisteredPathsAreRemovedAndReleasedOnesKept) {
    TTempFolder folder;
    fs::create_directory(folder.Path("made"));
    WriteFileBytes(folder.Path("made/a.bmp"), {1});
    WriteFileBytes(folder.Path("made/b.bmp"), {2});
    WriteFileBytes(folder.Path("x.~1.tmp"), {3});
    WriteFileBytes(folder.Path("kept.gif"), {4});
    TRemovedOnInterrupt made(folder.Path("made"), TRemovedOnInterrupt::TKind::Folder);
    TRemovedOnInterrupt temporary(folder.Path("x.~1.tmp"), TRemovedOnInterrupt::TKind::File);
    TRemovedOnInterrupt kept(folder.Path("kept.gif"), TRemovedOnInterrupt::TKind::File);
    kept.Release();
    RemoveInterruptedOutput();
    EXPECT_EQ(Contents(folder.Path()), (std::map<std::string, std::string>{{"kept.gif", "\x04"}}));
}

#ifndef _WIN32
namespace {

std::string ProgramBeside(const std::string& name) {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return (fs::path(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0)).parent_path() / name).string();
}

// Image data of pixels of one index, compressed as LZW does it (each string one longer than the
// last), so that frames of a million pixels take a few kilobytes.
std::vector<uint8_t> UniformImageData(int minCodeSize, int index, size_t pixels) {
    const int clear = 1 << minCodeSize, end = clear + 1, first = clear + 2;
    std::vector<std::pair<int, int>> codes = {{clear, minCodeSize + 1}};
    int next = first;
    const auto width = [&] {
        int bits = minCodeSize + 1;
        while ((1 << bits) < next && bits < 12) ++bits;
        return bits;
    };
    size_t length = 1;
    for (size_t left = pixels; left > 0;) {
        const size_t take = std::min(length, left);
        codes.push_back({take == 1 ? index : first + static_cast<int>(take) - 2, width()});
        left -= take;
        ++next;
        length = take + 1;
        if (next == 4096) {
            codes.push_back({clear, 12});
            next = first;
            length = 1;
        }
    }
    codes.push_back({end, width()});
    return ImageData(minCodeSize, PackCodes(codes));
}

// frames frames of one colour each, width x height, on a screen of that size.
std::vector<uint8_t> LargeAnimation(int width, int height, int frames) {
    TBytes gif = GifStart(width, height, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF});
    for (int i = 0; i < frames; ++i) {
        gif({0x2C}).U16(0).U16(0).U16(width).U16(height)({0});
        const std::vector<uint8_t> data = UniformImageData(2, i % 4, static_cast<size_t>(width) * height);
        gif.Data.insert(gif.Data.end(), data.begin(), data.end());
    }
    gif({0x3B});
    return gif.Data;
}

bool HasTemporaryFile(const std::string& folder) {
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->path().extension() == ".tmp") return true;
    return false;
}

struct TCase {
    const char* Name;
    std::vector<std::string> Arguments;  // after the program; "@" stands for the test's folder
    int Signal;
    bool OutputFolderExists;  // out/ is there before, holding a target of the run
    // What shows the run is under way: a temporary file, or (for a batch, which encodes each output
    // in memory and has its temporary file for no longer than one write) the folder it makes.
    bool WatchFolder = false;
};

}  // namespace

TEST(Interrupted, ARunStoppedBySignalLeavesOnlyWhatWasThereBefore) {
    TTempFolder folder, messages;
    const std::string root = folder.Path();
    // Two frames shown 2,000 times: the render goes on far longer than the test waits.
    WriteFileBytes(folder.Path("loop.gif"), LargeAnimation(500, 500, 2));
    WriteFileBytes(folder.Path("many.gif"), LargeAnimation(500, 500, 800));
    const TCase cases[] = {
        {"render, Ctrl-C", {"zgif", "render", "@/loop.gif", "@/out", "--frames", "2000"}, SIGINT, false},
        {"render over earlier pictures, SIGTERM",
         {"zgif", "render", "@/loop.gif", "@/out", "--frames", "2000"},
         SIGTERM,
         true},
        {"frames, SIGHUP", {"zgif", "frames", "@/many.gif", "@/out"}, SIGHUP, false},
        {"frames, Ctrl-C", {"zgif", "frames", "@/many.gif", "@/out"}, SIGINT, true},
        {"a batch conversion, SIGTERM",
         {"zgif", "convert", "--jobs", "2", "--out-dir", "@/out", "@/many.gif", "@/loop.gif"},
         SIGTERM,
         false,
         true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.OutputFolderExists) {
            fs::create_directory(folder.Path("out"));
            WriteFileBytes(folder.Path("out/loop-0.bmp"), {'o', 'l', 'd'});
            WriteFileBytes(folder.Path("out/many-0.bmp"), {'o', 'l', 'd'});
        }
        const std::map<std::string, std::string> before = Contents(root);
        // The program shares one processor with this thread, which it inherits: between this thread
        // seeing the first temporary file and sending the signal, the program does not run on to its
        // end, so the signal lands mid-run however busy the machine is.
        cpu_set_t all, one;
        ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
        // Which one depends on the process, so that tests run side by side do not all share one.
        int processor = 0;
        for (int skip = getpid() % CPU_COUNT(&all); !CPU_ISSET(processor, &all) || skip-- > 0;) ++processor;
        CPU_ZERO(&one);
        CPU_SET(processor, &one);
        ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        std::vector<std::string> arguments;
        for (const std::string& a : c.Arguments)
            arguments.push_back(a == "zgif" ? ProgramBeside("zgif") : a[0] == '@' ? root + a.substr(1) : a);
        std::vector<char*> argv;
        for (std::string& a : arguments) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, messages.Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A test started in the background of a shell ignores Ctrl-C, which its children would
        // inherit: the program gets the dispositions a user's shell gives it.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t signals;
        sigemptyset(&signals);
        posix_spawnattr_setsigmask(&attributes, &signals);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);

        int status = 0;
        bool ended = false;
        const auto start = std::chrono::steady_clock::now();
        const auto underWay = [&] { return c.WatchFolder ? fs::exists(folder.Path("out")) : HasTemporaryFile(root); };
        while (!underWay()) {
            ended = waitpid(pid, &status, WNOHANG) == pid;
            if (ended || std::chrono::steady_clock::now() - start > std::chrono::seconds(60)) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!ended) {
            kill(pid, c.Signal);
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
        }
        sched_setaffinity(0, sizeof all, &all);
        const std::vector<uint8_t> bytes = ReadFileBytes(messages.Path("err"));
        const std::string said(bytes.begin(), bytes.end());
        EXPECT_FALSE(ended) << "the run ended before it was interrupted: " << said;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.Signal) << "status " << status << ": " << said;
        EXPECT_EQ(Contents(root), before);
        fs::remove_all(folder.Path("out"));
    }
}

#endif

}  // namespace zandrel
