// Zandrel.exe's window under Wine, driven from outside as a user would: its controls are pressed with
// their own messages, the picture is clicked with mouse messages, the file dialogs and boxes are
// found, read and answered. What the window shows is read back from the screen.
#include <windows.h>
#include <gtest/gtest.h>

#include <commdlg.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frames/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Streams.h"
#include "platform/win32/FormsWin32.h"
#include "tests/TempFolder.h"
#include "tests/converter/ConverterFixtures.h"
#include "tests/win32/WindowScreenshot.h"

namespace zandrel {

namespace {

std::filesystem::path ProgramFolder() {
    char path[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(path).parent_path();
}

std::string ProgramPath() { return (ProgramFolder() / "Zandrel.exe").string(); }

// Polls until the condition holds; false when the limit passes first.
bool WaitUntil(const std::function<bool()>& condition, int limitMs = 15000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    return true;
}

// What the screen shows once the program has drawn it: another process paints on its own time, so
// a pixel is read again until it is the colour wanted or the time is up; gives the last colour read.
TColor ShownColour(const std::function<TColor()>& read, TColor wanted, int limitMs = 5000) {
    TColor seen = read();
    WaitUntil(
        [&] {
            seen = read();
            return seen == wanted;
        },
        limitMs);
    return seen;
}

std::string TextOf(HWND window) {
    char text[2048] = {};
    GetWindowTextA(window, text, sizeof text);  // marshalled across processes
    return text;
}

std::string ClassOf(HWND window) {
    char name[64] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

std::vector<HWND> ChildrenOf(HWND parent) {
    std::vector<HWND> found;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) found.push_back(child);
    return found;
}

// The direct child of parent with this class (case ignored) and text.
HWND Child(HWND parent, const std::string& className, const std::string& text) {
    for (HWND child : ChildrenOf(parent))
        if (_stricmp(ClassOf(child).c_str(), className.c_str()) == 0 && TextOf(child) == text) return child;
    return nullptr;
}

RECT BoundsInParent(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

TColor ColorOf(COLORREF c) { return static_cast<TColor>(c) & 0xFFFFFF; }

struct TTopSearch {
    DWORD ProcessId;
    std::string ClassName;
    std::vector<HWND> Found;
};

BOOL CALLBACK CollectTop(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<TTopSearch*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->ProcessId && ClassOf(window) == search->ClassName && IsWindowVisible(window))
        search->Found.push_back(window);
    return TRUE;
}

// The picture of a sample: four quadrants; the bottom-left one gives the automatic transparent colour.
TColor Quadrants(int x, int y) {
    if (y < 15) return x < 20 ? RGBColor(255, 0, 0) : RGBColor(0, 255, 0);
    return x < 20 ? RGBColor(0, 0, 255) : RGBColor(255, 255, 0);
}

// The client positions of the window's images and of one opaque logo pixel.
constexpr POINT ImageAt = {98, 6};
constexpr POINT LogoPixel = {111 + 10, 61 + 50};  // on the logo's dark badge
constexpr TColor LogoBadge = RGBColor(0, 0, 128);

// One run of Zandrel.exe and its window.
class TZandrelWindow {
public:
    explicit TZandrelWindow(const std::string& workingDir) {
        SetWorkingDirSetting(workingDir);
        std::string command = "\"";
        command += ProgramPath();
        command += "\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &FProcess)) {
            ADD_FAILURE() << "cannot start " << command;
            return;
        }
        WaitUntil([&] {
            TTopSearch search{FProcess.dwProcessId, ZandrelWindowClass, {}};
            EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&search));
            if (!search.Found.empty()) Main = search.Found[0];
            return Main != nullptr;
        });
        if (!Main) ADD_FAILURE() << "the window did not show";
        if (Main) {
            Group = Child(Main, "Button", " GIF Options ");
            Settle();
        }
    }
    ~TZandrelWindow() {
        if (!FProcess.hProcess) return;
        if (WaitForSingleObject(FProcess.hProcess, 0) == WAIT_TIMEOUT) {
            TerminateProcess(FProcess.hProcess, 99);
            WaitForSingleObject(FProcess.hProcess, 5000);
        }
        CloseHandle(FProcess.hThread);
        CloseHandle(FProcess.hProcess);
    }

