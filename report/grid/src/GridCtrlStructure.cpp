// CGridCtrl: rows, columns and the cells they hold — counts, fixed counts, insertion, deletion,
// and making, replacing and destroying cells.
#include <grid/GridCtrl.h>

// ---- cells ----

CGridCellBase* CGridCtrl::CreateCell(int nRow, int nCol) {
  // Returns null when no usable default class is set or the object cannot be made. Callers store
  // the result as it is, so a slot in a row may be null and code that reads cells has to allow for
  // it.
  if (!m_pRtcDefault || !m_pRtcDefault->IsDerivedFrom(RUNTIME_CLASS(CGridCellBase))) return nullptr;
  CObject* obj = m_pRtcDefault->CreateObject();
  if (!obj) return nullptr;
  CGridCellBase* pCell = static_cast<CGridCellBase*>(obj);

  pCell->SetGrid(this);
  pCell->SetFont(&m_Logfont);
  pCell->SetCoords(nRow, nCol);
  // A new cell takes the format of the cell above, so rows appended at the bottom continue the
  // columns' formats. Row 0 has nothing above, and a column not yet counted in m_nCols is passed
  // over.
  if (nRow > 0 && nCol >= 0 && nCol < m_nCols) pCell->SetFormat(GetItemFormat(nRow - 1, nCol));
  if (IsCellFixed(nRow, nCol)) pCell->SetState(pCell->GetState() | GVIS_FIXED);
  return pCell;
}

void CGridCtrl::DestroyCell(int nRow, int nCol) {
  // Clearing the state first takes the cell out of the selection.
  SetItemState(nRow, nCol, 0);
  GRID_ROW* pRow = GetRowData(nRow);
  // A row without data or a column outside the row's slots is ignored. Otherwise the slot stays,
  // set to null, and removing it is left to the caller.
  if (!pRow || nCol < 0 || nCol >= pRow->GetSize()) return;
  delete pRow->GetAt(nCol);
  pRow->SetAt(nCol, nullptr);
}

// Frees the cells and the row object but leaves a null entry in m_RowData, which the caller has to
// remove. It loops over m_nCols, so the column count must still be the old one.
void CGridCtrl::DestroyRow(int nRow) {
  for (int col = 0; col < m_nCols; col++) DestroyCell(nRow, col);
  delete m_RowData[nRow];
  m_RowData[nRow] = nullptr;
}

// Replaces a cell by one of another class and carries its contents over by assignment. The old
// cell is deleted only once SetCell has accepted the new one; if that fails, the new one is
// deleted and the grid is as before.
BOOL CGridCtrl::SetCellType(int nRow, int nCol, const CRuntimeClass* pRuntimeClass) {
  if (!IsValid(nRow, nCol)) return FALSE;
  if (!pRuntimeClass || !pRuntimeClass->IsDerivedFrom(RUNTIME_CLASS(CGridCellBase))) return FALSE;
  CObject* obj = pRuntimeClass->CreateObject();
  if (!obj) return FALSE;
  CGridCellBase* pNewCell = static_cast<CGridCellBase*>(obj);

  CGridCellBase* pCurrCell = GetCell(nRow, nCol);
  if (pCurrCell) {
    *pNewCell = *pCurrCell;
  } else {
    // Nothing to copy from: the new cell still belongs to this grid.
    pNewCell->SetGrid(this);
    pNewCell->SetFont(&m_Logfont);
  }
  // Set after the assignment, so the position is right whatever the copy brought with it.
  pNewCell->SetCoords(nRow, nCol);
  if (!SetCell(nRow, nCol, pNewCell)) {
    delete pNewCell;
    return FALSE;
  }
  delete pCurrCell;
  return TRUE;
}

BOOL CGridCtrl::SetDefaultCellType(const CRuntimeClass* pRuntimeClass) {
  if (!pRuntimeClass || !pRuntimeClass->IsDerivedFrom(RUNTIME_CLASS(CGridCellBase))) return FALSE;
  // Only cells that CreateCell makes from now on use this class; existing ones keep theirs. The
  // pointer is kept, so the class description must outlive the grid.
  m_pRtcDefault = pRuntimeClass;
  return TRUE;
}

