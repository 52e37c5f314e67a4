// The control container: the site each hosted control gets, and CWnd's control members.
#include <com/ControlContainer.h>

#include <com/OleControl.h>
#include <com/Server.h>
#include <ui/WindowApi.h>

#include <base/CodePage.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "ControlSites.h"

// Nothing needs enabling: CreateControl builds each site itself.
void AfxEnableControlContainer() {}

namespace {

// Not recursive, so calls into a control, which can come back through ControlWindowGone, have to
// be made after it is let go.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
std::map<HWND, CString>& PageUrls() {
  static std::map<HWND, CString> urls;
  return urls;
}

// A reference count that deletes its object at zero.
template <class Self>
class Counted {
 public:
  ULONG AddRefCount() { return (ULONG)++m_refs; }
  ULONG ReleaseCount() {
    // The result is kept in a local because the object, and m_refs with it, is gone after the
    // delete. The atomic decrement lets exactly one caller see zero.
    const LONG left = --m_refs;
    if (left == 0) delete static_cast<Self*>(this);
    return (ULONG)left;
  }

 private:
  // Starts at one for the creator, who must drop it: QueryService does so for a PageBrowser,
  // DetachSite for a site.
  std::atomic<LONG> m_refs{1};
};

// The browser a page's control asks for its address.
class PageBrowser final : public IWebBrowser2, public Counted<PageBrowser> {
 public:
  explicit PageBrowser(const CString& url) : m_url(url) {}
  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IWebBrowser2 || iid == IID_IWebBrowserApp
               ? static_cast<IWebBrowser2*>(this)
               : nullptr;
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return ReleaseCount(); }
  HRESULT GetTypeInfoCount(UINT* count) override { return count ? (*count = 0, S_OK) : E_POINTER; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  // Late-bound calls find no member here; the address is available only through get_LocationURL.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT get_LocationURL(BSTR* url) override {
    if (!url) return E_POINTER;
    *url = com::AnsiToBstr(m_url);
    return S_OK;
  }

 private:
  // Lets Counted reach the private destructor, which keeps other code from deleting the object
  // past its count.
  friend class Counted<PageBrowser>;
  ~PageBrowser() = default;
  CString m_url;
};

