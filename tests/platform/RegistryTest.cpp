// The same cases run against the file store (both builds) and, in the Windows build, the real registry.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "platform/Errors.h"
#include "platform/Registry.h"
#include "tests/MessageOf.h"
#include "tests/TempFolder.h"

namespace zandrel {

namespace {

struct TBackendCase {
    const char* Name;
    // The folder is for a store that lives in files; the real registry takes no notice of it.
    std::unique_ptr<TRegistryBackend> (*Make)(const std::string& folder);
};

// Neither "nested" nor the store exists in the fresh folder, so the store has to make its own
// parent folder.
std::unique_ptr<TRegistryBackend> MakeFile(const std::string& folder) {
    return CreateFileRegistry(folder + "/nested/registry");
}
#ifdef _WIN32
std::unique_ptr<TRegistryBackend> MakeWin32(const std::string&) { return CreateWin32Registry(); }
#endif

// The registries this build has; a build without one does not pretend to test it.
const TBackendCase Backends[] = {
    {"File", MakeFile},
#ifdef _WIN32
    {"Win32", MakeWin32},
#endif
};

// Runs each case once per backend under a key of its own, kBase, which is deleted before and after
// so that one case never sees another's keys.
class RegistryTest : public testing::TestWithParam<TBackendCase> {
protected:
    void SetUp() override {
        FBackend = GetParam().Make(FFolder.Path());
        ASSERT_TRUE(FBackend) << "the build has no " << GetParam().Name << " registry";
        // Clears what an interrupted run may have left in the real registry. The result is not
        // checked, since the key is normally absent.
        FBackend->DeleteKey(TRegistryRoot::rkCurrentUser, kBase);
    }
    void TearDown() override {
        // TearDown also runs when SetUp failed, and FBackend may then be null.
        if (FBackend) FBackend->DeleteKey(TRegistryRoot::rkCurrentUser, kBase);
    }
    // Opens a key below kBase, making it and its parents if needed. The result uses FBackend
    // without owning it, so it must not outlive the fixture. The check is an EXPECT because an
    // ASSERT cannot be used in a function that returns a value.
    TRegistry Open(const std::string& key) {
        TRegistry reg(FBackend.get());
        reg.RootKey = TRegistryRoot::rkCurrentUser;
        EXPECT_TRUE(reg.OpenKey(std::string(kBase) + "\\" + key, true));
        return reg;
    }

