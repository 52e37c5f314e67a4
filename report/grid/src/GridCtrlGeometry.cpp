// CGridCtrl: where cells lie in the window, which cell lies under a point, which cells show.
#include <grid/GridCtrl.h>

#include <algorithm>

namespace {

// The client rectangle, empty without a window.
CRect ClientRect(const CWnd& wnd) {
  CRect rect(0, 0, 0, 0);
  if (::IsWindow(wnd.GetSafeHwnd())) wnd.GetClientRect(&rect);
  return rect;
}

// The first index from `first` below `end` whose running far edge (from `edge`, adding each
// size) lies beyond pos; -1 when none does.
template <class Size>
int IndexAtPosition(int pos, int edge, int first, int end, Size size) {
  for (int i = first; i < end; i++) {
    // With sizes 10 and 20 from edge 0, position 10 belongs to index 1, as an edge must lie beyond
    // the position. A hidden row or column has size 0, does not move the edge and so is never
    // returned.
    edge += size(i);
    if (edge > pos) return i;
  }
  return -1;
}

}  // namespace

// Turns the scroll positions, in pixels, into the first ordinary cell shown. The other geometry
// methods build on it. Without a window the scroll positions count as 0.
CCellID CGridCtrl::GetTopleftNonFixedCell() {
  const int nVertScroll = GetSafeHwnd() ? GetScrollPos(SB_VERT) : 0;
  const int nHorzScroll = GetSafeHwnd() ? GetScrollPos(SB_HORZ) : 0;

  // A column that is partly scrolled off counts as passed: with widths of 50 and a scroll position
  // of 60, two columns are skipped. The last column is never passed, however far the scroll
  // position goes.
  int nColumn = m_nFixedCols, nRight = 0;
  while (nRight < nHorzScroll && nColumn < m_nCols - 1) nRight += GetColumnWidth(nColumn++);
  int nRow = m_nFixedRows, nTop = 0;
  while (nTop < nVertScroll && nRow < m_nRows - 1) nTop += GetRowHeight(nRow++);
  return CCellID(nRow, nColumn);
}

// Gives the top left corner of a cell in client coordinates. FALSE for cells outside the grid or
// scrolled off to the left or above; a cell beyond the right or bottom edge still gets its
// position.
BOOL CGridCtrl::GetCellOrigin(int nRow, int nCol, LPPOINT p) {
  if (!p || !IsValid(nRow, nCol)) return FALSE;
  CCellID idTopLeft;
  // Heading cells in the corner do not scroll, so the first shown cell is looked up only when one
  // of the axes needs it.
  if (nCol >= m_nFixedCols || nRow >= m_nFixedRows) idTopLeft = GetTopleftNonFixedCell();
  if ((nRow >= m_nFixedRows && nRow < idTopLeft.row) || (nCol >= m_nFixedCols && nCol < idTopLeft.col))
    return FALSE;

  p->x = 0;
  if (nCol < m_nFixedCols) {
    for (int i = 0; i < nCol; i++) p->x += GetColumnWidth(i);
  } else {
    // With headings 40 wide, columns of 50 and column 3 shown first, column 5 starts at 40 + 50 +
    // 50 = 140.
    p->x = GetFixedColumnWidth();
    for (int i = idTopLeft.col; i < nCol; i++) p->x += GetColumnWidth(i);
  }
  p->y = 0;
  if (nRow < m_nFixedRows) {
    for (int i = 0; i < nRow; i++) p->y += GetRowHeight(i);
  } else {
    p->y = GetFixedRowHeight();
    for (int i = idTopLeft.row; i < nRow; i++) p->y += GetRowHeight(i);
  }
  return TRUE;
}

BOOL CGridCtrl::GetCellRect(int nRow, int nCol, LPRECT pRect) {
  CPoint origin;
  if (!pRect || !GetCellOrigin(nRow, nCol, &origin)) return FALSE;
  pRect->left = origin.x;
  pRect->top = origin.y;
  // The rectangle stops one pixel short of the next cell: a cell at 140 with width 50 ends at 189,
  // the next starts at 190. For a hidden column the right side is one less than the left.
  pRect->right = origin.x + GetColumnWidth(nCol) - 1;
  pRect->bottom = origin.y + GetRowHeight(nRow) - 1;
  return TRUE;
}

