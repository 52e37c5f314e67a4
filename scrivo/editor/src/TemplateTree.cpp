/*
 * Adds type-ahead search, item tips and a drag image to a tree control. Typed letters and digits
 * collect in m_strTyped, and the selection moves to a visible item whose input code contains them.
 * Custom drawing then paints the matching part of the selected label in red, after mapping code
 * positions back to label bytes. A drag begins with the control's own notification and ends at
 * button up; while it runs, mouse moves shift the image and leave the tip alone.
 */
#include <editor/TemplateTree.h>

#include <gdi/CDC.h>
#include <ui/WindowDefs.h>

namespace {

const COLORREF kTypedColour = RGB(255, 0, 0);

}  // namespace

CDragTreeCtrl::CDragTreeCtrl() = default;
CDragTreeCtrl::~CDragTreeCtrl() = default;

// The receiver gets nMessage with the item in wParam and a CString pointer in lParam. A result
// above 0 means it supplied the text; otherwise the label is shown. Only the pointer is kept, so
// the receiver must outlive its use here.
void CDragTreeCtrl::SetTipNotify(CWnd* pReceiver, UINT nMessage) {
  m_pTipReceiver = pReceiver;
  m_nTipMessage = nMessage;
}

void CDragTreeCtrl::ClearAll() {
  ModifyStyle(WS_VSCROLL, 0);
  DeleteAllItems();
  // The handle belongs to a deleted item, and a new item with the same value would otherwise keep
  // the old tip text.
  m_hTipItem = nullptr;
}

// Gives exactly one code character for each label character, which MatchedBytes relies on. Bytes
// below 0x80 are copied, and a two-byte character becomes its pinyin first letter. A pair without
// a letter, or a lone last byte, becomes a space to keep the positions in step.
CString CDragTreeCtrl::InputCodeOf(const CString& strLabel) {
  static const CPinyinFirstLetter pinyin;
  CString code;
  const unsigned char* p = (const unsigned char*)strLabel.GetString();
  int n = strLabel.GetLength();
  for (int i = 0; i < n; ++i) {
    if (p[i] < 0x80) {
      code += char(p[i]);
    } else {
      char letter = i + 1 < n ? pinyin.GetFirstLetter(p[i], p[i + 1]) : 0;
      code += letter ? letter : ' ';
      ++i;
    }
  }
  // Typed keys arrive as upper-case codes, so the search needs upper case here too.
  code.MakeUpper();
  return code;
}

CString CDragTreeCtrl::GetInputCode(HTREEITEM hItem) const { return InputCodeOf(GetItemText(hItem)); }

// Finds the match in the input code and converts it to a byte range of the label. For two two-byte
// characters followed by "A", a match at code position 1 of length 2 gives nStart 2 and nLength 3.
bool CDragTreeCtrl::MatchedBytes(const CString& strLabel, const CString& strTyped, int& nStart,
                                 int& nLength) {
  if (strTyped.IsEmpty()) return false;
  int at = InputCodeOf(strLabel).Find(strTyped);
  if (at < 0) return false;
  const unsigned char* p = (const unsigned char*)strLabel.GetString();
  int n = strLabel.GetLength();
  auto bytesOf = [&](int from, int chars) {
    int i = from;
    for (int c = 0; c < chars && i < n; ++c) i += (p[i] >= 0x80 && i + 1 < n) ? 2 : 1;
    return i - from;
  };
  nStart = bytesOf(0, at);
  nLength = bytesOf(nStart, strTyped.GetLength());
  return true;
}

// The search starts at the selected item itself, so a longer text that still fits keeps the
// selection where it is.
BOOL CDragTreeCtrl::TypeAhead(char ch) {
  m_strTyped += ch;
  HTREEITEM start = GetSelectedItem();
  bool fromFirst = start == nullptr;
  if (!start) start = GetFirstVisibleItem();
  if (!start) return FALSE;
  int ends = 0;
  for (HTREEITEM item = start; item;) {
    if (GetInputCode(item).Find(m_strTyped) >= 0) {
      if (item == GetSelectedItem())
        Invalidate();  // the red part grows
      else
        SelectItem(item);
      return TRUE;
    }
    item = GetNextVisibleItem(item);
    if (!item) {
      // Past the last visible item: once more from the top, unless the walk began there.
      if (fromFirst || ++ends > 1) {
        m_strTyped.Empty();
        return FALSE;
      }
      Invalidate();
      item = GetFirstVisibleItem();
    }
  }
  return FALSE;
}

