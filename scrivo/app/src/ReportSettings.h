// CReportSettings: the report settings record every report window of a process reads: the
// program folder (the folder of the module the windows come from), "Scrivo.ini" in it with all
// its settings, the template database, the report modes, the exam classes, the current user and
// department, the command-line record, the day's log and the message box of the report windows.
// The report program's application object is such a record; so is the report control's module
// object (in a control library the host owns the application object). The one made last is
// what GetReportSettings() answers.
#pragma once

#include <base/Array.h>
#include <base/CString.h>

#include <editor/ReportMode.h>
#include <shell/ReportCommandLine.h>

#include <functional>
#include <vector>

struct CReportProgram;
class CWnd;

// What ShowMsgBox sets the message dialog up with.
struct MsgBoxSetup {
  CString strTitle;
  CString strText;
  int nButtons = 1;
  CString strButton[3];  // empty: the dialog's own text
  int nCountdown = 0;
  int nDefault = 0;
};

class CReportSettings {
 public:
  CReportSettings();
  virtual ~CReportSettings();
  CReportSettings(const CReportSettings&) = delete;
  CReportSettings& operator=(const CReportSettings&) = delete;

  // ---- paths, settings and log ----
  // The program folder from m_strModuleFile (the process's executable when it is empty), the
  // settings file beside it, the system folder, the default report mode and the template
  // database ("LemLib.Dll" in the program folder when an examination number was given, else in
  // the system folder); then every setting, and the command line's exam classes and user.
  void LoadPaths();
  void LoadSettings();
  void SaveSettings();
  CString GetIniValue(LPCTSTR pszSection, LPCTSTR pszKey, LPCTSTR pszDefault);
  BOOL SetIniValue(LPCTSTR pszSection, LPCTSTR pszKey, LPCTSTR pszValue);
  CString GetIniValue2(LPCTSTR pszSection, LPCTSTR pszKey, LPCTSTR pszDefault);
  void SetIniValue2(LPCTSTR pszSection, LPCTSTR pszKey, LPCTSTR pszValue);
  void GetReportModes(std::vector<stReportMode>& arr) const { arr = m_arrReportModes; }
  CString GetSpecialChars() const { return m_strSpecialChars; }
  void SetSpecialChars(const CString& s) { m_strSpecialChars = s; }
  CSize GetSpecialCharButtonSize() const { return CSize(m_nSpecialCharWidth, m_nSpecialCharHeight); }
  void SetSpecialCharButtonSize(CSize size) { m_nSpecialCharWidth = size.cx, m_nSpecialCharHeight = size.cy; }
  int GetSpecialCharMaxCols() const { return m_nSpecialCharMaxCols; }
  void SetSpecialCharMaxCols(int n) { m_nSpecialCharMaxCols = n; }
  int GetSpecialCharRelativeTop() const { return m_nSpecialCharRelativeTop; }
  void SetSpecialCharRelativeTop(int n) { m_nSpecialCharRelativeTop = n; }
  CString GetTemplateDB() const { return m_strTemplateDB; }
  CString GetAppPath() const { return m_strAppPath; }
  CString GetUserID() const { return m_strUserID; }
  void SetUserID(const CString& s) { m_strUserID = s; }
  void SetUserPassword(const CString& s) { m_strPassword = s; }
  void SetDeptCode(const CString& s) { m_strDeptCode = s; }
  CString GetDeptCode() const { return m_strDeptCode; }
  // Replaces the exam classes by the non-empty pieces of a ";"-separated text; their number.
  int SetExamClassArray(const CString& strText);
  int GetImageMeasureShow() const { return 0; }
  CString GetImageSubFolder() const { return CString(); }
  int ShowMsgBox(LPCTSTR pszText, LPCTSTR pszCaption, int nFlags, int nCountdown = 0, int nDefault = 0);
  // The flag mapping of ShowMsgBox, without showing anything.
  static MsgBoxSetup MakeMsgBoxSetup(LPCTSTR pszText, LPCTSTR pszCaption, int nFlags, int nCountdown,
                                     int nDefault);
  // Shows a set-up message dialog; the result 0 first button, 1 second, 2 closed, 3 third. The
  // default asks the platform's message box; the report dialog's message dialog replaces it.
  static void SetMsgBoxPresenter(std::function<int(const MsgBoxSetup&)> presenter);
  // The presenter of the report windows: the report dialogs' message dialog (CDlgMsgBox), owned
  // by the window owner() gives (none: no owner).
  static void UseReportMessageDialog(std::function<CWnd*()> owner);
  static CString GetLastReporter(const CString& strResultStatus, const CString& strLastReporterName);
  static CString JoinReporterNames(const CString& strLast, const CString& strMaster,
                                   const CString& strReporter, const CString& strPrimary);
  void WriteLog(LPCTSTR pszText);
  void WriteLogF(LPCTSTR pszFormat, ...);

