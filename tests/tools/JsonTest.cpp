// The JSON the tool writes: strings of any bytes stay valid JSON and valid UTF-8.
#include <gtest/gtest.h>

#include "tests/tools/ZgifTestSupport.h"
#include "tools/zgif/Json.h"

namespace zandrel {

namespace {

// Each byte string is checked three ways: the exact text JsonQuote gives, what IsValidUtf8 says of
// the raw bytes, and that the expected text itself parses as JSON.
TEST(ZgifJson, QuotesAnyBytes) {
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Quoted;
        // What IsValidUtf8 must say of Bytes, not of Quoted: control characters and a zero byte
        // are valid UTF-8 although they come out escaped.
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
    // "z" goes in before "a", so a dump that sorted its members would fail the name checks below.
    doc.Set("z", 1)
        .Set("a", TJson::Array().Push(true).Push(TJson()).Push("x").Push(TJson::Object()))
        .Set("e", TJson::Array());
    doc.Set("n", -7).Set("r", 1.25);
    const TJsonValue parsed = ParseJson(doc.Dump());
    ASSERT_EQ(parsed.MemberNames.size(), 5u);
    EXPECT_EQ(parsed.MemberNames[0], "z");
    EXPECT_EQ(parsed.MemberNames[1], "a");
    // The four items are true, null, "x" and an empty object; a TJson made without a value is the
    // null at index 1.
    EXPECT_EQ(parsed["a"].Items.size(), 4u);
    EXPECT_TRUE(parsed["a"][1].IsNull());
    EXPECT_EQ(parsed["e"].Items.size(), 0u);
    EXPECT_EQ(parsed["n"].Int(), -7);
    EXPECT_DOUBLE_EQ(parsed["r"].NumberValue, 1.25);
}

// The writer gives the very text the tree dumps, which the reports' pinned bytes depend on: empty
// and nested containers, nulls, numbers of both kinds, strings that need escapes, members in order.
TEST(ZgifJson, TheWriterWritesWhatTheTreeDumps) {
    // The writer calls further down must follow this tree step by step. 4000000000 is past the
    // largest signed 32-bit number, 2147483647, so narrowing it to int would change the text.
    TJson tree = TJson::Array();
    tree.Push(TJson::Object()
                  .Set("z", 1)
                  .Set("a", TJson::Array().Push(true).Push(TJson()).Push("x\"\n\xff").Push(TJson::Object()))
                  .Set("e", TJson::Array())
                  .Set("n", -7)
                  .Set("r", 1.25)
                  .Set("big", uint64_t{4000000000}));
    tree.Push(TJson::Array().Push(TJson::Array().Push(0)));
    tree.Push(TJson::Object());

    std::string text;
    TJsonWriter writer(text);
    writer.BeginArray().BeginObject().Member("z", 1).Key("a").BeginArray();
    writer.Value(true).Null().Value("x\"\n\xff").BeginObject().EndObject().EndArray();
    writer.Key("e").BeginArray().EndArray().Member("n", -7).Member("r", 1.25).Member("big", uint64_t{4000000000});
    writer.EndObject().BeginArray().BeginArray().Value(0).EndArray().EndArray().BeginObject().EndObject().EndArray();
    // Dump ends its text with a newline and the writer does not, so one is added before comparing.
    EXPECT_EQ(text + '\n', tree.Dump());

    // A lone value as the tree writes it.
    std::string lone;
    TJsonWriter(lone).Value(false);
    EXPECT_EQ(lone + '\n', TJson(false).Dump());
}

}  // namespace

}  // namespace zandrel
