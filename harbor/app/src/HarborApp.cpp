/*
 * Prepares the common controls, control hosting and profile key, runs the main window until it
 * closes, then returns FALSE so that no further message loop starts.
 */
#include "HarborApp.h"

#include "HarborDlg.h"

#include <com/ControlContainer.h>
#include <controls/Controls.h>
#include <ui/MessageLoop.h>

BOOL CHarborApp::InitInstance() {
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), 0xFF};
  InitCommonControlsEx(&icc);
  CWinApp::InitInstance();
  AfxEnableControlContainer();
  SetRegistryKey("VqPacs");
  CHarborDlg dlg;
  dlg.m_nPageMode = 0;
  m_pMainWnd = &dlg;
  ui::SetMainWnd(&dlg);
  dlg.DoModal();
  ui::SetMainWnd(nullptr);
  m_pMainWnd = nullptr;
  return FALSE;
}
