// COleControl: activation into the container's window, events on the apartment's thread,
// ambient properties from the client site, and the safety options.
#include <com/OleControl.h>

#include <com/Bstr.h>
#include <com/DispatchDriver.h>
#include <com/OleInterfaces.h>
#include <ui/CPaintDC.h>
#include <ui/WindowApi.h>

#include "Apartment.h"
#include "ControlSites.h"

// The constructing thread becomes the one on which FireEvent delivers events.
COleControl::COleControl() : m_apartment(GetCurrentThreadId()) {}

COleControl::~COleControl() {
  delete m_events;
  if (m_clientSite) m_clientSite->Release();
}

// A null argument leaves that id as it was. Passing events replaces the connection point and
// deletes the former one, so this must run before a container can have fetched it.
void COleControl::InitializeIIDs(const IID* dispatch, const IID* events) {
  if (dispatch) m_dispatchIID = *dispatch;
  if (events) {
    m_eventIID = *events;
    delete m_events;
    m_events = new CConnectionPoint(static_cast<IConnectionPointContainer*>(this), m_eventIID);
  }
}

// Each cast picks the base whose method table the caller expects; the pointer travels on as void*,
// so it can't be adjusted later. QueryInterface adds the reference.
void* COleControl::GetInterface(REFIID iid) {
  if (iid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
  if (iid == IID_IProvideClassInfo2) return static_cast<IProvideClassInfo2*>(this);
  if (iid == IID_IOleObject) return static_cast<IOleObject*>(this);
  if (iid == IID_IOleWindow) return static_cast<IOleWindow*>(this);
  if (iid == IID_IObjectSafety) return static_cast<IObjectSafety*>(this);
  if (iid != IID_NULL && iid == m_dispatchIID) return static_cast<IDispatch*>(this);
  return nullptr;
}

void COleControl::OnFinalRelease() {
  // Sinks are let go first, and the window goes before the delete because destroying it still
  // sends messages to this object.
  if (m_events) m_events->UnadviseAll();
  if (m_hWnd) DestroyWindow();
  delete this;
}

// ---- connection points and class information ----

HRESULT COleControl::EnumConnectionPoints(void** points) {
  if (points) *points = nullptr;
  return E_NOTIMPL;
}

HRESULT COleControl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  if (!point) return E_POINTER;
  *point = nullptr;
  // A container may ask for the events by their own id or plainly as IID_IDispatch; both lead to
  // the same connection point.
  if (!m_events || (iid != m_eventIID && iid != IID_IDispatch)) return CONNECT_E_NOCONNECTION;
  *point = m_events;
  m_events->AddRef();
  return S_OK;
}

HRESULT COleControl::GetClassInfo(ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

HRESULT COleControl::GetGUID(DWORD kind, GUID* guid) {
  if (!guid) return E_POINTER;
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID || !m_events) return E_INVALIDARG;
  *guid = m_eventIID;
  return S_OK;
}

// ---- the object in its container ----

HRESULT COleControl::SetClientSite(IOleClientSite* site) {
  // AddRef comes before Release so that setting the same site again can't drop its last reference.
  if (site) site->AddRef();
  if (m_clientSite) m_clientSite->Release();
  m_clientSite = site;
  return S_OK;
}

HRESULT COleControl::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = m_clientSite;
  if (m_clientSite) m_clientSite->AddRef();
  return S_OK;
}

HRESULT COleControl::DoVerb(LONG verb, LPMSG msg, IOleClientSite* site, LONG, HWND parent, LPCRECT rect) {
  // The site must be in place before CreateEx, whose caption comes from the site's ambient display
  // name.
  if (site && site != m_clientSite) SetClientSite(site);
  switch (verb) {
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_INPLACEACTIVATE:
    case OLEIVERB_UIACTIVATE:
      break;
    case OLEIVERB_PROPERTIES:
      return OnProperties(msg, parent, rect) ? S_OK : E_FAIL;
    default:
      return E_NOTIMPL;
  }
  // A second activation keeps the existing window and ignores rect.
  if (m_hWnd) return S_OK;
  if (!parent || !rect) return E_INVALIDARG;
  // rect holds edges while CreateEx wants a size: left 10 and right 110 give a width of 100.
  const CRect r(*rect);
  LPCTSTR cls = AfxRegisterWndClass(CS_DBLCLKS, LoadCursor(nullptr, IDC_ARROW));
  if (!CreateEx(0, cls, AmbientDisplayName(), WS_CHILD | WS_VISIBLE, r.left, r.top, r.Width(), r.Height(),
                parent, nullptr))
    return E_FAIL;
  return S_OK;
}

