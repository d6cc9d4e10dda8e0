// Colour swatches: push buttons that show a square of one colour, recoloured through the
// standard colour dialog.
#include <windows.h>

#include <commdlg.h>
#include <shlwapi.h>

#include <vector>

#include "plugins/ctlbridge/Bridge.h"

namespace zandrel {

namespace ctlbridge {
namespace {

// Side of the square bitmap in pixels; a swatch control is created 40 by 40, so the square sits 5
// pixels in from each edge.
constexpr int SwatchSize = 30;

// Visual styles are in use when the application is themed and version 6 of the common controls
// is loaded; both libraries are asked by name, so that the library also runs where they are absent.
bool DetermineThemedLook() {
    bool themed = false;
    if (HMODULE uxtheme = LoadLibraryA("uxtheme.dll")) {
        using TIsAppThemed = BOOL(WINAPI*)();
        auto isAppThemed =
            reinterpret_cast<TIsAppThemed>(reinterpret_cast<void*>(GetProcAddress(uxtheme, "IsAppThemed")));
        themed = isAppThemed && isAppThemed();
        FreeLibrary(uxtheme);
    }
    // Stands in when the library or its DllGetVersion cannot be had; being below 0x60000, it makes
    // the final test fail.
    DWORD version = 0x10000;
    if (HMODULE comctl = LoadLibraryA("COMCTL32.DLL")) {
        using TDllGetVersion = HRESULT(CALLBACK*)(DLLVERSIONINFO*);
        auto getVersion =
            reinterpret_cast<TDllGetVersion>(reinterpret_cast<void*>(GetProcAddress(comctl, "DllGetVersion")));
        DLLVERSIONINFO info = {};
        info.cbSize = sizeof info;
        // The major version goes in the high word, so versions compare as plain numbers: 5.82
        // becomes 0x50052, below 0x60000, and 6.0 becomes 0x60000 exactly.
        if (getVersion && SUCCEEDED(getVersion(&info))) version = MAKELONG(info.dwMinorVersion, info.dwMajorVersion);
        FreeLibrary(comctl);
    }
    return themed && version >= 0x60000;
}

void Paint(HBITMAP bitmap, HBRUSH brush) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, SwatchSize, SwatchSize};
    FillRect(dc, &all, brush);
    // A bitmap can be selected into only one device context at a time, so it is taken out here to
    // leave it free for drawing on the button.
    SelectObject(dc, old);
    DeleteDC(dc);
}

void PaintColour(HBITMAP bitmap, COLORREF colour) {
    if (!bitmap) return;
    HBRUSH brush = CreateSolidBrush(colour);
    Paint(bitmap, brush);
    DeleteObject(brush);
}

// Carries the window to spare into DisableOther and brings back the windows it disabled, so that
// UpdateBlend_ can enable exactly those again.
struct TDisabled {
    HWND Foreground;
    std::vector<HWND> Windows;
};

// Skips windows that are already disabled, because recording them would get them enabled after the
// dialog. TRUE keeps the enumeration going.
BOOL CALLBACK DisableOther(HWND window, LPARAM data) {
    auto* disabled = reinterpret_cast<TDisabled*>(data);
    if (window != disabled->Foreground && IsWindowVisible(window) && IsWindowEnabled(window)) {
        // Called from the system's code, so nothing may be thrown; a window that cannot be
        // remembered is left enabled rather than disabled for good.
        try {
            disabled->Windows.push_back(window);
        } catch (...) {
            return TRUE;
        }
        EnableWindow(window, FALSE);
    }
    return TRUE;
}

}  // namespace

// Draws the record's image centred in the button, on the device context given or, when that is
// null, on one fetched and released here.
void DrawSwatch(HWND window, const TControlRecord& record, HDC given) {
    HGDIOBJ image = record.Shown;
    if (!image) return;
    SIZE size = {};
    UINT type = 0;
    BITMAP bitmap = {};
    ICONINFO icon = {};
    // Icons are not GDI objects, so GetObjectType does not report OBJ_BITMAP for them and they go
    // on to GetIconInfo.
    if (GetObjectType(image) == OBJ_BITMAP && GetObjectA(image, sizeof bitmap, &bitmap)) {
        size = {bitmap.bmWidth, bitmap.bmHeight};
        type = DST_BITMAP;
    } else if (GetIconInfo(static_cast<HICON>(image), &icon)) {
        if (icon.hbmColor && GetObjectA(icon.hbmColor, sizeof bitmap, &bitmap)) {
            size = {bitmap.bmWidth, bitmap.bmHeight};
            type = DST_ICON;
        }
        // GetIconInfo makes new bitmaps that the caller owns; without these deletions every
        // drawing of an icon would leak them.
        if (icon.hbmColor) DeleteObject(icon.hbmColor);
        if (icon.hbmMask) DeleteObject(icon.hbmMask);
    }
    // A handle that is neither (the host may pass anything) shows nothing.
    if (type == 0) return;
    if (!IsWindowEnabled(window)) type |= DSS_DISABLED;

    HDC dc = given ? given : GetDC(window);
    if (!dc) return;
    // Saved so that the clip region set below does not stay behind in a device context that
    // belongs to the caller.
    const int saved = SaveDC(dc);
    RECT client;
    GetClientRect(window, &client);
    const int margin = Bridge->ThemedLook ? 4 : 2;
    // Keeps the image off the button's border. In a 40 by 40 client area with margin 4 the region
    // runs from 4 to 36, and a 30 pixel bitmap starting at (40 - 30) / 2 = 5 fits whole.
    HRGN clip = CreateRectRgn(client.left + margin, client.top + margin, client.right - margin, client.bottom - margin);
    SelectClipRgn(dc, clip);
    DrawStateA(dc, nullptr, nullptr, reinterpret_cast<LPARAM>(image), 0, (client.right - size.cx) / 2,
               (client.bottom - size.cy) / 2, size.cx, size.cy, type);
    RestoreDC(dc, saved);
    if (clip) DeleteObject(clip);
    if (!given) ReleaseDC(window, dc);
}

}  // namespace ctlbridge

