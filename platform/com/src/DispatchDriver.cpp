/*
 * Calls methods and properties of an IDispatch object from C-style variable arguments and turns
 * the outcome into C++ values or exceptions. A string of type codes tells ArgumentsFromVa how to
 * read the arguments; InvokeHelperV reverses them for Invoke, and StoreTypedResult converts the
 * returned VARIANT into the caller's variable. InvokeHelperThrowing wraps that chain and throws on
 * failure, and COleDispatchDriver makes its calls through it. The driver's pointer and
 * m_bAutoRelease together decide whether letting go of an object also releases it.
 */
#include <com/DispatchDriver.h>

#include <com/Server.h>

#include <base/CodePage.h>

namespace com {

// Reads one argument per type code, in declaration order. The codes must match what the caller
// really passed, because va_arg can't check them. On DISP_E_BADVARTYPE, out still holds the
// arguments read before the bad one.
HRESULT ArgumentsFromVa(const BYTE* paramInfo, va_list args, std::vector<COleVariant>& out) {
  out.clear();
  const char* types = (const char*)paramInfo;
  for (size_t i = 0; types && types[i]; ++i) {
    const VARTYPE vt = ParamType(types, i);
    COleVariant v;
    if (vt & VT_BYREF) {
      V_VT(&v) = vt;
      V_BYREF(&v) = va_arg(args, void*);
      out.push_back(v);
      V_VT(&v) = VT_EMPTY;  // nothing of the caller's is owned
      continue;
    }
    V_VT(&v) = vt;
    switch (vt) {
      // Variable arguments narrower than int arrive as int, and float arrives as double, so the
      // small types are read wide and cast down.
      case VT_I1:
        V_I1(&v) = (CHAR)va_arg(args, int);
        break;
      case VT_I2:
        V_I2(&v) = (SHORT)va_arg(args, int);
        break;
      case VT_UI1:
        V_UI1(&v) = (BYTE)va_arg(args, int);
        break;
      case VT_UI2:
        V_UI2(&v) = (USHORT)va_arg(args, int);
        break;
      case VT_INT:
        V_INT(&v) = va_arg(args, int);
        break;
      case VT_BOOL:
        V_BOOL(&v) = va_arg(args, int) ? VARIANT_TRUE : VARIANT_FALSE;
        break;
      case VT_ERROR:
        V_ERROR(&v) = va_arg(args, int);
        break;
      case VT_I4:
        V_I4(&v) = (LONG)va_arg(args, long);
        break;
      case VT_UI4:
        V_UI4(&v) = (ULONG)va_arg(args, unsigned long);
        break;
      case VT_UINT:
        V_UINT(&v) = va_arg(args, unsigned);
        break;
      case VT_R4:
        V_R4(&v) = (FLOAT)va_arg(args, double);
        break;
      case VT_R8:
        V_R8(&v) = va_arg(args, double);
        break;
      case VT_DATE:
        V_DATE(&v) = va_arg(args, double);
        break;
      case VT_CY:
        V_CY(&v) = va_arg(args, CY);
        break;
      case VT_BSTR:
        V_BSTR(&v) = AnsiToBstr(va_arg(args, const char*));
        break;
      case VT_DISPATCH:
      case VT_UNKNOWN:
        V_UNKNOWN(&v) = va_arg(args, IUnknown*);
        // The variant releases this pointer when it is cleared, so it needs a reference of its own
        // beside the caller's.
        if (V_UNKNOWN(&v)) V_UNKNOWN(&v)->AddRef();
        break;
      case VT_VARIANT: {
        const VARIANT* src = va_arg(args, const VARIANT*);
        // VariantCopy clears its destination first, so the tag must name a valid empty value by
        // then. A null source stays VT_EMPTY and still counts as an argument.
        V_VT(&v) = VT_EMPTY;
        if (src && FAILED(VariantCopy(&v, src))) return DISP_E_BADVARTYPE;
        break;
      }
      default:
        V_VT(&v) = VT_EMPTY;
        return DISP_E_BADVARTYPE;
    }
    out.push_back(v);
  }
  return S_OK;
}

// VT_EMPTY or a null result means the caller wants no value. Otherwise result must point to a
// variable of the type written below for vtRet; for VT_VARIANT it must be initialised, since its
// old content is cleared.
HRESULT StoreTypedResult(VARIANT& value, VARTYPE vtRet, void* result) {
  if (vtRet == VT_EMPTY || !result) return S_OK;
  if (vtRet == VT_VARIANT) {
    VariantClear((VARIANT*)result);
    return VariantCopy((VARIANT*)result, &value);
  }
  COleVariant v;
  HRESULT hr = VariantChangeType(&v, &value, 0, vtRet);
  if (FAILED(hr)) return hr;
  switch (vtRet) {
    case VT_I1:
      *(char*)result = V_I1(&v);
      break;
    case VT_I2:
      *(short*)result = V_I2(&v);
      break;
    case VT_UI1:
      *(BYTE*)result = V_UI1(&v);
      break;
    case VT_UI2:
      *(USHORT*)result = V_UI2(&v);
      break;
    case VT_I4:
      *(long*)result = V_I4(&v);
      break;
    case VT_UI4:
      *(ULONG*)result = V_UI4(&v);
      break;
    case VT_INT:
      *(int*)result = V_INT(&v);
      break;
    case VT_UINT:
      *(UINT*)result = V_UINT(&v);
      break;
    case VT_ERROR:
      *(SCODE*)result = V_ERROR(&v);
      break;
    case VT_R4:
      *(float*)result = V_R4(&v);
      break;
    case VT_R8:
      *(double*)result = V_R8(&v);
      break;
    case VT_DATE:
      *(DATE*)result = V_DATE(&v);
      break;
    case VT_CY:
      *(CY*)result = V_CY(&v);
      break;
    // The caller's variable is a BOOL, not a VARIANT_BOOL: VARIANT_TRUE, which is -1, is stored as
    // TRUE, which is 1.
    case VT_BOOL:
      *(BOOL*)result = V_BOOL(&v) ? TRUE : FALSE;
      break;
    case VT_BSTR:
      *(CString*)result = BstrToAnsi(V_BSTR(&v));
      break;
    case VT_DISPATCH:
    case VT_UNKNOWN:
      *(IUnknown**)result = V_UNKNOWN(&v);
      V_VT(&v) = VT_EMPTY;  // the reference goes to the caller
      break;
    default:
      return DISP_E_BADVARTYPE;
  }
  return S_OK;
}

HRESULT InvokeHelperV(IDispatch* target, DISPID dispid, WORD flags, VARTYPE vtRet, void* result,
                      const BYTE* paramInfo, va_list args, EXCEPINFO* info) {
  if (!target) return E_POINTER;
  std::vector<COleVariant> ordered;
  HRESULT hr = ArgumentsFromVa(paramInfo, args, ordered);
  if (FAILED(hr)) return hr;
  // Invoke expects the last argument first: a, b, c become rgvarg[0] = c, rgvarg[1] = b, rgvarg[2]
  // = a. A property's new value, passed last, thus lands in rgvarg[0], where DISPID_PROPERTYPUT
  // names it.
  std::vector<VARIANT> reversed(ordered.rbegin(), ordered.rend());  // the values stay owned by `ordered`
  DISPID put = DISPID_PROPERTYPUT;
  const bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  DISPPARAMS params = {reversed.data(), isPut ? &put : nullptr, (UINT)reversed.size(), isPut ? 1u : 0u};
  COleVariant value;
  UINT argErr = 0;
  hr = target->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, &value, info, &argErr);
  if (FAILED(hr)) return hr;
  return StoreTypedResult(value, vtRet, result);
}