BOOL CGridCtrl::GetCellRectSpan(int nRow, int nCol, int nRowSpan, int nColSpan, LPRECT pRect) {
  CPoint origin;
  if (!pRect || !GetCellOrigin(nRow, nCol, &origin)) return FALSE;
  // An empty span is no failure: the result is TRUE with an empty rectangle.
  if (nRowSpan <= 0 || nColSpan <= 0) {
    ::SetRectEmpty(pRect);
    return TRUE;
  }
  pRect->left = origin.x;
  pRect->top = origin.y;
  if (nRowSpan > 1 || nColSpan > 1) {
    const int nLastRow = nRow + nRowSpan - 1, nLastCol = nCol + nColSpan - 1;
    CPoint last;
    // The last cell of the span, row 4 for row 2 with a span of 3, must lie in the grid. On this
    // failure left and top of the rectangle have already been changed.
    if (!GetCellOrigin(nLastRow, nLastCol, &last)) return FALSE;
    pRect->right = last.x + GetColumnWidth(nLastCol) - 1;
    pRect->bottom = last.y + GetRowHeight(nLastRow) - 1;
  } else {
    pRect->right = origin.x + GetColumnWidth(nCol) - 1;
    pRect->bottom = origin.y + GetRowHeight(nRow) - 1;
  }
  return TRUE;
}

BOOL CGridCtrl::GetTextRect(int nRow, int nCol, LPRECT pRect) {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  // The whole cell goes in through pRect, and the cell then turns it into its text area in place.
  if (!pCell || !GetCellRect(nRow, nCol, pRect)) return FALSE;
  return pCell->GetTextRect(pRect);
}

// Both corner cells must have an origin, so a range that begins above or left of the first shown
// cell fails, leaving lpRect as it was.
BOOL CGridCtrl::GetCellRangeRect(const CCellRange& cellRange, LPRECT lpRect) {
  CPoint minOrigin, maxOrigin;
  if (!lpRect || !GetCellOrigin(cellRange.GetMinRow(), cellRange.GetMinCol(), &minOrigin) ||
      !GetCellOrigin(cellRange.GetMaxRow(), cellRange.GetMaxCol(), &maxOrigin))
    return FALSE;
  lpRect->left = minOrigin.x;
  lpRect->top = minOrigin.y;
  lpRect->right = maxOrigin.x + GetColumnWidth(cellRange.GetMaxCol()) - 1;
  lpRect->bottom = maxOrigin.y + GetRowHeight(cellRange.GetMaxRow()) - 1;
  return TRUE;
}

// Row and column are searched separately, so one can be found while the other stays -1. Callers
// must test the whole cell with IsValid.
CCellID CGridCtrl::GetCellFromPt(CPoint point, BOOL bAllowFixedCellCheck) {
  CCellID cellID;
  const CCellID idTopLeft = GetTopleftNonFixedCell();
  if (!IsValid(idTopLeft)) return cellID;

  // Along one axis: inside the fixed part when allowed, else from the first cell shown.
  auto find = [&](int pos, int fixedSize, int fixedCount, int topLeft, int count, auto size) {
    if (pos < 0 || (!bAllowFixedCellCheck && pos < fixedSize)) return -1;
    if (pos < fixedSize) return IndexAtPosition(pos, 0, 0, fixedCount, size);
    // Starts at the far side of the headings with the first shown cell: headings of 40, columns of
    // 50, column 3 first and x = 100 give edges 90 and 140, so column 4.
    return IndexAtPosition(pos, fixedSize, topLeft, count, size);
  };
  cellID.col = find(point.x, GetFixedColumnWidth(), m_nFixedCols, idTopLeft.col, m_nCols,
                    [this](int i) { return GetColumnWidth(i); });
  cellID.row = find(point.y, GetFixedRowHeight(), m_nFixedRows, idTopLeft.row, m_nRows,
                    [this](int i) { return GetRowHeight(i); });
  return cellID;
}

