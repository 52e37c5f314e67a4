/*
 * Shows a small topmost window with a read-only, multi-line log that a long job can write to.
 * CreateOver makes the window and hands over to ShowOver, which centres it on its owner and
 * borrows the owner's title. Text calls reach the edit control through m_edit, bound in
 * DoDataExchange, so text sent before the window exists is dropped. AppendLine and SetText pump
 * messages afterwards so the window repaints while the caller is busy.
 */
#include <prism/DlgStatusLog.h>

#include <shell/ShellUtil.h>
#include <ui/WindowApi.h>

const DialogTemplate& CDlgStatusLog::Template() {
  static const DialogTemplate dlg = [] {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.cx = 300;
    t.cy = 150;
    t.fontFace = "宋体";
    t.Add("Edit", "", IDC_STATUS_LOG_EDIT, 7, 7, 286, 114,
          WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY);
    t.Add("Button", "确定", IDOK, 243, 127, 50, 16, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    return t;
  }();
  return dlg;
}

CDlgStatusLog::CDlgStatusLog(CWnd* pParent) : CDialog(IDD_STATUS_LOG, pParent) {
  // A template already registered under this ID is left alone, so a second dialog reuses the first
  // one's.
  if (!ui::FindDialogTemplate(IDD_STATUS_LOG)) ui::RegisterDialogTemplate(IDD_STATUS_LOG, Template());
}

BOOL CDlgStatusLog::OnInitDialog() {
  CDialog::OnInitDialog();
  return TRUE;
}

void CDlgStatusLog::DoDataExchange(CDataExchange* dx) {
  CDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_STATUS_LOG_EDIT, m_edit);
}

void CDlgStatusLog::AppendLine(CString strText) {
  if (!m_edit.GetSafeHwnd()) return;
  CString line;
  line.Format("%s\r\n", strText.GetString());
  m_edit.SendMessage(EM_SETSEL, (WPARAM)-1, (LPARAM)-1);
  m_edit.SendMessage(EM_SCROLLCARET, 0, 0);
  m_edit.SendMessage(EM_REPLACESEL, 0, (LPARAM)line.GetString());
  // Back to the first line, as the window always showed it.
  const LRESULT first = m_edit.SendMessage(EM_GETFIRSTVISIBLELINE, 0, 0);
  m_edit.SendMessage(EM_LINESCROLL, 0, -first);
  PumpMessagesOneSecond();
}

void CDlgStatusLog::SetText(CString strText) {
  if (m_edit.GetSafeHwnd()) m_edit.SetWindowText(strText);
  PumpMessagesOneSecond();
}

CString CDlgStatusLog::GetText() {
  CString text;
  if (m_edit.GetSafeHwnd()) m_edit.GetWindowText(text);
  return text;
}

void CDlgStatusLog::ShowOver(CWnd* pOver) {
  if (!GetSafeHwnd()) return;
  ShowWindow(SW_SHOW);
  SetWindowPos(&CWnd::wndTopMost, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  CenterWindow(pOver);
  if (pOver && pOver->GetSafeHwnd()) {
    CString title;
    pOver->GetWindowText(title);
    SetWindowText(title);
  }
}

BOOL CDlgStatusLog::CreateOver(CWnd* pOwner) {
  if (!Create(IDD_STATUS_LOG, pOwner)) return FALSE;
  ShowOver(pOwner);
  return TRUE;
}