void InvokeHelperThrowing(IDispatch* target, DISPID dispid, WORD flags, VARTYPE vtRet, void* result,
                          const BYTE* paramInfo, va_list args) {
  EXCEPINFO info{};
  const HRESULT hr = InvokeHelperV(target, dispid, flags, vtRet, result, paramInfo, args, &info);
  if (hr == DISP_E_EXCEPTION) {
    COleDispatchException e(BstrToAnsi(info.bstrDescription), info.dwHelpContext, info.wCode);
    e.m_strSource = BstrToAnsi(info.bstrSource);
    e.m_scError = info.scode;
    ClearExcepInfo(&info);
    throw e;
  }
  ClearExcepInfo(&info);
  // Also reached when the call itself succeeded but its result could not be converted to vtRet.
  if (FAILED(hr)) AfxThrowOleException(hr);
}

}  // namespace com

BOOL COleDispatchDriver::CreateDispatch(REFCLSID clsid, COleException* error) {
  // The old object is let go before the new one is created, so a failed creation leaves the driver
  // empty.
  ReleaseDispatch();
  const HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IDispatch, (void**)&m_lpDispatch);
  if (FAILED(hr) && error) error->m_sc = hr;
  m_bAutoRelease = TRUE;
  return SUCCEEDED(hr);
}

