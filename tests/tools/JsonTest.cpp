// The JSON the tool writes: strings of any bytes stay valid JSON and valid UTF-8.
#include <gtest/gtest.h>

#include "tests/tools/ZgifTestSupport.h"
#include "tools/zgif/Json.h"

namespace {

TEST(ZgifJson, QuotesAnyBytes) {
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Quoted;
        bool Utf8;
    };
    const TCase cases[] = {
        {"plain", "GIF", "\"GIF\"", true},
        {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\"", true},
        {"control characters", std::string("\x01\n\t\x1F\x7F", 5), "\"\\u0001\\n\\t\\u001f\\u007f\"", true},
        {"zero byte", std::string("a\0b", 3), "\"a\\u0000b\"", true},
        {"two-byte sequence", "caf\xC3\xA9", "\"caf\xC3\xA9\"", true},
        {"four-byte sequence", "\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\"", true},
        {"stray byte", "\xFF", "\"\\u00ff\"", false},
        {"overlong zero", "\xC0\x80", "\"\\u00c0\\u0080\"", false},
        {"surrogate", "\xED\xA0\x80", "\"\\u00ed\\u00a0\\u0080\"", false},
        {"cut sequence", "\xE2\x82", "\"\\u00e2\\u0082\"", false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\"", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(JsonQuote(c.Bytes), c.Quoted);
        EXPECT_EQ(IsValidUtf8(c.Bytes), c.Utf8);
        EXPECT_NO_THROW(ParseJson(c.Quoted));
    }
}

TEST(ZgifJson, DumpsNestedValuesInOrder) {
    TJson doc = TJson::Object();
    doc.Set("z", 1)
        .Set("a", TJson::Array().Push(true).Push(TJson()).Push("x").Push(TJson::Object()))
        .Set("e", TJson::Array());
    doc.Set("n", -7).Set("r", 1.25);
    const TJsonValue parsed = ParseJson(doc.Dump());
    ASSERT_EQ(parsed.MemberNames.size(), 5u);
    EXPECT_EQ(parsed.MemberNames[0], "z");
    EXPECT_EQ(parsed.MemberNames[1], "a");
    EXPECT_EQ(parsed["a"].Items.size(), 4u);
    EXPECT_TRUE(parsed["a"][1].IsNull());
    EXPECT_EQ(parsed["e"].Items.size(), 0u);
    EXPECT_EQ(parsed["n"].Int(), -7);
    EXPECT_DOUBLE_EQ(parsed["r"].NumberValue, 1.25);
}

}  // namespace
