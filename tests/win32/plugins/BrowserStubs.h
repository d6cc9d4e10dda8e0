/*
 * Answers the calls a host makes on the browser and OLE object interfaces by passing the method's
 * name to Unimplemented and returning that hook's result. A call lands in the derived test
 * control's override if it has one, otherwise in a stub here, which hands it to the same derived
 * object through the hook. The stubs keep no state and look at no argument, so nothing here
 * depends on call order, and output parameters stay as the caller left them. What gets logged and
 * which HRESULT goes back is decided in Unimplemented alone.
 */
#pragma once
// Every method of the browser and OLE object interfaces, reporting its name to one hook, so that
// a test control overrides only the few it records. Written out from the interfaces of the MinGW headers.
#include <windows.h>

#include <exdisp.h>
#include <oleidl.h>

namespace zandrel {

namespace ctlbridgetest {

// Stays abstract: besides Unimplemented, a derived control must define QueryInterface, AddRef and
// Release. IUnknown is inherited twice, through IWebBrowser2 and through IOleObject. One
// definition of each of the three serves both, but converting the object to IUnknown* is ambiguous
// and has to go through one of the two bases. QueryInterface must likewise hand out the matching
// base pointer, since each base has its own vtable. There is no virtual destructor, so an object
// has to be deleted as its own final type.
class TBrowserStubs : public IWebBrowser2, public IOleObject {
public:
    // Every method that a test control does not implement comes here with its name.
    virtual HRESULT Unimplemented(const char* method) = 0;

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* pctinfo) override { return Unimplemented("GetTypeInfoCount"); }
    // The override here and on the other stubs makes the compiler check each signature against the
    // headers. Without it, a wrong parameter type would add a new virtual function and leave the
    // interface's own slot pure.
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT iTInfo, LCID lcid, ITypeInfo** ppTInfo) override {
        return Unimplemented("GetTypeInfo");
    }
    // No name is resolved and rgDispId keeps its old contents. If the hook answered S_OK, a
    // late-binding caller would go on to Invoke with whatever numbers were in the array.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                            DISPID* rgDispId) override {
        return Unimplemented("GetIDsOfNames");
    }
    // Late-bound calls arrive here as a dispatch id and are not routed to the typed methods below:
    // a read of the Busy property through IDispatch is reported as Invoke, not as get_Busy. A
    // control that overrides get_Busy alone therefore sees only direct vtable calls to it.
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pDispParams,
                                     VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) override {
        return Unimplemented("Invoke");
    }
    // IWebBrowser
    HRESULT STDMETHODCALLTYPE GoBack() override { return Unimplemented("GoBack"); }
    HRESULT STDMETHODCALLTYPE GoForward() override { return Unimplemented("GoForward"); }
    HRESULT STDMETHODCALLTYPE GoHome() override { return Unimplemented("GoHome"); }
    HRESULT STDMETHODCALLTYPE GoSearch() override { return Unimplemented("GoSearch"); }
    // Reported under a different name from Navigate2, and neither forwards to the other. A control
    // that records page loads has to override the one its host calls, or both.
    HRESULT STDMETHODCALLTYPE Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                       VARIANT* Headers) override {
        return Unimplemented("Navigate");
    }
    HRESULT STDMETHODCALLTYPE Refresh() override { return Unimplemented("Refresh"); }
    HRESULT STDMETHODCALLTYPE Refresh2(VARIANT* Level) override { return Unimplemented("Refresh2"); }
    HRESULT STDMETHODCALLTYPE Stop() override { return Unimplemented("Stop"); }
    // This and the next three getters hand out no interface pointer and take no reference, so the
    // caller has nothing to release. An override that does return one owes the caller an AddRef,
    // by the COM rule for output pointers.
    HRESULT STDMETHODCALLTYPE get_Application(IDispatch** ppDisp) override { return Unimplemented("get_Application"); }
    HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** ppDisp) override { return Unimplemented("get_Parent"); }
    HRESULT STDMETHODCALLTYPE get_Container(IDispatch** ppDisp) override { return Unimplemented("get_Container"); }
    HRESULT STDMETHODCALLTYPE get_Document(IDispatch** ppDisp) override { return Unimplemented("get_Document"); }
    HRESULT STDMETHODCALLTYPE get_TopLevelContainer(VARIANT_BOOL* pBool) override {
        return Unimplemented("get_TopLevelContainer");
    }
    // No string is allocated. An override that succeeds has to return a BSTR made with
    // SysAllocString or its kin, because the caller frees it with SysFreeString.
    HRESULT STDMETHODCALLTYPE get_Type(BSTR* Type) override { return Unimplemented("get_Type"); }
    HRESULT STDMETHODCALLTYPE get_Left(LONG* pl) override { return Unimplemented("get_Left"); }
    // Setters store nothing, so put_Left followed by get_Left gives two hook calls and no
    // remembered value. A control that needs the pair to agree has to override both and keep the
    // value itself.
    HRESULT STDMETHODCALLTYPE put_Left(LONG Left) override { return Unimplemented("put_Left"); }
    HRESULT STDMETHODCALLTYPE get_Top(LONG* pl) override { return Unimplemented("get_Top"); }
    HRESULT STDMETHODCALLTYPE put_Top(LONG Top) override { return Unimplemented("put_Top"); }
    HRESULT STDMETHODCALLTYPE get_Width(LONG* pl) override { return Unimplemented("get_Width"); }
    HRESULT STDMETHODCALLTYPE put_Width(LONG Width) override { return Unimplemented("put_Width"); }
    HRESULT STDMETHODCALLTYPE get_Height(LONG* pl) override { return Unimplemented("get_Height"); }
    HRESULT STDMETHODCALLTYPE put_Height(LONG Height) override { return Unimplemented("put_Height"); }
    HRESULT STDMETHODCALLTYPE get_LocationName(BSTR* LocationName) override {
        return Unimplemented("get_LocationName");
    }
    HRESULT STDMETHODCALLTYPE get_LocationURL(BSTR* LocationURL) override { return Unimplemented("get_LocationURL"); }
    HRESULT STDMETHODCALLTYPE get_Busy(VARIANT_BOOL* pBool) override { return Unimplemented("get_Busy"); }
    // IWebBrowserApp
    HRESULT STDMETHODCALLTYPE Quit() override { return Unimplemented("Quit"); }
    HRESULT STDMETHODCALLTYPE ClientToWindow(int* pcx, int* pcy) override { return Unimplemented("ClientToWindow"); }
    HRESULT STDMETHODCALLTYPE PutProperty(BSTR Property, VARIANT vtValue) override {
        return Unimplemented("PutProperty");
    }
    HRESULT STDMETHODCALLTYPE GetProperty(BSTR Property, VARIANT* pvtValue) override {
        return Unimplemented("GetProperty");
    }
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* Name) override { return Unimplemented("get_Name"); }
    HRESULT STDMETHODCALLTYPE get_HWND(SHANDLE_PTR* pHWND) override { return Unimplemented("get_HWND"); }
    HRESULT STDMETHODCALLTYPE get_FullName(BSTR* FullName) override { return Unimplemented("get_FullName"); }
    HRESULT STDMETHODCALLTYPE get_Path(BSTR* Path) override { return Unimplemented("get_Path"); }
    HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL* pBool) override { return Unimplemented("get_Visible"); }
    HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL Value) override { return Unimplemented("put_Visible"); }
    HRESULT STDMETHODCALLTYPE get_StatusBar(VARIANT_BOOL* pBool) override { return Unimplemented("get_StatusBar"); }
    HRESULT STDMETHODCALLTYPE put_StatusBar(VARIANT_BOOL Value) override { return Unimplemented("put_StatusBar"); }
    HRESULT STDMETHODCALLTYPE get_StatusText(BSTR* StatusText) override { return Unimplemented("get_StatusText"); }
    HRESULT STDMETHODCALLTYPE put_StatusText(BSTR StatusText) override { return Unimplemented("put_StatusText"); }
    HRESULT STDMETHODCALLTYPE get_ToolBar(int* Value) override { return Unimplemented("get_ToolBar"); }
    HRESULT STDMETHODCALLTYPE put_ToolBar(int Value) override { return Unimplemented("put_ToolBar"); }
    HRESULT STDMETHODCALLTYPE get_MenuBar(VARIANT_BOOL* Value) override { return Unimplemented("get_MenuBar"); }
    HRESULT STDMETHODCALLTYPE put_MenuBar(VARIANT_BOOL Value) override { return Unimplemented("put_MenuBar"); }
    HRESULT STDMETHODCALLTYPE get_FullScreen(VARIANT_BOOL* pbFullScreen) override {
        return Unimplemented("get_FullScreen");
    }
    HRESULT STDMETHODCALLTYPE put_FullScreen(VARIANT_BOOL bFullScreen) override {
        return Unimplemented("put_FullScreen");
    }
    // IWebBrowser2
    HRESULT STDMETHODCALLTYPE Navigate2(VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                        VARIANT* Headers) override {
        // The address comes as a VARIANT pointer here, not as the BSTR of Navigate, so an override
        // has to check the variant's type before reading a string from it.
        return Unimplemented("Navigate2");
    }
    HRESULT STDMETHODCALLTYPE QueryStatusWB(OLECMDID cmdID, OLECMDF* pcmdf) override {
        return Unimplemented("QueryStatusWB");
    }
    HRESULT STDMETHODCALLTYPE ExecWB(OLECMDID cmdID, OLECMDEXECOPT cmdexecopt, VARIANT* pvaIn,
                                     VARIANT* pvaOut) override {
        return Unimplemented("ExecWB");
    }
    HRESULT STDMETHODCALLTYPE ShowBrowserBar(VARIANT* pvaClsid, VARIANT* pvarShow, VARIANT* pvarSize) override {
        return Unimplemented("ShowBrowserBar");
    }
    // A host that polls for completion gets only the hook's result and no state. If the hook
    // reported success, the host would test a variable that was not set here.
    HRESULT STDMETHODCALLTYPE get_ReadyState(READYSTATE* plReadyState) override {
        return Unimplemented("get_ReadyState");
    }
    HRESULT STDMETHODCALLTYPE get_Offline(VARIANT_BOOL* pbOffline) override { return Unimplemented("get_Offline"); }
    HRESULT STDMETHODCALLTYPE put_Offline(VARIANT_BOOL bOffline) override { return Unimplemented("put_Offline"); }
    HRESULT STDMETHODCALLTYPE get_Silent(VARIANT_BOOL* pbSilent) override { return Unimplemented("get_Silent"); }
    HRESULT STDMETHODCALLTYPE put_Silent(VARIANT_BOOL bSilent) override { return Unimplemented("put_Silent"); }
    HRESULT STDMETHODCALLTYPE get_RegisterAsBrowser(VARIANT_BOOL* pbRegister) override {
        return Unimplemented("get_RegisterAsBrowser");
    }
    HRESULT STDMETHODCALLTYPE put_RegisterAsBrowser(VARIANT_BOOL bRegister) override {
        return Unimplemented("put_RegisterAsBrowser");
    }
    HRESULT STDMETHODCALLTYPE get_RegisterAsDropTarget(VARIANT_BOOL* pbRegister) override {
        return Unimplemented("get_RegisterAsDropTarget");
    }
    HRESULT STDMETHODCALLTYPE put_RegisterAsDropTarget(VARIANT_BOOL bRegister) override {
        return Unimplemented("put_RegisterAsDropTarget");
    }
    HRESULT STDMETHODCALLTYPE get_TheaterMode(VARIANT_BOOL* pbRegister) override {
        return Unimplemented("get_TheaterMode");
    }
    HRESULT STDMETHODCALLTYPE put_TheaterMode(VARIANT_BOOL bRegister) override {
        return Unimplemented("put_TheaterMode");
    }
    HRESULT STDMETHODCALLTYPE get_AddressBar(VARIANT_BOOL* Value) override { return Unimplemented("get_AddressBar"); }
    HRESULT STDMETHODCALLTYPE put_AddressBar(VARIANT_BOOL Value) override { return Unimplemented("put_AddressBar"); }
    HRESULT STDMETHODCALLTYPE get_Resizable(VARIANT_BOOL* Value) override { return Unimplemented("get_Resizable"); }
    HRESULT STDMETHODCALLTYPE put_Resizable(VARIANT_BOOL Value) override { return Unimplemented("put_Resizable"); }
    // IOleObject
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* pClientSite) override {
        // IOleObject is a second base with its own vtable; a call through that pointer is adjusted
        // to the whole object and so reaches the same Unimplemented. The site is neither kept nor
        // given a reference. An override that stores it must AddRef the new site and release the
        // old one, also when null comes in.
        return Unimplemented("SetClientSite");
    }
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** ppClientSite) override {
        return Unimplemented("GetClientSite");
    }
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR szContainerApp, LPCOLESTR szContainerObj) override {
        return Unimplemented("SetHostNames");
    }
    HRESULT STDMETHODCALLTYPE Close(DWORD dwSaveOption) override { return Unimplemented("Close"); }
    HRESULT STDMETHODCALLTYPE SetMoniker(DWORD dwWhichMoniker, IMoniker* pmk) override {
        return Unimplemented("SetMoniker");
    }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD dwAssign, DWORD dwWhichMoniker, IMoniker** ppmk) override {
        return Unimplemented("GetMoniker");
    }
    HRESULT STDMETHODCALLTYPE InitFromData(IDataObject* pDataObject, WINBOOL fCreation, DWORD dwReserved) override {
        return Unimplemented("InitFromData");
    }
    HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD dwReserved, IDataObject** ppDataObject) override {
        return Unimplemented("GetClipboardData");
    }
    // All verbs share this one entry, and iVerb is not passed on, so the hook learns that a verb
    // was run but not which. A test that needs the number has to override the method.
    HRESULT STDMETHODCALLTYPE DoVerb(LONG iVerb, LPMSG lpmsg, IOleClientSite* pActiveSite, LONG lindex, HWND hwndParent,
                                     LPCRECT lprcPosRect) override {
        return Unimplemented("DoVerb");
    }
    HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB** ppEnumOleVerb) override { return Unimplemented("EnumVerbs"); }
    HRESULT STDMETHODCALLTYPE Update() override { return Unimplemented("Update"); }
    // The answer is the HRESULT itself, S_OK or S_FALSE, so the hook's return value is read as the
    // answer: a blanket S_OK would mean up to date.
    HRESULT STDMETHODCALLTYPE IsUpToDate() override { return Unimplemented("IsUpToDate"); }
    HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* pClsid) override { return Unimplemented("GetUserClassID"); }
    HRESULT STDMETHODCALLTYPE GetUserType(DWORD dwFormOfType, LPOLESTR* pszUserType) override {
        return Unimplemented("GetUserType");
    }
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD dwDrawAspect, SIZEL* psizel) override {
        return Unimplemented("SetExtent");
    }
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD dwDrawAspect, SIZEL* psizel) override {
        return Unimplemented("GetExtent");
    }
    // No sink is held and no connection number is written, so there is nothing that a later
    // Unadvise could end.
    HRESULT STDMETHODCALLTYPE Advise(IAdviseSink* pAdvSink, DWORD* pdwConnection) override {
        return Unimplemented("Advise");
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwConnection) override { return Unimplemented("Unadvise"); }
    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA** ppenumAdvise) override { return Unimplemented("EnumAdvise"); }
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD dwAspect, DWORD* pdwStatus) override {
        return Unimplemented("GetMiscStatus");
    }
    HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE* pLogpal) override { return Unimplemented("SetColorScheme"); }
};

}  // namespace ctlbridgetest

}  // namespace zandrel
