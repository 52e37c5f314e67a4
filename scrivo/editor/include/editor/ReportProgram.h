// CReportProgram: what the report dialog and its panels read of the program around them: the
// command line, the settings of "Scrivo.ini" and the program folders, and the few services they
// call back. The report program's application object (or the report control's module) fills the
// one instance (GetReportProgram()) after reading its command line and settings; tests set it
// directly. The defaults are those of a program started without arguments and an empty
// "Scrivo.ini". The instance serves every report window of the process: a service that acts for
// one window is told the page (or the panel) it comes from, so that it reaches that window's
// frame.
#pragma once

#include <editor/ReportMode.h>

#include <base/CString.h>
#include <base/WinTypes.h>
#include <shell/ReportCommandLine.h>

#include <functional>
#include <vector>

class CDBWnd;
class CPageDatabase;
class CDlgReport;
class CJsCommandHost;
class CMenu;
class CPatientInfo;

struct CReportProgram {
  // ---- command line ----
  CReportCommandLineInfo cmdInfo;

  // ---- folders and report modes ----
  CString strAppPath;
  // The background and text colours of the report dialogs.
  COLORREF crDialogBack = RGB(207, 223, 229), crDialogText = RGB(0, 0, 255);
  CString strSysPath;
  std::vector<stReportMode> arrReportModes;

  // ---- [Config] ----
  int nAbnormalPosition = 1;
  int nAbnormalWidth = 0;
  int nGrantMode = 0;
  int nSignAndAffirm = 0;
  int nShowResetReport = 0;
  int nUseEnglishStyle = 0;
  int nBirthAsAge = 1;
  int nReportUseExamItemShort = 0;
  CString strReportExamItemShortDict;
  CString strHisInfoDLL;
  // ---- [Print] ----
  int nLimitPrint = 9;
  int nSaveExamXml = 0;

  // ---- [ReportHistory], [PatientInfo] ----
  CString strHistoryCaption = "报告历史";
  CString strHistoryURL;
  CString strPatInfoCaption = "其他报告";
  CString strPatInfoURL;

  // ---- [SpecialChar] ----
  CString strSpecialChars;
  int nSpecialCharWidth = 20;
  int nSpecialCharHeight = 20;
  int nSpecialCharMaxCols = 100;
  int nSpecialCharRelativeTop = 0;

  // ---- [Template], and what the template panel reads of the program ----
  CString strTemplateDB;          // DB: the local template database
  CString strTemplateDBPassword;  // its password
  CString strWebDB;               // WebDB: the web database service's address (web mode when set)
  CString strWebDBKey;            // WebDBKey; empty: the service's default key
  int nInsertMode = 0;            // InsertMode: the panel's insertion mode, remembered
  CString strTemplateFontName = "宋体";
  int nTemplateFontSize = 20;
  COLORREF crTemplateColor[3] = {RGB(0, 200, 0), RGB(0, 0, 0), RGB(0, 0, 200)};
  int nEventAddtoReport = 0;
  int nSimilarExamSubClass = 0;
  int nAddNewExamSubClass = 0;
  CString strUserID;                  // the current user
  std::vector<CString> arrExamClass;  // the exam-class list given with a parameter string
  BOOL bParamString = FALSE;          // started with a parameter string

  // ---- services; an empty one does nothing ----
  // Stores the five [SpecialChar] values above back into the program's settings and saves them.
  std::function<void()> saveSpecialChars;
  // Adds the report images of an examination text to a report page (the main frame's
  // AddReportImages); its result answers WM_COPYDATA code 5. Without it the answer is 0.
  std::function<int(const CString& strXml, CDlgReport* pReport)> addReportImages;
  // Saves a report page to the host (the main frame's SaveExam): 0 not saved, 1 stopped, 2 saved.
  // Without it nothing is saved (0).
  std::function<int(CDlgReport* pReport)> saveExam;
  // One line into the program's log.
  std::function<void(LPCTSTR)> writeLog;

