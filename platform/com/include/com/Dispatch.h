// IDispatch: calls by dispatch id with arguments in a DISPPARAMS, last argument first, as COM
// passes them. Errors: DISP_E_UNKNOWNNAME (GetIDsOfNames), DISP_E_MEMBERNOTFOUND (no such id or
// kind of call), DISP_E_BADPARAMCOUNT, DISP_E_TYPEMISMATCH and DISP_E_OVERFLOW (with the index
// of the faulty argument in rgvarg in *argErr), DISP_E_NONAMEDARGS, and DISP_E_EXCEPTION with
// an EXCEPINFO when the method failed.
#pragma once

#include <com/Unknown.h>
#include <com/Variant.h>

#define DISPATCH_METHOD 0x1
#define DISPATCH_PROPERTYGET 0x2
#define DISPATCH_PROPERTYPUT 0x4
#define DISPATCH_PROPERTYPUTREF 0x8

#define DISPID_UNKNOWN (-1)
#define DISPID_VALUE 0
#define DISPID_PROPERTYPUT (-3)
#define DISPID_ABOUTBOX (-552)
// Stock events and ambient properties.
#define DISPID_CLICK (-600)
#define DISPID_DBLCLICK (-601)
#define DISPID_KEYDOWN (-602)
#define DISPID_MOUSEDOWN (-605)
#define DISPID_AMBIENT_USERMODE (-709)
#define DISPID_AMBIENT_DISPLAYNAME (-702)

#define LOCALE_SYSTEM_DEFAULT 0x0800
#define LOCALE_USER_DEFAULT 0x0400

typedef struct tagDISPPARAMS {
  VARIANTARG* rgvarg;         // arguments, last first
  DISPID* rgdispidNamedArgs;  // DISPID_PROPERTYPUT for a property's new value
  UINT cArgs;
  UINT cNamedArgs;
} DISPPARAMS;

typedef struct tagEXCEPINFO {
  WORD wCode;  // an error code of the object, or 0 and scode set
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  HRESULT (*pfnDeferredFillIn)(struct tagEXCEPINFO*);
  SCODE scode;
} EXCEPINFO, *LPEXCEPINFO;

struct ITypeInfo;  // no type information is given: GetTypeInfo answers E_NOTIMPL

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
  virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
  // names[0] is the member; further names (its parameters) are not known and get DISPID_UNKNOWN
  // with DISP_E_UNKNOWNNAME. Names compare ignoring case.
  virtual HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                         EXCEPINFO* excepInfo, UINT* argErr) = 0;
};
typedef IDispatch* LPDISPATCH;

// Whether an interface of the object gives rich error information: S_OK for those that do,
// S_FALSE for the others.
struct ISupportErrorInfo : IUnknown {
  virtual HRESULT InterfaceSupportsErrorInfo(REFIID iid) = 0;
};

namespace com {
// Frees the texts of an EXCEPINFO and zeroes it.
void ClearExcepInfo(EXCEPINFO* info);
}  // namespace com
