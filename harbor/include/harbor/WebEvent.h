// CWebEvent: the sink through which a page view of the web client (CTarnHtmlView) hands its
// page's script calls and its browser events to the window that owns it. Every default does
// nothing and answers FALSE or the empty text. Texts are GBK.
#pragma once

#include <base/CString.h>
#include <ui/WindowDefs.h>

// Sent by a view to the window it reports to when its page asks for a new browser window:
// wParam the address (LPCTSTR), lParam the request's cancel flag (BOOL*). The engine opens no
// second window of its own: the receiver navigates the view it chose to the address and sets the
// flag, so that the asking view does not go there itself.
#define WM_WEB_NEWWINDOW 3024

class CWebEvent {
 public:
  virtual ~CWebEvent() = default;

  // A page asks for a new window at the address; setting *cancel keeps the asking view where it is.
  virtual void OnNewWindow2(LPCTSTR /*url*/, BOOL* /*cancel*/) {}
  // The script bridge's calls (window.external), their texts already converted.
  virtual BOOL VqOpen(LPCTSTR /*kind*/, LPCTSTR /*url*/, LPCTSTR /*pageUrl*/) { return FALSE; }
  virtual CString VqRunXML(LPCTSTR /*first*/, LPCTSTR /*second*/) { return CString(); }
  virtual CString VqRun(LPCTSTR /*command*/, LPCTSTR /*argument*/) { return CString(); }
  virtual CString VqRun2(LPCTSTR /*command*/, LPCTSTR /*first*/, LPCTSTR /*second*/) { return CString(); }
  virtual CString VqRun3(LPCTSTR /*command*/, LPCTSTR /*first*/, LPCTSTR /*second*/, LPCTSTR /*third*/) {
    return CString();
  }
  // The browser's events.
  virtual void OnDocumentComplete(LPCTSTR /*url*/) {}
  virtual void OnNavigateComplete2(LPCTSTR /*url*/) {}
  virtual void OnBeforeNavigate2(LPCTSTR /*url*/, DWORD /*flags*/, LPCTSTR /*targetFrame*/,
                                 const CString& /*postedData*/, LPCTSTR /*headers*/, BOOL* /*cancel*/) {}
};
