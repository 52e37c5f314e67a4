// CGridCtrl: keyboard, mouse, scrolling and in-place editing.
//
// [SECTION] keyboard
// [SECTION] mouse helpers
// [SECTION] mouse buttons and moves
// [SECTION] timer, capture, cursor and wheel
// [SECTION] scrolling
// [SECTION] editing
// [SECTION] automatic sizing on a divider double-click
#include <grid/GridCtrl.h>

#include <ui/CWaitCursor.h>

#include <gdi/Gdi.h>
#include <controls/ControlDefs.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Turns window messages into moves of the current cell, selections, resizing, scrolling and
// editing. m_MouseMode carries the state of a mouse action: hovering or a press sets it, moves act
// on it, and the release reads it and puts it back to MOUSE_NOTHING. Keys work out a target cell
// first, then select, focus and scroll to it. Scrolling goes through WM_VSCROLL and WM_HSCROLL to
// ScrollAxis, mostly sent rather than posted so that the caller can read the new position at once.
// An edit starts in OnEditCell and comes back as a notification through OnNotify, which may move
// on and open the next cell.
bool IsShiftPressed() { return (::GetKeyState(VK_SHIFT) & 0x8000) != 0; }
bool IsCtrlPressed() { return (::GetKeyState(VK_CONTROL) & 0x8000) != 0; }

// A null instance loads one of the system's predefined cursors. These are shared, so nothing has
// to be destroyed afterwards.
void SetStandardCursor(LPCTSTR id) { ::SetCursor(::LoadCursor(nullptr, id)); }

// The nearest index after `from` in the direction `step` within [first, count) whose size is
// above 0; `from` when there is none.
template <class Size>
int NearestShown(int from, int step, int first, int count, Size size) {
  // With sizes 20, 0, 0, 18 and a step of 1, index 0 leads to 3, because the two hidden entries
  // are passed over.
  for (int i = from + step; i >= first && i < count; i += step)
    if (size(i) > 0) return i;
  // Getting the start index back makes OnKeyDown see an unchanged cell and stop there.
  return from;
}

}  // namespace

// [SECTION] keyboard

UINT CGridCtrl::OnGetDlgCode() {
  // In a dialog the arrow keys would otherwise move the focus between controls and not reach
  // OnKeyDown.
  UINT nCode = DLGC_WANTARROWS | DLGC_WANTCHARS;
  // Tab is claimed just when the grid handles it, and Ctrl+Tab is left to the dialog even then.
  if (m_bHandleTabKey && !IsCtrlPressed()) nCode |= DLGC_WANTTAB;
  return nCode;
}

