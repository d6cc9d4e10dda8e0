// zoomer.dll through its exports, in windows of the test's own: a source window painted with a
// pattern of known pixels, and a host window (with a child panel) that receives the magnifier.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/win32/smallplugins/SmallPlugins.h"

namespace zandrel {

namespace {

using namespace smallplugins;
using namespace std::chrono_literals;
using Proc1 = const char*(__stdcall*)(const char*);
using Proc2 = const char*(__stdcall*)(const char*, const char*);

// RecordingProc stores and answers this message itself, and the tests compare its wParam and
// lParam with the expected reports.
constexpr UINT ReportControlEvent = 13103;
// Source rectangles in the tests must stay inside this square; the furthest one starts at x 7 and
// is 24 wide, so it ends at 31. Beyond the square the source window is plain white and Pattern no
// longer describes it.
constexpr int PatternSize = 32;
constexpr POINT SourceAt = {100, 100};
// The source window covers x 100 to 163 and the host x 400 to 699, so the host cannot hide the
// pixels that are read from the screen.
constexpr POINT HostAt = {400, 100};

// A different colour for every pixel of the pattern, so a shifted or smoothed copy cannot pass.
COLORREF Pattern(int x, int y) { return RGB(7 * x + 3, 7 * y + 5, (x * 13 + y * 29) % 256); }

// Keeps the receiving window too, because the host and its panel share RecordingProc and a test
// has to tell which of them got a message.
struct TMessage {
    HWND Window;
    UINT Message;
    WPARAM WParam;
    LPARAM LParam;
};
// Holds messages in order of arrival. Window procedures run on the thread that created the window,
// here the test's own, so no lock is needed. It outlives a single test, so SetUp empties it, and
// tests that look at several actions empty it between them.
std::vector<TMessage> Received;

// Drawn once before the source window exists, borrowed by SourceProc for each paint, and deleted
// after that window is destroyed.
HBITMAP PatternBitmap = nullptr;

// Copies the pattern unscaled to the top left corner of the client area, so client point (x, y)
// has colour Pattern(x, y) for coordinates below PatternSize. The class brush leaves the rest
// white.
LRESULT CALLBACK SourceProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(memory, PatternBitmap);
        BitBlt(dc, 0, 0, PatternSize, PatternSize, memory, 0, 0, SRCCOPY);
        // The bitmap has to leave this context before the next paint can select it into another
        // one.
        SelectObject(memory, old);
        DeleteDC(memory);
        EndPaint(window, &ps);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Notes a message before handling it. WM_COMMAND still takes its default course afterwards, while
// a report ends here with 0.
LRESULT CALLBACK RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == ReportControlEvent || message == WM_COMMAND) Received.push_back({window, message, wParam, lParam});
    if (message == ReportControlEvent) return 0;
    return DefWindowProcA(window, message, wParam, lParam);
}

void Pump() {
    MSG msg;
    // Takes messages for every window of this thread and returns once the queue is empty, where
    // GetMessage would block.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Pumps messages until done() holds, at most limit; answers done().
template <class Done>
bool PumpUntil(Done done, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    // The condition is asked before the clock, so one that came true during the last pump or sleep
    // still counts, and even a limit of zero asks once.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Pump();
        Sleep(10);
    }
    return true;
}

// The pixels of a rectangle of a device context, row by row from the top.
std::vector<COLORREF> ReadPixels(HDC source, int x, int y, int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the rows run from the top down, so with 32 bits per pixel and no row
    // padding, pixel (x, y) is raw[y * width + x]. A positive height would turn the picture upside
    // down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(source, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HDC memory = CreateCompatibleDC(source);
    HGDIOBJ old = SelectObject(memory, section);
    BitBlt(memory, 0, 0, width, height, source, x, y, SRCCOPY);
    // GDI may batch drawing calls; the copy must be finished before the bits are read directly
    // from memory.
    GdiFlush();
    // The bits belong to the section and vanish with DeleteObject, so the caller gets a copy of
    // its own.
    std::vector<COLORREF> pixels(static_cast<size_t>(width) * height);
    auto raw = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < pixels.size(); ++i)  // 0x00RRGGBB in a DIB, 0x00BBGGRR in a COLORREF
        pixels[i] = RGB((raw[i] >> 16) & 0xFF, (raw[i] >> 8) & 0xFF, raw[i] & 0xFF);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(section);
    return pixels;
}

