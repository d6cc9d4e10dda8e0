#pragma once
// The Win32 backend of the forms layer: message, confirmation and error boxes (MessageBoxA), the file
// dialogs (comdlg32, the open-picture dialog with a preview pane), and the main form as a top-level
// window whose controls are real child windows. Images are not windows of their own: as graphic
// controls they are painted by the form, in creation order, by blitting our bitmaps.
#include <windows.h>

#include <map>
#include <memory>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Forms.h"

namespace zandrel {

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
    // The child window that shows a control; nullptr for images and before Run.
    HWND WindowOf(const TControl& control) const;

private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK GroupBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
    HWND Owner() const { return FWindow && IsWindowVisible(FWindow) ? FWindow : nullptr; }

    void CreateControls(TControl& parent, HWND parentWindow);
    void Apply(TControl& control, HWND window);
    void Paint();
    // The form's images, topmost last.
    std::vector<TImage*> Images() const;
    TImage* ImageAt(int x, int y) const;
    void ForgetWindows();

    HWND FWindow = nullptr;
    TForm* FForm = nullptr;
    HFONT FFont = nullptr;
    std::map<const TControl*, HWND> FWindows;
    std::map<HWND, TControl*> FControls;
    // Each panel's background brush, remade when its colour changes.
    std::map<const TControl*, std::pair<COLORREF, HBRUSH>> FBrushes;
    // The client area as the form's own painting leaves it: background and images.
    std::unique_ptr<TBitmap> FBuffer;
};

// The window class of the converter's main window, by which tests find it.
constexpr const char* ZandrelWindowClass = "TForm1";
// Resource names of the program's icon.
constexpr const char* ZandrelIconResource = "MAINICON";

}  // namespace zandrel
