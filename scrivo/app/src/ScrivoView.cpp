/*
 * Lays out the client area of the report program and manages its report tabs. OnCreate builds the
 * tab container, puts the main report page in as tab 0 and attaches the splitter; size changes,
 * splitter moves and mode changes then all end in RecalcLayout, which places the windows. Lookups
 * scan the container's tab array by page pointer or examination number. Ownership differs by page:
 * the main one is a member, reference pages pass to the container, and the hidden one is deleted
 * by the view.
 */
#include "ScrivoView.h"

#include "MainFrame.h"
#include "ReportSettings.h"

#include <widgets/WidgetMessages.h>

#include <base/AppProfile.h>
#include <gdi/CDC.h>
#include <controls/DialogTemplate.h>

namespace {
const UINT kTabViewId = 9900;
}  // namespace

CScrivoView::CScrivoView() = default;

CScrivoView::~CScrivoView() {
  delete m_pAuxReport;
  m_splitter.Detach();
  // The view's window may already have taken its children with it, so each handle is tested before
  // it is destroyed.
  if (m_dlgReport.m_hWnd) m_dlgReport.DestroyWindow();
  if (m_tabView.m_hWnd) m_tabView.DestroyWindow();
  // The panel belongs to the frame's holder; only its window goes with the view.
  if (m_pTemplatePane && m_pTemplatePane->m_hWnd) m_pTemplatePane->DestroyWindow();
}

int CScrivoView::OnCreate(LPCREATESTRUCT cs) {
  if (CView::OnCreate(cs) == -1) return -1;
  CRect rc;
  GetClientRect(&rc);
  if (!m_tabView.Create(nullptr, "LemTabView", WS_CHILD | WS_VISIBLE, rc, this, kTabViewId)) return -1;
  m_tabView.m_nTabPos = 0;
  m_tabView.m_bShelf = FALSE;
  m_tabView.m_bCloseOnDblClk = TRUE;
  if (!m_dlgReport.Create(&m_tabView)) return -1;
  m_dlgReport.SetView(this);
  m_dlgReport.ShowWindow(SW_SHOW);
  CReportSettings* app = GetReportSettings();
  TabPage tab;
  tab.pWnd = &m_dlgReport;
  tab.pView = this;
  // The main page is a member of the view, so the container must not delete it. CloseReportTab
  // refuses to close it by the same flag.
  tab.bAutoDelete = FALSE;
  tab.pMenu = m_dlgReport.GetReportMenu();
  tab.strCaption =
      app && app->m_cmdInfo.bExamNo ? CString("主阅报告(ZA00000001)") : CString("    Scrivo    ");
  m_tabView.AddTab(tab, FALSE);
  if (CMainFrame* frame = dynamic_cast<CMainFrame*>(GetParent())) frame->m_pActiveView = this;
  m_splitter.Attach(this, 1, 2);
  const int weights[2] = {24, 76};
  m_splitter.SetPaneRatios(weights);
  m_splitter.m_crBar = RGB(0, 0, 255);
  int width = (int)base::GetProfileInt("RPT", "TemplateWidth", 0);
  // The width RecalcLayout stored last time; with nothing stored the value is 0 and the pane
  // starts at 400.
  const int fixed[2] = {width > 0 ? width : 400, 0};
  m_splitter.SetFixedSizes(fixed);
  m_splitter.m_nNotifyMsg = WM_SPLITTER_MOVED;
  // Last, because showing the pane runs RecalcLayout, which needs the splitter attached and its
  // sizes set.
  if (m_bPlacesTemplatePane && app && app->m_cmdInfo.bShowTemplate) ShowTemplate(TRUE);
  return 0;
}

void CScrivoView::OnSize(UINT type, int cx, int cy) {
  CView::OnSize(type, cx, cy);
  RecalcLayout();
}

BOOL CScrivoView::OnEraseBkgnd(CDC* dc) {
  CRect rc;
  GetClientRect(&rc);
  dc->FillSolidRect(&rc, RGB(207, 223, 229));
  return TRUE;
}

BOOL CScrivoView::IsTemplateShown() const {
  // Looks at the pane's own visible style, not at its ancestors, so a shown pane counts and is
  // laid out even while the frame is still hidden.
  return m_pTemplatePane && m_pTemplatePane->m_hWnd && (m_pTemplatePane->GetStyle() & WS_VISIBLE);
}

