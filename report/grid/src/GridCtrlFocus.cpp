// CGridCtrl: the focus cell, the selection maps and notifications to the parent.
#include <grid/GridCtrl.h>

#include <controls/ControlDefs.h>

#include <algorithm>

// Sends a WM_NOTIFY with the cell's position and returns the receiver's answer, or 0 when either
// window is missing. A 0 therefore does not prove that a handler ran.
LRESULT CGridCtrl::SendMessageToParent(int nRow, int nCol, int nMessage) {
  if (!::IsWindow(GetSafeHwnd())) return 0;
  CWnd* pTarget = GetOwner();  // the owner, else the parent
  if (!pTarget || !::IsWindow(pTarget->GetSafeHwnd())) return 0;

  GV_NOTIFY nmgv{};
  nmgv.hdr.hwndFrom = m_hWnd;
  nmgv.hdr.idFrom = (UINT_PTR)GetDlgCtrlID();
  nmgv.hdr.code = (UINT)nMessage;
  nmgv.iRow = nRow;
  nmgv.iColumn = nCol;
  // SendMessage waits for the handler, so the structure can live on the stack; a receiver must not
  // keep the pointer. The handler may call back into the grid before this returns.
  return pTarget->SendMessage(WM_NOTIFY, nmgv.hdr.idFrom, (LPARAM)&nmgv);
}

CCellID CGridCtrl::SetFocusCell(int nRow, int nCol) { return SetFocusCell(CCellID(nRow, nCol)); }

// Moves the focus and returns the cell that had it before. Row and column -1 mean no focus: the
// old cell is then cleared and no new one is marked.
CCellID CGridCtrl::SetFocusCell(CCellID cell) {
  if (cell == m_idCurrentCell) return m_idCurrentCell;

  const CCellID idPrev = m_idCurrentCell;
  // The focus never rests on a heading.
  if (cell.row != -1 && cell.row < m_nFixedRows) cell.row = m_nFixedRows;
  // With one fixed row and column, a request for (0, 0) becomes (1, 1), while -1 passes through
  // untouched.
  if (cell.col != -1 && cell.col < m_nFixedCols) cell.col = m_nFixedCols;
  // Set before anything is redrawn or sent, so that drawing code and the parent's handlers already
  // find the new focus cell.
  m_idCurrentCell = cell;

  // The headings of the focus row and column look pressed, so they are redrawn with it.
  if (IsValid(idPrev)) {
    SendMessageToParent(idPrev.row, idPrev.col, (int)LVN_ITEMCHANGING);
    SetItemState(idPrev.row, idPrev.col, GetItemState(idPrev.row, idPrev.col) & ~(UINT)GVIS_FOCUSED);
    RedrawCell(idPrev);
    if (idPrev.col != m_idCurrentCell.col)
      for (int row = 0; row < m_nFixedRows; row++) RedrawCell(row, idPrev.col);
    if (idPrev.row != m_idCurrentCell.row)
      for (int col = 0; col < m_nFixedCols; col++) RedrawCell(idPrev.row, col);
  }
  if (IsValid(m_idCurrentCell)) {
    SetItemState(m_idCurrentCell.row, m_idCurrentCell.col,
                 GetItemState(m_idCurrentCell.row, m_idCurrentCell.col) | GVIS_FOCUSED);
    RedrawCell(m_idCurrentCell);
    if (idPrev.col != m_idCurrentCell.col)
      for (int row = 0; row < m_nFixedRows; row++) RedrawCell(row, m_idCurrentCell.col);
    if (idPrev.row != m_idCurrentCell.row)
      for (int col = 0; col < m_nFixedCols; col++) RedrawCell(m_idCurrentCell.row, col);
    SendMessageToParent(m_idCurrentCell.row, m_idCurrentCell.col, (int)LVN_ITEMCHANGED);

    if (m_bListMode) {
      // In list mode the focus selects its whole row. The earlier selection is forgotten first,
      // since SetSelectedRange would mark those cells again, and the mouse mode is set because
      // OnSelecting chooses by it.
      m_PrevSelectedCellMap.RemoveAll();
      m_MouseMode = MOUSE_SELECT_ROW;
      OnSelecting(m_idCurrentCell);
    }
  }
  return idPrev;
}

