#pragma once
// Where the converter's GIF documents send their progress reports ("Loading...", "Saving...", and
// the others of the library), so that a front end can show them; nobody listens by default.
#include <string>
#include <utility>

#include "converter/StatusLine.h"
#include "platform/Graphics.h"
#include "platform/Streams.h"

namespace zandrel {

void SetDocumentProgress(TProgressEvent handler);
const TProgressEvent& DocumentProgress();

// A file read through this stream reports "Loading..." as each block of it is taken, by how much was
// read before that block: a reader that reports after each frame stands still over one large frame.
// The reports go to report with sender as their sender; a reader whose own reports go by the position
// it has reached never sees this stream's percentage ahead of its own.
class TLoadingStream : public TStream {
public:
    TLoadingStream(TStream& source, TObject* sender, TProgressEvent report);
    const char* ClassName() const override { return "TLoadingStream"; }

    int64_t Read(void* buffer, int64_t count) override;
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t offset, TSeekOrigin origin) override { return FSource.Seek(offset, origin); }
    int64_t Size() override { return FSize; }

private:
    TStream& FSource;
    TObject* FSender;
    TProgressEvent FReport;
    int64_t FSize;
    int FShown = -1;
};

// The reports as one line of a terminal: the message with its percentage, from the first report on.
// Each operation's line is blanked when it ends, so that what the program prints next starts on a
// clean line.
class TTerminalProgress {
public:
    explicit TTerminalProgress(TStatusLine::TWrite write) : FLine(std::move(write)) {}
    explicit TTerminalProgress(std::ostream& out) : FLine(out) {}
    void Report(TProgressStage stage, uint8_t percent, const std::string& message);
    // A handler for SetDocumentProgress that reports to this object, which must outlive its use.
    TProgressEvent Handler();

private:
    TStatusLine FLine;
    std::string FShown;
};

}  // namespace zandrel
