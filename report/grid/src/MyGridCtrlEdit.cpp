// CMyGridCtrl: the mouse and the report canvas. Focus, size and user moves are reported to the
// canvas; in design mode the left button drags the table and a right double click edits its
// structure; the right button offers the cell texts of the style folder's dictionary.
#include <grid/MyGridCtrl.h>

#include <itemmsg/ItemMessages.h>
#include <xml/XML_PARSER.h>

#include <ui/CMenu.h>
#include <ui/WindowApi.h>

#include <algorithm>

using folio::XML_PARSER;

namespace {

// Turns mouse, focus and menu input into grid changes and into messages for the owner window, sent
// through NotifyCanvas. In a design-mode drag OnLButtonDown stores the window's corner, OnMoving
// marks the move as the user's, and OnMove sends the offset and clears the mark. A right press
// fills m_arrMenuText and shows it as a menu, and OnCommand later maps the chosen id back to that
// list. EditStructure splits a merged cell, inserts or deletes a row or column, or hands over to
// MergeSelection, asking before each change.
bool KeyHeld(int vk) { return ::GetKeyState(vk) < 0; }

}  // namespace

LRESULT CMyGridCtrl::NotifyCanvas(UINT msg, WPARAM wParam, LPARAM lParam) {
  CWnd* owner = GetOwner();
  if (!owner || !owner->m_hWnd) return 0;
  return ::SendMessage(owner->m_hWnd, msg, wParam, lParam);
}

// ---- focus, size and moves ----

void CMyGridCtrl::OnSize(UINT nType, int cx, int cy) {
  CGridCtrl::OnSize(nType, cx, cy);
  NotifyCanvas(RM_ITEMSIZE, (WPARAM)GetDlgCtrlID(), 0);
}

void CMyGridCtrl::OnSetFocus(CWnd* pOldWnd) {
  CGridCtrl::OnSetFocus(pOldWnd);
  NotifyCanvas(RM_ITEMFOCUS, (WPARAM)GetDlgCtrlID(), 0);
}

void CMyGridCtrl::OnKillFocus(CWnd* pNewWnd) {
  CGridCtrl::OnKillFocus(pNewWnd);
  // The value -1 means that no user move is under way, so losing the focus cancels a pending
  // report.
  m_nMoveX = m_nMoveY = -1;
  NotifyCanvas(RM_ITEMKILLFOCUS, (WPARAM)GetDlgCtrlID(), 0);
}

void CMyGridCtrl::OnLButtonDown(UINT nFlags, CPoint point) {
  SetFocus();
  if (m_bDesign) {
    // A window with a sizing frame starts no caption drag here.
    if (GetStyle() & WS_THICKFRAME) {
      m_nMoveX = m_nMoveY = -1;
    } else {
      CRect rc;
      GetWindowRect(&rc);
      // The corner is kept in screen coordinates, as OnMove compares it with a fresh
      // GetWindowRect.
      m_nPressLeft = rc.left;
      m_nPressTop = rc.top;
      CPoint screen = point;
      ClientToScreen(&screen);
      // The system moves the window while the button is held.
      SendMessage(WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(screen.x, screen.y));
    }
  }
  // SendMessage is synchronous, so after a caption drag the base class sees the press only once
  // the system's move loop has ended.
  CGridCtrl::OnLButtonDown(nFlags, point);
}

void CMyGridCtrl::OnLButtonUp(UINT nFlags, CPoint point) {
  if (m_bDesign) NotifyCanvas(RM_ITEMFOCUS, (WPARAM)GetDlgCtrlID(), (LPARAM)nFlags);
  CGridCtrl::OnLButtonUp(nFlags, point);
}

void CMyGridCtrl::OnRButtonUp(UINT nFlags, CPoint point) { CGridCtrl::OnRButtonUp(nFlags, point); }

void CMyGridCtrl::OnMoving(UINT nSide, LPRECT lpRect) {
  CGridCtrl::OnMoving(nSide, lpRect);
  m_nMoveX = m_nMoveY = 1;
}