void CGridCtrl::SetSelectedRange(const CCellRange& Range, BOOL bForceRepaint) {
  SetSelectedRange(Range.GetMinRow(), Range.GetMinCol(), Range.GetMaxRow(), Range.GetMaxCol(), bForceRepaint);
}

// Replaces the selection in three steps: unmark all, mark again the cells kept in
// m_PrevSelectedCellMap, then mark the range. A corner of -1 skips the last two, which is how
// ResetSelectedRange clears the selection.
void CGridCtrl::SetSelectedRange(int nMinRow, int nMinCol, int nMaxRow, int nMaxCol, BOOL bForceRepaint) {
  if (!m_bEnableSelection) return;

  // Forced: drawn at once on one DC; otherwise left to the next paint.
  CDC* pDC = bForceRepaint && GetSafeHwnd() ? GetDC() : nullptr;
  auto refresh = [&](int row, int col) {
    if (bForceRepaint && pDC)
      RedrawCell(row, col, pDC);
    else
      InvalidateCellRect(CCellID(row, col));
  };

  // Corners on a heading move to the first ordinary cell: with one fixed row, rows 0 to 3 become 1
  // to 3. Negative values are kept, as they stand for no range.
  if (nMinRow >= 0 && nMinRow < m_nFixedRows) nMinRow = m_nFixedRows;
  if (nMaxRow >= 0 && nMaxRow < m_nFixedRows) nMaxRow = m_nFixedRows;
  if (nMinCol >= 0 && nMinCol < m_nFixedCols) nMinCol = m_nFixedCols;
  if (nMaxCol >= 0 && nMaxCol < m_nFixedCols) nMaxCol = m_nFixedCols;
  const CCellRange newRange(nMinRow, nMinCol, nMaxRow, nMaxCol);

  // Every selected cell loses its mark; the range marks its own cells again below.
  POSITION pos = m_SelectedCellMap.GetStartPosition();
  while (pos) {
    DWORD key = 0;
    CCellID cell;
    m_SelectedCellMap.GetNextAssoc(pos, key, cell);
    if (IsValid(cell)) {
      SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) & ~(UINT)GVIS_SELECTED);
      // Cells inside the new range are not refreshed here: having just lost their mark, they are
      // marked and refreshed in the last loop.
      if (!newRange.InRange(cell)) refresh(cell.row, cell.col);
    } else {
      // The entry points to a cell that is no longer in the grid, so there is no state to change.
      // GetNextAssoc has already moved pos on, so the entry can be removed during the walk.
      m_SelectedCellMap.RemoveKey(key);
    }
  }

  const bool rangeGiven = nMinRow >= 0 && nMinCol >= 0 && nMaxRow >= 0 && nMaxCol >= 0;
  // This is what lets a new range be added to an earlier selection; single-row selection never
  // keeps the earlier cells.
  if (!m_bSingleRowSelection && rangeGiven) {
    pos = m_PrevSelectedCellMap.GetStartPosition();
    while (pos) {
      DWORD key = 0;
      CCellID cell;
      m_PrevSelectedCellMap.GetNextAssoc(pos, key, cell);
      if (IsValid(cell)) {
        SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) | GVIS_SELECTED);
        refresh(cell.row, cell.col);
      }
    }
  }

  // A range reaching past the last row or column is not cut down but ignored as a whole. Select
  // all in a grid whose single row is fixed gives rows 1 to 0, which becomes 1 to 1 above, and 1 <
  // 1 fails here.
  if (rangeGiven && nMaxRow < m_nRows && nMaxCol < m_nCols && nMaxCol >= nMinCol) {
    for (int row = nMinRow; row <= nMaxRow; row++)
      for (int col = nMinCol; col <= nMaxCol; col++) {
        const UINT state = GetItemState(row, col);
        // Cells marked from the earlier selection are passed over, so they are not drawn twice.
        if (!(state & GVIS_SELECTED)) {
          SetItemState(row, col, state | GVIS_SELECTED);
          refresh(row, col);
        }
      }
  }
  if (pDC) ReleaseDC(pDC);
}

void CGridCtrl::SelectAllCells() {
  if (!m_bEnableSelection) return;
  SetSelectedRange(m_nFixedRows, m_nFixedCols, m_nRows - 1, m_nCols - 1);
}

