// The web view: a browser control hosted through ATL's control-hosting window class, with ATL
// loaded by name when it is first needed, so the library also loads where ATL is absent.
#include <windows.h>

#include <exdisp.h>
#include <oleauto.h>

#include "plugins/ctlbridge/Bridge.h"

namespace zandrel {

namespace ctlbridge {
namespace {

using TAtlAxWinInit = BOOL(WINAPI*)();
using TAtlAxGetControl = HRESULT(WINAPI*)(HWND, IUnknown**);

struct TAtl {
    HMODULE Library = nullptr;
    TAtlAxGetControl GetControl = nullptr;
} Atl;

bool AtlReady() {
    if (Atl.GetControl) return true;
    HMODULE library = LoadLibraryA("ATL.DLL");
    if (!library) return false;
    auto init = reinterpret_cast<TAtlAxWinInit>(reinterpret_cast<void*>(GetProcAddress(library, "AtlAxWinInit")));
    auto getControl =
        reinterpret_cast<TAtlAxGetControl>(reinterpret_cast<void*>(GetProcAddress(library, "AtlAxGetControl")));
    if (!init || !getControl) {
        FreeLibrary(library);
        return false;
    }
    // Its answer is not asked: after the library was unloaded and loaded again the window class is
    // still registered, which some versions report as a failure; the window creation tells.
    init();
    Atl.Library = library;
    Atl.GetControl = getControl;
    return true;
}

// The whole address, however long: an address cut to fit a fixed room would open another page.
void Open(IWebBrowser2* browser, std::string_view address) {
    if (!browser || address.empty()) return;
    const int length = MultiByteToWideChar(CP_ACP, 0, address.data(), static_cast<int>(address.size()), nullptr, 0);
    if (length <= 0) return;
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(length));
    if (!text) return;
    MultiByteToWideChar(CP_ACP, 0, address.data(), static_cast<int>(address.size()), text, length);
    VARIANT url;
    VariantInit(&url);
    url.vt = VT_BSTR;
    url.bstrVal = text;
    browser->Navigate2(&url, nullptr, nullptr, nullptr, nullptr);
    SysFreeString(text);
}

}  // namespace

bool WebViewSetText(TControlRecord& record, std::string_view address) {
    Open(static_cast<IWebBrowser2*>(record.Browser), address);
    return true;
}

const char* WebViewGetText(TControlRecord& record) {
    auto* browser = static_cast<IWebBrowser2*>(record.Browser);
    BSTR location = nullptr;
    if (!browser || FAILED(browser->get_LocationURL(&location)) || !location) return Empty();
    const int wide = static_cast<int>(SysStringLen(location));
    const int length = wide ? WideCharToMultiByte(CP_ACP, 0, location, wide, nullptr, 0, nullptr, nullptr) : 0;
    // An address that does not fit the result whole is not given cut, which would name another page.
    if (length <= 0 || static_cast<size_t>(length) >= plugin::TResultBuffer::Capacity) {
        SysFreeString(location);
        return Empty();
    }
    std::string text(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, 0, location, wide, text.data(), length, nullptr, nullptr);
    SysFreeString(location);
    return Put(text);
}

void WebViewSetState(TControlRecord& record, int32_t value) {
    auto* browser = static_cast<IWebBrowser2*>(record.Browser);
    if (!browser) return;
    switch (value) {
        case 1: browser->GoBack(); break;
        case 2: browser->GoForward(); break;
        case 3: browser->Stop(); break;
        case 4: browser->Refresh(); break;
        default: break;
    }
}

void WebViewRelease(TControlRecord& record) {
    if (record.Browser) static_cast<IWebBrowser2*>(record.Browser)->Release();
    record.Browser = nullptr;
}

}  // namespace ctlbridge

using namespace ctlbridge;

CTLBRIDGE_EXPORT Web_(const char* argument) {
    return plugin::Guarded("0", [&] {
        if (!Bridge) return "0";
        const std::string fields = plugin::CopyArgument(argument);
        const int x = plugin::NumberField(fields, 1), y = plugin::NumberField(fields, 2);
        const int w = plugin::NumberField(fields, 3), h = plugin::NumberField(fields, 4);
        const std::string_view address = plugin::Field(fields, 5);
        if (!AtlReady()) return "0";
        const int32_t id = CreateControlAt(TControlKind::WebView, x, y, w, h, "Mozilla.Browser.1");
        if (id == 0) return "0";
        TControlRecord& record = Bridge->Controls[id];
        IUnknown* control = nullptr;
        if (SUCCEEDED(Atl.GetControl(record.Window, &control)) && control) {
            void* browser = nullptr;
            if (SUCCEEDED(control->QueryInterface(IID_IWebBrowser2, &browser))) record.Browser = browser;
            control->Release();
        }
        Open(static_cast<IWebBrowser2*>(record.Browser), address);
        return Put(id);
    });
}

}  // namespace zandrel