void CMyGridCtrl::OnMove(int x, int y) {
  CGridCtrl::OnMove(x, y);
  // Only a move by the user (WM_MOVING came first) is reported; moves by program are not.
  if (m_bDesign && m_nMoveX >= 0 && m_nMoveY >= 0) {
    CRect rc;
    GetWindowRect(&rc);
    if (rc.left != m_nPressLeft || rc.top != m_nPressTop) {
      // Pressed at (100,50) and now at (130,45), the window reports (30,-5).
      POINT offset{rc.left - m_nPressLeft, rc.top - m_nPressTop};
      // The record and the offset live on the stack. That works because the message is sent, not
      // posted, but a receiver that wants to keep them must copy them.
      MSG record{m_hWnd, RM_ITEMMOVED, 0, (LPARAM)&offset, 0, {0, 0}};
      NotifyCanvas(RM_ITEMRECORD, 0, (LPARAM)&record);
    }
  }
  m_nMoveX = m_nMoveY = -1;
}

// ---- dictionary menu ----

int CMyGridCtrl::LoadDictItems() {
  // Clearing first means that an early return cannot leave the items of another cell behind.
  m_arrMenuText.RemoveAll();
  if (m_strStyleDir.IsEmpty() || m_strBindField.IsEmpty()) return 0;
  const CCellID focus = GetFocusCell();
  if (!IsValid(focus)) return 0;
  CGridCellBase* pCell = GetCell(focus.row, focus.col);
  if (!pCell || !pCell->GetName() || !*pCell->GetName() || (pCell->GetState() & GVIS_READONLY)) return 0;

  CString path;
  path.Format("%s\\items.xml", m_strStyleDir.GetString());
  XML_PARSER xml;
  if (!xml.Load_XML_Document(path)) return 0;
  xml.Go_to_Root();
  if (!xml.Go_to_Child(m_strBindField, 1)) return 0;
  // A cell name without an element of its own falls back to the shared "Common" list.
  if (!xml.Go_to_Child(pCell->GetName(), 1) && !xml.Go_to_Child("Common", 1)) return 0;
  // Both end ids are usable, hence the plus one. Stopping at this count keeps each item's command
  // id within the range OnCommand accepts; empty texts are skipped and take no id.
  const int nMax = (int)(kDictLast - kDictFirst + 1);
  if (xml.Go_to_Child("I", 1)) {
    do {
      const CString text = xml.Get_TextValue();
      if (!text.IsEmpty()) m_arrMenuText.Add(text);
    } while (m_arrMenuText.GetSize() < nMax && xml.Go_to_Forward("I", 1));
  }
  return (int)m_arrMenuText.GetSize();
}

void CMyGridCtrl::OnRButtonDown(UINT nFlags, CPoint point) {
  if (LoadDictItems() > 0) {
    CMenu menu;
    if (menu.CreatePopupMenu()) {
      for (int i = 0; i < m_arrMenuText.GetSize(); i++)
        menu.AppendMenu(MF_STRING, kDictFirst + (UINT)i, m_arrMenuText[i]);
      CPoint pt;
      ::GetCursorPos(&pt);
      // The choice comes back as a WM_COMMAND to this window after the menu has closed, so
      // m_arrMenuText must outlive this method and is not cleared here.
      menu.TrackPopupMenu(TPM_RIGHTBUTTON, pt.x, pt.y, this);
      menu.DestroyMenu();
    }
  }
  CGridCtrl::OnRButtonDown(nFlags, point);
}

void CMyGridCtrl::OnDictItem(UINT nID) {
  // The id kDictFirst + 2 selects the third text. The index is checked against the list before
  // use.
  const int index = (int)nID - (int)kDictFirst;
  const CCellID focus = GetFocusCell();
  CGridCellBase* pCell = IsValid(focus) ? GetCell(focus.row, focus.col) : nullptr;
  if (pCell && index >= 0 && index < m_arrMenuText.GetSize()) {
    pCell->SetText(m_arrMenuText[index]);
    ChangeCellColor(pCell, nullptr);
    if (GetSafeHwnd()) Invalidate();
  }
  m_arrMenuText.RemoveAll();
}

BOOL CMyGridCtrl::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  // A menu command has an lParam of 0, while a control's notification carries its window handle
  // and goes to the base class.
  if (lParam == 0 && id >= kDictFirst && id <= kDictLast) {
    OnDictItem(id);
    return TRUE;
  }
  return CGridCtrl::OnCommand(wParam, lParam);
}

// ---- structure editing ----

void CMyGridCtrl::OnRButtonDblClk(UINT nFlags, CPoint point) {
  // In design mode the base class gets the double click only after a completed merge, since
  // EditStructure returns FALSE in its other cases.
  if (!m_bDesign || EditStructure()) CGridCtrl::OnLButtonDblClk(nFlags, point);
}

