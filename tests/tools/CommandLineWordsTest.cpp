// Windows command lines: split by the C runtime's rules, and unquoted wildcards expanded in their folder.
#include "tools/zgif/CommandLineWords.h"

#include <gtest/gtest.h>

#include "tests/TempFolder.h"
#include "tests/tools/ZgifTestSupport.h"

namespace zandrel {

namespace {

// Joins text and quoting in one string, so a single comparison checks both; an empty quoted word
// becomes just "|q".
std::vector<std::string> Texts(const std::vector<TCommandLineWord>& words) {
    std::vector<std::string> out;
    for (const auto& w : words) out.push_back(w.Text + (w.Quoted ? "|q" : ""));
    return out;
}

// The program name is dropped, so a line holding nothing else gives no words. Two backslashes
// before a quote give one backslash and the quote still opens: a\\"b c" becomes a\b c. One
// backslash before a quote gives a plain quote character that does not mark the word as quoted,
// and backslashes before other characters stay, as in \\server\share.
TEST(CommandLineWords, SplitAsTheRuntimeSplits) {
    const struct {
        const char* Line;
        std::vector<std::string> Words;  // "|q" marks a quoted word
    } cases[] = {
        {"zgif.exe info a.gif", {"info", "a.gif"}},
        {"\"C:\\Program Files\\zgif.exe\" info \"a b.gif\"", {"info", "a b.gif|q"}},
        {"zgif  \t info   *.gif ", {"info", "*.gif"}},
        {"zgif \"*.gif\" x\"*\".gif", {"*.gif|q", "x*.gif|q"}},
        {"zgif a\\\\\"b c\" d", {"a\\b c|q", "d"}},
        {"zgif a\\\"b \\\\server\\share", {"a\"b", "\\\\server\\share"}},
        {"zgif \"say \"\"hi\"\"\" \"\"", {"say \"hi\"|q", "|q"}},
        {"zgif.exe", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Line);
        EXPECT_EQ(Texts(SplitCommandLine(c.Line)), c.Words);
    }
}

// Matching ignores case, so a* finds A.GIF. Names with a leading dot are passed over unless the
// pattern starts with one, and a pattern stays as written when it is quoted or matches nothing.
TEST(CommandLineWords, UnquotedWildcardsExpandInTheirFolderAndTheRestStays) {
    TTempFolder folder;
    for (const char* name : {"b.gif", "A.GIF", "c.bmp", ".hidden.gif", "ab.gif"})
        WriteFileBytes(folder.Path(name), {1});
    const std::string f = folder.Path() + "/";
    const struct {
        std::vector<TCommandLineWord> Words;
        std::vector<std::string> Expected;
    } cases[] = {
        {{{f + "*.gif"}}, {f + "A.GIF", f + "ab.gif", f + "b.gif"}},
        {{{f + "?.gif"}}, {f + "A.GIF", f + "b.gif"}},
        {{{f + "a*"}}, {f + "A.GIF", f + "ab.gif"}},
        {{{f + ".*"}}, {f + ".hidden.gif"}},
        {{{f + "*.gif", true}}, {f + "*.gif"}},
        {{{f + "*.png"}}, {f + "*.png"}},
        {{{f + "c.bmp"}, {"-o"}}, {f + "c.bmp", "-o"}},
        {{{f + "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b"}}, {f + "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Words[0].Text);
        EXPECT_EQ(ExpandWildcards(c.Words), c.Expected);
    }
}

}  // namespace

}  // namespace zandrel
