// CDlgReport: the save command and the temporary save. The report goes to the host through the
// program (CReportProgram::saveExam, the main frame's SaveExam).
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

void CDlgReport::OnSaveCommand() {
  const CReportProgram& program = GetReportProgram();
  // Stand-alone use keeps its reports in files; nothing goes to a host.
  if (!program.cmdInfo.bExamNo) return;
  if (m_bReadOnly) {
    MessageBox("该报告处于只读状态，不能保存", nullptr, MB_OK);
    return;
  }
  auto enable = [&](UINT id, BOOL on) {
    if (CWnd* w = m_dlgButtonBar.m_hWnd ? m_dlgButtonBar.GetDlgItem((int)id) : nullptr) w->EnableWindow(on);
  };
  enable(IDC_BTN_SAVE, FALSE);
  enable(IDC_BTN_TEMPSAVE, FALSE);
  m_nSaveDelay = 200;
  const int result = program.saveExam ? program.saveExam(this) : 0;
  SetTimer(kSaveDelayTimer, kSaveDelayMs, nullptr);
  if (result == 0) {
    MessageBox("保存失败!", nullptr, MB_OK | MB_ICONERROR);
    return;
  }
  if (result != 2) return;
  const BOOL affirmed =
      m_dlgButtonBar.m_hWnd && m_dlgButtonBar.IsDlgButtonChecked(IDC_BTN_AFFIRM) == BST_CHECKED;
  if (program.nGrantMode == 0) {
    if (affirmed) {
      m_bCanAffirm = FALSE;
      m_bAffirmed = TRUE;
      m_bReadOnly = TRUE;
      if (program.nLimitPrint <= 4) m_bAllowPrint = TRUE;
      SetBTNStatus(TRUE, TRUE, nullptr);
    } else {
      if (program.nLimitPrint <= 3) m_bAllowPrint = TRUE;
      SetBTNStatus(FALSE, TRUE, nullptr);
    }
  }
  SetModified(FALSE);
  m_strOpenedXml = m_xmlExam.Get_XML();
}