    static void SetWorkingDirSetting(const std::string& value) {
        HKEY key;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "software\\Orvenna\\Zandrel", 0, nullptr, 0, KEY_ALL_ACCESS,
                                  nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(key, "sWorkingDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(key);
    }
    static std::string WorkingDirSetting() {
        char data[MAX_PATH * 2] = {};
        DWORD size = sizeof data;
        HKEY key;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, "software\\Orvenna\\Zandrel", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return "";
        RegQueryValueExA(key, "sWorkingDir", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
        RegCloseKey(key);
        return data;
    }

    HWND Button(const std::string& text) const { return Child(Main, "Button", text); }
    HWND InGroup(const std::string& className, const std::string& text) const { return Child(Group, className, text); }
    HWND Transparent() const { return InGroup("Button", "Transparent"); }
    HWND Swatch() const { return InGroup("Static", ""); }
    HWND SwatchLabel() const { return InGroup("Static", "Tr. color:"); }
    std::string Caption() const { return TextOf(Main); }
    bool Checked(HWND box) const { return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

    // Lets the program handle everything sent so far and paint.
    void Settle() const {
        SendMessageTimeoutA(Main, WM_NULL, 0, 0, SMTO_BLOCK, 5000, nullptr);
        RedrawWindow(Main, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        SendMessageTimeoutA(Main, WM_NULL, 0, 0, SMTO_BLOCK, 5000, nullptr);
    }
    // Presses a control; posted, since the press may open a modal dialog.
    void Press(HWND control) const { PostMessageA(control, BM_CLICK, 0, 0); }
    void PressAndSettle(HWND control) const {
        SendMessageTimeoutA(control, BM_CLICK, 0, 0, SMTO_BLOCK, 5000, nullptr);
        Settle();
    }
    // A left click at x, y of the picture area. Sent, not posted: a message sent to settle the
    // window would be handled before posted ones, so the click could still be queued after it.
    void ClickPicture(int x, int y) const {
        const LPARAM at = MAKELPARAM(ImageAt.x + x, ImageAt.y + y);
        SendMessageTimeoutA(Main, WM_LBUTTONDOWN, MK_LBUTTON, at, SMTO_BLOCK, 5000, nullptr);
        SendMessageTimeoutA(Main, WM_LBUTTONUP, 0, at, SMTO_BLOCK, 5000, nullptr);
        Settle();
    }

    // The colour shown at a client point of a window, as the screen has it.
    static TColor ScreenPixel(HWND window, POINT at) {
        ClientToScreen(window, &at);
        HDC screen = GetDC(nullptr);
        const COLORREF c = GetPixel(screen, at.x, at.y);
        ReleaseDC(nullptr, screen);
        return ColorOf(c);
    }
    TColor ClientPixel(POINT at) const { return ScreenPixel(Main, at); }
    TColor SwatchColor() const {
        RECT r;
        GetClientRect(Swatch(), &r);
        return ScreenPixel(Swatch(), {r.right / 2, r.bottom / 2});
    }
    // The swatch's colour once it shows the one wanted (or whatever it shows after 5 s): the
    // repaint reaches the screen after the program has taken the colour.
    TColor ShownSwatch(TColor wanted) const {
        return ShownColour([this] { return SwatchColor(); }, wanted);
    }

    // The next dialog or box the program opens.
    HWND WaitForDialog(int limitMs = 20000) const {
        HWND dialog = nullptr;
        WaitUntil(
            [&] {
                TTopSearch search{FProcess.dwProcessId, "#32770", {}};
                EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&search));
                for (HWND found : search.Found)
                    if (found != FLastDialog) dialog = found;
                return dialog != nullptr;
            },
            limitMs);
        if (dialog) FLastDialog = dialog;
        return dialog;
    }
    bool WaitDialogGone(HWND dialog) const {
        return WaitUntil([&] { return !IsWindow(dialog); });
    }

    bool Ended(int limitMs = 20000) const { return WaitForSingleObject(FProcess.hProcess, limitMs) == WAIT_OBJECT_0; }

    HWND Main = nullptr;
    HWND Group = nullptr;

private:
    PROCESS_INFORMATION FProcess = {};
    mutable HWND FLastDialog = nullptr;
};

// ---- The file dialogs ----

constexpr int FileNameId = 0x480;  // edt1
constexpr int FileTypeId = 0x470;  // cmb1

HWND FileNameEdit(HWND dialog) {
    if (HWND edit = GetDlgItem(dialog, FileNameId)) return edit;
    // cmb13, a ComboBoxEx32 whose combo box holds the edit
    HWND combo = GetDlgItem(dialog, 0x47C);
    return combo ? reinterpret_cast<HWND>(SendMessageA(combo, WM_USER + 7, 0, 0)) : nullptr;  // CBEM_GETEDITCONTROL
}

std::vector<std::string> FileTypes(HWND dialog) {
    std::vector<std::string> types;
    HWND combo = GetDlgItem(dialog, FileTypeId);
    const LRESULT count = combo ? SendMessageA(combo, CB_GETCOUNT, 0, 0) : 0;
    for (LRESULT i = 0; i < count; ++i) {
        // The dialog's controls are Unicode windows; their text crosses processes as such.
        wchar_t text[256] = {};
        SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        char narrow[512] = {};
        WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
        types.push_back(narrow);
    }
    return types;
}

// A control's own text; a window of another process answers GetWindowText from what it was created
// with, not from what it holds now.
std::string ControlText(HWND control) {
    wchar_t text[1024] = {};
    SendMessageW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    char narrow[2048] = {};
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow, sizeof narrow, nullptr, nullptr);
    return narrow;
}

// Synthesized key presses of each character, as the keyboard would send them to the focused window.
void TypeText(const std::string& text) {
    std::vector<INPUT> keys;
    for (const char c : text) {
        INPUT key = {};
        key.type = INPUT_KEYBOARD;
        key.ki.wScan = static_cast<WORD>(static_cast<unsigned char>(c));
        key.ki.dwFlags = KEYEVENTF_UNICODE;
        keys.push_back(key);
        key.ki.dwFlags |= KEYEVENTF_KEYUP;
        keys.push_back(key);
    }
    SendInput(static_cast<UINT>(keys.size()), keys.data(), sizeof(INPUT));
}

// A control anywhere inside a window, by its identifier.
HWND Descendant(HWND window, int id) {
    for (HWND child : ChildrenOf(window)) {
        if (GetDlgCtrlID(child) == id) return child;
        if (HWND found = Descendant(child, id)) return found;
    }
    return nullptr;
}

void PressKey(WORD key) {
    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = key;
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, keys, sizeof(INPUT));
}

