#pragma once
// One line of a terminal that is rewritten in place: progress that stays on one line however often it
// changes. Each new text overwrites the last one (a carriage return, then spaces over what remains
// of a longer old text), so no escape sequence is needed and any console shows it.
#include <chrono>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <utility>

namespace zandrel {

class TStatusLine {
public:
    // Puts text on the terminal at once (written and flushed).
    using TWrite = std::function<void(const std::string& text)>;
    explicit TStatusLine(TWrite write) : FWrite(std::move(write)) {}
    // Defined here so that a program that writes through a function of its own does not take in the
    // C++ streams with this class.
    explicit TStatusLine(std::ostream& out)
        : FWrite([&out](const std::string& text) {
              out << text;
              out.flush();
          }) {}
    ~TStatusLine();
    TStatusLine(const TStatusLine&) = delete;
    TStatusLine& operator=(const TStatusLine&) = delete;

    // Writes only when the text differs from what the line shows.
    void Show(const std::string& text);
    // Blanks the line and puts the cursor at its start, so that a message can be printed on it.
    void Clear();
    // Leaves the last text standing and moves to the next line.
    void Finish();
    bool Visible() const { return FShown > 0; }

private:
    TWrite FWrite;
    size_t FShown = 0;
    std::string FText;  // what the line shows, when FShown is not 0
};

// "3.2 s", "1 min 05 s": an elapsed time as a progress line shows it.
std::string ElapsedText(std::chrono::steady_clock::duration elapsed);

// Whether the process's standard error is a terminal.
bool StandardErrorIsTerminal();

}  // namespace zandrel
