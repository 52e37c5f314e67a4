// CReportCtrl: the designer's tools.
//   [SECTION] tools and new items   SetCurType, AddNewItem, the mouse (rubber band, creation drag)
//   [SECTION] changing items        MoveCtrlFocus, ModifyItem, ModifyItemIndex, ModifyPaper
//   [SECTION] reading windows back  RefreshItems, GetItemRect, GetGroupLimit
//   [SECTION] roll-back points      SaveRollBackPoint, LoadRollBackPoint
//   [SECTION] check list            CheckItem
#include <report/ItemWindowKind.h>
#include <report/ReportCtrl.h>

#include <richedit/RichEditMessages.h>
#include <ui/CClientDC.h>
#include <controls/ControlDefs.h>
#include <ui/MessageLoop.h>

#include "ReportFile.h"

#include <algorithm>
#include <new>

namespace {
constexpr int kMaxRollBack = 100;

// Normalized, so that a drag in any direction gives a proper rectangle: from (50,80) to (20,30) it
// is left 20, top 30, right 50, bottom 80.
CRect SpanOf(CPoint a, CPoint b) {
  CRect rc(a, b);
  rc.NormalizeRect();
  return rc;
}

// Sets or clears one style bit. Pass SWP_FRAMECHANGED for bits that alter the frame, or the window
// keeps its old non-client area.
void SetStyleBit(CWnd* pWnd, DWORD bit, BOOL on, UINT flags = 0) {
  pWnd->ModifyStyle(on ? 0 : bit, on ? bit : 0, flags);
}
}  // namespace

// ---- tools and new items ----

void CReportCtrl::SetCurType(ItemType nType) {
  // Type 0 is the selection tool with the arrow cursor; other types arm the creation drag that
  // OnLButtonUp finishes.
  m_nCurType = nType;
  if (m_hWnd)
    SetClassLongPtr(m_hWnd, GCL_HCURSOR, (LONG_PTR)LoadCursor(nullptr, nType ? IDC_CROSS : IDC_ARROW));
}

// Builds a record with default values, hands it to AddItem, which creates the window, and then
// places that window at rc, in client coordinates. Returns an empty text on success.
CString CReportCtrl::AddNewItem(ItemType nType, CRect rc, int, CString) {
  if (nType < 1 || nType >= kItemTypeCount) return "控件类型不对";
  auto* item = new (std::nothrow) CReportItem;
  if (!item) return "分配内存失败";
  // The count is taken before the item is added: with four items present, the new one gets tab
  // index 5 and the name "Item5".
  item->m_nTabIndex = GetItemCount() + 1;
  item->m_nType = nType;
  if (nType == itPageNumber) {
    item->m_strName = "PageIndex/PageCount";
    item->m_strText = item->m_strTextDefault = "第%d页 共%d页";
  } else {
    item->m_strName.Format("Item%d", GetItemCount() + 1);
    if (nType == itButton) item->m_strText = "复选框";
  }
  item->m_nBorderStyle = 0;
  item->m_rcPos = rc;
  const CString result = AddItem(item, 1);
  if (!result.IsEmpty()) {
    delete item;  // not taken by the list
    return result;
  }
  // The record is in the list by now and belongs to it, so it is not deleted on this path.
  if (!item->m_pWnd) return "创建失败!";
  item->m_pWnd->MoveWindow(&rc, TRUE);
  // Reads the placed window back, which turns the client rectangle into a page number and a
  // position relative to the paper.
  RefreshItems(-1, 1);
  return result;
}

void CReportCtrl::OnLButtonDown(UINT nFlags, CPoint point) {
  // Both coordinates at 0 or above mean that a press on the canvas is pending; OnLButtonUp puts
  // (-1,-1) back.
  if (m_bDesign) m_ptDown = point;
  CWnd::OnLButtonDown(nFlags, point);
}

void CReportCtrl::OnMouseMove(UINT nFlags, CPoint point) {
  if (m_bDesign) {
    // The band is an inverted frame: drawing the last one again takes it away.
    CClientDC dc(this);
    // A non-empty m_rect means that a band is on the screen at exactly that place, so it must be
    // drawn again unchanged before it gets a new value.
    if (!m_Tracker.m_rect.IsRectEmpty())
      m_Tracker.DrawTrackerRect(&m_Tracker.m_rect, AfxGetMainWnd(), &dc, this);
    if (m_ptDown.x >= 0 && m_ptDown.y >= 0) {
      m_Tracker.m_rect = SpanOf(m_ptDown, point);
      m_Tracker.DrawTrackerRect(&m_Tracker.m_rect, AfxGetMainWnd(), &dc, this);
    } else {
      m_Tracker.m_rect.SetRectEmpty();
    }
  }
  CWnd::OnMouseMove(nFlags, point);
}

