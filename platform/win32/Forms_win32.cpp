#include "platform/win32/FormsWin32.h"

#include <commdlg.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/Canvas.h"
#include "platform/win32/DialogPlacement.h"
#include "platform/win32/PicturePreview.h"

namespace zandrel {

namespace {

std::string BoxTitle() { return Application().Title; }

// The dialogs take "Description|pattern|..." as pairs separated by NULs, ending in two.
std::vector<char> DialogFilter(const std::string& filter) {
    // "Text|*.txt" becomes Text, NUL, *.txt, NUL, NUL. An empty filter yields just the two closing
    // NULs, which ExecuteDialog recognises by the size of 2.
    std::vector<char> out(filter.begin(), filter.end());
    for (char& c : out)
        if (c == '|') c = '\0';
    out.push_back('\0');
    out.push_back('\0');
    return out;
}

// Child windows get identifiers above the dialog manager's IDOK and IDCANCEL, which Enter and Escape
// send to the form.
constexpr int FirstControlId = 100;
// The window property under which a group box keeps the procedure that GroupBoxProc replaced.
const char* const OriginalProcProperty = "ZandrelOriginalProc";

// GetSysColor has red in the low byte as TColor does, so no bytes need swapping.
TColor SystemButtonFace() { return static_cast<TColor>(GetSysColor(COLOR_BTNFACE)) & 0xFFFFFF; }

// A colour as GDI takes it: the flag of an automatically chosen colour is not part of it.
COLORREF GdiColor(TColor color) { return static_cast<COLORREF>(color & 0xFFFFFF); }

// Compares the exact class name, so a derived class reporting its own name does not match; the
// dynamic_cast tests elsewhere do accept derived classes.
bool IsA(const TControl& control, const char* className) { return std::string(control.ClassName()) == className; }

}  // namespace

TWin32Forms::TWin32Forms() = default;

TWin32Forms::~TWin32Forms() {
    // Destroying the window calls back into Handle with WM_DESTROY, so it has to happen while the
    // members still exist. It also precedes the deletion of the font and brushes the child windows
    // use.
    if (FWindow) DestroyWindow(FWindow);
    ForgetWindows();
}

// Releases what Run and the painting built up. It may run twice, after Run and again in the
// destructor, because everything deleted here is also cleared. The windows must be gone by then,
// since they do not own the font they were given.
void TWin32Forms::ForgetWindows() {
    FWindows.clear();
    FControls.clear();
    for (auto& [control, brush] : FBrushes) DeleteObject(brush.second);
    FBrushes.clear();
    if (FFont) DeleteObject(FFont);
    FFont = nullptr;
    FBuffer.reset();
}

HWND TWin32Forms::WindowOf(const TControl& control) const {
    const auto it = FWindows.find(&control);
    return it == FWindows.end() ? nullptr : it->second;
}

void TWin32Forms::ShowMessage(const std::string& text) {
    MessageBoxA(Owner(), text.c_str(), BoxTitle().c_str(), MB_OK);
}

TModalResult TWin32Forms::Confirm(const std::string& text) {
    switch (MessageBoxA(Owner(), text.c_str(), BoxTitle().c_str(), MB_YESNO | MB_ICONQUESTION)) {
        case IDYES: return TModalResult::mrYes;
        case IDNO: return TModalResult::mrNo;
        // MessageBoxA returns 0 when it could not show the box; that must not pass for a Yes.
        default: return TModalResult::mrCancel;
    }
}

void TWin32Forms::ShowError(const std::string& message) {
    std::string text = message;
    if (!text.empty() && text.back() != '.') text += '.';
    MessageBoxA(Owner(), text.c_str(), BoxTitle().c_str(), MB_OK | MB_ICONERROR);
}

bool TWin32Forms::ExecuteDialog(TFileDialog& dialog) {
    // The buffer carries the proposed name in and the chosen path out. At most 32767 characters
    // are copied, so the last NUL always remains. On Cancel the dialog's FileName stays untouched.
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
    BOOL chosen;
    if (dialog.Saving()) {
        ofn.Flags |= OFN_ENABLEHOOK;
        ofn.lpfnHook = KeepOnScreenHook;
        chosen = GetSaveFileNameA(&ofn);
    } else {
        ofn.Flags |= OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_ENABLESIZING;
        // Declared outside the call so that it lives until the modal dialog has returned.
        TPicturePreview preview;
        preview.Prepare(ofn);
        chosen = GetOpenFileNameA(&ofn);
    }
    if (!chosen) return false;
    dialog.FileName = name.data();
    return true;
}

// ---- The main form ----

std::vector<TImage*> TWin32Forms::Images() const {
    std::vector<TImage*> images;
    if (!FForm) return images;
    for (TControl* child : FForm->Children())
        if (auto* image = dynamic_cast<TImage*>(child)) images.push_back(image);
    return images;
}

TImage* TWin32Forms::ImageAt(int x, int y) const {
    const std::vector<TImage*> images = Images();
    // Walks backwards because later images are painted over earlier ones, so the topmost hit wins.
    // Right and bottom edges are exclusive: bounds from 10 to 20 take x from 10 to 19.
    for (auto it = images.rbegin(); it != images.rend(); ++it) {
        const TRect b = (*it)->Bounds();
        if ((*it)->Visible() && x >= b.Left && x < b.Right && y >= b.Top && y < b.Bottom) return *it;
    }
    return nullptr;
}

// Creates the windows for one level of controls and calls itself for the contents of a group box.
// The font must exist already, and each window is entered in both maps before Apply runs.
void TWin32Forms::CreateControls(TControl& parent, HWND parentWindow) {
    // Windows take the tab order from their order among their siblings.
    std::vector<TControl*> children = parent.Children();
    // Sorts a copy, leaving the form's own order alone. Negative orders go last and equal ones
    // keep their creation order: 2, -1, 0 becomes 0, 2, -1.
    std::stable_sort(children.begin(), children.end(), [](const TControl* a, const TControl* b) {
        const int ta = a->TabOrder < 0 ? INT_MAX : a->TabOrder, tb = b->TabOrder < 0 ? INT_MAX : b->TabOrder;
        return ta < tb;
    });
    HINSTANCE instance = GetModuleHandleA(nullptr);
    for (TControl* child : children) {
        const char* windowClass = nullptr;
        // The style leaves out WS_VISIBLE; Apply shows the window if its control is visible.
        DWORD style = WS_CHILD | WS_CLIPSIBLINGS, exStyle = 0;
        if (IsA(*child, "TButton")) {
            windowClass = "BUTTON";
            style |= BS_PUSHBUTTON | WS_TABSTOP;
        } else if (IsA(*child, "TCheckBox")) {
            // The form's state decides the check, so the box does not toggle itself.
            windowClass = "BUTTON";
            style |= BS_CHECKBOX | WS_TABSTOP;
        } else if (IsA(*child, "TGroupBox")) {
            windowClass = "BUTTON";
            style |= BS_GROUPBOX;
            exStyle |= WS_EX_CONTROLPARENT;  // Tab moves into its controls
        } else if (IsA(*child, "TLabel")) {
            windowClass = "STATIC";
            style |= SS_LEFTNOWORDWRAP;
        } else if (IsA(*child, "TPanel")) {
            windowClass = "STATIC";
            style |= SS_NOTIFY | SS_CENTER | SS_CENTERIMAGE | WS_BORDER;
        } else {
            continue;  // images are painted by the form
        }
        const TRect b = child->Bounds();
        // FWindows also counts the controls inside group boxes, so numbering continues across
        // levels: 100, 101, 102 and so on.
        const int id = FirstControlId + static_cast<int>(FWindows.size());
        HWND window = CreateWindowExA(exStyle, windowClass, child->Caption().c_str(), style, b.Left, b.Top,
                                      b.Right - b.Left, b.Bottom - b.Top, parentWindow,
                                      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        if (!window) continue;
        FWindows[child] = window;
        FControls[window] = child;
        SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(FFont), FALSE);
        if (IsA(*child, "TGroupBox")) {
            // A group box keeps the notifications of its controls to itself; they belong to the form.
            SetPropA(window, OriginalProcProperty,
                     reinterpret_cast<HANDLE>(
                         SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(GroupBoxProc))));
            // Comes after the procedure was replaced, so messages from the inner controls are
            // forwarded from the start.
            CreateControls(*child, window);
        }
        Apply(*child, window);
    }
}

