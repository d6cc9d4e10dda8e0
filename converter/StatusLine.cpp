/*
 * Keeps one terminal line up to date, with FShown, the byte length of the text standing there, as
 * the state that decides what is written. Clear and Finish reset it to 0, so the destructor ends
 * the line only if text is still showing.
 */
#include "converter/StatusLine.h"

#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace zandrel {

TStatusLine::~TStatusLine() { Finish(); }

void TStatusLine::Show(const std::string& text) {
    if (FShown > 0 && text == FText) return;
    FText = text;
    std::string out = '\r' + text;
    // "done" after "loading" is followed by three spaces, then written again so the cursor ends
    // right behind it.
    if (text.size() < FShown) out += std::string(FShown - text.size(), ' ') + '\r' + text;
    FWrite(out);
    // An empty text leaves nothing to finish.
    FShown = text.size();
}

void TStatusLine::Clear() {
    if (FShown == 0) return;
    FWrite('\r' + std::string(FShown, ' ') + '\r');
    FShown = 0;
}

void TStatusLine::Finish() {
    if (FShown == 0) return;
    FWrite("\n");
    FShown = 0;
}

std::string ElapsedText(std::chrono::steady_clock::duration elapsed) {
    // Division truncates: 3270 ms gives 32 tenths, "3.2 s".
    const long long tenths = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() / 100;
    char text[32];
    if (tenths < 600)
        std::snprintf(text, sizeof text, "%lld.%lld s", tenths / 10, tenths % 10);
    else
        std::snprintf(text, sizeof text, "%lld min %02lld s", tenths / 600, tenths / 10 % 60);
    return text;
}

bool StandardErrorIsTerminal() {
#ifdef _WIN32
    return _isatty(2) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

}  // namespace zandrel
