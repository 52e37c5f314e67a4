// CMainFrame: the report program's top-level window and its channel to the host. Host codes
// arrive as WM_COPYDATA (OnCopyData: the incoming table) and every outgoing message has one
// sender, which goes to the host window (m_hHostWnd) with wParam 0 and answers what the host
// answered (0 without a host). Sends wait for the host, and codes the host sends meanwhile are
// handled on the same thread.
#pragma once

#include "ProgramDialogs.h"
#include <editor/DlgReport.h>
#include <editor/DlgTemplate.h>

#include <shell/CodexLoader.h>
#include <shell/DBWnd.h>

#include <ui/CWinApp.h>

const UINT WM_JSFUN = 0xBDD;  // 3037

class CScrivoView;
class CPatientInfo;

// Host codes of the main frame.
enum {
  CDS_TOPMOST = 1,
  CDS_HOSTWND = 2,
  CDS_OPEN_EXAM_FILE = 3,
  CDS_OPEN_EXAM_XML = 4,
  CDS_ADD_IMAGES = 5,
  CDS_PATIENT_INFO = 6,
  CDS_IS_MODIFIED = 7,
  CDS_RETURN = 8,
  CDS_RPTMODEDIR = 9,
  CDS_PRINTED = 10,
  CDS_PRINT = 11,
  CDS_CLEAR = 12,
  CDS_OPEN_REF_FILE = 13,
  CDS_OPEN_REF_XML = 14,
  CDS_CLOSE_TAB = 15,
  CDS_EXAM_CLASSES = 16,
  CDS_USER = 17,
  CDS_FAVORITE = 18,
  CDS_SAVEAS = 19,
  CDS_REPORT_TRACE = 20,
  CDS_RELOAD = 21,
  CDS_DEPT = 22,
  CDS_FIND_TAB = 23,
  CDS_TAB_STATE = 24,
  CDS_SAVEAS_TAB = 25,
  CDS_TIP = 26,
  CDS_SAVE_SIGN = 27,
  CDS_HOST_TEXT28 = 28,
  CDS_APPLY = 30,
  CDS_SAVE_VIEW_STATUS = 31,
  CDS_SHOW_VIEW_STATUS = 32,
  CDS_LOCK = 33,
  CDS_UNLOCK = 34,
  CDS_IDLE = 35,
  CDS_TEMP_SAVE = 36,
  CDS_PARAMETERS = 40,
  CDS_HOST_RESULT = 99,
  CDS_HOSTWND_TEXT = 102,
};

// System-menu items of the frame.
enum { IDM_CENTER = 101, IDM_TOPMOST = 106, IDM_NOTOPMOST = 107, IDM_SETTINGS = 108 };

class CMainFrame : public CFrameWnd {
 public:
  CMainFrame();
  ~CMainFrame() override;

  // ---- the host's codes ----
  LRESULT OnCopyData(CWnd* pFrom, const COPYDATASTRUCT* pcds);

  // ---- senders; each answers the host's answer ----
  LRESULT SendTopmost();
  int SaveExam(CDlgReport* pReport);
  LRESULT SendPatientInfo(const CString& strText);
  LRESULT ReturnToHost(LPCTSTR pszText = nullptr);
  LRESULT ReturnToHostIfShown(LPCTSTR pszText);
  LRESULT NotifyPrinted(const CString& strText, int n);
  LRESULT ShowFavoriteTemplate();
  LRESULT ShowReportTrace(const CString& strKey);
  LRESULT SendActiveReport(CDlgReport* pReport);
  LRESULT DoSaveSign(const CString& strXml, BOOL bForce);
  LRESULT SendHostText28(const CString& strText);
  LRESULT SendApplyCommand(const CString& strText, int n);
  LRESULT SaveImageViewStatus(const CString& strFirst, int n, const CString& strSecond);
  LRESULT ShowImageViewStatus(int n, const CString& strText);
  LRESULT SendTempSave(const CString& strText);
  // Message 3037 from the program's HTML views: a page command ("[number,]word", parameter) for
  // the main report dialog; a new CString the sender deletes, or 0 for an empty answer.
  LRESULT OnJSFun(WPARAM wParam, LPARAM lParam);

