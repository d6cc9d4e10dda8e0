// The web view through ATL's control hosting, with a browser control of the test's own registered
// under the ProgID the library asks for, so that every call the library makes can be seen.
#include "tests/win32/plugins/CtlBridge.h"

#include <oleauto.h>

#include "tests/win32/plugins/BrowserStubs.h"

namespace zandrel {

namespace ctlbridgetest {
namespace {

// {6C1E0F2A-3B7D-4E59-9A1B-520D7E334190}
const CLSID TestBrowserClass = {0x6c1e0f2a, 0x3b7d, 0x4e59, {0x9a, 0x1b, 0x52, 0x0d, 0x7e, 0x33, 0x41, 0x90}};
// Serves as the registry key that leads to the test's browser, and is also the text the hosting
// window is expected to carry.
const char* const ProgId = "Mozilla.Browser.1";

// Kept as one global because COM creates the browser through the factory, and the test never holds
// a pointer to it. SetUp replaces it with an empty log, and Alive counts the browser objects that
// exist.
struct TBrowserLog {
    std::vector<std::string> Calls;
    std::vector<std::string> Unimplemented;  // whatever the host or the library asked for beyond that
    std::wstring Location;
    int Alive = 0;
} Log;

// Keeps ASCII characters and turns the rest into question marks, which is enough for the addresses
// and class identifiers compared here. Null gives an empty text.
std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) out += static_cast<char>(*text < 128 ? *text : '?');
    return out;
}

class TTestBrowser final : public TBrowserStubs {
public:
    TTestBrowser() { ++Log.Alive; }
    // Gives the site back if the host let go without calling Close or clearing it first.
    ~TTestBrowser() {
        if (FSite) FSite->Release();
        --Log.Alive;
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = nullptr;
        // IWebBrowser2 derives from the other browser interfaces and from IDispatch, so one
        // pointer serves them all. IUnknown has to give the same pointer each time, since COM
        // compares it to tell objects apart; IOleObject is a separate base with a pointer of its
        // own.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IWebBrowser || iid == IID_IWebBrowserApp ||
            iid == IID_IWebBrowser2)
            *out = static_cast<IWebBrowser2*>(this);
        else if (iid == IID_IOleObject)
            *out = static_cast<IOleObject*>(this);
        else
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&FReferences)); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&FReferences);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    HRESULT STDMETHODCALLTYPE Navigate2(VARIANT* url, VARIANT* flags, VARIANT* frame, VARIANT* post,
                                        VARIANT* headers) override {
        // Accepts an address only as a BSTR; anything else is logged, so the exact comparison of
        // calls in the test fails.
        if (!url || url->vt != VT_BSTR) {
            Log.Calls.push_back("Navigate2 without a text");
            return E_INVALIDARG;
        }
        Log.Location.assign(url->bstrVal, SysStringLen(url->bstrVal));
        // An optional argument that is not null adds a suffix to the entry, so passing one breaks
        // the comparison too.
        Log.Calls.push_back("Navigate2 " + Narrow(Log.Location.c_str()) +
                            (flags || frame || post || headers ? " with extras" : ""));
        return S_OK;
    }
    // The BSTR is a new copy that the caller has to free. It comes from the log, so a test can
    // plant an address there without navigating.
    HRESULT STDMETHODCALLTYPE get_LocationURL(BSTR* location) override {
        Log.Calls.push_back("get_LocationURL");
        *location = SysAllocStringLen(Log.Location.data(), static_cast<UINT>(Log.Location.size()));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GoBack() override { return Record("GoBack"); }
    HRESULT STDMETHODCALLTYPE GoForward() override { return Record("GoForward"); }
    HRESULT STDMETHODCALLTYPE Stop() override { return Record("Stop"); }
    HRESULT STDMETHODCALLTYPE Refresh() override { return Record("Refresh"); }

    // Notes the name of the method that was asked for. The driving test expects this list to stay
    // empty, so a new call by the library or the host shows up by name.
    HRESULT Unimplemented(const char* method) override {
        Log.Unimplemented.push_back(method);
        return E_NOTIMPL;
    }

    // What a host needs of an OLE object to place it.
    // Like any OLE control, it holds on to its site: the host's container lives by that reference.
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override {
        // The new site is referenced before the old one is released, so setting the same site
        // again cannot destroy it in between. Null just lets go of the current one.
        if (site) site->AddRef();
        if (FSite) FSite->Release();
        FSite = site;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    // Dropping the site breaks the circle in which the host holds the control and the control
    // holds the host.
    HRESULT STDMETHODCALLTYPE Close(DWORD) override { return SetClientSite(nullptr); }
    HRESULT STDMETHODCALLTYPE DoVerb(LONG, LPMSG, IOleClientSite*, LONG, HWND, LPCRECT) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD* status) override {
        *status = 0;
        return S_OK;
    }

private:
    HRESULT Record(const char* call) {
        Log.Calls.push_back(call);
        return S_OK;
    }
    // Starts at 1 for whoever creates the object; CreateInstance gives that reference up once the
    // caller has its own.
    LONG FReferences = 1;
    IOleClientSite* FSite = nullptr;
};