// The range includes a last row and column that are only partly shown;
// GetUnobstructedNonFixedCellRange leaves those out.
CCellRange CGridCtrl::GetVisibleNonFixedCellRange(LPRECT pRect) {
  const CRect rect = ClientRect(*this);
  const CCellID idTopLeft = GetTopleftNonFixedCell();

  int bottom = GetFixedRowHeight(), i = idTopLeft.row;
  for (; i < m_nRows; i++) {
    bottom += GetRowHeight(i);
    if (bottom >= rect.bottom) {
      bottom = rect.bottom;
      break;
    }
  }
  // When all rows fit, the loop runs out with i equal to m_nRows, one past the last row.
  const int maxVisibleRow = std::min(i, m_nRows - 1);

  int right = GetFixedColumnWidth();
  for (i = idTopLeft.col; i < m_nCols; i++) {
    right += GetColumnWidth(i);
    if (right >= rect.right) {
      right = rect.right;
      break;
    }
  }
  const int maxVisibleCol = std::min(i, m_nCols - 1);

  if (pRect) {
    // The rectangle starts at the window's corner and so covers the headings too. It ends at the
    // last cell, or at the client edge if that comes first.
    pRect->left = pRect->top = 0;
    pRect->right = right;
    pRect->bottom = bottom;
  }
  return CCellRange(idTopLeft.row, idTopLeft.col, maxVisibleRow, maxVisibleCol);
}

CCellRange CGridCtrl::GetUnobstructedNonFixedCellRange() {
  const CRect rect = ClientRect(*this);
  const CCellID idTopLeft = GetTopleftNonFixedCell();

  int bottom = GetFixedRowHeight(), i = idTopLeft.row;
  for (; i < m_nRows; i++) {
    bottom += GetRowHeight(i);
    if (bottom >= rect.bottom) break;
  }
  int maxVisibleRow = std::min(i, m_nRows - 1);
  // A row cut by the bottom edge is dropped, one that ends exactly on it stays. Headings of 20 and
  // rows of 20 in a height of 90 give bottoms 40, 60, 80 and 100: the fourth row is dropped. If
  // the first row shown is itself cut, the maximum falls below the minimum.
  if (maxVisibleRow > 0 && bottom > rect.bottom) maxVisibleRow--;

  int right = GetFixedColumnWidth();
  for (i = idTopLeft.col; i < m_nCols; i++) {
    right += GetColumnWidth(i);
    if (right >= rect.right) break;
  }
  int maxVisibleCol = std::min(i, m_nCols - 1);
  if (maxVisibleCol > 0 && right > rect.right) maxVisibleCol--;

  return CCellRange(idTopLeft.row, idTopLeft.col, maxVisibleRow, maxVisibleCol);
}

// A partly shown cell counts as visible, but one scrolled off to the left or above does not.
BOOL CGridCtrl::IsCellVisible(int nRow, int nCol) {
  if (!::IsWindow(GetSafeHwnd()) || !IsValid(nRow, nCol)) return FALSE;

  CCellID idTopLeft;
  if (nCol >= m_nFixedCols || nRow >= m_nFixedRows) {
    idTopLeft = GetTopleftNonFixedCell();
    if (nCol >= m_nFixedCols && nCol < idTopLeft.col) return FALSE;
    if (nRow >= m_nFixedRows && nRow < idTopLeft.row) return FALSE;
  }
  const CRect rect = ClientRect(*this);

  // Visible when the left and top edges lie inside the client area.
  int x = nCol < m_nFixedCols ? 0 : GetFixedColumnWidth();
  // Each left edge is tested before the width is added, so the last test is on the cell's own left
  // edge and its right side may lie outside.
  for (int i = nCol < m_nFixedCols ? 0 : idTopLeft.col; i <= nCol; i++) {
    if (x >= rect.right) return FALSE;
    x += GetColumnWidth(i);
  }
  int y = nRow < m_nFixedRows ? 0 : GetFixedRowHeight();
  for (int i = nRow < m_nFixedRows ? 0 : idTopLeft.row; i <= nRow; i++) {
    if (y >= rect.bottom) return FALSE;
    y += GetRowHeight(i);
  }
  return TRUE;
}
