/*
 * Hosts an HTML view in two dialogs: a resizable popup that hides instead of closing, and a child
 * pane that records when its page has completed. Both build the view through CreateHtmlPane in
 * OnInitDialog, mark it trusted, fit it to the client area and open m_strURL if one was set
 * beforehand. The view reports to its dialog with window messages, and WindowProc passes script
 * commands on to the script target. Calls made before the view exists do nothing and return 0.
 */
#include <editor/html/DlgHtmlView.h>

#include <shell/CodexLoader.h>

#include <controls/DialogTemplate.h>
#include <ui/CWinApp.h>

const DialogTemplate& CDlgHtmlTemplate::Template() {
  static const DialogTemplate dlg = [] {
    DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
    t.cx = 400;
    t.cy = 300;
    t.caption = "Report Template";
    return t;
  }();
  return dlg;
}

const DialogTemplate& CDlgHtmlView::Template() {
  static const DialogTemplate dlg = [] {
    DialogTemplate t;
    t.style = WS_CHILD;
    t.cx = 300;
    t.cy = 200;
    return t;
  }();
  return dlg;
}

// The document is attached before Create. The view starts hidden, since its style lacks
// WS_VISIBLE, and the callers show it; they must also handle a null return when the window cannot
// be created.
CMyHtmlView* CreateHtmlPane(CWnd* pParent) {
  CMyHtmlView* pView = new CMyHtmlView;
  pView->m_pDocument = new CMyDocument;
  pView->m_pDocument->OnNewDocument();
  CRect rc;
  pParent->GetClientRect(&rc);
  if (!pView->Create(nullptr, nullptr, WS_CHILD, rc, pParent, kHtmlViewPaneId)) {
    delete pView->m_pDocument;
    delete pView;
    return nullptr;
  }
  return pView;
}

// The view fills the client area once that is more than 50 pixels wide and high.
static void FitHtmlPane(CWnd* pDialog, CMyHtmlView* pView) {
  // Size messages can arrive while the dialog is still being created, before there is a view to
  // move.
  if (!pView || !pView->GetSafeHwnd()) return;
  CRect rc;
  pDialog->GetClientRect(&rc);
  if (rc.Width() > 50 && rc.Height() > 50) {
    pView->MoveWindow(&rc);
    pView->ShowWindow(SW_SHOW);
  }
}

// ---- CDlgHtmlTemplate ----

CDlgHtmlTemplate::CDlgHtmlTemplate(CWnd* pParent) : CDialog(IDD_HTML_TEMPLATE, pParent) {
  // The template goes into a shared registry by id, so only the first dialog registers it.
  if (!ui::FindDialogTemplate(IDD_HTML_TEMPLATE)) ui::RegisterDialogTemplate(IDD_HTML_TEMPLATE, Template());
}

BOOL CDlgHtmlTemplate::OnInitDialog() {
  CDialog::OnInitDialog();
  // An existing view is kept if the dialog is initialised again. Without a view the dialog still
  // opens, and Navigate then returns 0.
  if (!m_pView) {
    m_pView = CreateHtmlPane(this);
    if (!m_pView) return TRUE;
    m_pDocument = m_pView->m_pDocument;
    m_pView->m_bTrusted = 1;
    m_pView->ShowWindow(SW_SHOW);
  }
  FitView();
  if (!m_strURL.IsEmpty()) Navigate(m_strURL);
  return TRUE;
}

void CDlgHtmlTemplate::FitView() { FitHtmlPane(this, m_pView); }

void CDlgHtmlTemplate::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  FitView();
}

void CDlgHtmlTemplate::OnGetMinMaxInfo(MINMAXINFO* info) {
  info->ptMinTrackSize.x = m_nMinTrackWidth;
  info->ptMinTrackSize.y = m_nMinTrackHeight;
  CDialog::OnGetMinMaxInfo(info);
}

// Closing and minimising only hide the window, so the loaded page survives until it is shown
// again. The system uses the low four bits of the command itself, hence the mask.
void CDlgHtmlTemplate::OnSysCommand(UINT id, LPARAM lParam) {
  UINT nCommand = id & 0xFFF0;
  if (!m_pView || (nCommand != SC_CLOSE && nCommand != SC_MINIMIZE)) {
    CDialog::OnSysCommand(id, lParam);
    return;
  }
  CString strTitle;
  GetWindowText(strTitle);
  CRect rc;
  GetWindowRect(&rc);
  // The position is stored under the MD5 of the title, which gives a usable entry name whatever
  // characters the title has. Windows of 40 pixels or less in either direction are not recorded.
  if (!strTitle.IsEmpty() && rc.Width() > 40 && rc.Height() > 40) {
    CCodexLoader loader;
    CString strName, strPos;
    strName.Format("WindowPos_%s", (LPCTSTR)loader.GetMD5(strTitle));
    strPos.Format("(%d,%d,%d,%d)", rc.left, rc.top, rc.right, rc.bottom);
    if (CWinApp* app = AfxGetApp()) app->WriteProfileString("HTM", strName, strPos);
  }
  ShowWindow(SW_HIDE);
}

