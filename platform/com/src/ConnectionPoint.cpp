/*
 * Keeps the sinks connected to one event interface, each under a cookie, and lets callers connect
 * through the Afx helpers. Advise stores one IDispatch reference per sink, Unadvise and
 * UnadviseAll give it back, and Sinks returns a snapshot. m_lock guards the list and is free again
 * before a sink is released.
 */
#include <com/ConnectionPoint.h>

HRESULT CConnectionPoint::QueryInterface(REFIID iid, void** out) {
  if (!out) return E_POINTER;
  *out = iid == IID_IUnknown || iid == IID_IConnectionPoint ? static_cast<IConnectionPoint*>(this) : nullptr;
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT CConnectionPoint::GetConnectionInterface(IID* iid) {
  if (!iid) return E_POINTER;
  *iid = m_iid;
  return S_OK;
}

HRESULT CConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (!container) return E_POINTER;
  *container = m_container;
  m_container->AddRef();
  return S_OK;
}

HRESULT CConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (!sink || !cookie) return E_POINTER;
  *cookie = 0;
  IDispatch* disp = nullptr;
  // A sink that does not know the event interface itself is still accepted through plain
  // IDispatch. The reference from the successful query is the one the list keeps.
  if (FAILED(sink->QueryInterface(m_iid, (void**)&disp)) &&
      FAILED(sink->QueryInterface(IID_IDispatch, (void**)&disp)))
    return CONNECT_E_CANNOTCONNECT;
  std::lock_guard<std::mutex> g(m_lock);
  *cookie = m_nextCookie++;
  m_sinks.emplace_back(*cookie, disp);
  return S_OK;
}

HRESULT CConnectionPoint::Unadvise(DWORD cookie) {
  IDispatch* sink = nullptr;
  {
    std::lock_guard<std::mutex> g(m_lock);
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it)
      if (it->first == cookie) {
        sink = it->second;
        m_sinks.erase(it);
        break;
      }
  }
  if (!sink) return CONNECT_E_NOCONNECTION;
  sink->Release();  // outside the lock: the sink may call back
  return S_OK;
}

HRESULT CConnectionPoint::EnumConnections(void** connections) {
  if (connections) *connections = nullptr;
  return E_NOTIMPL;
}

std::vector<IDispatch*> CConnectionPoint::Sinks() {
  std::lock_guard<std::mutex> g(m_lock);
  std::vector<IDispatch*> sinks;
  for (auto& s : m_sinks) {
    // The extra reference keeps a sink alive if it is unadvised while the caller still uses the
    // snapshot; the caller must release each entry.
    s.second->AddRef();
    sinks.push_back(s.second);
  }
  return sinks;
}

void CConnectionPoint::UnadviseAll() {
  std::vector<std::pair<DWORD, IDispatch*>> sinks;
  {
    std::lock_guard<std::mutex> g(m_lock);
    // Emptying the list by swap lets the releases run outside the lock, as in Unadvise.
    sinks.swap(m_sinks);
  }
  for (auto& s : sinks) s.second->Release();
}

namespace {
// The connection point iid of source, AddRef'd, or NULL.
IConnectionPoint* FindPoint(IUnknown* source, REFIID iid) {
  IConnectionPointContainer* container = nullptr;
  if (!source || FAILED(source->QueryInterface(IID_IConnectionPointContainer, (void**)&container)))
    return nullptr;
  IConnectionPoint* point = nullptr;
  if (FAILED(container->FindConnectionPoint(iid, &point))) point = nullptr;
  container->Release();
  return point;
}
}  // namespace

BOOL AfxConnectionAdvise(IUnknown* source, REFIID iid, IUnknown* sink, BOOL, DWORD* cookie) {
  IConnectionPoint* point = FindPoint(source, iid);
  if (!point) return FALSE;
  const HRESULT hr = point->Advise(sink, cookie);
  point->Release();
  return SUCCEEDED(hr);
}

// Cookies are counted per connection point, so iid must be the one given to AfxConnectionAdvise.
BOOL AfxConnectionUnadvise(IUnknown* source, REFIID iid, IUnknown*, BOOL, DWORD cookie) {
  IConnectionPoint* point = FindPoint(source, iid);
  if (!point) return FALSE;
  const HRESULT hr = point->Unadvise(cookie);
  point->Release();
  return SUCCEEDED(hr);
}
