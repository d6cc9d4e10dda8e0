// Windows and controls made by ctlbridge, checked through Win32 itself rather than the library's tables.
#include <cstring>

#include "tests/win32/plugins/CtlBridge.h"

#include <commctrl.h>

namespace zandrel {

namespace ctlbridgetest {
namespace {

using ControlsTest = CtlBridgeTest;

// The size in the fields is that of the client area, so the frame and caption come on top and the
// expected position is worked out from the outer rectangle. On a screen 1920 wide, an outer width
// of 306 gives 960 - 153 = 807. A window wider than the screen counts as screen width and lands at
// 0.
TEST_F(ControlsTest, WindowHasTheClientSizeCentredWithCaptionAndNoCloseBox) {
    HWND window = NewWindow("100|100|300|200|Test");
    RECT client;
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);
    RECT outer;
    GetWindowRect(window, &outer);
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    const int ow = outer.right - outer.left, oh = outer.bottom - outer.top;
    EXPECT_EQ(outer.left, (sw >> 1) - (std::min(ow, sw) >> 1)) << "x of the fields does not place the window";
    EXPECT_EQ(outer.top, (sh >> 1) - (std::min(oh, sh) >> 1));
    EXPECT_EQ(WindowText(window), "Test");
    // Windows itself adds WS_CLIPSIBLINGS to a top-level window and WS_EX_WINDOWEDGE to one with a
    // caption, so each is masked out before its style word is compared.
    EXPECT_EQ(Style(window) & ~WS_CLIPSIBLINGS, 0x10C00000);
    EXPECT_EQ(Style(window) & WS_SYSMENU, 0) << "no close box";
    EXPECT_EQ(ExStyle(window) & ~WS_EX_WINDOWEDGE, 0);
    // With position 0, rfind looks only at the start of the string, which makes this a prefix
    // test.
    EXPECT_EQ(ClassOf(window).rfind("WindowClass_", 0), 0u) << ClassOf(window);
    EXPECT_EQ(GetWindow(window, GW_OWNER), nullptr);