// The key switch changes nothing but `next`; the code after it selects, focuses and scrolls for
// all movement keys alike. Besides real key presses, OnTimer sends WM_KEYDOWN here during a drag
// selection, and OnEndInPlaceEdit calls this directly with a count and flags of 0.
void CGridCtrl::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  if (!IsValid(m_idCurrentCell)) {
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
    return;
  }
  // These shortcuts do not return. The letters run on into the second switch, where the default
  // case also hands them to the base class. The letter constants are virtual key codes, so Caps
  // Lock makes no difference.
  if (IsCtrlPressed()) {
    switch (nChar) {
      case 'A':
        OnEditSelectAll();
        break;
      case 'X':
        OnEditCut();
        break;
      case VK_INSERT:
      case 'C':
        OnEditCopy();
        break;
      case 'V':
        OnEditPaste();
        break;
    }
  }
  if (IsShiftPressed() && nChar == VK_INSERT) OnEditPaste();

  CCellID next = m_idCurrentCell;
  // Set when Tab wraps to another row. The scrolling at the end then has to move both axes and not
  // just the horizontal one.
  BOOL bChangeLine = FALSE;
  switch (nChar) {
    case VK_DELETE:
      if (IsCellEditable(m_idCurrentCell)) {
        // The parent gets the same begin and end pair as for an edit in the editor, with the begin
        // message sent while the cell still holds its old text.
        SendMessageToParent(m_idCurrentCell.row, m_idCurrentCell.col, (int)LVN_BEGINLABELEDIT);
        SetItemText(m_idCurrentCell.row, m_idCurrentCell.col, "");
        SetModified(TRUE, m_idCurrentCell.row, m_idCurrentCell.col);
        SendMessageToParent(m_idCurrentCell.row, m_idCurrentCell.col, (int)LVN_ENDLABELEDIT);
        RedrawCell(m_idCurrentCell);
      }
      break;
    case VK_TAB:
      // Tab runs along the row and wraps at its end. With 1 fixed column and 4 columns, Tab in row
      // 2, column 3 goes to row 3, column 1, and Shift+Tab from there goes back. At the first or
      // last cell the key goes to the base class and `next` stays as it was.
      if (IsShiftPressed()) {
        if (next.col > m_nFixedCols) {
          next.col--;
        } else if (next.col == m_nFixedCols && next.row > m_nFixedRows) {
          next.row--;
          next.col = m_nCols - 1;
          bChangeLine = TRUE;
        } else {
          CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
        }
      } else {
        if (next.col < m_nCols - 1) {
          next.col++;
        } else if (next.col == m_nCols - 1 && next.row < m_nRows - 1) {
          next.row++;
          next.col = m_nFixedCols;
          bChangeLine = TRUE;
        } else {
          CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
        }
      }
      break;
    case VK_DOWN:
    case VK_UP:
      next.row = NearestShown(next.row, nChar == VK_DOWN ? 1 : -1, m_nFixedRows, m_nRows,
                              [this](int i) { return GetRowHeight(i); });
      break;
    case VK_RIGHT:
    case VK_LEFT:
      next.col = NearestShown(next.col, nChar == VK_RIGHT ? 1 : -1, m_nFixedCols, m_nCols,
                              [this](int i) { return GetColumnWidth(i); });
      break;
    case VK_NEXT:
    case VK_PRIOR: {
      const CCellID idOldTopLeft = GetTopleftNonFixedCell();
      // The page is scrolled first, and the current cell then moves by as many rows as the top row
      // did. This needs SendMessage: a posted message would leave the top row unchanged when it is
      // read below.
      SendMessage(WM_VSCROLL, nChar == VK_NEXT ? SB_PAGEDOWN : SB_PAGEUP, 0);
      // If the top row goes from 5 to 17, a current cell in row 8 moves to row 20. An increment of
      // 0 means the view could not move, and the cell jumps to the last or first row instead. For
      // VK_PRIOR the increment is negative, so it is added in both cases.
      const int increment = GetTopleftNonFixedCell().row - idOldTopLeft.row;
      if (nChar == VK_NEXT)
        next.row = increment ? std::min(next.row + increment, m_nRows - 1) : m_nRows - 1;
      else
        next.row = increment ? std::max(next.row + increment, m_nFixedRows) : m_nFixedRows;
      break;
    }
    case VK_HOME:
      // Without Ctrl the cell stays in its row and goes to the first column. With Ctrl the row
      // changes too. The loops below then step over hidden columns and rows.
      if (IsCtrlPressed()) {
        SendMessage(WM_VSCROLL, SB_TOP, 0);
        next.row = m_nFixedRows;
      }
      SendMessage(WM_HSCROLL, SB_LEFT, 0);
      next.col = m_nFixedCols;
      while (next.col < m_nCols - 1 && GetColumnWidth(next.col) == 0) next.col++;
      while (next.row < m_nRows - 1 && GetRowHeight(next.row) == 0) next.row++;
      break;
    case VK_END:
      if (IsCtrlPressed()) {
        SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
        next.row = m_nRows - 1;
      }
      SendMessage(WM_HSCROLL, SB_RIGHT, 0);
      next.col = m_nCols - 1;
      while (next.col > m_nFixedCols + 1 && GetColumnWidth(next.col) == 0) next.col--;
      while (next.row > m_nFixedRows + 1 && GetRowHeight(next.row) == 0) next.row--;
      break;
    case VK_F2:
      // F2 passes VK_LBUTTON, the code the mouse handlers use, so the editor is not opened with a
      // typed character.
      OnEditCell(m_idCurrentCell.row, m_idCurrentCell.col, CPoint(-1, -1), VK_LBUTTON);
      break;
    default:
      CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
      break;
  }

  // A key that moved nothing leaves the selection, the focus and the scroll position alone.
  if (next == m_idCurrentCell) return;
  // During a mouse selection this block is skipped. OnTimer sends movement keys in that state and
  // extends the selection itself, so the start cell and the mouse mode must survive the key.
  if (m_MouseMode == MOUSE_NOTHING) {
    // Shift with a movement key extends the selection from its start.
    m_PrevSelectedCellMap.RemoveAll();
    // The mode is borrowed for the OnSelecting call and cleared right after it, since no mouse
    // action is going on.
    m_MouseMode = m_bListMode ? MOUSE_SELECT_ROW : MOUSE_SELECT_CELLS;
    // Shift+Tab means going backwards, not extending, so Tab starts a new selection with or
    // without Shift.
    if (!IsShiftPressed() || nChar == VK_TAB) m_SelectionStartCell = next;
    OnSelecting(next);
    m_MouseMode = MOUSE_NOTHING;
  }
  SetFocusCell(next);

  if (!IsCellVisible(next)) {
    EnsureVisible(next);
    switch (nChar) {
      case VK_RIGHT:
        SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
        break;
      case VK_LEFT:
        SendMessage(WM_HSCROLL, SB_LINELEFT, 0);
        break;
      case VK_DOWN:
        SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
        break;
      case VK_UP:
        SendMessage(WM_VSCROLL, SB_LINEUP, 0);
        break;
      case VK_TAB:
        if (!bChangeLine) {
          SendMessage(WM_HSCROLL, IsShiftPressed() ? SB_LINELEFT : SB_LINERIGHT, 0);
        } else if (IsShiftPressed()) {
          SendMessage(WM_VSCROLL, SB_LINEUP, 0);
          // Wrapping back lands in the last column, so the view goes to its right end; wrapping
          // forward, below, takes it to the left end.
          SetScrollPos32(SB_HORZ, m_nHScrollMax);
        } else {
          SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
          SetScrollPos32(SB_HORZ, 0);
        }
        break;
    }
    // The direct SetScrollPos32 calls above go past ScrollAxis, which is where scrolling asks for
    // a repaint, so the whole client area is invalidated here.
    Invalidate();
  }
}

// Ctrl combinations also arrive as characters (Ctrl+C as 3) and must not open the editor after
// OnKeyDown has dealt with them. The same goes for Tab when the grid handles it. The current cell
// is not checked here because OnEditCell refuses an invalid or read-only one.
void CGridCtrl::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
  // A typed character opens the editor with it.
  if (!IsCtrlPressed() && m_MouseMode == MOUSE_NOTHING && nChar != VK_ESCAPE &&
      !(m_bHandleTabKey && nChar == VK_TAB))
    OnEditCell(m_idCurrentCell.row, m_idCurrentCell.col, CPoint(-1, -1), nChar);
  CWnd::OnChar(nChar, nRepCnt, nFlags);
}

void CGridCtrl::OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
  CWnd::OnSysKeyDown(nChar, nRepCnt, nFlags);
}

// [SECTION] mouse helpers

BOOL CGridCtrl::MouseOverColumnResizeArea(CPoint& point) {
  // Columns are resized from the fixed rows, so a point below them never counts.
  if (point.y >= GetFixedRowHeight()) return FALSE;
  const CCellID cell = GetCellFromPt(point);
  CPoint start;
  if (!GetCellOrigin(cell, &start)) return FALSE;
  const int endx = start.x + GetColumnWidth(cell.col);
  // Both sides of a divider count. For a column from 100 to 160 and a capture range of 3, x values
  // of 100 to 103 and 157 to 160 hit. The left edge of column 0 is left out, as there is no column
  // before it to size.
  return (point.x - start.x <= m_nResizeCaptureRange && cell.col != 0) ||
         endx - point.x <= m_nResizeCaptureRange;
}

// The row counterpart of MouseOverColumnResizeArea: it looks within the fixed columns and at the
// top and bottom edges of the row. The top edge of row 0 does not count.
BOOL CGridCtrl::MouseOverRowResizeArea(CPoint& point) {
  if (point.x >= GetFixedColumnWidth()) return FALSE;
  const CCellID cell = GetCellFromPt(point);
  CPoint start;
  if (!GetCellOrigin(cell, &start)) return FALSE;
  const int endy = start.y + GetRowHeight(cell.row);
  return (point.y - start.y <= m_nResizeCaptureRange && cell.row != 0) ||
         endy - point.y <= m_nResizeCaptureRange;
}

