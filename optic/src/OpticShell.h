// The program's icon, its About box and the commands of its system menu.
#pragma once

#include <controls/CDialog.h>

#define IDM_ABOUTBOX 16
#define IDD_OPTIC_ABOUTBOX 100
// Commands other windows send to the main window (not on its system menu).
#define OPTIC_SC_CENTER 105
#define OPTIC_SC_TOPMOST 106
#define OPTIC_SC_NOTOPMOST 107

// The program's icon, resource 128 (optic/res/optic.ico): loaded once, kept for the process.
HICON OpticIcon();
// String 101: the About item of the system menu.
CString OpticAboutItemText();

class COpticAboutDlg : public CDialog {
 public:
  COpticAboutDlg(CWnd* parent = nullptr);

 protected:
  void OnPaint() override;
};