    // Every window has a class of its own, and an owner given is the owner, not a parent.
    HWND second = NewWindow("0|0|50|40|Second", window);
    EXPECT_NE(ClassOf(second), ClassOf(window));
    EXPECT_EQ(GetWindow(second, GW_OWNER), window);
    // GetParent can return an owner as well as a parent, so WS_CHILD is what tells the two apart.
    EXPECT_EQ(GetParent(second) == window && (Style(second) & WS_CHILD), false);
}

// Handles are passed as decimal text. An owner that names no window makes the call fail with the
// text 0 instead of giving a window without an owner.
TEST_F(ControlsTest, WindowWithAnOwnerThatIsNoWindowGivesZero) {
    EXPECT_EQ(Text(Window_("12345678", "0|0|10|10|x")), "0");
    EXPECT_EQ(Text(Window_("-1", "0|0|10|10|x")), "0");
}

// Puts the listed kinds through the same checks; Option_ and Container_ have tests of their own
// below. For String_ the sixth field picks the variant: 1 adds ES_NUMBER, while 2 gives the same
// style as leaving the field out.
TEST_F(ControlsTest, EachKindHasItsClassStyleAndIdentifier) {
    HWND window = NewWindow();
    struct Case {
        TExport1 TExport1Holder;
        const char* fields;
        const char* className;
        LONG style;
        LONG exStyle;
    } cases[] = {
        {Button_, "10|10|80|24|Push", "Button", 0x50030000, 0},
        {Text_, "10|40|80|16|Label", "Static", 0x50020000, 0},
        {CheckBox_, "10|60|80|20|Check", "Button", 0x50030003, 0},
        {Frame3D_, "100|10|120|80|Frame", "Button", 0x50020007, 0},
        {String_, "10|90|80|22|Edit", "Edit", 0x50030080, WS_EX_CLIENTEDGE},
        {String_, "10|120|80|22|12|1", "Edit", 0x50030080 | ES_NUMBER, WS_EX_CLIENTEDGE},
        {String_, "10|150|80|22|12|2", "Edit", 0x50030080, WS_EX_CLIENTEDGE},
        {TrackBar_, "10|180|150|30|0|10", "msctls_trackbar32", 0x50010000, 0},
    };
    for (const Case& c : cases) {
        const long id = Id(c.TExport1Holder(c.fields));
        ASSERT_GT(id, 0) << c.fields;
        HWND control = ControlWindow(window, id);
        ASSERT_NE(control, nullptr) << c.fields;
        EXPECT_EQ(GetWindowLongA(control, GWL_ID), id);
        EXPECT_STRCASEEQ(ClassOf(control).c_str(), c.className) << c.fields;
        EXPECT_EQ(Style(control), c.style) << c.fields << std::hex << " style " << Style(control);
        EXPECT_EQ(ExStyle(control), c.exStyle) << c.fields;
        const RECT r = PlacedRect(control);
        EXPECT_EQ(r.left, std::atoi(c.fields)) << c.fields;
    }
}

TEST_F(ControlsTest, FieldsReachTheControlByTheFieldAndNumberRules) {
    HWND window = NewWindow();
    struct Case {
        const char* fields;
        // Holds edges, not a size: x 10 with width 30 gives a right edge of 40, and x -12 with
        // width 50 gives 38.
        RECT rect;
        const char* text;
    } cases[] = {
        {"10|20|30|40|Hi", {10, 20, 40, 60}, "Hi"},
        {"  -0012|5|50|20|x", {-12, 5, 38, 25}, "x"},  // spaces, a sign and leading zeros
        {"12.7|1e3|40|20|", {12, 1, 52, 21}, ""},      // no fractions, no exponents
        {"10||40", {10, 0, 50, 0}, ""},                // missing fields read as 0 and empty text
        {"1|2|30|20|a b|c", {1, 2, 31, 22}, "a b"},    // the text ends at the next bar
    };
    for (const Case& c : cases) {
        HWND control = ControlWindow(window, Id(Button_(c.fields)));
        ASSERT_NE(control, nullptr) << c.fields;
        const RECT r = PlacedRect(control);
        EXPECT_EQ(r.left, c.rect.left) << c.fields;
        EXPECT_EQ(r.top, c.rect.top) << c.fields;
        EXPECT_EQ(r.right, c.rect.right) << c.fields;
        EXPECT_EQ(r.bottom, c.rect.bottom) << c.fields;
        EXPECT_EQ(WindowText(control), c.text) << c.fields;
    }
    // A null argument reads as empty: a control at 0,0 of no size, which is still a control.
    EXPECT_GT(Id(Button_(nullptr)), 0);
    // The number is parsed and written out again, so the leading zeros go, and a null argument
    // counts as 0.
    EXPECT_EQ(Text(CreateList_("0042")), "42");
    EXPECT_EQ(Text(CreateList_(nullptr)), "0");
}

TEST_F(ControlsTest, ConsecutiveOptionButtonsFormOneGroupAnyOtherControlStartsTheNext) {
    HWND window = NewWindow();
    // Creation order matters: each declarator is finished before the next begins, so a, b and c
    // are made in a row, and d and e after the push button.
    const long a = Id(Option_("10|10|80|20|a")), b = Id(Option_("10|30|80|20|b")), c = Id(Option_("10|50|80|20|c"));
    Button_("100|10|80|20|between");
    const long d = Id(Option_("10|70|80|20|d")), e = Id(Option_("10|90|80|20|e"));
    // The two styles differ only by 0x00020000, which is set on the buttons that open a group, a
    // and d, and clear on those that continue one.
    struct Case {
        long id;
        LONG style;
    } cases[] = {{a, 0x50030009}, {b, 0x50010009}, {c, 0x50010009}, {d, 0x50030009}, {e, 0x50010009}};
    for (const Case& x : cases) EXPECT_EQ(Style(ControlWindow(window, x.id)), x.style) << x.id;

    // Checking the second of the first group leaves exactly that one checked, the other group alone.
    SetState_(Number(d).c_str(), "1");
    // Checking a first gives the check of b something to clear; d was checked before both and has
    // to survive.
    SetState_(Number(a).c_str(), "1");
    SetState_(Number(b).c_str(), "1");
    const char* expected[] = {"0", "1", "0", "1", "0"};
    const long ids[] = {a, b, c, d, e};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Text(GetState_(Number(ids[i]).c_str())), expected[i]) << i;

