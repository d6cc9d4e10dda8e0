#pragma once
// Runs the built zandrel program as a user would, with its own registry store and stdin from
// /dev/null (no terminal), capturing what it prints. Linux only.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/TempFolder.h"
#include "tests/converter/ConverterFixtures.h"

namespace zandrel {

inline std::string ProgramPath() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return (std::filesystem::path(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0)).parent_path() / "zandrel")
        .string();
}

inline std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct TRun {
    int Status = -1;
    std::string Out, Err;
};

class TProgramTest : public ::testing::Test {
protected:
    // Runs zandrel with stdin from /dev/null (not a terminal).
    TRun Run(const std::vector<std::string>& arguments) {
        // The desktop entries of /setup go to the store too, never to the user's own folder.
        std::string command = "ZANDREL_REGISTRY=" + Quote(Store.Path("registry")) +
                              " XDG_DATA_HOME=" + Quote(Store.Path("data home")) +
                              " HOME=" + Quote(Store.Path("home")) + " " + Quote(ProgramPath());
        for (const auto& a : arguments) command += " " + Quote(a);
        command += " </dev/null >" + Quote(Folder.Path("out.txt")) + " 2>" + Quote(Folder.Path("err.txt"));
        TRun run;
        const int raw = std::system(command.c_str());
        run.Status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        run.Out = Slurp(Folder.Path("out.txt"));
        run.Err = Slurp(Folder.Path("err.txt"));
        std::filesystem::remove(Folder.Path("out.txt"));
        std::filesystem::remove(Folder.Path("err.txt"));
        return run;
    }
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = Folder.Path(name);
        WriteFile(path, bytes);
        return path;
    }
    TTempFolder Folder;
    TTempFolder Store;  // the registry, apart from the files under test
};

}  // namespace zandrel
