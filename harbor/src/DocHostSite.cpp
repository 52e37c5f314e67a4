/*
 * Answers the browser's questions to its host from one reference-counted object with four
 * interfaces. Answers that depend on the owner go through m_pView, which DetachView clears because
 * outstanding references can keep the site alive after the view is gone; those methods therefore
 * each have an answer for a null view. The remaining methods mostly return fixed codes that leave
 * the decision to the browser.
 */
#include <harbor/TarnHtmlView.h>

#include <base/CodePage.h>

#include <cstring>

namespace {

// Null gives an empty text. The length is counted in 16-bit units up to the terminator, because
// the view takes its texts in the ANSI code page and the conversion needs an explicit length.
CString OleText(LPCOLESTR text) {
  if (!text) return CString();
  size_t n = 0;
  while (text[n]) ++n;
  return base::WideToAnsi(std::u16string_view(text, n));
}

// Both bounds belong to the range.
bool InRange(DWORD action, DWORD low, DWORD high) { return action >= low && action <= high; }

}  // namespace

// ---- IUnknown: one count for all the site's interfaces ----

HRESULT CDocHostSite::QueryInterface(REFIID iid, void** out) {
  // The result is nulled before the comparisons, so a caller that ignores E_NOINTERFACE does not
  // find a stale pointer.
  if (!out) return E_POINTER;
  *out = nullptr;
  // Each of the four bases carries its own IUnknown, so the cast must name one. It has to be the
  // same one each time, since COM compares IUnknown pointers to tell whether two interfaces belong
  // to one object.
  if (iid == IID_IUnknown || iid == IID_IDocHostUIHandler)
    *out = static_cast<IDocHostUIHandler*>(this);
  else if (iid == IID_IDocHostShowUI)
    *out = static_cast<IDocHostShowUI*>(this);
  else if (iid == IID_IInternetSecurityManager)
    *out = static_cast<IInternetSecurityManager*>(this);
  else if (iid == IID_IServiceProvider)
    *out = static_cast<IServiceProvider*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

// The count starts at 0, so whoever creates the site must take a reference before passing it on;
// otherwise the first AddRef and Release pair deletes it.
ULONG CDocHostSite::AddRef() { return (ULONG)++m_nRef; }

ULONG CDocHostSite::Release() {
  // The new count is kept in a local because m_nRef no longer exists after the delete, and because
  // only the thread whose decrement reached 0 may delete.
  const LONG n = --m_nRef;
  if (n == 0) delete this;
  return (ULONG)n;
}

// ---- IDocHostUIHandler ----

HRESULT CDocHostSite::ShowContextMenu(DWORD, POINT*, IUnknown*, IDispatch*) { return S_FALSE; }

HRESULT CDocHostSite::GetHostInfo(DOCHOSTUIINFO* info) {
  if (!info) return E_POINTER;
  info->cbSize = 20;
  // Without a view the answer repeats the initial value of the view's m_dwHostFlags; keep the two
  // in step.
  info->dwFlags = m_pView ? m_pView->m_dwHostFlags : DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_THEME;
  info->dwDoubleClick = 0;  // the default action
  return S_OK;
}

HRESULT CDocHostSite::ShowUI(DWORD, IUnknown*, IUnknown*, IUnknown*, IUnknown*) { return S_FALSE; }
HRESULT CDocHostSite::HideUI() { return S_OK; }
HRESULT CDocHostSite::UpdateUI() { return S_OK; }
HRESULT CDocHostSite::EnableModeless(BOOL) { return S_OK; }
HRESULT CDocHostSite::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT CDocHostSite::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT CDocHostSite::ResizeBorder(LPCRECT, IUnknown*, BOOL) { return S_OK; }
HRESULT CDocHostSite::TranslateAccelerator(LPMSG, const GUID*, DWORD) { return E_NOTIMPL; }

HRESULT CDocHostSite::GetOptionKeyPath(LPOLESTR* key, DWORD) {
  // Cleared although the answer is S_FALSE, so that the caller never reads an uninitialised
  // pointer; the other refusing methods with an interface or string result do likewise.
  if (key) *key = nullptr;
  return S_FALSE;
}

HRESULT CDocHostSite::GetDropTarget(IUnknown*, IUnknown** out) {
  if (out) *out = nullptr;
  return S_FALSE;
}

HRESULT CDocHostSite::GetExternal(IDispatch** out) {
  // GetAutomationDispatch lends its pointer without a reference, while a COM caller releases what
  // it receives, hence the AddRef before returning. A detached view or a missing automation object
  // gives E_FAIL with a null result.
  if (!out) return E_POINTER;
  *out = m_pView ? m_pView->GetAutomationDispatch() : nullptr;
  if (!*out) return E_FAIL;
  (*out)->AddRef();
  return S_OK;
}

HRESULT CDocHostSite::TranslateUrl(DWORD, LPOLESTR, LPOLESTR* out) {
  if (out) *out = nullptr;
  return S_FALSE;
}

HRESULT CDocHostSite::FilterDataObject(IUnknown*, IUnknown** out) {
  if (out) *out = nullptr;
  return S_FALSE;
}

// ---- IDocHostShowUI ----

HRESULT CDocHostSite::ShowMessage(HWND owner, LPOLESTR text, LPOLESTR caption, DWORD type, LPOLESTR, DWORD,
                                  LRESULT* result) {
  if (!m_pView) return S_FALSE;  // the browser shows its own box
  // The converted texts are temporaries that live until this call returns, so ShowMessage must
  // copy whatever it wants to keep.
  return m_pView->ShowMessage(owner, OleText(text), OleText(caption), type, result);
}

HRESULT CDocHostSite::ShowHelp(HWND, LPOLESTR, UINT, DWORD, POINT, IDispatch*) { return E_NOTIMPL; }

// ---- IInternetSecurityManager ----

HRESULT CDocHostSite::SetSecuritySite(IUnknown*) { return INET_E_DEFAULT_ACTION; }

HRESULT CDocHostSite::GetSecuritySite(IUnknown** site) {
  if (site) *site = nullptr;
  return INET_E_DEFAULT_ACTION;
}

HRESULT CDocHostSite::MapUrlToZone(LPCOLESTR, DWORD*, DWORD) { return INET_E_DEFAULT_ACTION; }
HRESULT CDocHostSite::GetSecurityId(LPCOLESTR, BYTE*, DWORD*, DWORD_PTR) { return INET_E_DEFAULT_ACTION; }

HRESULT CDocHostSite::ProcessUrlAction(LPCOLESTR, DWORD action, BYTE* policy, DWORD policySize, BYTE*, DWORD,
                                       DWORD, DWORD) {
  // Only the action number decides; the address and the context are not consulted.
  if (!InRange(action, URLACTION_ACTIVEX_MIN, URLACTION_ACTIVEX_MAX) &&
      !InRange(action, URLACTION_SCRIPT_MIN, URLACTION_SCRIPT_MAX))
    return INET_E_DEFAULT_ACTION;
  // Checked before writing, as the policy takes a whole DWORD: a 2-byte buffer gets S_FALSE and
  // stays untouched.
  if (!policy || policySize < sizeof(DWORD)) return S_FALSE;
  const DWORD allow = URLPOLICY_ALLOW;
  // Copied bytewise because a BYTE buffer need not be aligned for a DWORD.
  memcpy(policy, &allow, sizeof allow);
  return S_OK;
}

HRESULT CDocHostSite::QueryCustomPolicy(LPCOLESTR, REFGUID, BYTE** policy, DWORD* policySize, BYTE*, DWORD,
                                        DWORD) {
  // A null pointer with size 0 tells the caller that there is no policy buffer to read or free.
  if (policy) *policy = nullptr;
  if (policySize) *policySize = 0;
  return INET_E_DEFAULT_ACTION;
}

HRESULT CDocHostSite::SetZoneMapping(DWORD, LPCOLESTR, DWORD) { return INET_E_DEFAULT_ACTION; }

HRESULT CDocHostSite::GetZoneMappings(DWORD, IUnknown** enumerator, DWORD) {
  if (enumerator) *enumerator = nullptr;
  return INET_E_DEFAULT_ACTION;
}

// ---- IServiceProvider ----

HRESULT CDocHostSite::QueryService(REFGUID service, REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Service and interface must both match; asking this service for IID_IUnknown is refused too.
  if (service != IID_IInternetSecurityManager || iid != IID_IInternetSecurityManager) return E_NOINTERFACE;
  *out = static_cast<IInternetSecurityManager*>(this);
  // The reference belongs to the caller, as with QueryInterface.
  AddRef();
  return S_OK;
}
