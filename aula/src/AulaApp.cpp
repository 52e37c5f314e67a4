/*
 * Builds the work folder path below the temp folder and hands out one application object that is
 * never deleted.
 */
#include <aula/AulaApp.h>

#include <base/FileSystem.h>

BOOL CAulaApp::InitInstance() {
  m_strMode = "Remote";
  char temp[260] = {0};
  GetTempPath(sizeof temp, temp);
  CString folder = temp;
  // Trailing separators go, so that the format below adds exactly one.
  folder.TrimRight('\\');
  folder.TrimRight('/');
  m_strWorkFolder.Format("%s\\Aula", folder.GetString());
  return TRUE;
}

CAulaApp& AulaApp() {
  static CAulaApp* app = new CAulaApp;
  return *app;
}