void CReportCtrl::OnLButtonUp(UINT nFlags, CPoint point) {
  if (m_bDesign) {
    const BOOL pressed = m_ptDown.x >= 0 && m_ptDown.y >= 0;
    if (m_nCurType < 1) {
      // A release without a press on the canvas (the press went to an item) spans nothing.
      if (pressed) {
        // The record points to this local rectangle, which works because SendMessage returns only
        // after the host has handled it. The host must copy what it wants to keep.
        RECT band = SpanOf(m_ptDown, point);
        MSG record{m_hWnd, RM_RUBBERBAND, 0, (LPARAM)&band, 0, {0, 0}};
        if (CWnd* host = GetHost()) host->SendMessage(RM_ITEMRECORD, 0, (LPARAM)&record);
      }
    } else if (pressed && point.x > m_ptDown.x && point.y > m_ptDown.y) {
      // Saved before the item is added, so that rolling back takes the new item away.
      SaveRollBackPoint();
      AddNewItem((ItemType)m_nCurType, CRect(m_ptDown, point), -1, CString());
    }
    // The band is erased here by drawing it once more, and only then may m_rect be emptied.
    if (m_hWnd && !m_Tracker.m_rect.IsRectEmpty()) {
      CClientDC dc(this);
      m_Tracker.DrawTrackerRect(&m_Tracker.m_rect, AfxGetMainWnd(), &dc, this);
    }
    m_Tracker.m_rect.SetRectEmpty();
    m_ptDown = CPoint(-1, -1);
  }
  CWnd::OnLButtonUp(nFlags, point);
}

// ---- changing items ----

void CReportCtrl::MoveCtrlFocus(int nVirtKey, int nStep) {
  CReportItem* item = nullptr;
  if (!m_bDesign || m_nFocusID < 1 || !GetItem((UINT)m_nFocusID, item) || !item->m_pWnd) return;
  // Horizontal and vertical shift: VK_UP with a step of 5 gives {0, -5}. Other keys leave without
  // moving anything.
  int offset[2] = {0, 0};
  switch (nVirtKey) {
    case VK_LEFT:
      offset[0] = -nStep;
      break;
    case VK_UP:
      offset[1] = -nStep;
      break;
    case VK_RIGHT:
      offset[0] = nStep;
      break;
    case VK_DOWN:
      offset[1] = nStep;
      break;
    default:
      return;
  }
  CRect rc;
  item->m_pWnd->GetWindowRect(&rc);
  ScreenToClient(&rc);
  rc.OffsetRect(offset[0], offset[1]);
  item->m_pWnd->MoveWindow(&rc, TRUE);
  // A step of 0 sends no move record.
  if (offset[0] || offset[1]) {
    MSG record{m_hWnd, RM_ITEMMOVED, 0, (LPARAM)offset, 0, {0, 0}};
    SendMessage(RM_ITEMRECORD, 0, (LPARAM)&record);
  }
  RefreshItems(-1, 1);
}

// Puts pItem in the place of the record with the given ID and brings its existing window into line
// with it. A negative ID stands for the item that last had the focus. Works in design mode only
// and needs a record that already has its window.
BOOL CReportCtrl::ModifyItem(CReportItem* pItem, int nCtrlID) {
  if (!m_bDesign || !pItem) return FALSE;
  if (nCtrlID < 0) nCtrlID = m_nLastFocusID;
  if (nCtrlID <= 0 || !pItem->m_pWnd) return FALSE;
  if (!SetItem((UINT)nCtrlID, pItem)) return FALSE;
  // Stays set until the styles, the contents and the layout are all done.
  m_bModifying = 1;
  CWnd* wnd = pItem->m_pWnd;
  CItemWindowOps* kind = GetItemWindowKind(pItem->m_nType);
  SetStyleBit(wnd, WS_TABSTOP, pItem->m_bTabStop);
  SetStyleBit(wnd, WS_BORDER, pItem->m_nBorderStyle > 0, SWP_FRAMECHANGED);
  wnd->Invalidate();
  if (IsTextItemType(pItem->m_nType)) {
    SetStyleBit(wnd, ES_MULTILINE, pItem->m_bMultiLine);
    wnd->Invalidate();
    // Rich text takes precedence over plain text. If both are empty, the window keeps the text it
    // has.
    if (!pItem->m_strTextEx.IsEmpty())
      kind->SetRichText(wnd, pItem->m_strTextEx);
    else if (!pItem->m_strText.IsEmpty())
      kind->SetText(wnd, pItem->m_strText);
  } else if (pItem->m_nType == itCombo) {
    // The bits of CBS_DROPDOWNLIST (3) include that of CBS_DROPDOWN (2), so removing it clears the
    // whole combo type before the new one is set.
    wnd->ModifyStyle(CBS_DROPDOWNLIST, pItem->m_nCmbMode ? CBS_DROPDOWNLIST : CBS_DROPDOWN);
    SetStyleBit(wnd, CBS_SORT, pItem->m_bAutoSort);
    wnd->Invalidate();
  } else if (pItem->m_nType != itTable) {
    kind->ApplyRecord(wnd, *pItem);
  }
  RepositionCtrl(1);
  m_bModifying = 0;
  return TRUE;
}

