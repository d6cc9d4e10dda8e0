/*
 * Checks the text rules plug-ins share: bar-separated fields are picked out, read as 32-bit
 * numbers and written back as text. Host arguments are copied on the way in, and results leave
 * through one reused buffer, so a returned pointer holds its text only until the next Put. The
 * guard turns exceptions into a fallback result.
 */
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>

#include "plugins/shared/PluginText.h"
#include "plugins/shared/ResultBuffer.h"

namespace zandrel {

using plugin::Field;
using plugin::Number;

TEST(PluginFieldRule, Cases) {
    struct Case {
        const char* text;
        int n;
        const char* field;
    } cases[] = {
        {"10|20|30", 2, "20"}, {"a||c", 3, "c"}, {"a||c", 2, ""}, {"1|2|3", 4, ""},
        {"7|8", 0, "7"},       {"7|8", -5, "7"}, {"", 1, ""},     {"", 3, ""},
        {"abc", 1, "abc"},     {"abc", 2, ""},   {"a|", 2, ""},   {"a|", 3, ""},
        {"|b", 1, ""},         {"|b", 2, "b"},   {"||", 3, ""},   {"x|y|z", 3, "z"},
    };
    // Counting starts at 1, anything lower reads the first field, and a number past the last field
    // gives empty text.
    for (const Case& c : cases) EXPECT_EQ(Field(c.text, c.n), c.field) << c.text << " field " << c.n;
}

TEST(PluginNumberRule, Cases) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"", 0},
        {" 12abc", 12},
        {"-7", -7},
        {"+5", 5},
        {"- 5", 0},
        {"0x10", 0},
        {"4294967297", 1},
        {"12.7", 12},
        {"1e3", 1},
        {"\t5", 0},
        {"   42", 42},
        {"-", 0},
        {"+-3", 0},
        {"2147483647", INT32_MAX},
        {"2147483648", INT32_MIN},
        {"-2147483648", INT32_MIN},
        {"4294967295", -1},
        {"-0", 0},
        {"007", 7},
        {"1,000", 1},
        {"99999999999999999999", 1661992959},
    };
    // Leading spaces are skipped but a tab is not, and reading stops at the first non-digit.
    // Overflow wraps modulo 2^32 instead of clamping: 4294967297 is 2^32 + 1, so 1.
    for (const Case& c : cases) EXPECT_EQ(Number(c.text), c.value) << '"' << c.text << '"';
    // A field read as a number: two spaces, -0012, a bar and x.
    EXPECT_EQ(plugin::NumberField("  -0012|x", 1), -12);
    // The missing third field is empty text, which reads as 0.
    EXPECT_EQ(plugin::NumberField("1|2", 3), 0);
}

TEST(PluginNumberToText, Cases) {
    struct Case {
        int32_t value;
        const char* text;
    } cases[] = {
        {0, "0"}, {7, "7"}, {-7, "-7"}, {13100, "13100"}, {INT32_MAX, "2147483647"}, {INT32_MIN, "-2147483648"}};
    // INT32_MIN has no positive int32_t counterpart, so negating it before writing digits would
    // overflow.
    for (const Case& c : cases) EXPECT_EQ(plugin::NumberText(c.value), c.text);
}

TEST(PluginArguments, NullReadsAsEmptyAndCopiesAreOurOwn) {
    EXPECT_EQ(plugin::CopyArgument(nullptr), "");
    char host[] = "10|20";
    std::string copy = plugin::CopyArgument(host);
    host[0] = '9';
    EXPECT_EQ(copy, "10|20");
}

TEST(PluginResultBuffer, ResultsShareOneAddressAndTheLatestWins) {
    plugin::TResultBuffer buffer;
    const char* first = buffer.Put("first");
    std::string kept = first;  // what a host must do before its next call
    const char* second = buffer.Put(-12);
    // Compares addresses, not text: first now reads "-12" too.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "-12");
    EXPECT_EQ(kept, "first");
    EXPECT_STREQ(buffer.Empty(), "");
}

TEST(PluginResultBuffer, AFieldOfTheBufferItselfCanBeTheNextResult) {
    plugin::TResultBuffer buffer;
    buffer.Put("13100|42");
    // The source lies inside the destination, six characters in, so Put must cope with overlap.
    EXPECT_STREQ(buffer.Put(Field(buffer.Text(), 2)), "42");
}

TEST(PluginResultBuffer, OverlongTextKeepsItsStartAndStaysTerminated) {
    plugin::TResultBuffer buffer;
    std::string huge(plugin::TResultBuffer::Capacity + 500, 'x');
    const char* result = buffer.Put(huge);
    // Capacity includes the terminator.
    EXPECT_EQ(std::string(result).size(), plugin::TResultBuffer::Capacity - 1);
}

TEST(PluginGuard, NoExceptionLeavesAnExport) {
    EXPECT_STREQ(plugin::Guarded("0", []() -> const char* { throw std::bad_alloc(); }), "0");
    // An int is no std::exception, so catching that type alone would let it through.
    EXPECT_STREQ(plugin::Guarded("", []() -> const char* { throw 42; }), "");
    EXPECT_STREQ(plugin::Guarded("", [] { return "ok"; }), "ok");
}

}  // namespace zandrel