// ---- counts ----

BOOL CGridCtrl::SetRowCount(int nRows) {
  if (nRows < 0) return FALSE;
  if (nRows == m_nRows) return TRUE;
  // The fixed rows can never outnumber the rows, so the fixed count is cut down with them.
  if (nRows < m_nFixedRows) m_nFixedRows = nRows;
  if (m_idCurrentCell.row >= nRows) SetFocusCell(-1, -1);

  const int addedRows = nRows - m_nRows;
  const int startRow = m_nRows;
  // Shrinking: the cells go while the old count still makes them valid.
  for (int row = nRows; row < m_nRows; row++) DestroyRow(row);

  // The new count and array sizes must be in place before the cells are created. The rows are then
  // filled from the top, so that each one finds the finished row above to take its formats from.
  m_nRows = nRows;
  m_RowData.SetSize(nRows);
  m_arRowHeights.SetSize(nRows);

  if (addedRows > 0) {
    for (int row = startRow; row < nRows; row++) {
      m_arRowHeights[row] = (UINT)m_nDefCellHeight;
      GRID_ROW* pRow = new GRID_ROW;
      pRow->SetSize(m_nCols);
      m_RowData[row] = pRow;
      for (int col = 0; col < m_nCols; col++) pRow->SetAt(col, CreateCell(row, col));
    }
  }

  SetModified(TRUE, -1, -1);
  ResetScrollBars();
  Refresh();
  return TRUE;
}

BOOL CGridCtrl::SetColumnCount(int nCols) {
  if (nCols < 0) return FALSE;
  if (nCols == m_nCols) return TRUE;
  if (nCols < m_nFixedCols) m_nFixedCols = nCols;
  if (m_idCurrentCell.col >= nCols) SetFocusCell(-1, -1);

  const int addedCols = nCols - m_nCols;
  const int startCol = m_nCols;
  if (addedCols < 0) {
    // The cells to the right go first, while m_nCols still covers them; shrinking the row arrays
    // alone would only drop the pointers and leak the cells.
    for (int row = 0; row < m_nRows; row++)
      for (int col = nCols; col < m_nCols; col++) DestroyCell(row, col);
  }

  m_nCols = nCols;
  m_arColWidths.SetSize(nCols);
  for (int row = 0; row < m_nRows; row++)
    if (m_RowData[row]) m_RowData[row]->SetSize(nCols);

  if (addedCols > 0) {
    for (int col = startCol; col < nCols; col++) m_arColWidths[col] = (UINT)m_nDefCellWidth;
    for (int row = 0; row < m_nRows; row++) {
      GRID_ROW* pRow = m_RowData[row];
      if (!pRow) continue;
      for (int col = startCol; col < nCols; col++) pRow->SetAt(col, CreateCell(row, col));
    }
  }

  SetModified(TRUE, -1, -1);
  ResetScrollBars();
  Refresh();
  return TRUE;
}

// Both ranges are inclusive, and one that ends before it starts does nothing. Besides the fixed
// bit, the cells' own colours are reset to the default, so colours set earlier on these cells are
// lost.
void CGridCtrl::SetFixedState(int nMinRow, int nMaxRow, int nMinCol, int nMaxCol, BOOL bFixed) {
  for (int row = nMinRow; row <= nMaxRow; row++) {
    for (int col = nMinCol; col <= nMaxCol; col++) {
      if (!GetCell(row, col)) continue;
      const UINT state = GetItemState(row, col);
      SetItemState(row, col, bFixed ? (state | GVIS_FIXED) : (state & ~(UINT)GVIS_FIXED));
      SetItemBkColour(row, col, CLR_DEFAULT);
      SetItemFgColour(row, col, CLR_DEFAULT);
    }
  }
}

