// CMainFrame: the report frame logic, a plain class (not a window). It opens examinations in the
// report view's main page (from a file, a text, or as reference tabs), adds report images,
// prints, saves the report to the host and signs it, keeps the local cache of unsaved reports,
// shows the template pane and bridges the pages' script commands. Whoever holds it gives it a
// window (m_hFrameWnd) and the report view (m_pActiveView): the report program's top-level
// window (CMainFrameWnd) and the report control are both a window and this class.
//
// Saves, signatures and print notices leave through three host hooks, which the holder
// overrides: the report program sends them to its host window (WM_COPYDATA 3 or 4, 27, 10), the
// report control fires them to its page. The other senders go to m_hHostWnd, the report
// program's host window, with wParam 0 and answer what the host answered (0 without a host).
// Sends wait for the host, and codes the host sends meanwhile are handled on the same thread.
#pragma once

#include <editor/DlgReport.h>
#include <editor/DlgTemplate.h>

#include <shell/CodexLoader.h>

#include <ui/CWnd.h>

const UINT WM_JSFUN = 0xBDD;  // 3037

class CScrivoView;

// Host codes of the report frame.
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

class CMainFrame {
 public:
  CMainFrame();
  virtual ~CMainFrame();
  CMainFrame(const CMainFrame&) = delete;
  CMainFrame& operator=(const CMainFrame&) = delete;

  // The frame logic of the window that holds a report page (a page, a dialog or a view inside
  // it): the first window up from it that is a CMainFrame; none outside one.
  static CMainFrame* Of(CWnd* pWnd);
  static CMainFrame* OfReport(CDlgReport* pReport);

  // ---- what the holder overrides ----
  // Lays out the holder's client area (the report program: its view; the control: the
  // template pane and the view).
  virtual void RecalcLayout() {}
  // The host hooks: a saved report (the report XML, as the host receives it, and the open mode:
  // 1 XML text, 0 file), a signed report (its XML, type 0), a printed report (its examination
  // number, the count, the examination XML). Each answers what the host answered; 0: not taken
  // (the default).
  virtual LRESULT OnSaveExamToHost(const CString& strXml, int nOpenMode);
  virtual LRESULT OnSaveSignToHost(const CString& strXml, int nType);
  virtual LRESULT OnPrintedToHost(const CString& strExamNo, int nCount, const CString& strExamXml);
  // Whether a host takes saves, signatures and print notices: without one they do nothing. The
  // default: a host window is set.
  virtual BOOL IsHosted() const { return m_hHostWnd != nullptr; }

  // ---- senders; each answers the host's answer ----
  int SaveExam(CDlgReport* pReport);
  LRESULT SendPatientInfo(const CString& strText);
  LRESULT ReturnToHost(LPCTSTR pszText = nullptr);
  LRESULT ReturnToHostIfShown(LPCTSTR pszText);
  // A printed report of examination strExamNo (count n, strExamXml its examination) to the print
  // hook; 0 without a host or a view.
  LRESULT NotifyPrinted(const CString& strExamNo, int n, const CString& strExamXml);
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

  // ---- what the codes and members do ----
  int OpenExam(const CString& strText, int nMode);
  int OpenReferenceExam(const CString& strText, int nMode);
  // Report images of an examination text into a page (none: the main report page).
  int AddReportImages(const CString& strXml, CDlgReport* pReport = nullptr);
  int ReloadReportXml(const CString& strXml);
  // The rights and button settings of an XML text applied to the main report page; FALSE
  // without a view or for a text that is no XML.
  BOOL SetButtonStatus(const CString& strXml);
  // The main report page cleared, made read-only and its buttons updated; FALSE without a view.
  BOOL CloseReport();
  // Whether the main report page holds changes (written into its XML first); FALSE without a
  // view. SetModify sets its modified flag.
  BOOL IsModify();
  void SetModify(BOOL bModified);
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

  // ---- the report texts' cipher, the local report cache and the save checks ----
  BOOL EncryptReport(folio::XML_PARSER& doc);
  BOOL EncryptReport(CString& strXml);
  BOOL DecryptReport(folio::XML_PARSER& doc);
  // "<cache root>\TempReport\<key>.dat" (the key, else the report's examination number); empty
  // without both, and for a key that is no plain file name. The cache root is m_strCacheRoot,
  // the temporary folder followed by "\Quire" when it is still empty.
  CString GetCacheFilePath(CDlgReport* pReport, const CString& strKey = CString());
  BOOL SaveCacheFile(CDlgReport* pReport);
  BOOL DeleteCacheFile(CDlgReport* pReport);
  BOOL CheckExamTempFile(folio::XML_PARSER& doc);
  // The return text of the first group of "ReportCheckGroup.xml" (program folder) that the
  // examination matches; empty when none does.
  CString CheckReportGroups(folio::XML_PARSER& doc);

  // The template pane shown or hidden (made on the first show). In the report program the view
  // places it; where the view does not (the report control), the pane is a child of the frame's
  // window, placed by RecalcLayout. 0 without a view, or without a window for the pane.
  int ShowTemplatePane(BOOL bShow);
  // Whether the template pane the frame's window places exists and is visible.
  BOOL IsTemplatePaneShown() const;
  // The template database changed: the template pane closes its connection and reloads its
  // tree from the program's database. Nothing before the pane exists.
  void ReloadTemplateDatabase();
  // Searches the template panel (index -1); 0 when the key is empty or the panel has no window.
  int InitTemplate(const CString& strKey, int nSearchType);
  // Select a class (reloading) or a subclass in the template panel; nothing without its window.
  void SetTemplateExamClass(const CString& strClass);
  void SetTemplateExamSubClass(const CString& strSubClass, int bReload);
  // exam_class / exam_sub_class of the report last announced to the host.
  void GetActiveExamClass(CString& strClass, CString& strSubClass) const;
  CScrivoView* GetReportView() const { return m_pActiveView; }
  // The report last announced to the host (code 23) while its tab is open, else the main report;
  // none without a view.
  CDlgReport* GetActiveReport() const;
  // The holder's window, or none.
  CWnd* FrameWnd() const;

  HWND m_hFrameWnd = nullptr;
  CDlgTemplateHolder m_templateHolder;
  CScrivoView* m_pActiveView = nullptr;
  CDlgReport* m_pActiveReport = nullptr;
  HWND m_hHostWnd = nullptr;
  CString m_strExamFile;
  int m_nOpenMode = 0;
  CString m_strExamXml;
  int m_bSettingsOpen = FALSE;
  CString m_strLastError;
  CString m_strCacheRoot;
  CCodexLoader m_codex;

 protected:
  LRESULT SendToHost(UINT nCode, const CString* pText);
};
