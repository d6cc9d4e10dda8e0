/*
 * Answers boxes and dialogs without opening a window. The scripted backend records each request
 * before it looks for a queued answer, so unanswered requests are recorded too. The console
 * backend writes to the streams it was given, which it never closes, and reads one line per
 * question.
 */
#include "platform/headless/FormsHeadless.h"

#include <string>

#ifdef _WIN32
#include <io.h>
#define ZANDREL_ISATTY _isatty
#define ZANDREL_FILENO _fileno
#else
#include <unistd.h>
#define ZANDREL_ISATTY isatty
#define ZANDREL_FILENO fileno
#endif

namespace zandrel {

TModalResult THeadlessForms::Confirm(const std::string& text) {
    Confirmations.push_back(text);
    if (ConfirmAnswers.empty()) return TModalResult::mrNo;
    const TModalResult answer = ConfirmAnswers.front();
    ConfirmAnswers.pop_front();
    return answer;
}

bool THeadlessForms::ExecuteDialog(TFileDialog& dialog) {
    // Recorded before the answer overwrites FileName, so the record keeps the name the caller
    // proposed.
    Dialogs.push_back(
        {dialog.Saving(), dialog.InitialDir, dialog.FileName, dialog.Filter, dialog.DefaultExt, dialog.Options});
    if (DialogAnswers.empty()) return false;
    std::optional<std::string> answer = DialogAnswers.front();
    DialogAnswers.pop_front();
    // A nullopt is used up like a path, but leaves FileName as it was.
    if (!answer) return false;
    dialog.FileName = *answer;
    return true;
}

TConsoleForms::TConsoleForms(std::FILE* in, std::FILE* out, std::FILE* err) : FIn(in), FOut(out), FErr(err) {}

void TConsoleForms::ShowMessage(const std::string& text) {
    std::fprintf(FOut, "%s\n", text.c_str());
    std::fflush(FOut);
}

void TConsoleForms::ShowError(const std::string& message) {
    std::fprintf(FErr, "Error: %s\n", message.c_str());
    std::fflush(FErr);
    if (DesktopNotice) DesktopNotice("Error: " + message);
}

TModalResult TConsoleForms::Confirm(const std::string& text) {
    // The null test comes first because fileno needs a stream.
    if (!FIn || !ZANDREL_ISATTY(ZANDREL_FILENO(FIn))) {
        // Nobody can answer: replacing a file unasked would be the worse guess. Not doing what was
        // asked is a failure, told where failures are looked for.
        FUnanswered = true;
        std::fprintf(FErr, "%s [y/N]\n", text.c_str());
        std::fprintf(FErr, "No answer possible (standard input is not a terminal): answered No, the file was kept.\n");
        std::fflush(FErr);
        if (DesktopNotice)
            DesktopNotice(text +
                          "\nNobody could be asked, so the file was kept. Convert with /ay or /ty to replace it.");
        return TModalResult::mrNo;
    }
    std::fprintf(FOut, "%s [y/N] ", text.c_str());
    // The prompt ends without a newline, so a line-buffered stream would hold it back while fgetc
    // waits.
    std::fflush(FOut);
    std::string line;
    // Reads the whole line though only its first character counts; otherwise the "es" of "yes"
    // would answer the next question.
    for (int c = std::fgetc(FIn); c != EOF && c != '\n'; c = std::fgetc(FIn)) line.push_back(static_cast<char>(c));
    // An empty line, end of input or a leading space means No.
    const bool yes = !line.empty() && (line[0] == 'y' || line[0] == 'Y');
    if (!yes) {
        std::fprintf(FOut, "The file was kept.\n");
        std::fflush(FOut);
    }
    return yes ? TModalResult::mrYes : TModalResult::mrNo;
}

}  // namespace zandrel