BOOL CGridCtrl::SetFixedRowCount(int nFixedRows) {
  if (nFixedRows < 0) return FALSE;
  if (m_nFixedRows == nFixedRows) return TRUE;
  // Asking for more fixed rows than exist makes the grid grow to that many rows.
  if (nFixedRows > GetRowCount() && !SetRowCount(nFixedRows)) return FALSE;
  if (m_idCurrentCell.row < nFixedRows) SetFocusCell(-1, -1);

  // Only the rows between the old and the new count change, and only right of the fixed columns,
  // whose cells are fixed anyway. Going from 1 to 3 fixed rows with 1 fixed column of 5 marks rows
  // 1 and 2, columns 1 to 4.
  if (nFixedRows > m_nFixedRows)
    SetFixedState(m_nFixedRows, nFixedRows - 1, m_nFixedCols, m_nCols - 1, TRUE);
  else
    SetFixedState(nFixedRows, m_nFixedRows - 1, m_nFixedCols, m_nCols - 1, FALSE);

  m_nFixedRows = nFixedRows;
  Refresh();
  return TRUE;
}

BOOL CGridCtrl::SetFixedColumnCount(int nFixedCols) {
  if (nFixedCols < 0) return FALSE;
  if (m_nFixedCols == nFixedCols) return TRUE;
  if (nFixedCols > GetColumnCount() && !SetColumnCount(nFixedCols)) return FALSE;
  if (m_idCurrentCell.col < nFixedCols) SetFocusCell(-1, -1);

  // The same as for rows with the axes exchanged: cells in the fixed rows are left out because
  // they stay fixed either way.
  if (nFixedCols > m_nFixedCols)
    SetFixedState(m_nFixedRows, m_nRows - 1, m_nFixedCols, nFixedCols - 1, TRUE);
  else
    SetFixedState(m_nFixedRows, m_nRows - 1, nFixedCols, m_nFixedCols - 1, FALSE);

  m_nFixedCols = nFixedCols;
  Refresh();
  return TRUE;
}

// ---- insertion ----

int CGridCtrl::InsertColumn(LPCTSTR strHeading, UINT nFormat, int nColumn) {
  // A negative index appends. An index equal to the column count is refused, so the first column
  // of an empty grid has to be added with -1.
  if (nColumn >= 0 && nColumn >= GetColumnCount()) return -1;
  ResetSelectedRange();
  // The heading goes into row 0, so an empty grid gets one row first.
  if (m_nRows < 1) SetRowCount(1);

  if (nColumn < 0) {
    nColumn = m_nCols;
    m_arColWidths.Add(0);
    for (int row = 0; row < m_nRows; row++) {
      GRID_ROW* pRow = m_RowData[row];
      if (!pRow) return -1;
      pRow->Add(CreateCell(row, nColumn));
    }
  } else {
    m_arColWidths.InsertAt(nColumn, (UINT)0);
    for (int row = 0; row < m_nRows; row++) {
      GRID_ROW* pRow = m_RowData[row];
      if (!pRow) return -1;
      pRow->InsertAt(nColumn, CreateCell(row, nColumn));
    }
  }

  // The count goes up before the heading and formats are set, as the last column would otherwise
  // still be out of range. The width was entered as 0 and is replaced once the heading's text can
  // be measured.
  m_nCols++;
  SetItemText(0, nColumn, strHeading);
  for (int row = 0; row < m_nRows; row++) SetItemFormat(row, nColumn, nFormat);
  m_arColWidths[nColumn] = (UINT)GetTextExtent(0, nColumn, strHeading).cx;

  if (m_idCurrentCell.col != -1 && nColumn < m_idCurrentCell.col) m_idCurrentCell.col++;

  ResetScrollBars();
  SetModified(TRUE, -1, -1);
  return nColumn;
}

