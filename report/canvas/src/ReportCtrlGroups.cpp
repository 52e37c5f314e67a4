// CReportCtrl: group lines. The items of a group flow in lines inside the group rectangle of each
// page; a text item that grows pushes the lines below it down and onto the next pages, and the
// page count follows.
//   [SECTION] order and blocks   OrderGroupItems
//   [SECTION] line layout        GetNextLineRect, MoveGroupLine
//   [SECTION] size requests      OnNotify (EN_REQUESTRESIZE), OnChildSize, SetImgGroupLine
//   [SECTION] page count         IsLastShowGroupLine, RefreshPageCount
#include <report/ItemWindowKind.h>
#include <report/ReportCtrl.h>

#include <richedit/RichEditMessages.h>
#include <richtext/SavedSelection.h>

#include <algorithm>
#include <cstdlib>

namespace {
constexpr UINT_PTR kTimerScrollTo = 2;
constexpr int kMinBlockRoom = 20;

BOOL IsImageKind(const CReportItem* p) { return p->m_nType == itPicture || p->m_nType == itImagePos; }

CItemWindowKind* KindOf(const CReportItem* p) { return GetItemWindowKind(p->m_nType); }

BOOL Shown(const CReportItem* p) { return p->m_pWnd && KindOf(p)->IsItemVisible(p->m_pWnd); }
}  // namespace

// ---- order and blocks ----

void CReportCtrl::OrderGroupItems() {
  for (CReportItemArray& list : m_arrGroupItems) {
    const INT_PTR count = list.GetSize();
    if (count < 2) continue;
    for (INT_PTR k = 0; k < count; ++k) {
      for (INT_PTR j = k + 1; j < count; ++j) {
        const CReportItem* p = list[k];
        const CReportItem* r = list[j];
        if (r->m_nGroupLine < p->m_nGroupLine ||
            (r->m_nGroupLine == p->m_nGroupLine && r->m_nTabIndex < p->m_nTabIndex)) {
          list[j] = list[k];
          list[k] = const_cast<CReportItem*>(r);
        }
      }
    }
    int block = 0;
    int lastLine = -1;
    for (INT_PTR i = 0; i < count;) {
      CReportItem* label = list[i];
      if (label->m_nType != itLabel || label->m_nGroupMinHeight <= 0 || label->m_nGroupLine == lastLine) {
        ++i;
        continue;
      }
      label->m_nBlock = ++block;
      lastLine = label->m_nGroupLine;
      INT_PTR j = i + 1;
      for (; j < count && (list[j]->m_nGroupLine == lastLine || list[j]->m_nGroupLine == lastLine + 1); ++j)
        list[j]->m_nBlock = block;
      i = j;
    }
  }
}

// ---- line layout ----

CRect CReportCtrl::GetNextLineRect(CReportItemArray& prevLine, CReportItemArray& curLine, int& nPage,
                                   int& nTop, int& nSpace) {
  int block = -1;
  int need = 0;
  for (INT_PTR i = 0; i < curLine.GetSize(); ++i) {
    CReportItem* p = curLine[i];
    if (IsImageKind(p) && !Shown(p)) continue;
    if (p->m_nBlock > 0) block = p->m_nBlock;
    need = std::max(need, GetItemRect(p).Height() + p->m_nOverflow);
  }
  nPage = -1;
  int lowest = -65535;
  int carried = 0;
  for (INT_PTR i = 0; i < prevLine.GetSize(); ++i) {
    CReportItem* p = prevLine[i];
    const CRect rc = GetItemRect(p);
    int bottom = rc.bottom;
    if (p->m_nType != itLabel && p->m_nGroupMinHeight > 0 && rc.Height() < p->m_nGroupMinHeight)
      bottom = rc.top + p->m_nGroupMinHeight;
    if (IsImageKind(p) && !Shown(p)) bottom = rc.top;
    if (bottom > lowest) {
      lowest = bottom;
      nPage = p->m_nPageIndex;
      // The page before a moved block counts only while this bottom still lies in that page's
      // group: once the block sits on the next page, the line goes on below it there, or it
      // would start at that page's group top, over the block.
      if (p->m_nBreakPage > 0 && (block <= 0 || p->m_nBlock <= 0 || p->m_nBlock == block)) {
        const CRect broken = GetGroupLimit(p->m_nBreakPage, nullptr);
        if (bottom >= broken.top && bottom <= broken.bottom) nPage = p->m_nBreakPage;
      }
    }
    carried = std::max(carried, p->m_nOverflow);
  }
  nTop = lowest + m_nGroupBorder;
  if (nPage <= 0) return CRect(0, 0, 0, 0);
  const CRect limit = GetGroupLimit(nPage, nullptr);
  nSpace = std::max(limit.bottom - nTop, 0);
  CRect line = limit;
  if (limit.bottom - nTop < need) {
    ++nPage;
    line = GetGroupLimit(nPage, nullptr);
  } else {
    line.top = nTop;
  }
  return CRect(line.left, line.top + carried, line.right, line.bottom);
}