// Converts a client point to one relative to the cell's top left corner: (130, 45) in a cell at
// (100, 40) gives (30, 5). A cell without an origin gives (0, 0), the same as a click right on the
// corner.
CPoint CGridCtrl::GetPointClicked(int nRow, int nCol, const CPoint& point) {
  CPoint origin;
  if (!GetCellOrigin(nRow, nCol, &origin)) return CPoint(0, 0);
  return CPoint(point.x - origin.x, point.y - origin.y);
}

// [SECTION] mouse buttons and moves

void CGridCtrl::InvertSizingLine(BOOL bColumn, CPoint point) {
  // 2 pixels wide across the whole client area; inverting it again wipes it.
  CRect rect;
  GetClientRect(&rect);
  // For a column at x = 150 the line covers pixels 150 and 151, since the right edge of a
  // rectangle is not part of it.
  CRect line = bColumn ? CRect(point.x, rect.top, point.x + 2, rect.bottom)
                       : CRect(rect.left, point.y, rect.right, point.y + 2);
  if (CDC* pDC = GetDC()) {
    pDC->InvertRect(&line);
    ReleaseDC(pDC);
  }
}

// Stores where the press began, then sorts it into one of several actions: preparing an edit,
// preparing a drag, deselecting one cell, sizing, or starting a selection. Most of the outcome is
// left in m_MouseMode for OnMouseMove and OnLButtonUp to carry out.
void CGridCtrl::OnLButtonDown(UINT nFlags, CPoint point) {
  SetFocus();
  m_LeftClickDownPoint = point;
  m_bLMouseButtonDown = TRUE;
  // Stored even when no cell was hit, so that OnMouseMove and OnLButtonUp can tell that the press
  // began off the cells.
  m_LeftClickDownCell = GetCellFromPt(point);
  if (!IsValid(m_LeftClickDownCell)) return;

  // With Shift the selection runs from the current cell to the clicked one. This has to be read
  // before SetFocusCell below changes the current cell.
  m_SelectionStartCell = (nFlags & MK_SHIFT) ? m_idCurrentCell : m_LeftClickDownCell;
  EndEditing();
  if (CGridCellBase* pCell = GetCell(m_LeftClickDownCell.row, m_LeftClickDownCell.col))
    pCell->OnClickDown(GetPointClicked(m_LeftClickDownCell.row, m_LeftClickDownCell.col, point));

  if (m_LeftClickDownCell == m_idCurrentCell) {
    // The release decides between editing and dragging.
    if (IsCellEditable(m_LeftClickDownCell)) m_MouseMode = MOUSE_PREPARE_EDIT;
    // A press on the current cell ends here, so it takes no capture and starts no timer.
    return;
  }
  if (IsCellSelected(m_LeftClickDownCell)) {
    // Ctrl on a selected cell takes that one cell out of the selection and leaves the others as
    // they are.
    if (nFlags & MK_CONTROL) {
      SetItemState(m_LeftClickDownCell.row, m_LeftClickDownCell.col,
                   GetItemState(m_LeftClickDownCell.row, m_LeftClickDownCell.col) & ~(UINT)GVIS_SELECTED);
      SetFocusCell(m_LeftClickDownCell);
      RedrawCell(m_LeftClickDownCell);
      return;
    }
    // This mode also keeps the press out of the divider test and the new selection below, so the
    // selected cells are still there to be dragged.
    if (m_bAllowDragAndDrop) m_MouseMode = MOUSE_PREPARE_DRAG;
  } else if (m_MouseMode != MOUSE_OVER_COL_DIVIDE && m_MouseMode != MOUSE_OVER_ROW_DIVIDE) {
    SetFocusCell(-1, -1);
    // A click on a heading puts the focus on the nearest ordinary cell: with 1 fixed row, a press
    // in row 0, column 3 focuses row 1, column 3. A grid made up of fixed cells alone has none to
    // focus.
    if (m_nRows > m_nFixedRows && m_nCols > m_nFixedCols)
      SetFocusCell(std::max(m_LeftClickDownCell.row, m_nFixedRows),
                   std::max(m_LeftClickDownCell.col, m_nFixedCols));
  }

  // With the capture, moves and the release still arrive here when the pointer has left the
  // window.
  SetCapture();
  // Hovering normally sets the divider mode in OnMouseMove. This covers a press that comes with no
  // such move before it.
  if (m_MouseMode == MOUSE_NOTHING) {
    if (m_bAllowColumnResize && MouseOverColumnResizeArea(point)) {
      SetStandardCursor(IDC_SIZEWE);
      m_MouseMode = MOUSE_OVER_COL_DIVIDE;
    } else if (m_bAllowRowResize && MouseOverRowResizeArea(point)) {
      SetStandardCursor(IDC_SIZENS);
      m_MouseMode = MOUSE_OVER_ROW_DIVIDE;
    }
  }

  if (m_MouseMode == MOUSE_OVER_COL_DIVIDE || m_MouseMode == MOUSE_OVER_ROW_DIVIDE) {
    const bool sizingColumn = m_MouseMode == MOUSE_OVER_COL_DIVIDE;
    m_MouseMode = sizingColumn ? MOUSE_SIZING_COL : MOUSE_SIZING_ROW;
    // Draws the first line at the press point. The next move or the release inverts it again at
    // m_LastMousePoint, which is set to this point at the end.
    InvertSizingLine(sizingColumn, point);
    CRect rect;
    GetClientRect(&rect);
    CPoint start;
    if (sizingColumn) {
      // m_LeftClickDownCell itself is moved, because OnLButtonUp sizes the column it names. With
      // columns starting at 0, 50 and 120 and a range of 3, a press at x = 122 falls in column 2
      // but sizes column 1, and start.x becomes 50.
      if (!GetCellOrigin(0, m_LeftClickDownCell.col, &start)) return;
      // Near the left edge the divider belongs to the column on the left.
      if (point.x - start.x <= m_nResizeCaptureRange && !GetCellOrigin(0, --m_LeftClickDownCell.col, &start))
        return;
      // Keeping the pointer to the right of this edge keeps the width worked out at the release,
      // point.x - start.x, from dropping below 0.
      rect.left = start.x;
    } else {
      if (!GetCellOrigin(m_LeftClickDownCell.row, 0, &start)) return;
      if (point.y - start.y <= m_nResizeCaptureRange && !GetCellOrigin(--m_LeftClickDownCell.row, 0, &start))
        return;
      rect.top = start.y;
    }
    // The pointer cannot go left of (above) the sized column's (row's) own edge.
    ClientToScreen(&rect);
    ::ClipCursor(&rect);
  } else if (m_MouseMode != MOUSE_PREPARE_DRAG) {
    // Ctrl adds the new selection to the old one.
    m_PrevSelectedCellMap.RemoveAll();
    // The selected cells are copied before OnSelecting runs. Without Ctrl the map stays empty and
    // nothing of the old selection is carried over.
    if (nFlags & MK_CONTROL) {
      POSITION pos = m_SelectedCellMap.GetStartPosition();
      while (pos) {
        DWORD key = 0;
        CCellID cell;
        m_SelectedCellMap.GetNextAssoc(pos, key, cell);
        m_PrevSelectedCellMap.SetAt(key, cell);
      }
    }
    // The row is tested first, so a click in the fixed corner goes to OnFixedRowClick, which picks
    // MOUSE_SELECT_ALL for it when not in list mode.
    if (m_LeftClickDownCell.row < m_nFixedRows) {
      OnFixedRowClick(m_LeftClickDownCell);
    } else if (m_LeftClickDownCell.col < m_nFixedCols) {
      OnFixedColumnClick(m_LeftClickDownCell);
    } else {
      m_MouseMode = m_bListMode ? MOUSE_SELECT_ROW : MOUSE_SELECT_CELLS;
      OnSelecting(m_LeftClickDownCell);
    }
    // While the button is down, this timer keeps the selection growing when the pointer rests
    // outside the cells and sends no moves. OnLButtonUp or OnCaptureChanged stops it by the stored
    // id.
    m_nTimerID = SetTimer(GRID_AUTOSCROLL_TIMER, (UINT)m_nTimerInterval, nullptr);
  }
  m_LastMousePoint = point;
}

