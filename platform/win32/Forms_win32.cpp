#include "platform/win32/FormsWin32.h"

#include <commdlg.h>

#include <vector>

namespace {

std::string BoxTitle() { return Application().Title; }

// The dialogs take "Description|pattern|..." as pairs separated by NULs, ending in two.
std::vector<char> DialogFilter(const std::string& filter) {
    std::vector<char> out(filter.begin(), filter.end());
    for (char& c : out)
        if (c == '|') c = '\0';
    out.push_back('\0');
    out.push_back('\0');
    return out;
}

}  // namespace

TWin32Forms::TWin32Forms() = default;

TWin32Forms::~TWin32Forms() {
    if (FWindow) DestroyWindow(FWindow);
}

void TWin32Forms::ShowMessage(const std::string& text) {
    MessageBoxA(Owner(), text.c_str(), BoxTitle().c_str(), MB_OK);
}

TModalResult TWin32Forms::Confirm(const std::string& text) {
    switch (MessageBoxA(Owner(), text.c_str(), BoxTitle().c_str(), MB_YESNO | MB_ICONQUESTION)) {
        case IDYES: return TModalResult::mrYes;
        case IDNO: return TModalResult::mrNo;
        default: return TModalResult::mrCancel;
    }
}

void TWin32Forms::ShowError(const std::string& message) {
    std::string text = message;
    if (!text.empty() && text.back() != '.') text += '.';
    MessageBoxA(Owner(), text.c_str(), BoxTitle().c_str(), MB_OK | MB_ICONERROR);
}

bool TWin32Forms::ExecuteDialog(TFileDialog& dialog) {
    std::vector<char> name(32768, '\0');
    dialog.FileName.copy(name.data(), name.size() - 1);
    const std::vector<char> filter = DialogFilter(dialog.Filter);
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = Owner();
    ofn.lpstrFilter = filter.size() > 2 ? filter.data() : nullptr;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrInitialDir = dialog.InitialDir.empty() ? nullptr : dialog.InitialDir.c_str();
    ofn.lpstrDefExt = dialog.DefaultExt.empty() ? nullptr : dialog.DefaultExt.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR;
    if (dialog.Options & ofOverwritePrompt) ofn.Flags |= OFN_OVERWRITEPROMPT;
    if (dialog.Options & ofHideReadOnly) ofn.Flags |= OFN_HIDEREADONLY;
    if (dialog.Options & ofEnableSizing) ofn.Flags |= OFN_ENABLESIZING;
    if (!dialog.Saving()) ofn.Flags |= OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    const BOOL chosen = dialog.Saving() ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!chosen) return false;
    dialog.FileName = name.data();
    return true;
}

void TWin32Forms::ControlChanged(TControl& control) {
    if (!FWindow || &control != FForm) return;
    SetWindowTextA(FWindow, FForm->Caption().c_str());
    if (FForm->WindowState() == TWindowState::wsMinimized && !IsIconic(FWindow)) ShowWindow(FWindow, SW_MINIMIZE);
}

LRESULT CALLBACK TWin32Forms::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TWin32Forms*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    switch (message) {
        case WM_NCCREATE: {
            const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
            SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
            break;
        }
        case WM_CLOSE:
            if (self && self->FForm) self->FForm->Close();
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            if (self) self->FWindow = nullptr;
            PostQuitMessage(0);
            return 0;
        default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void TWin32Forms::Run(TApplication& application, TForm* mainForm) {
    if (!mainForm || application.Terminated()) return;
    FForm = mainForm;
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = ZandrelWindowClass;
    windowClass.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    RegisterClassA(&windowClass);

    // The window proper, with its controls, is drawn from the form's state; until then the form is a
    // plain top-level window of the right size and caption.
    RECT frame = {0, 0, mainForm->ClientWidth, mainForm->ClientHeight};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    AdjustWindowRect(&frame, style, FALSE);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2, top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    FWindow = CreateWindowExA(0, ZandrelWindowClass, mainForm->Caption().c_str(), style, left, top, width, height,
                              nullptr, nullptr, instance, this);
    if (!FWindow) return;
    ShowWindow(FWindow, mainForm->WindowState() == TWindowState::wsMinimized ? SW_SHOWMINNOACTIVE : SW_SHOWNORMAL);

    MSG message;
    while (!application.Terminated() && GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    if (FWindow) DestroyWindow(FWindow);
    FForm = nullptr;
}
