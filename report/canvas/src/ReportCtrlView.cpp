// CReportCtrl: page coordinates, placing the item windows, scroll bars, scrolling, timers and painting.
#include <report/ItemWindowKind.h>
#include <report/ReportCtrl.h>

#include <ui/CPaintDC.h>
#include <ui/CScrollBar.h>

#include <richedit/RichEditMessages.h>

namespace {
// SetScrollBar starts this timer with a 500 ms delay when too much empty space shows below the
// last page; OnTimer stops it on its first tick.
constexpr UINT_PTR kTimerPageUp = 1;
constexpr UINT_PTR kTimerScrollTo = 2;
// Steps in pixels for the arrows and the page areas of the bars. The wheel moves by the page step
// too.
constexpr int kLineStep = 10;
constexpr int kPageStep = 50;
}  // namespace

// ---- coordinates ----

CRect CReportCtrl::ToDisplayRect(CRect rc, CPoint ptOrg) const {
  // Item and paper rectangles are relative to their page, so the page origin places them in the
  // stack of pages and the scroll position brings them to client coordinates. An item at y 100 on
  // a page whose origin is 2020, scrolled by 1500, lands at 620.
  rc.OffsetRect(ptOrg.x - m_nScrollX, ptOrg.y - m_nScrollY);
  return rc;
}

CRect CReportCtrl::ToPrintRect(CRect rc, CPoint ptOrg) const {
  rc.OffsetRect(ptOrg.x, ptOrg.y);
  return rc;
}

CRect CReportCtrl::ToDrawRect(CRect rc, CRect rcClip) {
  // Intersects edge by edge and does not empty the result when the two lie apart: a page from 900
  // to 1900 against a client 600 high gives top 900 and bottom 600. That inverted span lies
  // outside the clip.
  return CRect(std::max(rc.left, rcClip.left), std::max(rc.top, rcClip.top), std::min(rc.right, rcClip.right),
               std::min(rc.bottom, rcClip.bottom));
}

// Pages count from 1, and the scroll position is not yet taken off. With an offset of 20 and a
// band height of 1000, page 3 starts at 2020.
CPoint CReportCtrl::GetPageOrigin(int nPage) const {
  return CPoint(m_nOffsetX, m_nOffsetY + (nPage - 1) * GetPageBandHeight());
}

void CReportCtrl::CalcTotalRect() {
  // Each page carries a border on both sides: paper of 800 by 1100 at (0, 0) with border 10 and 3
  // pages gives 820 by 3360.
  m_rcTotal.SetRect(m_rcPaper.left, m_rcPaper.top, m_rcPaper.right + 2 * m_nBorder,
                    (m_rcPaper.bottom + 2 * m_nBorder) * m_nPageCount);
}

void CReportCtrl::CalcOffsets() {
  CRect client;
  if (m_hWnd) GetClientRect(&client);
  m_nOffsetY = m_nBorder;
  // Centres the paper together with its borders, but keeps at least one border on the left: a
  // client 1000 wide with paper 800 and border 10 gives 90, a client 700 wide gives 10.
  m_nOffsetX = std::max((client.Width() - m_rcPaper.Width() - 2 * m_nBorder) / 2, m_nBorder);
}

// ---- placing the item windows ----

