#include "tools/plughost/Script.h"

#include <cctype>
#include <stdexcept>

namespace zandrel {

namespace plughost {
namespace {

struct TWord {
    bool Quoted = false;
    std::string Text;
};

bool IsNameCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::string Substitute(const std::string& text, const TResults& results) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '$') {
            out += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '$') {
            out += '$';
            ++i;
            continue;
        }
        // The longest run of name characters is the name, so "$ab" asks for ab even when only a is
        // known. A lone $ gives an empty name and throws below.
        size_t end = i + 1;
        while (end < text.size() && IsNameCharacter(text[end])) ++end;
        const std::string name = text.substr(i + 1, end - i - 1);
        auto found = results.find(name);
        if (name.empty() || found == results.end()) throw std::runtime_error("no result named \"" + name + "\"");
        out += found->second;
        // The loop's ++i then lands on end, the first character after the name. The inserted value
        // is not scanned again, so a $ inside a result stays as it is.
        i = end - 1;
    }
    return out;
}

std::vector<TWord> SplitWords(const std::string& line) {
    std::vector<TWord> words;
    size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n')) ++i;
        if (i >= line.size()) break;
        TWord word;
        if (line[i] == '"') {
            word.Quoted = true;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        word.Text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                word.Text += line[i++];
            }
            if (!closed) throw std::runtime_error("a text is not closed by a quote");
        } else {
            // A quote counts only at the start of a word: ab"c is one plain word with the quote in
            // it.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\n')
                word.Text += line[i++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

int ReadCount(const TWord& word, const char* what) {
    // Nine digits give at most 999999999, which fits an int, so std::stoi below cannot overflow.
    if (word.Quoted || word.Text.empty() || word.Text.size() > 9)
        throw std::runtime_error(std::string("expected ") + what);
    for (char c : word.Text)
        if (c < '0' || c > '9') throw std::runtime_error(std::string("expected ") + what);
    return std::stoi(word.Text);
}

}  // namespace

TLine ParseLine(const std::string& line, const TResults& results) {
    TLine parsed;
    std::vector<TWord> words = SplitWords(line);
    // Text[0] exists here, because only a quoted word can be empty.
    if (words.empty() || (!words[0].Quoted && words[0].Text[0] == '#')) return parsed;
    size_t at = 0;
    auto plain = [&](size_t i, const char* text) {
        return i < words.size() && !words[i].Quoted && words[i].Text == text;
    };

    if (plain(0, "wait")) {
        if (words.size() != 2) throw std::runtime_error("wait takes one number of milliseconds");
        parsed.Kind = TLine::TKind::Wait;
        parsed.Milliseconds = ReadCount(words[1], "a number of milliseconds");
        return parsed;
    }
    // Tested before repeat, so a result may be named repeat, but after wait, which therefore
    // cannot name one. The = must stand as a word of its own.
    if (plain(1, "=")) {
        if (words[0].Quoted || words[0].Text.empty()) throw std::runtime_error("a result name is a plain word");
        for (char c : words[0].Text)
            if (!IsNameCharacter(c)) throw std::runtime_error("a result name holds letters, digits and _ only");
        parsed.ResultName = words[0].Text;
        at = 2;
    } else if (plain(0, "repeat")) {
        if (plain(1, "until")) {
            if (words.size() < 3 || !words[2].Quoted) throw std::runtime_error("repeat until takes a quoted text");
            parsed.Until = Substitute(words[2].Text, results);
            at = 3;
        } else {
            if (words.size() < 2) throw std::runtime_error("repeat takes a count or until");
            parsed.Count = ReadCount(words[1], "a count or until after repeat");
            at = 2;
        }
    }
    // at is the index of the library word: for x = a.dll Run "t" it is 2, the export is word 3 and
    // the arguments start at word 4.
    if (words.size() < at + 2) throw std::runtime_error("expected a library and an export");
    parsed.Kind = TLine::TKind::Call;
    parsed.Library = words[at].Text;
    parsed.Export = words[at + 1].Text;
    for (size_t i = at + 2; i < words.size(); ++i) {
        TArgument argument;
        // Compared before substitution, so a result whose text happens to be null is still passed
        // as text.
        if (!words[i].Quoted && words[i].Text == "null")
            argument.Null = true;
        else
            argument.Text = Substitute(words[i].Text, results);
        parsed.Arguments.push_back(std::move(argument));
    }
    return parsed;
}

}  // namespace plughost

}  // namespace zandrel
