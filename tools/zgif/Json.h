#pragma once
// A small ordered JSON value, enough for the tool's reports: members keep the order they were added
// in, so the output reads in file order.
#include <concepts>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zandrel {

class TJson {
public:
    using TMembers = std::vector<std::pair<std::string, TJson>>;
    using TItems = std::vector<TJson>;

    TJson() = default;  // null
    TJson(bool value) : FValue(value) {}
    TJson(int value) : FValue(static_cast<int64_t>(value)) {}
    TJson(unsigned value) : FValue(static_cast<int64_t>(value)) {}
    TJson(int64_t value) : FValue(value) {}
    TJson(uint64_t value) : FValue(static_cast<int64_t>(value)) {}
    TJson(double value) : FValue(value) {}
    TJson(const char* value) : FValue(std::string(value)) {}
    TJson(std::string value) : FValue(std::move(value)) {}

    static TJson Object() {
        TJson j;
        j.FValue = TMembers{};
        return j;
    }
    static TJson Array() {
        TJson j;
        j.FValue = TItems{};
        return j;
    }

    // Adds a member to an object; answers the object for chaining.
    TJson& Set(std::string name, TJson value);
    // Appends to an array.
    TJson& Push(TJson value);

    // Members of an object, items of an array; 0 for anything else.
    size_t Size() const;

    // Indented by two spaces a level; strings are escaped so that any bytes give valid JSON.
    std::string Dump() const;
    // The same text written to the stream piece by piece, so that a long report is never held whole.
    void Dump(std::ostream& stream) const;

private:
    struct TSink;
    void DumpTo(TSink& sink, int depth) const;
    std::variant<std::monostate, bool, int64_t, double, std::string, TMembers, TItems> FValue;
};

// Writes the text a TJson of the same shape dumps, straight into a string, for reports too long to
// build as a tree first. Members and items are written in the order they are given.
class TJsonWriter {
public:
    explicit TJsonWriter(std::string& out) : FOut(out) {}

    TJsonWriter& BeginObject();
    TJsonWriter& EndObject();
    TJsonWriter& BeginArray();
    TJsonWriter& EndArray();
    // The name of the next member of the current object; its value follows.
    TJsonWriter& Key(std::string_view name);

    TJsonWriter& Null();
    TJsonWriter& Value(bool value);
    TJsonWriter& Value(int64_t value);
    template <std::integral T>
    requires(!std::same_as<T, bool>) TJsonWriter& Value(T value) { return Value(static_cast<int64_t>(value)); }
    TJsonWriter& Value(double value);
    TJsonWriter& Value(std::string_view value);
    TJsonWriter& Value(const char* value) { return Value(std::string_view(value)); }
    TJsonWriter& Value(const std::string& value) { return Value(std::string_view(value)); }

    template <typename T>
    TJsonWriter& Member(std::string_view name, const T& value) {
        return Key(name).Value(value);
    }
    TJsonWriter& NullMember(std::string_view name) { return Key(name).Null(); }

private:
    // Before a value: the separator and the indent of an array item; nothing after a member's name.
    void BeforeValue();
    void Close(char bracket);

    struct TLevel {
        bool Empty = true;
    };
    std::string& FOut;
    std::vector<TLevel> FLevels;
    bool FAfterKey = false;
};

// The bytes as a JSON string literal, quotes included. Valid UTF-8 sequences pass through; control
// characters and the quote and backslash are escaped; a byte that is not part of valid UTF-8 becomes
// the code point of the same value (as Latin-1 would read it), so that the output is always valid UTF-8.
std::string JsonQuote(const std::string& bytes);
// Whether the bytes are valid UTF-8 throughout (no overlong forms, no surrogates, nothing past U+10FFFF).
bool IsValidUtf8(const std::string& bytes);

}  // namespace zandrel
