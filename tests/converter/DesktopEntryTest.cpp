// The desktop entries of /setup: their text, their validity for desktop-file-validate, and that
// /setup and /uninstall write and remove exactly them, again and again.
#include "converter/DesktopEntry.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "tests/converter/ProgramRunner.h"

namespace zandrel {

namespace {

// Sets an environment variable for one test and puts the old value back.
class TEnvironment {
public:
    // The old value is copied into FOld before the change, because the pointer from getenv need
    // not stay valid once setenv or unsetenv runs.
    TEnvironment(const char* name, const char* value) : FName(name) {
        if (const char* old = std::getenv(name)) FOld = old;
        // A null value removes the variable for the object's lifetime, which lets a test case
        // describe a missing variable.
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    // A variable that did not exist before is removed again rather than left behind set to an
    // empty text.
    ~TEnvironment() { FOld ? setenv(FName, FOld->c_str(), 1) : unsetenv(FName); }

private:
    // Kept as a bare pointer and used again in the destructor, so the name must outlive the
    // object; the callers here pass string literals.
    const char* FName;
    // Without a value when the variable was not set at construction, which is a different state
    // from set but empty.
    std::optional<std::string> FOld;
};

// Every file below root, relative to it.
std::vector<std::string> FilesBelow(const std::string& root) {
    std::vector<std::string> files;
    // Folders are left out, so one that stays behind empty does not show in the result. The
    // iterator throws if root does not exist.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
        if (!entry.is_directory()) files.push_back(std::filesystem::relative(entry.path(), root).string());
    // Directory iteration has no fixed order; sorting lets the tests compare with literal lists.
    // The order is by bytes, so capitals come before small letters and such lists must be written
    // that way.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(DesktopEntryFolderTest, FollowsXdgDataHomeAndFallsBackToHome) {
    struct TCase {
        // Null here and in Home means the variable is unset during the case.
        const char* DataHome;
        const char* Home;
        std::string Expected;
    };
    const TCase cases[] = {
        {"/tmp/data", "/home/u", "/tmp/data/applications"},
        {"/tmp/data/", "/home/u", "/tmp/data/applications"},
        {nullptr, "/home/u", "/home/u/.local/share/applications"},
        {"", "/home/u", "/home/u/.local/share/applications"},
        {"relative/data", "/home/u", "/home/u/.local/share/applications"},  // only absolute paths count
        {nullptr, nullptr, ""},
    };
    for (const TCase& c : cases) {
        // Both objects live for one pass of the loop, so each case starts from the process's real
        // environment and not from the previous case's values.
        TEnvironment data("XDG_DATA_HOME", c.DataHome), home("HOME", c.Home);
        EXPECT_EQ(DesktopEntryFolder(), c.Expected) << (c.DataHome ? c.DataHome : "(unset)");
    }
}

TEST(DesktopEntryTextTest, EachTypeOffersItsOwnConversions) {
    EXPECT_EQ(DesktopEntryNames(), (std::vector<std::string>{"zandrel-bmp.desktop", "zandrel-gif.desktop"}));
    // The whole text is compared, so the order of the keys, the blank lines between groups and the
    // final newline count too.
    EXPECT_EQ(DesktopEntryText("zandrel-bmp.desktop", "/opt/zandrel/zandrel"),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Zandrel\n"
              "GenericName=Picture converter\n"
              "Comment=Convert BMP pictures to GIF\n"
              "Exec=\"/opt/zandrel/zandrel\" %f\n"
              "Terminal=false\n"
              "NoDisplay=true\n"
              "Actions=convert-to-gif;convert-to-transparent-gif;\n"
              "\n"
              "[Desktop Action convert-to-gif]\n"
              "Name=Zandrel. Convert to GIF\n"
              "Exec=\"/opt/zandrel/zandrel\" /a %f\n"
              "\n"
              "[Desktop Action convert-to-transparent-gif]\n"
              "Name=Zandrel. Convert to transparent GIF\n"
              "Exec=\"/opt/zandrel/zandrel\" /t %f\n");
    // A GIF is offered no "Convert to GIF": /a on a .gif file writes a BMP.
    const std::string gif = DesktopEntryText("zandrel-gif.desktop", "/opt/zandrel/zandrel");
    // The line breaks in the searched text pin the whole Actions line: a second action listed
    // after convert-to-bmp would make the search fail.
    EXPECT_NE(gif.find("NoDisplay=true\nActions=convert-to-bmp;\n"), std::string::npos) << gif;
    // Naming a type would make an entry a candidate for opening such files, which would convert them.
    EXPECT_EQ(gif.find("MimeType"), std::string::npos) << gif;
    EXPECT_NE(gif.find("Name=Zandrel. Convert to BMP\nExec=\"/opt/zandrel/zandrel\" /a %f\n"), std::string::npos)
        << gif;
    EXPECT_EQ(gif.find("Convert to GIF"), std::string::npos);
}

TEST(DesktopEntryTextTest, ProgramPathsAreQuotedAndEscaped) {
    // Two layers of escaping meet in the file: a backslash before a special character inside the
    // quotes, then each backslash doubled as in any string value. A quote in the path thus becomes
    // two backslashes and a quote, and a single backslash becomes four. The C++ literals double
    // these once more, so eight in the source stand for four in the file.
    struct TCase {
        const char* Path;
        const char* Exec;  // as it stands in the file
    };
    const TCase cases[] = {
        {"/opt/my apps/zandrel", "Exec=\"/opt/my apps/zandrel\" /a %f\n"},
        {"/opt/a\"b/zandrel", "Exec=\"/opt/a\\\\\"b/zandrel\" /a %f\n"},
        {"/opt/$HOME/`x`/zandrel", "Exec=\"/opt/\\\\$HOME/\\\\`x\\\\`/zandrel\" /a %f\n"},
        {"/opt/back\\slash/zandrel", "Exec=\"/opt/back\\\\\\\\slash/zandrel\" /a %f\n"},
        {"/opt/100%/zandrel", "Exec=\"/opt/100%%/zandrel\" /a %f\n"},
        {"/opt/tab\there/zandrel", "Exec=\"/opt/tab\\there/zandrel\" /a %f\n"},
        {"/opt/caf\xC3\xA9 & co;/zandrel", "Exec=\"/opt/caf\xC3\xA9 & co;/zandrel\" /a %f\n"},
    };
    for (const TCase& c : cases) {
        // The GIF entry has a single action, whose Exec line ends in /a %f; the expected texts
        // include that ending and the newline, so the path must match up to its closing quote.
        const std::string text = DesktopEntryText("zandrel-gif.desktop", c.Path);
        EXPECT_NE(text.find(c.Exec), std::string::npos) << c.Path << "\n" << text;
    }
    // A lone E9 byte is not valid UTF-8, unlike the C3 A9 pair above, and is refused instead of
    // being written into the entry.
    EXPECT_THROW(DesktopEntryText("zandrel-gif.desktop", "/opt/latin1-\xE9/zandrel"), Exception);
}

// Points XDG_DATA_HOME at a temporary folder, so that adding and removing entries in the test
// process leaves the user's own data folder alone.
class TDesktopEntryFilesTest : public ::testing::Test {
protected:
    std::string Applications() const { return Folder.Path("data home") + "/applications"; }
    // Must stay declared before DataHome, whose initializer calls Folder.Path; destruction runs
    // the other way round, so the variable is restored before the folder object goes.
    TTempFolder Folder;
    // The temporary string behind c_str() lasts until the constructor returns, which is enough
    // because setenv copies the value.
    TEnvironment DataHome{"XDG_DATA_HOME", Folder.Path("data home").c_str()};
};

TEST_F(TDesktopEntryFilesTest, EntriesPassDesktopFileValidate) {
    if (!std::filesystem::exists("/usr/bin/desktop-file-validate"))
        GTEST_SKIP() << "desktop-file-validate is not installed";
    // The second path gathers the characters that need escaping: a quote, a dollar sign,
    // backquotes, a backslash and a percent sign, besides spaces.
    for (const char* program : {"/opt/my apps/zandrel", "/opt/a\"b $c `d` \\e 100%/zandrel"}) {
        // The second program's entries replace the first one's under the same names, so each pass
        // validates the texts of its own program.
        AddDesktopEntries(program);
        for (const std::string& name : DesktopEntryNames()) {
            // The path needs quoting for the shell because "data home" contains a space; 2>&1
            // brings error messages into the pipe, which otherwise carries standard output alone.
            const std::string command =
                "/usr/bin/desktop-file-validate " + Quote(Applications() + "/" + name) + " 2>&1";
            FILE* pipe = popen(command.c_str(), "r");
            ASSERT_NE(pipe, nullptr);
            std::string output;
            char buffer[256];
            while (const size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
            // Reading to the end comes first, so the validator can finish writing before the pipe
            // is closed; pclose then waits for it and returns its exit status, 0 on success.
            const int status = pclose(pipe);
            EXPECT_EQ(status, 0) << program << ": " << output;
            EXPECT_EQ(output, "") << program;
        }
    }
}

TEST_F(TDesktopEntryFilesTest, AddIsIdempotentAndRemoveTakesOnlyItsOwnFiles) {
    // The folder does not exist yet: it is made, with its parents.
    AddDesktopEntries("/opt/zandrel/zandrel");
    const auto once = FilesBelow(Folder.Path());
    EXPECT_EQ(once, (std::vector<std::string>{"data home/applications/zandrel-bmp.desktop",
                                              "data home/applications/zandrel-gif.desktop"}));
    const std::string bmpText = Slurp(Applications() + "/zandrel-bmp.desktop");
    AddDesktopEntries("/opt/zandrel/zandrel");
    EXPECT_EQ(FilesBelow(Folder.Path()), once);
    EXPECT_EQ(Slurp(Applications() + "/zandrel-bmp.desktop"), bmpText);
    // A later /setup from elsewhere points the entries at the new place.
    AddDesktopEntries("/usr/local/bin/zandrel");
    EXPECT_NE(Slurp(Applications() + "/zandrel-gif.desktop").find("Exec=\"/usr/local/bin/zandrel\" /a %f"),
              std::string::npos);

    // Another program's entry in the same folder has to survive both removals; the second one also
    // shows that finding nothing to remove is no error.
    WriteFile(Applications() + "/viewer.desktop", {'x'});
    RemoveDesktopEntries();
    EXPECT_EQ(FilesBelow(Folder.Path()), (std::vector<std::string>{"data home/applications/viewer.desktop"}));
    RemoveDesktopEntries();
    EXPECT_EQ(FilesBelow(Folder.Path()), (std::vector<std::string>{"data home/applications/viewer.desktop"}));
}

TEST_F(TDesktopEntryFilesTest, AFolderThatCannotBeMadeIsAnError) {
    // A file where the data folder should be stops root as well as anyone else.
    WriteFile(Folder.Path("data home"), {'x'});
    EXPECT_THROW(AddDesktopEntries("/opt/zandrel/zandrel"), EFCreateError);
    EXPECT_EQ(FilesBelow(Folder.Path()), std::vector<std::string>{"data home"});
    // Removal meets a plain file where the folder should be: it must neither throw, which would
    // fail the test, nor delete that file.
    RemoveDesktopEntries();
    EXPECT_EQ(FilesBelow(Folder.Path()), std::vector<std::string>{"data home"});
}

// The program itself: /setup writes the entries, the file managers' actions and the registry store and
// nothing else; /uninstall takes them away again, also when run twice.
TEST_F(TProgramTest, SetupWritesTheDesktopEntriesAndUninstallRemovesThem) {
    const std::string applications = Store.Path("data home") + "/applications";
    // The second round runs /setup over its own results, which must give the same set of files and
    // no duplicates.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(Run({"/setup"}).Status, 0);
        EXPECT_EQ(
            FilesBelow(Store.Path()),
            (std::vector<std::string>{
                "data home/applications/zandrel-bmp.desktop", "data home/applications/zandrel-gif.desktop",
                "data home/kio/servicemenus/zandrel-bmp.desktop", "data home/kio/servicemenus/zandrel-gif.desktop",
                "data home/nautilus/scripts/Zandrel. Convert to BMP",
                "data home/nautilus/scripts/Zandrel. Convert to GIF",
                "data home/nautilus/scripts/Zandrel. Convert to transparent GIF",
                "data home/nemo/actions/zandrel-convert-to-bmp.nemo_action",
                "data home/nemo/actions/zandrel-convert-to-gif.nemo_action",
                "data home/nemo/actions/zandrel-convert-to-transparent-gif.nemo_action", "registry"}));
        // The expected text is built in the test process with ProgramPath(), so this checks that
        // the running program enters its own path in Exec.
        EXPECT_EQ(Slurp(applications + "/zandrel-gif.desktop"), DesktopEntryText("zandrel-gif.desktop", ProgramPath()));
    }
    // Folder is separate from Store and stays empty, so /setup leaves nothing there.
    EXPECT_EQ(FilesBelow(Folder.Path()), std::vector<std::string>{});
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(Run({"/uninstall"}).Status, 0);
        // The registry file itself remains after /uninstall, in both rounds; emptied folders would
        // not show here, since FilesBelow lists no folders.
        EXPECT_EQ(FilesBelow(Store.Path()), std::vector<std::string>{"registry"});
    }
}

}  // namespace

}  // namespace zandrel

#endif