using namespace ctlbridge;

CTLBRIDGE_EXPORT Blend_(const char* argument) {
    return plugin::Guarded("0", [&] {
        if (!Bridge) return "0";
        const std::string fields = plugin::CopyArgument(argument);
        const int x = plugin::NumberField(fields, 1), y = plugin::NumberField(fields, 2);
        // The lowest byte is red: 255 is pure red, 16711680 pure blue.
        const COLORREF colour = static_cast<COLORREF>(plugin::NumberField(fields, 3));
        // Worked out once, at the first swatch, and before the control exists, since DrawSwatch
        // takes its margin from it.
        if (!Bridge->ThemedLookKnown) {
            Bridge->ThemedLook = DetermineThemedLook();
            Bridge->ThemedLookKnown = true;
        }
        const int32_t id = CreateControlAt(TControlKind::Swatch, x, y, 40, 40, "");
        if (id == 0) return "0";
        TControlRecord& record = Bridge->Controls[id];
        // The screen's context gives a colour bitmap; one made to match a fresh memory context
        // would be monochrome.
        HDC screen = GetDC(nullptr);
        record.SwatchBitmap = CreateCompatibleBitmap(screen, SwatchSize, SwatchSize);
        ReleaseDC(nullptr, screen);
        if (record.SwatchBitmap) {
            Paint(record.SwatchBitmap, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            PaintColour(record.SwatchBitmap, colour);
        }
        // Null if the bitmap could not be made; DrawSwatch then draws nothing, but the control's
        // identifier is still answered.
        record.Shown = record.SwatchBitmap;
        InvalidateRect(record.Window, nullptr, TRUE);
        return Put(id);
    });
}

CTLBRIDGE_EXPORT UpdateBlend_(const char* swatchText, const char* colourText) {
    return plugin::Guarded("-1", [&] {
        if (!Bridge) return "-1";
        const int32_t swatch = plugin::Number(plugin::CopyArgument(swatchText));
        const int32_t start = plugin::Number(plugin::CopyArgument(colourText));

        TDisabled disabled;
        disabled.Foreground = GetForegroundWindow();
        DWORD process = 0;
        GetWindowThreadProcessId(disabled.Foreground, &process);
        CHOOSECOLORA dialog = {};
        dialog.lStructSize = sizeof dialog;
        // The dialog disables its owner while it is open, so a foreground window of another
        // process is not used as one.
        dialog.hwndOwner = disabled.Foreground && process == GetCurrentProcessId() ? disabled.Foreground : nullptr;
        dialog.rgbResult = start == -1 ? 0 : static_cast<COLORREF>(start);
        // The starting colour also fills the first custom box; the other boxes keep what Bridge
        // holds from earlier calls.
        Bridge->CustomColours[0] = dialog.rgbResult;
        dialog.lpCustColors = Bridge->CustomColours;
        dialog.Flags = CC_RGBINIT;

        // The dialog is modal to its owner only; the thread's other windows wait for it as well.
        disabled.Windows.reserve(16);
        EnumThreadWindows(GetCurrentThreadId(), DisableOther, reinterpret_cast<LPARAM>(&disabled));
        const BOOL confirmed = ChooseColorA(&dialog);
        // Runs before the cancel test so that both outcomes enable the windows again. The dialog
        // dispatches messages while open, so a remembered window may be gone by now.
        for (HWND window : disabled.Windows)
            if (IsWindow(window)) EnableWindow(window, TRUE);
        if (!confirmed) return Put(-1);

        // Looked up only after the dialog, since the control may have been destroyed meanwhile.
        // The chosen colour is answered even when the number names no swatch.
        TControlRecord* record = FindControl(swatch);
        if (record && record->Kind == TControlKind::Swatch) {
            PaintColour(record->SwatchBitmap, dialog.rgbResult);
            record->Shown = record->SwatchBitmap;
            InvalidateRect(record->Window, nullptr, FALSE);
            UpdateWindow(record->Window);
        }
        return Put(static_cast<int32_t>(dialog.rgbResult));
    });
}

}  // namespace zandrel
