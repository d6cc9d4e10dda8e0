// Event driven by real input: synthesized clicks and keys, posted messages, moved and resized
// windows. No Event call can wait for ever: Step posts a message whenever the queue is empty.
#include <algorithm>

#include "tests/win32/plugins/CtlBridge.h"

#include <commctrl.h>

namespace zandrel {

namespace ctlbridgetest {
namespace {

// Puts the cursor on the middle of the control, in the screen coordinates that GetWindowRect
// yields and SetCursorPos takes: a control spanning 120 to 220 across and 200 to 230 down is hit
// at (170, 215). The input goes to whatever window lies under that point, so the control has to be
// visible and uncovered. SendInput merely queues the press and release; nothing reacts until the
// test steps Event.
void Click(HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_MOUSE;
    input[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(2, input, sizeof(INPUT));
}

// Sends the strokes in list order, true in a pair meaning release. One SendInput call keeps other
// input from slipping in between them. A list must release every key it presses, or the key stays
// down for whatever follows. The strokes reach the focused window of the foreground thread, hence
// ActiveWindow beforehand.
void Keys(std::initializer_list<std::pair<WORD, bool>> strokes) {
    std::vector<INPUT> input;
    for (auto [key, up] : strokes) {
        INPUT i = {};
        i.type = INPUT_KEYBOARD;
        i.ki.wVk = key;
        i.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
        input.push_back(i);
    }
    SendInput(static_cast<UINT>(input.size()), input.data(), sizeof(INPUT));
}

// KEYEVENTF_UNICODE carries the character itself in wScan and leaves wVk at 0, so the result does
// not depend on the keyboard layout. Keep to ASCII, where the char value and the UTF-16 unit are
// the same number.
void TypeCharacter(char c) {
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wScan = input[1].ki.wScan = static_cast<WORD>(c);
    input[0].ki.dwFlags = KEYEVENTF_UNICODE;
    input[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    SendInput(2, input, sizeof(INPUT));
}

// Compares whole results, so "13100|1" is not counted when "13100|12" came back.
long Occurrences(const std::vector<std::string>& results, const std::string& text) {
    return std::count(results.begin(), results.end(), text);
}

std::string Joined(const std::vector<std::string>& results) {
    std::string out;
    for (const std::string& r : results) out += r + " ";
    return out;
}

class EventTest : public CtlBridgeTest {
protected:
    // A window in front, active and without events left over from its creation.
    HWND ActiveWindow(const char* fields = "0|0|300|200|Events") {
        HWND window = NewWindow(fields);
        // Synthesized keys go to the foreground window, so being active within this thread alone
        // would not be enough.
        SetForegroundWindow(window);
        SetActiveWindow(window);
        Drain();
        EXPECT_EQ(GetActiveWindow(), window);
        return window;
    }
};

TEST_F(EventTest, ClickedButtonIsReportedAmongTheMouseMessages) {
    HWND window = ActiveWindow();
    const long id = Id(Button_("20|20|100|30|Press"));
    Drain();
    Click(ControlWindow(window, id));
    const std::string expected = "13100|" + Number(id);
    // The guard result 32768| does not end this loop: the synthesized click may arrive late, and
    // stepping goes on until the event appears or the time limit passes.
    std::vector<std::string> results = StepUntil([&](const std::string& r) { return r == expected; });
    ASSERT_EQ(results.back(), expected) << Joined(results);
    EXPECT_EQ(Occurrences(results, "513|"), 1) << "the press itself is a plain message: " << Joined(results);
}

TEST_F(EventTest, TypedCharacterGivesOneControlEventAndFocusIsReported) {
    HWND window = ActiveWindow();
    Button_("10|10|60|24|b");
    const long edit = Id(String_("10|50|120|22|"));
    const std::string expected = "13100|" + Number(edit);
    Drain();

    // Gaining the focus is reported through the private message the edit field posts.
    SetFocus(ControlWindow(window, edit));
    std::vector<std::string> results = Drain();
    EXPECT_EQ(Occurrences(results, expected), 1) << Joined(results);

    TypeCharacter('q');
    results = Drain();
    EXPECT_EQ(Occurrences(results, expected), 1) << "EN_UPDATE and EN_CHANGE make one event: " << Joined(results);
    EXPECT_EQ(Text(GetText_(Number(edit).c_str())), "q");

    // Losing it is reported as well.
    SetFocus(window);
    results = Drain();
    EXPECT_EQ(Occurrences(results, expected), 1) << Joined(results);
}

TEST_F(EventTest, CloseMoveSizeActivateAndQuit) {
    HWND window = ActiveWindow();
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(Step(), "16|");
    EXPECT_TRUE(IsWindow(window) && IsWindowVisible(window)) << "the window stays open";

    // SetWindowPos on a window of the same thread delivers WM_MOVE straight to the window
    // procedure, not through the queue, so Event can report it only if the library has remembered
    // it.
    SetWindowPos(window, nullptr, 30, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(Step(), "3|") << "a move recorded outside Event is reported by the next step";

    SetWindowPos(window, nullptr, 0, 0, 320, 250, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Event is called directly, without the guard that Step may post first.
    EXPECT_EQ(Text(Event()), "5|") << "a pending size event is handed out without waiting";
    ShowWindow(window, SW_MINIMIZE);
    std::vector<std::string> results = Drain();
    EXPECT_EQ(Occurrences(results, "5|"), 0) << "minimising is no resize: " << Joined(results);
    ShowWindow(window, SW_RESTORE);
    Drain();

    HWND other = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 100, 80, nullptr, nullptr,
                                 nullptr, nullptr);
    // Activation has to leave the library's window first, otherwise activating it again would
    // change nothing and raise no event.
    SetActiveWindow(other);
    Drain();
    SetActiveWindow(window);
    EXPECT_EQ(Text(Event()), "13104|");
    DestroyWindow(other);
    Drain();

    PostQuitMessage(0);
    EXPECT_EQ(Step(), "18|");
    // A quit still pending would give 18| a second time; the guard coming back shows that it was
    // taken once.
    EXPECT_EQ(Step(), "32768|") << "Event goes on working after WM_QUIT";
}

TEST_F(EventTest, ScrollMessagesAreControlEventsWithOrWithoutAControl) {
    HWND window = ActiveWindow();
    const long bar = Id(TrackBar_("10|10|150|30|0|10"));
    Drain();
    // A scroll message names its control by the window handle in lParam, which is how a track bar
    // is told from the window's own scroll bars.
    const struct {
        UINT Message;
        LPARAM Control;
        std::string Expected;
    } cases[] = {
        {WM_HSCROLL, reinterpret_cast<LPARAM>(ControlWindow(window, bar)), "13100|" + Number(bar)},
        // The window's own scroll bars: no control window, identifier 0.
        {WM_HSCROLL, 0, "13100|0"},
        {WM_VSCROLL, 0, "13100|0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Expected);
        PostMessageA(window, c.Message, SB_LINEDOWN, c.Control);
        EXPECT_EQ(Step(), c.Expected);
    }
}

TEST_F(EventTest, TabAndShiftTabCycleThroughTheEligibleControls) {
    HWND window = ActiveWindow();
    Text_("10|10|80|16|label");  // no tab stop
    HWND first = ControlWindow(window, Id(Button_("10|30|80|24|one")));
    HWND second = ControlWindow(window, Id(CheckBox_("10|60|80|20|two")));
    HWND hidden = ControlWindow(window, Id(Button_("100|30|80|24|hidden")));
    ShowWindow(hidden, SW_HIDE);
    HWND disabled = ControlWindow(window, Id(Button_("100|60|80|24|off")));
    EnableWindow(disabled, FALSE);
    HWND third = ControlWindow(window, Id(String_("10|90|80|22|three")));
    SetFocus(first);
    Drain();

    // Shift is held down around the whole Tab stroke. The keys are only queued by then, so the
    // focus is read after Drain has let Event process them.
    auto pressTab = [&](bool shift) {
        if (shift)
            Keys({{VK_SHIFT, false}, {VK_TAB, false}, {VK_TAB, true}, {VK_SHIFT, true}});
        else
            Keys({{VK_TAB, false}, {VK_TAB, true}});
        Drain();
        return GetFocus();
    };
    // The creation order is one, label, two, hidden, off, three counted from the first button, and
    // Tab passes over the hidden and disabled ones: one, two, three, then one again.
    EXPECT_EQ(pressTab(false), second);
    EXPECT_EQ(pressTab(false), third);
    EXPECT_EQ(pressTab(false), first) << "wraps around";
    EXPECT_EQ(pressTab(true), third) << "Shift+Tab from the first goes to the last";
    EXPECT_EQ(pressTab(true), second);
    EXPECT_EQ(pressTab(true), first);
}

TEST_F(EventTest, TrackBarMovedByTheKeyboardReportsItsNewPosition) {
    HWND window = ActiveWindow();
    const long id = Id(TrackBar_("10|10|200|30|0|50"));
    SetFocus(ControlWindow(window, id));
    Drain();
    Keys({{VK_RIGHT, false}, {VK_RIGHT, true}});
    std::vector<std::string> results = Drain();
    // At least one, because a track bar notifies its parent both for the step and for the end of
    // the key stroke.
    EXPECT_GE(Occurrences(results, "13100|" + Number(id)), 1) << Joined(results);
    EXPECT_EQ(Text(GetState_(Number(id).c_str())), "1");
}

TEST_F(EventTest, ButtonInsideAContainerIsReportedLikeOneInTheWindow) {
    HWND window = ActiveWindow();
    HWND container = ControlWindow(window, Id(Container_("10|10|200|100")));
    const long id = Id(Button_("10|10|80|24|inner"));
    Drain();
    // The button is a child of the container, so GetDlgItem on the window would not find it.
    // BM_CLICK makes it send WM_COMMAND to the container within this call, and the event is
    // collected by the Drain that follows.
    SendMessageA(GetDlgItem(container, static_cast<int>(id)), BM_CLICK, 0, 0);
    const std::vector<std::string> results = Drain();
    EXPECT_EQ(Occurrences(results, "13100|" + Number(id)), 1) << Joined(results);
}

TEST_F(EventTest, ReportMessageRaisesAControlEventForAnyIdentifier) {
    HWND window = ActiveWindow();
    // The identifier travels in wParam and need not belong to an existing control; the 7 in lParam
    // does not show in the result.
    PostMessageA(window, 13103, 4242, 7);
    EXPECT_EQ(Step(), "13100|4242");
    // The event control is kept, but only a control event reports it.
    PostMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(Step(), "16|");
    // A menu or other command without a control.
    PostMessageA(window, WM_COMMAND, MAKEWPARAM(77, 0), 0);
    EXPECT_EQ(Step(), "13101|");
}

// No library window is made here, yet Event still dispatches and numbers the messages: WM_COMMAND
// is 273, and WM_USER + 5 gives 1029.
TEST_F(EventTest, MessagesOfOtherWindowsOnlyGiveTheirNumbers) {
    HWND host = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
    Drain();
    // A command for the host's window is no control event of ours: only its number comes back.
    PostMessageA(host, WM_COMMAND, MAKEWPARAM(5, BN_CLICKED), reinterpret_cast<LPARAM>(host));
    EXPECT_EQ(Step(), "273|");
    PostMessageA(host, WM_USER + 5, 0, 0);
    EXPECT_EQ(Step(), Number(WM_USER + 5) + "|");
    DestroyWindow(host);
}

// A window procedure of the host's that calls into the library while Event dispatches to it.
TExport1 NestedCreateList = nullptr;
// Globals, since a window procedure cannot reach the fixture. NestedCreateList has to be set
// before the message is dispatched, and points into a library that TearDown unloads.
std::string NestedResult;
LRESULT CALLBACK NestingHostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 7) {
        // Text copies the result at once, before a later library call can overwrite the shared
        // buffer.
        NestedResult = Text(NestedCreateList("77"));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// The nested call writes "77" into the same result buffer while Event is still running, so Event's
// own text, 1031|, has to be in place after the dispatch returns.
TEST_F(EventTest, ACallNestedInTheDispatchDoesNotSpoilTheEventResult) {
    WNDCLASSA info = {};
    info.lpfnWndProc = NestingHostProc;
    info.hInstance = GetModuleHandleA(nullptr);
    info.lpszClassName = "NestingHost";
    RegisterClassA(&info);
    HWND host =
        CreateWindowExA(0, "NestingHost", "", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr, info.hInstance, nullptr);
    ASSERT_NE(host, nullptr);
    NestedCreateList = CreateList_;
    Drain();
    PostMessageA(host, WM_USER + 7, 0, 0);
    EXPECT_EQ(Step(), Number(WM_USER + 7) + "|");
    EXPECT_EQ(NestedResult, "77");
    // The window goes first, because a class cannot be unregistered while a window of it exists.
    DestroyWindow(host);
    UnregisterClassA("NestingHost", info.hInstance);
}

}  // namespace
}  // namespace ctlbridgetest

}  // namespace zandrel
