// Windows and controls: the top-level windows the host asks for, and the standard controls placed
// in them (or in any window of the host's that CreateList_ names).
#include <windows.h>

#include <commctrl.h>

#include <algorithm>
#include <cstdio>

#include "plugins/ctlbridge/Bridge.h"

namespace zandrel {

namespace ctlbridge {
namespace {

// RegisterContainerClass, LookOf and ReleaseControls share this constant, so the class that is
// registered is the one that is created and later unregistered.
constexpr const char* ContainerClassName = "ControlContainer";

// What CreateControlAt has to know about a kind before it makes the window. SendsFont is set for
// the kinds that are given DefaultControlFont once they exist.
struct TKindLook {
    const char* ClassName;
    DWORD Style;
    DWORD ExStyle;
    bool SendsFont;
};

// Every style carries WS_CHILD and WS_VISIBLE (0x50000000). 0x00020000 is WS_GROUP, 0x00010000 is
// WS_TABSTOP, and the low bits belong to the window class. MoveFocus stops only at controls with
// WS_TABSTOP, and SetState_ searches for WS_GROUP, so changing these bits changes how both behave.
TKindLook LookOf(TControlKind kind) {
    switch (kind) {
        case TControlKind::PushButton: return {"BUTTON", 0x50030000, 0, true};
        case TControlKind::TextLabel: return {"STATIC", 0x50020000, 0, true};
        case TControlKind::CheckBox: return {"BUTTON", 0x50030003, 0, true};
        // With WS_GROUP this button opens a group. CreateControlAt replaces the style for the
        // option buttons that follow it.
        case TControlKind::OptionButton: return {"BUTTON", 0x50030009, 0, true};
        case TControlKind::Frame: return {"BUTTON", 0x50020007, 0, true};
        case TControlKind::EditField: return {"EDIT", 0x50030080, WS_EX_CLIENTEDGE, true};
        case TControlKind::TrackBar: return {TRACKBAR_CLASSA, 0x50010000, 0, false};
        // The class exists only after RegisterContainerClass, which Container_ therefore calls
        // first.
        case TControlKind::Container: return {ContainerClassName, 0x50000000, 0, false};
        case TControlKind::Swatch: return {"BUTTON", 0x50010000, 0, false};
        case TControlKind::WebView: return {"AtlAxWin", 0x50000000, 0, false};
    }
    // Reached only by a value that is none of the enumerators; it yields a plain static window.
    return {"STATIC", 0x50000000, 0, false};
}

// Positive, nonzero and unique among the live controls, also after 2^31 controls have come and gone.
int32_t IssueControlId() {
    // The search starts after the last identifier issued, so one that has just been freed is not
    // handed out again at once. After 2147483646 it restarts at 1, which keeps the addition from
    // overflowing; identifiers still in use are skipped.
    int32_t id = Bridge->LastControlId;
    do {
        id = id >= INT32_MAX - 1 ? 1 : id + 1;
    } while (Bridge->Controls.count(id) != 0);
    Bridge->LastControlId = id;
    return id;
}

// The messages on which a button may paint its face again. The swatch's picture would be covered
// by that, so ControlProc draws it anew after each of them.
bool RedrawsSwatch(UINT message) {
    switch (message) {
        case WM_ENABLE:
        case WM_PAINT:
        case BM_SETCHECK:
        case BM_SETSTATE:
        case WM_UPDATEUISTATE:
        case WM_PRINTCLIENT: return true;
        default: return false;
    }
}

// Stands in front of the control's own procedure. The window's GWL_ID leads to the record, the
// record to OldProc, and what is not answered here goes on to OldProc. Without a matching record
// the message gets the system's default handling.
LRESULT CALLBACK ControlProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC old = nullptr;
    if (Bridge) {
        const int32_t id = static_cast<int32_t>(GetWindowLongA(window, GWL_ID));
        auto found = Bridge->Controls.find(id);
        // The number alone is not enough: the record must also name this very window, or another
        // window with the same identifier would be handled with the wrong procedure.
        if (found != Bridge->Controls.end() && found->second.Window == window) {
            TControlRecord& record = found->second;
            // Copied out of the record, because WM_NCDESTROY erases the record before the call at
            // the end that still needs the procedure.
            old = record.OldProc;
            // Posted, not sent, so the focus change is finished first and the report arrives as a
            // message of its own. LibraryWindowProc then records it with FocusGained or FocusLost
            // as the type.
            if (record.Kind == TControlKind::EditField && (message == WM_SETFOCUS || message == WM_KILLFOCUS))
                PostMessageA(TopLevelOf(window), ReportControlEvent, static_cast<WPARAM>(id),
                             message == WM_SETFOCUS ? FocusGained : FocusLost);
            if (record.Kind == TControlKind::Swatch && RedrawsSwatch(message)) {
                // The button face first, as the button draws it; the colour over it.
                const LRESULT result = CallWindowProcA(old, window, message, wParam, lParam);
                // The button's procedure may have led to the control's destruction, which erases
                // the record. It is looked up again instead of using the reference from before the
                // call.
                if (TControlRecord* still = FindControl(id))
                    DrawSwatch(window, *still, message == WM_PRINTCLIENT ? reinterpret_cast<HDC>(wParam) : nullptr);
                return result;
            }
            // The hosting window may take its own procedure back while it is destroyed, and ours
            // with it, so the browser is let go as soon as the destruction starts.
            if (message == WM_DESTROY && record.Kind == TControlKind::WebView) WebViewRelease(record);
            // The last message a window receives, hence the place where its record ends.
            // FindControl no longer finds the identifier afterwards.
            if (message == WM_NCDESTROY) {
                // Only the swatch's own bitmap is deleted. Shown may be a handle of the host's and
                // is left alone.
                if (record.SwatchBitmap) DeleteObject(record.SwatchBitmap);
                // Follows the call made on WM_DESTROY, so WebViewRelease can run twice for the
                // same record.
                if (record.Kind == TControlKind::WebView) WebViewRelease(record);
                // From here on record and found are invalid; only the copy in old may be used.
                Bridge->Controls.erase(found);
                // Our procedure is no longer needed on a window that is going away.
                SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
            }
        }
    }
    return old ? CallWindowProcA(old, window, message, wParam, lParam)
               : DefWindowProcA(window, message, wParam, lParam);
}

// The class procedure of containers. ControlProc is placed in front of it, so a message passes
// through ControlProc, then this, then LibraryWindowProc.
LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        // A button inside a container is reported like one placed directly in the window.
        PostMessageA(TopLevelOf(window), WM_COMMAND, wParam, lParam);
        return 0;
    }
    return LibraryWindowProc(window, message, wParam, lParam);
}

