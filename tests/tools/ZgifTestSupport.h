/*
 * Runs the tool inside the test process and gives tests what they need to make its input and read
 * its output. RunTool passes arguments and input text through string streams to RunZgif and
 * returns status and both outputs; ParseJson turns such output into a tree of TJsonValue. For
 * input, GifStart begins a TBytes, AddFrame appends frames encoded by FrameBytes, and the caller
 * ends the file with 0x3B, in that order. The JSON and BMP readers throw on data they do not
 * accept, so a test stops there instead of comparing defaults.
 */
#pragma once
// Running zgif in-process and reading its JSON, for the tool's tests.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/gif/LZWTestStreams.h"
#include "tools/zgif/Zgif.h"

namespace zandrel {

// Standard output and standard error are kept apart, so a test can demand that one is empty while
// the other holds a message.
struct TZgifRun {
    int Status = -1;
    std::string Out;
    std::string Err;
};

// input is what the command finds on standard input.
inline TZgifRun RunTool(const std::vector<std::string>& args, const std::string& input = std::string()) {
    // String streams carry binary data unchanged, zero bytes included, so a whole GIF can pass
    // through either end.
    std::istringstream in(input);
    std::ostringstream out, err;
    TZgifRun run;
    run.Status = RunZgif(args, in, out, err);
    run.Out = out.str();
    run.Err = err.str();
    return run;
}

// A parsed JSON value; strict enough that output it accepts is JSON any parser reads.
struct TJsonValue {
    // Kind tells which of the fields below counts; the others keep their defaults. A value nobody
    // has filled in is Null.
    enum TKind { Null, Bool, Number, String, Array, Object } Kind = Null;
    bool BoolValue = false;
    double NumberValue = 0;
    std::string StringValue;  // UTF-8
    std::vector<TJsonValue> Items;
    // An object's members in order; names and values apart, since a pair cannot hold the type
    // that is still being defined.
    std::vector<std::string> MemberNames;
    // MemberValues[i] belongs to MemberNames[i], so the two must grow together.
    std::vector<TJsonValue> MemberValues;

    bool Has(const std::string& name) const {
        for (const auto& n : MemberNames)
            if (n == name) return true;
        return false;
    }
    // With a repeated name the first member is found. A missing one throws, so a misspelt or
    // absent field cannot pass as an empty value.
    const TJsonValue& operator[](const std::string& name) const {
        for (size_t i = 0; i < MemberNames.size(); ++i)
            if (MemberNames[i] == name) return MemberValues[i];
        throw std::runtime_error("no member " + name);
    }
    // Throws when the index is past the end, and also on a value that is not an array, whose Items
    // are empty.
    const TJsonValue& operator[](size_t index) const { return Items.at(index); }
    // Cuts off any fraction: 2.9 becomes 2.
    int Int() const {
        if (Kind != Number) throw std::runtime_error("not a number");
        return static_cast<int>(NumberValue);
    }
    bool IsNull() const { return Kind == Null; }
};

// A recursive descent parser. FAt is the next unread character; a parsing method leaves it just
// behind what it took. The text is held by reference and must outlive the parser.
class TJsonParser {
public:
    explicit TJsonParser(const std::string& text) : FText(text) {}

