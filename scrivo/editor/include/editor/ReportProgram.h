// CReportProgram: what the report dialog and its panels read of the program around them: the
// command line, the settings of "Scrivo.ini" and the program folders, and the few services they
// call back. The report program's application object fills the one instance
// (GetReportProgram()) after reading its command line and settings; tests set it directly. The
// defaults are those of a program started without arguments and an empty "Scrivo.ini".
#pragma once

#include <editor/ReportMode.h>

#include <base/CString.h>
#include <base/WinTypes.h>
#include <shell/ReportCommandLine.h>

#include <functional>
#include <vector>

class CDlgReport;

struct CReportProgram {
  // ---- command line ----
  CReportCommandLineInfo cmdInfo;

  // ---- folders and report modes ----
  CString strAppPath;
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
  CString strUserID;                    // the current user
  std::vector<CString> arrExamClass;    // the exam-class list given with a parameter string
  BOOL bParamString = FALSE;            // started with a parameter string

  // ---- services; an empty one does nothing ----
  // Stores the five [SpecialChar] values above back into the program's settings and saves them.
  std::function<void()> saveSpecialChars;
  // Adds the report images of an examination text to a report page (the main frame's
  // AddReportImages); its result answers WM_COPYDATA code 5. Without it the answer is 0.
  std::function<int(const CString& strXml, CDlgReport* pReport)> addReportImages;
  // One line into the program's log.
  std::function<void(LPCTSTR)> writeLog;
  // The report page templates go to when the panel names none: the current report view's page.
  std::function<CWnd*()> currentReportPage;
  // The main frame's ShowSRMode (name, folder): a structured template opens as a page.
  std::function<BOOL(const CString& strName, const CString& strDir)> showSRMode;
  // The main frame's DoShow (paragraph, description, impression, row XML): a structured template
  // opens as an HTML form.
  std::function<CString(const CString&, const CString&, const CString&, const CString&)> showHtmlTemplate;
};

CReportProgram& GetReportProgram();