// In list mode a heading sorts, or does nothing when sorting by click is off. Otherwise it selects
// its column, or the whole grid when the cell lies in the fixed corner.
void CGridCtrl::OnFixedRowClick(CCellID& cell) {
  if (!IsValid(cell)) return;
  if (m_bListMode) {
    if (!m_bSortOnClick) return;
    CWaitCursor waiting;
    // A second click on the sorted heading reverses the order; another heading sorts ascending.
    const BOOL bAscending = !(cell.col == m_nSortColumn && m_bAscending);
    // If column 2 is sorted ascending, clicking it sorts it descending and a further click
    // ascending again; a click on column 4 then starts ascending.
    SortTextItems(cell.col, bAscending);
    Invalidate();
    return;
  }
  m_MouseMode = cell.col < m_nFixedCols ? MOUSE_SELECT_ALL : MOUSE_SELECT_COL;
  OnSelecting(cell);
}

// OnLButtonDown calls this for rows below the fixed ones, which makes it a row selection there.
// The corner test matters to a caller that passes a fixed row.
void CGridCtrl::OnFixedColumnClick(CCellID& cell) {
  if (!IsValid(cell)) return;
  m_MouseMode = cell.row < m_nFixedRows ? MOUSE_SELECT_ALL : MOUSE_SELECT_ROW;
  OnSelecting(cell);
}

// Works in two halves. With the button up, or with no action under way, it tracks hovering:
// divider cursors, mouse-over calls and title tips. With the button down it carries on whatever
// mode the press has set.
void CGridCtrl::OnMouseMove(UINT /*nFlags*/, CPoint point) {
  CRect rect;
  GetClientRect(&rect);
  // Captured moves from outside the window are dropped. OnTimer extends the selection in that
  // case.
  if (m_MouseMode != MOUSE_DRAGGING && !rect.PtInRect(point)) return;

  if (!m_bLMouseButtonDown || m_MouseMode == MOUSE_NOTHING) {
    if (m_bAllowColumnResize && MouseOverColumnResizeArea(point)) {
      // The cursor is set just on entering the divider. OnSetCursor keeps it there afterwards by
      // looking at the mode.
      if (m_MouseMode != MOUSE_OVER_COL_DIVIDE) {
        SetStandardCursor(IDC_SIZEWE);
        m_MouseMode = MOUSE_OVER_COL_DIVIDE;
      }
    } else if (m_bAllowRowResize && MouseOverRowResizeArea(point)) {
      if (m_MouseMode != MOUSE_OVER_ROW_DIVIDE) {
        SetStandardCursor(IDC_SIZENS);
        m_MouseMode = MOUSE_OVER_ROW_DIVIDE;
      }
    } else if (m_MouseMode != MOUSE_NOTHING) {
      SetStandardCursor(IDC_ARROW);
      m_MouseMode = MOUSE_NOTHING;
    }
    if (m_MouseMode == MOUSE_NOTHING) {
      const CCellID cell = GetCellFromPt(point);
      if (CGridCellBase* pCell = IsValid(cell) ? GetCell(cell.row, cell.col) : nullptr) {
        pCell->OnMouseOver();
        // A text cut off in its cell shows whole in the title tip.
        LPCTSTR szTipText = pCell->GetTipText();
        // The order of the tests below matters: textRect has to hold the cell's rectangle before
        // GetTipTextRect works on it, and the tip shows just if that call agrees. cellRect keeps
        // the plain cell rectangle.
        CRect textRect, cellRect;
        if (m_bTitleTips && szTipText && szTipText[0] && !pCell->IsEditing() &&
            GetCellRect(cell.row, cell.col, &textRect) && pCell->GetTipTextRect(&textRect) &&
            GetCellRect(cell.row, cell.col, &cellRect))
          m_TitleTip.Show(textRect, szTipText, 0, &cellRect, pCell->GetFont(), m_crTTipTextClr,
                          m_crTTipBackClr);
      }
    }
    m_LastMousePoint = point;
    return;
  }

  if (!IsValid(m_LeftClickDownCell)) {
    m_LastMousePoint = point;
    return;
  }
  switch (m_MouseMode) {
    case MOUSE_SELECT_ALL:
      break;
    case MOUSE_SELECT_COL:
    case MOUSE_SELECT_ROW:
    case MOUSE_SELECT_CELLS: {
      const CCellID cell = GetCellFromPt(point);
      // The focus follows the pointer, so being over the current cell means that nothing has
      // changed since the last move.
      if (!IsValid(cell) || cell == m_idCurrentCell) return;
      OnSelecting(cell);
      // When single cells are being selected, the focus does not go onto a heading. In column and
      // row selection it may, as the drag can run along the headings.
      if ((cell.row >= m_nFixedRows && cell.col >= m_nFixedCols) || m_MouseMode == MOUSE_SELECT_COL ||
          m_MouseMode == MOUSE_SELECT_ROW)
        SetFocusCell(cell);
      break;
    }
    case MOUSE_SIZING_COL:
    case MOUSE_SIZING_ROW:
      // The old line is inverted at exactly the point where it was drawn, which wipes it, and then
      // the new one is drawn. If m_LastMousePoint did not match, stray lines would stay on the
      // screen.
      InvertSizingLine(m_MouseMode == MOUSE_SIZING_COL, m_LastMousePoint);
      InvertSizingLine(m_MouseMode == MOUSE_SIZING_COL, point);
      break;
    case MOUSE_PREPARE_EDIT:
    case MOUSE_PREPARE_DRAG:
      // A move inside the client area before the release turns a prepared edit into a drag, so
      // clicking the current cell edits it just when the mouse is held still.
      m_MouseMode = MOUSE_PREPARE_DRAG;
      OnBeginDrag();
      break;
  }
  m_LastMousePoint = point;
}

