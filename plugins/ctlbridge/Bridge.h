#pragma once
// The library-wide state of ctlbridge: one set per loaded library, used only on the host's
// user-interface thread, so nothing here is locked.
#include <windows.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "plugins/shared/PluginHeap.h"
#include "plugins/shared/PluginText.h"
#include "plugins/shared/ResultBuffer.h"

#define CTLBRIDGE_EXPORT extern "C" __declspec(dllexport) const char* __stdcall

namespace zandrel {

namespace ctlbridge {

enum class TControlKind {
    PushButton,
    TextLabel,
    CheckBox,
    OptionButton,
    Frame,
    EditField,
    TrackBar,
    Container,
    Swatch,
    WebView
};

struct TControlRecord {
    HWND Window = nullptr;
    TControlKind Kind = TControlKind::PushButton;
    WNDPROC OldProc = nullptr;
    HGDIOBJ Shown = nullptr;         // what a swatch displays: its own bitmap, or one the host gave
    HBITMAP SwatchBitmap = nullptr;  // a swatch's own bitmap, deleted with the swatch
    // A web view's browser interface. Kept here rather than in the window's user data, which
    // anyone in the process may write: a pointer read back from there would be trusted blindly.
    void* Browser = nullptr;
};

using THeapString = std::basic_string<char, std::char_traits<char>, plugin::THeapAllocator<char>>;

struct TWindowRecord {
    HWND Window = nullptr;  // null once the window is gone: a handle the system may give to another window
    THeapString ClassName;
    HACCEL Accelerators = nullptr;
};

// What the library's window procedure records and Event hands out.
struct TEventState {
    int32_t Code = 0;
    int32_t Control = 0;
    int32_t Type = -1;
    int32_t PendingCode = 0;
    HWND PendingWindow = nullptr;
};

// The messages of our own that cross between our windows and controls (and the magnifier plug-in).
constexpr UINT ReportControlEvent = 13103;
constexpr WORD TabCommand = 1212, BackTabCommand = 1213;
constexpr int32_t FocusGained = 14000, FocusLost = 14001;
constexpr int TextRoom = 32000;  // characters of a control text, terminating NUL included

struct TBridge {
    HINSTANCE Instance = nullptr;
    std::map<int32_t, TControlRecord, std::less<int32_t>,
             plugin::THeapAllocator<std::pair<const int32_t, TControlRecord>>>
        Controls;
    std::vector<TWindowRecord, plugin::THeapAllocator<TWindowRecord>> Windows;
    std::vector<HWND, plugin::THeapAllocator<HWND>> ContainerStack;
    std::vector<HFONT, plugin::THeapAllocator<HFONT>> Fonts;  // font identifier n is entry n - 1
    HWND CurrentParent = nullptr;
    HFONT DefaultControlFont = nullptr;
    bool OptionGroupOpen = false;
    bool ContainerClassRegistered = false;
    int32_t LastControlId = 0;
    int32_t LastWindowNumber = 0;
    TEventState Events;
    bool ThemedLookKnown = false, ThemedLook = false;
    COLORREF CustomColours[16] = {};
    plugin::TResultBuffer* Result = nullptr;
};

// Null before attach and after detach; every export checks it.
extern TBridge* Bridge;

const char* Put(std::string_view text);
const char* Put(int32_t value);
const char* Empty();

// The record of a live control, or null for an identifier that names nothing.
TControlRecord* FindControl(int32_t id);
TWindowRecord* FindWindowRecord(HWND window);
HWND TopLevelOf(HWND window);

// The window procedure of the library's windows; containers pass most messages on to it.
LRESULT CALLBACK LibraryWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Creates a control of the kind in CurrentParent with the kind's class and style (plus extraStyle),
// records and subclasses it; answers its identifier, or 0 when no window could be made.
int32_t CreateControlAt(TControlKind kind, int x, int y, int w, int h, const char* text, DWORD extraStyle = 0);

// Draws what a swatch shows over its button face, into dc or (when null) the swatch's own DC.
void DrawSwatch(HWND window, const TControlRecord& record, HDC dc);

// The web view's side of the generic exports; released when the view is destroyed.
bool WebViewSetText(TControlRecord& record, std::string_view address);
const char* WebViewGetText(TControlRecord& record);
void WebViewSetState(TControlRecord& record, int32_t value);
void WebViewRelease(TControlRecord& record);

// Deletes every font the library made (when it is unloaded).
void DeleteFonts();

// Detach work of the controls module: the container class goes, subclassed controls left in the
// host's windows get their own procedures back.
void ReleaseControls();

}  // namespace ctlbridge

}  // namespace zandrel
