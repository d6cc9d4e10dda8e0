// The animation painter against real Win32: a direct painter serves the thread's window messages
// while it waits and ends at a quit message; its background is the system's window colour.
#include <windows.h>

#include <gtest/gtest.h>

#include "frames/GIFPainter.h"
#include "gif/GIFDefaults.h"
#include "tests/frames/RenderTestFixtures.h"

namespace zandrel {

namespace {

int AppMessagesSeen = 0;

LRESULT CALLBACK CountingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_APP) ++AppMessagesSeen;
    return DefWindowProcA(window, message, wParam, lParam);
}

TGIFGraphicControlExtension* AddControl(TGIFSubImage* frame, int disposal, int delay) {
    auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
    control->SetDisposalMethod(static_cast<uint8_t>(disposal));
    control->SetDelayTime(static_cast<uint16_t>(delay));
    TGIFGraphicControlExtension* made = control.get();
    frame->Extensions().Add(std::move(control));
    return made;
}

// Puts the system's window colour back however the test ends.
class TWindowColour {
public:
    explicit TWindowColour(COLORREF colour) : FSaved(GetSysColor(COLOR_WINDOW)) { Set(colour); }
    ~TWindowColour() { Set(FSaved); }

private:
    static void Set(COLORREF colour) {
        const INT element = COLOR_WINDOW;
        SetSysColors(1, &element, &colour);
    }
    COLORREF FSaved;
};

TEST(PainterOnWin32, ADirectPainterServesWindowMessagesAndEndsAtAQuitMessage) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = CountingProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ZandrelPainterMessages";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND window = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    AppMessagesSeen = 0;

    // Two frames that loop for ever: without the quit message the call would never return.
    TGIFImage document;
    AddControl(AddTestFrame(document, 0, 0, 1, {0}, {Red}), 1, 3);
    AddControl(AddTestFrame(document, 0, 0, 1, {0}, {Green}), 1, 3);
    int painted = 0;
    document.AfterPaintHandler = [&](TGIFPainter* painter) {
        ++painted;
        if (painted == 1) PostMessageA(window, WM_APP, 0, 0);
        if (painted == 3) PostQuitMessage(7);
        // Only so that a painter that misses the quit message fails instead of hanging.
        if (painted == 100) painter->Stop();
    };
    auto target = FilledBitmap(1, 1, Blue);
    document.StartPainter(nullptr, target->Canvas(), goPlayAnimation | goRepeatAnimation | goLoopForever,
                          Rect(0, 0, 1, 1));

    EXPECT_EQ(painted, 3) << "the wait after the third frame meets the quit message";
    EXPECT_EQ(AppMessagesSeen, 1) << "the window's message is dispatched during a wait";
    MSG quit = {};
    EXPECT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) << "the quit message is left for the loop";
    EXPECT_EQ(quit.wParam, 7u);
    DestroyWindow(window);
    UnregisterClassA(wc.lpszClassName, wc.hInstance);
}

TEST(PainterOnWin32, WithoutFillOrGlobalTableTheBackgroundIsTheWindowColour) {
    const bool palettes = GIFPaletteDisplay;
    GIFPaletteDisplay = false;
    const TColor window = RGBColor(10, 200, 30);
    TWindowColour colour(window);
    ASSERT_EQ(GetSysColor(COLOR_WINDOW), window);
    // A 3 x 1 screen whose first frame covers only its left pixel: clearing on the first frame
    // shows the background beside it.
    TGIFImage document;
    document.DisplayOptions &= static_cast<uint16_t>(~goDitherOutput);
    AddControl(AddTestFrame(document, 0, 0, 1, {0}, {Red}), 1, 2);
    AddControl(AddTestFrame(document, 2, 0, 1, {0}, {Green}), 1, 2);
    std::vector<std::vector<TColor>> pictures;
    auto target = FilledBitmap(3, 1, Blue);
    document.AfterPaintHandler = [&](TGIFPainter*) { pictures.push_back(ColoursOf(*target)); };
    document.StartPainter(nullptr, target->Canvas(), goPlayAnimation | goClearOnFirstFrame, Rect(0, 0, 3, 1));
    ASSERT_FALSE(pictures.empty());
    EXPECT_EQ(pictures.front(), (std::vector<TColor>{Red, window, window}));
    GIFPaletteDisplay = palettes;
}

}  // namespace

}  // namespace zandrel
