#pragma once
// The real ctlbridge.dll, loaded as the host editor loads it, with every export called through a
// stdcall pointer found by its undecorated name. Each test gets the library freshly loaded, so the
// library-wide state starts as a host would find it.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace zandrel {

namespace ctlbridgetest {

using TExport0 = const char*(__stdcall*)();
using TExport1 = const char*(__stdcall*)(const char*);
using TExport2 = const char*(__stdcall*)(const char*, const char*);
using TExport3 = const char*(__stdcall*)(const char*, const char*, const char*);

// The exports the library must offer, with their number of text arguments.
struct TExportName {
    const char* Name;
    int Arguments;
};
inline const std::vector<TExportName>& ExpectedExports() {
    static const std::vector<TExportName> names = {
        {"Window_", 2},      {"CreateList_", 1}, {"Button_", 1},   {"Text_", 1},       {"CheckBox_", 1},
        {"Option_", 1},      {"Frame3D_", 1},    {"String_", 1},   {"TrackBar_", 1},   {"Container_", 1},
        {"GetText_", 1},     {"SetText_", 2},    {"GetState_", 1}, {"SetState_", 2},   {"Event", 0},
        {"LoadFont_", 3},    {"SetFont_", 2},    {"Font_", 1},     {"UpdateFont_", 1}, {"Blend_", 1},
        {"UpdateBlend_", 2}, {"Web_", 1},
    };
    return names;
}

inline std::string Text(const char* result) { return result ? result : "<null>"; }
inline std::string Number(long value) { return std::to_string(value); }
inline std::string Handle(HWND window) { return std::to_string(reinterpret_cast<intptr_t>(window)); }

class CtlBridgeTest : public ::testing::Test {
protected:
    void SetUp() override {
        Module = LoadLibraryA(CTLBRIDGE_DLL);
        ASSERT_NE(Module, nullptr) << "cannot load " << CTLBRIDGE_DLL;
        Window_ = Find<TExport2>("Window_");
        CreateList_ = Find<TExport1>("CreateList_");
        Button_ = Find<TExport1>("Button_");
        Text_ = Find<TExport1>("Text_");
        CheckBox_ = Find<TExport1>("CheckBox_");
        Option_ = Find<TExport1>("Option_");
        Frame3D_ = Find<TExport1>("Frame3D_");
        String_ = Find<TExport1>("String_");
        TrackBar_ = Find<TExport1>("TrackBar_");
        Container_ = Find<TExport1>("Container_");
        GetText_ = Find<TExport1>("GetText_");
        SetText_ = Find<TExport2>("SetText_");
        GetState_ = Find<TExport1>("GetState_");
        SetState_ = Find<TExport2>("SetState_");
        Event = Find<TExport0>("Event");
        LoadFont_ = Find<TExport3>("LoadFont_");
        SetFont_ = Find<TExport2>("SetFont_");
        Font_ = Find<TExport1>("Font_");
        UpdateFont_ = Find<TExport1>("UpdateFont_");
        Blend_ = Find<TExport1>("Blend_");
        UpdateBlend_ = Find<TExport2>("UpdateBlend_");
        // A backstop: a thread timer makes the queue produce a message now and then even when a
        // test's own guard failed, so that no Event call can wait for ever.
        Backstop = SetTimer(nullptr, 0, 200, nullptr);
    }
    void TearDown() override {
        if (Backstop) KillTimer(nullptr, Backstop);
        if (Module) FreeLibrary(Module);
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }

    template <class T>
    T Find(const char* name) {
        FARPROC function = GetProcAddress(Module, name);
        EXPECT_NE(function, nullptr) << name;
        return reinterpret_cast<T>(reinterpret_cast<void*>(function));
    }

    // A library window made by Window_ and chosen by CreateList_ as the parent of new controls.
    HWND NewWindow(const char* fields = "0|0|400|300|Test", HWND owner = nullptr) {
        const std::string handle = Text(Window_(owner ? Handle(owner).c_str() : "0", fields));
        HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(std::stol(handle)));
        EXPECT_TRUE(IsWindow(window)) << handle;
        EXPECT_EQ(Text(CreateList_(handle.c_str())), handle);
        return window;
    }

    static long Id(const char* result) { return std::stol(Text(result)); }
    static HWND ControlWindow(HWND parent, long id) { return GetDlgItem(parent, static_cast<int>(id)); }

    // One step of Event that cannot block: when the queue holds nothing, a message is posted first
    // (it comes back as 32768|), so Event always has something to take.
    std::string Step() {
        MSG waiting;
        if (!PeekMessageA(&waiting, nullptr, 0, 0, PM_NOREMOVE)) PostThreadMessageA(GetCurrentThreadId(), WM_APP, 0, 0);
        return Text(Event());
    }
    // Steps until done says so or the queue has run dry (the guard message came back), within a time limit.
    std::vector<std::string> StepUntil(const std::function<bool(const std::string&)>& done, DWORD limit = 5000) {
        std::vector<std::string> results;
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < limit) {
            results.push_back(Step());
            if (done(results.back())) break;
        }
        return results;
    }
    // Steps until the queue is empty, waiting a little for input that is still on its way.
    std::vector<std::string> Drain(DWORD settle = 150) {
        std::vector<std::string> results;
        const DWORD start = GetTickCount();
        while (GetTickCount() - start < 5000) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, settle, QS_ALLINPUT);
            std::vector<std::string> more = StepUntil([](const std::string& r) { return r == "32768|"; });
            const bool quiet = more.size() == 1;
            results.insert(results.end(), more.begin(), more.end());
            if (quiet) break;
        }
        return results;
    }

    HMODULE Module = nullptr;
    UINT_PTR Backstop = 0;
    TExport3 LoadFont_ = nullptr;
    TExport2 Window_ = nullptr, SetText_ = nullptr, SetState_ = nullptr, SetFont_ = nullptr, UpdateBlend_ = nullptr;
    TExport1 CreateList_ = nullptr, Button_ = nullptr, Text_ = nullptr, CheckBox_ = nullptr, Option_ = nullptr,
             Frame3D_ = nullptr, String_ = nullptr, TrackBar_ = nullptr, Container_ = nullptr, GetText_ = nullptr,
             GetState_ = nullptr, Font_ = nullptr, UpdateFont_ = nullptr, Blend_ = nullptr;
    TExport0 Event = nullptr;
};

inline LONG Style(HWND window) { return GetWindowLongA(window, GWL_STYLE); }
inline LONG ExStyle(HWND window) { return GetWindowLongA(window, GWL_EXSTYLE); }
inline std::string ClassOf(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}
inline std::string WindowText(HWND window) {
    std::string text(static_cast<size_t>(GetWindowTextLengthA(window)) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(window, text.data(), static_cast<int>(text.size()))));
    return text;
}
// A window's rectangle in the client coordinates of its parent.
inline RECT PlacedRect(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    MapWindowPoints(nullptr, GetParent(window), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace ctlbridgetest

}  // namespace zandrel