struct TDialogSeen {
    std::string Title, FileName;
    std::vector<std::string> Types;
};

// Reads the dialog the program opened, types name into it and presses OK (or Cancel for an empty
// name).
TDialogSeen AnswerFileDialog(const TZandrelWindow& window, const std::string& name,
                             const std::function<void(HWND)>& inspect = nullptr) {
    TDialogSeen seen;
    HWND dialog = window.WaitForDialog();
    if (!dialog) {
        ADD_FAILURE() << "no file dialog";
        return seen;
    }
    HWND edit = nullptr;
    WaitUntil([&] { return (edit = FileNameEdit(dialog)) != nullptr && IsWindowVisible(edit); }, 5000);
    if (!edit) {
        std::string seenChildren;
        for (HWND child : ChildrenOf(dialog))
            seenChildren += ClassOf(child) + " " + std::to_string(GetDlgCtrlID(child)) + " '" + TextOf(child) + "'\n";
        ADD_FAILURE() << "the file dialog has no file name box: " << TextOf(dialog) << "\n" << seenChildren;
        return seen;
    }
    // The dialog fills its boxes while it starts; what it proposes is there once it is idle.
    SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_BLOCK, 5000, nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_BLOCK, 5000, nullptr);
    seen.Title = TextOf(dialog);
    // Every file dialog, the open dialog widened by its preview too, opens wholly on the screen.
    RECT bounds = {}, area = {};
    GetWindowRect(dialog, &bounds);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    EXPECT_TRUE(bounds.left >= area.left && bounds.top >= area.top && bounds.right <= area.right &&
                bounds.bottom <= area.bottom)
        << seen.Title << " at " << bounds.left << "," << bounds.top << " to " << bounds.right << "," << bounds.bottom
        << " on a work area to " << area.right << "," << area.bottom;
    seen.FileName = ControlText(edit);
    seen.Types = FileTypes(dialog);
    if (inspect) inspect(dialog);
    const int button = name.empty() ? IDCANCEL : IDOK;
    if (!name.empty()) {
        // Typed as a user would: the box takes the keys once the dialog is in front with it focused.
        SetForegroundWindow(dialog);
        PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(edit), TRUE);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_BLOCK, 5000, nullptr);
        TypeText(name);
        EXPECT_TRUE(WaitUntil([&] { return ControlText(edit) == name; }, 5000))
            << "the name did not take: " << ControlText(edit);
    }
    if (name.empty()) {
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
    } else {
        PressKey(VK_RETURN);
    }
    EXPECT_TRUE(window.WaitDialogGone(dialog)) << "the dialog did not close";
    window.Settle();
    return seen;
}