// Brings a child window in line with its control.
void TWin32Forms::Apply(TControl& control, HWND window) {
    char text[1024] = {};
    GetWindowTextA(window, text, sizeof text);
    if (control.Caption() != text) SetWindowTextA(window, control.Caption().c_str());
    TRect b = control.Bounds();
    if (IsA(control, "TLabel")) {
        // A label is as wide as its text, whatever width the font gives it here.
        HDC dc = GetDC(window);
        HGDIOBJ old = SelectObject(dc, FFont);
        SIZE extent = {};
        GetTextExtentPoint32A(dc, control.Caption().c_str(), static_cast<int>(control.Caption().size()), &extent);
        SelectObject(dc, old);
        ReleaseDC(window, dc);
        // Bounds can only grow here: with Left 10, Right 50 and a text 60 wide, Right becomes 70.
        b.Right = std::max(b.Right, b.Left + static_cast<int>(extent.cx));
    }
    RECT now;
    GetWindowRect(window, &now);
    // GetWindowRect gives screen coordinates, but Bounds and MoveWindow work relative to the
    // parent; the 2 converts both corners.
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&now), 2);
    if (now.left != b.Left || now.top != b.Top || now.right != b.Right || now.bottom != b.Bottom)
        MoveWindow(window, b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top, TRUE);
    if (static_cast<bool>(IsWindowEnabled(window)) != control.Enabled()) EnableWindow(window, control.Enabled());
    if (auto* check = dynamic_cast<TCheckBox*>(&control))
        SendMessageA(window, BM_SETCHECK, check->Checked() ? BST_CHECKED : BST_UNCHECKED, 0);
    // A changed panel colour cannot be read back from the window, so a panel is repainted every
    // time.
    if (IsA(control, "TPanel")) InvalidateRect(window, nullptr, TRUE);
    // Reads the window's own style bit. IsWindowVisible would report false while the parent is
    // hidden, as it is when the controls are first created.
    const bool shown = GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE;
    if (shown != control.Visible()) ShowWindow(window, control.Visible() ? SW_SHOWNA : SW_HIDE);
}