// Registers once and remembers it in the bridge. After a failure the flag stays false, so the next
// call tries again.
bool RegisterContainerClass() {
    if (Bridge->ContainerClassRegistered) return true;
    WNDCLASSEXA info = {};
    info.cbSize = sizeof info;
    info.lpfnWndProc = ContainerProc;
    info.hInstance = Bridge->Instance;
    info.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A system colour serves as a class brush when 1 is added to its index; the addition keeps
    // index 0 apart from a null brush.
    info.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    info.lpszClassName = ContainerClassName;
    Bridge->ContainerClassRegistered = RegisterClassExA(&info) != 0;
    return Bridge->ContainerClassRegistered;
}

// Reads position and size from fields 1 to 4. The text comes separately because field 5 is not a
// text for every kind: TrackBar_ reads its lower limit there.
int32_t CreateControl(TControlKind kind, std::string_view fields, const char* text, DWORD extraStyle = 0) {
    const int x = plugin::NumberField(fields, 1), y = plugin::NumberField(fields, 2);
    const int w = plugin::NumberField(fields, 3), h = plugin::NumberField(fields, 4);
    return CreateControlAt(kind, x, y, w, h, text, extraStyle);
}

const char* ControlExport(TControlKind kind, const char* argument) {
    return plugin::Guarded("0", [&] {
        if (!Bridge) return "0";
        const std::string fields = plugin::CopyArgument(argument);
        const std::string text(plugin::Field(fields, 5));
        const int32_t id = CreateControl(kind, fields, text.c_str());
        // Set after the creation, since CreateControlAt clears the flag each time. Option_,
        // Option_, Button_, Option_ thus gives a group of two, then a new group that the last
        // option button opens.
        if (kind == TControlKind::OptionButton && id != 0) Bridge->OptionGroupOpen = true;
        return Put(id);
    });
}

}  // namespace

