// CDlgReport: the temporary save, a save command that the report does not sign off.
#include <editor/DlgMsgBox.h>
#include <editor/DlgReport.h>
#include <editor/ReportProgram.h>

namespace {

const UINT kSaveDelayMs = 2000;

void ShowCountdownBox(CWnd* owner, LPCTSTR text) {
  CDlgMsgBox box(owner);
  box.m_strText = text;
  box.m_nButtons = 1;
  box.m_nCountdown = 10;
  box.m_nDefault = 0;
  box.DoModal();
}

}  // namespace

void CDlgReport::TempSave() {
  if (m_dlgButtonBar.m_hWnd && m_dlgButtonBar.IsDlgButtonChecked(IDC_BTN_AFFIRM) == BST_CHECKED) {
    ShowCountdownBox(this, "不能临时保存为签发报告！");
    return;
  }
  if (m_bReadOnly) {
    ShowCountdownBox(this, "只读状态不能临时保存！");
    return;
  }
  m_bTempSave = TRUE;
  SendMessage(WM_COMMAND, IDC_BTN_SAVE, 0);
  m_bTempSave = FALSE;
}
