// The context-menu verbs in the registry store's classes root.
#include "converter/ShellVerbs.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/Registry.h"
#include "tests/TempFolder.h"

namespace zandrel {

namespace {

// Checks which keys and default values the shell verb functions leave in the registry. SetUp gives
// each test an empty file store as the process-wide default registry, and TearDown clears it while
// the folder still exists. SetDefault plants keys beforehand, the functions under test run, and
// Dump flattens the classes root into a sorted map. Comparing whole maps also catches keys that
// nobody expected.
class TShellVerbsTest : public ::testing::Test {
protected:
    void SetUp() override { SetDefaultRegistry(CreateFileRegistry(Folder.Path("registry"))); }
    void TearDown() override { SetDefaultRegistry(nullptr); }

    // Every key of the classes root with its default value ("-" when it has none).
    std::map<std::string, std::string> Dump() {
        std::map<std::string, std::string> out;
        Walk("", out);
        return out;
    }
    // Walks depth first: each key found is recorded and then searched for its own subkeys, ending
    // where KeyNames returns nothing.
    void Walk(const std::string& path, std::map<std::string, std::string>& out) {
        auto& registry = DefaultRegistry();
        for (const auto& name : registry.KeyNames(TRegistryRoot::rkClassesRoot, path)) {
            // Top-level keys get no leading backslash, so "giffile" and its subkey "shell" give
            // "giffile\shell".
            const std::string child = path.empty() ? name : path + "\\" + name;
            TRegDataType type;
            std::string data;
            out[child] = registry.ReadValue(TRegistryRoot::rkClassesRoot, child, "", type, data) ? data : "-";
            Walk(child, out);
        }
    }
    void SetDefault(const std::string& key, const std::string& value) {
        // The key is created before its value is written. The empty value name in the next call
        // stands for the key's default value.
        DefaultRegistry().CreateKey(TRegistryRoot::rkClassesRoot, key);
        DefaultRegistry().WriteValue(TRegistryRoot::rkClassesRoot, key, "", TRegDataType::rdString, value);
    }

    TTempFolder Folder;
    const std::string Program = "/opt/zandrel/zandrel";
};

TEST_F(TShellVerbsTest, SetupOnAnEmptyStoreCreatesTypesAndVerbs) {
    AddGifShellVerbs(Program);
    AddBitmapShellVerbs(Program);
    // Parent keys such as "giffile\shell" hold no value of their own, yet they are listed, because
    // the walk meets them on the way to the commands.
    const std::map<std::string, std::string> expected = {
        {".bmp", "Paint.Picture"},
        {".gif", "giffile"},
        {"giffile", "-"},
        {"giffile\\shell", "-"},
        {"giffile\\shell\\Open with Zandrel", "-"},
        {"giffile\\shell\\Open with Zandrel\\command", "\"/opt/zandrel/zandrel\" \"%1\""},
        {"giffile\\shell\\Zandrel. Convert to BMP", "-"},
        {"giffile\\shell\\Zandrel. Convert to BMP\\command", "\"/opt/zandrel/zandrel\" /a \"%1\""},
        {"Paint.Picture", "-"},
        {"Paint.Picture\\shell", "-"},
        {"Paint.Picture\\shell\\Open with Zandrel", "-"},
        {"Paint.Picture\\shell\\Open with Zandrel\\command", "\"/opt/zandrel/zandrel\" \"%1\""},
        {"Paint.Picture\\shell\\Zandrel. Convert to GIF", "-"},
        {"Paint.Picture\\shell\\Zandrel. Convert to GIF\\command", "\"/opt/zandrel/zandrel\" /a \"%1\""},
        {"Paint.Picture\\shell\\Zandrel. Convert to Transparent GIF", "-"},
        {"Paint.Picture\\shell\\Zandrel. Convert to Transparent GIF\\command", "\"/opt/zandrel/zandrel\" /t \"%1\""},
    };
    EXPECT_EQ(Dump(), expected);

    // Twice leaves one set.
    AddGifShellVerbs(Program);
    AddBitmapShellVerbs(Program);
    EXPECT_EQ(Dump(), expected);
}

TEST_F(TShellVerbsTest, ExistingTypesAreUsedAndKept) {
    // With .bmp already pointing to bmpfile, the verbs must go under that type instead of a new
    // Paint.Picture.
    SetDefault(".bmp", "bmpfile");
    SetDefault("bmpfile\\shell\\open\\command", "viewer \"%1\"");
    AddBitmapShellVerbs(Program);
    // Not const, because operator[] is used below; it would insert an empty string for an absent
    // key, which then fails the comparison.
    auto dump = Dump();
    EXPECT_EQ(dump[".bmp"], "bmpfile");
    EXPECT_EQ(dump["bmpfile\\shell\\Zandrel. Convert to GIF\\command"], "\"/opt/zandrel/zandrel\" /a \"%1\"");
    // count is used because operator[] would itself add the key being ruled out.
    EXPECT_EQ(dump.count("Paint.Picture"), 0u);
}

TEST_F(TShellVerbsTest, UninstallRemovesExactlyTheVerbs) {
    SetDefault(".bmp", "bmpfile");
    SetDefault("bmpfile\\shell\\open\\command", "viewer \"%1\"");
    // Taken before setup, this holds the user's open command, so the later comparison also proves
    // that it survived removal.
    const auto before = Dump();
    AddGifShellVerbs(Program);
    AddBitmapShellVerbs(Program);
    RemoveShellVerbs();
    auto after = Dump();
    // What setup added besides the verbs stays: the gif type and the shell keys.
    std::map<std::string, std::string> expected = before;
    expected[".gif"] = "giffile";
    expected["giffile"] = "-";
    expected["giffile\\shell"] = "-";
    EXPECT_EQ(after, expected);
    // A second removal finds no verbs and must neither throw nor take the remaining keys.
    RemoveShellVerbs();
    EXPECT_EQ(Dump(), expected);
}

TEST_F(TShellVerbsTest, UninstallOnAnEmptyStoreChangesNothing) {
    RemoveShellVerbs();
    EXPECT_TRUE(Dump().empty());
}

}  // namespace

}  // namespace zandrel
