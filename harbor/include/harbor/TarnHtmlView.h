// CTarnHtmlView: the browser view of every page window of the web client, on the layer's
// CHtmlView. Its pages call the program through window.external (IsVqApp, VqOpen, VqRunXML, VqRun,
// VqRun2, VqRun3), which the view hands to its owner's sink (CWebEvent); the owner calls page
// functions by name and searches the page's document. window.external is given only to pages of
// the web application's own origins: those of the profile's [Config] URL and URL2 and of the
// [Config] BridgeOrigins list ("http://host:port" entries separated by ";"), never through
// document.body.external. Frames of other origins, iframes included, have no window.external.
//
// CDocHostSite, the view's site, keeps the answers a browser host gives its browser (user
// interface, message boxes, security, services); the page's message boxes and window.external go
// through it, and its security answers grant nothing in the engine.
#pragma once

#include <harbor/WebEvent.h>

#include <browser/DocHost.h>
#include <browser/HtmlView.h>

#include <atomic>
#include <vector>

class CDocHostSite;

class CTarnHtmlView : public CHtmlView {
 public:
  CTarnHtmlView();
  ~CTarnHtmlView() override;

  // The caption of the page's message boxes in place of the engine's own.
  CString m_strName = "TARN HTMLVIEW";
  // What the view tells the browser of its user interface (no 3D border, themed).
  DWORD m_dwHostFlags = DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_THEME;
  // Set after construction: a view in a frame (client edge, frame activation, deletes itself with
  // its window). The owner of a view in a dialog clears it right after creating the view, and then
  // deletes the view itself.
  BOOL m_bFrameMode = TRUE;
  // Told of a page's new-window requests (m_nNotifyMsg sent to m_hNotifyWnd; nothing while
  // either is 0), and the owner's sink (not owned; none: the bridge answers FALSE and "").
  UINT m_nNotifyMsg = 0;
  HWND m_hNotifyWnd = nullptr;
  CWebEvent* m_pSink = nullptr;

  // Takes the bridge origins from the profile (ProfileBridgeOrigins) and makes the window.
  BOOL Create(LPCTSTR className, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              void* context = nullptr) override;

  // ---- the script bridge, window.external of the page ----
  BOOL IsVqApp() { return TRUE; }
  // The page address is cut at its last "/" (unless that is its first character); an address
  // that starts with neither "http://" nor "https://" (any case) becomes "<cut page address>/<address>";
  // then the sink's VqOpen (kind, address, cut page address). FALSE without a sink.
  BOOL VqOpen(LPCTSTR kind, LPCTSTR url, LPCTSTR pageUrl);
  CString VqRunXML(LPCTSTR first, LPCTSTR second);
  CString VqRun(LPCTSTR command, LPCTSTR argument);
  CString VqRun2(LPCTSTR command, LPCTSTR first, LPCTSTR second);
  CString VqRun3(LPCTSTR command, LPCTSTR first, LPCTSTR second, LPCTSTR third);
  // The view's automation object, which the site gives as window.external (not AddRef'd).
  IDispatch* GetAutomationDispatch() const;
  CDocHostSite* GetDocHostSite() const { return m_pSite; }

  // ---- calls into the page ----
  // Calls the page's function with the texts as its arguments. FALSE, after a message box owned
  // by the view, when there is no page ("函数GetJScrip调用失败！"), no such function ("%s[%s]": the
  // system's text of the error and the name) or the call failed (the system's text); the result
  // text (when wanted) is then unchanged. Otherwise TRUE and the result as VariantToText gives it.
  BOOL CallPageFunction(LPCTSTR name, const std::vector<CString>& args, CString* result);
  BOOL CallPageFunction(LPCTSTR name, CString* result = nullptr);
  BOOL CallPageFunction(LPCTSTR name, LPCTSTR first, LPCTSTR second, CString* result = nullptr);

  // The text of a script value (shell/VariantToText.h); "Unknown Type!" in error for other types.
  static CString VariantToText(const VARIANT& v, CString& error);
  // The text as a BSTR (the caller frees it); null for null.
  static BSTR AnsiToBstr(LPCTSTR text);
  // The system's message text of an error code, or "FormatMessage Netive Error" when it has none.
  static CString FormatSystemError(DWORD code);

  // A script message box: the engine's caption becomes m_strName; the box is owned by the view
  // and its answer stored in *result. S_OK.
  HRESULT ShowMessage(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type, LRESULT* result);

  // The origins whose pages get window.external: those of the profile's [Config] URL and URL2
  // (OriginOf) and the entries of [Config] BridgeOrigins, each once.
  static std::vector<CString> ProfileBridgeOrigins();
  // "scheme://host:port" of an http(s) address, "file:///folder/" of a local file's address or
  // path; "" for anything else.
  static CString OriginOf(const CString& url);

