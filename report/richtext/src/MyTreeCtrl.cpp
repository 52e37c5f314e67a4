// CMyTreeCtrl: tooltips, incremental search by initials, colours and dragging.
#include <richtext/MyTreeCtrl.h>

#include <base/AppProfile.h>
#include <gdi/GdiApi.h>
#include <ui/MessageBox.h>

namespace {

const int kTipAutoPop = 30000;  // ms
const int kLevelIndent = 18;

// A [ToolTip] limit, written back with the value read.
int ToolTipLimit(LPCTSTR key, int nDefault) {
  const int value = static_cast<int>(base::GetProfileInt("ToolTip", key, nDefault));
  base::WriteProfileInt("ToolTip", key, value);
  return value;
}

}  // namespace

// Covers a control whose OnDestroy has not run. After OnDestroy both steps do nothing, because the
// drag flag is off and the pointer is null.
CMyTreeCtrl::~CMyTreeCtrl() {
  EndDrag();
  delete m_pToolTip;
}

CString CMyTreeCtrl::GetInitials(HTREEITEM hItem) const {
  return m_firstLetter.GetInitials(GetItemText(hItem));
}

// A limit of 0 or less switches that limit off. The length limit is applied first, so the rows are
// counted in the shortened text.
CString CMyTreeCtrl::MakeTipText(CString strText, int nTextLimit, int nRowLimit) {
  if (nTextLimit > 0 && strText.GetLength() > nTextLimit) strText = strText.Left(nTextLimit);
  if (nRowLimit > 0) {
    int breaks = 0;
    for (int i = 0; i < strText.GetLength(); ++i) {
      if (strText[i] != '\n') continue;
      // More than nRowLimit + 1 lines: this break starts line nRowLimit + 2.
      if (++breaks == nRowLimit + 1) {
        strText = strText.Left(i) + "\n... ...";
        break;
      }
    }
  }
  return strText;
}

// Children come first, whether or not the item is expanded, so the search also enters collapsed
// branches.
HTREEITEM CMyTreeCtrl::GetSearchNext(HTREEITEM hItem) const {
  if (HTREEITEM child = GetChildItem(hItem)) return child;
  if (HTREEITEM next = GetNextVisibleItem(hItem)) return next;
  return GetNextSiblingItem(hItem);
}

HTREEITEM CMyTreeCtrl::FindFrom(HTREEITEM hFrom) const {
  // Bounded by the item count: the order never visits an item twice, but a broken tree must not
  // hang the search.
  UINT steps = GetCount() + 1;
  // The starting item is tested too, and the letters may match anywhere in the initials, not just
  // at their head. A null start finds nothing.
  for (HTREEITEM h = hFrom; h && steps-- > 0; h = GetSearchNext(h))
    if (GetInitials(h).Find(m_strSearch) >= 0) return h;
  return nullptr;
}

// Returns TRUE only when a typed letter or digit led to an item; with FALSE the tree handles the
// key in its usual way, also after the search text was shortened or cleared.
BOOL CMyTreeCtrl::OnSearchKey(UINT nKey) {
  const bool letter = nKey >= 'A' && nKey <= 'Z';
  const bool digit = nKey >= '0' && nKey <= '9';
  if (!letter && !digit) {
    if (nKey == VK_LEFT) {
      if (!m_strSearch.IsEmpty()) m_strSearch = m_strSearch.Left(m_strSearch.GetLength() - 1);
    } else if (nKey == VK_ESCAPE) {
      SelectItem(nullptr);
      m_strSearch.Empty();
    } else {
      m_strSearch.Empty();
    }
    return FALSE;
  }
  // The virtual-key code of a letter or digit equals its upper-case character, so it can be
  // appended directly.
  const char ch = static_cast<char>(nKey);
  m_strSearch += ch;
  const HTREEITEM selected = GetSelectedItem();
  const HTREEITEM root = GetRootItem();
  // Starting at the selected item keeps the selection in place while a longer search text still
  // matches it. If nothing follows, the search wraps to the root.
  const HTREEITEM start = selected ? selected : root;
  HTREEITEM found = FindFrom(start);
  if (!found && start != root) found = FindFrom(root);
  if (!found) {
    // Nothing continues the typed initials: start over with this letter alone.
    m_strSearch = CString(&ch, 1);
    // Starts behind the selected item, so typing A twice where no initials contain "AA" moves on
    // to the next item with an A.
    const HTREEITEM after = selected ? GetSearchNext(selected) : nullptr;
    if (after) found = FindFrom(after);
    if (!found) found = FindFrom(root);
  }
  if (!found) {
    m_strSearch.Empty();
    return FALSE;
  }
  SelectItem(found);
  Expand(found, TVE_EXPAND);
  // Selecting the item that is already selected causes no repaint, yet the highlighted part has
  // changed.
  if (found == selected) Invalidate();
  return TRUE;
}

