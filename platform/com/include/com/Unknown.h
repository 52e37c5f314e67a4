// IUnknown and IClassFactory. Objects of the layer count their references with atomics and
// delete themselves at zero; interface pointers handed out are AddRef'd, as in COM.
#pragma once

#include <com/Guid.h>

struct IUnknown {
  virtual HRESULT QueryInterface(REFIID iid, void** out) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IUnknown() = default;  // objects are released, never deleted through an interface
};
typedef IUnknown* LPUNKNOWN;

struct IClassFactory : IUnknown {
  // outer must be NULL (CLASS_E_NOAGGREGATION otherwise).
  virtual HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) = 0;
  virtual HRESULT LockServer(BOOL lock) = 0;
};
typedef IClassFactory* LPCLASSFACTORY;

// Forwards IUnknown of every interface a class inherits to one implementation (Base's).
#define COM_FORWARD_IUNKNOWN(Base)                                                                   \
  HRESULT QueryInterface(REFIID iid, void** out) override { return Base::QueryInterface(iid, out); } \
  ULONG AddRef() override { return Base::AddRef(); }                                                 \
  ULONG Release() override { return Base::Release(); }