 protected:
  // The site of the browser (called once, when the view is constructed).
  virtual CDocHostSite* CreateControlSite();

  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  int OnMouseActivate(CWnd* topParent, UINT hitTest, UINT msg) override;
  void PostNcDestroy() override;
  void OnNewWindow2(LPCTSTR url, BOOL* cancel) override;
  void OnNavigateComplete2(LPCTSTR url) override;
  void OnBeforeNavigate2(LPCTSTR url, DWORD flags, LPCTSTR targetFrame, const CString& postedData,
                         LPCTSTR headers, BOOL* cancel) override;
  void OnDocumentComplete(LPCTSTR url) override;
  BOOL AllowBridgeCall(const CString& pageUrl, BOOL viaBody) override;
  HRESULT OnShowMessage(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type, LRESULT* result) override;

 private:
  class CScriptObject;
  CScriptObject* m_pAutomation = nullptr;
  CDocHostSite* m_pSite = nullptr;
};

class CDocHostSite : public IDocHostUIHandler,
                     public IDocHostShowUI,
                     public IInternetSecurityManager,
                     public IServiceProvider {
 public:
  explicit CDocHostSite(CTarnHtmlView* view) : m_pView(view) {}
  // The view is going: the site answers without it from now on.
  void DetachView() { m_pView = nullptr; }

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IDocHostUIHandler: the browser's own context menus (S_FALSE), the host's flags, every key
  // to the browser (E_NOTIMPL), its own drop target (S_FALSE), window.external the view's
  // automation object; the rest answers "nothing of the host's own".
  HRESULT ShowContextMenu(DWORD id, POINT* pt, IUnknown* commandTarget, IDispatch* object) override;
  HRESULT GetHostInfo(DOCHOSTUIINFO* info) override;
  HRESULT ShowUI(DWORD id, IUnknown* activeObject, IUnknown* commandTarget, IUnknown* frame,
                 IUnknown* document) override;
  HRESULT HideUI() override;
  HRESULT UpdateUI() override;
  HRESULT EnableModeless(BOOL enable) override;
  HRESULT OnDocWindowActivate(BOOL activate) override;
  HRESULT OnFrameWindowActivate(BOOL activate) override;
  HRESULT ResizeBorder(LPCRECT border, IUnknown* window, BOOL frameWindow) override;
  HRESULT TranslateAccelerator(LPMSG msg, const GUID* group, DWORD id) override;
  HRESULT GetOptionKeyPath(LPOLESTR* key, DWORD reserved) override;
  HRESULT GetDropTarget(IUnknown* dropTarget, IUnknown** out) override;
  HRESULT GetExternal(IDispatch** out) override;
  HRESULT TranslateUrl(DWORD translate, LPOLESTR url, LPOLESTR* out) override;
  HRESULT FilterDataObject(IUnknown* object, IUnknown** out) override;

  // IDocHostShowUI: message boxes through the view's ShowMessage; no help (E_NOTIMPL).
  HRESULT ShowMessage(HWND owner, LPOLESTR text, LPOLESTR caption, DWORD type, LPOLESTR helpFile,
                      DWORD helpContext, LRESULT* result) override;
  HRESULT ShowHelp(HWND owner, LPOLESTR helpFile, UINT command, DWORD data, POINT pt,
                   IDispatch* object) override;

  // IInternetSecurityManager: the actions of ActiveX controls and of scripting are allowed
  // (URLPOLICY_ALLOW written into a policy of at least 4 bytes, else S_FALSE and nothing
  // written); everything else is the browser's own decision (INET_E_DEFAULT_ACTION).
  HRESULT SetSecuritySite(IUnknown* site) override;
  HRESULT GetSecuritySite(IUnknown** site) override;
  HRESULT MapUrlToZone(LPCOLESTR url, DWORD* zone, DWORD flags) override;
  HRESULT GetSecurityId(LPCOLESTR url, BYTE* id, DWORD* size, DWORD_PTR reserved) override;
  HRESULT ProcessUrlAction(LPCOLESTR url, DWORD action, BYTE* policy, DWORD policySize, BYTE* context,
                           DWORD contextSize, DWORD flags, DWORD reserved) override;
  HRESULT QueryCustomPolicy(LPCOLESTR url, REFGUID key, BYTE** policy, DWORD* policySize, BYTE* context,
                            DWORD contextSize, DWORD reserved) override;
  HRESULT SetZoneMapping(DWORD zone, LPCOLESTR pattern, DWORD flags) override;
  HRESULT GetZoneMappings(DWORD zone, IUnknown** enumerator, DWORD flags) override;

  // IServiceProvider: the site's own security manager, asked as that service and interface;
  // nothing else (E_NOINTERFACE).
  HRESULT QueryService(REFGUID service, REFIID iid, void** out) override;

 private:
  virtual ~CDocHostSite() = default;
  std::atomic<LONG> m_nRef{0};
  CTarnHtmlView* m_pView;
};
