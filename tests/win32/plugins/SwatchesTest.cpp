// Colour swatches, read back from the screen, and the colour dialog answered by a second thread.
#include "tests/win32/plugins/CtlBridge.h"

#include <colordlg.h>

#include <atomic>
#include <optional>
#include <thread>

#include "tools/plughost/StackCall.h"

namespace zandrel {

namespace ctlbridgetest {
namespace {

class SwatchesTest : public CtlBridgeTest {
protected:
    // PixelAt reads the real screen, so the window has to be in front: a window lying over it
    // would give its own colours.
    HWND FrontWindow() {
        HWND window = NewWindow("0|0|300|200|Swatches");
        SetForegroundWindow(window);
        Drain();
        return window;
    }
    // The colour the screen shows at a point of a control's client area.
    static COLORREF PixelAt(HWND control, int x, int y) {
        // UpdateWindow paints at once whatever is waiting to be painted. The parent goes first and
        // the control after it, so both are up to date when the pixel is read.
        UpdateWindow(GetParent(control));
        UpdateWindow(control);
        POINT at = {x, y};
        ClientToScreen(control, &at);
        // This is the device context of the whole screen, which is why the point was turned into
        // screen coordinates.
        HDC screen = GetDC(nullptr);
        const COLORREF colour = GetPixel(screen, at.x, at.y);
        ReleaseDC(nullptr, screen);
        return colour;
    }
};

// The three swatches stand 50 pixels apart and are 40 wide, so they do not overlap and each pixel
// read belongs to one of them.
TEST_F(SwatchesTest, SquareOfTheColourFivePixelsInsideTheButton) {
    HWND window = FrontWindow();
    struct Case {
        const char* fields;
        // The third field is a COLORREF in decimal, with red in the lowest byte: 255 is red, 65280
        // (255 * 256) is green and 16711680 (255 * 65536) is blue.
        COLORREF colour;
    } cases[] = {{"10|10|255", RGB(255, 0, 0)}, {"60|10|16711680", RGB(0, 0, 255)}, {"110|10|65280", RGB(0, 255, 0)}};
    std::vector<HWND> swatches;
    for (const Case& c : cases) {
        const long id = Id(Blend_(c.fields));
        ASSERT_GT(id, 0);
        HWND swatch = ControlWindow(window, id);
        EXPECT_STRCASEEQ(ClassOf(swatch).c_str(), "Button");
        EXPECT_EQ(Style(swatch), 0x50010000);
        EXPECT_EQ(WindowText(swatch), "");
        RECT client;
        GetClientRect(swatch, &client);
        EXPECT_EQ(client.right, 40);
        EXPECT_EQ(client.bottom, 40);
        EXPECT_EQ(Text(GetState_(Number(id).c_str())), "0");
        swatches.push_back(swatch);
    }
    Drain();
    for (size_t i = 0; i < swatches.size(); ++i) {
        const COLORREF colour = cases[i].colour;
        // The square runs from 5 to 34 both ways, 30 pixels in a 40-pixel button. These points
        // include its corners, and the outside points lie one or two pixels beyond it, so a square
        // one pixel too large or shifted is noticed.
        for (POINT inside : {POINT{5, 5}, POINT{20, 20}, POINT{34, 34}, POINT{5, 34}})
            EXPECT_EQ(PixelAt(swatches[i], inside.x, inside.y), colour)
                << cases[i].fields << " at " << inside.x << "," << inside.y;
        for (POINT outside : {POINT{4, 4}, POINT{35, 35}, POINT{20, 3}})
            EXPECT_NE(PixelAt(swatches[i], outside.x, outside.y), colour)
                << cases[i].fields << " at " << outside.x << "," << outside.y;
    }
}

TEST_F(SwatchesTest, DisabledSwatchIsGreyedAndAHostBitmapCanBeShown) {
    HWND window = FrontWindow();
    const std::string id = Number(Id(Blend_("10|10|255")));
    HWND swatch = ControlWindow(window, std::stol(id));
    Drain();
    // Makes sure the swatch is red to begin with; without that, the check for a different colour
    // after disabling would prove nothing.
    ASSERT_EQ(PixelAt(swatch, 20, 20), RGB(255, 0, 0));
    EnableWindow(swatch, FALSE);
    Drain();
    EXPECT_NE(PixelAt(swatch, 20, 20), RGB(255, 0, 0)) << "drawn greyed";
    EnableWindow(swatch, TRUE);
    Drain();
    EXPECT_EQ(PixelAt(swatch, 20, 20), RGB(255, 0, 0));

    // A 10 by 10 bitmap of the host's, centred.
    HDC screen = GetDC(nullptr);
    // Made for the screen's device context and not the memory one: a new memory context holds a
    // monochrome bitmap, and a bitmap compatible with it would have no green.
    HBITMAP green = CreateCompatibleBitmap(screen, 10, 10);
    ReleaseDC(nullptr, screen);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, green);
    RECT all = {0, 0, 10, 10};
    HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    // A bitmap can be selected into one device context at a time, so it is taken out of this one
    // before the library has to draw it.
    SelectObject(dc, old);
    DeleteDC(dc);
    // The bitmap handle travels as decimal text, like the other values of the exports.
    SetState_(id.c_str(), Number(reinterpret_cast<intptr_t>(green)).c_str());
    Drain();
    // Centred, the bitmap starts at (40 - 10) / 2 = 15 and ends at 24. The point 14 is just
    // outside it, but inside the old square from 5 to 34, so red there would mean that the square
    // is still drawn.
    EXPECT_EQ(PixelAt(swatch, 15, 15), RGB(0, 255, 0));
    EXPECT_EQ(PixelAt(swatch, 24, 24), RGB(0, 255, 0));
    EXPECT_NE(PixelAt(swatch, 14, 14), RGB(0, 255, 0));
    EXPECT_NE(PixelAt(swatch, 14, 14), RGB(255, 0, 0)) << "the host's bitmap replaces the square";
    // Anything else as a handle shows nothing and harms nothing.
    for (const char* garbage : {"0", "12345", "-1"}) {
        SetState_(id.c_str(), garbage);
        Drain();
        EXPECT_TRUE(IsWindow(swatch));
    }
    // The bitmap belongs to the test, which deletes it itself, and does so after the window that
    // may still show it is gone.
    DestroyWindow(window);
    DeleteObject(green);

