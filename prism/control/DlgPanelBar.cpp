/*
 * Builds the four-button strip as an in-memory dialog and turns a press into a panel mode.
 */
#include "DlgPanelBar.h"

#include "PrismCtrl.h"

const DialogTemplate& CDlgPanelBar::Template() {
  static const DialogTemplate dlg = [] {
    DialogTemplate t;
    t.style = WS_CHILD;
    // Each button is 71 units wide on a 72-unit pitch, so the last ends at 288.
    t.cx = 4 * 72 + 1;
    t.cy = 24;
    t.fontFace = "宋体";
    t.pointSize = 9;
    const DWORD button = WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
    t.Add("Button", "影像浏览", IDC_BROWSE, 1, 1, 71, 22, button);
    t.Add("Button", "影像讨论", IDC_DISCUSS, 73, 1, 71, 22, button);
    t.Add("Button", "分割显示", IDC_SPLIT, 145, 1, 71, 22, button);
    t.Add("Button", "窗口显示", IDC_WINDOW, 217, 1, 71, 22, button);
    return t;
  }();
  return dlg;
}

CDlgPanelBar::CDlgPanelBar(CPrismCtrl* parent) : CDialog(IDD), m_control(parent) {}

BOOL CDlgPanelBar::Create(CWnd* parent) {
  if (!ui::FindDialogTemplate(IDD)) ui::RegisterDialogTemplate(IDD, Template());
  return CDialog::Create(IDD, parent);
}

BOOL CDlgPanelBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // Modes follow the ids, not screen order: left to right the buttons give 0, 3, 1 and 2.
  if (id >= IDC_BROWSE && id <= IDC_DISCUSS && m_control) m_control->SetPanelMode(int(id) - IDC_BROWSE);
  return CDialog::OnCommand(wParam, lParam);
}