// Ends the action of OnLButtonDown: gives back the cursor clip, the capture and the timer, carries
// out what the mode calls for, and resets the mode.
void CGridCtrl::OnLButtonUp(UINT nFlags, CPoint point) {
  CWnd::OnLButtonUp(nFlags, point);
  m_bLMouseButtonDown = FALSE;
  ::ClipCursor(nullptr);
  if (GetCapture() == this) {
    ::ReleaseCapture();
    // ReleaseCapture has already sent WM_CAPTURECHANGED, and OnCaptureChanged may have stopped the
    // timer and zeroed the id, hence the test.
    if (m_nTimerID) KillTimer(m_nTimerID);
    m_nTimerID = 0;
  }

  // The cell's own OnClick goes to the current cell, while NM_CLICK names the cell where the press
  // began. They differ after a drag over several cells or a press on a heading.
  auto clickFocusCell = [&] {
    if (CGridCellBase* pCell = GetCell(m_idCurrentCell.row, m_idCurrentCell.col))
      pCell->OnClick(GetPointClicked(m_idCurrentCell.row, m_idCurrentCell.col, point));
    SendMessageToParent(m_LeftClickDownCell.row, m_LeftClickDownCell.col, (int)NM_CLICK);
  };
  switch (m_MouseMode) {
    case MOUSE_PREPARE_EDIT:
      OnEditCell(m_idCurrentCell.row, m_idCurrentCell.col,
                 GetPointClicked(m_idCurrentCell.row, m_idCurrentCell.col, point), VK_LBUTTON);
      break;
    case MOUSE_PREPARE_DRAG:
      // Pressed on the selection but never dragged: a click that clears the selection.
      clickFocusCell();
      ResetSelectedRange();
      break;
    case MOUSE_SIZING_COL:
    case MOUSE_SIZING_ROW: {
      const bool col = m_MouseMode == MOUSE_SIZING_COL;
      // Wipes the last line drawn before sizes change and the window repaints.
      InvertSizingLine(col, m_LastMousePoint);
      // A press and release on one spot keeps the size. Otherwise a click 2 pixels beside the
      // divider would shift it by those 2 pixels.
      if (m_LeftClickDownPoint != point) {
        CPoint start;
        // The press has already moved m_LeftClickDownCell to the column or row being sized. With
        // start.x at 50, a release at 140 makes the column 90 wide.
        if (!GetCellOrigin(m_LeftClickDownCell, &start)) return;
        if (col)
          SetColumnWidth(m_LeftClickDownCell.col, point.x - start.x);
        else
          SetRowHeight(m_LeftClickDownCell.row, point.y - start.y);
        ResetScrollBars();
        Invalidate();
      }
      break;
    }
    default:
      clickFocusCell();
      break;
  }

  m_MouseMode = MOUSE_NOTHING;
  SetStandardCursor(IDC_ARROW);
  if (!IsValid(m_LeftClickDownCell)) return;
  // The owner is told as if a button had been clicked. The message is posted, so it is handled
  // after this method has returned.
  CWnd* pOwner = GetOwner();
  if (pOwner && ::IsWindow(pOwner->GetSafeHwnd()))
    pOwner->PostMessage(WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), BN_CLICKED), (LPARAM)GetSafeHwnd());
}

// m_MouseMode decides the meaning: over a divider the column or row is fitted to its contents, and
// with no action under way the cell is edited and told of the double-click.
void CGridCtrl::OnLButtonDblClk(UINT nFlags, CPoint point) {
  CCellID cell = GetCellFromPt(point);
  if (!IsValid(cell)) return;

  if (m_MouseMode == MOUSE_OVER_COL_DIVIDE) {
    CPoint start;
    if (!GetCellOrigin(0, cell.col, &start)) return;
    // Near the left edge the divider belongs to the column before it. Hidden columns have no width
    // and share that edge, so the loop goes on to the nearest shown one: from column 3, with
    // column 2 hidden, to column 1. If none is left, nothing is sized.
    if (point.x - start.x <= m_nResizeCaptureRange) cell.col--;
    while (cell.col >= 0 && GetColumnWidth(cell.col) == 0) cell.col--;
    if (cell.col < 0) return;
    AutoSizeColumn(cell.col);
    Invalidate();
  } else if (m_MouseMode == MOUSE_OVER_ROW_DIVIDE) {
    CPoint start;
    if (!GetCellOrigin(cell.row, 0, &start)) return;
    // The same rule for rows: near the top edge the row above is meant, and hidden rows are passed
    // over.
    if (point.y - start.y <= m_nResizeCaptureRange) cell.row--;
    while (cell.row >= 0 && GetRowHeight(cell.row) == 0) cell.row--;
    if (cell.row < 0) return;
    AutoSizeRow(cell.row);
    Invalidate();
  } else if (m_MouseMode == MOUSE_NOTHING) {
    const CPoint pointClickedRel = GetPointClicked(cell.row, cell.col, point);
    // Heading rows do not open the editor in either branch. List mode also lets cells in the fixed
    // columns be edited. The cell and the parent are told of the double-click in each case.
    if (cell.row >= m_nFixedRows && cell.col >= m_nFixedCols && IsValid(m_LeftClickDownCell))
      OnEditCell(cell.row, cell.col, pointClickedRel, VK_LBUTTON);
    else if (m_bListMode && cell.row >= m_nFixedRows && cell.col < m_nFixedCols)
      OnEditCell(cell.row, cell.col, pointClickedRel, VK_LBUTTON);
    if (CGridCellBase* pCell = GetCell(cell.row, cell.col)) pCell->OnDblClick(pointClickedRel);
    SendMessageToParent(cell.row, cell.col, (int)NM_DBLCLK);
  }
  CWnd::OnLButtonDblClk(nFlags, point);
}

