// Windows moved onto the screen keep their size; the left and top edges stay visible first.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/DialogPlacement.h"

namespace zandrel {

// Makes a real window for each row of a table, calls KeepOnScreen on it and compares its new
// corner and its size with the row.
TEST(DialogPlacement, AWindowIsMovedWhollyIntoTheWorkArea) {
    RECT area;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0));
    const LONG areaWidth = area.right - area.left, areaHeight = area.bottom - area.top;
    // Positions are relative to the work area, so they do not depend on where it starts. The
    // second window is 50 + 788 = 838 wide and 40 + 347 = 387 high, so its corner must move to
    // right - 838, bottom - 387. The last is 100 larger than the area each way and cannot fit, so
    // its left and top edges decide.
    const struct {
        const char* name;
        RECT start;
        POINT expected;
    } cases[] = {
        {"inside stays",
         {area.left + 10, area.top + 20, area.left + 110, area.top + 120},
         {area.left + 10, area.top + 20}},
        {"past the bottom-right",
         {area.right - 50, area.bottom - 40, area.right + 788, area.bottom + 347},
         {area.right - 838, area.bottom - 387}},
        {"past the top-left", {area.left - 30, area.top - 60, area.left + 70, area.top + 40}, {area.left, area.top}},
        {"wider and taller than the area",
         {area.left + 5, area.top + 5, area.left + areaWidth + 105, area.top + areaHeight + 105},
         {area.left, area.top}},
    };
    for (const auto& c : cases) {
        // A plain popup has no frame and no minimum size, so it gets exactly the size asked for.
        // Without WS_VISIBLE it is not shown.
        HWND window =
            CreateWindowExA(0, "STATIC", "placement", WS_POPUP, c.start.left, c.start.top, c.start.right - c.start.left,
                            c.start.bottom - c.start.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(window, nullptr) << c.name;
        KeepOnScreen(window);
        RECT r;
        GetWindowRect(window, &r);
        EXPECT_EQ(r.left, c.expected.x) << c.name;
        EXPECT_EQ(r.top, c.expected.y) << c.name;
        EXPECT_EQ(r.right - r.left, c.start.right - c.start.left) << c.name << ": the size stays";
        EXPECT_EQ(r.bottom - r.top, c.start.bottom - c.start.top) << c.name;
        DestroyWindow(window);
    }
}

}  // namespace zandrel