// A global object that is not deleted through COM, so its reference counts are fixed numbers and
// QueryInterface need not call AddRef.
class TBrowserFactory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        *out = iid == IID_IUnknown || iid == IID_IClassFactory ? this : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        *out = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        auto* browser = new TTestBrowser;
        // On success this raises the count to 2 and the Release below leaves 1 for the caller. On
        // failure the Release brings it to 0, the browser deletes itself, and out stays null.
        const HRESULT result = browser->QueryInterface(iid, out);
        browser->Release();
        return result;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
} Factory;

class WebViewTest : public CtlBridgeTest {
protected:
    // The base class goes first, since Find needs what it sets up. Unregister clears keys that an
    // interrupted run may have left, which would otherwise give the test without a browser one to
    // look up.
    void SetUp() override {
        CtlBridgeTest::SetUp();
        CoInitialize(nullptr);
        Web_ = Find<TExport1>("Web_");
        Log = TBrowserLog();
        Unregister();
    }
    static void Unregister() {
        // The subkey goes first, because RegDeleteKeyA refuses a key that still has subkeys.
        RegDeleteKeyA(HKEY_CLASSES_ROOT, (std::string(ProgId) + "\\CLSID").c_str());
        RegDeleteKeyA(HKEY_CLASSES_ROOT, ProgId);
    }
    void TearDown() override {
        // The base class cleans up while COM and the class object are still there. CoUninitialize
        // comes last, since revoking the class needs COM. Cookie is 0 in a test that registered
        // nothing.
        CtlBridgeTest::TearDown();
        if (Cookie) CoRevokeClassObject(Cookie);
        Unregister();
        CoUninitialize();
    }
    // Two steps lead to the test's browser: the registry turns the ProgID into the class
    // identifier, and the class object registered in this process turns that into the factory. No
    // server file has to be registered.
    void RegisterBrowser() {
        wchar_t clsid[64] = {};
        StringFromGUID2(TestBrowserClass, clsid, 64);
        const std::string text = Narrow(clsid);
        ASSERT_EQ(RegSetValueA(HKEY_CLASSES_ROOT, (std::string(ProgId) + "\\CLSID").c_str(), REG_SZ, text.c_str(),
                               static_cast<DWORD>(text.size())),
                  ERROR_SUCCESS);
        // REGCLS_MULTIPLEUSE lets one registration serve more than one creation.
        ASSERT_EQ(CoRegisterClassObject(TestBrowserClass, &Factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &Cookie),
                  S_OK);
    }
    TExport1 Web_ = nullptr;
    DWORD Cookie = 0;
};