// The site of one control: its client site, container, service provider and ambient
// properties (IDispatch), with a separate object for the control's events.
class COleControlSite final : public IOleClientSite,
                              public IOleContainer,
                              public IServiceProvider,
                              public IDispatch,
                              public Counted<COleControlSite> {
 public:
  COleControlSite(HWND container, UINT id, const CString& name, const CString& pageUrl)
      : m_container(container), m_id(id), m_name(name), m_pageUrl(pageUrl), m_sink(this) {}

  HRESULT QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Each base brings its own IUnknown, so every interface is cast through its own base. IUnknown
    // goes through IOleClientSite each time, which gives the site one COM identity.
    if (iid == IID_IUnknown || iid == IID_IOleClientSite)
      *out = static_cast<IOleClientSite*>(this);
    else if (iid == IID_IOleContainer)
      *out = static_cast<IOleContainer*>(this);
    else if (iid == IID_IServiceProvider)
      *out = static_cast<IServiceProvider*>(this);
    else if (iid == IID_IDispatch)
      *out = static_cast<IDispatch*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return AddRefCount(); }
  ULONG Release() override { return ReleaseCount(); }
  // IOleClientSite
  HRESULT SaveObject() override { return S_OK; }
  HRESULT GetContainer(IOleContainer** container) override {
    if (!container) return E_POINTER;
    *container = this;
    AddRef();
    return S_OK;
  }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return E_NOTIMPL; }
  // IOleContainer
  HRESULT LockContainer(BOOL) override { return S_OK; }
  // IServiceProvider: the page's browser, when the container is on a page.
  HRESULT QueryService(REFGUID service, REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // Without a page address the service is refused, so the control sees that it is not on a page.
    if (service != SID_SWebBrowserApp || m_pageUrl.IsEmpty()) return E_NOINTERFACE;
    auto* browser = new PageBrowser(m_pageUrl);
    const HRESULT hr = browser->QueryInterface(iid, out);
    // Drops the creator's reference. After a successful query the caller holds the only one; after
    // a failed one the browser deletes itself here.
    browser->Release();
    return hr;
  }
  // IDispatch: the ambient properties.
  HRESULT GetTypeInfoCount(UINT* count) override { return count ? (*count = 0, S_OK) : E_POINTER; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                 UINT*) override {
    // flags is a bit mask, so a call that combines a property get with a method call is answered
    // too. The ambient properties cannot be set.
    if (!(flags & DISPATCH_PROPERTYGET) || !result) return DISP_E_MEMBERNOTFOUND;
    // User mode is reported as on for every control: this container runs controls and has no
    // design mode.
    if (id == DISPID_AMBIENT_USERMODE) {
      result->vt = VT_BOOL;
      result->boolVal = VARIANT_TRUE;
      return S_OK;
    }
    if (id == DISPID_AMBIENT_DISPLAYNAME) {
      result->vt = VT_BSTR;
      result->bstrVal = com::AnsiToBstr(m_name);
      return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
  }

  // Events of the control go to the container window's OnEvent.
  class Sink : public IDispatch {
   public:
    explicit Sink(COleControlSite* site) : m_site(site) {}
    // Also answers to the control's own event interface, so m_eventIID must be filled in before
    // the sink is advised.
    HRESULT QueryInterface(REFIID iid, void** out) override {
      if (!out) return E_POINTER;
      *out = iid == IID_IUnknown || iid == IID_IDispatch || iid == m_site->m_eventIID ? this : nullptr;
      if (!*out) return E_NOINTERFACE;
      AddRef();
      return S_OK;
    }
    // The sink is a member of the site and shares its count, so a connection that still holds the
    // sink keeps the whole site alive.
    ULONG AddRef() override { return m_site->AddRef(); }
    ULONG Release() override { return m_site->Release(); }
    HRESULT GetTypeInfoCount(UINT* count) override { return count ? (*count = 0, S_OK) : E_POINTER; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return DISP_E_UNKNOWNNAME; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
      // The container is looked up by handle for each event, so events that arrive after its
      // window object is gone are dropped with S_OK.
      CWnd* container = CWnd::FromHandlePermanent(m_site->m_container);
      if (!container) return S_OK;
      AFX_EVENT event;
      event.m_dispid = id;
      event.m_pDispParams = params;
      container->OnEvent(m_site->m_id, &event, nullptr);
      return event.m_hResult;
    }

   private:
    COleControlSite* m_site;
  };

  HWND m_container;
  UINT m_id;
  CString m_name, m_pageUrl;
  Sink m_sink;
  IID m_eventIID{};
  IOleObject* m_object = nullptr;  // one reference
  // Set only while the sink is advised under m_cookie; null for a control without events.
  IConnectionPoint* m_point = nullptr;
  DWORD m_cookie = 0;
  // Null until activation has succeeded. Callers of SiteOfWindow rule out a null handle first, as
  // it would match a site still being created.
  HWND m_hwnd = nullptr;

 private:
  friend class Counted<COleControlSite>;
  ~COleControlSite() = default;
};

std::vector<COleControlSite*>& Sites() {
  static std::vector<COleControlSite*> sites;
  return sites;
}

// The site is returned without a reference of its own, so it is valid only while the control stays
// attached.
COleControlSite* SiteOfWindow(HWND hwnd) {
  std::lock_guard<std::mutex> g(Lock());
  for (COleControlSite* s : Sites())
    if (s->m_hwnd == hwnd) return s;
  return nullptr;
}

// Lets go of the control: unadvises, clears its client site and drops the reference.
void DetachSite(COleControlSite* site) {
  {
    // Leaving the list first means that a ControlWindowGone set off by the calls below finds no
    // site and cannot detach it a second time.
    std::lock_guard<std::mutex> g(Lock());
    auto& sites = Sites();
    sites.erase(std::remove(sites.begin(), sites.end(), site), sites.end());
  }
  if (site->m_point) {
    // Makes the connection point release the sink, which is a reference on the site itself. The
    // site survives this because its creation reference is dropped last.
    site->m_point->Unadvise(site->m_cookie);
    site->m_point->Release();
    site->m_point = nullptr;
  }
  IOleObject* object = site->m_object;
  // Cleared before the control is called, so nothing that runs during SetClientSite can reach the
  // control through the site.
  site->m_object = nullptr;
  if (object) {
    object->SetClientSite(nullptr);
    object->Release();
  }
  // Gives up the creation reference; the site is deleted here unless the control still holds it.
  site->Release();
}