void CReportCtrl::MoveGroupLine(CReportItem* pItem, int bGrow, int, int* pPageCount, int nMinPages) {
  if (!pItem) return;
  // Moving and sizing the windows below makes them report their sizes; none of that may start
  // another layout while this one runs.
  m_bLayoutBusy = 1;
  CReportItem* ref = pItem;
  int maxPage = nMinPages;
  CReportItemArray rest;
  if (GetGroupItem(pItem->m_nGroupIndex, rest)) {
    if (!m_bDesign) {
      for (INT_PTR i = rest.GetSize() - 1; i >= 0; --i)
        if (rest[i]->m_nType == itPicture && !(rest[i]->m_pWnd && KindOf(rest[i])->HasImage(rest[i]->m_pWnd)))
          rest.RemoveAt(i);
    }
    CReportItemArray prevLine, curLine;
    BOOL blockSeen = FALSE;
    while (!rest.IsEmpty()) {
      while (!rest.IsEmpty() && rest[0]->m_nGroupLine <= ref->m_nGroupLine) {
        if (rest[0]->m_nGroupLine == ref->m_nGroupLine) prevLine.Add(rest[0]);
        rest.RemoveAt(0);
      }
      curLine.RemoveAll();
      if (rest.IsEmpty()) break;
      const int line = rest[0]->m_nGroupLine;
      while (!rest.IsEmpty() && rest[0]->m_nGroupLine == line) {
        ref = rest[0];
        curLine.Add(ref);
        rest.RemoveAt(0);
      }
      int page = 0, top = 0, space = 0;
      CRect rect = GetNextLineRect(prevLine, curLine, page, top, space);
      if (page <= 0) {
        // Nothing above this line to place it under (the first line of the group is a picture
        // without an image): the line stays where it is and the next one follows it.
        prevLine.Copy(curLine);
        continue;
      }
      maxPage = std::max(maxPage, page);
      // A lone block label above the line goes along with the block, once per line.
      BOOL labelCarried = FALSE;
      for (INT_PTR i = 0; i < curLine.GetSize(); ++i) {
        CReportItem* p = curLine[i];
        CWnd* wnd = p->m_pWnd;
        if (!wnd) continue;
        const CRect rc = GetItemRect(p);
        const int h = rc.Height();
        int room = kMinBlockRoom;
        if (p->m_nType != itLabel && p->m_nGroupMinHeight > kMinBlockRoom) room = p->m_nGroupMinHeight;
        if (IsTextItemType(p->m_nType) && space >= room) {
          int y0 = top, y1;
          if (bGrow) {
            if (space < h) {
              y1 = top + space;
              p->m_nOverflow += h - space;
            } else {
              y1 = top + h;
            }
            // The line may have moved onto the next page; the lines after it take their page
            // from here before the windows are read back.
            p->m_nPageIndex = page;
          } else if (space >= h + p->m_nOverflow) {
            y1 = top + h + p->m_nOverflow;
            p->m_nPageIndex = page;
            p->m_nOverflow = 0;
          } else {
            y1 = top + space;
            p->m_nOverflow = p->m_nPageIndex == page ? std::max(p->m_nOverflow + top - rc.top, 0) : h - space;
            p->m_nPageIndex = page;
          }
          wnd->SetWindowPos(nullptr, rc.left, y0, rc.Width(), y1 - y0, SWP_FRAMECHANGED);
        } else {
          if (room > kMinBlockRoom) {
            const BOOL blockFirst = !blockSeen;
            if (blockFirst) {
              for (INT_PTR k = 0; k < rest.GetSize(); ++k) rest[k]->m_nBreakPage = 0;
              blockSeen = TRUE;
            }
            CReportItem* label = prevLine.GetSize() == 1 ? prevLine[0] : nullptr;
            if (!labelCarried && label && label->m_nType == itLabel && label->m_nGroupMinHeight > 0 &&
                label->m_pWnd) {
              const CRect lrc = GetItemRect(label);
              label->m_pWnd->SetWindowPos(nullptr, lrc.left, rect.top, lrc.Width(), lrc.Height(),
                                          SWP_FRAMECHANGED);
              label->m_nPageIndex = page;
              if (blockFirst) label->m_nBreakPage = page - 1;
              rect.top += lrc.Height() + m_nGroupBorder;
              labelCarried = TRUE;
            }
            if (p->m_nType != itLabel && blockFirst) p->m_nBreakPage = page - 1;
          }
          wnd->SetWindowPos(nullptr, rc.left, rect.top, rc.Width(), h + p->m_nOverflow, SWP_FRAMECHANGED);
          p->m_nOverflow = 0;
          p->m_nPageIndex = page;
        }
        if (p->m_nType == itEdit) KindOf(p)->SetScrollSize(wnd);
      }
      prevLine.Copy(curLine);
    }
  }
  RefreshItems(ref->m_nGroupIndex, 0);
  RefreshPageCount(maxPage);
  m_bLayoutBusy = 0;
  if (m_hWnd) Invalidate();
  if (pPageCount) *pPageCount = m_nPageCount;
}