BOOL CMyTreeCtrl::PreTranslateMessage(MSG* pMsg) {
  // Keys meant for another window, such as a label's edit box, are left alone. A key used by the
  // search is consumed, so the tree's own key search does not act on it.
  if (pMsg->message == WM_KEYDOWN && pMsg->hwnd == m_hWnd && OnSearchKey(static_cast<UINT>(pMsg->wParam)))
    return TRUE;
  return CTreeCtrl::PreTranslateMessage(pMsg);
}

void CMyTreeCtrl::OnLButtonDown(UINT nFlags, CPoint pt) {
  // Cleared before the base class selects the clicked item, or the old letters would be
  // highlighted in it.
  m_strSearch.Empty();
  CTreeCtrl::OnLButtonDown(nFlags, pt);
}

void CMyTreeCtrl::UpdateToolTip(CPoint pt) {
  // The tooltip is created on the first mouse move; after a failure the pointer is null again and
  // the next move retries.
  if (!m_pToolTip) {
    m_pToolTip = new CToolTipCtrl;
    if (!m_pToolTip->Create(this)) {
      delete m_pToolTip;
      m_pToolTip = nullptr;
      return;
    }
    // One tool covers the whole tree, and its text is exchanged as the mouse reaches another item.
    m_pToolTip->AddTool(this, "");
    m_pToolTip->Activate(TRUE);
    const int width = ToolTipLimit("WidthLimit", 400);
    if (width > 0) m_pToolTip->SetMaxTipWidth(width);
    m_pToolTip->SetDelayTime(TTDT_AUTOPOP, kTipAutoPop);
  }
  UINT flags = 0;
  const HTREEITEM item = HitTest(pt, &flags);
  if (!item || !(flags & TVHT_ONITEM)) {
    m_pToolTip->Activate(FALSE);
    // Forgetting the item makes the text be built anew when the mouse returns to it.
    m_hTipItem = nullptr;
    return;
  }
  if (item != m_hTipItem) {
    // Switching off hides the tip of the previous item. The limits are read again at each change
    // of item, so new profile values apply without a restart.
    m_pToolTip->Activate(FALSE);
    const int rows = ToolTipLimit("RowLimit", 10);
    const int bytes = ToolTipLimit("TextLimit", 1600);
    m_pToolTip->UpdateTipText(MakeTipText(GetItemText(item), bytes, rows), this);
    m_hTipItem = item;
  }
  m_pToolTip->Activate(TRUE);
  if (const MSG* current = GetCurrentMessage()) {
    // RelayEvent takes a writable message while the current one is const, hence the copy.
    MSG relay = *current;
    m_pToolTip->RelayEvent(&relay);
  }
}

void CMyTreeCtrl::OnMouseMove(UINT nFlags, CPoint pt) {
  if (m_bDragging && m_pDragImage) CImageList::DragMove(pt);
  UpdateToolTip(pt);
  CTreeCtrl::OnMouseMove(nFlags, pt);
}

void CMyTreeCtrl::OnLButtonUp(UINT nFlags, CPoint pt) {
  // The drop moves nothing.
  if (m_bDragging) EndDrag();
  CTreeCtrl::OnLButtonUp(nFlags, pt);
}

// Without a drag this does nothing, so button release, destruction and a new drag can all call it.
// The flag is cleared first, so a nested call returns at once.
void CMyTreeCtrl::EndDrag() {
  if (!m_bDragging) return;
  m_bDragging = FALSE;
  m_hDragItem = nullptr;
  // The drag picture is taken off the screen before its image list is deleted. The list from
  // CreateDragImage belongs to the caller, and it may be null.
  CImageList::DragLeave(this);
  CImageList::EndDrag();
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  delete m_pDragImage;
  m_pDragImage = nullptr;
}

void CMyTreeCtrl::OnDestroy() {
  EndDrag();
  if (m_pToolTip) {
    // The tooltip goes while the tree's window still exists, and the base class comes last.
    if (m_pToolTip->m_hWnd) m_pToolTip->DestroyWindow();
    delete m_pToolTip;
    m_pToolTip = nullptr;
  }
  m_hTipItem = nullptr;
  CTreeCtrl::OnDestroy();
}