CString PageUrlFor(HWND container) {
  std::lock_guard<std::mutex> g(Lock());
  // The nearest ancestor with an address wins: an address set on a page window also serves a
  // control inside a dialog that is a child of that page.
  for (HWND h = container; h; h = GetParent(h)) {
    auto it = PageUrls().find(h);
    if (it != PageUrls().end()) return it->second;
  }
  return CString();
}

}  // namespace

namespace com {

void SetContainerPageUrl(HWND container, LPCTSTR url) {
  std::lock_guard<std::mutex> g(Lock());
  if (url && *url)
    PageUrls()[container] = url;
  else
    PageUrls().erase(container);
}

namespace detail {

void ControlWindowGone(COleControl* control) {
  COleControlSite* site = nullptr;
  {
    std::lock_guard<std::mutex> g(Lock());
    // Both sides are compared as IOleObject pointers, because the same control has different
    // addresses through its different bases. The detaching waits until the lock is released, since
    // DetachSite takes it again.
    for (COleControlSite* s : Sites())
      if (s->m_object == static_cast<IOleObject*>(control)) site = s;
  }
  if (site) DetachSite(site);
}

}  // namespace detail
}  // namespace com

BOOL CWnd::CreateControl(REFCLSID clsid, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                         UINT id, CFile* persist, BOOL, BSTR) {
  // Creating from saved state is not supported, and this object must not wrap a window yet.
  if (persist || !parent || !parent->m_hWnd || m_hWnd) return FALSE;
  IOleObject* object = nullptr;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject, (void**)&object)))
    return FALSE;
  auto* site =
      new COleControlSite(parent->m_hWnd, id, windowName ? windowName : "", PageUrlFor(parent->m_hWnd));
  site->m_object = object;
  {
    std::lock_guard<std::mutex> g(Lock());
    // Listed before the control is activated, so that ControlWindowGone can find the site if the
    // window dies during activation.
    Sites().push_back(site);
  }
  // The control needs its site before DoVerb to read ambient properties or ask for the page's
  // browser while it activates.
  object->SetClientSite(site);
  IOleWindow* window = nullptr;
  HWND hwnd = nullptr;
  // The steps stop at the first failure, so window may still be null in the cleanup, which tests
  // it.
  if (FAILED(object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, parent->m_hWnd, &rect)) ||
      FAILED(object->QueryInterface(IID_IOleWindow, (void**)&window)) || FAILED(window->GetWindow(&hwnd)) ||
      !hwnd) {
    if (window) window->Release();
    object->Close(OLECLOSE_NOSAVE);
    // Close can destroy the control's window and so detach and free the site already. The pointer
    // is therefore only compared with the list, and DetachSite runs only if it is still there.
    if (std::find(Sites().begin(), Sites().end(), site) != Sites().end()) DetachSite(site);
    return FALSE;
  }
  window->Release();
  site->m_hwnd = hwnd;
  // The window takes the caller's id, name and style.
  ::SetWindowLong(hwnd, GWL_ID, (LONG)id);
  ::SetWindowText(hwnd, windowName ? windowName : "");
  ::SetWindowLong(hwnd, GWL_STYLE, (LONG)((style | WS_CHILD) & ~WS_POPUP));
  if (!(style & WS_VISIBLE)) ::ShowWindow(hwnd, SW_HIDE);
  // Events: the control's default source interface, through its connection point.
  IProvideClassInfo2* info = nullptr;
  IConnectionPointContainer* points = nullptr;
  // Events are optional: when a step here fails the control still works and the call returns TRUE.
  // GetGUID must come before Advise, as the sink checks m_eventIID. If Advise fails the point is
  // dropped, so DetachSite has nothing to unadvise.
  if (SUCCEEDED(object->QueryInterface(IID_IProvideClassInfo2, (void**)&info))) {
    if (SUCCEEDED(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &site->m_eventIID)) &&
        SUCCEEDED(object->QueryInterface(IID_IConnectionPointContainer, (void**)&points))) {
      if (SUCCEEDED(points->FindConnectionPoint(site->m_eventIID, &site->m_point)) &&
          FAILED(site->m_point->Advise(&site->m_sink, &site->m_cookie))) {
        site->m_point->Release();
        site->m_point = nullptr;
      }
      points->Release();
    }
    info->Release();
  }
  m_hWnd = hwnd;  // this object wraps the control's window; the control owns it
  return TRUE;
}