  // ---- what the codes do ----
  int OpenExam(const CString& strText, int nMode);
  int OpenReferenceExam(const CString& strText, int nMode);
  int OpenCommandLine(const CString& strText);
  int AddReportImages(const CString& strXml);
  int ReloadReportXml(const CString& strXml);
  int PrintExam(int n, const CString* pKey);
  // Switches the main report into (folder not empty) or out of a structured-report page; TRUE
  // when nothing had to change or the reopening succeeded.
  BOOL ShowSRMode(const CString& strName, const CString& strDir);
  // Structured template texts as an HTML form in the "HtmlTemplate.htm" page window: the page
  // function DoShow's answer; empty without that window.
  CString DoShow(const CString& strPara, const CString& strDesc, const CString& strImpr,
                 const CString& strExtra);
  // The page window of "HtmlTemplate.htm" in the program folder (hidden), when the file exists.
  void CreateHtmlTemplateWindow();
  void DestroyHtmlTemplateWindow();
  CDialog* m_pHtmlTemplate = nullptr;  // a CDlgHtmlView, or none
  // The report of a page printed (type 0: number = print without asking, text1 the printer, text2
  // the document name), previewed (1) or saved to the file text2 (2) from the view's hidden page,
  // so that the page itself is not disturbed; 0 when a step fails.
  int PrintPreview(CDlgReport* pReport, int nType, int nNumber, const CString& strText1,
                   const CString& strText2);
  int CloseExamTab(const CString& strKey, int n);
  int FindExamTab(const CString& strKey, int n);
  int ExamTabState(const CString& strKey);
  int SaveasExamTab(const CString& strKey, const CString& strFileName);
  void OnHostResult(const CString& strText);
  BOOL QueryCloseReport();

  // ---- the report texts' cipher, the local report cache and the save checks ----
  BOOL EncryptReport(folio::XML_PARSER& doc);
  BOOL EncryptReport(CString& strXml);
  BOOL DecryptReport(folio::XML_PARSER& doc);
  // "<cache root>\TempReport\<key>.dat" (the key, else the report's examination number); empty
  // without both, and for a key that is no plain file name.
  CString GetCacheFilePath(CDlgReport* pReport, const CString& strKey = CString());
  BOOL SaveCacheFile(CDlgReport* pReport);
  BOOL DeleteCacheFile(CDlgReport* pReport);
  BOOL CheckExamTempFile(folio::XML_PARSER& doc);
  // The return text of the first group of "ReportCheckGroup.xml" (program folder) that the
  // examination matches; empty when none does.
  CString CheckReportGroups(folio::XML_PARSER& doc);

  void ShowUserLock();
  void CloseUserLock();
  void ShowSettingsDialog();
  int ShowTemplatePane(BOOL bShow);
  // Searches the template panel (index -1); 0 when the key is empty or the panel has no window.
  int InitTemplate(const CString& strKey, int nSearchType);
  // Select a class (reloading) or a subclass in the template panel; nothing without its window.
  void SetTemplateExamClass(const CString& strClass);
  void SetTemplateExamSubClass(const CString& strSubClass, int bReload);
  // exam_class / exam_sub_class of the report last announced to the host.
  void GetActiveExamClass(CString& strClass, CString& strSubClass) const;
  CScrivoView* GetReportView() const;
  // The report last announced to the host (code 23) while its tab is open, else the main report;
  // none without a view.
  CDlgReport* GetActiveReport() const;

  // The database window's queued commands; nothing else happens with them.
  virtual void OnHostCommand(int nCommand, CPatientInfo* pInfo);
  virtual BOOL OnHostText1(LPCTSTR) { return TRUE; }
  virtual BOOL OnHostText2(LPCTSTR) { return TRUE; }
  virtual BOOL OnHostText3(LPCTSTR) { return TRUE; }

  CDBWnd m_dbWnd;
  CDlgTemplateHolder m_templateHolder;
  CDlgUserLock m_dlgUserLock;
  CScrivoView* m_pActiveView = nullptr;
  CDlgReport* m_pActiveReport = nullptr;
  HWND m_hHostWnd = nullptr;
  CString m_strExamFile;
  int m_nOpenMode = 0;
  CString m_strExamXml;
  int m_bSettingsOpen = FALSE;
  CString m_strLastError;
  BOOL m_bUserLockShown = FALSE;
  CString m_strCacheRoot;
  CCodexLoader m_codex;

 protected:
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnSysCommand(UINT id, LPARAM lParam) override;
  void OnTimer(UINT_PTR id) override;
  void OnClose() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  LRESULT SendToHost(UINT nCode, const CString* pText);
  void SetTopmostState(BOOL bTopmost);
};
