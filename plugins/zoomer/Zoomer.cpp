// zoomer.dll: one magnifier control that the host places in a window of its own and refreshes
// whenever it wants the picture to follow. The library keeps no timer and never reads the mouse.
#include <windows.h>
#include <commctrl.h>

#include <cstdint>
#include <string>

#include "plugins/shared/PluginText.h"
#include "plugins/shared/ResultBuffer.h"

namespace zandrel {

namespace {

// Understood by the library windows of ctlbridge: wParam a control identifier, lParam an event type.
constexpr UINT ReportControlEvent = 13103;
constexpr LPARAM ReportRightClick = 1;
constexpr LPARAM ReportLeftDoubleClick = 2;
constexpr LPARAM ReportRightDoubleClick = 3;

// The single magnifier. Its child-window identifier is 0, which is also what it reports as.
struct TZoomRecord {
    HWND Window = nullptr;
    HANDLE Image = nullptr;  // bitmap or icon shown; owned by the control
    bool ImageIsIcon = false;
    WNDPROC PreviousProc = nullptr;
};

HINSTANCE LibraryInstance = nullptr;
HWND CurrentParent = nullptr;
TZoomRecord ZoomImage;
bool RightDoubleClickSeen = false;
plugin::TResultBuffer ResultBuffer;

HWND WindowFromText(const std::string& text) {
    return reinterpret_cast<HWND>(static_cast<intptr_t>(plugin::Number(text)));
}

void DeleteImage(HANDLE image, bool isIcon) {
    if (!image) return;
    if (isIcon)
        DestroyIcon(static_cast<HICON>(image));
    else
        DeleteObject(image);
}

SIZE ImageSize(HANDLE image, bool isIcon) {
    SIZE size = {0, 0};
    if (!image) return size;
    if (!isIcon) {
        BITMAP bm = {};
        if (GetObjectA(image, sizeof bm, &bm)) size = {bm.bmWidth, bm.bmHeight};
        return size;
    }
    ICONINFO info = {};
    if (!GetIconInfo(static_cast<HICON>(image), &info)) return size;
    BITMAP bm = {};
    if (info.hbmColor && GetObjectA(info.hbmColor, sizeof bm, &bm)) {
        size = {bm.bmWidth, bm.bmHeight};
    } else if (info.hbmMask && GetObjectA(info.hbmMask, sizeof bm, &bm)) {
        size = {bm.bmWidth, bm.bmHeight / 2};  // a monochrome icon stacks its AND and XOR masks
    }
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return size;
}

// The control takes the new picture and lets the old one go; it then fits itself around the
// picture (the client edge takes 2 pixels on every side) without moving.
void TakeImage(HWND window, HANDLE image, bool isIcon) {
    HANDLE old = ZoomImage.Image;
    bool oldIsIcon = ZoomImage.ImageIsIcon;
    ZoomImage.Image = image;
    ZoomImage.ImageIsIcon = isIcon;
    if (old && old != image) DeleteImage(old, oldIsIcon);
    if (!image) {
        InvalidateRect(window, nullptr, TRUE);
        return;
    }
    SIZE size = ImageSize(image, isIcon);
    SetWindowPos(window, nullptr, 0, 0, size.cx + 4, size.cy + 4, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window, nullptr, FALSE);
    UpdateWindow(window);
}

void DrawImage(HDC dc) {
    if (!ZoomImage.Image) return;
    DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(ZoomImage.Image), 0, 0, 0, 0, 0,
               ZoomImage.ImageIsIcon ? DST_ICON : DST_BITMAP);
}

// Sent, not posted, so the host's window has recorded the event before the mouse message that
// caused it has finished dispatching. The report goes to the window that contains the magnifier,
// never past it to an owner.
void Report(HWND window, LPARAM type) {
    HWND topLevel = GetAncestor(window, GA_ROOT);
    if (topLevel) SendMessageA(topLevel, ReportControlEvent, 0, type);
}

LRESULT CALLBACK MagnifierProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC previous = ZoomImage.Window == window ? ZoomImage.PreviousProc : nullptr;
    switch (message) {
        case STM_SETIMAGE:
            TakeImage(window, reinterpret_cast<HANDLE>(lParam), wParam == IMAGE_ICON || wParam == IMAGE_CURSOR);
            return 0;
        case STM_SETICON: TakeImage(window, reinterpret_cast<HANDLE>(wParam), true); return 0;
        case STM_GETIMAGE:
        case STM_GETICON: return reinterpret_cast<LRESULT>(ZoomImage.Image);
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            if (dc) DrawImage(dc);
            EndPaint(window, &ps);
            return 0;
        }
        case WM_PRINTCLIENT: DrawImage(reinterpret_cast<HDC>(wParam)); return 0;
        case WM_ENABLE: RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); return 0;
        case WM_RBUTTONUP:
            if (RightDoubleClickSeen)
                RightDoubleClickSeen = false;
            else
                Report(window, ReportRightClick);
            return 0;
        case WM_LBUTTONDBLCLK: Report(window, ReportLeftDoubleClick); return 0;
        case WM_RBUTTONDBLCLK:
            RightDoubleClickSeen = true;
            Report(window, ReportRightDoubleClick);
            return 0;
        case WM_NCDESTROY:
            if (ZoomImage.Window == window) {
                DeleteImage(ZoomImage.Image, ZoomImage.ImageIsIcon);
                ZoomImage = TZoomRecord{};
            }
            // Hand the window back to its class before it goes, so nothing of ours is called later.
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
            break;
        default: break;
    }
    if (!previous) return DefWindowProcA(window, message, wParam, lParam);
    return CallWindowProcA(previous, window, message, wParam, lParam);
}

