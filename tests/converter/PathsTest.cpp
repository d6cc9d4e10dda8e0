// File-name helpers and the expansion of '~' components.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <climits>
#include <filesystem>
#include <fstream>

#include "converter/FilePaths.h"
#include "converter/ShortPath.h"
#include "platform/Errors.h"
#include "tests/TempFolder.h"

namespace zandrel {

namespace {

TEST(FilePaths, SplitNamesAsTheWindowNeedsThem) {
    // In each row Folder + Base gives Dropped, and Dropped + Extension gives Path back. The
    // extension starts at the last dot of the file name and includes it, so "cat." has the
    // extension "." and ".hidden" is all extension with an empty base.
    const struct {
        const char* Path;
        const char* Folder;
        const char* Base;  // without extension
        const char* Extension;
        const char* Dropped;
    } cases[] = {
        {"/pics/cat.bmp", "/pics/", "cat", ".bmp", "/pics/cat"},
        {"/pics/cat.tar.GIF", "/pics/", "cat.tar", ".GIF", "/pics/cat.tar"},
        {"/pics.old/cat", "/pics.old/", "cat", "", "/pics.old/cat"},  // a dot in a folder is no extension
        {"cat.", "", "cat", ".", "cat"},
        {".hidden", "", "", ".hidden", ""},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(ExtractFilePath(c.Path), c.Folder);
        EXPECT_EQ(BaseFileName(c.Path, true), c.Base);
        EXPECT_EQ(ExtractFileExt(c.Path), c.Extension);
        EXPECT_EQ(DropExtension(c.Path), c.Dropped);
    }
    EXPECT_EQ(BaseFileName("/pics/cat.bmp", false), "cat.bmp");
    EXPECT_EQ(ChangeFileExt("cat.bmp", ".gif"), "cat.gif");
}

#ifndef _WIN32
// Linux names: no short names, no drive.
class TShortPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        namespace fs = std::filesystem;
        // No short names here: a '~' is an ordinary character that patterns match literally.
        fs::create_directories(Root.Path("Program~Files/Pictures~2"));
        // Made after Pictures~2 on purpose: a search that took the first entry created, not the
        // first by name, would give the wrong folder.
        fs::create_directories(Root.Path("Program~Files/Pictures~1"));
        fs::create_directories(Root.Path("Program Data"));
        // Matching respects case. If it did not, "Prog*~*" could also pick this folder, whose
        // capitals sort before Program~Files.
        fs::create_directories(Root.Path("PROGRA~1 literal"));
        std::ofstream(Root.Path("Program~Files/Pictures~1/A.GIF")) << "x";
        std::ofstream(Root.Path("Program~Files/.hidden~file")) << "x";
        // Read as a pattern, [1] stands for the single character 1 and would look for "odd~1.bmp",
        // so the name as written has to be tried first.
        std::ofstream(Root.Path("odd~[1].bmp")) << "x";
    }
    TTempFolder Root;
};

// Components without '~' are copied unchecked, which is why a path ending in a missing "x" still
// comes back. A component with '~' that matches nothing makes the whole result empty. In the third
// case "Prog*~*" gives Program~Files, then "Pict*~?" fits both picture folders and the lower name,
// Pictures~1, is taken.
TEST_F(TShortPathTest, ExpandsEachTildeComponentToTheEntryItMatches) {
    const std::string r = Root.Path();
    const struct {
        std::string Path;
        std::string Expected;
    } cases[] = {
        {"", ""},
        {r + "/no tilde/at all.gif", r + "/no tilde/at all.gif"},               // unchanged, even when absent
        {r + "/Prog*~*/Pict*~?/A.GIF", r + "/Program~Files/Pictures~1/A.GIF"},  // the first by name
        {r + "/Prog?am D~ta", ""},                                              // '~' is literal: no entry has it
        {r + "/Program~Files/.hid*~*", r + "/Program~Files/.hidden~file"},      // hidden entries count
        {r + "/odd~[1].bmp", r + "/odd~[1].bmp"},                               // a name as written wins
        {r + "/nothing~1/A.GIF", ""},
        {r + "/PROGRA~1 literal/x", r + "/PROGRA~1 literal/x"},
        {r + "//Program*~*", r + "//Program~Files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(ExpandShortPath(c.Path), c.Expected);
    }
}

TEST_F(TShortPathTest, RelativePathsStayInTheCurrentFolderWhichIsLeftAsItWas) {
    char before[PATH_MAX];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(chdir(Root.Path().c_str()), 0);
    // The result must stay relative, with no current folder put in front of it.
    const std::string expanded = ExpandShortPath("Program~*/Pic*~1/A.GIF");
    char after[PATH_MAX];
    ASSERT_NE(getcwd(after, sizeof after), nullptr);
    // The current folder belongs to the whole process, so it is restored before the results are
    // compared.
    ASSERT_EQ(chdir(before), 0);
    EXPECT_EQ(expanded, "Program~Files/Pictures~1/A.GIF");
    EXPECT_EQ(std::filesystem::path(after), std::filesystem::path(Root.Path()));
}

TEST_F(TShortPathTest, AFolderThatCannotBeSearchedIsAnError) {
    // "missing folder" has no '~' and passes unchecked, but expanding "x~1" means listing it,
    // which fails. That is an exception, unlike the empty result for a folder that can be listed
    // but holds no match.
    EXPECT_THROW(ExpandShortPath(Root.Path("missing folder/x~1")), EFOpenError);
}

#endif

}  // namespace

}  // namespace zandrel