BOOL CDragTreeCtrl::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->hwnd == m_hWnd && pMsg->message == WM_KEYDOWN) {
    UINT vk = UINT(pMsg->wParam);
    // Virtual-key codes of letters and digits equal their upper-case ASCII codes, so they can be
    // appended as characters.
    if ((vk >= 'A' && vk <= 'Z') || (vk >= '0' && vk <= '9')) {
      // A match swallows the key; without one the control's own handling gets it.
      if (TypeAhead(char(vk))) return TRUE;
    } else if (vk == VK_LEFT) {
      // Takes back the last typed character, but the key still reaches the control, which may also
      // collapse the item or move to its parent.
      if (!m_strTyped.IsEmpty()) m_strTyped = m_strTyped.Left(m_strTyped.GetLength() - 1);
      Invalidate();
    } else if (vk == VK_ESCAPE) {
      SelectItem(nullptr);
      m_strTyped.Empty();
    } else {
      m_strTyped.Empty();
    }
  }
  return CTreeCtrl::PreTranslateMessage(pMsg);
}

void CDragTreeCtrl::OnMouseMove(UINT, CPoint point) {
  if (m_bDragging) {
    CPoint screen = point;
    ClientToScreen(&screen);
    CImageList::DragMove(screen);
    return;
  }
  if (!m_pToolTip) {
    m_pToolTip = std::make_unique<CToolTipCtrl>();
    if (!m_pToolTip->Create(this)) {
      // Dropping the failed control makes the next mouse move try again.
      m_pToolTip.reset();
      return;
    }
    m_pToolTip->AddTool(this, "");
    m_pToolTip->Activate(TRUE);
    m_pToolTip->SetMaxTipWidth(400);
    m_pToolTip->SetDelayTime(TTDT_AUTOPOP, 30000);
  }
  UINT flags = 0;
  HTREEITEM item = HitTest(point, &flags);
  if (item && (flags & TVHT_ONITEM)) {
    // The text is asked for only when the item changes, not on each move; deactivating first hides
    // the old tip.
    if (item != m_hTipItem) {
      m_pToolTip->Activate(FALSE);
      CString text;
      if (!(m_pTipReceiver && m_pTipReceiver->GetSafeHwnd() &&
            m_pTipReceiver->SendMessage(m_nTipMessage, (WPARAM)item, (LPARAM)&text) > 0))
        text = GetItemText(item);
      m_pToolTip->UpdateTipText(text, this);
      m_hTipItem = item;
    }
    m_pToolTip->Activate(TRUE);
    // The tip control times itself by the mouse messages it sees, so the move is passed on as a
    // rebuilt message.
    MSG msg{};
    msg.hwnd = m_hWnd;
    msg.message = WM_MOUSEMOVE;
    msg.lParam = MAKELPARAM(point.x, point.y);
    m_pToolTip->RelayEvent(&msg);
  } else {
    m_pToolTip->Activate(FALSE);
    m_hTipItem = nullptr;
  }
}

LRESULT CDragTreeCtrl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_MOUSEMOVE:
      // The casts to short keep the sign: during a captured drag left of the window, 0xFFFB must
      // read as -5, not 65531.
      OnMouseMove(UINT(wParam), CPoint(short(LOWORD(lParam)), short(HIWORD(lParam))));
      break;
    case WM_LBUTTONDOWN:
      m_strTyped.Empty();
      break;
    case WM_LBUTTONUP:
      if (m_bDragging) {
        m_bDragging = FALSE;
        ReleaseCapture();
        // The image is taken off the screen and the drag ended before the image list is destroyed.
        CImageList::DragLeave(this);
        CImageList::EndDrag();
        m_pDragImage.reset();
        m_hDragItem = nullptr;
      }
      break;
    default:
      break;
  }
  return CTreeCtrl::WindowProc(message, wParam, lParam);
}