void TWin32Forms::ControlChanged(TControl& control) {
    // Changes made before Run need no action, because the windows are created from the controls'
    // state at that time.
    if (!FWindow) return;
    if (&control == FForm) {
        SetWindowTextA(FWindow, FForm->Caption().c_str());
        if (FForm->WindowState() == TWindowState::wsMinimized && !IsIconic(FWindow)) ShowWindow(FWindow, SW_MINIMIZE);
        return;
    }
    if (dynamic_cast<TImage*>(&control)) {
        // Invalidating alone would blit the old picture again; dropping the buffer makes Paint
        // compose a new one.
        FBuffer.reset();
        InvalidateRect(FWindow, nullptr, FALSE);
        return;
    }
    if (HWND window = WindowOf(control)) Apply(control, window);
}

void TWin32Forms::Paint() {
    PAINTSTRUCT paint;
    // BeginPaint and EndPaint run even for an empty client area, because they mark the region as
    // painted; otherwise WM_PAINT would keep coming.
    HDC dc = BeginPaint(FWindow, &paint);
    RECT client;
    GetClientRect(FWindow, &client);
    const int width = client.right, height = client.bottom;
    if (width > 0 && height > 0) {
        if (!FBuffer || FBuffer->Width() != width || FBuffer->Height() != height) {
            // The software canvas composes what the form shows; GDI only receives the finished pixels.
            FBuffer = std::make_unique<TBitmap>(width, height, pf24bit);
            TCanvas& canvas = FBuffer->Canvas();
            canvas.BrushColor = SystemButtonFace();
            canvas.FillRect(Rect(0, 0, width, height));
            for (TImage* image : Images()) {
                if (!image->Visible() || image->Picture().Empty()) continue;
                TBitmap picture;
                picture.Assign(&image->Picture());
                // Confines a picture larger than its control to the control's bounds. The clip is
                // reset before the next image sets its own.
                canvas.SetClipRect(image->Bounds());
                canvas.Draw(image->Bounds().Left, image->Bounds().Top, picture);
                canvas.ResetClipRect();
            }
        }
        BlitBitmap(dc, 0, 0, *FBuffer);
    }
    EndPaint(FWindow, &paint);
}