// The text of a message box, which is then answered with OK.
std::string AnswerBox(const TZandrelWindow& window) {
    HWND box = window.WaitForDialog();
    if (!box) {
        ADD_FAILURE() << "no box";
        return "";
    }
    char text[2048] = {};
    WaitUntil([&] { return GetDlgItemTextA(box, 0xFFFF, text, sizeof text) > 0; }, 5000);
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, IDOK)));
    EXPECT_TRUE(window.WaitDialogGone(box));
    window.Settle();
    return text;
}

void SaveScreenshot(HWND window, const std::filesystem::path& file) { CaptureWindow(window).SaveAsBmp(file); }

class ZandrelWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a window manager, Wine draws the window frames itself when asked to.
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\X11 Driver", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr) == ERROR_SUCCESS) {
            RegSetValueExA(key, "Decorated", 0, REG_SZ, reinterpret_cast<const BYTE*>("N"), 2);
            RegCloseKey(key);
        }
        Dir = Folder.Path() + "\\";
        WriteFile(Folder.Path("cat.bmp"), MakeBmp24(40, 30, Quadrants));
        Face = ColorOf(GetSysColor(COLOR_BTNFACE));
    }

    // Its path is in the window captions that the screenshots show: a short one that names no user,
    // as a folder of pictures on a Windows machine would be.
    TTempFolder Folder{std::filesystem::path("C:\\Pictures")};
    std::string Dir;
    TColor Face = 0;
};