    // One value and nothing but white space after it: "{} x" fails.
    TJsonValue ParseDocument() {
        TJsonValue value = ParseValue();
        SkipSpace();
        if (FAt != FText.size()) Fail("text after the value");
        return value;
    }

private:
    [[noreturn]] void Fail(const std::string& why) const {
        throw std::runtime_error("JSON: " + why + " at " + std::to_string(FAt));
    }
    void SkipSpace() {
        while (FAt < FText.size() &&
               (FText[FAt] == ' ' || FText[FAt] == '\n' || FText[FAt] == '\r' || FText[FAt] == '\t'))
            ++FAt;
    }
    // Moves past white space but leaves the character itself unread. It does not return at the end
    // of the text, so callers may use the result without a check.
    char Peek() {
        SkipSpace();
        if (FAt >= FText.size()) Fail("unexpected end");
        return FText[FAt];
    }
    void Expect(char c) {
        if (Peek() != c) Fail(std::string("expected ") + c);
        ++FAt;
    }
    // FAt moves on a match alone, so ParseValue can try one word after another. What follows is
    // left to the caller: in "truex" the x fails as text after the value.
    bool Literal(const char* word) {
        const std::string w(word);
        if (FText.compare(FAt, w.size(), w) != 0) return false;
        FAt += w.size();
        return true;
    }
    // Takes values up to 0xFFFF, the most four hex digits give, so three bytes are enough. 0xE9
    // becomes C3 A9, and 0x20AC becomes E2 82 AC.
    static void AppendUtf8(std::string& out, uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    std::string ParseString() {
        Expect('"');
        std::string out;
        while (true) {
            if (FAt >= FText.size()) Fail("unterminated string");
            // Unsigned, so that UTF-8 bytes of 0x80 and above are not negative and do not count as
            // control characters. The text is read directly and not through Peek, which would
            // swallow spaces inside the string.
            const unsigned char c = static_cast<unsigned char>(FText[FAt++]);
            if (c == '"') return out;
            if (c < 0x20) Fail("raw control character in string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (FAt >= FText.size()) Fail("unterminated escape");
            const char e = FText[FAt++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    if (FAt + 4 > FText.size()) Fail("short \\u escape");
                    const uint32_t cp = static_cast<uint32_t>(std::stoul(FText.substr(FAt, 4), nullptr, 16));
                    FAt += 4;
                    AppendUtf8(out, cp);
                    break;
                }
                default: Fail("bad escape");
            }
        }
    }
    // Chooses by the first character and calls itself for members and items; what is no object,
    // array, string or word is tried as a number.
    TJsonValue ParseValue() {
        TJsonValue v;
        const char c = Peek();
        if (c == '{') {
            v.Kind = TJsonValue::Object;
            ++FAt;
            if (Peek() == '}') {
                ++FAt;
                return v;
            }
            // After a comma another name is required, so {"a": 1,} fails at the closing brace.
            while (true) {
                std::string name = ParseString();
                Expect(':');
                v.MemberNames.push_back(std::move(name));
                v.MemberValues.push_back(ParseValue());
                if (Peek() == ',') {
                    ++FAt;
                    continue;
                }
                Expect('}');
                return v;
            }
        }
        if (c == '[') {
            v.Kind = TJsonValue::Array;
            ++FAt;
            if (Peek() == ']') {
                ++FAt;
                return v;
            }
            while (true) {
                v.Items.push_back(ParseValue());
                if (Peek() == ',') {
                    ++FAt;
                    continue;
                }
                Expect(']');
                return v;
            }
        }
        if (c == '"') {
            v.Kind = TJsonValue::String;
            v.StringValue = ParseString();
            return v;
        }
        if (Literal("true")) {
            v.Kind = TJsonValue::Bool;
            v.BoolValue = true;
            return v;
        }
        if (Literal("false")) {
            v.Kind = TJsonValue::Bool;
            return v;
        }
        if (Literal("null")) return v;
        size_t used = 0;
        try {
            // stod stops at the first character that is not part of the number and reports the
            // length in used: for "20," that is 2, and the comma stays for the caller. The cut to
            // 32 characters saves copying the rest of the text for each number.
            v.NumberValue = std::stod(FText.substr(FAt, 32), &used);
        } catch (...) {
            // Turns the exceptions of stod into the parser's own error, with the position.
            Fail("bad value");
        }
        v.Kind = TJsonValue::Number;
        FAt += used;
        return v;
    }

    const std::string& FText;
    size_t FAt = 0;
};

inline TJsonValue ParseJson(const std::string& text) { return TJsonParser(text).ParseDocument(); }

// A little-endian byte sink for building test files by hand.
struct TBytes {
    std::vector<uint8_t> Data;
    // Keeps the low 8 bits of each value and returns the object, so that calls can be chained:
    // gif({0x21, 0xFF, 11}).Text(...)({3, 1, 0, 0, 0}).
    TBytes& operator()(std::initializer_list<int> bytes) {
        for (int b : bytes) Data.push_back(static_cast<uint8_t>(b));
        return *this;
    }
    // Low byte first: 300 is written as 0x2C, 0x01.
    TBytes& U16(int v) { return (*this)({v & 0xFF, (v >> 8) & 0xFF}); }
    TBytes& Text(const std::string& s) {
        // Byte by byte: GCC 12 takes the inlined range insert into an empty vector for an overflow.
        for (const char c : s) Data.push_back(static_cast<uint8_t>(c));
        return *this;
    }
};

// GIF files written by hand, with an LZW stream of literal codes only: a clear code comes often
// enough that the code width never grows, which any decoder must read.
struct TFixtureFrame {
    int Left = 0, Top = 0, Width = 1, Height = 1;
    bool Interlaced = false;
    std::vector<uint32_t> LocalColors;         // 0xRRGGBB; a power of two entries, or none
    std::vector<uint8_t> Pixels;               // display order; Width * Height
    std::vector<std::vector<uint8_t>> Blocks;  // extensions before the image, whole (0x21 ...)
    // Not worked out from the colours: the default of 3 covers indices 0 to 7, and a frame with
    // higher ones must set it.
    int CodeSize = 3;                          // LZW minimum code size: indices up to 2^CodeSize - 1
};

inline void PutColors(TBytes& out, const std::vector<uint32_t>& colors) {
    for (uint32_t c : colors)
        out({static_cast<int>(c >> 16) & 0xFF, static_cast<int>(c >> 8) & 0xFF, static_cast<int>(c) & 0xFF});
}

// The smallest number of bits, at least 1, whose table holds the entries: 2 for 4 colours, 3 for
// 5. The file stores this less one and a reader then expects the full power of two, so colour
// lists need exactly that many entries.
inline int TableBits(size_t entries) {
    int bits = 1;
    while ((size_t{1} << bits) < entries) ++bits;
    return bits;
}

// Puts the rows in the order of the four GIF passes. For a height of 6 they come out as 0, 4, 2,
// 1, 3, 5.
inline std::vector<uint8_t> InterlacedOrder(const std::vector<uint8_t>& pixels, int width, int height) {
    std::vector<uint8_t> out;
    const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = starts[pass]; y < height; y += steps[pass])
            out.insert(out.end(), pixels.begin() + y * width, pixels.begin() + (y + 1) * width);
    return out;
}

// Writes the parts in the order a decoder reads them: extensions, image descriptor, local colours,
// code size, then the LZW data in sub-blocks.
inline std::vector<uint8_t> FrameBytes(const TFixtureFrame& frame) {
    TBytes out;
    for (const auto& block : frame.Blocks) out.Data.insert(out.Data.end(), block.begin(), block.end());
    int packed = frame.Interlaced ? 0x40 : 0;
    // The top bit announces a local table and the low bits give its size: four colours make 0x80 |
    // 1 = 0x81.
    if (!frame.LocalColors.empty()) packed |= 0x80 | (TableBits(frame.LocalColors.size()) - 1);
    out({0x2C}).U16(frame.Left).U16(frame.Top).U16(frame.Width).U16(frame.Height)({packed});
    PutColors(out, frame.LocalColors);
    const int minCodeSize = frame.CodeSize;
    const std::vector<uint8_t> lzw = RootCodes(
        minCodeSize, frame.Interlaced ? InterlacedOrder(frame.Pixels, frame.Width, frame.Height) : frame.Pixels);
    out({minCodeSize});
    // A sub-block's length is one byte, so 600 bytes go out as 255, 255 and 90.
    for (size_t at = 0; at < lzw.size(); at += 255) {
        const size_t n = std::min<size_t>(255, lzw.size() - at);
        out({static_cast<int>(n)});
        out.Data.insert(out.Data.end(), lzw.begin() + static_cast<long>(at), lzw.begin() + static_cast<long>(at + n));
    }
    // A length of zero ends the image data; without it the next frame would be read as more
    // sub-blocks.
    out({0});
    return out.Data;
}

// Header, logical screen, global table and frames; the trailer is left to the caller.
inline TBytes GifStart(int width, int height, const std::vector<uint32_t>& global, int background = 0, int aspect = 0,
                       bool sorted = false) {
    TBytes out;
    out.Text("GIF89a").U16(width).U16(height);
    // The colour resolution bits are all set, meaning 8 bits per primary. With four global colours
    // the byte becomes 0x70 | 0x80 | 1 = 0xF1; with none the table flag stays clear and no table
    // follows.
    int packed = 0x70;
    if (!global.empty()) packed |= 0x80 | (sorted ? 0x08 : 0) | (TableBits(global.size()) - 1);
    out({packed, background, aspect});
    PutColors(out, global);
    return out;
}

// Returns the same gif, so the trailer can be chained on: AddFrame(gif, second)({0x3B}).
inline TBytes& AddFrame(TBytes& gif, const TFixtureFrame& frame) {
    const std::vector<uint8_t> bytes = FrameBytes(frame);
    gif.Data.insert(gif.Data.end(), bytes.begin(), bytes.end());
    return gif;
}

// Data sub-blocks of at most 255 bytes and the terminator.
inline std::vector<uint8_t> SubBlocks(const std::string& data) {
    std::vector<uint8_t> out;
    // Empty data skips the loop and leaves just the terminator; 300 bytes give blocks of 255 and
    // 45 before it.
    for (size_t at = 0; at < data.size(); at += 255) {
        const size_t n = std::min<size_t>(255, data.size() - at);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
    }
    out.push_back(0);
    return out;
}

inline std::vector<uint8_t> GraphicControl(int disposal, bool userInput, int transparentIndex, int delay) {
    // Disposal sits from bit 2 up, user input in bit 1, transparency in bit 0: disposal 2 without
    // transparency is 8, disposal 1 with index 0 is 5. Index 0 is a real colour, so "none" has to
    // be negative.
    const int packed = (disposal << 2) | (userInput ? 2 : 0) | (transparentIndex >= 0 ? 1 : 0);
    return {0x21,
            0xF9,
            4,
            static_cast<uint8_t>(packed),
            static_cast<uint8_t>(delay & 0xFF),
            static_cast<uint8_t>(delay >> 8),
            static_cast<uint8_t>(transparentIndex >= 0 ? transparentIndex : 0),
            0};
}

inline std::vector<uint8_t> Comment(const std::string& text) {
    std::vector<uint8_t> out{0x21, 0xFE};
    const std::vector<uint8_t> blocks = SubBlocks(text);
    out.insert(out.end(), blocks.begin(), blocks.end());
    return out;
}

// An 8-bit BMP as the tests read it back, with a reader of its own.
struct TBmp8 {
    int Width = 0, Height = 0;
    std::vector<uint32_t> Palette;  // 0xRRGGBB
    std::vector<uint8_t> Indices;   // rows top to bottom
};

// Reads from the highest byte down, so 0x2C, 0x01 gives 0x012C = 300. The result holds up to 4
// bytes, and reading past the end throws.
inline uint32_t LittleEndian(const std::vector<uint8_t>& d, size_t at, int bytes) {
    if (at + static_cast<size_t>(bytes) > d.size()) throw std::runtime_error("BMP: short file");
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | d[at + static_cast<size_t>(i)];
    return v;
}

inline TBmp8 ParseBmp8(const std::vector<uint8_t>& d) {
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M') throw std::runtime_error("BMP: no signature");
    const uint32_t offset = LittleEndian(d, 10, 4), headerSize = LittleEndian(d, 14, 4);
    TBmp8 bmp;
    bmp.Width = static_cast<int32_t>(LittleEndian(d, 18, 4));
    const int32_t height = static_cast<int32_t>(LittleEndian(d, 22, 4));
    bmp.Height = height < 0 ? -height : height;
    if (LittleEndian(d, 28, 2) != 8) throw std::runtime_error("BMP: not 8 bits per pixel");
    if (LittleEndian(d, 30, 4) != 0) throw std::runtime_error("BMP: compressed");
    uint32_t colors = LittleEndian(d, 46, 4);
    // In a BMP header a colour count of 0 stands for the full 256 of an 8-bit picture.
    if (colors == 0) colors = 256;
    for (uint32_t i = 0; i < colors; ++i) {
        // The palette follows the 14-byte file header and the info header, 4 bytes an entry in the
        // order blue, green, red, unused. With a 40-byte header, entry 2 is at 14 + 40 + 8 = 62.
        const size_t at = 14 + headerSize + 4 * i;
        bmp.Palette.push_back(LittleEndian(d, at + 2, 1) << 16 | LittleEndian(d, at + 1, 1) << 8 |
                              LittleEndian(d, at, 1));
    }
    const size_t stride = (static_cast<size_t>(bmp.Width) + 3) & ~size_t{3};
    if (offset + stride * static_cast<size_t>(bmp.Height) > d.size()) throw std::runtime_error("BMP: short pixel data");
    for (int y = 0; y < bmp.Height; ++y) {
        const int row = height < 0 ? y : bmp.Height - 1 - y;
        const uint8_t* p = d.data() + offset + stride * static_cast<size_t>(row);
        // Copies Width bytes and drops the row's padding: at a width of 5 the stride is 8 and 3
        // bytes are left out.
        bmp.Indices.insert(bmp.Indices.end(), p, p + bmp.Width);
    }
    return bmp;
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
    // Binary mode, here and in WriteFileBytes, keeps line-end bytes inside pictures from being
    // translated on Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace zandrel
