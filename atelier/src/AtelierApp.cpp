/*
 * Registers the report item kinds before the dialog exists, then runs the whole editor inside
 * InitInstance's modal loop.
 */
#include "AtelierApp.h"

#include "AtelierDlg.h"

#include <report/ReportItemKinds.h>

CAtelierApp::CAtelierApp() : CWinApp("Atelier") {}

BOOL CAtelierApp::InitInstance() {
  EnableControlContainer();
  Enable3dControls();
  InstallReportItemKinds();
  CAtelierDlg dlg;
  m_pMainWnd = &dlg;
  dlg.DoModal();
  m_pMainWnd = nullptr;
  return FALSE;
}