void CReportCtrl::RepositionCtrl(int bRedraw, int) {
  // A call made before the items have their windows, or while a layout is running, does nothing at
  // all, not even the repaint.
  if (!m_bReady || m_bLayoutBusy || !m_bItemsCreated || !m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  for (INT_PTR i = 0; i < m_arrItems.GetSize(); ++i) {
    CReportItem* item = m_arrItems[i];
    if (!item || !item->m_pWnd) continue;
    const CRect rc = ToDisplayRect(item->m_rcPos, GetPageOrigin(item->m_nPageIndex));
    // Outside design mode, ungrouped items that lie off the client are hidden. Grouped items and
    // the three image types skip this test and are placed wherever they fall.
    if (!m_bDesign && item->m_nGroupIndex < 0 && item->m_nType != itPicture && item->m_nType != itImageNote &&
        item->m_nType != itImagePos) {
      const BOOL cornerInside = client.PtInRect(rc.TopLeft()) || client.PtInRect(CPoint(rc.right, rc.top)) ||
                                client.PtInRect(CPoint(rc.left, rc.bottom)) ||
                                client.PtInRect(rc.BottomRight());
      // An item larger than the client can cover it with no corner inside, as with top -50 and
      // bottom 900 in a client 600 high, so the corner test alone would hide it.
      const BOOL spansHeight = rc.top < client.top && rc.bottom > client.bottom;
      const BOOL spansWidth = rc.left < client.left && rc.right > client.right;
      if (!cornerInside && !spansHeight && !spansWidth) {
        // A hidden window is not moved; a later call that finds it in view shows it and places it
        // afresh.
        item->m_pWnd->ShowWindow(SW_HIDE);
        continue;
      }
      item->m_pWnd->ShowWindow(SW_SHOW);
    }
    // Each window goes to the top as it is placed, so the z-order (and the dialog tab order the
    // keyboard filter walks) runs from the last item to the first.
    if (m_bDesign) {
      item->m_pWnd->SetWindowPos(nullptr, rc.left, rc.top, rc.Width(), rc.Height(), SWP_FRAMECHANGED);
    } else {
      // Only the position changes here, the window keeps its own size. Redrawing is held back for
      // each move and left to the single Invalidate after the loop.
      item->m_pWnd->SetWindowPos(nullptr, rc.left, rc.top, 0, 0, SWP_NOSIZE | SWP_NOREDRAW);
      CItemWindowOps* kind = GetItemWindowKind(item->m_nType);
      kind->AfterPlace(item->m_pWnd);
      if (item->m_nType == itEdit) kind->SetScrollSize(item->m_pWnd);
    }
  }
  if (bRedraw) Invalidate(TRUE);
}

// ---- scroll bars and scrolling ----

void CReportCtrl::SetScrollBar() {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  CalcTotalRect();
  if (client.Width() < m_rcTotal.Width()) {
    ModifyStyle(0, WS_HSCROLL, SWP_FRAMECHANGED);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
    si.nMin = 0;
    si.nMax = m_rcTotal.right + m_nBorder - m_rcTotal.left;
    si.nPage = (UINT)client.Width();
    si.nPos = m_nScrollX;
    SetScrollInfo(SB_HORZ, &si);
  } else {
    ModifyStyle(WS_HSCROLL, 0, SWP_FRAMECHANGED);
    // Everything fits, so the scroll position goes back to 0, and the item windows must follow
    // because they were placed with the old one.
    m_nScrollX = 0;
    RepositionCtrl(1);
  }
  // Showing or removing the horizontal bar changes the client height, so it is read again before
  // the vertical test.
  GetClientRect(&client);
  if (client.Height() >= m_rcTotal.Height()) {
    ModifyStyle(WS_VSCROLL, 0, SWP_FRAMECHANGED);
    m_nScrollY = 0;
    RepositionCtrl(1);
    return;
  }
  ModifyStyle(0, WS_VSCROLL, SWP_FRAMECHANGED);
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  // The range ends one border past the pages. With a total height of 2000, border 10 and a client
  // 600 high, ScrollTo stops at 2010 - 600 = 1410.
  si.nMax = m_rcTotal.Height() + m_nBorder;
  si.nPage = (UINT)client.Height();
  si.nPos = m_nScrollY;
  SetScrollInfo(SB_VERT, &si);
  // Space below the last page (the page count went down): scroll back until it is gone.
  if (client.bottom - (m_rcTotal.bottom - m_nScrollY) > 2 * m_nBorder) SetTimer(kTimerPageUp, 500, nullptr);
}

SCROLLINFO CReportCtrl::BarInfo(int nBar) {
  SCROLLINFO si{};
  si.cbSize = sizeof(si);
  GetScrollInfo(nBar, &si, SIF_ALL);
  return si;
}

void CReportCtrl::ScrollTo(int nBar, int nPos, int nExtent) {
  const SCROLLINFO si = BarInfo(nBar);
  // The lower limit is applied last, so a view larger than the range ends at nMin and not at a
  // negative position.
  nPos = std::max(std::min(nPos, si.nMax - nExtent), si.nMin);
  (nBar == SB_VERT ? m_nScrollY : m_nScrollX) = nPos;
  SetScrollPos(nBar, nPos);
  // The new position must be stored before this call, since ToDisplayRect reads it for each
  // window.
  RepositionCtrl(1);
}

void CReportCtrl::OnVScroll(UINT nCode, UINT nPos, CScrollBar* pBar) {
  if (pBar) {
    // The companion bar of an edit box: its owner is the edit box.
    CWnd* edit = pBar->GetOwner();
    if (edit && edit != this) {
      if (nCode == SB_THUMBTRACK) edit->SendMessage(EM_LINESCROLL, 0, (LPARAM)(int)nPos);
      // The bar takes its position from the line the edit box really shows, not from nPos.
      if (nCode == SB_THUMBTRACK || nCode == SB_ENDSCROLL)
        pBar->SetScrollPos((int)edit->SendMessage(EM_GETFIRSTVISIBLELINE, 0, 0));
      else
        edit->SendMessage(WM_VSCROLL, MAKEWPARAM(nCode, nPos), (LPARAM)pBar->m_hWnd);
    }
    return;
  }
  CRect client;
  GetClientRect(&client);
  const int h = client.Height();
  const SCROLLINFO si = BarInfo(SB_VERT);
  int pos = m_nScrollY;
  switch (nCode) {
    case SB_LINEUP:
    case SB_PAGEUP:
      if (pos <= si.nMin) return CWnd::OnVScroll(nCode, nPos, pBar);
      pos -= nCode == SB_LINEUP ? kLineStep : kPageStep;
      break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
      // With nMax 2010 and a client 600 high, the end is reached at 1410; from there on the items
      // are not placed again.
      if (pos + h >= si.nMax) return CWnd::OnVScroll(nCode, nPos, pBar);
      pos += nCode == SB_LINEDOWN ? kLineStep : kPageStep;
      break;
    // The scroll-to timer comes through this case as well, with m_nScrollTarget as nPos.
    case SB_THUMBTRACK:
      pos = (int)nPos;
      break;
    default:
      return CWnd::OnVScroll(nCode, nPos, pBar);
  }
  ScrollTo(SB_VERT, pos, h);
  CWnd::OnVScroll(nCode, nPos, pBar);
}

void CReportCtrl::OnHScroll(UINT nCode, UINT nPos, CScrollBar* pBar) {
  CRect client;
  GetClientRect(&client);
  // The extent is 10 less than the client, so the canvas can scroll 10 further to the right than
  // the full width would allow.
  const int w = client.Width() - 10;
  const SCROLLINFO si = BarInfo(SB_HORZ);
  int pos = m_nScrollX;
  switch (nCode) {
    case SB_LINELEFT:
      pos -= kLineStep;
      break;
    case SB_LINERIGHT:
      pos += kLineStep;
      break;
    case SB_PAGELEFT:
      if (pos <= si.nMin) return CWnd::OnHScroll(nCode, nPos, pBar);
      pos -= kPageStep;
      break;
    case SB_PAGERIGHT:
      if (w + pos >= si.nMax) return CWnd::OnHScroll(nCode, nPos, pBar);
      pos += kPageStep;
      break;
    case SB_THUMBTRACK:
      pos = (int)nPos;
      break;
    default:
      return CWnd::OnHScroll(nCode, nPos, pBar);
  }
  ScrollTo(SB_HORZ, pos, w);
  CWnd::OnHScroll(nCode, nPos, pBar);
}

BOOL CReportCtrl::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  // Only the sign of zDelta counts: 120 and 240 both move by one page step. With Ctrl held the
  // canvas does not scroll. m_bWheel is set just while this step runs.
  if (!(nFlags & MK_CONTROL)) {
    m_bWheel = 1;
    OnVScroll(zDelta > 0 ? SB_PAGEUP : SB_PAGEDOWN, 0, nullptr);
    m_bWheel = 0;
  }
  return CWnd::OnMouseWheel(nFlags, zDelta, pt);
}