// Creates a control of the kind in CurrentParent, records and subclasses it. Answers its identifier,
// or 0 when no window could be made: an identifier that named no control would mislead the host.
int32_t CreateControlAt(TControlKind kind, int x, int y, int w, int h, const char* text, DWORD extraStyle) {
    TKindLook look = LookOf(kind);
    DWORD style = look.Style | extraStyle;
    // The same option button without WS_GROUP, so that it joins the group the previous one belongs
    // to.
    if (kind == TControlKind::OptionButton && Bridge->OptionGroupOpen) style = 0x50010009;

    const int32_t id = IssueControlId();
    // The record exists before the window so that a failing allocation leaves no window behind.
    TControlRecord& record = Bridge->Controls[id];
    record.Kind = kind;
    // For a child window the menu parameter is its identifier, which ControlProc and
    // LibraryWindowProc read back through GWL_ID. The reference to the record stays valid
    // meanwhile, because entries of a std::map do not move when others are added.
    HWND window = CreateWindowExA(look.ExStyle, look.ClassName, text, style, x, y, w, h, Bridge->CurrentParent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), Bridge->Instance, nullptr);
    // Cleared for every kind and also on failure: any control made in between closes the group.
    Bridge->OptionGroupOpen = false;
    if (!window) {
        Bridge->Controls.erase(id);
        return 0;
    }
    // Set before the procedure is replaced, so ControlProc's comparison with record.Window already
    // holds for the first message it sees.
    record.Window = window;
    record.OldProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProc)));
    // DefaultControlFont is null until SetFont_ is called for control -1; a null font makes the
    // control use the system font.
    if (look.SendsFont) SendMessageA(window, WM_SETFONT, reinterpret_cast<WPARAM>(Bridge->DefaultControlFont), TRUE);
    return id;
}

void ReleaseControls() {
    // Controls left in the host's own windows must not call into a library that is gone: containers
    // run our class procedure, so they go; the others get their own procedures back.
    std::vector<HWND> containers;
    // Containers are only collected here. Destroying one brings WM_NCDESTROY to ControlProc, which
    // erases its record and would invalidate the iterator of this loop.
    for (auto& [id, record] : Bridge->Controls) {
        if (!record.Window || !IsWindow(record.Window)) continue;
        if (record.Kind == TControlKind::Container)
            containers.push_back(record.Window);
        else if (record.OldProc)
            SetWindowLongPtrA(record.Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(record.OldProc));
        // A swatch left behind is a plain button from now on; its bitmap goes with the library.
        if (record.SwatchBitmap) DeleteObject(record.SwatchBitmap);
        record.SwatchBitmap = nullptr;
    }
    // Destroying a container destroys the containers inside it too, so a later handle in the list
    // may already be gone.
    for (HWND container : containers)
        if (IsWindow(container)) DestroyWindow(container);
    // Comes after the destruction because Windows refuses to unregister a class while windows of
    // it exist.
    if (Bridge->ContainerClassRegistered) UnregisterClassA(ContainerClassName, Bridge->Instance);
    Bridge->ContainerClassRegistered = false;
}

}  // namespace ctlbridge

using namespace ctlbridge;