// Lends the bitmap to a temporary context and takes it out again, so the caller or the control
// keeps it unchanged. The bitmap must not be selected into another context during the call.
std::vector<COLORREF> ReadBitmap(HBITMAP bitmap, int width, int height) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, bitmap);
    auto pixels = ReadPixels(memory, 0, 0, width, height);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Where pixels differ from the expected picture (the first few), or "" when they do not.
template <class Expected>
std::string Mismatches(const std::vector<COLORREF>& pixels, int width, int height, Expected expected) {
    std::string report;
    int shown = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            COLORREF want = expected(x, y), got = pixels[static_cast<size_t>(y) * width + x];
            // The counter moves only on a difference, so the first five are described and later
            // ones are passed over; the report is empty exactly when all pixels match.
            if (want != got && shown++ < 5) {
                char line[96];
                // Colours print as COLORREF values, blue first: Pattern(1, 0) is red 10, green 5,
                // blue 13 and appears as 0D050A.
                wsprintfA(line, "(%d,%d): %06lX, not %06lX; ", x, y, static_cast<unsigned long>(got),
                          static_cast<unsigned long>(want));
                report += line;
            }
        }
    return report;
}

// The exports take window handles as decimal text, and this is the form the tests pass to them.
std::string Text(HWND window) { return std::to_string(reinterpret_cast<intptr_t>(window)); }

