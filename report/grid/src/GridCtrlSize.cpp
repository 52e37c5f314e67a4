// CGridCtrl: sizing all rows and columns to their contents or to the window.
#include <grid/GridCtrl.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// A width of 0 marks a hidden column. Passing over it keeps it hidden, where sizing it to its
// contents could bring it back.
void CGridCtrl::AutoSizeColumns() {
  for (int col = 0; col < m_nCols; col++)
    if (GetColumnWidth(col) > 0) AutoSizeColumn(col, FALSE);
}

void CGridCtrl::AutoSizeRows() {
  for (int row = 0; row < m_nRows; row++)
    if (GetRowHeight(row) > 0) AutoSizeRow(row);
}

// Measures all visible cells in one pass and applies the sizes afterwards, so a column ends up as
// wide as its widest cell and a row as high as its tallest. With bSkipFixedRows the fixed rows
// keep their heights and their texts do not count towards the column widths.
void CGridCtrl::AutoSize(BOOL bSkipFixedRows) {
  if (!GetSafeHwnd()) return;
  CDC* pDC = GetDC();
  if (!pDC) return;
  const int firstRow = bSkipFixedRows ? m_nFixedRows : 0;
  std::vector<int> widths(m_nCols, 0), heights(m_nRows, 0);
  for (int row = firstRow; row < m_nRows; row++) {
    if (GetRowHeight(row) <= 0) continue;
    for (int col = 0; col < m_nCols; col++) {
      if (GetColumnWidth(col) <= 0) continue;
      CGridCellBase* pCell = GetCell(row, col);
      if (!pCell) continue;
      const CSize size = pCell->GetCellExtent(pDC, 0);
      widths[col] = std::max(widths[col], (int)size.cx);
      heights[row] = std::max(heights[row], (int)size.cy);
    }
  }
  ReleaseDC(pDC);
  // Hidden rows and columns keep their size.
  for (int col = 0; col < m_nCols; col++)
    if (GetColumnWidth(col) > 0) SetColumnWidth(col, widths[col]);
  for (int row = firstRow; row < m_nRows; row++)
    if (GetRowHeight(row) > 0) SetRowHeight(row, heights[row]);
  ResetScrollBars();
  if (m_bAllowDraw) Invalidate();
}

namespace {

// Spreads d pixels over n sizes: each gets d / n (toward zero), the first |d| % n one more pixel
// (one less when d <= 0).
void Spread(int d, int n, int (*get)(const CGridCtrl&, int), BOOL (CGridCtrl::*set)(int, int),
            CGridCtrl& grid) {
  // With d = 10 and n = 4 the share is 2 and the rest 2, giving 3, 3, 2, 2. With d = -10 it is -3,
  // -3, -2, -2. A size that would fall below 0 stops at 0.
  const int share = d / n, rest = std::abs(d) % n;
  for (int i = 0; i < n; i++) {
    int size = get(grid, i) + share;
    if (i < rest) size += d > 0 ? 1 : -1;
    (grid.*set)(i, std::max(size, 0));
  }
}

}  // namespace

void CGridCtrl::ExpandColumnsToFit() {
  if (m_nCols <= 0 || !GetSafeHwnd()) return;
  EnableScrollBars(SB_BOTH, FALSE);
  CRect rect;
  GetClientRect(&rect);
  // Positive when the columns leave space free, negative when they are wider than the window, so
  // the same call widens or narrows them.
  const int d = rect.Width() - (int)GetVirtualWidth();
  Spread(
      d, m_nCols, [](const CGridCtrl& g, int i) { return g.GetColumnWidth(i); }, &CGridCtrl::SetColumnWidth,
      *this);
  if (m_bAllowDraw) Invalidate();
}

void CGridCtrl::ExpandRowsToFit() {
  if (m_nRows <= 0 || !GetSafeHwnd()) return;
  EnableScrollBars(SB_BOTH, FALSE);
  CRect rect;
  GetClientRect(&rect);
  const int d = rect.Height() - (int)GetVirtualHeight();
  Spread(
      d, m_nRows, [](const CGridCtrl& g, int i) { return g.GetRowHeight(i); }, &CGridCtrl::SetRowHeight,
      *this);
  if (m_bAllowDraw) Invalidate();
}

// The second column pass measures the client width again after the rows have changed. If the
// columns already fill it, the difference is 0 and each width is set to itself.
void CGridCtrl::ExpandToFit() {
  ExpandColumnsToFit();
  ExpandRowsToFit();
  ExpandColumnsToFit();
  ResetScrollBars();
  Refresh();
}

void CGridCtrl::AutoFill() {
  if (!GetSafeHwnd()) return;
  CRect rect;
  GetClientRect(&rect);
  if (m_nDefCellWidth <= 0 || m_nDefCellHeight <= 0) return;
  // The extra column covers the remainder of the division, and ExpandToFit then shrinks the result
  // to the window. A width of 250 with default cells of 100 gives 3 columns, which from 300 pixels
  // become 83, 83 and 84.
  SetColumnCount(rect.Width() / m_nDefCellWidth + 1);
  SetRowCount(rect.Height() / m_nDefCellHeight + 1);
  SetFixedRowCount(1);
  SetFixedColumnCount(1);
  ExpandToFit();
}