// Stands in front of the system's group box procedure. Messages about inner controls go to the
// top-level window, where Handle finds the control by the window in lParam; the rest goes on to
// the original.
LRESULT CALLBACK TWin32Forms::GroupBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto original = reinterpret_cast<WNDPROC>(GetPropA(window, OriginalProcProperty));
    switch (message) {
        case WM_COMMAND:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLORBTN: return SendMessageA(GetAncestor(window, GA_ROOT), message, wParam, lParam);
        case WM_ERASEBKGND: {
            // The form does not paint beneath its child windows, so the box fills its own face.
            RECT client;
            GetClientRect(window, &client);
            FillRect(reinterpret_cast<HDC>(wParam), &client, GetSysColorBrush(COLOR_BTNFACE));
            return 1;
        }
        case WM_NCDESTROY:
            // The last message the window gets: the property is removed here, but original was
            // read beforehand and can still serve the call below.
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
            RemovePropA(window, OriginalProcProperty);
            break;
        default: break;
    }
    return CallWindowProcA(original, window, message, wParam, lParam);
}

LRESULT TWin32Forms::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND: {
            // Enter and Escape can arrive as IDOK or IDCANCEL without a control window; the lookup
            // then finds nothing and they are ignored.
            const auto it = FControls.find(reinterpret_cast<HWND>(lParam));
            // BN_CLICKED and a notifying static's STN_CLICKED are both 0.
            if (it != FControls.end() && HIWORD(wParam) == BN_CLICKED) it->second->Click();
            return 0;
        }
        case WM_CTLCOLORSTATIC: {
            const auto it = FControls.find(reinterpret_cast<HWND>(lParam));
            auto* panel = it == FControls.end() ? nullptr : dynamic_cast<TPanel*>(it->second);
            if (!panel) break;
            const COLORREF color = GdiColor(panel->Color());
            auto& brush = FBrushes[panel];
            // A new entry starts as colour 0 with no brush. Comparing colours alone would take a
            // black panel, also 0, as already served.
            if (!brush.second || brush.first != color) {
                if (brush.second) DeleteObject(brush.second);
                brush = {color, CreateSolidBrush(color)};
            }
            SetBkColor(reinterpret_cast<HDC>(wParam), color);
            // The system paints with this brush after the return, so it stays in FBrushes until
            // the colour changes or the windows are forgotten.
            return reinterpret_cast<LRESULT>(brush.second);
        }
        case WM_ERASEBKGND: return 1;  // the painting covers the whole client area
        case WM_PAINT: Paint(); return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            // The halves are signed: 0xFFFF is -1, not 65535.
            const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
            if (TImage* image = ImageAt(x, y)) {
                const TMouseButton button = message == WM_LBUTTONDOWN   ? TMouseButton::mbLeft
                                            : message == WM_RBUTTONDOWN ? TMouseButton::mbRight
                                                                        : TMouseButton::mbMiddle;
                // The image gets coordinates relative to its own corner: a press at (30, 40) on an
                // image at (10, 15) arrives as (20, 25).
                image->MouseDown(button, x - image->Bounds().Left, y - image->Bounds().Top);
            }
            return 0;
        }
        case WM_SETCURSOR:
            // Child windows pass this message up to their parent, so wParam is checked to leave
            // their cursors alone.
            if (reinterpret_cast<HWND>(wParam) == FWindow && LOWORD(lParam) == HTCLIENT) {
                POINT at;
                GetCursorPos(&at);
                ScreenToClient(FWindow, &at);
                const TImage* image = ImageAt(at.x, at.y);
                SetCursor(LoadCursor(nullptr, image && image->Cursor == TCursor::crCross ? IDC_CROSS : IDC_ARROW));
                return TRUE;
            }
            break;
        case WM_CLOSE:
            if (FForm) FForm->Close();
            // Sends WM_DESTROY before it returns, so FWindow is null afterwards.
            DestroyWindow(FWindow);
            return 0;
        case WM_DESTROY:
            FWindow = nullptr;
            FWindows.clear();
            FControls.clear();
            // Makes GetMessageA return 0, which ends the loop in Run. Font and brushes are left
            // for ForgetWindows, as the child windows still exist at this point.
            PostQuitMessage(0);
            return 0;
        default: break;
    }
    return DefWindowProcA(FWindow, message, wParam, lParam);
}

