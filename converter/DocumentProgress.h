#pragma once
// Where the converter's GIF documents send their progress reports ("Loading...", "Saving...", and
// the others of the library), so that a front end can show them; nobody listens by default.
#include <chrono>
#include <iosfwd>
#include <string>

#include "converter/StatusLine.h"
#include "platform/Graphics.h"

void SetDocumentProgress(TProgressEvent handler);
const TProgressEvent& DocumentProgress();

// The reports as one line of a terminal: the message with its percentage, for work that has taken
// longer than delay since the reporter was made, so quick files show nothing. Each operation's line
// is blanked when it ends, so that what the program prints next starts on a clean line.
class TTerminalProgress {
public:
    TTerminalProgress(std::ostream& out, std::chrono::steady_clock::duration delay);
    void Report(TProgressStage stage, uint8_t percent, const std::string& message);
    // A handler for SetDocumentProgress that reports to this object, which must outlive its use.
    TProgressEvent Handler();

private:
    TStatusLine FLine;
    std::chrono::steady_clock::time_point FShowFrom;
    std::string FShown;
};