// The windows and the pattern last for the whole suite, while each test has its own fixture object
// and with it a fresh load of the library. A magnifier is therefore created by the test that needs
// it and must be gone after TearDown.
class ZoomerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        HINSTANCE instance = GetModuleHandleA(nullptr);
        WNDCLASSA source = {};
        source.lpfnWndProc = SourceProc;
        source.hInstance = instance;
        source.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        source.lpszClassName = "ZoomerTestSource";
        RegisterClassA(&source);
        // The copy keeps the instance and the white brush; the procedure, style and name are what
        // set the host class apart.
        WNDCLASSA host = source;
        host.lpfnWndProc = RecordingProc;
        host.style = CS_DBLCLKS;
        host.lpszClassName = "ZoomerTestHost";
        RegisterClassA(&host);

        HDC screen = GetDC(nullptr);
        // Made from the screen's context, since a new memory context holds a monochrome bitmap and
        // one compatible with it would lose the colours.
        PatternBitmap = CreateCompatibleBitmap(screen, PatternSize, PatternSize);
        HDC memory = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(memory, PatternBitmap);
        for (int y = 0; y < PatternSize; ++y)
            for (int x = 0; x < PatternSize; ++x) SetPixelV(memory, x, y, Pattern(x, y));
        // Releases the bitmap from this context so that SourceProc can select it when the source
        // window paints.
        SelectObject(memory, old);
        DeleteDC(memory);
        ReleaseDC(nullptr, screen);
        // Made once: Wine without a window manager takes seconds to take a top-level window down.
        FSource =
            CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, "ZoomerTestSource", "", WS_POPUP | WS_VISIBLE, SourceAt.x,
                            SourceAt.y, 2 * PatternSize, 2 * PatternSize, nullptr, nullptr, instance, nullptr);
        FHost = CreateWindowExA(WS_EX_TOOLWINDOW, "ZoomerTestHost", "", WS_POPUP | WS_VISIBLE, HostAt.x, HostAt.y, 300,
                                300, nullptr, nullptr, instance, nullptr);
        // The panel stands between magnifier and host, which lets a test distinguish a message
        // sent to the direct parent from one sent to the top-level window.
        FPanel = CreateWindowExA(0, "ZoomerTestHost", "", WS_CHILD | WS_VISIBLE, 5, 5, 290, 290, FHost, nullptr,
                                 instance, nullptr);
    }

    static void TearDownTestSuite() {
        // Destroying the host destroys the panel with it, so FPanel is merely cleared below.
        if (FHost) DestroyWindow(FHost);
        if (FSource) DestroyWindow(FSource);
        FHost = FPanel = FSource = nullptr;
        DeleteObject(PatternBitmap);
        Pump();
    }

    void SetUp() override {
        ASSERT_NE(FLibrary.Module(), nullptr) << "zoomer.dll not found in " << BinFolder();
        ImageGadget = FLibrary.Find<Proc2>("ImageGadget_");
        // GetProcAddress is case-sensitive, so this name stays in lower case, unlike its two
        // neighbours.
        UpdateImage = FLibrary.Find<Proc2>("updateimage");
        HideImage = FLibrary.Find<Proc1>("HideImage");
        ASSERT_TRUE(ImageGadget && UpdateImage && HideImage);
        ASSERT_TRUE(FSource && FHost && FPanel);
        // Sends any outstanding WM_PAINT right away, before the wait for the screen begins.
        UpdateWindow(FSource);
        Received.clear();
        // The screen shows the source window once the display has caught up with its painting.
        ASSERT_TRUE(PumpUntil(
            [] {
                HDC screen = GetDC(nullptr);
                // Reads the screen itself, not the window, because tests with source "0" magnify
                // from there; anything covering the pattern shows up as a mismatch and prolongs
                // the wait.
                auto pixels = ReadPixels(screen, SourceAt.x, SourceAt.y, PatternSize, PatternSize);
                ReleaseDC(nullptr, screen);
                return Mismatches(pixels, PatternSize, PatternSize, Pattern).empty();
            },
            5s))
            << "the source window never reached the screen";
    }

    void TearDown() override {
        // Unloading with a live magnifier must leave no procedure of the library behind.
        FLibrary.Free();
        Pump();
        // FindWindowExA searches direct children, so the host and the panel inside it need a check
        // each.
        EXPECT_EQ(Magnifier(FPanel), nullptr);
        EXPECT_EQ(Magnifier(FHost), nullptr);
    }

    // The magnifier: the one child with identifier 0 of class "Static" in parent, or none.
    static HWND Magnifier(HWND parent) {
        HWND found = nullptr;
        // Passing the last child found continues the search behind it. The loop runs on after a
        // hit, so that a second magnifier fails the test and does not go unnoticed.
        for (HWND child = FindWindowExA(parent, nullptr, "Static", nullptr); child;
             child = FindWindowExA(parent, child, "Static", nullptr)) {
            if (GetWindowLongA(child, GWL_ID) == 0) {
                EXPECT_EQ(found, nullptr) << "more than one magnifier";
                found = child;
            }
        }
        return found;
    }
    // The outer size, client edge included, which is larger than the picture shown inside.
    static SIZE WindowSize(HWND window) {
        RECT r = {};
        GetWindowRect(window, &r);
        return {r.right - r.left, r.bottom - r.top};
    }
    // The control still owns the bitmap that is returned, so callers must not delete it. Null
    // means that it shows no picture.
    static HBITMAP Shown(HWND magnifier) {
        return reinterpret_cast<HBITMAP>(SendMessageA(magnifier, STM_GETIMAGE, IMAGE_BITMAP, 0));
    }
    // What the magnifier shows on the screen inside its client edge.
    static std::vector<COLORREF> Displayed(HWND magnifier, int width, int height) {
        HDC dc = GetDC(magnifier);
        auto pixels = ReadPixels(dc, 0, 0, width, height);
        ReleaseDC(magnifier, dc);
        return pixels;
    }

    // Loaded when the fixture object is constructed, ahead of SetUp, and freed in TearDown. The
    // three procedure pointers below are useless once it is freed.
    TLibrary FLibrary{"zoomer.dll"};
    Proc2 ImageGadget = nullptr;
    Proc2 UpdateImage = nullptr;
    Proc1 HideImage = nullptr;
    static inline HWND FSource = nullptr;
    static inline HWND FHost = nullptr;
    static inline HWND FPanel = nullptr;
};

TEST_F(ZoomerTest, ExportsTheThreeNamesUndecoratedAndCleansItsOwnArguments) {
    auto names = ExportNames(FLibrary.Module());
    // Names in an export directory are sorted by character code, and capitals come before small
    // letters, hence updateimage last.
    EXPECT_EQ(names, (std::vector<std::string>{"HideImage", "ImageGadget_", "updateimage"}));
    EXPECT_EQ(StackDrift(HideImage, "0"), 0);
    EXPECT_EQ(StackDrift(UpdateImage, "0", "0|0|1|1|1|1"), 0);
    EXPECT_EQ(StackDrift(ImageGadget, Text(FPanel).c_str(), "1|1|10|10"), 0);
    // Measured again now that a magnifier exists, as the call before had none to update.
    EXPECT_EQ(StackDrift(UpdateImage, "0", "0|0|1|1|1|1"), 0);
}

