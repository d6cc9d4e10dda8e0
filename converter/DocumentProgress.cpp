/*
 * Keeps one process-wide progress handler, which the GIF code reads when it loads or saves, and a
 * reporter that turns such calls into a single terminal line. Reports pass through the lambda of
 * TTerminalProgress::Handler to Report, which holds them back until the delay is over and drops
 * repeats.
 */
#include "converter/DocumentProgress.h"

#include <utility>

namespace {

TProgressEvent& Handler() {
    static TProgressEvent handler;
    return handler;
}

}  // namespace

void SetDocumentProgress(TProgressEvent handler) { Handler() = std::move(handler); }

const TProgressEvent& DocumentProgress() { return Handler(); }

TTerminalProgress::TTerminalProgress(std::ostream& out, std::chrono::steady_clock::duration delay)
    : FLine(out), FShowFrom(std::chrono::steady_clock::now() + delay) {}

void TTerminalProgress::Report(TProgressStage stage, uint8_t percent, const std::string& message) {
    // The end is handled before the delay test, and FShown is emptied so that an equal text in the
    // next operation is written again.
    if (stage == TProgressStage::psEnding) {
        FLine.Clear();
        FShown.clear();
        return;
    }
    if (std::chrono::steady_clock::now() < FShowFrom) return;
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
