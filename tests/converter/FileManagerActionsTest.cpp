// The file managers' actions of /setup, run as Nautilus, Nemo and Dolphin run them, on real files and
// through a program path that needs quoting; and the entries never become a default application.
#include "converter/FileManagerActions.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <filesystem>
#include <regex>

#include "converter/DesktopEntry.h"
#include "frames/GIFImage.h"
#include "tests/converter/ProgramRunner.h"

namespace zandrel {

namespace {

// The Exec line of the named group, with the string escapes of a desktop file undone when unescape.
std::string ExecOf(const std::string& text, const std::string& group, bool unescape = true) {
    const size_t at = text.find("[" + group + "]");
    EXPECT_NE(at, std::string::npos) << group;
    const size_t exec = text.find("\nExec=", at);
    const size_t end = text.find('\n', exec + 1);
    std::string line = text.substr(exec + 6, end - exec - 6), value;
    for (size_t i = 0; i < line.size(); ++i) {
        if (unescape && line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '\\') ++i;
        value += line[i];
    }
    return value;
}

class TFileManagerActionsTest : public TProgramTest {
protected:
    void SetUp() override {
        // A copy of the program in a folder whose name every quoting rule must survive.
        const std::filesystem::path folder = Folder.Path("my $apps 'n' \"x\" `y`");
        std::filesystem::create_directories(folder);
        Program = (folder / "zandrel").string();
        std::filesystem::copy_file(ProgramPath(), Program);
        Bmp = File("pic one.bmp", MakeBmp24(3, 2, SamplePixel));
    }
    // Runs a command line through the shell, whose word rules are those of Nemo (GLib) and, inside
    // double quotes, of desktop files; with no terminal, as a file manager runs it.
    int Shell(const std::string& line) {
        const std::string command = "cd " + Quote(Folder.Path()) + " && XDG_DATA_HOME=" + Quote(Store.Path("d")) +
                                    " ZANDREL_REGISTRY=" + Quote(Store.Path("registry")) + " " + line +
                                    " </dev/null >/dev/null 2>&1";
        const int raw = std::system(command.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string Action(const std::string& path) const { return Slurp(Store.Path("d") + "/" + path); }
    std::string Program, Bmp;
};

TEST_F(TFileManagerActionsTest, EachFileManagerConvertsARealFile) {
    ASSERT_EQ(Shell(Quote(Program) + " /setup"), 0);
    const std::string gif = Folder.Path("pic one.gif");
    const struct {
        const char* Name;
        std::string Line;
    } runs[] = {
        // Nemo puts each path, quoted for the shell, in place of %F.
        {"Nemo",
         std::regex_replace(ExecOf(Action("nemo/actions/zandrel-convert-to-gif.nemo_action"), "Nemo Action", false),
                            std::regex("%F"), Quote(Bmp))},
        // Dolphin's Exec follows the desktop-entry rules; %f is the file.
        {"Dolphin",
         std::regex_replace(ExecOf(Action("kio/servicemenus/zandrel-bmp.desktop"), "Desktop Action convert-to-gif"),
                            std::regex("%f"), Quote(Bmp))},
        // Nautilus runs the script with the selected files as its arguments.
        {"Nautilus", Quote(Store.Path("d") + "/nautilus/scripts/Zandrel. Convert to GIF") + " " + Quote(Bmp)},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(std::string(run.Name) + ": " + run.Line);
        std::filesystem::remove(gif);
        ASSERT_EQ(Shell(run.Line), 0);
        TGIFImage document;
        document.LoadFromFile(gif);
        EXPECT_EQ(document.Width(), 3);
        EXPECT_EQ(document.Height(), 2);
    }
    // A script for BMP files leaves other files alone, and the GIF's own verb converts it back.
    const std::string bmpBack = Folder.Path("pic one.bmp");
    std::filesystem::remove(bmpBack);
    ASSERT_EQ(Shell(Quote(Store.Path("d") + "/nautilus/scripts/Zandrel. Convert to GIF") + " " + Quote(gif)), 0);
    EXPECT_FALSE(std::filesystem::exists(bmpBack));
    ASSERT_EQ(Shell(Quote(Store.Path("d") + "/nautilus/scripts/Zandrel. Convert to BMP") + " " + Quote(gif)), 0);
    EXPECT_TRUE(std::filesystem::exists(bmpBack));
    // Dolphin trusts only service menus that may be run; Nautilus runs only executable scripts.
    for (const char* path : {"kio/servicemenus/zandrel-gif.desktop", "nautilus/scripts/Zandrel. Convert to BMP"})
        EXPECT_NE(
            std::filesystem::status(Store.Path("d") + "/" + path).permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::none)
            << path;
}

TEST_F(TFileManagerActionsTest, NoEntryBecomesTheDefaultApplicationForPictures) {
    if (!std::filesystem::exists("/usr/bin/xdg-mime") || !std::filesystem::exists("/usr/bin/update-desktop-database"))
        GTEST_SKIP() << "xdg-mime or update-desktop-database is not installed";
    ASSERT_EQ(Shell(Quote(Program) + " /setup"), 0);
    // What a desktop does when a new entry appears: the cache from which xdg-mime picks a default.
    ASSERT_EQ(Shell("/usr/bin/update-desktop-database " + Quote(Store.Path("d") + "/applications")), 0);
    for (const char* type : {"image/gif", "image/bmp"}) {
        SCOPED_TRACE(type);
        const std::string answer = Folder.Path("default.txt");
        const std::string command =
            "XDG_DATA_HOME=" + Quote(Store.Path("d")) + " XDG_DATA_DIRS=" + Quote(Store.Path("none")) +
            " XDG_CONFIG_HOME=" + Quote(Store.Path("config")) +
            " XDG_CURRENT_DESKTOP= /usr/bin/xdg-mime query default " + type + " >" + Quote(answer) + " 2>/dev/null";
        std::system(command.c_str());
        EXPECT_EQ(Slurp(answer).find("zandrel"), std::string::npos) << Slurp(answer);
    }
}

}  // namespace

}  // namespace zandrel

#endif