void CGridCtrl::OnRButtonUp(UINT nFlags, CPoint point) {
  CWnd::OnRButtonUp(nFlags, point);
  const CCellID cell = GetCellFromPt(point);
  EndEditing();
  if (!IsValid(cell)) {
    // -1, -1 tells the parent that the right click hit no cell.
    SendMessageToParent(-1, -1, (int)NM_RCLICK);
    return;
  }
  SetFocusCell(-1, -1);
  // A heading is replaced by the nearest ordinary cell, and the call to the cell and the message
  // to the parent below both go by that cell, not by the heading.
  SetFocusCell(std::max(cell.row, m_nFixedRows), std::max(cell.col, m_nFixedCols));
  if (CGridCellBase* pCell = GetCell(m_idCurrentCell.row, m_idCurrentCell.col))
    pCell->OnRClick(GetPointClicked(m_idCurrentCell.row, m_idCurrentCell.col, point));
  SendMessageToParent(m_idCurrentCell.row, m_idCurrentCell.col, (int)NM_RCLICK);
}

// [SECTION] timer, capture, cursor and wheel

void CGridCtrl::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != GRID_AUTOSCROLL_TIMER) return;
  CPoint origPt;
  // The timer message carries no usable position for the pointer, so it is asked for and converted
  // to client coordinates.
  if (!::GetCursorPos(&origPt)) return;
  ScreenToClient(&origPt);
  CRect rect;
  GetClientRect(&rect);
  // The walk up and to the left starts at the inner edge of the headings, not at the window's
  // border, so a pointer resting on a heading scrolls too.
  const int nFixedRowHeight = GetFixedRowHeight(), nFixedColWidth = GetFixedColumnWidth();

  // While the pointer is outside, the focus walks that way and the selection follows it to the
  // cell on the edge the pointer passed.
  auto walk = [&](UINT vk, CPoint edge) {
    // The key goes to OnKeyDown, which moves the focus and scrolls but leaves the selection alone
    // while a mouse mode is set. As it is sent, the view has already scrolled when GetCellFromPt
    // looks up the cell at the edge.
    SendMessage(WM_KEYDOWN, vk, 0);
    OnSelecting(GetCellFromPt(edge));
  };
  // Keeps the other coordinate inside the client area so that the edge point can hit a cell: a
  // pointer at x = 900 over a client area 600 wide gives 600.
  const LONG x = std::min(std::max(origPt.x, rect.left), rect.right);
  const LONG y = std::min(std::max(origPt.y, rect.top), rect.bottom);
  if (origPt.y > rect.bottom)
    walk(VK_DOWN, CPoint(x, rect.bottom));
  else if (origPt.y < nFixedRowHeight)
    walk(VK_UP, CPoint(x, nFixedRowHeight + 1));
  // Tested apart from the vertical direction, so a pointer beyond a corner walks both ways on one
  // tick.
  if (origPt.x > rect.right)
    walk(VK_RIGHT, CPoint(rect.right, y));
  else if (origPt.x < nFixedColWidth)
    walk(VK_LEFT, CPoint(nFixedColWidth + 1, y));
}

// OnLButtonUp comes through here when it releases the capture, before it acts on m_MouseMode. That
// is why selecting and sizing modes are left as they are and a drag alone is cancelled.
void CGridCtrl::OnCaptureChanged(CWnd* pWnd) {
  if (pWnd && pWnd->GetSafeHwnd() == GetSafeHwnd()) return;
  if (m_nTimerID) KillTimer(m_nTimerID);
  m_nTimerID = 0;
  if (m_MouseMode == MOUSE_DRAGGING) m_MouseMode = MOUSE_NOTHING;
}

BOOL CGridCtrl::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) {
  // Borders and scroll bars get their cursors from the base class.
  if (nHitTest != HTCLIENT) return CWnd::OnSetCursor(pWnd, nHitTest, message);
  switch (m_MouseMode) {
    case MOUSE_OVER_ROW_DIVIDE:
      SetStandardCursor(IDC_SIZENS);
      break;
    case MOUSE_OVER_COL_DIVIDE:
      SetStandardCursor(IDC_SIZEWE);
      break;
    case MOUSE_DRAGGING:
      break;
    default: {
      // The message position is in screen coordinates. GET_X_LPARAM and GET_Y_LPARAM keep the
      // sign, which matters on a monitor to the left of or above the main one.
      const DWORD pos = ::GetMessagePos();
      CPoint pt(GET_X_LPARAM(pos), GET_Y_LPARAM(pos));
      ScreenToClient(&pt);
      const CCellID cell = GetCellFromPt(pt);
      if (CGridCellBase* pCell = IsValid(cell) ? GetCell(cell.row, cell.col) : nullptr)
        return pCell->OnSetCursor();
      SetStandardCursor(IDC_ARROW);
    }
  }
  return TRUE;
}

