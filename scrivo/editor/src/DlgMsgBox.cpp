/*
 * Shows a topmost message box with up to three buttons, sized to its text, that can answer itself
 * after a countdown. The caller sets texts, button count, default and countdown first; showing the
 * box runs Layout, which measures the text, places the buttons, keeps the text rectangle for
 * OnPaint and starts the timer. The answer is in m_nResult: 0 for the first button, 1 for the
 * second, 2 for closing the window and 3 for the third button. Results 1, 2 and 3 all end through
 * CDialog::OnCancel, so only m_nResult tells them apart.
 */
#include <editor/DlgMsgBox.h>

#include <gdi/CDC.h>
#include <gdi/CFont.h>
#include <ui/CPaintDC.h>

#include <algorithm>

const DialogTemplate& CDlgMsgBox::Template() {
  static const DialogTemplate dlg = [] {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
    t.cx = 273;
    t.cy = 109;
    t.caption = "消息提示";
    t.fontFace = "宋体";
    t.Add("Button", "确定", IDOK, 72, 84, 51, 18, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON);
    t.Add("Button", "取消", IDCANCEL, 135, 84, 51, 18, WS_VISIBLE | WS_TABSTOP);
    t.Add("Button", "暂存报告", IDC_MSGBOX_THIRD, 206, 84, 51, 18, WS_VISIBLE | WS_TABSTOP);
    return t;
  }();
  return dlg;
}

CDlgMsgBox::CDlgMsgBox(CWnd* pParent) : CDialog(IDD_MSGBOX, pParent) {
  if (!ui::FindDialogTemplate(IDD_MSGBOX)) ui::RegisterDialogTemplate(IDD_MSGBOX, Template());
}

BOOL CDlgMsgBox::OnInitDialog() {
  CDialog::OnInitDialog();
  // The default button keeps the focus that the dialog would otherwise give its first button.
  const UINT focus = m_nDefault == 1 ? IDCANCEL : m_nDefault == 2 ? IDC_MSGBOX_THIRD : 0;
  if (CWnd* button = focus ? GetDlgItem((int)focus) : nullptr) {
    GotoDlgCtrl(button);
    // FALSE keeps the focus just set; after TRUE the dialog manager would set its own.
    return FALSE;
  }
  return TRUE;
}

void CDlgMsgBox::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (show) Layout();
}

void CDlgMsgBox::Layout() {
  // The longest line by bytes decides the width, as the box always measured it.
  int lines = 0;
  CString longest;
  for (int start = 0;;) {
    int lf = m_strText.Find('\n', start);
    CString line = lf < 0 ? m_strText.Mid(start) : m_strText.Mid(start, lf - start);
    // For "ab\ncdef" the loop counts 2 lines and keeps "cdef" as the longest. An empty text still
    // counts as one line.
    ++lines;
    if (line.GetLength() > longest.GetLength()) longest = line;
    if (lf < 0) break;
    start = lf + 1;
  }
  CSize extent(0, 0);
  if (CDC* dc = GetDC()) {
    SIZE size{0, 0};
    ::GetTextExtentPoint32(dc->GetSafeHdc(), longest, longest.GetLength(), &size);
    extent = CSize(size.cx, size.cy);
    ReleaseDC(dc);
  }
  const int W = std::max<int>(extent.cx + 40, 300);
  // With 3 lines, the longest 400 wide and 16 high, W is 400 + 40 = 440 and H is 16 * 4 + 60 =
  // 124. Short texts get the least size of 300 by 120.
  const int H = std::max<int>(extent.cy * (lines + 1) + 60, 120);

  CWnd* first = GetDlgItem(IDOK);
  CWnd* second = GetDlgItem(IDCANCEL);
  CWnd* third = GetDlgItem(IDC_MSGBOX_THIRD);
  if (first && second && third) {
    CRect rc;
    first->GetClientRect(&rc);
    const int bw = rc.Width(), bh = rc.Height();
    // The buttons are centred as a group, each counted with a gap of 10: with W 440, buttons 80
    // wide and two of them, x0 is (440 - 180) / 2 = 130.
    const int x0 = (W - (bw + 10) * m_nButtons) / 2;
    first->MoveWindow(x0, H - 60, bw, bh);
    second->MoveWindow(x0 + bw + 10, H - 60, bw, bh);
    if (m_nButtons < 3) {
      third->ShowWindow(SW_HIDE);
    } else {
      third->ShowWindow(SW_SHOW);
      third->MoveWindow(x0 + 2 * (bw + 10), H - 60, bw, bh);
    }
    if (m_nButtons < 2) second->ShowWindow(SW_HIDE);
  }
  // The text ends 2 pixels above the row of buttons, which starts at H - 60.
  m_rcText = RECT{7, 7, W - 14, H - 62};
  SetWindowPos(&wndTopMost, 0, 0, W, H, SWP_NOMOVE);

  if (first) first->SetWindowText(m_strButton1);
  if (second) second->SetWindowText(m_strButton2);
  // An empty third caption leaves the template's text in place, whereas the first two captions are
  // set even when empty.
  if (third && !m_strButton3.IsEmpty()) third->SetWindowText(m_strButton3);
  if (m_nCountdown > 0) SetTimer(kMsgBoxCountdownTimer, 1000, nullptr);
  if (m_strTitle.IsEmpty()) m_strTitle = "提示信息";
  SetWindowText(m_strTitle);
  if (m_nDefault == 1 && second) second->SetFocus();
  if (m_nDefault == 2 && third) third->SetFocus();
}