void CReportCtrl::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent == kTimerPageUp) {
    // One tick is enough although a page step is only 50, because ScrollTo also caps the position
    // at the shrunken range: with nMax 2010, a client 600 high and position 4000, 3950 becomes
    // 1410 at once.
    KillTimer(kTimerPageUp);
    OnVScroll(SB_PAGEUP, 0, nullptr);
  } else if (nIDEvent == kTimerScrollTo) {
    KillTimer(kTimerScrollTo);
    OnVScroll(SB_THUMBTRACK, (UINT)m_nScrollTarget, nullptr);
  }
  CWnd::OnTimer(nIDEvent);
}

void CReportCtrl::OnSize(UINT nType, int cx, int cy) {
  CWnd::OnSize(nType, cx, cy);
  // The paper values are passed back unchanged; what is new is the client size. A zero width or
  // height, as when minimised, is ignored.
  if (cx != 0 && cy != 0) ModifyPaper(m_rcMargin, m_rcPaper, m_nPageCount, m_crPaper, m_crDesk);
}

// ---- painting ----

void CReportCtrl::SetViewMode(int nMode) {
  if (nMode == 0 || nMode == 1) m_nViewMode = nMode;
}

void CReportCtrl::SetRefLine(int bHorz, int bVert) {
  m_bRefLineHorz = bHorz;
  m_bRefLineVert = bVert;
}