BOOL CMyGridCtrl::EditStructure() {
  const CCellID focus = GetFocusCell();
  if (IsValid(focus)) {
    CGridCellBase* pCell = GetCell(focus.row, focus.col);
    if (!pCell) return FALSE;
    if (pCell->GetRowSpan() > 1 || pCell->GetColSpan() > 1) {
      if (MessageBox("你将要分解这个单元格，是否继续？", nullptr, MB_YESNO) == IDYES) {
        // The last row is cut at the grid's edge: a span of 4 from row 3 would end at row 6, but
        // stops at 5 in a grid of six rows.
        const int lastRow = std::min(GetRowCount() - 1, focus.row + pCell->GetRowSpan() - 1);
        const int lastCol = std::min(GetColumnCount() - 1, focus.col + pCell->GetColSpan() - 1);
        for (int r = focus.row; r <= lastRow; r++)
          for (int c = focus.col; c <= lastCol; c++)
            if (CGridCellBase* p = GetCell(r, c)) {
              // Covered cells hold zero or negative spans, so the whole area is set back to 1, not
              // just the top left cell.
              p->SetRowSpan(1);
              p->SetColSpan(1);
            }
        if (GetSafeHwnd()) Invalidate();
      }
      return FALSE;
    }
    // Ctrl works on the column, Alt on the row; with both the column wins, so the question
    // names what is then done.
    const BOOL bCtrl = KeyHeld(VK_CONTROL), bAlt = KeyHeld(VK_MENU), bShift = KeyHeld(VK_SHIFT);
    // Shift only chooses deleting over inserting. Held alone it changes nothing, and the call goes
    // on to merging.
    if (bCtrl || bAlt) {
      const CString noun = bCtrl ? "列" : "行";
      const CString verb = bShift ? "删除" : "插入";
      CString question;
      question.Format("你将要在当前%s位置%s一%s，是否继续？", noun.GetString(), verb.GetString(),
                      noun.GetString());
      if (MessageBox(question, nullptr, MB_YESNO) == IDYES) {
        if (bShift && bCtrl)
          DeleteColumn(focus.col);
        else if (bShift)
          DeleteRow(focus.row);
        else if (bCtrl)
          InsertColumn("", DT_CENTER | DT_VCENTER | DT_SINGLELINE, focus.col);
        else
          InsertRow("", focus.row);
        if (GetSafeHwnd()) Invalidate();
      }
      return FALSE;
    }
  }
  return MergeSelection();
}

BOOL CMyGridCtrl::MergeSelection() {
  const CCellRange range = GetSelectedCellRange();
  if (!IsValid(range)) return FALSE;
  int nCells = 0;
  for (int r = range.GetMinRow(); r <= range.GetMaxRow(); r++)
    for (int c = range.GetMinCol(); c <= range.GetMaxCol(); c++) {
      CGridCellBase* p = GetCell(r, c);
      if (!p) continue;
      // This catches covered cells as well as the first cell of a merge, because at least one of
      // their spans is 0 or negative. Nothing has been changed yet at this point, so refusing
      // leaves the grid as it was.
      if (p->GetRowSpan() != 1 || p->GetColSpan() != 1) {
        MessageBox("存在被合并的单元格，不能再次合并", nullptr, MB_OK);
        return FALSE;
      }
      nCells++;
    }
  if (nCells < 2) return FALSE;
  if (MessageBox("你将要合并选中的单元格，是否继续？", nullptr, MB_YESNO) != IDYES) return FALSE;
  const int top = range.GetMinRow(), left = range.GetMinCol();
  for (int r = top; r <= range.GetMaxRow(); r++)
    for (int c = left; c <= range.GetMaxCol(); c++) {
      CGridCellBase* p = GetCell(r, c);
      if (!p) continue;
      if (r == top && c == left) {
        // Merging rows 2 to 3 and columns 1 to 2 gives cell (2,1) the spans 2 and 2, cell (2,2)
        // the spans 0 and -1, and cell (3,2) the spans -1 and -1.
        p->SetRowSpan(range.GetMaxRow() - top + 1);
        p->SetColSpan(range.GetMaxCol() - left + 1);
      } else {
        // Covered cells hold the way back to the top left cell.
        p->SetRowSpan(top - r);
        p->SetColSpan(left - c);
      }
    }
  if (GetSafeHwnd()) Invalidate();
  return TRUE;
}
