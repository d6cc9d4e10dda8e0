#include "platform/win32/DialogPlacement.h"

#include <commdlg.h>

#include <algorithm>

namespace zandrel {

void KeepOnScreen(HWND window) {
    RECT r;
    if (!window || !GetWindowRect(window, &r)) return;
    RECT area;
    MONITORINFO info = {};
    info.cbSize = sizeof info;
    HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    if (monitor && GetMonitorInfoA(monitor, &info))
        area = info.rcWork;
    else if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0))
        return;
    const LONG width = r.right - r.left, height = r.bottom - r.top;
    // The left and top edges win over the right and bottom ones: the title bar stays reachable.
    const LONG left = std::max(area.left, std::min(r.left, area.right - width));
    const LONG top = std::max(area.top, std::min(r.top, area.bottom - height));
    if (left != r.left || top != r.top)
        SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {
// Posted to the hook's window once the dialog is set up: the dialog may still be sized and placed
// after it reports that, so it is moved when the messages of its start have been handled.
const UINT PlaceMessage = WM_APP + 0x2A5;
}  // namespace

void KeepFileDialogOnScreen(HWND hookDialog, UINT message, LPARAM lParam) {
    if (message == PlaceMessage) {
        KeepOnScreen(GetParent(hookDialog));
    } else if (message == WM_NOTIFY && reinterpret_cast<const OFNOTIFYA*>(lParam)->hdr.code == CDN_INITDONE) {
        KeepOnScreen(GetParent(hookDialog));
        PostMessageA(hookDialog, PlaceMessage, 0, 0);
    }
}

UINT_PTR CALLBACK KeepOnScreenHook(HWND hookDialog, UINT message, WPARAM, LPARAM lParam) {
    KeepFileDialogOnScreen(hookDialog, message, lParam);
    return 0;
}

}  // namespace zandrel
