// Events: an object offers IConnectionPointContainer; each of its connection points takes sinks
// (IDispatch objects of the caller) with Advise and gives them up with Unadvise. The layer's own
// connection point, CConnectionPoint, calls its sinks' Invoke in the order they were advised.
// Enumerating connections or points is not offered (E_NOTIMPL).
#pragma once

#include <com/Dispatch.h>

#include <mutex>
#include <utility>
#include <vector>

struct IConnectionPointContainer;

struct IConnectionPoint : IUnknown {
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
  // CONNECT_E_CANNOTCONNECT when the sink is no IDispatch; *cookie identifies the connection.
  virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
  // CONNECT_E_NOCONNECTION for a cookie that is not (or no longer) advised.
  virtual HRESULT Unadvise(DWORD cookie) = 0;
  virtual HRESULT EnumConnections(void** connections) = 0;
};

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT EnumConnectionPoints(void** points) = 0;
  // CONNECT_E_NOCONNECTION for an interface the object has no events of.
  virtual HRESULT FindConnectionPoint(REFIID iid, IConnectionPoint** point) = 0;
};

#define GUIDKIND_DEFAULT_SOURCE_DISP_IID 1
// What a container asks a control for the interface of its events.
struct IProvideClassInfo2 : IUnknown {
  virtual HRESULT GetClassInfo(ITypeInfo** info) = 0;  // E_NOTIMPL: no type information
  virtual HRESULT GetGUID(DWORD kind, GUID* guid) = 0;
};

// A connection point living inside its container object (it shares the container's count).
class CConnectionPoint final : public IConnectionPoint {
 public:
  CConnectionPoint(IConnectionPointContainer* container, const IID& iid)
      : m_container(container), m_iid(iid) {}
  ~CConnectionPoint() { UnadviseAll(); }

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override { return m_container->AddRef(); }
  ULONG Release() override { return m_container->Release(); }
  HRESULT GetConnectionInterface(IID* iid) override;
  HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
  HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;
  HRESULT EnumConnections(void** connections) override;

  const IID& GetIID() const { return m_iid; }
  // The sinks now advised, AddRef'd (the caller releases them).
  std::vector<IDispatch*> Sinks();
  void UnadviseAll();

 private:
  IConnectionPointContainer* m_container;
  IID m_iid;
  std::mutex m_lock;
  std::vector<std::pair<DWORD, IDispatch*>> m_sinks;
  DWORD m_nextCookie = 1;
};

// Advises sink on the connection point iid of source; the cookie for AfxConnectionUnadvise.
BOOL AfxConnectionAdvise(IUnknown* source, REFIID iid, IUnknown* sink, BOOL refCount, DWORD* cookie);
BOOL AfxConnectionUnadvise(IUnknown* source, REFIID iid, IUnknown* sink, BOOL refCount, DWORD cookie);
