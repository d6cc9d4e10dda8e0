#include "plugins/ctlbridge/Bridge.h"

#include <commctrl.h>

namespace zandrel {

namespace {
plugin::TPluginHeap Heap;
constexpr const char* TemplateClassName = "TemplateClass";

void CloseWindows();

bool Attach(HINSTANCE instance) {
    using namespace ctlbridge;
    if (!Heap.Create()) return false;
    try {
        WNDCLASSEXA templ = {};
        templ.cbSize = sizeof templ;
        templ.style = CS_DBLCLKS;
        templ.lpfnWndProc = LibraryWindowProc;
        templ.hInstance = instance;
        templ.hIcon = LoadIconA(instance, MAKEINTRESOURCEA(1));
        templ.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        templ.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        templ.lpszClassName = TemplateClassName;
        RegisterClassExA(&templ);

        Bridge = Heap.New<TBridge>();
        Bridge->Instance = instance;
        Bridge->DefaultControlFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
        InitCommonControls();
        Bridge->Result = Heap.New<plugin::TResultBuffer>();
        return true;
    } catch (...) {
        Bridge = nullptr;
        UnregisterClassA(TemplateClassName, instance);
        Heap.Destroy();
        return false;
    }
}

void Detach(bool processEnding) {
    using namespace ctlbridge;
    if (!Bridge) return;
    // When the whole process ends the system takes the windows with it; touching them from here
    // then could wait on threads that are already gone.
    if (!processEnding) {
        // Nothing may leave the loader's call; what could not be closed goes with the heap.
        try {
            CloseWindows();
            ReleaseControls();
            DeleteFonts();
        } catch (...) {}
    }
    UnregisterClassA(TemplateClassName, Bridge->Instance);
    Bridge = nullptr;
    // The records and the result buffer live in the heap; destroying it releases them all.
    Heap.Destroy();
}

void CloseWindows() {
    using namespace ctlbridge;
    for (TWindowRecord& record : Bridge->Windows) {
        if (record.Window && IsWindow(record.Window)) {
            if (HWND owner = GetWindow(record.Window, GW_OWNER)) SetActiveWindow(owner);
            DestroyWindow(record.Window);
        }
        UnregisterClassA(record.ClassName.c_str(), Bridge->Instance);
        if (record.Accelerators) DestroyAcceleratorTable(record.Accelerators);
    }
}
}  // namespace

namespace plugin {
TPluginHeap& LibraryHeap() { return Heap; }
}  // namespace plugin

namespace ctlbridge {

TBridge* Bridge = nullptr;

const char* Put(std::string_view text) { return Bridge->Result->Put(text); }
const char* Put(int32_t value) { return Bridge->Result->Put(value); }
const char* Empty() { return Bridge->Result->Empty(); }

TControlRecord* FindControl(int32_t id) {
    if (!Bridge || id <= 0) return nullptr;
    auto found = Bridge->Controls.find(id);
    if (found == Bridge->Controls.end()) return nullptr;
    // A record whose window is gone names nothing, and neither does a handle that has come to
    // name another window since.
    HWND window = found->second.Window;
    if (!window || !IsWindow(window) || GetWindowLongA(window, GWL_ID) != id) return nullptr;
    return &found->second;
}

TWindowRecord* FindWindowRecord(HWND window) {
    if (!Bridge || !window) return nullptr;
    for (TWindowRecord& record : Bridge->Windows)
        if (record.Window == window) return &record;
    return nullptr;
}

HWND TopLevelOf(HWND window) {
    // GA_ROOT follows parents only, never owners, so an owned library window stays the top level.
    HWND root = GetAncestor(window, GA_ROOT);
    return root ? root : window;
}

}  // namespace ctlbridge

}  // namespace zandrel

using namespace zandrel;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) return Attach(instance) ? TRUE : FALSE;
    if (reason == DLL_PROCESS_DETACH) Detach(reserved != nullptr);
    return TRUE;
}
