#pragma once
// The forms layer: the widgets the converter's window is built from, the file dialogs, message and
// confirmation boxes, and the application object. The widgets hold their own state; a backend (real
// Win32 controls, or headless widgets for the command line and the tests) shows them and answers the
// dialogs and boxes.
#include <memory>
#include <string>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Types.h"

namespace zandrel {

class TControl;
class TForm;
class TFileDialog;
class TApplication;

enum class TModalResult { mrNone, mrOk, mrCancel, mrYes, mrNo };
enum class TWindowState { wsNormal, wsMinimized, wsMaximized };
enum class TMouseButton { mbLeft, mbRight, mbMiddle };
// The mouse pointer shown over a control.
enum class TCursor { crDefault, crCross };

// What a backend does for the widgets. Every call happens on the main thread.
class TFormsBackend {
public:
    virtual ~TFormsBackend() = default;
    // A plain message box with an OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // A confirmation box with the buttons Yes and No; answers mrYes or mrNo (or mrCancel when closed).
    virtual TModalResult Confirm(const std::string& text) = 0;
    // The standard error box, with the error's message.
    virtual void ShowError(const std::string& message) = 0;
    // Runs a file dialog; on OK the dialog's FileName holds the chosen path.
    virtual bool ExecuteDialog(TFileDialog& dialog) = 0;
    // A control's visible state changed (caption, visibility, check, colour, picture...).
    virtual void ControlChanged(TControl& control) {}
    // Shows the main form and runs the message loop until the application is terminated.
    virtual void Run(TApplication& application, TForm* mainForm) {}
};

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, int x, int y)>;

class TControl : public TObject {
public:
    TControl(TControl* parent, std::string name);
    const char* ClassName() const override { return "TControl"; }

    const std::string& Name() const { return FName; }
    TControl* Parent() const { return FParent; }
    const std::vector<TControl*>& Children() const { return FChildren; }

    TRect Bounds() const { return FBounds; }
    void SetBounds(int left, int top, int width, int height);
    const std::string& Caption() const { return FCaption; }
    void SetCaption(const std::string& value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool value);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    int TabOrder = -1;
    TCursor Cursor = TCursor::crDefault;

    TNotifyEvent OnClick;
    // What a user's click does: runs OnClick (a check box first toggles).
    virtual void Click();

protected:
    void Changed();

private:
    TControl* FParent;
    std::string FName;
    std::vector<TControl*> FChildren;
    TRect FBounds;
    std::string FCaption;
    bool FVisible = true;
    bool FEnabled = true;
};

class TButton : public TControl {
public:
    using TControl::TControl;
    const char* ClassName() const override { return "TButton"; }
};

class TCheckBox : public TControl {
public:
    using TControl::TControl;
    const char* ClassName() const override { return "TCheckBox"; }
    bool Checked() const { return FChecked; }
    // Runs OnClick whenever the state changes, whoever changes it.
    void SetChecked(bool value);
    void Click() override;

private:
    bool FChecked = false;
};

class TGroupBox : public TControl {
public:
    using TControl::TControl;
    const char* ClassName() const override { return "TGroupBox"; }
};

class TLabel : public TControl {
public:
    using TControl::TControl;
    const char* ClassName() const override { return "TLabel"; }
};

class TPanel : public TControl {
public:
    using TControl::TControl;
    const char* ClassName() const override { return "TPanel"; }
    TColor Color() const { return FColor; }
    void SetColor(TColor value);

private:
    TColor FColor = clBtnFace;
};

class TImage : public TControl {
public:
    using TControl::TControl;
    const char* ClassName() const override { return "TImage"; }
    // The picture shown: a copy, so later changes to the source do not show until assigned again.
    const TBitmap& Picture() const { return FPicture; }
    void SetPicture(const TBitmap& bitmap);
    bool AutoSize = false;
    TMouseEvent OnMouseDown;
    // What a user's press at x, y of the picture does.
    void MouseDown(TMouseButton button, int x, int y);

private:
    TBitmap FPicture;
};

class TForm : public TControl {
public:
    explicit TForm(std::string name) : TControl(nullptr, std::move(name)) {}
    const char* ClassName() const override { return "TForm"; }
    TWindowState WindowState() const { return FWindowState; }
    void SetWindowState(TWindowState value);
    int ClientWidth = 0;
    int ClientHeight = 0;
    // The font of the form and of every control on it; the height in pixels, negative for the
    // character height without the internal leading (-11 is 8 points at 96 dots per inch).
    std::string FontName = "MS Sans Serif";
    int FontHeight = -11;

    TNotifyEvent OnCreate;
    TNotifyEvent OnClose;
    // The user closed the window.
    void Close();

private:
    TWindowState FWindowState = TWindowState::wsNormal;
};

enum TSaveOption { ofOverwritePrompt = 1, ofHideReadOnly = 2, ofEnableSizing = 4 };

class TFileDialog : public TObject {
public:
    explicit TFileDialog(bool saving) : FSaving(saving) {}
    const char* ClassName() const override { return FSaving ? "TSaveDialog" : "TOpenPictureDialog"; }
    bool Saving() const { return FSaving; }
    std::string InitialDir;
    std::string FileName;
    std::string Filter;
    std::string DefaultExt;
    unsigned Options = 0;
    // Answers true when the user chose a file (then in FileName).
    bool Execute();

private:
    bool FSaving;
};

class TOpenPictureDialog : public TFileDialog {
public:
    TOpenPictureDialog() : TFileDialog(false) {}
};

class TSaveDialog : public TFileDialog {
public:
    TSaveDialog() : TFileDialog(true) {}
};

// The application object: command-line access, the main form, ending the program.
class TApplication {
public:
    // arguments[0] is the program; the rest as the platform split them.
    void Initialize(std::vector<std::string> arguments, std::string exeName);
    int ParamCount() const { return static_cast<int>(FArguments.size()) - 1; }
    // Argument i (0 is the program); empty beyond the last.
    std::string ParamStr(int i) const;
    const std::string& ExeName() const { return FExeName; }
    std::string Title = "Zandrel";

    // Makes the form the main form and runs its creation handler; an error escaping the handler goes
    // to the error box and the form stays.
    void CreateForm(TForm& form);
    TForm* MainForm() const { return FMainForm; }
    void Run();
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    // Shows an error in the standard error box.
    void ShowException(const std::exception& error);
    // Whether an error box has been shown during this run.
    bool ErrorShown() const { return FErrorShown; }

private:
    std::vector<std::string> FArguments;
    std::string FExeName;
    TForm* FMainForm = nullptr;
    bool FTerminated = false;
    bool FErrorShown = false;
};

TApplication& Application();
// Replaces the application object (tests start each case with a fresh one).
void ResetApplication();

TFormsBackend& FormsBackend();
// The backend the widgets use; nullptr goes back to the default (headless, scripted: see FormsHeadless.h).
void SetFormsBackend(std::unique_ptr<TFormsBackend> backend);

// The message and confirmation boxes, through the backend.
void ShowMessage(const std::string& text);
TModalResult ConfirmYesNo(const std::string& text);

}  // namespace zandrel
