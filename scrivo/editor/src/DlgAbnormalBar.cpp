/*
 * Shows a bar with two check boxes that exclude each other and a memo box, and keeps the choice in
 * m_nAbnormal: 0 none, 1 positive, 2 negative. Clicks go through OnCommand to SetAbnormal, which
 * sets both boxes, picks the back colour and drops the cached brush; the next colour message makes
 * a new brush. The memo is a rich edit that OnInitDialog creates over a hidden template control,
 * and OnSize keeps using that control as its anchor.
 */
#include <editor/DlgAbnormalBar.h>

#include <base/Crt.h>
#include <gdi/CDC.h>
#include <ui/WindowApi.h>

const DialogTemplate& CDlgAbnormalBar::Template() {
  static const DialogTemplate dlg = [] {
    DialogTemplate t;
    t.style = WS_CHILD;
    t.cx = 416;
    t.cy = 24;
    t.fontFace = "宋体";
    t.pointSize = 9;
    t.Add("Button", "阳性", IDC_ABNORMAL_POSITIVE, 1, 9, 32, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX);
    t.Add("Button", "阴性", IDC_ABNORMAL_NEGATIVE, 34, 10, 32, 10, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX);
    t.Add("Static", "备注：", IDC_ABNORMAL_MEMO_LABEL, 71, 11, 25, 8);
    t.Add("Edit", "", IDC_ABNORMAL_MEMO_PLACE, 98, 8, 313, 15, WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL);
    return t;
  }();
  return dlg;
}

CDlgAbnormalBar::CDlgAbnormalBar() : CDialog(IDD_ABNORMAL_BAR) {}

BOOL CDlgAbnormalBar::Create(CWnd* pParent) {
  if (!ui::FindDialogTemplate(IDD_ABNORMAL_BAR)) ui::RegisterDialogTemplate(IDD_ABNORMAL_BAR, Template());
  return CDialog::Create(IDD_ABNORMAL_BAR, pParent);
}

BOOL CDlgAbnormalBar::OnInitDialog() {
  CDialog::OnInitDialog();
  if (CWnd* place = GetDlgItem(IDC_ABNORMAL_MEMO_PLACE)) {
    CRect rc;
    place->GetWindowRect(&rc);
    ScreenToClient(&rc);
    place->ShowWindow(SW_HIDE);
    if (m_editMemo.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, rc, this, IDC_ABNORMAL_MEMO)) {
      m_editMemo.LimitText(40);
      m_editMemo.SetWindowText("");
      // The format applies to the selection, so everything is selected before it is set, and the
      // last SetSel gives that selection up again.
      m_editMemo.SetSel(0, -1);
      CHARFORMAT cf{};
      cf.cbSize = sizeof(cf);
      cf.dwMask = CFM_FACE | CFM_SIZE | CFM_BOLD;
      cf.dwEffects = CFE_BOLD;
      // yHeight counts twips, twenty to a point: 200 is 10 points.
      cf.yHeight = 200;
      lstrcpyn(cf.szFaceName, "宋体", LF_FACESIZE);
      m_editMemo.SetSelectionCharFormat(cf);
      m_editMemo.SaveCharFormat();
      m_editMemo.SetSel(-1, -1);
    }
  }
  SetAbnormal(0);
  return TRUE;
}

void CDlgAbnormalBar::SetAbnormal(int nState) {
  m_nAbnormal = nState;
  if (m_hWnd) {
    CheckDlgButton(IDC_ABNORMAL_POSITIVE, nState == 1 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(IDC_ABNORMAL_NEGATIVE, nState == 2 ? BST_CHECKED : BST_UNCHECKED);
  }
  m_crBack = nState != 0 ? kAbnormalChosenBack : kAbnormalNoneBack;
  // The cached brush still has the old colour, so it is dropped here and made again from m_crBack
  // when a control next asks for it.
  if (m_hBackBrush) ::DeleteObject(m_hBackBrush);
  m_hBackBrush = nullptr;
  if (m_hWnd) Invalidate();
}

void CDlgAbnormalBar::EnableBar(BOOL bEnable) {
  if (!m_hWnd) return;
  for (UINT id : {IDC_ABNORMAL_POSITIVE, IDC_ABNORMAL_NEGATIVE, IDC_ABNORMAL_MEMO_PLACE})
    if (CWnd* w = GetDlgItem(id)) w->EnableWindow(bEnable);
  if (m_editMemo.m_hWnd) m_editMemo.EnableWindow(bEnable);
}

BOOL CDlgAbnormalBar::OnCommand(WPARAM wParam, LPARAM lParam) {
  if (HIWORD(wParam) == BN_CLICKED) {
    switch (LOWORD(wParam)) {
      case IDC_ABNORMAL_POSITIVE:
        // The box has already flipped itself when the click arrives. Ticking positive gives 1 and
        // unticking it gives 2, the opposite answer, so a click never leads back to 0.
        SetAbnormal(IsDlgButtonChecked(IDC_ABNORMAL_POSITIVE) ? 1 : 2);
        return TRUE;
      case IDC_ABNORMAL_NEGATIVE:
        SetAbnormal(IsDlgButtonChecked(IDC_ABNORMAL_NEGATIVE) ? 2 : 1);
        return TRUE;
    }
  }
  return CDialog::OnCommand(wParam, lParam);
}

BOOL CDlgAbnormalBar::OnEraseBkgnd(CDC* pDC) {
  if (!pDC) return FALSE;
  CRect rc;
  GetClientRect(&rc);
  pDC->FillSolidRect(&rc, m_crBack);
  return TRUE;
}

void CDlgAbnormalBar::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (!m_editMemo.m_hWnd) return;
  CWnd* place = GetDlgItem(IDC_ABNORMAL_MEMO_PLACE);
  if (!place) return;
  CRect rcPlace, rcMemo;
  place->GetWindowRect(&rcPlace);
  ScreenToClient(&rcPlace);
  m_editMemo.GetWindowRect(&rcMemo);
  ScreenToClient(&rcMemo);
  // The memo reaches to 15 pixels before the bar's right edge: with cx 600 and the place at 150 it
  // is 600 - 15 - 150 = 435 wide. When fewer than 50 pixels are left beside its left edge it keeps
  // its size.
  if (cx >= rcMemo.left + 50)
    m_editMemo.MoveWindow(rcPlace.left, rcPlace.top, cx - 15 - rcPlace.left, rcPlace.Height());
}

LRESULT CDlgAbnormalBar::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // The check boxes and the label stand on the bar's own colour; "阳性" is written in red.
      HDC dc = (HDC)wParam;
      ::SetBkMode(dc, TRANSPARENT);
      if ((HWND)lParam == ::GetDlgItem(m_hWnd, IDC_ABNORMAL_POSITIVE)) ::SetTextColor(dc, RGB(255, 0, 0));
      if (!m_hBackBrush) m_hBackBrush = ::CreateSolidBrush(m_crBack);
      // The system only borrows this brush for painting; the bar stays its owner and deletes it in
      // SetAbnormal or on WM_DESTROY.
      return (LRESULT)m_hBackBrush;
    }
    case WM_DESTROY:
      if (m_hBackBrush) ::DeleteObject(m_hBackBrush);
      m_hBackBrush = nullptr;
      break;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

BOOL CDlgAbnormalBar::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_LBUTTONDOWN && m_editMemo.m_hWnd &&
      (pMsg->hwnd == m_editMemo.m_hWnd || ::IsChild(m_editMemo.m_hWnd, pMsg->hwnd)))
    m_bMemoTarget = TRUE;
  return CDialog::PreTranslateMessage(pMsg);
}