// Answering 0 to a notification lets each navigation go ahead, since the view cancels only on -1.
// Script commands go to the target or else the parent; a 0 there reaches the page as an empty
// text.
LRESULT CDlgHtmlTemplate::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_HTMLVIEW_NOTIFY) return 0;
  if (msg == WM_HTMLVIEW_DOFUN) {
    CWnd* target = m_pScriptTarget ? m_pScriptTarget : GetParent();
    return target ? target->SendMessage(msg, wParam, lParam) : 0;
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

// Before the view exists only the dialog keeps the target. That is enough, because a view without
// a target of its own sends to its parent, and WindowProc forwards from here.
void CDlgHtmlTemplate::SetScriptTarget(CWnd* pWnd) {
  m_pScriptTarget = pWnd;
  if (m_pView) m_pView->m_pScriptTarget = pWnd;
}

// A return of 1 means that loading was requested, not that the page is there.
int CDlgHtmlTemplate::Navigate(LPCTSTR szURL, LPCTSTR szFrame) {
  if (!m_pView) return 0;
  m_pView->SetSilent(TRUE);
  m_pView->Navigate2(szURL, 0, szFrame);
  return 1;
}

// ---- CDlgHtmlView ----

CDlgHtmlView::CDlgHtmlView(CWnd* pParent) : CDialog(IDD_HTML_VIEW, pParent) {
  if (!ui::FindDialogTemplate(IDD_HTML_VIEW)) ui::RegisterDialogTemplate(IDD_HTML_VIEW, Template());
}

BOOL CDlgHtmlView::OnInitDialog() {
  CDialog::OnInitDialog();
  m_pView = CreateHtmlPane(this);
  if (!m_pView) return FALSE;
  m_pDocument = m_pView->m_pDocument;
  m_pView->ShowWindow(SW_SHOW);
  m_pView->m_bTrusted = 1;
  FitView();
  if (!m_strURL.IsEmpty()) Navigate(m_strURL);
  return TRUE;
}

void CDlgHtmlView::FitView() { FitHtmlPane(this, m_pView); }

void CDlgHtmlView::OnSize(UINT type, int cx, int cy) {
  CDialog::OnSize(type, cx, cy);
  FitView();
}

// Fits the view again on showing, as the earlier attempt may have found the client area too small.
void CDlgHtmlView::OnShowWindow(BOOL show, UINT status) {
  CDialog::OnShowWindow(show, status);
  if (show) FitView();
}

LRESULT CDlgHtmlView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_HTMLVIEW_NOTIFY) {
    // 4 is what the view sends from OnDocumentComplete.
    if (wParam == 4) m_bPageCompleted = 1;
    return 0;
  }
  // Unlike the popup, this pane does not fall back on its parent: without a target the command
  // gets 0.
  if (msg == WM_HTMLVIEW_DOFUN) return m_pScriptTarget ? m_pScriptTarget->SendMessage(msg, wParam, lParam) : 0;
  return CDialog::WindowProc(msg, wParam, lParam);
}

// This is the last call a window gets, so an object that owns itself can go here. Nothing may use
// the members after the delete.
void CDlgHtmlView::PostNcDestroy() {
  CDialog::PostNcDestroy();
  if (m_bAutoDelete) delete this;
}

int CDlgHtmlView::Navigate(LPCTSTR szURL, LPCTSTR szFrame) {
  if (!m_pView) return 0;
  // Cleared before loading starts, so that a set flag speaks for the new page and not the one
  // before.
  m_bPageCompleted = 0;
  m_pView->SetSilent(TRUE);
  m_pView->Navigate2(szURL, 0, szFrame);
  return 1;
}

int CDlgHtmlView::CallJScript(const CString& strFunc, const std::vector<CString>& arrParams, CString* pResult) {
  return m_pView ? m_pView->CallJScript(strFunc, arrParams, pResult) : 0;
}