  // Hands the command line, folders and settings the report dialogs read to them
  // (GetReportProgram()), with the services every report window has (FillFrameServices); a
  // program or control adds the services of its own after it.
  virtual void FillReportProgram();
  // The report frame's services: each goes to the frame logic (CMainFrame) of the window around
  // the page or panel that asks for it.
  static void FillFrameServices(CReportProgram& program);

  // The module whose folder is the program folder; empty: the process's executable.
  CString m_strModuleFile;
  CReportCommandLineInfo m_cmdInfo;

  CString m_strAppPath, m_strSysPath, m_strIniPath, m_strLogPath;
  CString m_strTemplateDB, m_strTemplateDBPassword;
  CString m_strExamClass, m_strExamSubClass;
  CStringArray m_arrExamClass;
  std::vector<stReportMode> m_arrReportModes;
  CString m_strUserID, m_strPassword, m_strDeptCode;
  // The report dialogs' background and text colours.
  COLORREF m_crDialogBack = RGB(207, 223, 229), m_crDialogText = RGB(0, 0, 255);

  // [Config]
  int m_nSetTopmost = 1, m_nAbnormalPosition = 1, m_nAbnormalWidth = 0, m_nShowTipForSaveReport = 1;
  int m_nUseEnglishStyle = 0, m_nBirthAsAge = 1, m_nGrantMode = 0, m_nSaveReport = 1, m_nAffirmAndClose = 0;
  int m_nSaveAndClose = 0, m_nShowResetReport = 0, m_nEncryptReport = 0, m_nSignAndAffirm = 0;
  int m_nShowAffirmTip = 1, m_nShowReportImageCount = -1, m_nLogLevel = 0, m_nReportUseExamItemShort = 0;
  CString m_strReportExamItemShortDict, m_strLibSearchURL, m_strHisInfoDLL;
  int m_nReportAbnormalForce = 0, m_nReportSaveType = 0;
  // The DES key of the report texts exchanged with the hosts ([Config] ReportKey): eight decimal
  // digits agreed with them; never written back.
  static const char kDefaultReportKey[];
  CString m_strReportKey = kDefaultReportKey;
  // [SpecialChar]
  CString m_strSpecialChars;
  int m_nSpecialCharMaxCols = 100, m_nSpecialCharWidth = 20, m_nSpecialCharHeight = 20,
      m_nSpecialCharRelativeTop = 0;
  // [Template]
  int m_nInsertMode = 0;
  CString m_strTemplateFontName;
  int m_nTemplateFontSize = 20, m_nEventAddtoReport = 0;
  CString m_strWebDB;
  // The key of the web database service's parameters (WebDBKey), agreed with the service.
  CString m_strWebDBKey;
  COLORREF m_crTemplateColor[3];
  int m_nSimilarExamSubClass = 0, m_nAddNewExamSubClass = 0, m_nMatchExamClass = 1, m_nSearchExamItem = 0;
  // [ReportHistory], [PatientInfo], [VqHQ]
  CString m_strHistoryCaption, m_strHistoryParam, m_strHistoryURL, m_strHistoryApp;
  CString m_strPatInfoCaption, m_strPatInfoParam, m_strPatInfoURL, m_strPatInfoApp;
  CString m_strHQCheckField, m_strHQCheckValue, m_strHQParam, m_strHQParamFormat, m_strHQApp;
  int m_nHQWaitAffirmed = 1;
  // [Print]
  int m_nUseDefaultPrinter = 0, m_nLimitPrint = 9, m_nTipPrinted = 0, m_nSetPrintFlag = 1;
  CString m_strPrinterName, m_strPDFPrinterName, m_strPDFPrinterDir, m_strSaveasRatio, m_strSaveasFileExt;
  int m_nSaveTruePDF = 1, m_nSaveExamXml = 0;
  CString m_strLoadFontPath;

 private:
  CString ReadText(LPCTSTR section, LPCTSTR key, LPCTSTR def, int size = 1024);
  int ReadInt(LPCTSTR section, LPCTSTR key, int def);
  void WriteInt(LPCTSTR section, LPCTSTR key, int value);
  CString MakeAbsolute(const CString& path) const;
};

// The report settings of the process: the record made last, or none.
CReportSettings* GetReportSettings();