// Makes a captioned window with a class of its own, copied from TemplateClass, and answers its
// handle as a number. Windows handles have 32 significant bits, so they survive the way through
// int32_t and back.
CTLBRIDGE_EXPORT Window_(const char* ownerText, const char* fieldsText) {
    return plugin::Guarded("0", [&] {
        if (!Bridge) return "0";
        const HWND owner =
            reinterpret_cast<HWND>(static_cast<intptr_t>(plugin::Number(plugin::CopyArgument(ownerText))));
        const std::string fields = plugin::CopyArgument(fieldsText);
        const int x = plugin::NumberField(fields, 1), y = plugin::NumberField(fields, 2);
        const int w = plugin::NumberField(fields, 3), h = plugin::NumberField(fields, 4);
        const std::string title(plugin::Field(fields, 5));

        // Records of windows the host has destroyed give back their class and accelerators now.
        auto& windows = Bridge->Windows;
        // LibraryWindowProc sets Window to null on WM_NCDESTROY. The class is unregistered only
        // now, when its window no longer exists.
        for (auto record = windows.begin(); record != windows.end();) {
            if (record->Window) {
                ++record;
                continue;
            }
            UnregisterClassA(record->ClassName.c_str(), Bridge->Instance);
            if (record->Accelerators) DestroyAcceleratorTable(record->Accelerators);
            record = windows.erase(record);
        }

        // The entry is made first, so that a failing allocation leaves neither class nor window
        // behind. Each failure below removes it again.
        windows.emplace_back();
        TWindowRecord& record = windows.back();
        WNDCLASSEXA info = {};
        info.cbSize = sizeof info;
        // Fills info from the template, window procedure included. Only the class name is changed
        // before the copy is registered.
        if (!GetClassInfoExA(Bridge->Instance, "TemplateClass", &info)) {
            windows.pop_back();
            return "0";
        }
        char className[32];
        // The number is counted up even when a later step fails, so no name is tried twice:
        // WindowClass_1, WindowClass_2 and so on.
        std::snprintf(className, sizeof className, "WindowClass_%ld", static_cast<long>(++Bridge->LastWindowNumber));
        record.ClassName = className;
        info.lpszClassName = record.ClassName.c_str();
        if (!RegisterClassExA(&info)) {
            windows.pop_back();
            return "0";
        }

        const DWORD style = 0x10C00000;  // WS_VISIBLE | WS_CAPTION
        // The host's width and height are those of the client area; this adds the caption and
        // borders. x and y cancel out in the subtraction and do not place the window.
        RECT outer = {x, y, x + w, y + h};
        AdjustWindowRect(&outer, style, FALSE);
        const int outerWidth = outer.right - outer.left, outerHeight = outer.bottom - outer.top;
        const int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
        // Centres the window on the primary screen. At 1920 pixels a width of 406 gives 960 - 203
        // = 757. A window wider than the screen counts as 1920 and starts at 0, so its left edge
        // stays visible.
        const int left = (screenWidth >> 1) - (std::min(outerWidth, screenWidth) >> 1);
        const int top = (screenHeight >> 1) - (std::min(outerHeight, screenHeight) >> 1);
        HWND window = CreateWindowExA(0, record.ClassName.c_str(), title.c_str(), style, left, top, outerWidth,
                                      outerHeight, owner, nullptr, Bridge->Instance, nullptr);
        if (!window) {
            UnregisterClassA(record.ClassName.c_str(), Bridge->Instance);
            windows.pop_back();
            return "0";
        }
        record.Window = window;
        // Event translates these keys while the window is active, and LibraryWindowProc turns the
        // two commands into MoveFocus.
        ACCEL keys[2] = {{FVIRTKEY | FNOINVERT, VK_TAB, TabCommand},
                         {FVIRTKEY | FNOINVERT | FSHIFT, VK_TAB, BackTabCommand}};
        record.Accelerators = CreateAcceleratorTableA(keys, 2);
        return Put(static_cast<int32_t>(reinterpret_cast<intptr_t>(window)));
    });
}

