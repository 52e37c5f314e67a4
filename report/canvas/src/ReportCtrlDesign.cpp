// CReportCtrl: what design editing, paper changes and printing offer the canvas window so far.
#include <report/ItemWindowKind.h>
#include <report/ReportCtrl.h>

#include <cstring>

void CReportCtrl::SetCurType(ItemType nType) {
  m_nCurType = nType;
  if (m_hWnd) SetClassLongPtr(m_hWnd, GCL_HCURSOR, (LONG_PTR)LoadCursor(nullptr, nType ? IDC_CROSS : IDC_ARROW));
}

BOOL CReportCtrl::ModifyPaper(CRect rcMargin, CRect rcPaper, int nCount, COLORREF crPaper, COLORREF crDesk) {
  const BOOL fewer = nCount < m_nPageCount;
  if (m_bDesign) {
    if (nCount > 0) m_nPageCount = m_nDefaultPageCount = nCount;
    m_rcMargin = rcMargin;
    m_rcPaper = rcPaper;
    m_crDesk = crDesk;
    m_crPaper = crPaper;
  } else if (nCount > 0) {
    m_nPageCount = nCount;
  }
  CalcTotalRect();
  CalcOffsets();
  SetScrollBar();
  if (!m_bLayoutBusy) RepositionCtrl(1);
  ShowPageInfo(0);
  if (fewer && m_hWnd) SetTimer(1, 500, nullptr);
  return TRUE;
}

void CReportCtrl::MoveCtrlFocus(int nVirtKey, int nStep) {
  CReportItem* item = nullptr;
  if (!m_bDesign || m_nFocusID < 1 || !GetItem((UINT)m_nFocusID, item) || !item->m_pWnd) return;
  int offset[2] = {0, 0};
  switch (nVirtKey) {
    case VK_LEFT: offset[0] = -nStep; break;
    case VK_UP: offset[1] = -nStep; break;
    case VK_RIGHT: offset[0] = nStep; break;
    case VK_DOWN: offset[1] = nStep; break;
    default: return;
  }
  CRect rc;
  item->m_pWnd->GetWindowRect(&rc);
  ScreenToClient(&rc);
  rc.OffsetRect(offset[0], offset[1]);
  item->m_pWnd->MoveWindow(&rc, TRUE);
  if (offset[0] || offset[1]) {
    MSG record{m_hWnd, RM_ITEMMOVED, 0, (LPARAM)offset, 0, {0, 0}};
    SendMessage(RM_ITEMRECORD, 0, (LPARAM)&record);
  }
  RefreshItems(-1, 1);
}

void CReportCtrl::RefreshItems(int nGroup, int bText) {
  if (!m_hWnd) return;
  if (!m_bDesign && nGroup < 0) {
    for (INT_PTR i = 0; i < m_arrItems.GetSize(); ++i) {
      CReportItem* item = m_arrItems[i];
      if (!item || !item->m_pWnd) continue;
      CItemWindowKind* kind = GetItemWindowKind(item->m_nType);
      if (item->m_nType == itEdit || item->m_nType == itImageNote) {
        item->m_strText = kind->GetText(item->m_pWnd, TRUE);
        item->m_strTextEx = kind->GetRichText(item->m_pWnd);
      }
    }
    return;
  }
  const int band = GetPageBandHeight();
  const CRect paper = ToDisplayRect(m_rcPaper, GetPageOrigin(1));
  for (INT_PTR i = 0; i < m_arrItems.GetSize(); ++i) {
    CReportItem* item = m_arrItems[i];
    if (!item || !item->m_pWnd || (nGroup >= 0 && item->m_nGroupIndex != nGroup)) continue;
    CWnd* wnd = item->m_pWnd;
    CRect rc;
    wnd->GetWindowRect(&rc);
    ScreenToClient(&rc);
    CRect client;
    wnd->GetClientRect(&client);
    const DWORD style = wnd->GetStyle();
    const int grow = (style & WS_BORDER ? 2 : 0) + (style & WS_THICKFRAME ? 6 : 0);
    int left = rc.left - paper.left;
    int top = rc.top - paper.top;
    const int page = (top + m_nBorder) / band;
    top -= page * band;
    item->m_rcPos.SetRect(left, top, left + client.Width() + grow, top + client.Height() + grow);
    item->m_nPageIndex = page + 1;
    CItemWindowKind* kind = GetItemWindowKind(item->m_nType);
    if (IsTextItemType(item->m_nType) && bText) {
      item->m_strText = kind->GetText(wnd, m_bDesign);
      item->m_strTextEx = kind->GetRichText(wnd);
    }
    if (item->m_nType == itEdit) ShowEditScroll(wnd, item);
    if (item->m_nType == itShape) item->m_strText = kind->GetText(wnd, FALSE);
  }
}

// Roll-back points need the attribute-form saver; until it exists no point can be saved.
int CReportCtrl::SaveRollBackPoint() {
  if (!m_bDesign || !m_bRollBack) return 0;
  return (int)m_arrRollBack.GetSize();
}

void CReportCtrl::PaserComputeItems(CReportItemArray& list) { m_arrComputeItems.Copy(list); }

// Formulas are evaluated by the rich text item; nothing to do without it.
void CReportCtrl::DoComputeItems(CReportItem*) {}

void CReportCtrl::ShowPageInfo(int) {}

LRESULT CReportCtrl::OnChildSize(WPARAM, LPARAM) { return 0; }

LRESULT CReportCtrl::OnShowImage(WPARAM, LPARAM) { return 0; }

BOOL CReportCtrl::GetDefaultFontByID(int nID, CHARFORMAT& cf) {
  if (nID < 0 || nID >= m_arrDefaultFonts.GetSize()) return FALSE;
  cf = m_arrDefaultFonts[nID];
  return TRUE;
}

// Printing is not in the library yet; it is refused while a load runs in any case.
int CReportCtrl::PrintDoc(int, void*, void*) { return 0; }
