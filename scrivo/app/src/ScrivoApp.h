// CScrivoApp: the report program's one application object. It reads the command line
// (CReportCommandLineInfo), keeps a single instance taking examinations (a second start hands
// its parameter string to the running one as WM_COPYDATA code 40 and ends), and is the process's
// report settings record (CReportSettings: "Scrivo.ini" beside the program, the log file of the
// day, the current user, department and exam classes, the message box of the whole program).
#pragma once

#include "ReportSettings.h"

#include <base/Time.h>
#include <ui/CWinApp.h>

class CMainFrameWnd;

class CScrivoApp : public CWinApp, public CReportSettings {
 public:
  CScrivoApp();
  ~CScrivoApp() override;

  BOOL InitInstance() override;
  int ExitInstance() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // Steps of InitInstance, callable on their own.
  // Turns a raw command line beginning "quire://" or "vqfile://" into the parameter string.
  static void ApplyUrlForms(CString strRaw, CReportCommandLineInfo& info);
  // The single-instance check: TRUE when this process may go on (first instance, or a second
  // start without parameter string); FALSE when it handed the string over and must end.
  BOOL CheckSingleInstance();

  int GetIdleSeconds();
  void NoteActivity();

  // The help-key lookup (ID_HELP); always enabled.
  void OnHelpKey();
  void OnAppAbout();

  CMainFrameWnd* GetMainFrame() const;
  // The settings, then the program's own services: its main frame's senders, its host
  // database window, its dialogs.
  void FillReportProgram() override;

  HANDLE m_hInstanceSemaphore = nullptr;
  COleDateTime m_timeLastInput;
};

CScrivoApp* GetScrivoApp();