// ---- size requests ----

BOOL CReportCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (m_bBusy || !m_bReady || !m_bItemsCreated || m_bLayoutBusy) {
    if (pResult) *pResult = 0;
    return TRUE;
  }
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  CReportItem* item = nullptr;
  if (!header || header->code != EN_REQUESTRESIZE || !GetItem((UINT)header->idFrom, item))
    return CWnd::OnNotify(wParam, lParam, pResult);
  CRect rq = reinterpret_cast<const REQRESIZE*>(lParam)->rc;
  const int page = item->m_nPageIndex;
  int target = page;
  CWnd* wnd = item->m_pWnd;
  if (!wnd) return CWnd::OnNotify(wParam, lParam, pResult);
  m_bLayoutBusy = 1;
  if (item->m_nGroupMinHeight > 0 && rq.Height() < item->m_nGroupMinHeight)
    rq.bottom = rq.top + item->m_nGroupMinHeight;
  CRect cur;
  wnd->GetClientRect(&cur);
  wnd->MapWindowPoints(this, &cur);
  // Requests within 2 pixels of the present height end the back and forth of requests.
  if (std::abs(rq.bottom - cur.bottom) <= 2) {
    m_bLayoutBusy = 0;
    return CWnd::OnNotify(wParam, lParam, pResult);
  }
  const BOOL grow = cur.Height() < rq.Height();
  if (item->m_nGroupMaxBottom > 0 && KindOf(item)->GetFontSizeAuto(wnd)) {
    CRect most(m_rcGroup.left, m_rcGroup.top, m_rcGroup.right, item->m_nGroupMaxBottom);
    const CRect limit = GetGroupLimit(page, &most);
    if (limit.bottom < rq.bottom) {
      rq.bottom = limit.bottom;
      SavedSelection keep(*wnd);
      CHARRANGE all{0, -1};
      wnd->SendMessage(EM_EXSETSEL, 0, (LPARAM)&all);
      CHARFORMAT2 cf{};
      cf.cbSize = sizeof cf;
      cf.dwMask = CFM_SIZE;
      wnd->SendMessage(EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
      const LONG smaller = (LONG)(cf.yHeight * 0.9);
      if (smaller > 0) {
        m_bLayoutBusy = 0;
        cf.dwMask = CFM_SIZE;
        cf.yHeight = smaller;
        wnd->SendMessage(EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
        keep.Restore();
        // The window does not ask again from inside its own request; let it ask once this ends.
        wnd->PostMessage(EM_REQUESTRESIZE, 0, 0);
        return CWnd::OnNotify(wParam, lParam, pResult);
      }
    }
  }
  const CRect limit = GetGroupLimit(page, nullptr);
  if (limit.bottom < rq.bottom) {
    item->m_nOverflow = rq.bottom - limit.bottom;
    target = page + 1;
    rq.bottom = limit.bottom;
  } else {
    item->m_nOverflow = 0;
  }
  wnd->SetWindowPos(nullptr, rq.left, rq.top, rq.Width(), rq.Height(), SWP_FRAMECHANGED);
  CRect client;
  GetClientRect(&client);
  if (rq.bottom > client.bottom) {
    m_nScrollTarget = rq.bottom + m_nScrollY - client.bottom;
    SetTimer(kTimerScrollTo, 10, nullptr);
  }
  MoveGroupLine(item, grow, page, nullptr, target);
  return CWnd::OnNotify(wParam, lParam, pResult);
}

LRESULT CReportCtrl::OnChildSize(WPARAM nID, LPARAM) {
  if (m_bDesign) {
    if (!m_bItemsCreated || !m_hWnd) return 0;
    RefreshItems(-1, 1);
    if (!m_bModifying && m_bReady && !m_bBusy) {
      if (CWnd* host = GetHost()) host->SendMessage(RM_HOSTFOCUS, nID, 0);
    }
    return 0;
  }
  CReportItem* item = nullptr;
  // Sizes the layout itself sets are not requests.
  if (m_bItemsCreated && !m_bLayoutBusy && GetItem((UINT)nID, item) && item->m_nGroupIndex >= 0)
    MoveGroupLine(item, 0, item->m_nPageIndex, nullptr, item->m_nPageIndex);
  return 0;
}

// A picture of a group was shown or hidden; the host relays the group itself (SetImgGroupLine).
void CReportCtrl::SetImgGroupLine(CReportItem* pItem, int* pPageCount) {
  if (!pItem || pItem->m_nGroupIndex < 0 || pItem->m_nGroupLine <= 0) return;
  CReportItemArray list;
  if (!GetGroupItem(pItem->m_nGroupIndex, list)) return;
  CReportItem* taken = nullptr;
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    CReportItem* p = list[i];
    if (p->m_nGroupLine == 0) {
      taken = p;
      break;
    }
    if (p->m_nGroupLine < pItem->m_nGroupLine && (!taken || p->m_nGroupLine > taken->m_nGroupLine)) taken = p;
  }
  if (taken) MoveGroupLine(taken, 0, taken->m_nPageIndex, pPageCount, 0);
}

