#include "converter/DocumentProgress.h"

#include <utility>

#include "platform/Errors.h"

namespace zandrel {

namespace {

TProgressEvent& Handler() {
    static TProgressEvent handler;
    return handler;
}

}  // namespace

void SetDocumentProgress(TProgressEvent handler) { Handler() = std::move(handler); }

const TProgressEvent& DocumentProgress() { return Handler(); }

TLoadingStream::TLoadingStream(TStream& source, TObject* sender, TProgressEvent report)
    : FSource(source), FSender(sender), FReport(std::move(report)), FSize(source.Size()) {}

int64_t TLoadingStream::Read(void* buffer, int64_t count) {
    if (FReport) {
        const int percent = RoundedPercent(FSource.Position(), FSize);
        // A reader that seeks back (to read a block again, or to put the stream back after an error)
        // does not move the line back.
        if (percent > FShown) {
            FShown = percent;
            FReport(FSender, TProgressStage::psRunning, static_cast<uint8_t>(percent), false, TRect{}, "Loading...");
        }
    }
    return FSource.Read(buffer, count);
}

int64_t TLoadingStream::Write(const void*, int64_t) { throw EStreamError("Invalid stream operation"); }

void TTerminalProgress::Report(TProgressStage stage, uint8_t percent, const std::string& message) {
    if (stage == TProgressStage::psEnding) {
        FLine.Clear();
        FShown.clear();
        return;
    }
    std::string text = message + " " + std::to_string(percent) + "%";
    // Reports come every few rows; the terminal is written only when what it shows changes.
    if (text == FShown) return;
    FLine.Show(text);
    FShown = std::move(text);
}

TProgressEvent TTerminalProgress::Handler() {
    return [this](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect&, const std::string& message) {
        Report(stage, percent, message);
    };
}

}  // namespace zandrel
