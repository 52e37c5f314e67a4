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
// Events: saving, signing and printing leave the report frame through its host hooks, which
// fire OnSaveExam / OnSaveImage (1, 5), OnSaveSign (3) and OnPrintExam (4) to the page on the
// control's thread before the frame goes on; the patient-information command fires
// OnExtraInfo (2).
//
// Safety: the control answers IObjectSafety as safe for untrusted callers and data (the
// COleControl answers), so what a page gives is outside input: local files are read only for
// pages of the allowed origins ([Config] BridgeOrigins of "Scrivo.ini" and the library's folder;
// a host that is no browser counts as allowed) and are pre-processed on a copy; save as writes
// only into the save folder unless the user chose the file; a template database is chosen by a
// plain name only.
#pragma once

#include <MainFrame.h>
#include <editor/html/PageDatabase.h>
#include <shell/AdoDatabase.h>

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
  // The database of the report pages' DBFun: the web database service when one is set, else
  // the template database, opened at the first call that finds it closed. Never null.
  CPageDatabase* GetPageDatabase();

  // ---- dispatch members ----
  CString GetBinDir();
  void SetBinDir(LPCTSTR pszDir);
  long GetVersion();
  void SetVersion(long nValue);
  CString GetBaseURL();
  void SetBaseURL(LPCTSTR pszURL);
  BOOL ShowTemplate(BOOL bShow);
  void AboutBox();
  // IsModify (2): whether the report holds changes (written into its XML first); FALSE
  // without a view. The put sets the report's modified flag.
  BOOL GetIsModify();
  void SetIsModify(BOOL bModify);
  // ExamClassArray (3): the get is always empty; the put replaces the exam class list with the
  // ";"-separated parts.
  CString GetExamClassArray();
  void SetExamClassArray(LPCTSTR pszClasses);
  // ClearAll (7): the report emptied and read-only, its buttons updated, the extra tabs closed.
  void ClearAll();
  // SetBTNStatus (8): rights and button settings from XML text, or from a file relative to
  // BaseURL; 1 when applied, 0 otherwise (an absolute address among them).
  long SetBTNStatus(LPCTSTR pszXML);
  // CheckTemplateDB (9): 1 when a newer template database was downloaded and installed.
  long CheckTemplateDB(LPCTSTR pszURL);
  // GetLastError (13): the last error text.
  CString GetLastError();
  // SetTip (14): the tip text of the view's tab container.
  void SetTip(LPCTSTR pszTip);
  // SetTemplateDB (15): the template database of that plain name beside the current one.
  void SetTemplateDB(LPCTSTR pszName);
  // The parameterised properties (16-23), called by reading them; a write only marks the
  // control modified.
  long GetSaveas(LPCTSTR pszFileName);
  BOOL GetOpenExamDoc(LPCTSTR pszXMLDoc);
  BOOL GetOpenExamFile(LPCTSTR pszFilePath);
  BOOL GetAddReportImage(LPCTSTR pszXMLDoc);
  BOOL GetPrintReport(BOOL bDefaultPrinter);
  BOOL GetOpenReportFile(LPCTSTR pszFilePath);
  BOOL GetOpenReportDoc(LPCTSTR pszXMLDoc);
  CString GetDoCmd(LPCTSTR pszCmd, LPCTSTR pszParam);
  void SetTextFlag(LPCTSTR, BOOL) { SetModifiedFlag(); }
  void SetWithFlag(BOOL, BOOL) { SetModifiedFlag(); }
  void SetSaveas(LPCTSTR, long) { SetModifiedFlag(); }
  void SetDoCmd(LPCTSTR, LPCTSTR, LPCTSTR) { SetModifiedFlag(); }

  // ---- the frame logic's hooks ----
  void RecalcLayout() override;
  // The host is the page.
  BOOL IsHosted() const override { return TRUE; }
  // The patient-information command of the control's report page: OnExtraInfo (2).
  void OnExtraInfo(const CString& strExamNo, const CString& strPatientId);
  // The save-exam hook: open mode 1 (XML text) fires OnSaveExam without the report images and
  // one OnSaveImage per image with a file_path; any other mode one OnSaveExam of the whole XML.
  // TRUE when the events were fired; FALSE (the frame keeps its cache copy) when the XML did
  // not load. With Shift held each text is also written to the temporary folder.
  LRESULT OnSaveExamToHost(const CString& strXml, int nOpenMode) override;
  BOOL SplitSaveExamImages(const CString& strXml, int nType);
  // The save-sign hook: OnSaveSign (3) with the signed report; TRUE.
  LRESULT OnSaveSignToHost(const CString& strXml, int nType) override;
  // The print hook: OnPrintExam (4) with the examination XML and 1; TRUE.
  LRESULT OnPrintedToHost(const CString& strExamNo, int nCount, const CString& strExamXml) override;

  // ---- paths ----
  // Empties the last error text; the first time, also takes the library's path and folder, the
  // temporary folder, the page address and BaseURL.
  void PrepareControlPaths();
  const CString& GetModulePath() const { return m_strModulePath; }
  const CString& GetModuleDir() const { return m_strModuleDir; }
  const CString& GetPageURL() const { return m_strPageURL; }
  const CString& GetTempFolder() const { return m_strTempFolder; }
  CScrivoView* GetView() const { return m_pView; }
  // Whether the page holding the control may have local files read: no page (a host program),
  // or a page of an allowed origin.
  BOOL PageMayReadLocalFiles() const;
  // The folder Saveas writes into when a page names the file ([Quire] SaveasFolder, default
  // "<temporary folder>\Saveas").
  CString GetSaveasFolder() const;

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
  // The examination text pre-processed with BaseURL (a file path: its file rewritten); FALSE
  // with the reason in the last error text.
  BOOL PreProcessExamText(CString& strText);
  // A local examination file as a copy in the temporary folder (its path in strCopy, for the
  // caller to delete), pre-processed when bPreProcess; FALSE when the page may not read it, the
  // file does not load or the pre-processing fails (the last error text tells which).
  BOOL CopyLocalExamFile(const CString& strPath, CString& strCopy, BOOL bPreProcess);
  // A path relative to BaseURL downloaded to "<temporary folder>\<tick>.xml" (for the caller
  // to delete); FALSE when it failed (no file is left).
  BOOL DownloadRelative(const CString& strPath, CString& strLocal);
  // The opening of OpenExamFile and OpenReportFile (an XML text, a path or an address):
  // bReference opens a reference tab.
  BOOL OpenFileText(LPCTSTR pszText, BOOL bReference);
  // A text that may carry patient data as a log line shows it: itself at [Config] LogLevel
  // [Quire] PatientLogLevel (default 5) or above, else only its length.
  static CString ForLog(const CString& strText);

  CString m_strErrorText;  // the last error text (GetLastError)
  CString m_strModulePath, m_strModuleDir;
  CString m_strPageURL, m_strBaseURL;
  CString m_strTempFolder;
  // A downloaded examination file of the temporary folder that the frame saves into (the
  // examination opened from an address); deleted again after each save event.
  CString m_strTransientExamFile;
  CScrivoView* m_pView = nullptr;  // deletes itself with its window
  std::unique_ptr<CScrivoDoc> m_pDoc;
  CPaneSplitter m_splitter;
  DWORD m_nKeyHookThread = 0;  // the thread whose key hook counts this control, or 0
  std::unique_ptr<CAdoDatabase> m_pPageDB;
  std::unique_ptr<CTemplatePageDatabase> m_pPageDatabase;
};

// The key hook of a thread: installed for its first control, removed with its last. Attach
// counts a control of the calling thread and returns the thread, which Detach is given.
DWORD AttachControlKeyHook();
void DetachControlKeyHook(DWORD thread);
