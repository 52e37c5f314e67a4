// CDlgPanelBar: the row of four buttons along the bottom of the viewer control, there once the
// teaching panel has been opened, that switches the panel's layout (button id - 400 is the mode).
#pragma once

#include <controls/CDialog.h>

class CPrismCtrl;

class CDlgPanelBar : public CDialog {
 public:
  enum { IDD = 1002, IDC_BROWSE = 400, IDC_SPLIT = 401, IDC_WINDOW = 402, IDC_DISCUSS = 403 };
  static const DialogTemplate& Template();

  explicit CDlgPanelBar(CPrismCtrl* parent);
  // The child window along the parent control.
  BOOL Create(CWnd* parent);

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnOK() override {}
  void OnCancel() override {}

 private:
  CPrismCtrl* m_control;
};
