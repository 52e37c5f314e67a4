// CGridCellEditor: the in-place editor of grid cells.
#include <grid/GridCellEditor.h>

#include <grid/GridCtrl.h>

#include <gdi/Gdi.h>
#include <ui/CWindowDC.h>
#include <controls/ControlDefs.h>

#include <algorithm>

namespace {

// One report at a time across all editors: a report may move the focus to another editor.
BOOL g_bEndingEdit = FALSE;

}  // namespace

// Creates the edit control, shows the cell's text and then replays the key that opened it.
// m_bExitOnArrows is false only for VK_LBUTTON: an editor opened by a click keeps plain arrow keys
// for its caret, one opened from the keyboard gives them back to the grid. If Create fails, the
// object stays without a window and nothing below runs.
CGridCellEditor::CGridCellEditor(CWnd* pParent, const CRect& rect, DWORD dwStyle, UINT nID, int nRow,
                                 int nColumn, const CString& sInitText, UINT nFirstChar)
    : m_nRow(nRow),
      m_nColumn(nColumn),
      m_sInitText(sInitText),
      m_nLastChar(0),
      m_bExitOnArrows(nFirstChar != VK_LBUTTON),
      m_Rect(rect),
      m_bEnded(FALSE) {
  if (!Create(dwStyle | WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, rect, pParent, nID)) return;

  CGridCtrl* pGrid = dynamic_cast<CGridCtrl*>(pParent);
  HFONT hFont = nullptr;
  // The cell's font applies only when the parent is a grid holding that cell; otherwise the
  // parent's own font is used. WM_SETFONT does not hand over ownership, so m_Font keeps the font
  // until PostNcDestroy.
  if (pGrid && pGrid->GetCell(nRow, nColumn)) {
    m_Font.CreateFontIndirect(pGrid->GetItemFont(nRow, nColumn));
    hFont = (HFONT)m_Font.GetSafeHandle();
  } else if (pParent) {
    hFont = (HFONT)pParent->SendMessage(WM_GETFONT, 0, 0);
  }
  SendMessage(WM_SETFONT, (WPARAM)hFont, TRUE);

  SetWindowText(sInitText);
  SetFocus();

  // Selecting everything and reading back the end finds the last position without counting
  // characters.
  auto caretAtEnd = [this] {
    long start = 0, end = 0;
    SetSel(0, -1);
    GetSel(start, end);
    SetSel(end, end);
  };
  switch (nFirstChar) {
    case VK_LBUTTON:
    case VK_RETURN:
      caretAtEnd();
      return;
    // Leaves the switch instead of returning, so the WM_CHAR below still deletes one character:
    // "abc" opens as "ab".
    case VK_BACK:
      caretAtEnd();
      break;
    case VK_TAB:
    case VK_SPACE:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      SetSel(0, -1);
      return;
    default:
      // With all text selected, the replayed character replaces the old content.
      SetSel(0, -1);
      break;
  }
  SendMessage(WM_CHAR, nFirstChar, 0);
}

CGridCellEditor::~CGridCellEditor() = default;

BOOL CGridCellEditor::PreTranslateMessage(MSG* pMsg) {
  // Swallows characters typed with Alt before they are dispatched to the control.
  if (pMsg->message == WM_SYSCHAR) return TRUE;
  return CRichEditCtrl::PreTranslateMessage(pMsg);
}

// The key must be stored before the focus moves: SetFocus sends WM_KILLFOCUS at once, and EndEdit
// then reports m_nLastChar.
void CGridCellEditor::ExitWith(UINT nKey) {
  m_nLastChar = nKey;
  if (CWnd* pParent = GetParent()) pParent->SetFocus();
}

void CGridCellEditor::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  const bool moves = nChar == VK_PRIOR || nChar == VK_NEXT || nChar == VK_DOWN || nChar == VK_UP ||
                     nChar == VK_RIGHT || nChar == VK_LEFT;
  // The high bit of GetKeyState means the key is down, so Ctrl with an arrow leaves even an editor
  // opened by a click.
  if (moves && (m_bExitOnArrows || (::GetKeyState(VK_CONTROL) & 0x8000))) {
    ExitWith(nChar);
    return;
  }
  CRichEditCtrl::OnKeyDown(nChar, nRepCnt, nFlags);
}

void CGridCellEditor::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (nChar == VK_TAB || nChar == VK_RETURN) {
    ExitWith(nChar);
    return;
  }
  if (nChar == VK_ESCAPE) {
    // Escape still produces a report, but one that carries the initial text and VK_ESCAPE as the
    // last key.
    SetWindowText(m_sInitText);
    ExitWith(nChar);
    return;
  }
  CRichEditCtrl::OnChar(nChar, nRepCnt, nFlags);

  // Grow to the right with the text, as far as the grid's client area.
  CString str;
  GetWindowText(str);
  str += "  ";
  CWindowDC dc(this);
  CFont* pOldFont = dc.SelectObject(GetFont());
  const CSize size = dc.GetTextExtent(str);
  dc.SelectObject(pOldFont);
  CWnd* pParent = GetParent();
  // Text that fits leaves the window as it is, so deleting characters does not shrink it.
  if (!pParent || size.cx <= m_Rect.Width()) return;
  CRect parentRect;
  pParent->GetClientRect(&parentRect);
  // With left at 100, a text 80 wide and a client area ending at 150, right becomes min(180, 150)
  // = 150.
  m_Rect.right = std::min(m_Rect.left + (int)size.cx, (int)parentRect.right);
  MoveWindow(&m_Rect);
}

void CGridCellEditor::OnKillFocus(CWnd* pNewWnd) {
  CRichEditCtrl::OnKillFocus(pNewWnd);
  EndEdit();
}

void CGridCellEditor::EndEdit() {
  // Reports once per editor, and not while another report is running or after the window is gone.
  if (g_bEndingEdit || m_bEnded || !::IsWindow(GetSafeHwnd())) return;
  g_bEndingEdit = TRUE;
  // Both flags are set before the notification, because its handler may move the focus and bring
  // OnKillFocus back here.
  m_bEnded = TRUE;

  CString str;
  GetWindowText(str);
  GV_DISPINFO dispinfo{};
  dispinfo.hdr.hwndFrom = GetSafeHwnd();
  dispinfo.hdr.idFrom = (UINT_PTR)GetDlgCtrlID();
  dispinfo.hdr.code = (UINT)LVN_ENDLABELEDIT;
  dispinfo.item.mask = GVIF_TEXT | GVIF_PARAM;
  dispinfo.item.row = m_nRow;
  dispinfo.item.col = m_nColumn;
  dispinfo.item.strText = str;
  // Stays 0 when the focus left without ExitWith, for instance after a click elsewhere.
  dispinfo.item.lParam = (LPARAM)m_nLastChar;
  if (CWnd* pOwner = GetOwner()) pOwner->SendMessage(WM_NOTIFY, dispinfo.hdr.idFrom, (LPARAM)&dispinfo);

  // Posted rather than sent, so the window closes after this call has returned.
  if (::IsWindow(GetSafeHwnd())) PostMessage(WM_CLOSE, 0, 0);
  g_bEndingEdit = FALSE;
}

// The object deletes itself with its window, so it must come from new, and no member may be used
// after this.
void CGridCellEditor::PostNcDestroy() {
  CRichEditCtrl::PostNcDestroy();
  m_Font.DeleteObject();
  delete this;
}
