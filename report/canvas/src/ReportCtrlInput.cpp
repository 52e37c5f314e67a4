// CReportCtrl: window life, the keyboard and message filter, focus relays, messages from the item
// windows, the edit boxes' companion scroll bars and the message pump of long operations.
#include <report/ItemWindowKind.h>
#include <report/ReportCtrl.h>

#include <base/Clock.h>
#include <gdi/CFont.h>
#include <richedit/RichEditMessages.h>
#include <stratum/CDicomWnd.h>
#include <ui/CScrollBar.h>

#include <algorithm>
#include <cstdlib>

namespace {
// Routes what happens in the item windows to the host and to the report's own layout and
// computing. Messages pass PreTranslateMessage first, where the host may take them; reports from
// the item windows arrive in WindowProc and go on to the OnChild handlers. Those handlers keep
// m_nFocusID up to date, and the design-mode keys act on the item it names.
constexpr DWORD kPumpLimitMs = 500;

// Height of an edit box's font and its formatting rectangle, as the overflow test measures them.
int EditFontHeight(CWnd* pEdit) {
  CFont* font = pEdit->GetFont();
  LOGFONT lf{};
  // lfHeight is negative when it gives a character height, so -16 and 16 both count as 16; without
  // a font the result is 0.
  return font && font->GetLogFont(&lf) ? std::abs((int)lf.lfHeight) : 0;
}

CRect EditFormatRect(CWnd* pEdit) {
  CRect format;
  pEdit->SendMessage(EM_GETRECT, 0, (LPARAM)&format);
  return format;
}

int VisibleLines(CWnd* pEdit) {
  const int fontHeight = EditFontHeight(pEdit);
  // Counts whole lines only: a rectangle 100 high with font height 16 gives 6. The test for 0 also
  // prevents a division by zero.
  return fontHeight > 0 ? EditFormatRect(pEdit).Height() / fontHeight : 0;
}

// A MSG-shaped record from an item window, or NULL.
const MSG* RecordOf(LPARAM lParam) { return reinterpret_cast<const MSG*>(lParam); }
}  // namespace

CWnd* CReportCtrl::GetHost() const { return GetOwner(); }

LRESULT CReportCtrl::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case RM_ITEMFOCUS:
      return OnChildFocus(wParam, lParam);
    case RM_ITEMKILLFOCUS:
      return OnChildKillFocus(wParam, lParam);
    case RM_ITEMSIZE:
      return OnChildSize(wParam, lParam);
    case RM_ITEMRECORD:
      return OnChildMessage(wParam, lParam);
    case RM_SHOWIMAGE:
      return OnShowImage(wParam, lParam);
    case CDicomWnd::WM_DICOMWND_OVERLAY_CHANGED:
      // Marks drawn on a picture change the report: its owner hears of it.
      if (CWnd* parent = GetParent()) return parent->SendMessage(msg, wParam, lParam);
      return 0;
    default:
      return CWnd::WindowProc(msg, wParam, lParam);
  }
}

// ---- window life ----

int CReportCtrl::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  CalcOffsets();
  SetScrollBar();
  CreateItems(-1);
  // Set only after CreateItems, because OnNotify and OnChildSize test it: sizes the windows report
  // while being created start no group layout.
  m_bItemsCreated = 1;
  RepositionCtrl(1);
  return 0;
}

void CReportCtrl::OnDestroy() {
  CWnd::OnDestroy();
  RemoveAllItem();
  if (m_pSharedWnd) {
    m_pSharedWnd->DestroyWindow();
    m_pSharedWnd = nullptr;
  }
}

// ---- keyboard and message filter ----

