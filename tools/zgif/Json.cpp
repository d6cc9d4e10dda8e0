/*
 * Serialises JSON by two routes that share the same quoting, number and indent helpers, which
 * keeps their text alike. A TJson tree is walked recursively by DumpTo into a TSink, whose buffer
 * is either returned whole or drained to a stream as it grows. TJsonWriter builds no tree: it
 * appends to the caller's string and remembers only the open levels and whether a key was just
 * written. Its calls must therefore come in document order, with one value after each Key and a
 * matching End for each Begin.
 */
#include "tools/zgif/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ostream>

namespace zandrel {

// The value must already hold members, as one from Object() does; on null or another kind std::get
// throws std::bad_variant_access. Names are not compared, so setting a name twice writes two
// members.
TJson& TJson::Set(std::string name, TJson value) {
    std::get<TMembers>(FValue).emplace_back(std::move(name), std::move(value));
    return *this;
}

TJson& TJson::Push(TJson value) {
    std::get<TItems>(FValue).push_back(std::move(value));
    return *this;
}

size_t TJson::Size() const {
    if (const auto* members = std::get_if<TMembers>(&FValue)) return members->size();
    if (const auto* items = std::get_if<TItems>(&FValue)) return items->size();
    return 0;
}

// Where a dump goes: text collects in Out and, when there is a stream, is handed on in pieces.
struct TJson::TSink {
    std::string Out;
    std::ostream* Stream = nullptr;
    // Hands over the whole buffer once it holds more than the given number of bytes; 0 forces out
    // whatever is left. Without a stream nothing happens, so the text stays in Out for the string
    // form of Dump.
    void Flush(size_t above) {
        if (Stream && Out.size() > above) {
            Stream->write(Out.data(), static_cast<std::streamsize>(Out.size()));
            Out.clear();
        }
    }
};

std::string TJson::Dump() const {
    TSink sink;
    DumpTo(sink, 0);
    sink.Out += '\n';
    // Out is a member of a local, not a local itself, so without the move the whole text would be
    // copied.
    return std::move(sink.Out);
}

void TJson::Dump(std::ostream& stream) const {
    constexpr size_t Piece = 32 * 1024;
    TSink sink;
    // The size is checked only after a member or item is complete, so the buffer can run past
    // Piece; the extra 4096 bytes absorb short overruns without reallocating.
    sink.Out.reserve(Piece + 4096);
    sink.Stream = &stream;
    DumpTo(sink, 0);
    sink.Out += '\n';
    // DumpTo leaves up to Piece bytes unflushed, and a short report never reaches that threshold
    // at all, so the tail is pushed out here.
    sink.Flush(0);
}

namespace {

void Indent(std::string& out, int depth) {
    out += '\n';
    out.append(static_cast<size_t>(depth) * 2, ' ');
}

// Length of the valid UTF-8 sequence starting at i, or 0 when the byte there starts none.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
    const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b = at(i);
    if (b < 0x80) return 1;
    size_t length;
    uint32_t cp;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        cp = b & 0x1F;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        cp = b & 0x0F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        cp = b & 0x07;
    } else {
        return 0;
    }
    // Has to come before the loop, which reads the following bytes without a bounds check.
    if (i + length > s.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        const unsigned char c = at(i + k);
        if ((c & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        cp = (cp << 6) | (c & 0x3F);
    }
    // The lead byte alone cannot rule out overlong forms, surrogates or values past the Unicode
    // range, so the decoded value decides: E0 80 80 gives 0 and F4 90 80 80 gives 0x110000, both
    // refused.
    if (length == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
    if (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
    return length;
}

}  // namespace

bool IsValidUtf8(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t length = Utf8SequenceLength(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

namespace {

// Bytes that stand for themselves inside a JSON string: printable ASCII but the quote and backslash.
constexpr bool PlainByte(unsigned char b) { return b >= 0x20 && b < 0x7F && b != '"' && b != '\\'; }

// Appends the bytes as a string literal. Reports are almost all plain ASCII, which goes over in runs.
void JsonQuoteTo(std::string& out, std::string_view bytes) {
    out += '"';
    const size_t size = bytes.size();
    for (size_t i = 0; i < size;) {
        size_t run = i;
        while (run < size && PlainByte(static_cast<unsigned char>(bytes[run]))) ++run;
        if (run > i) {
            out.append(bytes, i, run - i);
            i = run;
            // When the string ends in a plain run there is no byte left to look at below.
            if (i == size) break;
        }
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        const size_t length = Utf8SequenceLength(bytes, i);
        // Length 1 here is an ASCII byte that needs escaping, and 0 a byte outside valid UTF-8.
        // Both are handled singly, so the bytes after a broken lead byte are examined afresh.
        if (length > 1) {
            out.append(bytes, i, length);
            i += length;
            continue;
        }
        ++i;
        char escape[8];
        switch (b) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                // Control bytes, DEL, and bytes outside valid UTF-8 (as the code point of their value).
                std::snprintf(escape, sizeof escape, "\\u%04x", b);
                out += escape;
        }
    }
    out += '"';
}

// Appends the text of a number as TJson writes it.
void AppendNumber(std::string& out, int64_t value) {
    // The longest int64_t takes 20 characters with its sign, so the conversion cannot run out of
    // room. No terminator is written; the returned pointer marks the end.
    char text[24];
    out.append(text, std::to_chars(text, text + sizeof text, value).ptr);
}

void AppendNumber(std::string& out, double value) {
    // JSON has no literal for NaN or the infinities.
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    char text[32];
    // Keeps six significant digits: 1234567.0 is written as 1.23457e+06, and 2.0 as plain 2.
    std::snprintf(text, sizeof text, "%.6g", value);
    out += text;
}

}  // namespace

std::string JsonQuote(const std::string& bytes) {
    std::string out;
    JsonQuoteTo(out, bytes);
    return out;
}

void TJson::DumpTo(TSink& sink, int depth) const {
    constexpr size_t Piece = 32 * 1024;
    struct TVisitor {
        TSink& sink;
        // Refers to the sink's own buffer and stays valid across flushes, since Flush clears that
        // string in place.
        std::string& out;
        int depth;
        void operator()(std::monostate) const { out += "null"; }
        void operator()(bool value) const { out += value ? "true" : "false"; }
        void operator()(int64_t value) const { AppendNumber(out, value); }
        void operator()(double value) const { AppendNumber(out, value); }
        void operator()(const std::string& value) const { JsonQuoteTo(out, value); }
        void operator()(const TMembers& members) const {
            if (members.empty()) {
                out += "{}";
                return;
            }
            out += '{';
            for (size_t i = 0; i < members.size(); ++i) {
                if (i) out += ',';
                Indent(out, depth + 1);
                JsonQuoteTo(out, members[i].first);
                out += ": ";
                members[i].second.DumpTo(sink, depth + 1);
                // Nested containers flush in the same way, so the buffer is drained at every depth
                // and not just between top-level members.
                sink.Flush(Piece);
            }
            Indent(out, depth);
            out += '}';
        }
        void operator()(const TItems& items) const {
            if (items.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            for (size_t i = 0; i < items.size(); ++i) {
                if (i) out += ',';
                Indent(out, depth + 1);
                items[i].DumpTo(sink, depth + 1);
                sink.Flush(Piece);
            }
            Indent(out, depth);
            out += ']';
        }
    };
    std::visit(TVisitor{sink, sink.Out, depth}, FValue);
}

// Runs before keys as well as values. For a second member, Key gets the comma, line break and
// indent from here, and the value that follows only clears the flag. At the top level there is no
// open level, so nothing is written.
void TJsonWriter::BeforeValue() {
    if (FAfterKey) {
        FAfterKey = false;
        return;
    }
    if (FLevels.empty()) return;
    TLevel& level = FLevels.back();
    if (!level.Empty) FOut += ',';
    level.Empty = false;
    Indent(FOut, static_cast<int>(FLevels.size()));
}

TJsonWriter& TJsonWriter::Key(std::string_view name) {
    BeforeValue();
    JsonQuoteTo(FOut, name);
    FOut += ": ";
    FAfterKey = true;
    return *this;
}

TJsonWriter& TJsonWriter::BeginObject() {
    BeforeValue();
    FOut += '{';
    // Pushed only after BeforeValue has placed the bracket as an entry of the enclosing level; the
    // new level starts out empty.
    FLevels.push_back({});
    return *this;
}

TJsonWriter& TJsonWriter::BeginArray() {
    BeforeValue();
    FOut += '[';
    FLevels.push_back({});
    return *this;
}

// Needs an open level. The level is popped before indenting, so the bracket lines up with the line
// that opened it; an empty one closes at once as {} or [], as in a TJson dump.
void TJsonWriter::Close(char bracket) {
    const bool empty = FLevels.back().Empty;
    FLevels.pop_back();
    if (!empty) Indent(FOut, static_cast<int>(FLevels.size()));
    FOut += bracket;
}

TJsonWriter& TJsonWriter::EndObject() {
    Close('}');
    return *this;
}

TJsonWriter& TJsonWriter::EndArray() {
    Close(']');
    return *this;
}

TJsonWriter& TJsonWriter::Null() {
    BeforeValue();
    FOut += "null";
    return *this;
}

TJsonWriter& TJsonWriter::Value(bool value) {
    BeforeValue();
    FOut += value ? "true" : "false";
    return *this;
}

TJsonWriter& TJsonWriter::Value(int64_t value) {
    BeforeValue();
    AppendNumber(FOut, value);
    return *this;
}

TJsonWriter& TJsonWriter::Value(double value) {
    BeforeValue();
    AppendNumber(FOut, value);
    return *this;
}

TJsonWriter& TJsonWriter::Value(std::string_view value) {
    BeforeValue();
    JsonQuoteTo(FOut, value);
    return *this;
}

}  // namespace zandrel