BOOL CGridCtrl::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
  // Posted, so that each step repaints before the next.
  int count;
  UINT code;
  // A setting of -1 scrolls by pages instead of rows. A delta below a full notch of 120 then gives
  // a count of 0 and does nothing.
  if (m_nRowsPerWheelNotch == -1) {
    count = zDelta / 120;
    code = count > 0 ? SB_PAGEUP : SB_PAGEDOWN;
  } else {
    // Multiplied before dividing so that part notches count: at 3 rows per notch, a delta of -120
    // gives three lines down and a delta of 40 gives one line up.
    count = m_nRowsPerWheelNotch * zDelta / 120;
    code = count > 0 ? SB_LINEUP : SB_LINEDOWN;
  }
  for (int i = 0; i < std::abs(count); i++) PostMessage(WM_VSCROLL, code, 0);
  return CWnd::OnMouseWheel(nFlags, zDelta, pt);
}

// [SECTION] scrolling

void CGridCtrl::ScrollAxis(BOOL bVert, UINT nSBCode) {
  // The editor and the title tip sit over cells that are about to move, so both are closed first.
  EndEditing();
  m_TitleTip.Hide();
  // One routine serves both axes, because the horizontal scroll codes have the same values as the
  // vertical ones. The names in the cases are the vertical ones.
  const int nBar = bVert ? SB_VERT : SB_HORZ;
  const int nMax = bVert ? m_nVScrollMax : m_nHScrollMax;
  const int nFirst = bVert ? m_nFixedRows : m_nFixedCols;
  const int nCount = bVert ? m_nRows : m_nCols;
  auto size = [&](int i) { return bVert ? GetRowHeight(i) : GetColumnWidth(i); };

  // Scroll positions are in pixels, while a line step is the size of one row or column and a page
  // is the size of the scrolling area.
  const int scrollPos = GetScrollPos32(nBar);
  const CCellID idTopLeft = GetTopleftNonFixedCell();
  const int nTopLeft = bVert ? idTopLeft.row : idTopLeft.col;
  CRect rect;
  GetClientRect(&rect);
  // The part that scrolls: below (right of) the fixed rows (columns).
  if (bVert)
    rect.top = GetFixedRowHeight();
  else
    rect.left = GetFixedColumnWidth();
  const int nPage = bVert ? rect.Height() : rect.Width();

  switch (nSBCode) {
    case SB_LINEDOWN:  // SB_LINERIGHT
      if (scrollPos < nMax) {
        // Scrolls by the size of the first shown line at the top, so the next one lines up with
        // the edge: position 40 and a row 18 high give 58.
        int i = nTopLeft;
        while (i < nCount - 1 && size(i) == 0) i++;
        SetScrollPos32(nBar, scrollPos + size(i));
        // Read back because the position may not have changed, in which case a repaint would be
        // wasted.
        if (GetScrollPos32(nBar) != scrollPos) InvalidateRect(&rect);
      }
      break;
    case SB_LINEUP:  // SB_LINELEFT
      if (scrollPos > 0 && nTopLeft > nFirst) {
        // The line before the top one sets the step, with hidden ones passed over.
        int i = nTopLeft - 1;
        while (i > nFirst && size(i) == 0) i--;
        SetScrollPos32(nBar, std::max(0, scrollPos - size(i)));
        InvalidateRect(&rect);
      }
      break;
    case SB_PAGEDOWN:  // SB_PAGERIGHT
      if (scrollPos < nMax) {
        // Held at the end of the range: from 300 with a page of 250 and a maximum of 500, the
        // position becomes 500.
        SetScrollPos32(nBar, std::min(nMax, scrollPos + nPage));
        InvalidateRect(&rect);
      }
      break;
    case SB_PAGEUP:  // SB_PAGELEFT
      if (scrollPos > 0) {
        SetScrollPos32(nBar, std::max(0, scrollPos - nPage));
        InvalidateRect(&rect);
      }
      break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      SetScrollPos32(nBar, GetScrollPos32(nBar, TRUE));
      // Painting starts at the top left cell, so thumb positions within the same cell look alike
      // and need no repaint.
      if (GetTopleftNonFixedCell() != idTopLeft) InvalidateRect(&rect);
      break;
    case SB_TOP:  // SB_LEFT
      if (scrollPos > 0) {
        SetScrollPos32(nBar, 0);
        Invalidate();
      }
      break;
    case SB_BOTTOM:  // SB_RIGHT
      if (scrollPos < nMax) {
        SetScrollPos32(nBar, nMax);
        Invalidate();
      }
      break;
    default:
      break;
  }
}

// The position in the message is not used; for thumb moves ScrollAxis asks the scroll bar itself.
void CGridCtrl::OnVScroll(UINT nSBCode, UINT /*nPos*/, CScrollBar* /*pScrollBar*/) {
  ScrollAxis(TRUE, nSBCode);
}

void CGridCtrl::OnHScroll(UINT nSBCode, UINT /*nPos*/, CScrollBar* /*pScrollBar*/) {
  ScrollAxis(FALSE, nSBCode);
}

// Scrolls line by line from the edge of the visible range to the target. Each step is sent and
// runs through ScrollAxis, which ends an open edit, so this has to come before an editor is
// opened.
void CGridCtrl::EnsureVisible(int nRow, int nCol) {
  if (!::IsWindow(GetSafeHwnd()) || !IsValid(nRow, nCol)) return;
  // Taken once, before any scrolling, so the loops count lines from the starting view. With
  // columns 2 to 5 visible, a target of 8 and column 7 hidden, two steps to the right are sent.
  const CCellRange visible = GetVisibleNonFixedCellRange();

  for (int col = visible.GetMaxCol() + 1; col <= nCol; col++)
    if (GetColumnWidth(col) > 0) SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
  for (int col = visible.GetMinCol() - 1; col >= nCol; col--)
    if (GetColumnWidth(col) > 0) SendMessage(WM_HSCROLL, SB_LINELEFT, 0);
  for (int row = visible.GetMaxRow() + 1; row <= nRow; row++)
    if (GetRowHeight(row) > 0) SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
  for (int row = visible.GetMinRow() - 1; row >= nRow; row--)
    if (GetRowHeight(row) > 0) SendMessage(WM_VSCROLL, SB_LINEUP, 0);

  // The target may still stick out at the right or bottom. One more step is made for each side.
  CRect rectCell, rectWindow;
  if (!GetCellRect(nRow, nCol, &rectCell)) return;
  GetClientRect(&rectWindow);
  if (rectCell.right > rectWindow.right) SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
  if (rectCell.bottom > rectWindow.bottom) SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
}

// [SECTION] editing