BOOL COleControl::OnActivateInPlace(BOOL, LPMSG) { return m_hWnd != nullptr; }

BOOL COleControl::OnProperties(LPMSG, HWND, LPCRECT) { return TRUE; }

HRESULT COleControl::Close(DWORD) {
  // Destroying the window may release the last reference through PostNcDestroy, so no member is
  // used after it.
  if (m_hWnd) DestroyWindow();
  return S_OK;
}

HRESULT COleControl::GetMiscStatus(DWORD, DWORD* status) {
  if (!status) return E_POINTER;
  *status = OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
            OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST;
  return S_OK;
}

HRESULT COleControl::GetWindow(HWND* hwnd) {
  if (!hwnd) return E_POINTER;
  *hwnd = m_hWnd;
  return m_hWnd ? S_OK : E_FAIL;
}

HRESULT COleControl::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

void COleControl::PostNcDestroy() {
  // The container's site lets go of the control once its window is gone; that may be the last
  // reference, so nothing of this object is touched afterwards.
  com::detail::ControlWindowGone(this);
}

// ---- drawing ----

void COleControl::OnDraw(CDC*, const CRect&, const CRect&) {}

void COleControl::OnPaint() {
  // The paint DC has to be created even if OnDraw draws nothing: it validates the window, which
  // would otherwise keep receiving WM_PAINT.
  CPaintDC dc(this);
  CRect bounds;
  GetClientRect(&bounds);
  OnDraw(&dc, bounds, CRect(dc.m_ps.rcPaint));
}

void COleControl::InvalidateControl(LPCRECT rect, BOOL erase) {
  if (m_hWnd) InvalidateRect(rect, erase);
}

LRESULT COleControl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  return CWnd::WindowProc(msg, wParam, lParam);
}

void COleControl::DoPropExchange(CPropExchange* px) { ExchangeVersion(px, 0x10000); }

void ExchangeVersion(CPropExchange* px, DWORD version, BOOL) {
  if (px) px->m_version = version;
}

// ---- events ----

void COleControl::FireQueued(DISPID dispid, std::vector<COleVariant>* args) {
  if (!m_events) return;
  // Bit copies in reverse order, as DISPPARAMS wants them. The values stay owned by args, which
  // must outlive the loop, so the copies are not cleared.
  std::vector<VARIANT> reversed(args->rbegin(), args->rend());
  DISPPARAMS params = {reversed.data(), nullptr, (UINT)reversed.size(), 0};
  for (IDispatch* sink : m_events->Sinks()) {
    VARIANT ignored;
    VariantInit(&ignored);
    // The sink's return code is ignored, so one that fails does not keep the event from the
    // others. The reference held on each sink is released below.
    sink->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &ignored, nullptr, nullptr);
    VariantClear(&ignored);
    sink->Release();
  }
}

void COleControl::FireEvent(DISPID dispid, const BYTE* paramInfo, ...) {
  // The arguments live on the heap because a posted call outlasts this frame and its va_list.
  auto* args = new std::vector<COleVariant>;
  va_list list;
  va_start(list, paramInfo);
  const HRESULT hr = com::ArgumentsFromVa(paramInfo, list, *args);
  va_end(list);
  if (FAILED(hr)) {
    delete args;
    return;
  }
  if (GetCurrentThreadId() == m_apartment) {
    FireQueued(dispid, args);
    delete args;
    return;
  }
  AddRef();  // kept alive until its event has been delivered
  // Once posted, the closure owns args and the added reference. Release comes last in it, as it
  // may delete the control.
  const bool posted = com::detail::PostToApartment(m_apartment, [this, dispid, args] {
    FireQueued(dispid, args);
    delete args;
    Release();
  });
  // With posting refused, the clean-up the closure would have done happens here.
  if (!posted) {
    delete args;
    Release();
  }
}

