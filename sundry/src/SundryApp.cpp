// CSundryApp: start-up of the function selector.
#include "SundryApp.h"

#include "SundryDlg.h"

#include <base/Library.h>

#include <algorithm>

// Starts the selector's main dialog and works out the folder of its data files; the cast gives
// null when there is no application object or it has another type.
CSundryApp* GetSundryApp() { return dynamic_cast<CSundryApp*>(AfxGetApp()); }

CString ProgramFolderOf(const CString& path) {
  // ReverseFind gives -1 for a missing separator, so the larger index is the last one present:
  // "C:\a\b.exe" is cut at 4, leaving "C:\a".
  const int cut = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
  return cut >= 0 ? path.Left(cut) : path;
}

CString SundryFolder() {
  if (CSundryApp* app = GetSundryApp()) return app->m_strAppDir;
  char path[1024] = "";
  GetModuleFileName(nullptr, path, sizeof path);
  return ProgramFolderOf(path);
}

CSundryApp::CSundryApp() : CWinApp("Sundry") {}

BOOL CSundryApp::InitInstance() {
  EnableControlContainer();
  Enable3dControls();
  char path[1024] = "";
  GetModuleFileName(nullptr, path, sizeof path);
  m_strAppDir = ProgramFolderOf(path);
  CSundryDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  // FALSE ends the program without entering a message loop, as the dialog has already run its own.
  return FALSE;
}