// Handles notifications the parent reflects back to the tree. TRUE means handled, with the answer
// in pResult; the rest goes to the base class.
BOOL CDragTreeCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message != WM_NOTIFY) return CTreeCtrl::OnChildNotify(message, wParam, lParam, pResult);
  NMHDR* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (hdr->code == NM_CUSTOMDRAW) {
    *pResult = CustomDraw(reinterpret_cast<NMTVCUSTOMDRAW*>(lParam));
    return TRUE;
  }
  if (hdr->code == TVN_BEGINDRAG && !m_bDragging) {
    NMTREEVIEW* tv = reinterpret_cast<NMTREEVIEW*>(lParam);
    // Capture brings the moves and the button up here even outside the window, and the button up
    // is what ends the drag.
    SetCapture();
    m_bDragging = TRUE;
    m_hDragItem = tv->itemNew.hItem;
    SelectItem(m_hDragItem);
    // The caller owns the new image list, so it is held until button up. If none is made, the drag
    // goes on without a picture.
    m_pDragImage.reset(CreateDragImage(m_hDragItem));
    if (m_pDragImage) {
      CPoint screen = tv->ptDrag;
      ClientToScreen(&screen);
      m_pDragImage->BeginDrag(0, CPoint(0, 0));
      CImageList::DragEnter(this, screen);
    }
    *pResult = 0;
    return TRUE;
  }
  return CTreeCtrl::OnChildNotify(message, wParam, lParam, pResult);
}

// Each stage must request the next: the first answer asks for item notifications, the second for
// one after the item is painted.
LRESULT CDragTreeCtrl::CustomDraw(NMTVCUSTOMDRAW* pDraw) {
  switch (pDraw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      HTREEITEM item = (HTREEITEM)pDraw->nmcd.dwItemSpec;
      // Item data serves as the text colour, so it must hold a COLORREF. Selected and
      // drop-highlighted items keep the control's colours, which have to contrast with the
      // highlight.
      if (!(GetItemState(item, TVIS_SELECTED | TVIS_DROPHILITED) & (TVIS_SELECTED | TVIS_DROPHILITED)) &&
          !(pDraw->nmcd.uItemState & CDIS_SELECTED))
        pDraw->clrText = COLORREF(GetItemData(item));
      return CDRF_NOTIFYPOSTPAINT;
    }
    case CDDS_ITEMPOSTPAINT: {
      HTREEITEM item = (HTREEITEM)pDraw->nmcd.dwItemSpec;
      if (item == GetSelectedItem() && !m_strTyped.IsEmpty()) {
        DrawTypedMatch(pDraw);
        return CDRF_SKIPDEFAULT;
      }
      return CDRF_DODEFAULT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

// Paints the match over the label already drawn, so the offsets must agree with the control's
// layout. With root lines, an item two levels down starts at 21 + 18 + 18 = 57.
void CDragTreeCtrl::DrawTypedMatch(NMTVCUSTOMDRAW* pDraw) {
  HTREEITEM item = (HTREEITEM)pDraw->nmcd.dwItemSpec;
  int indent = (GetStyle() & TVS_LINESATROOT) ? 21 : 3;
  for (HTREEITEM parent = GetParentItem(item); parent; parent = GetParentItem(parent)) indent += 18;
  CString label = GetItemText(item);
  int start = 0, length = 0;
  if (!MatchedBytes(label, m_strTyped, start, length)) return;
  CDC* dc = CDC::FromHandle(pDraw->nmcd.hdc);
  CFont* old = dc->SelectObject(GetFont());
  // Measured after the control's font is selected, because the width before the match sets where
  // the red text begins.
  CSize before = dc->GetTextExtent(label.Left(start));
  dc->SetBkMode(TRANSPARENT);
  COLORREF oldColour = dc->SetTextColor(kTypedColour);
  dc->TextOut(pDraw->nmcd.rc.left + indent + before.cx, pDraw->nmcd.rc.top + 2, label.Mid(start, length));
  // The device context belongs to the control, so its colour and font are put back.
  dc->SetTextColor(oldColour);
  if (old) dc->SelectObject(old);
}