void CDlgMsgBox::OnPaint() {
  CPaintDC dc(this);
  if (m_strText.IsEmpty()) return;
  CFont font;
  font.CreateFont(14, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, "宋体");
  CFont* old = dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  CRect rc(m_rcText);
  // DT_VCENTER works only together with DT_SINGLELINE, so a text with line breaks is centred only
  // from side to side and starts at the top.
  const UINT format = m_strText.Find('\n') >= 0 ? DT_CENTER : DT_CENTER | DT_VCENTER | DT_SINGLELINE;
  dc.DrawText(m_strText, &rc, format);
  dc.SelectObject(old);
}

void CDlgMsgBox::OnTimer(UINT_PTR id) {
  if (id != kMsgBoxCountdownTimer) return CDialog::OnTimer(id);
  // Starting from 3, the caption shows (2) after one second and (1) after two, and the box answers
  // after three.
  --m_nCountdown;
  if (m_nCountdown <= 0) {
    KillTimer(kMsgBoxCountdownTimer);
    // Default 0 answers as the first button, other values as the second; the caption that counts
    // down below is chosen in the same way.
    if (m_nDefault == 0)
      OnOK();
    else
      OnCancel();
    return;
  }
  CString text;
  if (m_nDefault == 0) {
    text.Format("%s(%d)", (LPCTSTR)m_strButton1, m_nCountdown);
    SetDlgItemText(IDOK, text);
  } else {
    text.Format("%s(%d)", (LPCTSTR)m_strButton2, m_nCountdown);
    SetDlgItemText(IDCANCEL, text);
  }
}

void CDlgMsgBox::OnClose() {
  // The base class is called directly, since the box's own OnCancel would overwrite this result
  // with 1. The third button in OnCommand does the same for its 3.
  m_nResult = 2;
  KillTimer(kMsgBoxCountdownTimer);
  CDialog::OnCancel();
}

BOOL CDlgMsgBox::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) == IDC_MSGBOX_THIRD && HIWORD(wParam) == BN_CLICKED) {
    m_nResult = 3;
    KillTimer(kMsgBoxCountdownTimer);
    CDialog::OnCancel();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

void CDlgMsgBox::OnOK() {
  m_nResult = 0;
  KillTimer(kMsgBoxCountdownTimer);
  CDialog::OnOK();
}

void CDlgMsgBox::OnCancel() {
  m_nResult = 1;
  KillTimer(kMsgBoxCountdownTimer);
  CDialog::OnCancel();
}
