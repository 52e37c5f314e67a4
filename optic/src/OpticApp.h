// COpticApp: the viewer program's start-up: the command line and its "optic://" form, the run
// log, the single instance that hands a further start's open parameter to the running window.
#pragma once

#include <base/CString.h>
#include <ui/CWinApp.h>

#define CDS_OPTIC_OPEN_BASE64 30

class COpticCommandLineInfo : public CCommandLineInfo {
 public:
  ~COpticCommandLineInfo() override = default;
  void ParseParam(const char* param, BOOL isFlag, BOOL isLast) override;

  BOOL m_bShowTip = FALSE;
  BOOL m_bMultiViewer = FALSE;
  BOOL m_bXml = FALSE;
  CString m_strXmlParam;
  int m_nMode = 0;  // 0 print, 1 viewer, 2 viewer with open parameter, 3 multi-screen
  // "-Snapshot <png>": the window's picture once its first image shows, then the program ends.
  CString m_strSnapshot;

 private:
  BOOL m_bXmlPending = FALSE;       // the next plain argument is the open parameter
  BOOL m_bSnapshotPending = FALSE;  // the next plain argument is the picture's path
};

class COpticApp : public CWinApp {
 public:
  COpticApp();
  ~COpticApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;

  void SetAppDir(CString dir) { m_strAppDir = dir; }
  CString GetAppDir() const { return m_strAppDir; }
  // One line "YYYY-MM-DD hh:mm:ss text" appended to the run log; nothing without a log path.
  void WriteLog(CString text);
  int ShowMsgBox(CString text, CString caption, int flags, int seconds, int defaultButton);

  // The "optic://" form of a raw command line: TRUE with the parameter taken into info.
  static BOOL ApplyUrlForm(CString rawCommandLine, COpticCommandLineInfo& info);
  // Sends the parameter (WM_COPYDATA 30) to the first top-level window carrying the property
  // named exeName; FALSE when there is none.
  static BOOL HandOver(const CString& exeName, const CString& param);

  COpticCommandLineInfo m_cmdInfo;
  CString m_strAppDir;
  CString m_strLogPath;

 private:
  HANDLE m_hInstanceSemaphore = nullptr;
};

COpticApp* GetOpticApp();
