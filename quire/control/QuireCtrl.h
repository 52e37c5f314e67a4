// CQuireCtrl, the report control: an ActiveX control that takes the place of the report
// program's main frame. Its second base is the report frame logic (CMainFrame); its child is
// the report program's view (CScrivoView, id 0xE900) with the report dialog, and beside it the
// template pane (dialog 130, made on its first show), divided by a pane splitter: the pane
// 200 pixels wide on the left when shown, else the view fills the control.
//
// Paths: the first path set-up (at creation, or at the first member that needs it) takes the
// library's file and folder, the temporary folder "<temp>\Quire" (made for this user only) and
// the address of the page that holds the control, from which BaseURL is its folder.
//
// Keys: while a control of a thread exists, a message hook of that thread offers the key
// messages and the left button presses meant for a window inside a control to the control's
// windows (their PreTranslateMessage, from the message's window up to the control) before the
// host's loop dispatches them, so that the report dialog's keys work in a host that translates
// nothing itself; a message they take is emptied (id, wParam and lParam 0). The hook goes when
// the thread's last control goes.
//
// Safety: the control answers IObjectSafety as safe for untrusted callers and data (the
// COleControl answers), while its members reach local files; the page address is kept so that
// a member can tell where its caller's page comes from.
#pragma once

#include <MainFrame.h>

#include <widgets/PaneSplitter.h>

#include <com/OleControl.h>
#include <com/PropertyPage.h>

#include <base/CString.h>

#include <memory>

class CScrivoDoc;
class CScrivoView;

// "%d.%d.%d.%d" of the file version of a module (NULL or empty: the process's program); empty
// when the file carries no version record.
CString GetModuleVersionString(LPCTSTR pszFile);

class CQuireCtrl : public COleControl, public CMainFrame {
 public:
  CQuireCtrl();
  ~CQuireCtrl() override;
  static CDispatchTarget* Create() { return new CQuireCtrl; }
  DECLARE_DISPATCH_MAP()
  DECLARE_PROPPAGEIDS(CQuireCtrl)

 public:
  // The control around a window (itself or one of its ancestors), or none.
  static CQuireCtrl* OfWindow(HWND hWnd);
  static CQuireCtrl* OfReport(CDlgReport* pReport);

  // ---- dispatch members ----
  CString GetBinDir();
  void SetBinDir(LPCTSTR pszDir);
  long GetVersion();
  void SetVersion(long nValue);
  CString GetBaseURL();
  void SetBaseURL(LPCTSTR pszURL);
  BOOL ShowTemplate(BOOL bShow);
  void AboutBox();

  // ---- the frame logic's hooks ----
  void RecalcLayout() override;
  // The host is the page.
  BOOL IsHosted() const override { return TRUE; }
  // The patient-information command of the control's report page.
  void OnExtraInfo(const CString& strExamNo, const CString& strPatientId);

  // ---- paths ----
  // Empties the last error text; the first time, also takes the library's path and folder, the
  // temporary folder, the page address and BaseURL.
  void PrepareControlPaths();
  const CString& GetModulePath() const { return m_strModulePath; }
  const CString& GetModuleDir() const { return m_strModuleDir; }
  const CString& GetPageURL() const { return m_strPageURL; }
  const CString& GetTempFolder() const { return m_strTempFolder; }
  CScrivoView* GetView() const { return m_pView; }

 protected:
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnSize(UINT type, int cx, int cy) override;
  void OnDestroy() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void OnDraw(CDC* dc, const CRect& bounds, const CRect& invalid) override;
  void DoPropExchange(CPropExchange* px) override;
  CString GetDispatchSource() const override;

 private:
  // The report view as the control's child, the frame logic given the control's window and
  // the view, and the splitter on the control; TRUE when the view was made.
  BOOL CreateChildView();

  CString m_strErrorText;  // the last error text (GetLastError)
  CString m_strModulePath, m_strModuleDir;
  CString m_strPageURL, m_strBaseURL;
  CString m_strTempFolder;
  CScrivoView* m_pView = nullptr;  // deletes itself with its window
  std::unique_ptr<CScrivoDoc> m_pDoc;
  CPaneSplitter m_splitter;
  DWORD m_nKeyHookThread = 0;  // the thread whose key hook counts this control, or 0
};

// The key hook of a thread: installed for its first control, removed with its last. Attach
// counts a control of the calling thread and returns the thread, which Detach is given.
DWORD AttachControlKeyHook();
void DetachControlKeyHook(DWORD thread);