BOOL COleDispatchDriver::CreateDispatch(LPCTSTR progId, COleException* error) {
  CLSID clsid;
  const HRESULT hr = CLSIDFromProgID(base::AnsiToWide(CString(progId ? progId : "")).c_str(), &clsid);
  // An unknown program id returns before anything is released, so the driver keeps its present
  // object.
  if (FAILED(hr)) {
    if (error) error->m_sc = hr;
    return FALSE;
  }
  return CreateDispatch(clsid, error);
}

// Takes over the caller's reference without AddRef. With autoRelease FALSE the driver will not
// release it, and that stays the caller's job.
void COleDispatchDriver::AttachDispatch(LPDISPATCH dispatch, BOOL autoRelease) {
  ReleaseDispatch();
  m_lpDispatch = dispatch;
  m_bAutoRelease = autoRelease;
}

LPDISPATCH COleDispatchDriver::DetachDispatch() {
  LPDISPATCH d = m_lpDispatch;
  m_lpDispatch = nullptr;
  return d;
}

void COleDispatchDriver::ReleaseDispatch() {
  if (m_lpDispatch && m_bAutoRelease) m_lpDispatch->Release();
  m_lpDispatch = nullptr;
}

void COleDispatchDriver::InvokeHelperV(DISPID dispid, WORD flags, VARTYPE vtRet, void* result,
                                       const BYTE* paramInfo, va_list args) {
  com::InvokeHelperThrowing(m_lpDispatch, dispid, flags, vtRet, result, paramInfo, args);
}

void COleDispatchDriver::InvokeHelper(DISPID dispid, WORD flags, VARTYPE vtRet, void* result,
                                      const BYTE* paramInfo, ...) {
  va_list args;
  va_start(args, paramInfo);
  // va_end must run on the throwing path too, hence the catch and rethrow.
  try {
    InvokeHelperV(dispid, flags, vtRet, result, paramInfo, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

// Sends the single variable argument as a property put. The type string is built from the low byte
// of vtProp, so VT_I4, which is 3, becomes the bytes 3 and 0.
void COleDispatchDriver::SetProperty(DISPID dispid, VARTYPE vtProp, ...) {
  va_list args;
  va_start(args, vtProp);
  const char types[2] = {(char)vtProp, 0};
  try {
    com::InvokeHelperThrowing(m_lpDispatch, dispid, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr,
                              (const BYTE*)types, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}

namespace {
// The variable arguments exist only to give InvokeHelperThrowing a valid va_list; VTS_NONE lists
// no types, so nothing is read from it.
void GetPropertyHelper(IDispatch* d, DISPID dispid, VARTYPE vt, void* value, ...) {
  va_list args;
  va_start(args, value);
  try {
    com::InvokeHelperThrowing(d, dispid, DISPATCH_PROPERTYGET, vt, value, (const BYTE*)VTS_NONE, args);
  } catch (...) {
    va_end(args);
    throw;
  }
  va_end(args);
}
}  // namespace

void COleDispatchDriver::GetProperty(DISPID dispid, VARTYPE vtProp, void* value) const {
  GetPropertyHelper(m_lpDispatch, dispid, vtProp, value);
}