// Takes its index as InsertColumn does: negative appends, and the row count itself is refused. The
// heading goes into column 0 and its text alone sets the row's height.
int CGridCtrl::InsertRow(LPCTSTR strHeading, int nRow) {
  if (nRow >= 0 && nRow >= GetRowCount()) return -1;
  ResetSelectedRange();
  if (m_nCols < 1) SetColumnCount(1);

  GRID_ROW* pRow = new GRID_ROW;
  if (nRow < 0) {
    nRow = m_nRows;
    m_arRowHeights.Add(0);
    m_RowData.Add(pRow);
  } else {
    m_arRowHeights.InsertAt(nRow, (UINT)0);
    m_RowData.InsertAt(nRow, pRow);
  }

  m_nRows++;
  // The row object is already in m_RowData and counted, so each new cell can look up the row above
  // at its final index.
  pRow->SetSize(m_nCols);
  for (int col = 0; col < m_nCols; col++) pRow->SetAt(col, CreateCell(nRow, col));

  SetItemText(nRow, 0, strHeading);
  m_arRowHeights[nRow] = (UINT)GetTextExtent(nRow, 0, strHeading).cy;

  if (m_idCurrentCell.row != -1 && nRow < m_idCurrentCell.row) m_idCurrentCell.row++;

  ResetScrollBars();
  SetModified(TRUE, -1, -1);
  return nRow;
}

// ---- deletion ----

BOOL CGridCtrl::DeleteColumn(int nColumn) {
  if (nColumn < 0 || nColumn >= GetColumnCount()) return FALSE;
  // Checks every row before touching one, so a missing row makes the call fail with the grid
  // unchanged.
  for (int row = 0; row < m_nRows; row++)
    if (!m_RowData[row]) return FALSE;

  ResetSelectedRange();
  for (int row = 0; row < m_nRows; row++) {
    // The cell is destroyed before its slot is removed, since RemoveAt drops only the pointer and
    // moves the next column into its place.
    DestroyCell(row, nColumn);
    m_RowData[row]->RemoveAt(nColumn);
  }
  m_arColWidths.RemoveAt(nColumn);
  m_nCols--;
  if (nColumn < m_nFixedCols) m_nFixedCols--;

  // Deleting the current cell's column leaves no current cell; deleting one to its left moves the
  // index along, so column 3 becomes 2 when column 1 goes. With no current cell the index is -1
  // and neither case applies.
  if (nColumn == m_idCurrentCell.col)
    m_idCurrentCell.row = m_idCurrentCell.col = -1;
  else if (nColumn < m_idCurrentCell.col)
    m_idCurrentCell.col--;

  ResetScrollBars();
  SetModified(TRUE, -1, -1);
  return TRUE;
}

BOOL CGridCtrl::DeleteRow(int nRow) {
  if (nRow < 0 || nRow >= GetRowCount()) return FALSE;
  if (!m_RowData[nRow]) return FALSE;

  ResetSelectedRange();
  // DestroyRow must come before RemoveAt, because it finds the row by its index and frees what the
  // entry points to.
  DestroyRow(nRow);
  m_RowData.RemoveAt(nRow);
  m_arRowHeights.RemoveAt(nRow);
  m_nRows--;
  if (nRow < m_nFixedRows) m_nFixedRows--;

  if (nRow == m_idCurrentCell.row)
    m_idCurrentCell.row = m_idCurrentCell.col = -1;
  else if (nRow < m_idCurrentCell.row)
    m_idCurrentCell.row--;

  ResetScrollBars();
  SetModified(TRUE, -1, -1);
  return TRUE;
}

// Works from the bottom up, so a deletion never shifts a row that is still to be deleted. The
// fixed count stays the same throughout, as only rows at or beyond it are removed.
BOOL CGridCtrl::DeleteNonFixedRows() {
  // The first call, one past the last row, deletes nothing.
  for (int nRow = GetRowCount(); nRow >= GetFixedRowCount(); nRow--) DeleteRow(nRow);
  return TRUE;
}

BOOL CGridCtrl::DeleteAllItems() {
  ResetSelectedRange();
  m_arColWidths.RemoveAll();
  m_arRowHeights.RemoveAll();

  for (int row = 0; row < m_nRows; row++)
    if (m_RowData[row]) DestroyRow(row);
  m_RowData.RemoveAll();

  m_idCurrentCell.row = m_idCurrentCell.col = -1;
  // The counts are zeroed only after the rows are gone, because the loop above and DestroyRow run
  // up to them. The fixed counts go too, so a grid filled again has no fixed cells until they are
  // set anew.
  m_nRows = m_nFixedRows = m_nCols = m_nFixedCols = 0;

  ResetScrollBars();
  SetModified(TRUE, -1, -1);
  return TRUE;
}