void CScrivoView::ShowTemplate(BOOL bShow) {
  if (!m_bPlacesTemplatePane) {
    if (CMainFrame* frame = dynamic_cast<CMainFrame*>(GetParent())) frame->ShowTemplatePane(bShow);
    return;
  }
  if (m_pTemplatePane && m_pTemplatePane->m_hWnd) {
    m_pTemplatePane->ShowWindow(bShow ? SW_SHOW : SW_HIDE);
  } else if (bShow) {
    // First show: the panel object comes from the frame's holder and only its window is made here.
    // The pointer is kept only once Create has succeeded, so a failed try can be repeated. Hiding
    // a pane never shown makes nothing.
    CMainFrame* frame = dynamic_cast<CMainFrame*>(GetParent());
    if (!frame) return;
    CDlgTemplate& panel = frame->m_templateHolder.Get();
    if (!panel.Create(this)) return;
    m_pTemplatePane = &panel;
    m_pTemplatePane->SetDlgCtrlID(IDD_TEMPLATE);
    m_pTemplatePane->ShowWindow(SW_SHOW);
  }
  RecalcLayout();
}

void CScrivoView::RecalcLayout() {
  if (!m_hWnd) return;
  CRect rc;
  GetClientRect(&rc);
  // The splitter must divide the area before its pane rectangles are read. With the template pane
  // hidden, the reports take the whole client area instead of the right pane.
  m_splitter.RecalcLayout(rc.left, rc.top, rc.right, rc.bottom);
  CRect pane0 = m_splitter.GetPaneRect(0), pane1 = m_splitter.GetPaneRect(1);
  CRect area = rc;
  if (IsTemplateShown()) {
    m_pTemplatePane->MoveWindow(&pane0);
    area = pane1;
  }
  // Skipped when the frame places the pane, since the splitter's left part then says nothing about
  // its width.
  if (m_bPlacesTemplatePane) base::WriteProfileInt("RPT", "TemplateWidth", pane0.Width());
  if (m_nShowMode == 1) {
    if (m_dlgReport.m_hWnd) m_dlgReport.MoveWindow(&area);
  } else if (m_tabView.m_hWnd) {
    m_tabView.MoveWindow(&area);
  }
}

// The mode is stored even before the windows exist. Otherwise the page changes parent first, then
// learns its mode, and RecalcLayout finally sizes whichever window now fills the area.
int CScrivoView::SetShowMode(int nMode) {
  m_nShowMode = nMode;
  if (m_dlgReport.m_hWnd && m_tabView.m_hWnd) {
    if (nMode == 1) {
      m_dlgReport.SetParent(this);
      m_tabView.ShowWindow(SW_HIDE);
      m_dlgReport.ShowWindow(SW_SHOW);
    } else {
      m_dlgReport.SetParent(&m_tabView);
      m_tabView.ShowWindow(SW_SHOW);
      // The container places its pages again; the main page shows only while it is the active one.
      m_dlgReport.ShowWindow(m_tabView.m_nActive <= 0 ? SW_SHOW : SW_HIDE);
      m_tabView.RecalcLayout();
      m_tabView.LayoutTabs(TRUE);
    }
  }
  m_dlgReport.SetShowMode(nMode);
  RecalcLayout();
  return nMode;
}

// Compares pointers only and never looks into pReport. pTab receives a copy, so changing it does
// not alter the container's tab.
int CScrivoView::FindReportTab(CDlgReport* pReport, TabPage* pTab) {
  if (!pReport) return -1;
  for (size_t i = 0; i < m_tabView.m_arrTabs.size(); ++i)
    if (m_tabView.m_arrTabs[i].pWnd == pReport) {
      if (pTab) *pTab = m_tabView.m_arrTabs[i];
      return (int)i;
    }
  return -1;
}

int CScrivoView::FindExamTabByKey(const CString& strKey, TabPage* pTab, int nMode) {
  if (strKey.IsEmpty()) return -1;
  for (size_t i = 0; i < m_tabView.m_arrTabs.size(); ++i) {
    CDlgReport* page = dynamic_cast<CDlgReport*>(m_tabView.m_arrTabs[i].pWnd);
    if (!page || page->GetExamNo() != strKey) continue;
    // One examination may be open in two tabs: mode 2 wants the page whose GetPrintImg is above 0,
    // other modes the one where it is 0. A page that does not fit is passed over and the search
    // goes on.
    bool fits = nMode == 2 ? page->GetPrintImg() > 0 : page->GetPrintImg() == 0;
    if (!fits) continue;
    if (pTab) *pTab = m_tabView.m_arrTabs[i];
    return (int)i;
  }
  return -1;
}

