/*
 * Holds the state of forms and controls and leaves display, dialogs and the main loop to a
 * replaceable backend. Setters store a value and then report through Changed, most of them only
 * when it differs. User actions run their handlers under a catch that passes errors to the
 * application, which has the backend show them. CreateForm has to come before Run, since Run hands
 * the first form created to the backend as the main one.
 */
#include "platform/Forms.h"

#include <algorithm>
#include <new>

#include "platform/headless/FormsHeadless.h"

namespace zandrel {

TControl::TControl(TControl* parent, std::string name) : FParent(parent), FName(std::move(name)) {
    if (FParent) FParent->FChildren.push_back(this);
}

void TControl::Changed() { FormsBackend().ControlChanged(*this); }

void TControl::SetBounds(int left, int top, int width, int height) {
    // Rect takes edges, not sizes: left 10 and width 30 give a right edge of 40.
    FBounds = Rect(left, top, left + width, top + height);
    Changed();
}

void TControl::SetCaption(const std::string& value) {
    if (FCaption == value) return;
    FCaption = value;
    Changed();
}

void TControl::SetVisible(bool value) {
    if (FVisible == value) return;
    FVisible = value;
    Changed();
}

void TControl::SetEnabled(bool value) {
    if (FEnabled == value) return;
    FEnabled = value;
    Changed();
}

namespace {

// What a user does runs under the error box: an error ends the handler, never the program.
template <class F>
void RunUserAction(F&& action) {
    try {
        action();
    } catch (const std::exception& error) {
        Application().ShowException(error);
    }
}

}  // namespace

void TControl::Click() {
    if (FEnabled && OnClick) RunUserAction([&] { OnClick(this); });
}

void TCheckBox::Click() {
    if (Enabled()) RunUserAction([&] { SetChecked(!FChecked); });
}

void TCheckBox::SetChecked(bool value) {
    if (FChecked == value) return;
    FChecked = value;
    Changed();
    // Runs after FChecked is stored, so a handler that sets the same value again returns at the
    // first test instead of recursing. Setting the box from code fires OnClick too, and then an
    // error reaches that code.
    if (OnClick) OnClick(this);
}

void TPanel::SetColor(TColor value) {
    if (FColor == value) return;
    FColor = value;
    Changed();
}

void TImage::SetPicture(const TBitmap& bitmap) {
    FPicture.Assign(&bitmap);
    if (AutoSize) {
        const TRect b = Bounds();
        SetBounds(b.Left, b.Top, FPicture.Width(), FPicture.Height());
    }
    Changed();
}

void TImage::MouseDown(TMouseButton button, int x, int y) {
    if (Enabled() && OnMouseDown) RunUserAction([&] { OnMouseDown(this, button, x, y); });
}

void TForm::SetWindowState(TWindowState value) {
    if (FWindowState == value) return;
    FWindowState = value;
    Changed();
}

void TForm::Close() {
    if (OnClose) RunUserAction([&] { OnClose(this); });
    // Reached even when OnClose threw, because RunUserAction has already caught the error.
    if (Application().MainForm() == this) Application().Terminate();
}

bool TFileDialog::Execute() { return FormsBackend().ExecuteDialog(*this); }

void TApplication::Initialize(std::vector<std::string> arguments, std::string exeName) {
    FArguments = std::move(arguments);
    if (FArguments.empty()) FArguments.push_back(exeName);
    FExeName = std::move(exeName);
}

std::string TApplication::ParamStr(int i) const {
    if (i < 0 || i >= static_cast<int>(FArguments.size())) return {};
    // Index 0 answers with the executable name, whatever the first argument was; an index out of
    // range gives an empty string.
    return i == 0 ? FExeName : FArguments[static_cast<size_t>(i)];
}

void TApplication::CreateForm(TForm& form) {
    // The first form stays the main form even if its OnCreate fails; that error is shown and
    // start-up goes on.
    if (!FMainForm) FMainForm = &form;
    try {
        if (form.OnCreate) form.OnCreate(&form);
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

void TApplication::Run() {
    if (FTerminated) return;
    FormsBackend().Run(*this, FMainForm);
}

void TApplication::ShowException(const std::exception& error) {
    FErrorShown = true;
    // The language's allocation failure reads as the platform's own message.
    FormsBackend().ShowError(dynamic_cast<const std::bad_alloc*>(&error) ? "Out of memory" : error.what());
}

namespace {

std::unique_ptr<TApplication>& ApplicationSlot() {
    static std::unique_ptr<TApplication> application = std::make_unique<TApplication>();
    return application;
}

std::unique_ptr<TFormsBackend>& BackendSlot() {
    static std::unique_ptr<TFormsBackend> backend;
    return backend;
}

}  // namespace

TApplication& Application() { return *ApplicationSlot(); }

// The old application is destroyed here, so references taken from Application() earlier must not
// be used afterwards.
void ResetApplication() { ApplicationSlot() = std::make_unique<TApplication>(); }

TFormsBackend& FormsBackend() {
    auto& backend = BackendSlot();
    // With no backend set, or after a null one was set, the next call falls back to the headless
    // one.
    if (!backend) backend = std::make_unique<THeadlessForms>();
    return *backend;
}

void SetFormsBackend(std::unique_ptr<TFormsBackend> backend) { BackendSlot() = std::move(backend); }

void ShowMessage(const std::string& text) { FormsBackend().ShowMessage(text); }

TModalResult ConfirmYesNo(const std::string& text) { return FormsBackend().Confirm(text); }

}  // namespace zandrel