    static constexpr const char* kBase = "Software\\ZandrelTests";
    // Declared before FBackend, so it is destroyed after it: the store is gone before its folder
    // is.
    TTempFolder FFolder;
    std::unique_ptr<TRegistryBackend> FBackend;
};

TEST_P(RegistryTest, KeysAreCreatedOnTheWayAndValuesReadBack) {
    TRegistry reg(FBackend.get());
    EXPECT_FALSE(reg.OpenKey("Software\\ZandrelTests\\a\\b", false)) << "absent keys do not open without creating";
    ASSERT_TRUE(reg.OpenKey("Software\\ZandrelTests\\a", true));
    ASSERT_TRUE(reg.OpenKey("b", true)) << "relative to the current key";
    EXPECT_EQ(reg.CurrentPath(), "Software\\ZandrelTests\\a\\b");
    reg.WriteString("sWorkingDir", "C:\\pics\\");
    // The empty name stands for the key's default value.
    reg.WriteString("", "default value");
    reg.CloseKey();

    // A second TRegistry has no current key yet, so this path starts at the root.
    TRegistry again(FBackend.get());
    ASSERT_TRUE(again.OpenKey("SOFTWARE\\zandreltests\\A\\B", false)) << "key names ignore case";
    EXPECT_EQ(again.ReadString("sWorkingDir"), "C:\\pics\\");
    EXPECT_EQ(again.ReadString(""), "default value");
    EXPECT_EQ(again.ReadString("absent"), "") << "an absent value reads as empty";
    EXPECT_TRUE(again.ValueExists("sWorkingDir"));
    EXPECT_FALSE(again.ValueExists("absent"));
}

TEST_P(RegistryTest, AValueOfAnotherTypeIsAnInvalidDataTypeError) {
    TRegistry reg = Open("types");
    reg.WriteInteger("sWorkingDir", 7);
    EXPECT_EQ(reg.ReadInteger("sWorkingDir"), 7);
    // The name exists but holds an integer. That raises an error, while an absent name reads as an
    // empty string.
    EXPECT_EQ(MessageOf<ERegistryException>([&] { reg.ReadString("sWorkingDir"); }),
              "Invalid data type for 'sWorkingDir'");
}

TEST_P(RegistryTest, DeletingAKeyDeletesItsSubkeys) {
    TRegistry reg = Open("verbs\\Open with Zandrel\\command");
    reg.WriteString("", "\"zandrel\" \"%1\"");
    // The returned TRegistry is dropped at once; only the key it made matters, as the sibling that
    // must survive the delete.
    Open("verbs\\keep");
    // RootKey is left at its default here, so finding the keys that Open made also shows that the
    // default is rkCurrentUser.
    TRegistry shell(FBackend.get());
    ASSERT_TRUE(shell.OpenKey(std::string(kBase) + "\\verbs", false));
    // The name is relative to the open key, and the key still has the subkey "command" when it is
    // deleted.
    EXPECT_TRUE(shell.DeleteKey("Open with Zandrel"));
    EXPECT_FALSE(shell.KeyExists("Open with Zandrel\\command"));
    EXPECT_FALSE(shell.KeyExists("Open with Zandrel"));
    EXPECT_EQ(shell.GetKeyNames(), std::vector<std::string>{"keep"});
    EXPECT_FALSE(shell.DeleteKey("Open with Zandrel")) << "a missing key is reported, not an error";
}

TEST_P(RegistryTest, AKeyThatCannotBeCreatedIsAClearError) {
    TRegistry reg(FBackend.get());
    // 300 characters exceed the 255 that Windows allows in a key name; the file store has to
    // refuse the same name.
    const std::string tooLong = std::string(kBase) + "\\" + std::string(300, 'x');
    EXPECT_FALSE(reg.OpenKey(tooLong, true));
    // The same failure is reported in two ways: OpenKey returns false, CreateKey raises an error
    // with the full path.
    EXPECT_EQ(MessageOf<ERegistryException>([&] { reg.CreateKey(tooLong); }), "Failed to create key " + tooLong);
    EXPECT_FALSE(reg.KeyExists(tooLong));
    reg.CloseKey();
    EXPECT_THROW(reg.WriteString("x", "y"), ERegistryException) << "no key open: the write fails";
}

// The generator makes the backend's Name part of each test's name, so the names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Backends, RegistryTest, testing::ValuesIn(Backends),
                         [](const testing::TestParamInfo<TBackendCase>& info) { return std::string(info.param.Name); });

TEST(FileRegistry, SurvivesOddNamesAndDataAcrossInstances) {
    TTempFolder folder;
    const std::string file = folder.Path("reg");
    // Each part could upset a text file of lines and fields: the blanks, a %20 that must not come
    // back as a blank, a line break, and a byte outside ASCII. The string serves as both name and
    // data.
    const std::string odd = "with space %20 and\nnewline \xE9";
    {
        // Writer and reg end with this block, so the second store has only the file to read from.
        auto writer = CreateFileRegistry(file);
        TRegistry reg(writer.get());
        ASSERT_TRUE(reg.OpenKey("Odd Key\\.gif", true));
        reg.WriteString(odd, odd);
        reg.WriteString("empty", "");
    }
    auto backend = CreateFileRegistry(file);
    TRegistry reg(backend.get());
    ASSERT_TRUE(reg.OpenKey("odd key\\.GIF", false));
    EXPECT_EQ(reg.ReadString(odd), odd);
    // An empty string must stay a value of its own, and ReadString alone cannot tell it from an
    // absent one.
    EXPECT_TRUE(reg.ValueExists("empty"));
    EXPECT_EQ(reg.ReadString("empty"), "");
}

// Files edited by hand or carried over from another system: fields apart by any run of blanks, line
// ends with carriage returns, no end of line after the last line, fields missing. Each file holds the
// key a\b; "value" is what ReadValue gives for v, or "(none)".
TEST(FileRegistry, ReadsEveryLayoutOfItsLines) {
    // A K line names a root and a key; the V lines after it belong to that key until the next K
    // line. A V line gives type, name and data, and fields beyond those are ignored. In the
    // escaped data %41 is "A" and %20 a blank, while the last % has no digits after it and stays
    // as it is. Several cases leave out the first line, and the file is read all the same.
    struct TCase {
        const char* Name;
        const char* Text;
        bool Key;
        const char* Value;
    } const cases[] = {
        {"as written", "ZANDREL-REGISTRY 1\nK U a\nK U a\\b\nV 0 v one\n", true, "one"},
        {"runs of blanks", "ZANDREL-REGISTRY 1\n  K \t U  a\\b\nV\t0\v v\f one  \n", true, "one"},
        {"carriage returns", "ZANDREL-REGISTRY 1\r\nK U a\\b\r\nV 0 v one\r\n", true, "one"},
        {"no last line end", "ZANDREL-REGISTRY 1\nK U a\\b\nV 0 v one", true, "one"},
        {"empty lines", "\n\nK U a\\b\n\nV 0 v one\n\n", true, "one"},
        {"data missing", "K U a\\b\nV 0 v\n", true, ""},
        {"escaped data", "K U a\\b\nV 0 v %41%20b%\n", true, "A b%"},
        {"extra fields", "K U a\\b extra\nV 0 v one two\n", true, "one"},
        {"value before any key", "V 0 v one\nK U a\\b\n", true, "(none)"},
        {"value of another key", "K U a\\b\nK U c\nV 0 v one\n", true, "(none)"},
        {"key of the other root", "K C a\\b\nV 0 v one\n", false, "(none)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempFolder folder;
        const std::string file = folder.Path("reg");
        // Binary mode keeps the line ends as given on Windows too. The unnamed stream closes at
        // the end of the statement, so the file is complete before the store reads it.
        std::ofstream(file, std::ios::binary) << c.Text;
        auto backend = CreateFileRegistry(file);
        EXPECT_EQ(backend->KeyExists(TRegistryRoot::rkCurrentUser, "a\\b"), c.Key);
        TRegDataType type;
        std::string data;
        // data is used only when ReadValue returns true, so "(none)" keeps a missing value apart
        // from an empty one.
        EXPECT_EQ(backend->ReadValue(TRegistryRoot::rkCurrentUser, "a\\b", "v", type, data) ? data : "(none)", c.Value);
    }
}

// A store that keeps what it read sees, at its next look, every change another instance (another
// process) made meanwhile: values rewritten to the same length, keys added and keys deleted.
TEST(FileRegistry, SeesChangesOfAnotherInstanceAtOnce) {
    TTempFolder folder;
    const std::string file = folder.Path("reg");
    auto mine = CreateFileRegistry(file);
    auto other = CreateFileRegistry(file);
    const auto value = [&](TRegistryBackend& backend) {
        TRegDataType type;
        std::string data;
        return backend.ReadValue(TRegistryRoot::rkCurrentUser, "a\\b", "v", type, data) ? data : "(none)";
    };
    ASSERT_TRUE(other->CreateKey(TRegistryRoot::rkCurrentUser, "a\\b"));
    EXPECT_EQ(value(*mine), "(none)");
    // The first three texts have the same length, so the size of the file does not give the change
    // away; the last one changes the size as well.
    for (const char* text : {"one", "two", "six", "a longer one"}) {
        ASSERT_TRUE(other->WriteValue(TRegistryRoot::rkCurrentUser, "a\\b", "v", TRegDataType::rdString, text));
        EXPECT_EQ(value(*mine), text);
    }
    // The other way round: the store that has so far only read now writes.
    ASSERT_TRUE(mine->WriteValue(TRegistryRoot::rkCurrentUser, "a\\b", "v", TRegDataType::rdString, "mine"));
    EXPECT_EQ(value(*other), "mine");
    // Deleting "a" takes the subkey "b" and its value with it.
    ASSERT_TRUE(other->DeleteKey(TRegistryRoot::rkCurrentUser, "a"));
    EXPECT_FALSE(mine->KeyExists(TRegistryRoot::rkCurrentUser, "a"));
    EXPECT_EQ(value(*mine), "(none)");
}

}  // namespace

}  // namespace zandrel
