// CDlgWeb: the base of the web client's windows that pair a web page with a control (the image
// window and the report windows). A modeless dialog (template 129) with one page view (id 4000),
// the sink of that view: it resolves page addresses against the web application's folders,
// answers the generic page commands "alert" and "beep", passes VqOpen on to the main window and
// turns its window messages into the virtual operations the derived windows override.
#pragma once

#include <harbor/TarnHtmlView.h>
#include <harbor/WebEvent.h>

#include <controls/CDialog.h>

// What the web client's main window does for its page windows: a page's VqOpen opens the image
// window ("View") or a report window ("Report") at the address. The main window implements it;
// page windows reach it as the application's main window. FALSE when nothing was opened.
class CWebMainWindow {
 public:
  virtual ~CWebMainWindow() = default;
  virtual BOOL OpenWindow(LPCTSTR kind, LPCTSTR url) = 0;
};

struct AFX_CMDHANDLERINFO;
#ifndef CN_COMMAND
#define CN_COMMAND 0
#endif

class CDlgWeb : public CDialog, public CWebEvent {
 public:
  enum { IDD = 129 };
  static const UINT kViewId = 4000;

  explicit CDlgWeb(CWnd* parent = nullptr);
  ~CDlgWeb() override;

  // 679 by 356 dialog units, caption "Dialog", pop-up with caption, system menu, sizing frame and
  // both boxes, hidden.
  static const DialogTemplate& Template();

  CTarnHtmlView m_wndView;
  CString m_strURL;           // the address the window shows
  CString m_strPageFolder;    // the folder of the address of the last completed navigation
  CString m_strSystemFolder;  // the web application's folder (set by the creator)
  CString m_strAppFolder;     // the program's folder (set by the creator)
  BOOL m_bEmbedded = FALSE;   // a child of the image window rather than a top-level window

  // Shows the address: "about:blank" for an empty one; one that starts with neither "http://"
  // nor "https://" (tested in lower case with "\" as "/") is joined with "/" to the page folder,
  // else the web application's folder (their trailing "/" dropped). No history entry, no cache.
  void Navigate(LPCTSTR url);

  // ---- the sink of the view ----
  // The main window's OpenWindow (kind, address); FALSE without a main window that opens windows.
  BOOL VqOpen(LPCTSTR kind, LPCTSTR url, LPCTSTR pageUrl) override;
  // "alert" (any case): a minimised main window is restored and brought to the front, this
  // window to the top, the argument shown in a message box; "%d" of its answer. "beep": the bell
  // at 3000 Hz for 200 ms and the main window's attention hint; "". Anything else: "".
  CString VqRun(LPCTSTR command, LPCTSTR argument) override;
  // The page folder follows the address ("\" as "/", cut before its last "/" after the first
  // character; "" when there is none).
  void OnNavigateComplete2(LPCTSTR url) override;

 protected:
  // The operations the derived windows override, with their defaults.
  virtual BOOL OnInitWeb() { return TRUE; }
  virtual void OnSizeWeb(UINT type, int cx, int cy);  // the view over the whole client area
  virtual BOOL OnSysCommandWeb(UINT /*id*/, LPARAM /*lParam*/) { return FALSE; }
  virtual BOOL OnCommandWeb(WPARAM /*wParam*/, LPARAM /*lParam*/) { return FALSE; }
  virtual void OnDestroyWeb() {}
  // FALSE keeps the window shown when it is closed.
  virtual BOOL CanClose() { return TRUE; }
  // A command on its way through the window's command routing (code CN_COMMAND).
  virtual BOOL OnCmdMsgWeb(UINT /*id*/, int /*code*/, void* /*extra*/, AFX_CMDHANDLERINFO* /*info*/) {
    return FALSE;
  }
  virtual void OnLButtonDownWeb(UINT /*flags*/, int /*x*/, int /*y*/) {}
  virtual void OnLButtonDblClkWeb(UINT /*flags*/, int /*x*/, int /*y*/) {}
  virtual void OnTimerWeb(UINT_PTR /*id*/) {}
  virtual void OnPaintWeb(CDC* /*dc*/) {}

  // The window's messages, routed to the operations above.
  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnSysCommand(UINT id, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnDestroy() override;
  void OnClose() override;
  void OnLButtonDown(UINT flags, CPoint pt) override;
  void OnLButtonDblClk(UINT flags, CPoint pt) override;
  void OnTimer(UINT_PTR id) override;
  void OnPaint() override;
};
