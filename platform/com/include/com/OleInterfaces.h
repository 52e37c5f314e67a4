// The interfaces between a control and its container, as far as hosting needs them: the control
// side (IOleObject, IOleWindow, IObjectSafety) and the container side (IOleClientSite,
// IOleContainer, IServiceProvider and the browser's IWebBrowser2, which tells a control the
// address of the page it is on). Each holds only the members the layer uses, in COM's order.
#pragma once

#include <base/Geometry.h>
#include <ui/WindowDefs.h>
#include <com/Dispatch.h>

struct IOleContainer : IUnknown {
  virtual HRESULT LockContainer(BOOL lock) = 0;
};

struct IOleClientSite : IUnknown {
  virtual HRESULT SaveObject() = 0;
  virtual HRESULT GetContainer(IOleContainer** container) = 0;
  virtual HRESULT ShowObject() = 0;
  virtual HRESULT OnShowWindow(BOOL show) = 0;
  virtual HRESULT RequestNewObjectLayout() = 0;
};

#define OLEIVERB_PRIMARY 0
#define OLEIVERB_SHOW (-1)
#define OLEIVERB_INPLACEACTIVATE (-5)
#define OLEIVERB_UIACTIVATE (-4)
#define OLEIVERB_PROPERTIES (-7)
#define OLECLOSE_NOSAVE 1

struct IOleObject : IUnknown {
  virtual HRESULT SetClientSite(IOleClientSite* site) = 0;
  virtual HRESULT GetClientSite(IOleClientSite** site) = 0;
  // Activation creates the control's window as a child of parent over rect.
  virtual HRESULT DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG index, HWND parent,
                         LPCRECT rect) = 0;
  virtual HRESULT Close(DWORD saveOption) = 0;
  virtual HRESULT GetMiscStatus(DWORD aspect, DWORD* status) = 0;
};

struct IOleWindow : IUnknown {
  virtual HRESULT GetWindow(HWND* hwnd) = 0;
  virtual HRESULT ContextSensitiveHelp(BOOL enter) = 0;
};

struct IServiceProvider : IUnknown {
  virtual HRESULT QueryService(REFGUID service, REFIID iid, void** out) = 0;
};

struct IWebBrowser2 : IDispatch {
  virtual HRESULT get_LocationURL(BSTR* url) = 0;
};

#define INTERFACESAFE_FOR_UNTRUSTED_CALLER 0x00000001
#define INTERFACESAFE_FOR_UNTRUSTED_DATA 0x00000002
struct IObjectSafety : IUnknown {
  virtual HRESULT GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) = 0;
  virtual HRESULT SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) = 0;
};