    // A new window or CreateList_ does not end a group.
    Option_("200|10|80|20|f");
    CreateList_(Handle(window).c_str());
    EXPECT_EQ(Style(ControlWindow(window, Id(Option_("200|30|80|20|g")))), 0x50010009);
}

TEST_F(ControlsTest, TrackBarRangeIsClampedAndStateFollowsIt) {
    HWND window = NewWindow();
    // The last two fields are the ends of the range: -5 is raised to 0 and 20000 lowered to 10000.
    // The id stays text because GetState_ and SetState_ take it that way.
    const std::string id = Text(TrackBar_("0|0|100|20|-5|20000"));
    HWND bar = ControlWindow(window, std::stol(id));
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(SendMessageA(bar, TBM_GETRANGEMIN, 0, 0), 0);
    EXPECT_EQ(SendMessageA(bar, TBM_GETRANGEMAX, 0, 0), 10000);
    EXPECT_EQ(Text(GetState_(id.c_str())), "0");
    SetState_(id.c_str(), "250");
    EXPECT_EQ(SendMessageA(bar, TBM_GETPOS, 0, 0), 250);
    EXPECT_EQ(Text(GetState_(id.c_str())), "250");
    SetState_(id.c_str(), "99999");
    EXPECT_EQ(Text(GetState_(id.c_str())), "10000") << "a value out of range leaves the thumb at the nearest end";
    SetState_(id.c_str(), "-3");
    EXPECT_EQ(Text(GetState_(id.c_str())), "0");
}

TEST_F(ControlsTest, NumericEditFieldRefusesLetters) {
    HWND window = NewWindow();
    struct Case {
        const char* fields;
        const char* after;
    } cases[] = {{"0|0|80|20||1", "7"}, {"0|30|80|20||2", "a7"}, {"0|60|80|20|", "a7"}};
    for (const Case& c : cases) {
        HWND edit = ControlWindow(window, Id(String_(c.fields)));
        // Sent straight to the control, the characters need no focus and no message loop. The
        // field made with 1 drops the a and keeps the 7; the other two take both.
        SendMessageA(edit, WM_CHAR, 'a', 1);
        SendMessageA(edit, WM_CHAR, '7', 1);
        EXPECT_EQ(WindowText(edit), c.after) << c.fields;
    }
}

TEST_F(ControlsTest, ControlsAfterAContainerGoInsideItInItsClientCoordinates) {
    HWND window = NewWindow();
    const long containerId = Id(Container_("50|60|200|100"));
    HWND container = ControlWindow(window, containerId);
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(ClassOf(container), "ControlContainer");
    EXPECT_EQ(Style(container), 0x50000000);
    // A class brush may be given as a system colour index plus one, which keeps index 0 apart from
    // a null brush.
    EXPECT_EQ(GetClassLongPtrA(container, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);
    const long inside = Id(Button_("5|7|40|20|in"));
    // GetDlgItem searches direct children only, so finding the button through the container
    // already shows where it was put.
    HWND button = GetDlgItem(container, static_cast<int>(inside));
    ASSERT_NE(button, nullptr) << "the button is a child of the container";
    EXPECT_EQ(GetParent(button), container);
    RECT r = PlacedRect(button);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 7);
    POINT corner = {0, 0};
    ClientToScreen(button, &corner);
    POINT origin = {0, 0};
    ClientToScreen(container, &origin);
    EXPECT_EQ(corner.x - origin.x, 5);

    // CreateList_ brings the controls back to the window.
    CreateList_(Handle(window).c_str());
    EXPECT_EQ(GetParent(ControlWindow(window, Id(Text_("0|0|10|10|t")))), window);
}

TEST_F(ControlsTest, AControlWhoseWindowCannotBeMadeGivesZero) {
    // No CreateList_ yet: there is no parent window, so no control can be made.
    TExport1 exports[] = {Button_, Text_, CheckBox_, Option_, Frame3D_, String_, TrackBar_, Container_};
    for (TExport1 make : exports) EXPECT_EQ(Text(make("0|0|10|10|x")), "0");
    // In the second round a parent number is set, but it names no window, so making a control has
    // to fail the same way.
    CreateList_("98765");
    for (TExport1 make : exports) EXPECT_EQ(Text(make("0|0|10|10|x")), "0");
}

TEST_F(ControlsTest, ControlsInAHostWindowOutliveTheLibrary) {
    // A window of the host's own, not made by Window_.
    HWND host = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    CreateList_(Handle(host).c_str());
    const long id = Id(Button_("0|0|50|20|b"));
    HWND button = GetDlgItem(host, static_cast<int>(id));
    ASSERT_NE(button, nullptr);
    Container_("0|30|100|50");
    HWND window = NewWindow();
    // Unloads the library while the button still exists in the host. Module is cleared because the
    // handle is of no use after this call.
    FreeLibrary(Module);
    Module = nullptr;
    EXPECT_FALSE(IsWindow(window)) << "the library closes its windows when it is unloaded";
    // The button answers through its own procedure again; the library's code is gone.
    SendMessageA(button, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("still here"));
    // WM_SETTEXT went through the button's window procedure. Had that still pointed into the
    // unloaded library, the call would have jumped to code no longer mapped.
    EXPECT_EQ(WindowText(button), "still here");
    DestroyWindow(host);
}

}  // namespace
}  // namespace ctlbridgetest

}  // namespace zandrel