  // ---- report images, printing, save as, signing and links ----
  int nShowReportImageCount = -1;  // [Config] ShowReportImageCount
  CString strRPTImageWidthText;    // [Report] RPTImageWidth as the settings file holds it
  int nShowAffirmTip = 1, nAffirmAndClose = 0, nSaveAndClose = 0;
  CString strPasteDesc = "对比前片({exam_date_time|date}):\\n";
  CString strPasteImpr;
  int nUseDefaultPrinter = 0, nTipPrinted = 0, nSetPrintFlag = 1, nSaveTruePDF = 1;
  CString strPrinterName, strSaveasRatio, strSaveasFileExt = "pdf";
  CString strPDFPrinterName;  // [Print] PDFPrinterName ("VqPacsPDF" read as empty)
  CString strHistoryParam = "exam_no", strHistoryApp;
  CString strPatInfoParam = "patient_local_id", strPatInfoApp;
  // The page's frame's DoSaveSign: the host's signature id, 0 with its error text in strError.
  std::function<long(CDlgReport* pReport, const CString& strXml, CString& strError)> saveSign;
  // The server's time "YYYY-MM-DD hh:mm:ss"; the local time without it.
  std::function<CString()> getServerTime;
  // Tells the page's host that its report was printed (code 10): the examination number, the
  // count and the examination's XML.
  std::function<void(CDlgReport* pReport, const CString& strExamNo, int n, const CString& strExamXml)>
      notifyPrinted;
  // The patient's information in the host (code 6): the host's answer.
  std::function<long(const CString& strPatientId)> sendPatientInfo;
  // The patient-information command of a page, taken by its holder (the report control's event
  // with the examination number and the patient id) instead of the page's own lookup; none: the
  // page looks the patient up itself.
  std::function<void(CDlgReport* pReport, const CString& strExamNo, const CString& strPatientId)> extraInfo;
  // The hospital-information plug-in's ShowHisInfo (menu item, patient record filled from the
  // examination; the program adds the user): the plug-in's result word. None without the plug-in.
  std::function<CString(int nItem, CPatientInfo& info)> showHisInfo;
  // Appends the plug-in's items (ids from 4000) to the report menu. None without the plug-in.
  std::function<void(CMenu& menu)> addHisInfoMenu;
  // The apply request of the plug-in's results to the host (code 30; kind 0, 1 or 2).
  std::function<void(const CString& strExamNo, int nKind)> sendApplyCommand;
  // Back to the host with the examination number (code 8).
  std::function<void(const CString& strExamNo)> returnToHost;
  // The wait window with a text; an empty text closes it.
  std::function<void(const CString& strText)> showWait;
  // The program's message dialog (flags and results of CScrivoApp::ShowMsgBox); -1 without it.
  std::function<int(const CString& strText, const CString& strCaption, int nFlags, int nCountdown,
                    int nDefault)>
      showMsgBox;
  // Report commands that the main frame carries out (paste 104 and 113, close tab 105, settings
  // 108, favourites 109, trace 110, plug-ins 111, emergency 146, preview 1033); TRUE when it did.
  std::function<BOOL(UINT nId, CDlgReport* pReport)> frameCommand;
  // The main frame's PrintPreview (page, type 0 print / 1 preview / 2 save to the file strFile,
  // print without asking, printer): the report printed or saved from a hidden copy; 0 without it.
  std::function<int(CDlgReport* pReport, int nType, int nNoAsk, const CString& strPrinter,
                    const CString& strFile)>
      printPreview;
  // Settings changed by the report commands (PasteDesc, PasteImpr) are written back.
  std::function<void()> savePasteSettings;
  // The report page templates go to when the panel (pPanel) names none: the current page of the
  // report view beside it.
  std::function<CWnd*(CWnd* pPanel)> currentReportPage;
  // The page's frame's ShowSRMode (name, folder): a structured template opens as a page.
  std::function<BOOL(CDlgReport* pReport, const CString& strName, const CString& strDir)> showSRMode;
  // The panel's frame's DoShow (paragraph, description, impression, row XML): a structured
  // template opens as an HTML form.
  std::function<CString(CWnd* pPanel, const CString&, const CString&, const CString&, const CString&)>
      showHtmlTemplate;
  // The main frame's side of the page commands: the host sends (open, apply, image view status,
  // temporary save), the settings, the user and department. Not owned; none: they do nothing.
  CJsCommandHost* pFrameCommands = nullptr;
  // The main frame's host database window (plug-in panels' queries and grants); none: no host.
  std::function<CDBWnd*()> getDBWnd;
  // The database of the panel pages' DBFun under the window pParent (a report page); none, or a
  // null answer: the host database window. The report control answers its template database.
  std::function<CPageDatabase*(CWnd* pParent)> getPageDatabase;
};

CReportProgram& GetReportProgram();
