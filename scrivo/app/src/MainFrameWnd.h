// CMainFrameWnd: the report program's top-level window and its channel to the host: the report
// frame logic (CMainFrame) in a frame window. Host codes arrive as WM_COPYDATA (OnCopyData: the
// incoming table); saves, signatures and print notices go to the host window as WM_COPYDATA 3
// or 4, 27 and 10. It also keeps the system-menu items, the user lock (codes 33/34), the
// settings dialog and the host database window.
#pragma once

#include "MainFrame.h"
#include "ProgramDialogs.h"

#include <shell/DBWnd.h>

#include <ui/CWinApp.h>

class CPatientInfo;

// System-menu items of the frame.
enum { IDM_CENTER = 101, IDM_TOPMOST = 106, IDM_NOTOPMOST = 107, IDM_SETTINGS = 108 };

class CMainFrameWnd : public CFrameWnd, public CMainFrame {
 public:
  CMainFrameWnd();
  ~CMainFrameWnd() override;

  // ---- the host's codes ----
  LRESULT OnCopyData(CWnd* pFrom, const COPYDATASTRUCT* pcds);
  LRESULT SendTopmost();
  // Host codes 15 and 23 to 25 (all 0 without a host, while the settings dialog is open, without
  // a view or with an empty key) and 99.
  int CloseExamTab(const CString& strKey, int n);
  int FindExamTab(const CString& strKey, int n);
  int ExamTabState(const CString& strKey);
  int SaveasExamTab(const CString& strKey, const CString& strFileName);
  void OnHostResult(const CString& strText);
  // The parameter string of the command line or of a second start (code 40): XML text, an
  // address of one, or Base64 of UTF-8 XML.
  int OpenCommandLine(const CString& strText);
  BOOL QueryCloseReport();

  void ShowUserLock();
  void CloseUserLock();
  void ShowSettingsDialog();

  // The database window's queued commands; nothing else happens with them.
  virtual void OnHostCommand(int nCommand, CPatientInfo* pInfo);
  virtual BOOL OnHostText1(LPCTSTR) { return TRUE; }
  virtual BOOL OnHostText2(LPCTSTR) { return TRUE; }
  virtual BOOL OnHostText3(LPCTSTR) { return TRUE; }

  // The frame's layout and its three host hooks: WM_COPYDATA 3 (the examination file's path,
  // open mode 0) or 4 (the XML, open mode 1), 27 and 10 ("number,count") to the host window.
  void RecalcLayout() override;
  LRESULT OnSaveExamToHost(const CString& strXml, int nOpenMode) override;
  LRESULT OnSaveSignToHost(const CString& strXml, int nType) override;
  LRESULT OnPrintedToHost(const CString& strExamNo, int nCount, const CString& strExamXml) override;

  CDBWnd m_dbWnd;
  CDlgUserLock m_dlgUserLock;
  BOOL m_bUserLockShown = FALSE;

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnSysCommand(UINT id, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;
  void OnClose() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void SetTopmostState(BOOL bTopmost);
};