BOOL CReportCtrl::PreTranslateMessage(MSG* pMsg) {
  if (!pMsg) return FALSE;
  if (m_bReady || !m_bBusy) {
    CWnd* host = GetHost();
    // A nonzero answer from the host ends the handling here, before shortcuts, Tab or design keys
    // are looked at.
    if (host && host->SendMessage(RM_ITEMRECORD, (WPARAM)m_nFocusID, (LPARAM)pMsg)) return TRUE;
  }
  if (m_bDesign &&
      (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_LBUTTONDOWN || pMsg->message == WM_LBUTTONUP)) {
    if (pMsg->hwnd == m_hWnd) {
      CReportItem* focused = nullptr;
      if (m_nFocusID >= 0 && GetItem((UINT)m_nFocusID, focused) && focused->m_pWnd &&
          (focused->m_nType == itShape || focused->m_nType == itPicture || focused->m_nType == itCombo ||
           focused->m_nType == itImagePos))
        GetItemWindowKind(focused->m_nType)->EndDrag(focused->m_pWnd);
    } else if (pMsg->message == WM_LBUTTONDOWN) {
      // A press on another window than the control itself, such as an item, is recorded before
      // that window receives it, so the point precedes whatever the press changes.
      SaveRollBackPoint();
    }
  }
  if (pMsg->message == WM_KEYDOWN) {
    // The code is cleared in the message itself, so neither the tests below nor the base class see
    // Escape.
    if (pMsg->wParam == VK_ESCAPE) pMsg->wParam = 0;
    if (pMsg->wParam == VK_SHIFT) s_bShift = TRUE;
    s_bCtrl = GetKeyState(VK_CONTROL) < 0;
    if (pMsg->wParam == VK_TAB) {
      // The windows sit in reverse z-order (RepositionCtrl), so "previous" walks the tab order forwards.
      if (CWnd* next = GetNextDlgTabItem(CWnd::GetFocus(), !s_bShift)) next->SetFocus();
    }
    if (m_nFastKey != 0 && pMsg->wParam == m_nFastKey && s_bCtrl) {
      PrintDoc(0, nullptr, nullptr);
      pMsg->wParam = 0;
      SetFocus();
    }
    if (m_bDesign && m_nCurType == 0) {
      // Read after the clearings above, so a fast key that has already printed cannot also delete
      // or move an item.
      const UINT key = (UINT)pMsg->wParam;
      if (key == VK_DELETE) {
        SaveRollBackPoint();
        RemoveItem((UINT)m_nFocusID);
        return TRUE;
      }
      if (key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN) {
        SaveRollBackPoint();
        MoveCtrlFocus((int)key, s_bShift ? 5 : 1);
        // Sent to this control itself, so OnChildFocus runs and, once the control is ready, the
        // host hears about the item after its move.
        SendMessage(RM_ITEMFOCUS, (WPARAM)m_nFocusID, 0);
        return TRUE;
      }
    }
  } else if (pMsg->message == WM_KEYUP && pMsg->wParam == VK_SHIFT) {
    s_bShift = FALSE;
  }
  return CWnd::PreTranslateMessage(pMsg);
}

// ---- focus ----

void CReportCtrl::OnSetFocus(CWnd* pOldWnd) {
  CWnd::OnSetFocus(pOldWnd);
  // Focus does not stay on the control when the first item has a window; it is passed on to that
  // window.
  if (!m_arrItems.IsEmpty() && m_arrItems[0] && m_arrItems[0]->m_pWnd) m_arrItems[0]->m_pWnd->SetFocus();
}

LRESULT CReportCtrl::OnChildFocus(WPARAM nID, LPARAM lParam) {
  // OnChildKillFocus resets only m_nFocusID, so m_nLastFocusID still names the item after focus
  // has left it.
  m_nFocusID = m_nLastFocusID = (int)nID;
  CReportItem* item = nullptr;
  if (m_bDesign && GetItem((UINT)nID, item) && item->m_pWnd) {
    if (m_nCurType > 0) {
      item->m_pWnd->ModifyStyle(0, WS_THICKFRAME, SWP_FRAMECHANGED);
      item->m_pWnd->Invalidate();
    }
    if (item->m_nType != itTable) GetItemWindowKind(item->m_nType)->SetDesign(item->m_pWnd, m_nCurType == 0);
  }
  if (m_bReady) {
    if (CWnd* host = GetHost()) host->SendMessage(RM_HOSTFOCUS, nID, lParam);
  }
  return 0;
}

LRESULT CReportCtrl::OnChildKillFocus(WPARAM nID, LPARAM) {
  m_nFocusID = -1;
  CReportItem* item = nullptr;
  if (GetItem((UINT)nID, item)) {
    if (m_bDesign && item->m_pWnd) {
      item->m_pWnd->ModifyStyle(WS_THICKFRAME, 0, SWP_FRAMECHANGED);
      item->m_pWnd->Invalidate();
    }
    // Computing waits until the item loses focus, and runs in design mode too.
    DoComputeItems(item);
  }
  return 0;
}

