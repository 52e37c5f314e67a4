/*
 * Shows images in a resizable window whose kind m_nMode decides at creation. From 10 up it makes
 * an image window and steps through m_arrImages on mouse presses; below 10 it makes a viewer that
 * opens m_strLocalDir and takes its commands as text. Only one of the two children is created, and
 * OnSize keeps it over the whole client area. When that creation fails, OnPaint writes m_strError
 * instead. Mode, title, folder and viewer parameter must be set before the window is made, because
 * OnInitDialog reads them.
 */
#include <editor/DlgImageBrowse.h>

#include <gdi/CDC.h>
#include <gdi/CFont.h>
#include <ui/CPaintDC.h>

namespace {
const UINT IDC_BROWSE_WND = 1032;
const UINT_PTR kTitleTimer = 1, kViewerParamTimer = 2, kLayoutTimer = 3;
}  // namespace

const DialogTemplate& CDlgImageBrowse::Template() {
  static const DialogTemplate dlg = [] {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX;
    t.cx = 575;
    t.cy = 379;
    t.caption = "图像浏览";
    t.fontFace = "宋体";
    t.pointSize = 9;
    return t;
  }();
  return dlg;
}

CDlgImageBrowse::CDlgImageBrowse(CWnd* pParent) : CDialog(IDD_IMAGE_BROWSE, pParent) {
  if (!ui::FindDialogTemplate(IDD_IMAGE_BROWSE)) ui::RegisterDialogTemplate(IDD_IMAGE_BROWSE, Template());
}

CDlgImageBrowse::~CDlgImageBrowse() {
  if (m_hWnd) DestroyWindow();
}

BOOL CDlgImageBrowse::Create(CWnd* pParent) { return CDialog::Create(IDD_IMAGE_BROWSE, pParent); }

BOOL CDlgImageBrowse::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_strTitle.IsEmpty()) SetTimer(kTitleTimer, 100, nullptr);
  CRect rc;
  GetClientRect(&rc);
  if (m_nMode >= 10) {
    if (!m_wndImage.Create(nullptr, "dicomWnd", WS_CHILD | WS_VISIBLE, rc, this, IDC_BROWSE_WND)) {
      m_strError = "无法加载图像浏览控件dicomWnd!";
      Invalidate();
    }
    return TRUE;
  }
  if (!m_viewer.Create(nullptr, "Optic", WS_CHILD | WS_VISIBLE, rc, this, IDC_BROWSE_WND)) {
    m_strError = "无法加载图像浏览控件Optic!";
    Invalidate();
    return TRUE;
  }
  if (!m_strViewerParam.IsEmpty()) SetTimer(kViewerParamTimer, 100, nullptr);
  if (!m_strLocalDir.IsEmpty()) {
    CString xml;
    xml.Format("<exam><Study Type=\"4\" DisplayName=\"PatName\" LocalDir=\"%s\"/></exam>", (LPCTSTR)m_strLocalDir);
    m_viewer.Open(xml);
  }
  // The layout command is due after 200 ms and the viewer parameter after 100 ms, so the parameter
  // normally goes first.
  if (m_nMode == 0) SetTimer(kLayoutTimer, 200, nullptr);
  return TRUE;
}

void CDlgImageBrowse::OnTimer(UINT_PTR id) {
  // The timers are meant to fire once, so each is stopped on its first tick before its work is
  // done.
  KillTimer(id);
  switch (id) {
    case kTitleTimer:
      SetWindowText(m_strTitle);
      return;
    case kViewerParamTimer: {
      CString cmd;
      cmd.Format("109,0,%s", (LPCTSTR)m_strViewerParam);
      m_viewer.DoFuns(cmd);
      return;
    }
    case kLayoutTimer:
      m_viewer.DoFuns("1,STANDARD\\2,1;3,0");
      ShowWindow(SW_SHOWMAXIMIZED);
      return;
  }
  CDialog::OnTimer(id);
}

void CDlgImageBrowse::ShowImage(int nStep) {
  if (m_nMode < 10 || m_arrImages.empty()) return;
  // A negative index means that no image has been shown yet, so the first call shows image 0
  // whatever the step. Later steps wrap round: with 5 images, 4 + 1 gives 5 and becomes 0, and 0 -
  // 1 gives -1 and becomes 4.
  if (m_nCurIndex < 0)
    m_nCurIndex = 0;
  else
    m_nCurIndex += nStep;
  if (m_nCurIndex < 0) m_nCurIndex = (int)m_arrImages.size() - 1;
  if (m_nCurIndex >= (int)m_arrImages.size()) m_nCurIndex = 0;
  if (m_wndImage.m_hWnd) m_wndImage.SetImage(m_arrImages[(size_t)m_nCurIndex]);
}

void CDlgImageBrowse::OnPress(CPoint ptScreen) {
  CRect rc;
  GetWindowRect(&rc);
  // A press in the left half of the window goes one image back, a press from the middle on goes
  // one forward.
  ShowImage(ptScreen.x < rc.left + rc.Width() / 2 ? -1 : 1);
}

BOOL CDlgImageBrowse::PreTranslateMessage(MSG* pMsg) {
  if (pMsg && pMsg->message == WM_LBUTTONDOWN && m_hWnd &&
      (pMsg->hwnd == m_hWnd || ::IsChild(m_hWnd, pMsg->hwnd))) {
    // The message holds coordinates relative to the window that was hit, which may be a child;
    // OnPress compares with the window rectangle and so needs screen coordinates.
    CPoint pt(GET_X_LPARAM(pMsg->lParam), GET_Y_LPARAM(pMsg->lParam));
    ::ClientToScreen(pMsg->hwnd, &pt);
    OnPress(pt);
    return TRUE;
  }
  return CDialog::PreTranslateMessage(pMsg);
}

void CDlgImageBrowse::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  // Step 0 shows the first image on the first showing and the current one again on later showings.
  if (show) ShowImage(0);
}

void CDlgImageBrowse::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  if (m_wndImage.m_hWnd) m_wndImage.MoveWindow(0, 0, cx, cy);
  if (m_viewer.m_hWnd) m_viewer.MoveWindow(0, 0, cx, cy);
}

void CDlgImageBrowse::OnPaint() {
  CPaintDC dc(this);
  if (m_strError.IsEmpty()) return;
  CRect rc;
  GetClientRect(&rc);
  CFont font;
  font.CreateFont(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "宋体");
  CFont* old = dc.SelectObject(&font);
  dc.SetBkMode(TRANSPARENT);
  dc.DrawText(m_strError, &rc, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // The old font goes back into the DC before the local font is destroyed at the end of the scope,
  // since GDI must not delete a selected object.
  dc.SelectObject(old);
}
