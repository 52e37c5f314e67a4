// The interfaces through which a browser control asks the window that hosts it for its user
// interface, message boxes, security decisions and services (IServiceProvider is com's), with
// the members the programs' hosts answer. The engine of CHtmlView asks none of them: what it
// needs of its host comes through CHtmlView (SetExternalDispatch, OnShowMessage, the origins of
// SetBridgeOrigins); hosts that keep the answers do so as objects of their own.
#pragma once

#include <com/OleInterfaces.h>

// What a host tells the browser of itself (GetHostInfo).
struct DOCHOSTUIINFO {
  ULONG cbSize;
  DWORD dwFlags;
  DWORD dwDoubleClick;
  LPOLESTR pchHostCss;
  LPOLESTR pchHostNS;
};
#define DOCHOSTUIFLAG_NO3DBORDER 0x4
#define DOCHOSTUIFLAG_THEME 0x40000

// The browser's own handling of a security question.
#define INET_E_DEFAULT_ACTION ((HRESULT)0x800C0011u)
#define URLPOLICY_ALLOW 0x00
// The actions of ActiveX controls and of scripting.
#define URLACTION_ACTIVEX_MIN 0x00001200
#define URLACTION_ACTIVEX_MAX 0x000013FF
#define URLACTION_SCRIPT_MIN 0x00001400
#define URLACTION_SCRIPT_MAX 0x000015FF

extern const IID IID_IDocHostUIHandler;         // {BD3F23C0-D43E-11CF-893B-00AA00BDCE1A}
extern const IID IID_IDocHostShowUI;            // {C4D244B0-D43E-11CF-893B-00AA00BDCE1A}
extern const IID IID_IInternetSecurityManager;  // {79EAC9EE-BAF9-11CE-8C82-00AA004BA90B}

struct IDocHostUIHandler : IUnknown {
  virtual HRESULT ShowContextMenu(DWORD id, POINT* pt, IUnknown* commandTarget, IDispatch* object) = 0;
  virtual HRESULT GetHostInfo(DOCHOSTUIINFO* info) = 0;
  virtual HRESULT ShowUI(DWORD id, IUnknown* activeObject, IUnknown* commandTarget, IUnknown* frame,
                         IUnknown* document) = 0;
  virtual HRESULT HideUI() = 0;
  virtual HRESULT UpdateUI() = 0;
  virtual HRESULT EnableModeless(BOOL enable) = 0;
  virtual HRESULT OnDocWindowActivate(BOOL activate) = 0;
  virtual HRESULT OnFrameWindowActivate(BOOL activate) = 0;
  virtual HRESULT ResizeBorder(LPCRECT border, IUnknown* window, BOOL frameWindow) = 0;
  virtual HRESULT TranslateAccelerator(LPMSG msg, const GUID* group, DWORD id) = 0;
  virtual HRESULT GetOptionKeyPath(LPOLESTR* key, DWORD reserved) = 0;
  virtual HRESULT GetDropTarget(IUnknown* dropTarget, IUnknown** out) = 0;
  virtual HRESULT GetExternal(IDispatch** out) = 0;
  virtual HRESULT TranslateUrl(DWORD translate, LPOLESTR url, LPOLESTR* out) = 0;
  virtual HRESULT FilterDataObject(IUnknown* object, IUnknown** out) = 0;
};

struct IDocHostShowUI : IUnknown {
  virtual HRESULT ShowMessage(HWND owner, LPOLESTR text, LPOLESTR caption, DWORD type, LPOLESTR helpFile,
                              DWORD helpContext, LRESULT* result) = 0;
  virtual HRESULT ShowHelp(HWND owner, LPOLESTR helpFile, UINT command, DWORD data, POINT pt,
                           IDispatch* object) = 0;
};

struct IInternetSecurityManager : IUnknown {
  virtual HRESULT SetSecuritySite(IUnknown* site) = 0;
  virtual HRESULT GetSecuritySite(IUnknown** site) = 0;
  virtual HRESULT MapUrlToZone(LPCOLESTR url, DWORD* zone, DWORD flags) = 0;
  virtual HRESULT GetSecurityId(LPCOLESTR url, BYTE* id, DWORD* size, DWORD_PTR reserved) = 0;
  virtual HRESULT ProcessUrlAction(LPCOLESTR url, DWORD action, BYTE* policy, DWORD policySize, BYTE* context,
                                   DWORD contextSize, DWORD flags, DWORD reserved) = 0;
  virtual HRESULT QueryCustomPolicy(LPCOLESTR url, REFGUID key, BYTE** policy, DWORD* policySize,
                                    BYTE* context, DWORD contextSize, DWORD reserved) = 0;
  virtual HRESULT SetZoneMapping(DWORD zone, LPCOLESTR pattern, DWORD flags) = 0;
  virtual HRESULT GetZoneMappings(DWORD zone, IUnknown** enumerator, DWORD flags) = 0;
};