LRESULT CALLBACK TWin32Forms::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // This message carries the pointer passed to CreateWindowExA. Storing it here sets FWindow
    // before that call returns, so Handle can already rely on it.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        auto* self = static_cast<TWin32Forms*>(create->lpCreateParams);
        SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        self->FWindow = window;
    }
    auto* self = reinterpret_cast<TWin32Forms*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    // Covers messages that come before WM_NCCREATE and those after WM_DESTROY has cleared FWindow.
    if (!self || self->FWindow != window) return DefWindowProcA(window, message, wParam, lParam);
    return self->Handle(message, wParam, lParam);
}

// Blocks until the form is closed or the application terminates, then releases the windows and
// drawing objects. Without a form, or once terminated, it does nothing.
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
    windowClass.hIcon = LoadIconA(instance, ZandrelIconResource);
    if (!windowClass.hIcon) windowClass.hIcon = LoadIcon(nullptr, IDI_APPLICATION);
    RegisterClassA(&windowClass);

    RECT frame = {0, 0, mainForm->ClientWidth, mainForm->ClientHeight};
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    // Turns the wanted client size into the outer size. Left and top become negative, so the size
    // is taken from the differences.
    AdjustWindowRect(&frame, style, FALSE);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    RECT desktop;
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0))
        desktop = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // Centres the window in the work area: 1920 wide with a window of 800 gives an offset of 560.
    const int left = desktop.left + (desktop.right - desktop.left - width) / 2;
    const int top = desktop.top + (desktop.bottom - desktop.top - height) / 2;
    FFont =
        CreateFontA(mainForm->FontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, mainForm->FontName.c_str());
    CreateWindowExA(WS_EX_CONTROLPARENT, ZandrelWindowClass, mainForm->Caption().c_str(), style, left, top, width,
                    height, nullptr, nullptr, instance, this);
    // The return value is not needed, because WindowProc has already stored the window.
    if (!FWindow) {
        ForgetWindows();
        FForm = nullptr;
        return;
    }
    CreateControls(*mainForm, FWindow);
    const bool minimized = mainForm->WindowState() == TWindowState::wsMinimized;
    ShowWindow(FWindow, minimized ? SW_SHOWMINNOACTIVE : SW_SHOWNORMAL);
    if (!minimized) {
        // As a dialog would: the first control that takes the keyboard has it.
        if (HWND first = GetNextDlgTabItem(FWindow, nullptr, FALSE)) SetFocus(first);
    }

    MSG message;
    // The comparison with 0 also ends the loop on -1, which GetMessageA returns for an error.
    while (!application.Terminated() && GetMessageA(&message, nullptr, 0, 0) > 0) {
        // Tab, the arrow keys and the space bar move between and press the controls.
        if (FWindow && IsDialogMessageA(FWindow, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    // Still set only if the application terminated without the window being closed.
    if (FWindow) DestroyWindow(FWindow);
    ForgetWindows();
    FForm = nullptr;
}

}  // namespace zandrel