// Null means a bad index or a missing container window, but also a tab without a button, whose
// caption has still been changed.
CWnd* CScrivoView::SetTabCaption(int nIndex, const CString& strText) {
  if (!m_tabView.m_hWnd || nIndex < 0 || nIndex >= (int)m_tabView.m_arrTabs.size()) return nullptr;
  TabPage& tab = m_tabView.m_arrTabs[(size_t)nIndex];
  tab.strCaption = strText;
  if (tab.pButton && tab.pButton->m_hWnd) tab.pButton->SetWindowText(strText);
  m_tabView.LayoutTabs(TRUE);
  return tab.pButton;
}

BOOL CScrivoView::CloseReportTab(CDlgReport* pReport) {
  TabPage tab;
  int i = FindReportTab(pReport, &tab);
  if (i < 0 || !tab.bAutoDelete) return FALSE;
  return m_tabView.RemoveTab(i);
}

int CScrivoView::AddReferenceReport(TabPage* pTab) {
  CDlgReport* page = new CDlgReport;
  page->SetCanEdit(FALSE);
  if (!page->Create(&m_tabView)) {
    delete page;
    return 0;
  }
  TabPage tab;
  tab.pWnd = page;
  tab.pView = this;
  tab.bAutoDelete = TRUE;
  tab.strCaption = "参考报告(ZA00000002)";
  tab.pMenu = page->GetReportMenu();
  BOOL added = m_tabView.AddTab(tab, TRUE);
  // Until AddTab succeeds the page belongs to this method and must be deleted here; afterwards the
  // container owns it through bAutoDelete.
  if (!added) {
    delete page;
    return 0;
  }
  page->SetView(this);
  page->ShowWindow(SW_SHOW);
  if (pTab) *pTab = tab;
  return added;
}

void CScrivoView::CloseExtraTabs() {
  // Removes index 1 each time because later tabs move down: three tabs take two rounds, and tab 0
  // stays. A refused removal ends the loop instead of repeating forever.
  while (m_tabView.m_arrTabs.size() > 1 && m_tabView.RemoveTab(1)) {
  }
}

void CScrivoView::SetTip(const CString& strTip) {
  m_tabView.m_strTip = strTip;
  if (m_tabView.m_hWnd) m_tabView.Invalidate();
}

// Made at first use and then reused until the view is destroyed. A failed Create leaves the
// pointer null, so the caller must test the result and the next call tries again.
CDlgReport* CScrivoView::GetAuxReport() {
  if (m_pAuxReport) return m_pAuxReport;
  CDlgReport* page = new CDlgReport;
  page->SetCanEdit(FALSE);
  page->SetAllowHtmlStyle(FALSE);
  if (!page->Create(this, FALSE)) {
    delete page;
    return nullptr;
  }
  page->SetView(this);
  m_pAuxReport = page;
  return page;
}

// Falls back on the main page when no tab is active, the index is out of range or the active tab
// holds another kind of window, so the result is never null.
CDlgReport* CScrivoView::GetActiveReport() {
  int i = m_tabView.m_nActive;
  if (i < 0 || i >= (int)m_tabView.m_arrTabs.size()) return &m_dlgReport;
  CDlgReport* page = dynamic_cast<CDlgReport*>(m_tabView.m_arrTabs[(size_t)i].pWnd);
  return page ? page : &m_dlgReport;
}

BOOL CScrivoView::OpenExamXml(folio::XML_PARSER& xml) { return m_dlgReport.OpenExam(xml); }

LRESULT CScrivoView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SPLITTER_MOVED:
      RecalcLayout();
      return 0;
    case WM_TAB_CHANGING:
      return 0;
    case WM_TAB_CHANGED: {
      int i = (int)lParam;
      // lParam is the new tab's index, checked because it comes from a message. The frame is told
      // only when that tab holds a report page.
      if (i >= 0 && i < (int)m_tabView.m_arrTabs.size())
        if (CDlgReport* page = dynamic_cast<CDlgReport*>(m_tabView.m_arrTabs[(size_t)i].pWnd))
          if (CMainFrame* frame = dynamic_cast<CMainFrame*>(GetParent())) frame->SendActiveReport(page);
      return 0;
    }
  }
  return CView::WindowProc(msg, wParam, lParam);
}

BOOL CScrivoView::OnCommand(WPARAM wParam, LPARAM lParam) {
  // TRUE marks these commands as handled, so the base class does not act on them.
  switch (LOWORD(wParam)) {
    case ID_FILE_NEW:
    case ID_FILE_SAVE:
      return TRUE;
    case ID_FILE_OPEN:
      return TRUE;  // the fixed test file of old builds is not opened (debug leftover)
  }
  return CView::OnCommand(wParam, lParam);
}