LRESULT CReportCtrl::OnChildMessage(WPARAM wParam, LPARAM lParam) {
  if (CWnd* host = GetHost()) host->SendMessage(RM_ITEMRECORD, wParam, lParam);
  const MSG* record = RecordOf(lParam);
  // The host gets the record before the items are refreshed; a null record is relayed as well but
  // refreshes nothing.
  if (record && record->message == RM_ITEMMOVED) RefreshItems(-1, 1);
  return 0;
}

// ---- edit boxes' companion scroll bars ----

void CReportCtrl::ShowEditScroll(CWnd* pEdit, CReportItem* pItem) {
  if (!pEdit || !pItem || !pEdit->m_hWnd) return;
  CItemWindowOps* kind = GetItemWindowKind(pItem->m_nType);
  CWnd** slot = kind ? kind->EditScrollBar(pEdit) : nullptr;
  if (!slot) return;

  const int firstVisible = (int)pEdit->SendMessage(EM_GETFIRSTVISIBLELINE, 0, 0);
  const int lineCount = (int)pEdit->SendMessage(EM_GETLINECOUNT, 0, 0);
  int visibleLines = -1;
  // A box already scrolled past its first line overflows by definition, so the measuring below is
  // skipped and visibleLines stays -1 until the bar is filled.
  BOOL overflow = firstVisible >= 1;
  if (!overflow && lineCount >= 2 && pEdit->GetWindowTextLength() > 0) {
    const int fontHeight = EditFontHeight(pEdit);
    const CRect format = EditFormatRect(pEdit);
    // Edit boxes are rich edits, which take a POINT to fill rather than packing the answer.
    POINT last = {0, 0};
    pEdit->SendMessage(EM_POSFROMCHAR, (WPARAM)&last, (LPARAM)(pEdit->GetWindowTextLength() - 1));
    const int lastTop = (int)last.y;
    // Tests the bottom of the last character's line with 2 pixels of tolerance. With font height
    // 16 and format.bottom 100, a last line at 84 ends at 100 and fits; one at 87 ends at 103 and
    // overflows.
    overflow = lastTop + fontHeight > format.bottom + 2;
    visibleLines = VisibleLines(pEdit);
  }

  if (overflow && !*slot) {
    auto* bar = new CScrollBar;
    CRect rc;
    pEdit->GetClientRect(&rc);
    pEdit->MapWindowPoints(this, &rc);
    // Places the bar in a strip 5 pixels wide just right of the edit's client area: an area from
    // 10 to 210 gives a bar from 210 to 215.
    rc.left = rc.right;
    rc.right = rc.left + 5;
    if (bar->Create(WS_CHILD | SBS_VERT | SBS_LEFTALIGN, rc, this, 9200 + (UINT)m_nIDCount++)) {
      bar->SetOwner(pEdit);
      *slot = bar;
    } else {
      // The slot stays null after a failed Create, so the next overflow tries again.
      delete bar;
    }
  }
  auto* bar = dynamic_cast<CScrollBar*>(*slot);
  // Also the way out when the text fits and no bar was ever made.
  if (!bar) return;
  if (overflow) {
    bar->ShowWindow(SW_SHOW);
    kind->SetScrollSize(pEdit);
    if (visibleLines < 0) visibleLines = VisibleLines(pEdit);
    SCROLLINFO si{};
    si.cbSize = sizeof(si);
    si.fMask = SIF_ALL;
    si.nMin = 0;
    si.nMax = lineCount;
    si.nPage = (UINT)std::max(visibleLines, 0);
    si.nPos = firstVisible;
    bar->SetScrollInfo(&si);
  }
  bar->ShowWindow(overflow ? SW_SHOW : SW_HIDE);
}

// ---- message pump ----

int CReportCtrl::CheckMessageQueue() {
  const ULONGLONG start = GetTickCount64();
  MSG msg;
  while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // PM_REMOVE has already taken WM_QUIT off the queue, so the 0 tells the caller that the
    // application is ending.
    if (msg.message == WM_QUIT) return 0;
    TranslateMessage(&msg);
    DispatchMessage(&msg);
    // Checked after each dispatch, so at least one waiting message is handled and a slow handler
    // can exceed the limit; the remaining messages stay queued for the next call.
    if (GetTickCount64() - start > kPumpLimitMs) break;
  }
  return 1;
}