void COleControl::FireClick() { FireEvent(DISPID_CLICK, EVENT_PARAM(VTS_NONE)); }
void COleControl::FireDblClick() { FireEvent(DISPID_DBLCLICK, EVENT_PARAM(VTS_NONE)); }

// ---- ambient properties ----

BOOL COleControl::GetAmbientProperty(DISPID dispid, VARTYPE vt, void* value) {
  if (!m_clientSite) return FALSE;
  IDispatch* ambient = nullptr;
  if (FAILED(m_clientSite->QueryInterface(IID_IDispatch, (void**)&ambient))) return FALSE;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  COleVariant v;
  HRESULT hr = ambient->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYGET, &none, &v,
                               nullptr, nullptr);
  ambient->Release();
  return SUCCEEDED(hr) && SUCCEEDED(com::StoreTypedResult(v, vt, value));
}

BOOL COleControl::GetContainerPageURL(CString& url) {
  IOleContainer* container = nullptr;
  IServiceProvider* services = nullptr;
  IWebBrowser2* browser = nullptr;
  BOOL found = FALSE;
  // Walks from site to container to service provider to browser; a step that fails ends the chain.
  // The pointers start null, so the releases below undo just the steps that gave a pointer.
  if (m_clientSite && SUCCEEDED(m_clientSite->GetContainer(&container)) && container &&
      SUCCEEDED(container->QueryInterface(IID_IServiceProvider, (void**)&services)) && services &&
      SUCCEEDED(services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, (void**)&browser)) && browser) {
    BSTR text = nullptr;
    if (SUCCEEDED(browser->get_LocationURL(&text)) && text) {
      url = com::BstrToAnsi(text);
      found = TRUE;
    }
    // SysFreeString accepts null, so a failed read needs no branch of its own; url is then left
    // unchanged.
    SysFreeString(text);
  }
  if (browser) browser->Release();
  if (services) services->Release();
  if (container) container->Release();
  return found;
}

// Without a site, or with one that does not answer, the control counts as being in user mode.
BOOL COleControl::AmbientUserMode() {
  BOOL user = TRUE;
  return GetAmbientProperty(DISPID_AMBIENT_USERMODE, VT_BOOL, &user) ? user : TRUE;
}

CString COleControl::AmbientDisplayName() {
  CString name;
  return GetAmbientProperty(DISPID_AMBIENT_DISPLAYNAME, VT_BSTR, &name) ? name : CString();
}

// ---- safety ----

namespace {
bool IsPersistence(REFIID iid) {
  return iid == IID_IPersistPropertyBag || iid == IID_IPersistStreamInit || iid == IID_IPersistStorage ||
         iid == IID_IPersistMemory;
}
}  // namespace

// IID_IDispatch reports the option about callers as enabled, the persistence interfaces the one
// about data. Any other id gets zeros and E_NOINTERFACE.
HRESULT COleControl::GetInterfaceSafetyOptions(REFIID iid, DWORD* supported, DWORD* enabled) {
  if (!supported || !enabled) return E_POINTER;
  *supported = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
  if (iid == IID_IDispatch) {
    *enabled = INTERFACESAFE_FOR_UNTRUSTED_CALLER;
  } else if (IsPersistence(iid)) {
    *enabled = INTERFACESAFE_FOR_UNTRUSTED_DATA;
  } else {
    *supported = *enabled = 0;
    return E_NOINTERFACE;
  }
  return S_OK;
}

// Nothing is stored; the call only agrees to the option GetInterfaceSafetyOptions reports as
// enabled. For IID_IDispatch, mask and enabled both set to the caller flag give S_OK, while the
// same mask with enabled 0 gives E_FAIL, so an option can't be switched off.
HRESULT COleControl::SetInterfaceSafetyOptions(REFIID iid, DWORD mask, DWORD enabled) {
  if (mask == 0 && enabled == 0) return S_OK;
  const DWORD caller = INTERFACESAFE_FOR_UNTRUSTED_CALLER, data = INTERFACESAFE_FOR_UNTRUSTED_DATA;
  if (iid == IID_IDispatch && mask == caller && enabled == caller) return S_OK;
  if (IsPersistence(iid) && mask == data && enabled == data) return S_OK;
  return E_FAIL;
}