TEST_F(ZandrelWindow, StartsWithItsControlsInPlaceAndTheLogoShown) {
    TZandrelWindow window(Dir);
    ASSERT_NE(window.Main, nullptr);
    ASSERT_NE(window.Group, nullptr);
    EXPECT_EQ(window.Caption(), "Zandrel 2.3");
    RECT client, frame, desktop;
    GetClientRect(window.Main, &client);
    EXPECT_EQ(client.right, 393);
    EXPECT_EQ(client.bottom, 241);
    GetWindowRect(window.Main, &frame);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0);
    EXPECT_LE(std::abs((frame.left + frame.right) - (desktop.left + desktop.right)), 2) << "centred across";
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (desktop.top + desktop.bottom)), 2) << "centred down";
    // The window as it first shows, for the README: taken once the logo is painted.
    EXPECT_TRUE(WaitUntil([&] { return window.ClientPixel(LogoPixel) == LogoBadge; }, 5000));
    SaveScreenshot(window.Main, ProgramFolder().parent_path() / "artifacts" / "window-empty.bmp");

    const struct {
        HWND Parent;
        const char* Class;
        const char* Text;
        RECT Bounds;
        bool Visible, Enabled;
    } controls[] = {
        {window.Main, "Button", "Load BMP", {5, 5, 85, 34}, true, true},
        {window.Main, "Button", "Load GIF", {5, 39, 85, 68}, true, true},
        {window.Main, "Button", "Save BMP", {5, 89, 85, 118}, true, false},
        {window.Main, "Button", "Save GIF", {5, 122, 85, 151}, true, false},
        {window.Main, "Button", " GIF Options ", {2, 153, 95, 237}, true, true},
        {window.Group, "Button", "Transparent", {5, 16, 89, 33}, true, true},
        {window.Group, "Static", "Tr. color:", {7, 44, 49, 57}, false, true},
        {window.Group, "Static", "", {61, 37, 81, 57}, false, true},
        {window.Group, "Button", "Interlaced", {6, 63, 83, 80}, true, true},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.Text);
        HWND control = Child(c.Parent, c.Class, c.Text);
        ASSERT_NE(control, nullptr);
        const RECT b = BoundsInParent(control);
        EXPECT_EQ(b.left, c.Bounds.left);
        EXPECT_EQ(b.top, c.Bounds.top);
        if (std::string(c.Text) == "Tr. color:") {
            EXPECT_GE(b.right, c.Bounds.right) << "a label grows to show its whole text";
        } else {
            EXPECT_EQ(b.right, c.Bounds.right);
        }
        EXPECT_EQ(b.bottom, c.Bounds.bottom);
        EXPECT_EQ(static_cast<bool>(IsWindowVisible(control)), c.Visible);
        EXPECT_EQ(static_cast<bool>(IsWindowEnabled(control)), c.Enabled);
        if (std::string(c.Class) == "Button") {
            EXPECT_EQ(SendMessageA(control, BM_GETCHECK, 0, 0), BST_UNCHECKED);
        }
    }

    // Tab goes through the controls that take the keyboard, the disabled save buttons skipped.
    std::vector<std::string> order;
    HWND at = window.Button("Load BMP");
    for (int i = 0; i < 6 && at; ++i) {
        order.push_back(TextOf(at));
        at = GetNextDlgTabItem(window.Main, at, FALSE);
    }
    EXPECT_EQ(order,
              (std::vector<std::string>{"Load BMP", "Load GIF", "Transparent", "Interlaced", "Load BMP", "Load GIF"}));
    // Pressing Tab where the program reads its keys moves the focus the same way.
    GUITHREADINFO gui = {};
    gui.cbSize = sizeof gui;
    const DWORD thread = GetWindowThreadProcessId(window.Main, nullptr);
    ASSERT_TRUE(GetGUIThreadInfo(thread, &gui));
    EXPECT_EQ(gui.hwndFocus, window.Button("Load BMP")) << "the first control has the keyboard";
    // A key must be posted, as input is; a message sent to settle the window may be handled first, so
    // the focus is watched until it moves.
    PostMessageA(gui.hwndFocus, WM_KEYDOWN, VK_TAB, 0);
    WaitUntil([&] { return GetGUIThreadInfo(thread, &gui) && gui.hwndFocus == window.Button("Load GIF"); });
    ASSERT_TRUE(GetGUIThreadInfo(thread, &gui));
    EXPECT_EQ(gui.hwndFocus, window.Button("Load GIF"));

    // The pointer changes over the picture area, which lies above the logo (cursor handles are the
    // program's own, so only the change can be seen from here). The move reaches the window's thread
    // as input, after any message sent to it, so the shape is watched until it is what we wait for.
    auto cursorNow = [] {
        CURSORINFO info = {};
        info.cbSize = sizeof info;
        GetCursorInfo(&info);
        return info.hCursor;
    };
    auto moveTo = [&](POINT at) {
        ClientToScreen(window.Main, &at);
        SetCursorPos(at.x, at.y);
    };
    // Waits until `done` holds of the shape, for at most five seconds; gives the last shape seen.
    auto watch = [&](auto done) {
        HCURSOR seen = cursorNow();
        for (int i = 0; i < 250 && !done(seen); ++i) {
            window.Settle();
            Sleep(20);
            seen = cursorNow();
        }
        return seen;
    };
    // A shape that stays the same for a quarter of a second.
    auto steady = [&] {
        HCURSOR last = cursorNow();
        int same = 0;
        return watch([&](HCURSOR seen) {
            same = seen == last ? same + 1 : 0;
            last = seen;
            return same >= 12;
        });
    };
    moveTo({92, 100});
    const HCURSOR overFace = steady();
    moveTo({ImageAt.x + 100, ImageAt.y + 100});
    const HCURSOR overPicture = watch([&](HCURSOR seen) { return seen != overFace; });
    EXPECT_NE(overPicture, overFace);
    moveTo({ImageAt.x + 5, ImageAt.y + 5});
    EXPECT_EQ(steady(), overPicture);
    moveTo({95, 20});
    EXPECT_EQ(watch([&](HCURSOR seen) { return seen == overFace; }), overFace);

    // The logo: its badge shows, its transparent corner lets the window's face through.
    EXPECT_EQ(window.ClientPixel(LogoPixel), LogoBadge);
    EXPECT_EQ(window.ClientPixel({111, 61}), Face);
    EXPECT_EQ(window.ClientPixel({95, 20}), Face);

    PostMessageA(window.Main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(window.Ended());
}

