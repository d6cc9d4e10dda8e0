#pragma once
// Headless backends of the forms layer: a scripted one whose boxes and dialogs tests answer and read,
// and the Linux command line's, which prints instead of showing.
#include <cstdio>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Forms.h"

namespace zandrel {

// Every box and dialog is recorded; dialogs and confirmations take their answers from the queues in
// order. An empty queue answers Cancel for a dialog and No for a confirmation.
class THeadlessForms : public TFormsBackend {
public:
    struct TDialogRecord {
        bool Saving = false;
        std::string InitialDir, FileName, Filter, DefaultExt;
        unsigned Options = 0;
    };

    std::vector<std::string> Messages;
    std::vector<std::string> Confirmations;
    std::vector<std::string> Errors;
    std::vector<TDialogRecord> Dialogs;
    // A path chooses that file; nullopt is Cancel.
    std::deque<std::optional<std::string>> DialogAnswers;
    std::deque<TModalResult> ConfirmAnswers;

    void ShowMessage(const std::string& text) override { Messages.push_back(text); }
    TModalResult Confirm(const std::string& text) override;
    void ShowError(const std::string& message) override { Errors.push_back(message); }
    bool ExecuteDialog(TFileDialog& dialog) override;
};

// The command line: messages on standard output, errors on standard error; the confirmation is asked
// on the terminal, and answered No when standard input is not one (said on standard error, where a
// failure is looked for). There are no file dialogs.
class TConsoleForms : public TFormsBackend {
public:
    TConsoleForms(std::FILE* in = stdin, std::FILE* out = stdout, std::FILE* err = stderr);
    void ShowMessage(const std::string& text) override;
    TModalResult Confirm(const std::string& text) override;
    void ShowError(const std::string& message) override;
    bool ExecuteDialog(TFileDialog& dialog) override { return false; }

    // Also told what needs the user (an error, a question nobody could answer), for a program started
    // where no terminal shows it: from a file manager, say.
    std::function<void(const std::string&)> DesktopNotice;
    // A question was answered No because nobody could be asked.
    bool Unanswered() const { return FUnanswered; }

private:
    bool FUnanswered = false;
    std::FILE* FIn;
    std::FILE* FOut;
    std::FILE* FErr;
};

}  // namespace zandrel
