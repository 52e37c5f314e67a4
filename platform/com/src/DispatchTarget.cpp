// CDispatchTarget: IUnknown and IDispatch from the dispatch map.
#include <com/DispatchMap.h>

#include <base/CodePage.h>

#include <strings.h>

#include <exception>

namespace com {

// Bit 0x40 marks a by-reference argument and the low six bits then hold its type: 0x43 gives
// VT_BYREF | 3, that is VT_BYREF | VT_I4. An index past the end gives VT_EMPTY.
VARTYPE ParamType(const char* paramTypes, size_t index) {
  if (!paramTypes || index >= strlen(paramTypes)) return VT_EMPTY;
  const BYTE b = (BYTE)paramTypes[index];
  return (b & 0x40) ? (VARTYPE)(VT_BYREF | (b & 0x3F)) : (VARTYPE)b;
}

namespace detail {

// Undoes the reversed order of DISPPARAMS: with three arguments, ordered[0] is rgvarg[2] and
// ordered[2] is rgvarg[0]. rgIndex keeps the place each one had in rgvarg. Both arrays need room
// for count entries, and the number passed must equal count, as no argument is optional here.
HRESULT OrderArguments(WORD flags, DISPPARAMS* params, size_t count, VARIANT** ordered, UINT* rgIndex) {
  static DISPPARAMS none = {nullptr, nullptr, 0, 0};
  if (!params) params = &none;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  if (put) {
    // The new value is the one named DISPID_PROPERTYPUT; it goes last.
    if (params->cNamedArgs != 1 || !params->rgdispidNamedArgs ||
        params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
      return params->cNamedArgs ? DISP_E_NONAMEDARGS : DISP_E_PARAMNOTOPTIONAL;
  } else if (params->cNamedArgs) {
    return DISP_E_NONAMEDARGS;
  }
  if (params->cArgs != count || (count && !params->rgvarg) || (put && count == 0))
    return DISP_E_BADPARAMCOUNT;
  const size_t positional = put ? count - 1 : count;
  for (size_t i = 0; i < positional; ++i) {
    rgIndex[i] = (UINT)(params->cArgs - 1 - i);
    ordered[i] = &params->rgvarg[rgIndex[i]];
  }
  if (put) {
    rgIndex[count - 1] = 0;
    ordered[count - 1] = &params->rgvarg[0];
  }
  return S_OK;
}

// Runs call and turns a C++ exception into DISP_E_EXCEPTION, so that none crosses the COM
// boundary. The details wait in self's pending exception until Invoke copies them to EXCEPINFO;
// with a null self they are dropped. The record is reset first, so an earlier failure can't show
// through.
HRESULT Guarded(CDispatchTarget* self, void (*call)(void*), void* context) {
  CDispatchTarget::PendingException ignored;
  CDispatchTarget::PendingException& pending = self ? self->m_pendingException : ignored;
  pending = CDispatchTarget::PendingException();
  try {
    call(context);
    return S_OK;
  } catch (const COleDispatchException& e) {
    pending.set = true;
    pending.source = e.m_strSource;
    pending.description = e.m_strDescription;
    pending.code = e.m_wCode;
    pending.scode = e.m_scError;
  } catch (const COleException& e) {
    pending.set = true;
    pending.scode = e.m_sc;
    pending.description = com::HResultText(e.m_sc);
  } catch (const _com_error& e) {
    pending.set = true;
    pending.scode = e.Error();
    pending.description = e.Description().IsEmpty() ? CString(e.ErrorMessage()) : e.Description();
  } catch (const std::exception& e) {
    pending.set = true;
    pending.scode = E_FAIL;
    pending.description = e.what();
  } catch (...) {
    pending.set = true;
    pending.scode = E_UNEXPECTED;
  }
  return DISP_E_EXCEPTION;
}

// For a failure that comes as an HRESULT instead of an exception: hr becomes the recorded scode,
// and the return value is DISP_E_EXCEPTION, as from Guarded. Unlike there, self must not be null.
HRESULT RecordFailure(CDispatchTarget* self, HRESULT hr) {
  CDispatchTarget::PendingException& pending = self->m_pendingException;
  pending = CDispatchTarget::PendingException();
  pending.set = true;
  pending.scode = hr;
  pending.description = com::HResultText(hr);
  return DISP_E_EXCEPTION;
}

}  // namespace detail
}  // namespace com

LPDISPATCH CDispatchTarget::GetIDispatch(BOOL addRef) {
  if (addRef) AddRef();
  return this;
}

HRESULT CDispatchTarget::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == IID_IDispatch)
    *out = static_cast<IDispatch*>(this);
  else
    *out = GetInterface(iid);
  if (!*out) return E_NOINTERFACE;
  // GetInterface hands out a bare pointer, so the caller's reference is taken here for both
  // branches.
  AddRef();
  return S_OK;
}

