/*
 * Cuts a raw Windows command line into words and then replaces unquoted wildcard words by the file
 * names they match. Splitting removes the quotes, so each word carries a mark saying whether it
 * had any; expansion depends on it to leave a quoted "*.gif" alone. Neither step fails on odd
 * input: an unclosed quote runs to the end of the line, and a pattern without matches stays as
 * typed.
 */
#include "tools/zgif/CommandLineWords.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace zandrel {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool SameLetter(char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

// Any case, as the Windows file system compares names. On a mismatch only the last star takes one more
// character, so the work stays linear in name and pattern together times the stars, never exponential.
bool Matches(const std::string& pattern, const std::string& name) {
    // star is the place of the last star and resume the place in name up to which it has swallowed
    // characters. With *.gif and a.b.gif the star first takes nothing, then a, then "a." and at
    // last "a.b", after which .gif matches to the end.
    size_t p = 0, n = 0, star = std::string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && SameLetter(pattern[p], name[n])))) {
            ++p, ++n;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (star != std::string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

std::vector<TCommandLineWord> SplitCommandLine(const std::string& line) {
    size_t at = 0;
    // The program's name ends at the next quote when it starts with one, else at the first blank.
    if (at < line.size() && line[at] == '"') {
        // Backslashes have no special meaning in the program's name. Without a closing quote the
        // name takes the whole line and no words follow.
        const size_t close = line.find('"', at + 1);
        at = close == std::string::npos ? line.size() : close + 1;
    }
    while (at < line.size() && !IsBlank(line[at])) ++at;
    std::vector<TCommandLineWord> words;
    for (;;) {
        while (at < line.size() && IsBlank(line[at])) ++at;
        if (at >= line.size()) break;
        TCommandLineWord word;
        bool inQuotes = false;
        while (at < line.size() && (inQuotes || !IsBlank(line[at]))) {
            if (line[at] == '\\') {
                // Backslashes count as escapes only in front of a quote, so C:\dir\a stays as it
                // is. Three of them and a quote give one backslash and a literal quote; two and a
                // quote give one backslash, and the quote then opens or closes quoting in the next
                // round.
                size_t slashes = 0;
                while (at < line.size() && line[at] == '\\') ++slashes, ++at;
                if (at < line.size() && line[at] == '"') {
                    word.Text.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        word.Text += '"';
                        ++at;
                    }
                } else {
                    word.Text.append(slashes, '\\');
                }
                continue;
            }
            if (line[at] == '"') {
                // Set even for an empty pair of quotes, which therefore yields an empty word and
                // does not vanish.
                word.Quoted = true;
                // Inside quotes a doubled quote stands for one.
                if (inQuotes && at + 1 < line.size() && line[at + 1] == '"') {
                    word.Text += '"';
                    at += 2;
                    continue;
                }
                inQuotes = !inQuotes;
                ++at;
                continue;
            }
            word.Text += line[at++];
        }
        words.push_back(std::move(word));
    }
    return words;
}

std::vector<std::string> ExpandWildcards(const std::vector<TCommandLineWord>& words) {
    std::vector<std::string> out;
    for (const TCommandLineWord& word : words) {
        // Only the part after the last separator is a pattern. The folder keeps its separator and
        // is put back in front of each name: pics\*.gif gives pics\a.gif.
        const size_t slash = word.Text.find_last_of("/\\:");
        const std::string folder = slash == std::string::npos ? std::string() : word.Text.substr(0, slash + 1);
        const std::string pattern = word.Text.substr(folder.size());
        if (word.Quoted || pattern.find_first_of("*?") == std::string::npos) {
            out.push_back(word.Text);
            continue;
        }
        std::vector<std::string> found;
        // With an error code the iterator does not throw. A folder that is missing or cannot be
        // read ends the loop, and without matches the word is kept.
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
             it.increment(error)) {
            const std::string name = it->path().filename().string();
            // The pattern has at least one character here, as it contains a star or a question
            // mark.
            if (name[0] == '.' && pattern[0] != '.') continue;
            if (Matches(pattern, name)) found.push_back(folder + name);
        }
        if (found.empty()) {
            out.push_back(word.Text);
            continue;
        }
        // A directory is listed in no promised order. Sorting goes by character code, so capitals
        // come before small letters.
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

}  // namespace zandrel