void CMyTreeCtrl::DrawMatch(HDC hdc, HTREEITEM hItem) {
  const CString initials = GetInitials(hItem);
  const int at = initials.Find(m_strSearch);
  if (at < 0) return;
  // Initials hold one byte per character; find the bytes of the matched characters.
  const CString text = GetItemText(hItem);
  // For a two-byte character followed by "ab" and a match on the second character, begin becomes 2
  // and count 1.
  int begin = 0, count = 0, chars = 0;
  for (int i = 0; i < text.GetLength(); ++chars) {
    // A byte of 0x80 or more takes the next one with it, except at the end of the text, where it
    // counts alone so that nothing is read past the end.
    const int width = (static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.GetLength()) ? 2 : 1;
    if (chars == at) begin = i;
    if (chars >= at && chars < at + m_strSearch.GetLength()) count += width;
    i += width;
  }
  CRect label;
  if (!GetItemRect(hItem, &label, TRUE)) return;
  SIZE before{0, 0};
  // The width of the text before the match gives the horizontal offset of the red characters,
  // which are drawn over the label already painted.
  GetTextExtentPoint32(hdc, text.GetString(), begin, &before);
  const COLORREF oldColor = ::SetTextColor(hdc, RGB(255, 0, 0));
  const int oldMode = SetBkMode(hdc, TRANSPARENT);
  TextOut(hdc, label.left + 2 + before.cx, label.top + 2, text.GetString() + begin, count);
  // The device context belongs to the tree's painting, so its mode and colour are restored.
  SetBkMode(hdc, oldMode);
  ::SetTextColor(hdc, oldColor);
}

LRESULT CMyTreeCtrl::OnCustomDraw(NMTVCUSTOMDRAW* pDraw) {
  switch (pDraw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      // Without this answer the control sends no item stages, and without CDRF_NOTIFYPOSTPAINT
      // below no stage after an item is painted.
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      const HTREEITEM item = reinterpret_cast<HTREEITEM>(pDraw->nmcd.dwItemSpec);
      const bool selected = (pDraw->nmcd.uItemState & CDIS_SELECTED) != 0;
      const bool hilite = (GetItemState(item, TVIS_DROPHILITED) & TVIS_DROPHILITED) != 0;
      // The item data serves as the text colour, so whoever fills the tree must store a COLORREF
      // there. Selected and drop-highlighted items keep their usual colours.
      if (!selected && !hilite) pDraw->clrText = static_cast<COLORREF>(GetItemData(item));
      return CDRF_NOTIFYPOSTPAINT;
    }
    case CDDS_ITEMPOSTPAINT: {
      const HTREEITEM item = reinterpret_cast<HTREEITEM>(pDraw->nmcd.dwItemSpec);
      // The match is drawn after the item, since the control's own text output would otherwise
      // cover it.
      if (item == GetSelectedItem() && !m_strSearch.IsEmpty()) DrawMatch(pDraw->nmcd.hdc, item);
      return CDRF_DODEFAULT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

BOOL CMyTreeCtrl::OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  // Receives the notifications the tree sends to its parent. TRUE means handled, with the answer
  // in pResult; the rest goes to the base class.
  if (msg != WM_NOTIFY || !lParam) return CTreeCtrl::OnChildNotify(msg, wParam, lParam, pResult);
  NMHDR* hdr = reinterpret_cast<NMHDR*>(lParam);
  switch (hdr->code) {
    case NM_CUSTOMDRAW:
      *pResult = OnCustomDraw(reinterpret_cast<NMTVCUSTOMDRAW*>(lParam));
      return TRUE;
    case TVN_BEGINDRAG: {
      const NMTREEVIEW* tv = reinterpret_cast<const NMTREEVIEW*>(lParam);
      const HTREEITEM item = tv->itemNew.hItem;
      if (!item) return FALSE;
      // A drag still open is closed first, or its image list would be lost when the pointer is
      // overwritten.
      EndDrag();
      SelectItem(item);
      m_pDragImage = CreateDragImage(item);
      // Without a picture the drag still runs; OnMouseMove checks the pointer before moving it.
      if (m_pDragImage) {
        m_pDragImage->BeginDrag(0, CPoint(0, 0));
        CImageList::DragEnter(this, tv->ptDrag);
      }
      m_bDragging = TRUE;
      m_hDragItem = item;
      // The capture brings the button release here even outside the window, so that EndDrag runs.
      SetCapture();
      *pResult = 0;
      return TRUE;
    }
    case NM_RDBLCLK: {
      POINT pt{0, 0};
      ::GetCursorPos(&pt);
      // The cursor position is in screen coordinates, while HitTest expects client coordinates.
      ScreenToClient(&pt);
      UINT flags = 0;
      const HTREEITEM item = HitTest(CPoint(pt), &flags);
      if (item && (flags & TVHT_ONITEM)) AfxMessageBox(GetItemText(item));
      *pResult = 0;
      return TRUE;
    }
    default:
      return CTreeCtrl::OnChildNotify(msg, wParam, lParam, pResult);
  }
}
