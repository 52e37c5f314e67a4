// COleControl: the base of our ActiveX controls. It is a window (CWnd, created by activation in
// the container's window) and an automation object (CDispatchTarget with the derived class's
// dispatch map), with connection points for its events and IObjectSafety.
//
//   class CProbeCtrl : public COleControl {
//     CProbeCtrl() { InitializeIIDs(&IID_DProbe, &IID_DProbeEvents); }
//     DECLARE_DISPATCH_MAP()
//     void OnDraw(CDC* dc, const CRect& bounds, const CRect& invalid) override;
//   };
//
// Threads: the control belongs to the thread that created it (its apartment, which must have
// called CoInitialize). FireEvent from that thread calls the sinks at once; from any other
// thread the event (its arguments copied) is queued to the apartment and the sinks are called
// there, in the order the events were fired.
// Safety (IObjectSafety): supported options 3; IDispatch enabled for untrusted callers (1), the
// persistence interfaces for untrusted data (2); setting 0/0, 1/1 on IDispatch or 2/2 on a
// persistence interface succeeds, anything else E_FAIL; other interfaces E_NOINTERFACE.
// Property pages: a control lists its pages with BEGIN_PROPPAGEIDS (com/PropertyPage.h, of the
// PlatformComPages library); the properties verb (OLEIVERB_PROPERTIES) shows them. A control
// without that list has none and the verb does nothing.
#pragma once

#include <com/ConnectionPoint.h>
#include <com/OleInterfaces.h>
#include <com/Server.h>
#include <ui/CWnd.h>

#include <vector>

class CDC;
class CPropExchange;

#define OLEMISC_RECOMPOSEONRESIZE 0x1
#define OLEMISC_CANTLINKINSIDE 0x10
#define OLEMISC_INSIDEOUT 0x80
#define OLEMISC_ACTIVATEWHENVISIBLE 0x100
#define OLEMISC_SETCLIENTSITEFIRST 0x20000

class COleControl : public CWnd,
                    public CDispatchTarget,
                    public IConnectionPointContainer,
                    public IProvideClassInfo2,
                    public IOleObject,
                    public IOleWindow,
                    public IObjectSafety {
 public:
  COleControl();
  ~COleControl() override;

  COM_FORWARD_IUNKNOWN(CDispatchTarget)
  // IConnectionPointContainer
  HRESULT EnumConnectionPoints(void** points) override;
  HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;
  // IProvideClassInfo2
  HRESULT GetClassInfo(ITypeInfo** info) override;
  HRESULT GetGUID(DWORD kind, GUID* guid) override;
  // IOleObject
  HRESULT SetClientSite(IOleClientSite* site) override;
  HRESULT GetClientSite(IOleClientSite** site) override;
  HRESULT DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent, LPCRECT rect) override;
  HRESULT Close(DWORD saveOption) override;
  HRESULT GetMiscStatus(DWORD aspect, DWORD* status) override;
  // IOleWindow
  HRESULT GetWindow(HWND* hwnd) override;
  HRESULT ContextSensitiveHelp(BOOL enter) override;
  // IObjectSafety
  HRESULT GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) override;
  HRESULT SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) override;

  // The control's client site (not AddRef'd), NULL before SetClientSite.
  IOleClientSite* GetClientSite() { return m_clientSite; }
  // Fires event dispid with arguments described by a VTS_ list (EVENT_PARAM), given as
  // InvokeHelper takes them (VTS_BSTR: LPCTSTR GBK text).
  void FireEvent(DISPID dispid, const BYTE* paramInfo, ...);
  void FireClick();
  void FireDblClick();
  // The container's ambient property (FALSE when it has none or it does not convert to vt;
  // value as InvokeHelper's result pointers).
  BOOL GetAmbientProperty(DISPID dispid, VARTYPE vt, void* value);
  BOOL AmbientUserMode();  // TRUE without a container
  // The address of the page holding the control, asked of the container's browser service;
  // FALSE (url untouched) when the control sits in no browser.
  BOOL GetContainerPageURL(CString& url);
  CString AmbientDisplayName();
  void SetModifiedFlag(BOOL modified = TRUE) { m_modified = modified; }
  BOOL IsModified() const { return m_modified; }
  void InvalidateControl(LPCRECT rect = nullptr, BOOL erase = TRUE);
  // Properties' persistence: only the version is exchanged here.
  virtual void DoPropExchange(CPropExchange* px);
  virtual void OnResetState() {}
  virtual void OnDraw(CDC* dc, const CRect& bounds, const CRect& invalid);
  BOOL OnActivateInPlace(BOOL uiActivate, LPMSG msg);
  // The class ids of the control's property pages, in their order; none here.
  virtual std::vector<CLSID> GetPropPageIDs() const { return {}; }
  // The properties verb: shows the pages, owned by parent (NULL: the control's window); FALSE
  // when they could not be shown. With no pages it does nothing and succeeds.
  virtual BOOL OnProperties(LPMSG msg, HWND parent, LPCRECT rect);
  // The window's thread id (the apartment).
  DWORD GetApartmentThread() const { return m_apartment; }

 protected:
  // The dispatch and event interfaces of the control (MFC's form).
  void InitializeIIDs(const IID* dispatch, const IID* events);
  void* GetInterface(REFIID iid) override;
  void OnFinalRelease() override;
  // Paints through OnDraw; the window is created by DoVerb with the class below.
  void OnPaint() override;
  void PostNcDestroy() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void FireQueued(DISPID dispid, std::vector<COleVariant>* args);
  IID m_dispatchIID{};
  IID m_eventIID{};
  CConnectionPoint* m_events = nullptr;
  IOleClientSite* m_clientSite = nullptr;
  DWORD m_apartment;
  BOOL m_modified = FALSE;
};

#define EVENT_PARAM(vtsParams) (const BYTE*)(vtsParams)

// DoPropExchange's argument: the version of the stored properties.
class CPropExchange {
 public:
  BOOL IsLoading() const { return m_loading; }
  DWORD GetVersion() const { return m_version; }
  BOOL m_loading = FALSE;
  DWORD m_version = 0x10000;
};
void ExchangeVersion(CPropExchange* px, DWORD version, BOOL convert = TRUE);
