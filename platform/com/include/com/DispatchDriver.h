// Calling an automation object by dispatch id, as MFC's wrappers do:
//   long n; driver.InvokeHelper(5, DISPATCH_METHOD, VT_I4, &n, (const BYTE*)VTS_BSTR, "a.dcm");
// Arguments follow the VTS_ list: VTS_I2/I1/UI1/UI2/INT/BOOL take int, VTS_I4 long, VTS_UI4
// unsigned long, VTS_UINT unsigned, VTS_R4/R8/DATE double, VTS_CY a CY, VTS_BSTR LPCTSTR (GBK
// text), VTS_DISPATCH/UNKNOWN the pointer, VTS_VARIANT const VARIANT*, VTS_SCODE int, and the
// VTS_P* kinds a pointer to the value (VTS_PBSTR a BSTR*, VTS_PVARIANT a VARIANT*).
// The result goes through a pointer by vtRet: VT_I2 short*, VT_I4 long*, VT_R4 float*, VT_R8
// double*, VT_DATE DATE*, VT_CY CY*, VT_BSTR CString* (GBK), VT_BOOL BOOL*, VT_DISPATCH
// LPDISPATCH*, VT_UNKNOWN LPUNKNOWN*, VT_ERROR SCODE*, VT_VARIANT VARIANT* (cleared first),
// VT_UI1 BYTE*, VT_I1 char*, VT_UI2 USHORT*, VT_UI4 ULONG*, VT_INT int*, VT_UINT UINT*; VT_EMPTY
// none. A failed call throws COleDispatchException when the object raised one, else COleException.
#pragma once

#include <com/DispatchMap.h>

#include <cstdarg>
#include <vector>

namespace com {
// The arguments of a VTS_ list, in the caller's order (not reversed).
HRESULT ArgumentsFromVa(const BYTE* paramInfo, va_list args, std::vector<COleVariant>& out);
// The call without exceptions: the HRESULT, with *info filled on DISP_E_EXCEPTION when given.
HRESULT InvokeHelperV(IDispatch* target, DISPID dispid, WORD flags, VARTYPE vtRet, void* result,
                      const BYTE* paramInfo, va_list args, EXCEPINFO* info);
// Stores a result variant through vtRet's pointer kind.
HRESULT StoreTypedResult(VARIANT& value, VARTYPE vtRet, void* result);
// The call and the exceptions InvokeHelper throws.
void InvokeHelperThrowing(IDispatch* target, DISPID dispid, WORD flags, VARTYPE vtRet, void* result,
                          const BYTE* paramInfo, va_list args);
}  // namespace com

class COleDispatchDriver {
 public:
  COleDispatchDriver() = default;
  explicit COleDispatchDriver(LPDISPATCH dispatch, BOOL autoRelease = TRUE)
      : m_lpDispatch(dispatch), m_bAutoRelease(autoRelease) {}
  ~COleDispatchDriver() { ReleaseDispatch(); }
  COleDispatchDriver(const COleDispatchDriver&) = delete;
  COleDispatchDriver& operator=(const COleDispatchDriver&) = delete;

  // Creates the registered class; FALSE (with *error when given) when it cannot.
  BOOL CreateDispatch(REFCLSID clsid, COleException* error = nullptr);
  BOOL CreateDispatch(LPCTSTR progId, COleException* error = nullptr);
  void AttachDispatch(LPDISPATCH dispatch, BOOL autoRelease = TRUE);
  LPDISPATCH DetachDispatch();
  void ReleaseDispatch();

  void InvokeHelper(DISPID dispid, WORD flags, VARTYPE vtRet, void* result, const BYTE* paramInfo, ...);
  void InvokeHelperV(DISPID dispid, WORD flags, VARTYPE vtRet, void* result, const BYTE* paramInfo,
                     va_list args);
  void SetProperty(DISPID dispid, VARTYPE vtProp, ...);
  void GetProperty(DISPID dispid, VARTYPE vtProp, void* value) const;

  LPDISPATCH m_lpDispatch = nullptr;
  BOOL m_bAutoRelease = TRUE;
};
