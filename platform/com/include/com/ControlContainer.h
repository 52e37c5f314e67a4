// The container side of ActiveX controls: CWnd::CreateControl (declared in ui/CWnd.h) creates a
// registered control in a parent window through a COleControlSite, which is the control's client
// site (ambient properties: the user mode and the window name as display name; the hosting
// page's address through IServiceProvider, when the container has one), and the sink of its
// events, which it hands to the parent's OnEvent, answered by the parent's event sink map:
//
//   class CDlgReport : public CDialog {
//     DECLARE_EVENTSINK_MAP()
//     void OnViewerToolBoxClick(long id, LPCTSTR text);
//   };
//   BEGIN_EVENTSINK_MAP(CDlgReport, CDialog)
//     ON_EVENT(CDlgReport, 1032, 1, OnViewerToolBoxClick, VTS_I4 VTS_BSTR)
//   END_EVENTSINK_MAP()
//
// Handlers take their arguments as dispatch-map members do (DispatchMap.h) and run on the
// container's thread, synchronously within the control's FireEvent. The control lives until
// its window is destroyed (with its parent or by DestroyWindow).
#pragma once

#include <com/DispatchDriver.h>
#include <com/OleInterfaces.h>
#include <ui/CWnd.h>

// Kept for the callers' start-up code: the container is always available.
void AfxEnableControlContainer();

struct AFX_EVENT {
  enum { event = 0 };
  int m_eventKind = event;
  DISPID m_dispid = 0;
  DISPPARAMS* m_pDispParams = nullptr;
  HRESULT m_hResult = S_OK;
};

namespace com {

// The address the container's page has (NULL or "" for none): controls created in container
// (or below it) afterwards are told it through their client site.
void SetContainerPageUrl(HWND container, LPCTSTR url);

template <class T>
struct EventSinkEntry {
  UINT id;
  DISPID dispid;
  const char* paramTypes;
  HRESULT (*call)(T* container, const char* paramTypes, DISPPARAMS* params);
};

namespace detail {
template <class T>
BOOL DispatchEvent(T* container, const EventSinkEntry<T>* entries, UINT id, AFX_EVENT* event) {
  if (!event) return FALSE;
  for (const EventSinkEntry<T>* e = entries; e->call; ++e)
    if (e->id == id && e->dispid == event->m_dispid) {
      event->m_hResult = e->call(container, e->paramTypes, event->m_pDispParams);
      return TRUE;
    }
  return FALSE;
}
}  // namespace detail
}  // namespace com

#define DECLARE_EVENTSINK_MAP() \
 public:                        \
  BOOL OnEvent(UINT idCtrl, AFX_EVENT* event, AFX_CMDHANDLERINFO* handlerInfo) override;

#define BEGIN_EVENTSINK_MAP(theClass, baseClass)                                           \
  BOOL theClass::OnEvent(UINT idCtrl, AFX_EVENT* event, AFX_CMDHANDLERINFO* handlerInfo) { \
    typedef baseClass TheSinkBase;                                                         \
    static const com::EventSinkEntry<theClass> entries[] = {
#define ON_EVENT(theClass, id, dispid, pfn, vtsParams) \
  {(UINT)(id), (DISPID)(dispid), vtsParams, &com::detail::Method<&theClass::pfn>::template Event<theClass>},
#define END_EVENTSINK_MAP()                                                  \
  { 0, 0, nullptr, nullptr }                                                 \
  }                                                                          \
  ;                                                                          \
  if (com::detail::DispatchEvent(this, entries, idCtrl, event)) return TRUE; \
  return TheSinkBase::OnEvent(idCtrl, event, handlerInfo);                   \
  }