HBITMAP CreateDisplayBitmap(HDC display, int width, int height) {
    if (width <= 0 || height <= 0) return nullptr;
    return CreateCompatibleBitmap(display, width, height);
}

// A black picture of sw by sh with the source rectangle copied in where the source can be read,
// then stretched to dw by dh by whole-pixel replication. Answers no picture for sizes below 1 or
// when the display cannot hold one that large.
HBITMAP Capture(HWND source, bool wholeScreen, int sx, int sy, int sw, int sh, int dw, int dh) {
    if (dw <= 0 || dh <= 0) return nullptr;
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (!display) return nullptr;
    HBITMAP capture = CreateDisplayBitmap(display, sw, sh);
    HDC captureDc = capture ? CreateCompatibleDC(display) : nullptr;
    if (!captureDc) {
        if (capture) DeleteObject(capture);
        DeleteDC(display);
        return nullptr;
    }
    HGDIOBJ oldCapture = SelectObject(captureDc, capture);
    RECT all = {0, 0, sw, sh};
    FillRect(captureDc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // A number that names no window must not fall back to GetDC(0), which is the whole screen.
    if (wholeScreen || IsWindow(source)) {
        HDC sourceDc = GetDC(wholeScreen ? nullptr : source);
        if (sourceDc) {
            BitBlt(captureDc, 0, 0, sw, sh, sourceDc, sx, sy, SRCCOPY);
            ReleaseDC(wholeScreen ? nullptr : source, sourceDc);
        }
    }
    HBITMAP result = capture;
    if (dw != sw || dh != sh) {
        result = CreateDisplayBitmap(display, dw, dh);
        HDC scaledDc = result ? CreateCompatibleDC(display) : nullptr;
        if (scaledDc) {
            HGDIOBJ oldScaled = SelectObject(scaledDc, result);
            SetStretchBltMode(scaledDc, COLORONCOLOR);
            StretchBlt(scaledDc, 0, 0, dw, dh, captureDc, 0, 0, sw, sh, SRCCOPY);
            SelectObject(scaledDc, oldScaled);
            DeleteDC(scaledDc);
        } else if (result) {
            DeleteObject(result);
            result = nullptr;
        }
    }
    SelectObject(captureDc, oldCapture);
    DeleteDC(captureDc);
    if (result != capture) DeleteObject(capture);
    DeleteDC(display);
    return result;
}

void DestroyMagnifier() {
    HWND window = ZoomImage.Window;
    if (!window) return;
    if (!DestroyWindow(window)) {
        // Another thread owns it (or it is already going): at least take our procedure out of it,
        // since the library's code may be about to disappear.
        if (ZoomImage.PreviousProc)
            SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ZoomImage.PreviousProc));
        DeleteImage(ZoomImage.Image, ZoomImage.ImageIsIcon);
        ZoomImage = TZoomRecord{};
    }
}

}  // namespace

extern "C" {

__declspec(dllexport) const char* __stdcall ImageGadget_(const char* parentText, const char* fieldsText) {
    return plugin::Guarded("", [&] {
        std::string parent = plugin::CopyArgument(parentText);
        std::string fields = plugin::CopyArgument(fieldsText);
        CurrentParent = WindowFromText(parent);
        DestroyMagnifier();
        HWND window = CreateWindowExA(WS_EX_CLIENTEDGE, "STATIC", "", WS_CHILD | WS_VISIBLE | SS_NOTIFY,
                                      plugin::NumberField(fields, 1), plugin::NumberField(fields, 2),
                                      plugin::NumberField(fields, 3), plugin::NumberField(fields, 4), CurrentParent,
                                      nullptr, LibraryInstance, nullptr);
        if (window) {
            ZoomImage.Window = window;
            ZoomImage.PreviousProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MagnifierProc)));
            ZoomImage.Image = nullptr;
            RightDoubleClickSeen = false;
        }
        return ResultBuffer.Empty();
    });
}

__declspec(dllexport) const char* __stdcall updateimage(const char* sourceText, const char* fieldsText) {
    return plugin::Guarded("", [&] {
        std::string source = plugin::CopyArgument(sourceText);
        std::string fields = plugin::CopyArgument(fieldsText);
        if (!ZoomImage.Window) return ResultBuffer.Empty();
        int32_t sourceNumber = plugin::Number(source);
        HBITMAP picture =
            Capture(reinterpret_cast<HWND>(static_cast<intptr_t>(sourceNumber)), sourceNumber == 0,
                    plugin::NumberField(fields, 1), plugin::NumberField(fields, 2), plugin::NumberField(fields, 3),
                    plugin::NumberField(fields, 4), plugin::NumberField(fields, 5), plugin::NumberField(fields, 6));
        if (ZoomImage.Window)
            SendMessageA(ZoomImage.Window, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
        else if (picture)
            DeleteObject(picture);
        return ResultBuffer.Empty();
    });
}

__declspec(dllexport) const char* __stdcall HideImage(const char* flagText) {
    return plugin::Guarded("", [&] {
        std::string flag = plugin::CopyArgument(flagText);
        if (ZoomImage.Window) ShowWindow(ZoomImage.Window, plugin::Number(flag) != 0 ? SW_HIDE : SW_SHOW);
        return ResultBuffer.Empty();
    });
}

}  // extern "C"

}  // namespace zandrel

using namespace zandrel;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    switch (reason) {
        case DLL_PROCESS_ATTACH:
            LibraryInstance = instance;
            DisableThreadLibraryCalls(instance);
            InitCommonControls();
            break;
        case DLL_PROCESS_DETACH:
            // At process exit windows are going anyway; on FreeLibrary a live magnifier would keep a
            // procedure pointing into unloaded code.
            if (!reserved) DestroyMagnifier();
            break;
        default: break;
    }
    return TRUE;
}