TEST_F(ZoomerTest, BeforeAnyMagnifierUpdateAndHideDoNothing) {
    EXPECT_STREQ(UpdateImage("0", "0|0|10|10|40|40"), "");
    EXPECT_STREQ(HideImage("1"), "");
    // Null arguments are tried here, while there is no magnifier; the other tests pass real
    // strings.
    EXPECT_STREQ(HideImage(nullptr), "");
    EXPECT_STREQ(UpdateImage(nullptr, nullptr), "");
    EXPECT_EQ(Magnifier(FPanel), nullptr);
    EXPECT_EQ(Magnifier(FHost), nullptr);
}

TEST_F(ZoomerTest, GoesWithItsParentAndNeverNamesAWindowItDoesNotHave) {
    // A parent of its own, because the test destroys it and the shared panel has to survive for
    // later tests.
    HWND parent = CreateWindowExA(0, "ZoomerTestHost", "", WS_CHILD | WS_VISIBLE, 150, 150, 100, 100, FHost, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    ImageGadget(Text(parent).c_str(), "5|5|30|30");
    HWND magnifier = Magnifier(parent);
    ASSERT_NE(magnifier, nullptr);
    UpdateImage(Text(FSource).c_str(), "0|0|8|8|16|16");
    // The handle is fetched while the control can still be asked for it. GetObjectType later
    // answers 0 if the bitmap has been deleted.
    HBITMAP picture = Shown(magnifier);
    DestroyWindow(parent);
    EXPECT_FALSE(IsWindow(magnifier));
    EXPECT_EQ(GetObjectType(picture), 0u) << "the picture outlived its control";
    EXPECT_STREQ(UpdateImage("0", "0|0|8|8|16|16"), "");
    EXPECT_STREQ(HideImage("1"), "");

    // A parent that is no window gives no magnifier, and so nothing to update.
    for (const char* bad : {"0", "123456789", "", "-1"}) {
        SCOPED_TRACE(bad);
        EXPECT_STREQ(ImageGadget(bad, "5|5|30|30"), "");
        EXPECT_STREQ(UpdateImage("0", "0|0|8|8|16|16"), "");
        EXPECT_STREQ(HideImage("0"), "");
    }
    ImageGadget(Text(FPanel).c_str(), "5|5|30|30");
    EXPECT_NE(Magnifier(FPanel), nullptr) << "a new magnifier after the lost one";
}

TEST_F(ZoomerTest, CreatesOneStaticControlWithTheGivenPlaceAndStyle) {
    EXPECT_STREQ(ImageGadget(Text(FPanel).c_str(), "10|20|30|40"), "");
    HWND magnifier = Magnifier(FPanel);
    ASSERT_NE(magnifier, nullptr);
    // Bits 12 to 15 are left out of the comparison; every other style bit must match exactly.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(magnifier, GWL_STYLE)) & 0xFFFF0FFFu, 0x50000100u);
    EXPECT_TRUE(GetWindowLongA(magnifier, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    RECT r;
    GetWindowRect(magnifier, &r);
    // Turns the rectangle's two corners from screen coordinates into the panel's, the ones
    // ImageGadget was given.
    MapWindowPoints(nullptr, FPanel, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    // ImageGadget's width and height are those of the whole control with its edge, whereas the
    // last two fields of UpdateImage give the picture inside.
    EXPECT_EQ(WindowSize(magnifier).cx, 30);
    EXPECT_EQ(WindowSize(magnifier).cy, 40);
    EXPECT_EQ(Shown(magnifier), nullptr);

    // A second one replaces the first, wherever it is put.
    EXPECT_STREQ(ImageGadget(Text(FHost).c_str(), "200|200|20|20"), "");
    // The old control must go even though the new one has a different parent.
    EXPECT_FALSE(IsWindow(magnifier));
    EXPECT_EQ(Magnifier(FPanel), nullptr);
    EXPECT_NE(Magnifier(FHost), nullptr);
}

TEST_F(ZoomerTest, MagnifiesInWholePixelBlocksOrCopiesExactly) {
    // Sx and Sy count from the pattern's corner, Sw and Sh are the part taken, and Dw and Dh the
    // size it is shown at.
    struct Case {
        const char* Name;
        bool FromScreen;
        int Sx, Sy, Sw, Sh, Dw, Dh;
    };
    const Case cases[] = {
        {"screen, four times", true, 0, 0, 20, 20, 80, 80},    {"window, four times", false, 0, 0, 20, 20, 80, 80},
        {"window, equal sizes", false, 3, 5, 20, 20, 20, 20},  {"screen, equal sizes", true, 7, 2, 24, 16, 24, 16},
        {"window, two by three", false, 1, 1, 10, 10, 20, 30},
    };
    ImageGadget(Text(FPanel).c_str(), "10|10|30|30");
    HWND magnifier = Magnifier(FPanel);
    ASSERT_NE(magnifier, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Source "0" means the screen, which needs screen coordinates; a window handle needs
        // client ones. The case "screen, equal sizes" thus sends "107|102|24|16|24|16".
        int sx = c.FromScreen ? SourceAt.x + c.Sx : c.Sx, sy = c.FromScreen ? SourceAt.y + c.Sy : c.Sy;
        std::string fields = std::to_string(sx) + "|" + std::to_string(sy) + "|" + std::to_string(c.Sw) + "|" +
                             std::to_string(c.Sh) + "|" + std::to_string(c.Dw) + "|" + std::to_string(c.Dh);
        EXPECT_STREQ(UpdateImage(c.FromScreen ? "0" : Text(FSource).c_str(), fields.c_str()), "");
        // The client edge adds two pixels on each side, so a picture 80 wide needs a control 84
        // wide.
        EXPECT_EQ(WindowSize(magnifier).cx, c.Dw + 4);
        EXPECT_EQ(WindowSize(magnifier).cy, c.Dh + 4);
        // Whole-number division repeats each source pixel as a block. In "window, two by three",
        // point (5, 5) comes from x = 1 + 5 * 10 / 20 = 3 and y = 1 + 5 * 10 / 30 = 2.
        auto expected = [&](int x, int y) { return Pattern(c.Sx + x * c.Sw / c.Dw, c.Sy + y * c.Sh / c.Dh); };
        HBITMAP shown = Shown(magnifier);
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(Mismatches(ReadBitmap(shown, c.Dw, c.Dh), c.Dw, c.Dh, expected), "") << "in the picture";
        // No messages are pumped after UpdateImage, so the new picture must already be painted
        // when the call returns.
        EXPECT_EQ(Mismatches(Displayed(magnifier, c.Dw, c.Dh), c.Dw, c.Dh, expected), "") << "on the screen";
    }
}

TEST_F(ZoomerTest, RepaintsItsLastPictureAndDropsThePictureItReplaces) {
    ImageGadget(Text(FPanel).c_str(), "10|10|30|30");
    HWND magnifier = Magnifier(FPanel);
    ASSERT_NE(magnifier, nullptr);
    UpdateImage(Text(FSource).c_str(), "0|0|8|8|16|16");
    HBITMAP first = Shown(magnifier);
    ASSERT_NE(first, nullptr);
    // 8 source pixels shown on 16 make blocks of two by two.
    auto expected = [](int x, int y) { return Pattern(x / 2, y / 2); };

    // Wiped and painted again, as when a window covering it goes away.
    HDC dc = GetDC(magnifier);
    RECT all = {0, 0, 16, 16};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    ReleaseDC(magnifier, dc);
    // RDW_UPDATENOW has the control paint before the call returns, so the pixels can be read
    // without pumping.
    RedrawWindow(magnifier, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    EXPECT_EQ(Mismatches(Displayed(magnifier, 16, 16), 16, 16, expected), "");

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP printed = CreateCompatibleBitmap(screen, 16, 16);
    HGDIOBJ old = SelectObject(memory, printed);
    // Asks the control to draw into a context of the test's, which checks its painting apart from
    // the screen.
    SendMessageA(magnifier, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    auto pixels = ReadPixels(memory, 0, 0, 16, 16);
    SelectObject(memory, old);
    DeleteObject(printed);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(Mismatches(pixels, 16, 16, expected), "") << "printed";

    UpdateImage(Text(FSource).c_str(), "0|0|8|8|16|16");
    EXPECT_NE(Shown(magnifier), first);
    // The line above shows that the handle was not simply reused, so a type of 0 means the old
    // bitmap is gone.
    EXPECT_EQ(GetObjectType(first), 0u) << "the replaced picture was not deleted";
}

TEST_F(ZoomerTest, ASourceThatIsNoWindowShowsBlack) {
    // Gives a handle that did name a window once but no longer does, next to the made-up numbers
    // below.
    HWND gone = CreateWindowExA(0, "ZoomerTestSource", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    ImageGadget(Text(FPanel).c_str(), "10|10|30|30");
    HWND magnifier = Magnifier(FPanel);
    ASSERT_NE(magnifier, nullptr);
    for (std::string source : {Text(gone), std::string("123456789"), std::string("-5")}) {
        SCOPED_TRACE(source);
        EXPECT_STREQ(UpdateImage(source.c_str(), "0|0|20|20|40|40"), "");
        HBITMAP shown = Shown(magnifier);
        ASSERT_NE(shown, nullptr);
        // The picture has the requested size and is black throughout; it is neither missing nor
        // left from the previous source.
        EXPECT_EQ(Mismatches(ReadBitmap(shown, 40, 40), 40, 40, [](int, int) { return RGB(0, 0, 0); }), "");
        EXPECT_EQ(WindowSize(magnifier).cx, 44);
    }
}

// The platform may refuse such bitmaps; the magnifier then shows nothing, and nothing breaks.
TEST_F(ZoomerTest, SizesOfZeroOrLessOrTooLargeShowNothing) {
    ImageGadget(Text(FPanel).c_str(), "10|10|30|30");
    HWND magnifier = Magnifier(FPanel);
    ASSERT_NE(magnifier, nullptr);
    // Besides zero and negative sizes, the list has extremes, such as 2147483647, to which the
    // edge's 4 cannot be added within an int, and texts with fields missing.
    for (const char* fields : {"0|0|0|0|0|0", "0|0|20|20|0|40", "0|0|20|20|40|-1", "0|0|-20|20|40|40", "0|0|20|0|40|40",
                               "0|0|-2147483648|-2147483648|-2147483648|-2147483648", "0|0|20|20|2147483647|2147483647",
                               "0|0|100000|100000|100000|100000", "", "1|2"}) {
        SCOPED_TRACE(fields);
        // Starts each round with a valid picture, so the null found afterwards proves that the bad
        // sizes removed it.
        UpdateImage(Text(FSource).c_str(), "0|0|4|4|4|4");
        ASSERT_NE(Shown(magnifier), nullptr);
        EXPECT_STREQ(UpdateImage(Text(FSource).c_str(), fields), "");
        EXPECT_STREQ(UpdateImage("0", fields), "");
        EXPECT_EQ(Shown(magnifier), nullptr);
        EXPECT_TRUE(IsWindow(magnifier));
        // Lets any paint or size message left by the odd sizes reach the control before the next
        // round.
        Pump();
    }
}

TEST_F(ZoomerTest, HideImageHidesAndShowsAgain) {
    ImageGadget(Text(FPanel).c_str(), "10|10|30|30");
    HWND magnifier = Magnifier(FPanel);
    ASSERT_NE(magnifier, nullptr);
    EXPECT_TRUE(IsWindowVisible(magnifier));
    // A number other than zero hides, whatever its sign and with leading blanks allowed; zero,
    // empty text and text without a number show. The expected state flips at each step, so a call
    // that did nothing would fail.
    for (auto [flag, visible] :
         {std::pair{"1", false}, {"0", true}, {"-3", false}, {"", true}, {" +7", false}, {"x", true}}) {
        SCOPED_TRACE(flag);
        EXPECT_STREQ(HideImage(flag), "");
        EXPECT_EQ(IsWindowVisible(magnifier) != FALSE, visible);
    }
}

// Reports go to the top-level window, past the panel that holds the magnifier, as 13103 with
// wParam 0 and the event type; a plain left click goes on to the control's own STN_CLICKED.
TEST_F(ZoomerTest, ReportsMouseActionsToItsTopLevelWindow) {
    struct Case {
        const char* Name;
        std::vector<UINT> Messages;
        std::vector<LPARAM> Reports;
    };
    // The release that follows a right double click is not reported again, hence {1, 3} and not
    // {1, 3, 1}. The third case shows that just one release is swallowed: the next click counts
    // once more.
    const Case cases[] = {
        {"right click", {WM_RBUTTONDOWN, WM_RBUTTONUP}, {1}},
        {"right double click", {WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP}, {1, 3}},
        {"right double click, then a click", {WM_RBUTTONDBLCLK, WM_RBUTTONUP, WM_RBUTTONDOWN, WM_RBUTTONUP}, {3, 1}},
        {"left double click", {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}, {2}},
        {"left click", {WM_LBUTTONDOWN, WM_LBUTTONUP}, {}},
    };
    ImageGadget(Text(FPanel).c_str(), "10|10|30|30");
    HWND magnifier = Magnifier(FPanel);
    ASSERT_NE(magnifier, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Received.clear();
        // SendMessageA runs the control's procedure directly, so the reports are expected in
        // Received without pumping.
        for (UINT message : c.Messages) SendMessageA(magnifier, message, 0, MAKELPARAM(5, 5));
        std::vector<LPARAM> reports;
        for (const TMessage& m : Received)
            if (m.Message == ReportControlEvent) {
                EXPECT_EQ(m.Window, FHost);
                EXPECT_EQ(m.WParam, 0u);
                reports.push_back(m.LParam);
            }
        EXPECT_EQ(reports, c.Reports);
    }
    Received.clear();
    SendMessageA(magnifier, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
    SendMessageA(magnifier, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    bool clicked = false;
    // A control sends WM_COMMAND to its direct parent, with its identifier in the low word and the
    // notification in the high word, so this one is looked for at the panel and not at the host.
    for (const TMessage& m : Received)
        if (m.Message == WM_COMMAND && m.Window == FPanel && LOWORD(m.WParam) == 0 && HIWORD(m.WParam) == STN_CLICKED &&
            m.LParam == reinterpret_cast<LPARAM>(magnifier))
            clicked = true;
    EXPECT_TRUE(clicked) << "the panel got no STN_CLICKED from the magnifier";
}

// The same through the mouse itself: the control's class turns two quick clicks into a double click.
TEST_F(ZoomerTest, RealDoubleClicksAreReportedOnce) {
    ImageGadget(Text(FPanel).c_str(), "10|10|30|30");
    HWND magnifier = Magnifier(FPanel);
    ASSERT_NE(magnifier, nullptr);
    RECT r;
    GetWindowRect(magnifier, &r);
    // The injected clicks carry no position and land where the cursor is, so it has to rest on the
    // magnifier first.
    ASSERT_TRUE(SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    Pump();
    struct Case {
        const char* Name;
        DWORD Down, Up;
        std::vector<LPARAM> Reports;
    };
    const Case cases[] = {
        {"left", MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP, {2}},
        {"right", MOUSEEVENTF_RIGHTDOWN, MOUSEEVENTF_RIGHTUP, {1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        Sleep(GetDoubleClickTime() + 100);  // no double click with the clicks before
        Pump();
        Received.clear();
        INPUT clicks[4] = {};
        // Even entries press and odd ones release: down, up, down, up, which makes two clicks at
        // one spot.
        for (int i = 0; i < 4; ++i) {
            clicks[i].type = INPUT_MOUSE;
            clicks[i].mi.dwFlags = (i % 2) ? c.Up : c.Down;
        }
        // SendInput returns how many events it inserted; with fewer than four there would be no
        // complete double click to judge.
        ASSERT_EQ(SendInput(4, clicks, sizeof(INPUT)), 4u);
        std::vector<LPARAM> reports;
        // Ends as soon as enough reports are in, which cannot reveal a surplus; the further wait
        // and the second count below do that.
        PumpUntil(
            [&] {
                reports.clear();
                for (const TMessage& m : Received)
                    if (m.Message == ReportControlEvent && m.Window == FHost) reports.push_back(m.LParam);
                return reports.size() >= c.Reports.size();
            },
            3s);
        PumpUntil([] { return false; }, 200ms);  // and nothing more arrives
        reports.clear();
        for (const TMessage& m : Received)
            if (m.Message == ReportControlEvent && m.Window == FHost) reports.push_back(m.LParam);
        EXPECT_EQ(reports, c.Reports);
    }
}

TEST_F(ZoomerTest, UnloadingTheLibraryTakesTheMagnifierAway) {
    ImageGadget(Text(FPanel).c_str(), "10|10|30|30");
    HWND magnifier = Magnifier(FPanel);
    ASSERT_NE(magnifier, nullptr);
    UpdateImage(Text(FSource).c_str(), "0|0|8|8|16|16");
    // TearDown calls Free again, which then finds no module and does nothing.
    FLibrary.Free();
    EXPECT_FALSE(IsWindow(magnifier));
    // Forces every remaining child to paint, which would run into unloaded code if a window still
    // used a procedure of the library.
    RedrawWindow(FHost, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
}

}  // namespace

}  // namespace zandrel
