// Text, state and events: the four generic control exports, the window procedure that records what
// happens in the library's windows, and Event, one step of the thread's message loop.
#include <windows.h>

#include <commctrl.h>

#include <vector>

#include "plugins/ctlbridge/Bridge.h"

namespace zandrel {

namespace ctlbridge {
namespace {

// Holds one event only: a later one replaces it if Event has not yet reported it. Code 13100 makes
// Event append the control's identifier.
void RecordControlEvent(int32_t control, int32_t type) {
    Bridge->Events.Code = 13100;
    Bridge->Events.Control = control;
    Bridge->Events.Type = type;
}

// For events that can reach the window procedure outside Event's dispatch, for instance while a
// window is being created. The next Event call reports them before it fetches a message. There is
// one slot, so an activation after a resize replaces it.
void KeepPending(int32_t code, HWND window) {
    Bridge->Events.PendingCode = code;
    Bridge->Events.PendingWindow = window;
}

// Carries Focus into the enumeration, and the eligible windows and FocusInside back out of it.
struct TTabOrder {
    std::vector<HWND> Eligible;
    bool FocusInside = false;
    HWND Focus = nullptr;
};

// Called for each descendant of the active window, also those inside containers. FocusInside is
// set before the eligibility test, so MoveFocus can tell a focus that is elsewhere from one on a
// control that is no tab stop.
BOOL CALLBACK CollectEligible(HWND window, LPARAM data) {
    auto* order = reinterpret_cast<TTabOrder*>(data);
    if (window == order->Focus) order->FocusInside = true;
    if (IsWindowEnabled(window) && IsWindowVisible(window) && (GetWindowLongA(window, GWL_STYLE) & WS_TABSTOP))
        order->Eligible.push_back(window);
    return TRUE;
}

// Moves along the eligible windows in enumeration order and wraps at both ends. With A, B, C and
// the focus on C, forward gives (2 + 1) % 3 = 0, which is A; backward from A gives C.
void MoveFocus(bool forward) {
    TTabOrder order;
    order.Focus = GetFocus();
    HWND active = GetActiveWindow();
    if (!active) return;
    EnumChildWindows(active, CollectEligible, reinterpret_cast<LPARAM>(&order));
    if (order.Eligible.empty()) return;
    // The size serves as "not found", being one past the last valid index.
    size_t at = order.Eligible.size();
    for (size_t i = 0; i < order.Eligible.size(); ++i)
        if (order.Eligible[i] == order.Focus) at = i;
    const bool focusEligible = at < order.Eligible.size();
    HWND target = nullptr;
    if (forward) {
        if (!order.FocusInside)
            target = order.Eligible.front();
        else if (focusEligible)
            target = order.Eligible[(at + 1) % order.Eligible.size()];
        // A focus window inside that is not itself eligible keeps the focus.
    } else {
        // Going back, a focus on the first window, on an ineligible one or outside the window
        // leads to the last eligible window.
        target = order.FocusInside && focusEligible && at > 0 ? order.Eligible[at - 1] : order.Eligible.back();
    }
    if (target) SetFocus(target);
}

}  // namespace

LRESULT CALLBACK LibraryWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!Bridge) return DefWindowProcA(window, message, wParam, lParam);
    switch (message) {
        case ReportControlEvent:
            RecordControlEvent(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
            return 0;
        case WM_COMMAND:
            if (lParam != 0) {
                RecordControlEvent(static_cast<int32_t>(GetWindowLongA(reinterpret_cast<HWND>(lParam), GWL_ID)),
                                   HIWORD(wParam));
                return 0;
            }
            if (HIWORD(wParam) == 1 && (LOWORD(wParam) == TabCommand || LOWORD(wParam) == BackTabCommand)) {
                // Window procedures are called from the system's code: nothing may be thrown through it.
                try {
                    MoveFocus(LOWORD(wParam) == TabCommand);
                } catch (...) {}
                return 0;
            }
            Bridge->Events.Code = 13101;
            return 0;
        case WM_HSCROLL:
        case WM_VSCROLL:
            // The window's own scroll bars come without a control window: a control event of
            // identifier 0, so that the host still learns that the window was scrolled.
            RecordControlEvent(
                lParam != 0 ? static_cast<int32_t>(GetWindowLongA(reinterpret_cast<HWND>(lParam), GWL_ID)) : 0,
                LOWORD(wParam));
            return 0;
        case WM_NOTIFY: return 0;
        case WM_MOVE: Bridge->Events.Code = 3; return 0;
        case WM_CLOSE: Bridge->Events.Code = 16; return 0;
        case WM_SIZE:
            if (wParam != SIZE_MINIMIZED) KeepPending(5, window);
            break;
        case WM_ACTIVATE:
            if (LOWORD(wParam) != WA_INACTIVE) KeepPending(13104, window);
            return 1;
        case WM_NCDESTROY:
            // The handle may soon name another window; the record must not point at it.
            if (TWindowRecord* record = FindWindowRecord(window)) record->Window = nullptr;
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace ctlbridge

using namespace ctlbridge;

CTLBRIDGE_EXPORT GetText_(const char* control) {
    return plugin::Guarded("", [&] {
        if (!Bridge) return "";
        TControlRecord* record = FindControl(plugin::Number(plugin::CopyArgument(control)));
        if (!record) return Empty();
        if (record->Kind == TControlKind::WebView) return WebViewGetText(*record);
        // A longer text is cut to 31999 characters, as the terminating NUL takes one place of
        // TextRoom.
        std::vector<char> text(TextRoom, '\0');
        const int length = GetWindowTextA(record->Window, text.data(), TextRoom);
        return Put(std::string_view(text.data(), length > 0 ? static_cast<size_t>(length) : 0));
    });
}

CTLBRIDGE_EXPORT SetText_(const char* control, const char* text) {
    return plugin::Guarded("", [&] {
        if (!Bridge) return "";
        const std::string copy = plugin::CopyArgument(text);
        // An identifier that names no control is ignored; the answer is the same either way.
        if (TControlRecord* record = FindControl(plugin::Number(plugin::CopyArgument(control)))) {
            if (record->Kind == TControlKind::WebView)
                WebViewSetText(*record, copy);
            else
                SetWindowTextA(record->Window, copy.c_str());
        }
        return Empty();
    });
}

CTLBRIDGE_EXPORT GetState_(const char* control) {
    return plugin::Guarded("0", [&] {
        if (!Bridge) return "0";
        TControlRecord* record = FindControl(plugin::Number(plugin::CopyArgument(control)));
        if (!record) return Put(0);
        // Only kinds with a state of their own are asked; the others answer 0, as does an unknown
        // identifier.
        switch (record->Kind) {
            case TControlKind::CheckBox:
            case TControlKind::OptionButton:
                return Put(static_cast<int32_t>(SendMessageA(record->Window, BM_GETCHECK, 0, 0)));
            case TControlKind::TrackBar:
                return Put(static_cast<int32_t>(SendMessageA(record->Window, TBM_GETPOS, 0, 0)));
            default: return Put(0);
        }
    });
}

CTLBRIDGE_EXPORT SetState_(const char* control, const char* valueText) {
    return plugin::Guarded("", [&] {
        if (!Bridge) return "";
        const int32_t value = plugin::Number(plugin::CopyArgument(valueText));
        TControlRecord* record = FindControl(plugin::Number(plugin::CopyArgument(control)));
        if (!record) return Empty();
        HWND window = record->Window;
        switch (record->Kind) {
            case TControlKind::CheckBox:
                // Any nonzero value checks the box, so 2 does not produce the undetermined state.
                SendMessageA(window, BM_SETCHECK, value != 0 ? BST_CHECKED : BST_UNCHECKED, 0);
                break;
            case TControlKind::OptionButton:
                if (value != 0) {
                    // Back to the button that opens the group, then uncheck the radio buttons from there on.
                    HWND first = window;
                    // Walks back through the siblings. For A (with WS_GROUP), B, C and a call for
                    // C it goes C, B, A, unchecks from A on, then checks C. This is needed because
                    // BM_SETCHECK, unlike a click, does not uncheck the neighbours.
                    while (!(GetWindowLongA(first, GWL_STYLE) & WS_GROUP)) {
                        HWND previous = GetWindow(first, GW_HWNDPREV);
                        if (!previous) break;
                        first = previous;
                    }
                    // 9 is the button type of an automatic radio button; the run ends at the first
                    // sibling whose style lacks those bits.
                    for (HWND member = first; member && (GetWindowLongA(member, GWL_STYLE) & 9) == 9;
                         member = GetWindow(member, GW_HWNDNEXT))
                        SendMessageA(member, BM_SETCHECK, BST_UNCHECKED, 0);
                }
                // With value 0 the loops above are skipped and only this button is unchecked.
                SendMessageA(window, BM_SETCHECK, static_cast<WPARAM>(value), 0);
                break;
            case TControlKind::TrackBar: SendMessageA(window, TBM_SETPOS, TRUE, value); break;
            case TControlKind::WebView: WebViewSetState(*record, value); break;
            case TControlKind::Swatch:
                // A bitmap (or icon) of the host's, shown but not owned; the swatch's own bitmap stays.
                record->Shown = reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(value));
                InvalidateRect(window, nullptr, TRUE);
                // Paints at once instead of when the queue is empty. The WM_PAINT passes through
                // ControlProc, which calls DrawSwatch with the new Shown.
                UpdateWindow(window);
                break;
            default: break;
        }
        return Empty();
    });
}

// Reports one event as its code followed by "|". A pending event is answered without touching the
// queue; otherwise one message is fetched and handled, and what the window procedures recorded
// meanwhile decides the answer.
CTLBRIDGE_EXPORT Event() {
    return plugin::Guarded("", [] {
        if (!Bridge) return "";
        TEventState& events = Bridge->Events;
        events.Type = -1;
        if (events.PendingCode != 0) {
            // Copied before the slot is cleared, so the same event is not reported twice. A resize
            // gives "5|".
            const int32_t code = events.PendingCode;
            events.PendingCode = 0;
            events.PendingWindow = nullptr;
            events.Code = 0;
            char text[16];
            const int length = plugin::NumberToText(code, text);
            text[length] = '|';
            return Put(std::string_view(text, static_cast<size_t>(length) + 1));
        }

        MSG message = {};
        // Waits until a message for any window of the thread arrives, so the call may block for
        // long.
        GetMessageA(&message, nullptr, 0, 0);
        HACCEL table = nullptr;
        HWND active = GetActiveWindow();
        // A window that Window_ did not make has no record, so its Tab key is not translated here.
        if (TWindowRecord* record = FindWindowRecord(active)) table = record->Accelerators;
        // The high bit of GetKeyState means the key is down. Only Tab without Ctrl, Shift or Alt
        // gets the exception below; Shift+Tab still moves the focus out of a rich edit control.
        if (table && (GetKeyState(VK_TAB) & 0x8000) && !(GetKeyState(VK_CONTROL) & 0x8000) &&
            !(GetKeyState(VK_SHIFT) & 0x8000) && !(GetKeyState(VK_MENU) & 0x8000)) {
            // Rich edit controls keep their Tab key.
            char focusClass[8] = {};
            if (HWND focus = GetFocus()) GetClassNameA(focus, focusClass, sizeof focusClass);
            if (focusClass[0] == 'R' && focusClass[1] == 'i' && focusClass[2] == 'c' && focusClass[3] == 'h')
                table = nullptr;
        }
        // A translated key has already reached the window as WM_COMMAND; dispatching it as well
        // would handle it twice.
        if (!table || !TranslateAcceleratorA(active, table, &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }

        // A nested call during the dispatch may have used the result buffer; ours is built after it.
        const int32_t code = events.Code != 0 ? events.Code : static_cast<int32_t>(message.message);
        events.Code = 0;
        char text[32];
        int length = plugin::NumberToText(code, text);
        text[length++] = '|';
        // Only control events name their source: an event of control 7 gives "13100|7".
        if (code == 13100) length += plugin::NumberToText(events.Control, text + length);
        return Put(std::string_view(text, static_cast<size_t>(length)));
    });
}

}  // namespace zandrel