BOOL CWnd::CreateControl(LPCTSTR progId, LPCTSTR windowName, DWORD style, const RECT& rect, CWnd* parent,
                         UINT id, CFile* persist, BOOL storage, BSTR licenceKey) {
  CLSID clsid;
  if (FAILED(CLSIDFromProgID(base::AnsiToWide(CString(progId ? progId : "")).c_str(), &clsid))) return FALSE;
  return CreateControl(clsid, windowName, style, rect, parent, id, persist, storage, licenceKey);
}

// The pointer is borrowed: no reference is added, so the caller must not release it. Null when the
// window is not that of a hosted control.
IUnknown* CWnd::GetControlUnknown() {
  COleControlSite* site = m_hWnd ? SiteOfWindow(m_hWnd) : nullptr;
  return site ? site->m_object : nullptr;
}

namespace {
// Returns a reference the caller must release, and throws instead of returning null when the
// window has no site or the control no IDispatch.
IDispatch* ControlDispatch(HWND hwnd) {
  COleControlSite* site = hwnd ? SiteOfWindow(hwnd) : nullptr;
  IDispatch* d = nullptr;
  if (!site || !site->m_object || FAILED(site->m_object->QueryInterface(IID_IDispatch, (void**)&d)))
    AfxThrowOleException(E_UNEXPECTED);
  return d;
}

// Runs one call through the control's IDispatch, releasing it whatever happens.
void CallControl(HWND hwnd, DISPID dispid, WORD flags, VARTYPE vtRet, void* result, const BYTE* paramInfo,
                 va_list args) {
  // Stays outside the try block: if this throws there is no reference to release.
  IDispatch* d = ControlDispatch(hwnd);
  try {
    com::InvokeHelperThrowing(d, dispid, flags, vtRet, result, paramInfo, args);
  } catch (...) {
    d->Release();
    throw;
  }
  d->Release();
}

// Variadic only to obtain the va_list that CallControl requires. VTS_NONE describes an empty
// argument list, so nothing is read from it.
void GetPropertyOf(HWND hwnd, DISPID dispid, VARTYPE vt, void* value, ...) {
  va_list args;
  va_start(args, value);
  try {
    CallControl(hwnd, dispid, DISPATCH_PROPERTYGET, vt, value, (const BYTE*)VTS_NONE, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}
}  // namespace

void CWnd::InvokeHelper(DISPID dispid, WORD flags, VARTYPE vtRet, void* result, const BYTE* paramInfo, ...) {
  va_list args;
  va_start(args, paramInfo);
  try {
    CallControl(m_hWnd, dispid, flags, vtRet, result, paramInfo, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

void CWnd::SetProperty(DISPID dispid, VARTYPE vtProp, ...) {
  va_list args;
  va_start(args, vtProp);
  // The parameter description is a zero-ended string with one byte per argument kind: for VT_I4 it
  // is {3, 0}, a single long taken from args.
  const char types[2] = {(char)vtProp, 0};
  try {
    CallControl(m_hWnd, dispid, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, (const BYTE*)types, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

void CWnd::GetProperty(DISPID dispid, VARTYPE vtProp, void* value) const {
  // This member has no variable arguments to pass on, so it goes through GetPropertyOf. value must
  // point to storage that fits vtProp.
  GetPropertyOf(m_hWnd, dispid, vtProp, value);
}