TEST_F(ZandrelWindow, TransparentShowsTheSwatchAndItsLabelAndTheSwatchExplainsItself) {
    TZandrelWindow window(Dir);
    ASSERT_NE(window.Main, nullptr);
    HWND transparent = window.Transparent();
    ASSERT_NE(transparent, nullptr);
    for (bool checked : {true, false, true}) {
        window.PressAndSettle(transparent);
        EXPECT_EQ(window.Checked(transparent), checked);
        EXPECT_EQ(static_cast<bool>(IsWindowVisible(window.Swatch())), checked);
        EXPECT_EQ(static_cast<bool>(IsWindowVisible(window.SwatchLabel())), checked);
    }
    EXPECT_EQ(window.ShownSwatch(RGBColor(192, 192, 192)), RGBColor(192, 192, 192))
        << "the swatch starts in the classic button face";

    PostMessageA(window.Swatch(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    PostMessageA(window.Swatch(), WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_EQ(AnswerBox(window), "Click the image to select transparent color!");

    // Before anything is loaded a click on the picture area picks nothing.
    window.ClickPicture(150, 80);
    EXPECT_EQ(window.ShownSwatch(RGBColor(192, 192, 192)), RGBColor(192, 192, 192));
    EXPECT_TRUE(window.Checked(transparent));
    PostMessageA(window.Main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(window.Ended());
}

TEST_F(ZandrelWindow, LoadsSavesAndPicksTheTransparentColourThroughItsDialogs) {
    const std::string outDir = Folder.Path("out");
    std::filesystem::create_directories(outDir);
    TZandrelWindow window(Dir);
    ASSERT_NE(window.Main, nullptr);

    // Cancel changes nothing.
    window.Press(window.Button("Load BMP"));
    AnswerFileDialog(window, "");
    EXPECT_EQ(window.Caption(), "Zandrel 2.3");

    // A bare name: the dialog starts in the working folder. (Wine's open dialog wants a file that
    // exists as typed before it adds the default extension, so the open dialogs get whole names.)
    window.Press(window.Button("Load BMP"));
    TDialogSeen seen = AnswerFileDialog(window, "cat.bmp");
    EXPECT_EQ(seen.FileName, "");
    EXPECT_EQ(seen.Types, (std::vector<std::string>{"Bitmaps (*.bmp)", "All Files (*.*)"}));
    const std::string cat = Dir + "cat.bmp";
    ASSERT_TRUE(WaitUntil([&] { return window.Caption() == cat + " - Zandrel 2.3"; })) << window.Caption();
    window.Settle();
    EXPECT_TRUE(IsWindowEnabled(window.Button("Save BMP")));
    EXPECT_TRUE(IsWindowEnabled(window.Button("Save GIF")));
    EXPECT_FALSE(window.Checked(window.Transparent()));
    // The picture is shown the right way up at the image's place, and the logo is gone.
    auto pixel = [&](POINT at) { return [&window, at] { return window.ClientPixel(at); }; };
    EXPECT_EQ(ShownColour(pixel({ImageAt.x + 2, ImageAt.y + 2}), RGBColor(255, 0, 0)), RGBColor(255, 0, 0));
    EXPECT_EQ(ShownColour(pixel({ImageAt.x + 37, ImageAt.y + 27}), RGBColor(255, 255, 0)), RGBColor(255, 255, 0));
    EXPECT_EQ(ShownColour(pixel(LogoPixel), Face), Face);

    // The swatch starts with the bottom-left colour; a click on the picture picks another.
    window.PressAndSettle(window.Transparent());
    EXPECT_EQ(window.ShownSwatch(RGBColor(0, 0, 255)), RGBColor(0, 0, 255));
    window.ClickPicture(30, 5);
    EXPECT_EQ(window.ShownSwatch(RGBColor(0, 255, 0)), RGBColor(0, 255, 0));
    EXPECT_TRUE(window.Checked(window.Transparent())) << "picking a colour leaves the option alone";
    window.ClickPicture(200, 150);  // the image area beyond the picture: no pixel there
    EXPECT_EQ(window.ShownSwatch(RGBColor(0, 255, 0)), RGBColor(0, 255, 0));

    // Save GIF proposes the loaded name with ".gif"; a bare name goes to the working folder with "gif".
    window.Press(window.Button("Save GIF"));
    seen = AnswerFileDialog(window, "saved");
    EXPECT_EQ(seen.FileName, "cat.gif");
    EXPECT_EQ(seen.Types, (std::vector<std::string>{"GIF Image (*.gif)", "All Files (*.*)"}));
    const std::string gif = Dir + "saved.gif";
    ASSERT_TRUE(WaitUntil([&] { return window.Caption() == "GIF " + gif + " Saved.  Zandrel 2.3"; }))
        << window.Caption();
    {
        TGIFImage document;
        document.LoadFromFile(gif);
        ASSERT_EQ(document.Images().Count(), 1);
        const TGIFSubImage* frame = document.Images().Frame(0);
        ASSERT_TRUE(frame->ControlExtension() && frame->ControlExtension()->TransparencyFlag());
        EXPECT_EQ(frame->ControlExtension()->TransparentRGB() & 0xFFFFFF, RGBColor(0, 255, 0));
        EXPECT_FALSE(frame->Interlaced());
    }

    // Save BMP, into another folder, proposes the loaded name with ".bmp".
    window.Press(window.Button("Save BMP"));
    seen = AnswerFileDialog(window, outDir + "\\copy");
    EXPECT_EQ(seen.FileName, "cat.bmp");
    EXPECT_EQ(seen.Types, (std::vector<std::string>{"Bitmaps (*.bmp)", "All Files (*.*)"}));
    const std::string copy = outDir + "\\copy.bmp";
    ASSERT_TRUE(WaitUntil([&] { return window.Caption() == "BMP " + copy + " Saved.  Zandrel 2.3"; }))
        << window.Caption();
    {
        TBitmap saved;
        saved.LoadFromFile(copy);
        EXPECT_EQ(saved.Width(), 40);
        EXPECT_EQ(saved.GetPixel(39, 29) & 0xFFFFFF, RGBColor(255, 255, 0));
    }

    // Load GIF starts where the last save went; the full name of the GIF saved before loads it.
    // Its preview pane shows the file picked in the list, loaded through the GIF reader.
    std::filesystem::copy_file(gif, outDir + "\\again.gif");
    window.Press(window.Button("Load GIF"));
    std::string previewSize;
    TColor previewPixel = clNone;
    seen = AnswerFileDialog(window, gif, [&](HWND dialog) {
        HWND size = Descendant(dialog, 1201), picture = Descendant(dialog, 1200);
        HWND list = FindWindowExA(FindWindowExA(dialog, nullptr, "SHELLDLL_DefView", nullptr), nullptr, "SysListView32",
                                  nullptr);
        ASSERT_NE(size, nullptr);
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(ControlText(size), "(None)");
        // The pane widens the dialog; all of it is on the screen from the left edge.
        SetWindowPos(dialog, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        SetForegroundWindow(dialog);
        PostMessageA(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(list), TRUE);
        SendMessageTimeoutA(dialog, WM_NULL, 0, 0, SMTO_BLOCK, 5000, nullptr);
        PressKey(VK_HOME);
        WaitUntil([&] { return ControlText(size) != "(None)"; }, 5000);
        previewSize = ControlText(size);
        // The 40 x 30 picture is centred in the pane: its top-left quarter is red.
        previewPixel = ShownColour(
            [&] {
                RedrawWindow(picture, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
                RECT r;
                GetClientRect(picture, &r);
                return TZandrelWindow::ScreenPixel(picture, {r.right / 2 - 10, r.bottom / 2 - 7});
            },
            RGBColor(255, 0, 0));
    });
    EXPECT_EQ(previewSize, "(40 x 30)");
    EXPECT_EQ(previewPixel, RGBColor(255, 0, 0));
    EXPECT_EQ(seen.Types, (std::vector<std::string>{"GIF Image (*.gif)", "All Files (*.*)"}));
    ASSERT_TRUE(WaitUntil([&] { return window.Caption() == "Zandrel 2.3   " + gif; })) << window.Caption();
    window.Settle();
    EXPECT_TRUE(window.Checked(window.Transparent()));
    EXPECT_TRUE(IsWindowVisible(window.Swatch()));
    EXPECT_EQ(window.ShownSwatch(RGBColor(0, 255, 0)), RGBColor(0, 255, 0));
    EXPECT_EQ(ShownColour(pixel({ImageAt.x + 2, ImageAt.y + 2}), RGBColor(255, 0, 0)), RGBColor(255, 0, 0));
    SaveScreenshot(window.Main, ProgramFolder().parent_path() / "artifacts" / "window.bmp");

    // Closing writes back the folder of the last file loaded or saved.
    TZandrelWindow::SetWorkingDirSetting("unchanged");
    PostMessageA(window.Main, WM_CLOSE, 0, 0);
    ASSERT_TRUE(window.Ended());
    EXPECT_EQ(TZandrelWindow::WorkingDirSetting(), Dir);
}

TEST_F(ZandrelWindow, AFailedLoadShowsTheErrorBoxAndTheWindowStaysUsable) {
    WriteFile(Folder.Path("bad.gif"), {'n', 'o', 't', ' ', 'a', ' ', 'G', 'I', 'F'});
    TZandrelWindow window(Dir);
    ASSERT_NE(window.Main, nullptr);
    window.Press(window.Button("Load GIF"));
    AnswerFileDialog(window, "bad.gif");
    const std::string error = AnswerBox(window);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.back(), '.') << error;
    EXPECT_EQ(window.Caption(), "Zandrel 2.3");
    EXPECT_FALSE(IsWindowEnabled(window.Button("Save GIF")));

    window.Press(window.Button("Load BMP"));
    AnswerFileDialog(window, "cat.bmp");
    EXPECT_TRUE(WaitUntil([&] { return window.Caption() == Dir + "cat.bmp - Zandrel 2.3"; })) << window.Caption();
    PostMessageA(window.Main, WM_CLOSE, 0, 0);
    EXPECT_TRUE(window.Ended());
}

// The program's resources: its own icon and a logo our GIF reader reads.
TEST(ZandrelResources, TheIconIs32By32With16ColoursAndTheLogoATransparentFourColourGif) {
    HMODULE program = LoadLibraryExA(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    HRSRC group = FindResourceA(program, ZandrelIconResource, MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    ASSERT_NE(group, nullptr);
    const auto* directory = static_cast<const uint8_t*>(LockResource(LoadResource(program, group)));
    ASSERT_GE(SizeofResource(program, group), 20u);
    EXPECT_EQ(directory[4], 1) << "one picture";
    EXPECT_EQ(directory[6], 32);
    EXPECT_EQ(directory[7], 32);
    EXPECT_EQ(directory[8], 16) << "colours";

    HRSRC logo = FindResourceA(program, "LOGO", MAKEINTRESOURCEA(10));  // RT_RCDATA
    ASSERT_NE(logo, nullptr);
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(program, logo)));
    TMemoryStream stream(std::vector<uint8_t>(bytes, bytes + SizeofResource(program, logo)));
    TGIFImage document;
    document.LoadFromStream(stream);
    EXPECT_EQ(document.Width(), 263);
    EXPECT_EQ(document.Height(), 103);
    EXPECT_EQ(document.GlobalColorTable().EntryCount(), 4);
    EXPECT_TRUE(document.IsTransparent());
    FreeLibrary(program);
}

}  // namespace

}  // namespace zandrel