// Accepts either outcome of creating the view. If there is one, the exports must still answer with
// empty texts and a state of 0 although no browser is behind it.
TEST_F(WebViewTest, WithoutTheBrowserTheViewStaysEmpty) {
    HWND window = NewWindow();
    const std::string id = Text(Web_("0|0|200|100|about:blank"));
    // ATL either refuses the window or makes one that hosts nothing.
    if (id != "0") {
        HWND view = ControlWindow(window, std::stol(id));
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(ClassOf(view), "AtlAxWin");
        EXPECT_EQ(WindowText(view), ProgId);
        EXPECT_EQ(Style(view), 0x50000000);
        EXPECT_EQ(Text(GetText_(id.c_str())), "");
        EXPECT_EQ(Text(SetText_(id.c_str(), "http://example.com/")), "");
        for (const char* value : {"1", "2", "3", "4"}) EXPECT_EQ(Text(SetState_(id.c_str(), value)), "");
        EXPECT_EQ(Text(GetState_(id.c_str())), "0");
    }
    CreateList_("0");
    EXPECT_EQ(Text(Web_("0|0|200|100|about:blank")), "0") << "no parent window, no view";
}

TEST_F(WebViewTest, GenericExportsDriveTheHostedBrowser) {
    RegisterBrowser();
    HWND window = NewWindow();
    const std::string id = Text(Web_("0|0|400|300|about:blank"));
    ASSERT_NE(id, "0");
    HWND view = ControlWindow(window, std::stol(id));
    ASSERT_NE(view, nullptr);
    // One browser and one call: creating the view opens the address from its last field, and asks
    // for nothing else that the log would show.
    EXPECT_EQ(Log.Alive, 1);
    EXPECT_EQ(Log.Calls, std::vector<std::string>{"Navigate2 about:blank"});

    Log.Calls.clear();
    EXPECT_EQ(Text(GetText_(id.c_str())), "about:blank");
    EXPECT_EQ(Text(SetText_(id.c_str(), "http://example.com/a?b=c")), "");
    EXPECT_EQ(Text(SetText_(id.c_str(), "")), "") << "an empty address opens nothing";
    // The values 1 to 4 mean back, forward, stop and refresh. The other four, along with the empty
    // address above, must leave no trace in the exact list compared below.
    for (const char* value : {"1", "2", "3", "4", "0", "5", "-1", "x"})
        EXPECT_EQ(Text(SetState_(id.c_str(), value)), "");
    EXPECT_EQ(Text(GetState_(id.c_str())), "0");
    EXPECT_EQ(Log.Calls, (std::vector<std::string>{"get_LocationURL", "Navigate2 http://example.com/a?b=c", "GoBack",
                                                   "GoForward", "Stop", "Refresh"}));

    // A long address is opened whole, never cut to a different one, and read back whole.
    std::string longAddress = "http://example.com/?q=" + std::string(3000, 'z');
    Log.Calls.clear();
    SetText_(id.c_str(), longAddress.c_str());
    ASSERT_EQ(Log.Calls.size(), 1u);
    EXPECT_EQ(Log.Calls[0], "Navigate2 " + longAddress);
    EXPECT_EQ(Text(GetText_(id.c_str())), longAddress);
    // One that the result could not hold whole reads as no address rather than a cut one.
    Log.Location.assign(70000, L'y');
    EXPECT_EQ(Text(GetText_(id.c_str())), "");

    // The view lets go of the browser when it is destroyed.
    DestroyWindow(window);
    // The count reaches 0 only when every reference to the browser has been released, including
    // those of the ATL host. The identifier then names no control, so its text reads as empty.
    EXPECT_EQ(Log.Alive, 0);
    EXPECT_EQ(Text(GetText_(id.c_str())), "");
    EXPECT_EQ(Log.Unimplemented, std::vector<std::string>{});
}

}  // namespace
}  // namespace ctlbridgetest

}  // namespace zandrel