    // A click is a control event.
    HWND second = FrontWindow();
    const long clicked = Id(Blend_("10|10|0"));
    Drain();
    // Sent and not posted, so the click has been handled by the time Drain collects the events.
    // The event is searched for among the results, since others may come with it.
    SendMessageA(ControlWindow(second, clicked), BM_CLICK, 0, 0);
    const std::vector<std::string> results = Drain();
    EXPECT_NE(std::find(results.begin(), results.end(), "13100|" + Number(clicked)), results.end());
}

// What the answering thread saw of the dialog.
struct TDialogSeen {
    bool Found = false;
    std::string Red, Green, Blue;
    bool OtherWindowEnabled = true;
};

// "#32770" is the window class of the system's dialogs. Any visible dialog of this process
// matches, so the tests keep no other one open while they search.
BOOL CALLBACK IsColourDialog(HWND window, LPARAM data) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == GetCurrentProcessId() && ClassOf(window) == "#32770" && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(data) = window;
        return FALSE;
    }
    return TRUE;
}

HWND FindColourDialog() {
    HWND found = nullptr;
    EnumWindows(IsColourDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

// Answers the next colour dialog from another thread: sets red, green and blue when colour is given
// and presses OK, or presses Cancel.
std::thread AnswerDialog(TDialogSeen& seen, HWND other, std::optional<COLORREF> colour) {
    // The dialog blocks the thread that opens it, so this thread has to be started before the call
    // that shows it. It holds seen by reference: the caller must keep that object alive and join
    // the thread before reading it.
    return std::thread([&seen, other, colour] {
        HWND dialog = nullptr;
        // Looks every 50 milliseconds for up to 10 seconds, and gives up without touching seen if
        // no dialog appears.
        for (DWORD start = GetTickCount(); !dialog && GetTickCount() - start < 10000; Sleep(50))
            dialog = FindColourDialog();
        if (!dialog) return;
        Sleep(200);
        seen.Found = true;
        seen.OtherWindowEnabled = IsWindowEnabled(other) != FALSE;
        // The fields are read before they are changed, so they show the colour the dialog opened
        // with.
        seen.Red = WindowText(GetDlgItem(dialog, COLOR_RED));
        seen.Green = WindowText(GetDlgItem(dialog, COLOR_GREEN));
        seen.Blue = WindowText(GetDlgItem(dialog, COLOR_BLUE));
        if (colour) {
            SetDlgItemInt(dialog, COLOR_RED, GetRValue(*colour), FALSE);
            SetDlgItemInt(dialog, COLOR_GREEN, GetGValue(*colour), FALSE);
            SetDlgItemInt(dialog, COLOR_BLUE, GetBValue(*colour), FALSE);
            Sleep(100);
            // Posted in the form a click on the button takes, so this thread can finish without
            // waiting for the dialog to close.
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        } else {
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        }
    });
}

TEST_F(SwatchesTest, ColourDialogRecoloursOneSwatchOrLeavesItOnCancel) {
    HWND window = FrontWindow();
    const std::string first = Number(Id(Blend_("10|10|255"))), second = Number(Id(Blend_("60|10|16711680")));
    // A window of the same thread with no parent or owner, so it is disabled during the dialog
    // only if the library sees to it: a dialog by itself disables just its owner.
    HWND other = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPED | WS_VISIBLE, 500, 0, 100, 80, nullptr, nullptr,
                                 nullptr, nullptr);
    SetForegroundWindow(window);
    Drain();

    struct Case {
        const char* start;
        std::optional<COLORREF> chosen;
        // The chosen colour comes back as a decimal COLORREF: 10 + 200 * 256 + 30 * 65536 =
        // 2017290. A cancelled dialog gives "-1". The start value 65535 is 255 + 255 * 256, hence
        // red and green at 255 and blue at 0.
        const char* result;
        const char* red;
        const char* green;
        const char* blue;
    } cases[] = {
        {"-1", RGB(10, 200, 30), "2017290", "0", "0", "0"},  // -1 opens on black
        {"65535", std::nullopt, "-1", "255", "255", "0"},
    };
    // The colour the first swatch should have now. It carries over from case to case, so after the
    // cancelled dialog the swatch must still show the colour chosen in the one before.
    COLORREF shown = RGB(255, 0, 0);
    for (const Case& c : cases) {
        TDialogSeen seen;
        std::thread answer = AnswerDialog(seen, other, c.chosen);
        const char* arguments[] = {first.c_str(), c.start};
        int32_t removed = 0;
        // CallTextExport also reports how many bytes the export took off the stack: two arguments
        // of 4 bytes each make the 8 expected below.
        const std::string result =
            Text(CallTextExport(reinterpret_cast<const void*>(UpdateBlend_), arguments, 2, &removed));
        // Joined before the first check that can leave the test, because destroying a std::thread
        // that is still joinable ends the whole program.
        answer.join();
        ASSERT_TRUE(seen.Found) << c.start;
        EXPECT_EQ(removed, 8);
        EXPECT_EQ(result, c.result) << c.start;
        EXPECT_EQ(seen.Red, c.red);
        EXPECT_EQ(seen.Green, c.green);
        EXPECT_EQ(seen.Blue, c.blue);
        EXPECT_FALSE(seen.OtherWindowEnabled) << "the thread's other windows wait for the dialog";
        EXPECT_TRUE(IsWindowEnabled(other)) << "and are enabled again after it";
        EXPECT_TRUE(IsWindowEnabled(window));
        if (c.chosen) shown = *c.chosen;
        SetForegroundWindow(window);
        Drain();
        EXPECT_EQ(PixelAt(ControlWindow(window, std::stol(first)), 20, 20), shown) << c.start;
        EXPECT_EQ(PixelAt(ControlWindow(window, std::stol(second)), 20, 20), RGB(0, 0, 255))
            << "the other swatch keeps its colour";
    }

    // Custom colours added in one dialog are there in the next (the first entry always takes the
    // starting colour, so the second one is looked at): the second custom colour box, picked in
    // the next dialog, gives back the colour added. The boxes are filled column by column, so the
    // second one is below the first.
    {
        std::thread add([] {
            HWND dialog = nullptr;
            for (DWORD start = GetTickCount(); !dialog && GetTickCount() - start < 10000; Sleep(50))
                dialog = FindColourDialog();
            if (!dialog) return;
            Sleep(200);
            SetDlgItemInt(dialog, COLOR_RED, 40, FALSE);
            SetDlgItemInt(dialog, COLOR_GREEN, 50, FALSE);
            SetDlgItemInt(dialog, COLOR_BLUE, 60, FALSE);
            Sleep(100);
            // Added twice, so that the colour reaches the second box as well as the first. Sending
            // waits until each press is handled, so both are done before Cancel is posted; the
            // added colours have to outlast the cancelled dialog.
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(COLOR_ADD, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, COLOR_ADD)));
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(COLOR_ADD, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, COLOR_ADD)));
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        });
        EXPECT_EQ(Text(UpdateBlend_(first.c_str(), "0")), "-1");
        add.join();
        std::string picked;
        std::thread pick([&picked] {
            HWND dialog = nullptr;
            for (DWORD start = GetTickCount(); !dialog && GetTickCount() - start < 10000; Sleep(50))
                dialog = FindColourDialog();
            if (!dialog) return;
            Sleep(200);
            HWND boxes = GetDlgItem(dialog, COLOR_CUSTOM1);
            RECT r;
            GetWindowRect(boxes, &r);
            // The boxes stand in two rows of eight. A sixteenth of the width is the middle of the
            // first column, and three quarters of the height is the middle of the lower row.
            POINT second = {r.left + (r.right - r.left) / 16, r.top + (r.bottom - r.top) * 3 / 4};
            // Mouse messages carry client coordinates, while GetWindowRect gave screen ones. The
            // click goes to the dialog itself, so the point is turned into the dialog's
            // coordinates.
            ScreenToClient(dialog, &second);
            SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(second.x, second.y));
            SendMessageA(dialog, WM_LBUTTONUP, 0, MAKELPARAM(second.x, second.y));
            picked = "clicked";
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        });
        // The dialog opens on red, so 40 + 50 * 256 + 60 * 65536 = 3945000 can come only from the
        // box that was clicked.
        EXPECT_EQ(Text(UpdateBlend_(first.c_str(), "255")), Number(RGB(40, 50, 60)));
        pick.join();
        EXPECT_EQ(picked, "clicked");
        shown = RGB(40, 50, 60);
    }

    // An identifier that is no swatch still gets the dialog and its colour, and paints nothing.
    TDialogSeen seen;
    std::thread answer = AnswerDialog(seen, other, RGB(1, 2, 3));
    EXPECT_EQ(Text(UpdateBlend_("777", "0")), Number(RGB(1, 2, 3)));
    answer.join();
    // This window has no parent, so it does not go away with the test's main window and has to be
    // destroyed here.
    DestroyWindow(other);
}

}  // namespace
}  // namespace ctlbridgetest

}  // namespace zandrel
