// CGridCtrl: sorting rows by one column, and searching cells by state.
#include <grid/GridCtrl.h>

#include <cstring>

namespace {

// Turns a missing cell or a null text into an empty string, so the sort can hand the result to
// strcmp directly. Such cells sort together with the empty ones.
LPCTSTR TextOf(const CGridCellBase* pCell) {
  LPCTSTR text = pCell ? pCell->GetText() : nullptr;
  return text ? text : "";
}

}  // namespace

// Exchanges the row pointers rather than the cells' contents, so the cells keep their addresses.
// The pointers change places first; GetCell then finds the cells that have arrived in each row,
// and they are told their new position. Heights travel with their rows.
void CGridCtrl::SwapRows(int nRow1, int nRow2) {
  GRID_ROW* pRow1 = m_RowData[nRow1];
  GRID_ROW* pRow2 = m_RowData[nRow2];
  m_RowData[nRow1] = pRow2;
  m_RowData[nRow2] = pRow1;
  for (int col = 0; col < m_nCols; col++) {
    if (CGridCellBase* pCell = GetCell(nRow1, col)) pCell->SetCoords(nRow1, col);
    if (CGridCellBase* pCell = GetCell(nRow2, col)) pCell->SetCoords(nRow2, col);
  }
  const UINT nHeight = m_arRowHeights[nRow1];
  m_arRowHeights[nRow1] = m_arRowHeights[nRow2];
  m_arRowHeights[nRow2] = nHeight;
}

// Sorts the rows below the fixed ones. Selection and focus are cleared first because they name
// cells by position, and a position holds another row's cell after the sort.
BOOL CGridCtrl::SortTextItems(int nCol, BOOL bAscending) {
  m_nSortColumn = nCol;
  m_bAscending = bAscending;
  ResetSelectedRange();
  SetFocusCell(-1, -1);
  return SortTextItems(nCol, bAscending, GetFixedRowCount(), -1);
}

BOOL CGridCtrl::SortTextItems(int nCol, BOOL bAscending, int low, int high) {
  if (nCol < 0 || nCol >= GetColumnCount()) return FALSE;
  // -1 stands for the last row. The recursive calls cannot pass it by accident, as they run only
  // when the upper bound is above a lower bound of at least 0.
  if (high == -1) high = GetRowCount() - 1;
  if (low < 0 || high >= GetRowCount() || low >= high) return FALSE;

  // The pivot is a copy of the text, since its row may be swapped elsewhere during the pass. With
  // c, a, b the pivot is a: the first pass swaps rows 0 and 1 to a, c, b, and the call for rows 1
  // to 2 puts b before c.
  const CString pivot = TextOf(GetCell((low + high) / 2, nCol));
  int i = low, j = high;
  while (i <= j) {
    if (bAscending) {
      while (i < high && strcmp(TextOf(GetCell(i, nCol)), pivot) < 0) ++i;
      while (j > low && strcmp(TextOf(GetCell(j, nCol)), pivot) > 0) --j;
    } else {
      while (i < high && strcmp(TextOf(GetCell(i, nCol)), pivot) > 0) ++i;
      while (j > low && strcmp(TextOf(GetCell(j, nCol)), pivot) < 0) --j;
    }
    if (i <= j) {
      // Rows with equal texts stay where they are, which also covers i == j, but both indexes
      // still move on so that the loop ends. Rows with equal texts may still change their order
      // through other swaps.
      if (strcmp(TextOf(GetCell(i, nCol)), TextOf(GetCell(j, nCol))) != 0) SwapRows(i, j);
      ++i;
      --j;
    }
  }
  if (low < j) SortTextItems(nCol, bAscending, low, j);
  if (i < high) SortTextItems(nCol, bAscending, i, high);
  return TRUE;
}

// The callback gets the item data of two cells in nCol plus the caller's data, and returns a
// negative, zero or positive value as strcmp does. It should compare in ascending order whatever
// bAscending says, because the sort reverses its own tests for descending.
BOOL CGridCtrl::SortItems(int(CALLBACK* pfnCompare)(LPARAM, LPARAM, LPARAM), int nCol, BOOL bAscending,
                          LPARAM data) {
  m_nSortColumn = nCol;
  m_bAscending = bAscending;
  ResetSelectedRange();
  SetFocusCell(-1, -1);
  return SortItems(pfnCompare, nCol, bAscending, data, GetFixedRowCount(), -1);
}