BOOL CReportCtrl::ModifyItemIndex(CReportItem* pItem, int nIndex) {
  if (!pItem || nIndex < 0 || nIndex >= m_arrItems.GetSize()) return FALSE;
  m_arrItems[nIndex] = pItem;
  return TRUE;
}

BOOL CReportCtrl::ModifyPaper(CRect rcMargin, CRect rcPaper, int nCount, COLORREF crPaper, COLORREF crDesk) {
  // Every view, print and export runs over the pages; a host's count is bounded as a file's is.
  nCount = std::min(nCount, kMaxReportPages);
  const BOOL fewer = nCount < m_nPageCount;
  // In design mode the paper, margins and colours change along with the page count, which also
  // becomes the default. Otherwise only a positive page count is taken over.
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

// ---- reading windows back ----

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
      } else if (item->m_nType == itPicture || item->m_nType == itImagePos) {
        kind->GetImageFileName(item->m_pWnd, item->m_strImagePath);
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
    // The client size lacks the frame, so it is added back: 1 pixel a side for a border, 3 for a
    // thick frame. With both, a client width of 100 is recorded as 108.
    const int grow = (style & WS_BORDER ? 2 : 0) + (style & WS_THICKFRAME ? 6 : 0);
    const int left = rc.left - paper.left;
    int top = rc.top - paper.top;
    // Pages are stacked in bands of equal height. With a band of 1000 and m_nBorder at 10, a top
    // of 2040 gives page 2, a remaining top of 40 and page index 3. Adding the border counts an
    // item just above a sheet's edge to that sheet.
    const int page = band > 0 ? (top + m_nBorder) / band : 0;  // an empty paper stacks no pages
    top -= page * band;
    item->m_rcPos.SetRect(left, top, left + client.Width() + grow, top + client.Height() + grow);
    item->m_nPageIndex = page + 1;
    CItemWindowOps* kind = GetItemWindowKind(item->m_nType);
    if (IsTextItemType(item->m_nType) && bText) {
      item->m_strText = kind->GetText(wnd, m_bDesign);
      item->m_strTextEx = kind->GetRichText(wnd);
    }
    if (item->m_nType == itEdit) ShowEditScroll(wnd, item);
    if (item->m_nType == itShape) item->m_strText = kind->GetText(wnd, FALSE);
    if (item->m_nType == itButton || item->m_nType == itTable) kind->ReadBack(wnd, *item);
  }
}

CRect CReportCtrl::GetItemRect(CReportItem* pItem) {
  if (!pItem || !pItem->m_pWnd || !pItem->m_pWnd->m_hWnd) return CRect(0, 0, 0, 0);
  CWnd* wnd = pItem->m_pWnd;
  CRect rc;
  wnd->GetClientRect(&rc);
  // Maps the client area to canvas coordinates; the frame is then added with the same widths that
  // RefreshItems uses.
  wnd->MapWindowPoints(this, &rc);
  const DWORD style = wnd->GetStyle();
  if (style & WS_BORDER) rc.InflateRect(1, 1);
  if (style & WS_THICKFRAME) rc.InflateRect(3, 3);
  return rc;
}

CRect CReportCtrl::GetGroupLimit(int nPage, CRect* prc) {
  // Without prc the limit is m_rcGroup, and page numbers below 1 count as page 1.
  return ToDisplayRect(prc ? *prc : m_rcGroup, GetPageOrigin(nPage < 1 ? 1 : nPage));
}

// ---- roll-back points ----

int CReportCtrl::SaveRollBackPoint() {
  if (!m_bDesign || !m_bRollBack) return 0;
  CString text;
  if (SaveReportXMS(CString(), &text) && !text.IsEmpty()) {
    m_arrRollBack.Add(text);
    while (m_arrRollBack.GetSize() > kMaxRollBack) m_arrRollBack.RemoveAt(0);
  }
  return (int)m_arrRollBack.GetSize();
}

int CReportCtrl::LoadRollBackPoint() {
  if (m_arrRollBack.IsEmpty()) return 0;
  const INT_PTR last = m_arrRollBack.GetSize() - 1;
  // Copied, because the entry leaves the list before the report is loaded from it.
  const CString text = m_arrRollBack[last];
  m_arrRollBack.RemoveAt(last);
  LoadReportXMS(text);
  if (CWnd* host = GetHost()) host->SendMessage(RM_ROLLBACKLOADED, 0, 0);
  // The number of points left: 0 comes back both after loading the last one and when there was
  // none.
  return (int)m_arrRollBack.GetSize();
}

// ---- check list ----

int CReportCtrl::CheckItem(SCheckItemArray& list, CString strName, CString& strValue) {
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    SCheckItem& entry = list[i];
    if (entry.strItemName != strName) continue;
    ++entry.nCheckCount;
    const CString stored = entry.strItemValue;
    entry.strItemValue = strValue;
    strValue = stored;
    return entry.nCheckCount;
  }
  SCheckItem entry;
  entry.strItemName = strName;
  entry.strItemValue = strValue;
  entry.nCheckCount = 1;
  list.Add(entry);
  return 1;
}