// Controls made from now on go into this window. The number is taken as given, without a check
// that it names a window.
CTLBRIDGE_EXPORT CreateList_(const char* windowText) {
    return plugin::Guarded("0", [&] {
        if (!Bridge) return "0";
        const int32_t value = plugin::Number(plugin::CopyArgument(windowText));
        Bridge->CurrentParent = reinterpret_cast<HWND>(static_cast<intptr_t>(value));
        return Put(value);
    });
}

CTLBRIDGE_EXPORT Button_(const char* fields) { return ControlExport(TControlKind::PushButton, fields); }
CTLBRIDGE_EXPORT Text_(const char* fields) { return ControlExport(TControlKind::TextLabel, fields); }
CTLBRIDGE_EXPORT CheckBox_(const char* fields) { return ControlExport(TControlKind::CheckBox, fields); }
CTLBRIDGE_EXPORT Option_(const char* fields) { return ControlExport(TControlKind::OptionButton, fields); }
CTLBRIDGE_EXPORT Frame3D_(const char* fields) { return ControlExport(TControlKind::Frame, fields); }

CTLBRIDGE_EXPORT String_(const char* argument) {
    return plugin::Guarded("0", [&] {
        if (!Bridge) return "0";
        const std::string fields = plugin::CopyArgument(argument);
        const std::string text(plugin::Field(fields, 5));
        // Field 6 equal to 1 limits typing to digits; any other value leaves the field
        // unrestricted.
        const DWORD numeric = plugin::NumberField(fields, 6) == 1 ? ES_NUMBER : 0;
        return Put(CreateControl(TControlKind::EditField, fields, text.c_str(), numeric));
    });
}

CTLBRIDGE_EXPORT TrackBar_(const char* argument) {
    return plugin::Guarded("0", [&] {
        if (!Bridge) return "0";
        const std::string fields = plugin::CopyArgument(argument);
        const int32_t id = CreateControl(TControlKind::TrackBar, fields, "");
        if (id == 0) return "0";
        // TBM_SETRANGE takes both limits as 16-bit halves of one parameter, so they must be small
        // enough: -5 becomes 0 and 70000 becomes 10000.
        auto clamp = [](int32_t value) { return std::clamp<int32_t>(value, 0, 10000); };
        const int32_t low = clamp(plugin::NumberField(fields, 5)), high = clamp(plugin::NumberField(fields, 6));
        HWND window = Bridge->Controls[id].Window;
        SendMessageA(window, TBM_SETRANGE, TRUE, MAKELPARAM(low, high));
        // The track bar keeps a position within its range, so with a lower limit of 10 it starts
        // at 10.
        SendMessageA(window, TBM_SETPOS, TRUE, 0);
        return Put(id);
    });
}

// Makes the new container the CurrentParent, so the controls that follow are placed inside it, and
// keeps the previous parent on ContainerStack.
CTLBRIDGE_EXPORT Container_(const char* argument) {
    return plugin::Guarded("0", [&] {
        if (!Bridge) return "0";
        if (!RegisterContainerClass()) return "0";
        const std::string fields = plugin::CopyArgument(argument);
        // The stack entry is made before the window, so that running out of memory cannot leave a
        // container that is not CurrentParent.
        Bridge->ContainerStack.push_back(Bridge->CurrentParent);
        const int32_t id = CreateControl(TControlKind::Container, fields, "");
        if (id == 0) {
            // Keeps the stack in step with CurrentParent, which has not changed.
            Bridge->ContainerStack.pop_back();
            return "0";
        }
        HWND window = Bridge->Controls[id].Window;
        // Acts on the window class, hence on every container, not just on this one.
        SetClassLongPtrA(window, GCLP_HBRBACKGROUND, static_cast<LONG_PTR>(COLOR_BTNFACE + 1));
        Bridge->CurrentParent = window;
        InvalidateRect(window, nullptr, TRUE);
        return Put(id);
    });
}

}  // namespace zandrel