void CReportCtrl::OnPaint() {
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  CDC mem;
  CBitmap bitmap;
  // Painting goes to a bitmap first and reaches the screen in one copy, which avoids flicker. If
  // the bitmap cannot be made, nothing is drawn.
  if (!mem.CreateCompatibleDC(&dc) || !bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height()))
    return;
  CBitmap* oldBitmap = mem.SelectObject(&bitmap);
  DrawBackGround(&mem);
  if (m_nViewMode == 0) {
    const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
    mem.Draw3dRect(&client, frame, frame);
  }
  dc.BitBlt(0, 0, client.Width(), client.Height(), &mem, 0, 0, SRCCOPY);
  // The bitmap must leave the memory DC before it is destroyed, as GDI does not delete a selected
  // bitmap.
  mem.SelectObject(oldBitmap);
}

void CReportCtrl::DrawBackGround(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  const BOOL framed = m_nViewMode == 0;
  CBrush deskBrush(m_crDesk);
  // In the unframed mode the outline has the desk colour, so no black edge shows around desk or
  // sheet.
  CPen outlinePen(PS_SOLID, 1, framed ? RGB(0, 0, 0) : m_crDesk);
  CPen deskPen(PS_SOLID, 1, m_crDesk);
  CBrush paperBrush(m_crPaper);
  CPen majorPen(PS_DOT, 1, RGB(255, 128, 128));
  CPen minorPen(PS_DOT, 1, RGB(128, 128, 128));

  CPen* oldPen = pDC->SelectObject(&outlinePen);
  CBrush* oldBrush = pDC->SelectObject(&deskBrush);
  CRect desk = client;
  if (framed) {
    desk.right -= 1;
    desk.bottom -= 1;
  }
  pDC->Rectangle(&desk);

  pDC->SelectObject(&paperBrush);
  for (int page = 1; page <= m_nPageCount; ++page) {
    const CRect paper = ToDisplayRect(m_rcPaper, GetPageOrigin(page));
    CRect band = paper;
    // Without frames the paper colour also fills the border around the page.
    if (!framed) band.InflateRect(m_nBorder, m_nBorder);
    pDC->SelectObject(&deskPen);
    pDC->Rectangle(ToDrawRect(band, client));

    CRect sheet = paper;
    if (framed) {
      sheet.right -= 2;
      sheet.bottom -= 2;
    }
    pDC->SelectObject(&outlinePen);
    pDC->Rectangle(ToDrawRect(sheet, client));

    if (m_bRefLineHorz) {
      // The step is cut to whole pixels: a sheet 1000 high gives 33, so the last of the 30 lines
      // lies at 957. Every fifth line, from the first on, uses the major pen.
      const int step = (int)(sheet.Height() * 0.03367003367003367);
      for (int n = 0; n < 30; ++n) {
        pDC->SelectObject(n % 5 == 0 ? &majorPen : &minorPen);
        pDC->MoveTo(sheet.left, sheet.top + n * step);
        pDC->LineTo(sheet.right, sheet.top + n * step);
      }
    }
    if (m_bRefLineVert) {
      // 21 columns need 22 lines: a sheet 800 wide gives step 38 and a last line at 798.
      const int step = sheet.Width() / 21;
      for (int n = 0; n < 22; ++n) {
        pDC->SelectObject(n % 5 == 0 ? &majorPen : &minorPen);
        pDC->MoveTo(sheet.left + n * step, sheet.top);
        pDC->LineTo(sheet.left + n * step, sheet.bottom);
      }
    }
  }
  // The pens and brushes are locals, so the DC gets its old ones back before they are destroyed.
  pDC->SelectObject(oldPen);
  pDC->SelectObject(oldBrush);
}