void CGridCtrl::OnEditCell(int nRow, int nCol, CPoint point, UINT nChar) {
  m_TitleTip.Hide();
  // Callers pass whatever cell is current, so the checks for read-only, invalid and non-editable
  // cells are made here for all of them.
  if (m_bIsReadOnly || !IsValid(nRow, nCol) || !IsCellEditable(nRow, nCol)) return;
  EnsureVisible(nRow, nCol);
  CRect rect;
  // The rectangle is read after EnsureVisible, because scrolling moves the cell.
  if (!IsCellVisible(nRow, nCol) || !GetCellRect(nRow, nCol, &rect)) return;

  SendMessageToParent(nRow, nCol, (int)LVN_BEGINLABELEDIT);
  CGridCellBase* pCell = GetCell(nRow, nCol);
  if (!pCell) return;
  // Spans below 1 mark a cell covered by a merged one and hold the offset to its anchor: cell (3,
  // 4) with spans -1 and -1 leads to (2, 3).
  if (pCell->GetRowSpan() < 1 || pCell->GetColSpan() < 1) {
    // A covered cell edits its anchor.
    nRow += pCell->GetRowSpan();
    nCol += pCell->GetColSpan();
    if (!GetCellRect(nRow, nCol, &rect) || !(pCell = GetCell(nRow, nCol))) return;
  }
  // The control id given here is the one by which OnNotify recognises the end of the edit.
  pCell->Edit(nRow, nCol, rect, point, IDC_INPLACE_CONTROL, nChar);
}

// Text that was not changed does not mark the cell as modified. The cell hears of the end of the
// edit either way.
void CGridCtrl::OnEndEditCell(int nRow, int nCol, CString str) {
  if (GetItemText(nRow, nCol) != str) {
    SetModified(TRUE, nRow, nCol);
    SetItemText(nRow, nCol, str);
  }
  if (CGridCellBase* pCell = GetCell(nRow, nCol)) pCell->OnEndEdit();
}

void CGridCtrl::OnEndInPlaceEdit(NMHDR* pNMHDR, LRESULT* pResult) {
  if (pResult) *pResult = 0;
  if (!pNMHDR || !::IsWindow(GetSafeHwnd())) return;
  const GV_DISPINFO* pDispInfo = reinterpret_cast<const GV_DISPINFO*>(pNMHDR);
  const GV_ITEM& item = pDispInfo->item;
  // The text is stored before the parent hears of the end, so the parent can read the new value
  // from the grid.
  OnEndEditCell(item.row, item.col, item.strText);
  SendMessageToParent(item.row, item.col, (int)LVN_ENDLABELEDIT);
  // Keys that move on open the editor on the next cell.
  const UINT key = (UINT)item.lParam;
  // The range from VK_PRIOR to VK_DOWN takes in Page Up, Page Down, End, Home and the four arrows.
  if (key == VK_TAB || (key >= VK_PRIOR && key <= VK_DOWN)) {
    OnKeyDown(key, 0, 0);
    // OnKeyDown has moved the current cell by now. Where it could not move, as at the edge of the
    // grid, the editor opens on the same cell again.
    OnEditCell(m_idCurrentCell.row, m_idCurrentCell.col, CPoint(-1, -1), key);
  }
}

BOOL CGridCtrl::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  NMHDR* hdr = reinterpret_cast<NMHDR*>(lParam);
  // Both the control id and the code must match; other notifications go to the base class.
  if (hdr && wParam == IDC_INPLACE_CONTROL && hdr->code == (UINT)LVN_ENDLABELEDIT) {
    OnEndInPlaceEdit(hdr, pResult);
    return TRUE;
  }
  return CWnd::OnNotify(wParam, lParam, pResult);
}

// [SECTION] automatic sizing on a divider double-click

BOOL CGridCtrl::AutoSizeColumn(int nCol, BOOL bSkipFixedRows) {
  // A hidden column stays hidden and gives FALSE.
  if (nCol < 0 || nCol >= m_nCols || GetColumnWidth(nCol) == 0 || !GetSafeHwnd()) return FALSE;
  CDC* pDC = GetDC();
  if (!pDC) return FALSE;
  int nWidth = 0;
  // All rows are measured, not just those in view, and the widest wins: extents of 40, 75 and 60
  // give 75. bSkipFixedRows leaves the headings out.
  for (int row = bSkipFixedRows ? m_nFixedRows : 0; row < m_nRows; row++)
    if (CGridCellBase* pCell = GetCell(row, nCol))
      nWidth = std::max(nWidth, (int)pCell->GetCellExtent(pDC, 0).cx);
  SetColumnWidth(nCol, nWidth);
  ReleaseDC(pDC);
  ResetScrollBars();
  return TRUE;
}

// Fits the row to its tallest cell, with each text measured at the width it has on the screen.
// Unlike AutoSizeColumn, it returns TRUE just when the height has really changed.
BOOL CGridCtrl::AutoSizeRow(int nRow) {
  if (nRow < 0 || nRow >= m_nRows || GetRowHeight(nRow) == 0 || !GetSafeHwnd()) return FALSE;
  CDC* pDC = GetDC();
  if (!pDC) return FALSE;
  const int nOldHeight = GetRowHeight(nRow);
  int nHeight = 0;
  for (int col = 0; col < m_nCols; col++) {
    CGridCellBase* pCell = GetCell(nRow, col);
    if (!pCell) continue;
    CRect rect;
    int nWanted = 0;
    if (GetCellRect(nRow, col, &rect)) {
      // An anchor wraps to its whole merged width.
      if (pCell->GetRowSpan() > 0 && pCell->GetColSpan() > 0 &&
          GetCellRectSpan(nRow, col, pCell->GetRowSpan(), pCell->GetColSpan(), &rect)) {
        rect.right--;
        rect.bottom--;
      }
      // The margin is taken off both sides: a rectangle from 10 to 110 with a margin of 4 leaves
      // 92 for the text.
      nWanted = rect.right - rect.left - 2 * (int)pCell->GetMargin();
    }
    nHeight = std::max(nHeight, (int)pCell->GetCellExtent(pDC, nWanted).cy);
  }
  SetRowHeight(nRow, nHeight);
  ReleaseDC(pDC);
  ResetScrollBars();
  return nHeight != nOldHeight;
}