// Selects all ordinary rows of the columns between m_SelectionStartCell and the current cell, in
// either direction: start column 5 and current column 3 give columns 3 to 5.
void CGridCtrl::SelectColumns(CCellID currentCell) {
  if (!m_bEnableSelection || !IsValid(currentCell) || currentCell.col < m_nFixedCols) return;
  SetSelectedRange(m_nFixedRows, std::min(m_SelectionStartCell.col, currentCell.col), m_nRows - 1,
                   std::max(m_SelectionStartCell.col, currentCell.col));
}

void CGridCtrl::SelectRows(CCellID currentCell) {
  if (!m_bEnableSelection || !IsValid(currentCell) || currentCell.row < m_nFixedRows) return;
  // Here the start cell is ignored, so the selection follows the current row and never spans
  // several.
  if (m_bListMode && m_bSingleRowSelection)
    SetSelectedRange(currentCell.row, m_nFixedCols, currentCell.row, m_nCols - 1);
  else
    SetSelectedRange(std::min(m_SelectionStartCell.row, currentCell.row), m_nFixedCols,
                     std::max(m_SelectionStartCell.row, currentCell.row), m_nCols - 1);
}

// The start cell may be any corner of the block: start (5, 2) and current (3, 4) give rows 3 to 5
// and columns 2 to 4.
void CGridCtrl::SelectCells(CCellID currentCell) {
  if (!m_bEnableSelection || !IsValid(currentCell) || IsCellFixed(currentCell.row, currentCell.col)) return;
  SetSelectedRange(std::min(m_SelectionStartCell.row, currentCell.row),
                   std::min(m_SelectionStartCell.col, currentCell.col),
                   std::max(m_SelectionStartCell.row, currentCell.row),
                   std::max(m_SelectionStartCell.col, currentCell.col));
}

// m_MouseMode decides how the selection grows and must be set before the call; in modes not listed
// here nothing happens.
void CGridCtrl::OnSelecting(const CCellID& currentCell) {
  if (!m_bEnableSelection) return;
  switch (m_MouseMode) {
    case MOUSE_SELECT_ALL:
      SelectAllCells();
      break;
    case MOUSE_SELECT_COL:
      SelectColumns(currentCell);
      break;
    case MOUSE_SELECT_ROW:
      SelectRows(currentCell);
      break;
    case MOUSE_SELECT_CELLS:
      SelectCells(currentCell);
      break;
  }
}

CCellRange CGridCtrl::GetSelectedCellRange() const {
  // Starts inside out so that the first cell sets all four bounds. Cells (2, 1) and (4, 3) give
  // rows 2 to 4 and columns 1 to 3, including cells that are not selected, so callers must test
  // each one. An empty map leaves the maxima at -1.
  CCellRange selection(m_nRows, m_nCols, -1, -1);
  POSITION pos = m_SelectedCellMap.GetStartPosition();
  while (pos) {
    DWORD key = 0;
    CCellID cell;
    m_SelectedCellMap.GetNextAssoc(pos, key, cell);
    selection.SetMinRow(std::min(selection.GetMinRow(), cell.row));
    selection.SetMinCol(std::min(selection.GetMinCol(), cell.col));
    selection.SetMaxRow(std::max(selection.GetMaxRow(), cell.row));
    selection.SetMaxCol(std::max(selection.GetMaxCol(), cell.col));
  }
  return selection;
}

BOOL CGridCtrl::IsCellSelected(int nRow, int nCol) const {
  return m_bEnableSelection && (GetItemState(nRow, nCol) & GVIS_SELECTED) != 0;
}

BOOL CGridCtrl::IsCellEditable(int nRow, int nCol) const {
  // The grid-wide switch comes first: when it is off, no cell is editable whatever its own state.
  return m_bEditable && !(GetItemState(nRow, nCol) & GVIS_READONLY);
}

void CGridCtrl::ResetSelectedRange() {
  // Cells left in this map would come back with the next range that is selected.
  m_PrevSelectedCellMap.RemoveAll();
  SetSelectedRange(-1, -1, -1, -1);
  SetFocusCell(-1, -1);
}

// Looks in the selection map by key, whereas IsCellSelected reads the state of the cell itself.
BOOL CGridCtrl::IsCellInSelectionMap(int nRow, int nCol) const {
  CCellID cell;
  return m_SelectedCellMap.Lookup(SelectionKey(nRow, nCol), cell);
}
