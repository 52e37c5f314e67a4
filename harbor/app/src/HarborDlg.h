// CHarborDlg: the web client's window in its three page modes. Mode 0 is the program's main
// dialog holding the tab strip with one tab per system page; mode 1 (the local system, profile
// "URL") and mode 2 (the remote system, "URL2") are page windows with one browser view, as tab
// pages inside the strip or, in mode 1, as top-level pop-up pages that a page's new-window request
// fills. The main window opens the image window and the report windows that pages ask for
// (OpenWindow), and logs the user out of the web application when it closes.
//
// A pop-up page gets the address the page asked for; the opener's script object
// (window.opener) and a form's POST body for the new window are not carried over.
#pragma once

#include <harbor/DlgWeb.h>
#include <harbor/LemTab.h>
#include <harbor/TarnHtmlView.h>
#include <harbor/WebEvent.h>

#include <controls/CDialog.h>
#include <ui/CMenu.h>

#include <vector>

#define IDD_HARBOR_DIALOG 102
#define IDM_ABOUTBOX 16
#define IDM_CONFIG 131

class CHarborDlg : public CDialog, public CWebEvent, public CWebMainWindow {
 public:
  enum { IDD = IDD_HARBOR_DIALOG };
  static const UINT kViewId = 1003;
  static const UINT kTabId = 9988;
  static const int kTabHeight = 30;

  explicit CHarborDlg(CWnd* parent = nullptr);
  // Deletes the windows it owns (see ReleaseWindows) and the system pages.
  ~CHarborDlg() override;

  // "Harbor", 602 by 407 dialog units, pop-up with caption, system menu, sizing frame and both
  // boxes, in the taskbar.
  static const DialogTemplate& Template();

  // Sets m_strURL and m_strURLFolder and shows the address ("about:blank" for an empty one).
  void NavigateTo(LPCTSTR url);
  // An empty m_strURL takes the profile's "URL" (mode 1) or "URL2" (mode 2), written back; then,
  // with an address and unless this is a pop-up page, timer 3 navigates there.
  void LoadStartUrl();
  // The parameter dialog: addresses and the two image switches, written to the profile on OK,
  // navigating the pages when an address changed.
  void ShowConfigDialog();
  // Places the strip and the pages (mode 0) or the view (modes 1 and 2).
  void RecalcLayout();
  // Deletes the pop-up pages and the report windows (front first) and the image window.
  void ReleaseWindows();
  // A closed pop-up page made ready again, or a new one (null when it cannot be made).
  CHarborDlg* GetPopupPage();
  CString GetAppFolder() const { return m_strAppFolder; }

  // ---- what pages ask the main window for ----
  // "Report" (any case) opens a report window, "View" the image window; FALSE for other kinds
  // and when no window could be had.
  BOOL OpenWindow(LPCTSTR kind, LPCTSTR url) override;
  // The one image window, made on first use and navigated to the address; null on failure.
  CDlgWeb* OpenImageWindow(LPCTSTR url);
  // The open report window of that address, else the first closed one made ready again, else a
  // new one; null on failure.
  CDlgWeb* OpenReportWindow(LPCTSTR url);

  // ---- window positions ----
  // The saved position ("WindowPos" of the section, "(l,t,r,b)") applied to a window: an empty
  // text, an empty area or four zeros (an unreadable text reads so) maximise it; any other is
  // applied with a frame change. With `onlyNormal`, a minimised window is restored instead and a
  // maximised one left as it is.
  static void RestorePlacement(CWnd* wnd, LPCTSTR section, BOOL onlyNormal);

  // Swallows Escape and Enter (TRUE): the window never closes by these keys.
  BOOL PreTranslateMessage(MSG* msg) override;

  // ---- the sink of the view ----
  BOOL VqOpen(LPCTSTR kind, LPCTSTR url, LPCTSTR pageUrl) override;

  int m_nPageMode = 1;
  CTarnHtmlView m_wndView;
  CLemTab m_wndTab;
  CHarborDlg* m_pLocalPage = nullptr;
  CHarborDlg* m_pRemotePage = nullptr;
  HICON m_hIcon = nullptr;
  std::vector<CHarborDlg*> m_arrPopupPages;
  // Report windows; a hidden one is closed and is reused.
  std::vector<CDlgWeb*> m_arrReportWnds;
  CDlgWeb* m_pImageWnd = nullptr;
  CString m_strURL;
  CString m_strURLFolder;
  CString m_strAppFolder;
  BOOL m_bClosed = FALSE;
  BOOL m_bImageOpenReport = 1;
  BOOL m_bShowImageAndReport = 1;
  CHarborDlg* m_pOpener = nullptr;
  BOOL m_bPopup = FALSE;
  // How long the main window waits for the logout pages before it ends, in milliseconds.
  DWORD m_nLogoutWaitMs = 3000;

 protected:
  BOOL OnInitDialog() override;
  void OnSysCommand(UINT id, LPARAM lParam) override;
  void OnPaint() override;
  HCURSOR OnQueryDragIcon() { return (HCURSOR)m_hIcon; }
  void OnSize(UINT type, int cx, int cy) override;
  void OnTimer(UINT_PTR id) override;
  void OnClose() override;
  void OnDestroy() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  BOOL InitMainWindow();
  BOOL InitPage();
  void InitShell();
  // A new system page in the mode, at the address, as a child of this window; null on failure.
  CHarborDlg* MakeSystemPage(int mode, const CString& url, LPCTSTR title);
  // The view asks this window for a new browser window at the address.
  LRESULT OnNewWindowRequest(WPARAM wParam, LPARAM lParam);
  // The logout of the main window's close: the pages sent to their logout address; TRUE when
  // one was sent.
  BOOL LogOut();
};