BOOL CGridCtrl::SortItems(int(CALLBACK* pfnCompare)(LPARAM, LPARAM, LPARAM), int nCol, BOOL bAscending,
                          LPARAM data, int low, int high) {
  if (!pfnCompare || nCol < 0 || nCol >= GetColumnCount()) return FALSE;
  if (high == -1) high = GetRowCount() - 1;
  if (low < 0 || high >= GetRowCount() || low >= high) return FALSE;

  // Partitions as the text sort does, but the pivot is the cell's LPARAM value, held locally so
  // that swaps do not change it.
  const LPARAM pivot = GetItemData((low + high) / 2, nCol);
  int i = low, j = high;
  while (i <= j) {
    if (bAscending) {
      while (i < high && pfnCompare(GetItemData(i, nCol), pivot, data) < 0) ++i;
      while (j > low && pfnCompare(GetItemData(j, nCol), pivot, data) > 0) --j;
    } else {
      while (i < high && pfnCompare(GetItemData(i, nCol), pivot, data) > 0) ++i;
      while (j > low && pfnCompare(GetItemData(j, nCol), pivot, data) < 0) --j;
    }
    if (i <= j) {
      if (pfnCompare(GetItemData(i, nCol), GetItemData(j, nCol), data) != 0) SwapRows(i, j);
      ++i;
      --j;
    }
  }
  if (low < j) SortItems(pfnCompare, nCol, bAscending, data, low, j);
  if (i < high) SortItems(pfnCompare, nCol, bAscending, data, i, high);
  return TRUE;
}

// The low byte of nFlags holds the wanted states, and a cell matches if it has at least one of
// them. The higher bits choose where to look. The starting cell itself is not tested, and a
// default CCellID is returned when nothing matches.
CCellID CGridCtrl::GetNextItem(CCellID& cell, int nFlags) const {
  const DWORD wanted = (DWORD)nFlags & 0xFF;
  auto matches = [&](int row, int col) { return (GetItemState(row, col) & wanted) != 0; };
  const int firstRow = cell.row <= 0 ? m_nFixedRows : cell.row;
  // A column of -1 starts at the first column that is not fixed; otherwise the search begins one
  // to the right of the given cell.
  const int firstCol = cell.col + 1 <= 0 ? m_nFixedCols : cell.col + 1;

  // Comparing with the whole flag matters if its value has several bits, since a plain test would
  // also accept a part of them. This search runs in reading order: only the first row starts at
  // firstCol, later ones at the first non-fixed column.
  if ((nFlags & GVNI_ALL) == GVNI_ALL) {
    for (int row = firstRow, col = firstCol; row < m_nRows; row++, col = m_nFixedCols)
      for (; col < m_nCols; col++)
        if (matches(row, col)) return CCellID(row, col);
    return CCellID();
  }
  // Unlike the search above, each row starts at firstCol again, so only the rectangle below and to
  // the right is covered.
  if ((nFlags & GVNI_AREA) == GVNI_AREA) {
    for (int row = firstRow; row < m_nRows; row++)
      for (int col = firstCol; col < m_nCols; col++)
        if (matches(row, col)) return CCellID(row, col);
    return CCellID();
  }
  if (nFlags & GVNI_ABOVE) {
    for (int row = cell.row - 1; row >= m_nFixedRows; row--)
      if (matches(row, cell.col)) return CCellID(row, cell.col);
  } else if (nFlags & GVNI_BELOW) {
    for (int row = cell.row + 1; row < m_nRows; row++)
      if (matches(row, cell.col)) return CCellID(row, cell.col);
  } else if (nFlags & GVNI_TOLEFT) {
    for (int col = cell.col - 1; col >= m_nFixedCols; col--)
      if (matches(cell.row, col)) return CCellID(cell.row, col);
  } else if (nFlags & GVNI_TORIGHT) {
    for (int col = cell.col + 1; col < m_nCols; col++)
      if (matches(cell.row, col)) return CCellID(cell.row, col);
  }
  return CCellID();
}
