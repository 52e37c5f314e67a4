// CReportProgram: what the report dialog and its panels read of the program around them: the
// command line, the settings of "Scrivo.ini" and the program folders, and the few services they
// call back. The report program's application object fills the one instance
// (GetReportProgram()) after reading its command line and settings; tests set it directly. The
// defaults are those of a program started without arguments and an empty "Scrivo.ini".
#pragma once

#include <editor/ReportMode.h>

#include <base/CString.h>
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
};

CReportProgram& GetReportProgram();