ULONG CDispatchTarget::AddRef() { return (ULONG)++m_dwRef; }

ULONG CDispatchTarget::Release() {
  // The count is kept in a local because OnFinalRelease may delete this object before the return.
  const LONG left = --m_dwRef;
  if (left == 0) {
    m_dwRef = 1;  // keeps a Release/AddRef pair during the final release from deleting twice
    OnFinalRelease();
  }
  return (ULONG)(left < 0 ? 0 : left);
}

void* CDispatchTarget::GetInterface(REFIID) { return nullptr; }

const com::DispatchMap* CDispatchTarget::GetThisDispatchMap() {
  // The chain of maps ends here: the null name ends the entry list and the null base ends the
  // walk.
  static const com::DispatchEntry entries[] = {{nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr}};
  static const com::DispatchMap map = {nullptr, entries};
  return &map;
}

HRESULT CDispatchTarget::GetTypeInfoCount(UINT* count) {
  if (!count) return E_POINTER;
  *count = 0;
  return S_OK;
}

HRESULT CDispatchTarget::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
  if (info) *info = nullptr;
  return E_NOTIMPL;
}

// Looks up only names[0], ignoring case, from this object's own map toward its bases, so a derived
// entry hides a base one of the same name. Argument names are not supported: with count above 1
// the answer is DISP_E_UNKNOWNNAME, although ids[0] may hold the member's id.
HRESULT CDispatchTarget::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  if (!names || !ids || count == 0) return E_INVALIDARG;
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  const CString wanted = base::WideToAnsi(names[0] ? std::u16string_view(names[0]) : std::u16string_view());
  HRESULT hr = DISP_E_UNKNOWNNAME;
  for (const com::DispatchMap* map = GetDispatchMap(); map && hr != S_OK;
       map = map->base ? map->base() : nullptr)
    for (const com::DispatchEntry* e = map->entries; e->name; ++e)
      if (strcasecmp(e->name, wanted) == 0) {
        ids[0] = e->dispid;
        hr = S_OK;
        break;
      }
  return hr == S_OK && count > 1 ? DISP_E_UNKNOWNNAME : hr;
}

const com::DispatchEntry* CDispatchTarget::FindEntry(DISPID id) const {
  for (const com::DispatchMap* map = GetDispatchMap(); map; map = map->base ? map->base() : nullptr)
    for (const com::DispatchEntry* e = map->entries; e->name; ++e)
      if (e->dispid == id) return e;
  return nullptr;
}

HRESULT CDispatchTarget::Invoke(DISPID id, REFIID iid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO* excepInfo, UINT* argErr) {
  if (iid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
  const com::DispatchEntry* e = FindEntry(id);
  if (!e) return DISP_E_MEMBERNOTFOUND;
  // A put flag decides first. Otherwise an entry with a method runs it for both call and get
  // flags, and one without falls back to its getter. Flags of 3, call and get together, thus run
  // the method if there is one and else read the property.
  com::DispatchInvoker invoker = nullptr;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF))
    invoker = e->put;
  else if (e->method && (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)))
    invoker = e->method;
  else if (flags & DISPATCH_PROPERTYGET)
    invoker = e->get;
  else if (flags & DISPATCH_METHOD)
    invoker = e->get;  // a property read called as a method, as script engines do
  if (!invoker) return DISP_E_MEMBERNOTFOUND;
  // The old content is not freed: result counts as uninitialised on entry.
  if (result) VariantInit(result);
  AddRef();  // the member may release the caller's last reference
  const HRESULT hr = invoker(this, *e, flags, params, result, argErr);
  if (hr == DISP_E_EXCEPTION && excepInfo) {
    memset((void*)excepInfo, 0, sizeof *excepInfo);
    excepInfo->wCode = m_pendingException.code;
    // EXCEPINFO carries either wCode or scode: a code of 5 gives scode 0, and with neither
    // recorded scode is E_FAIL.
    excepInfo->scode =
        m_pendingException.code ? 0 : (m_pendingException.scode ? m_pendingException.scode : E_FAIL);
    excepInfo->bstrSource = com::AnsiToBstr(m_pendingException.source.IsEmpty() ? GetDispatchSource()
                                                                                : m_pendingException.source);
    excepInfo->bstrDescription = com::AnsiToBstr(m_pendingException.description);
  }
  // Has to come before Release, which may delete this object.
  m_pendingException = PendingException();
  Release();
  return hr;
}
