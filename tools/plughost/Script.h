#pragma once
// One line of a plughost script. Forms (words separated by spaces, texts in double quotes, a
// doubled quote standing for one quote inside a text):
//     [NAME =] LIBRARY EXPORT "text" ...        call once; NAME keeps the result for later lines
//     repeat COUNT LIBRARY EXPORT "text" ...    call COUNT times
//     repeat until "TEXT" LIBRARY EXPORT ...    call until the result is TEXT
//     wait MILLISECONDS                         run the message loop that long
// An unquoted word is a text as it stands, except null, which passes a null pointer. Inside texts
// $NAME is replaced by that result and $$ by one $. Blank lines and lines starting with # are skipped.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zandrel {

namespace plughost {

struct TArgument {
    bool Null = false;
    std::string Text;
};

struct TLine {
    enum class TKind { Nothing, Call, Wait } Kind = TKind::Nothing;
    std::string ResultName;
    int Count = 1;
    std::optional<std::string> Until;
    std::string Library, Export;
    std::vector<TArgument> Arguments;
    int Milliseconds = 0;
};

using TResults = std::map<std::string, std::string>;

// Reads one line, filling in the results named so far. Throws std::runtime_error with a message
// for the user on a line that is not understood.
TLine ParseLine(const std::string& line, const TResults& results);

}  // namespace plughost

}  // namespace zandrel