// ---- page count ----

BOOL CReportCtrl::IsLastShowGroupLine(CReportItem* pItem) {
  CReportItemArray list;
  if (!pItem || pItem->m_nGroupIndex < 0 || !GetGroupItem(pItem->m_nGroupIndex, list)) return TRUE;
  for (INT_PTR i = list.GetSize() - 1; i >= 0; --i) {
    CReportItem* p = list[i];
    if (p->m_nGroupLine <= pItem->m_nGroupLine) continue;
    if (p->m_nType == itLabel || p->m_nType == itEdit || IsImageKind(p)) {
      if (Shown(p)) return FALSE;
      continue;
    }
    return FALSE;
  }
  return TRUE;
}

void CReportCtrl::RefreshPageCount(int nMinPages) {
  int pages = nMinPages;
  CRect bounds = m_rcGroup;
  bounds.InflateRect(1, 1);
  // Every entry counts, the last line of a group too: a last line that runs onto a new page must
  // get that page, or its text would be neither shown nor printed.
  for (const CReportItemArray& list : m_arrGroupItems) {
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
      const CReportItem* p = list[i];
      if (IsImageKind(p) && !m_bDesign && !(p->m_pWnd && KindOf(p)->HasImage(p->m_pWnd))) continue;
      if (bounds.PtInRect(p->m_rcPos.TopLeft()) && bounds.PtInRect(p->m_rcPos.BottomRight()))
        pages = std::max(pages, p->m_nOverflow > 0 ? p->m_nPageIndex + 1 : p->m_nPageIndex);
    }
  }
  const CReportItemArray& pictures = m_arrTypeItems[itPicture];
  for (INT_PTR i = 0; i < pictures.GetSize(); ++i) {
    const CReportItem* p = pictures[i];
    if (p->m_strName.Left(3) == "img" && Shown(p)) pages = std::max(pages, p->m_nPageIndex);
  }
  if (pages == m_nPageCount || pages < m_nDefaultPageCount || pages > m_nMaxPageCount) return;
  if (pages > m_nPageCount) {
    // The items the new last page repeats (header items) carry the texts of the old last page.
    CReportItemArray newLast, oldLast;
    GetPageItem(pages, newLast);
    GetPageItem(m_nPageCount, oldLast);
    for (INT_PTR i = 0; i < newLast.GetSize(); ++i) {
      CReportItem* q = newLast[i];
      CReportItem* from = GetItem(q->m_nType, q->m_strName, oldLast);
      if (!from) continue;
      if (IsTextItemType(from->m_nType) && from->m_pWnd)
        from->m_strText = KindOf(from)->GetText(from->m_pWnd, TRUE);
      q->m_strText = from->m_strText;
      q->m_strTextEx = from->m_strTextEx;
      if (IsTextItemType(q->m_nType) && q->m_pWnd) KindOf(q)->SetText(q->m_pWnd, q->m_strText);
    }
  }
  ModifyPaper(m_rcMargin, m_rcPaper, pages, m_crPaper, m_crDesk);
}
