// Proof that the Win32 GUI path works where the tests run: a real top-level window is created, found
// again by its class and caption, and destroyed.
#include <windows.h>

#include <gtest/gtest.h>

namespace zandrel {

namespace {

LRESULT CALLBACK SmokeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(Win32Gui, ATopLevelWindowCanBeCreatedFoundAndDestroyed) {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = SmokeProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "ZandrelSmokeTest";
    ASSERT_NE(RegisterClassA(&wc), 0);
    HWND window = CreateWindowExA(0, "ZandrelSmokeTest", "Zandrel smoke test", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100,
                                  nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);

    EXPECT_EQ(FindWindowA("ZandrelSmokeTest", "Zandrel smoke test"), window);
    RECT client;
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_GT(client.right, 0);

    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(FindWindowA("ZandrelSmokeTest", "Zandrel smoke test"), nullptr);
    UnregisterClassA("ZandrelSmokeTest", wc.hInstance);
}

}  // namespace

}  // namespace zandrel
