#pragma once
// The Win32 backend of the forms layer: message, confirmation and error boxes (MessageBoxA), the file
// dialogs (comdlg32), and the main form as a top-level window with its message loop.
#include <windows.h>

#include "platform/Forms.h"

class TWin32Forms : public TFormsBackend {
public:
    TWin32Forms();
    ~TWin32Forms() override;
    void ShowMessage(const std::string& text) override;
    TModalResult Confirm(const std::string& text) override;
    void ShowError(const std::string& message) override;
    bool ExecuteDialog(TFileDialog& dialog) override;
    void ControlChanged(TControl& control) override;
    void Run(TApplication& application, TForm* mainForm) override;

    // The main form's window, once Run has made it.
    HWND MainWindow() const { return FWindow; }

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND Owner() const { return FWindow && IsWindowVisible(FWindow) ? FWindow : nullptr; }

    HWND FWindow = nullptr;
    TForm* FForm = nullptr;
};

// The window class of the converter's main window, by which tests find it.
constexpr const char* ZandrelWindowClass = "TForm1";
