// CSundryApp: the function selector program. It runs its hidden selector window (CSundryDlg) as
// its main dialog and ends with it; the data files lie in the program's own folder.
#pragma once

#include <ui/CWinApp.h>

class CSundryApp : public CWinApp {
 public:
  CSundryApp();
  BOOL InitInstance() override;

  // The folder of the program file, without a trailing separator.
  CString m_strAppDir;
};

// The program's application object; NULL in a process that has none (then SundryFolder is the
// folder of the running program).
CSundryApp* GetSundryApp();
// The folder of the data files: the application's m_strAppDir.
CString SundryFolder();
// The folder part of a program path: up to its last separator ("\" or "/"), the whole path when
// there is none.
CString ProgramFolderOf(const CString& path);
