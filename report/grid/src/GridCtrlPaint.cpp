// CGridCtrl: painting the window, redrawing single cells, rows and columns, invalidating cells.
#include <grid/GridCtrl.h>

#include <gdi/Gdi.h>
#include <ui/CPaintDC.h>

#include <algorithm>

// Paints the grid in two ways: OnPaint draws what the window needs through OnDraw, by way of a
// bitmap if double buffering is on, while RedrawCell and the row and column versions draw at once
// on a device context. The InvalidateCellRect methods leave the drawing to a later paint.
// m_bAllowDraw switches all of them off. Cell rectangles include their last pixel, where the grid
// line runs, so areas to invalidate are made one pixel larger.
void CGridCtrl::OnPaint() {
  CPaintDC dc(this);
  // With painting off the window keeps what it shows (the off-screen fill would wipe it).
  if (!m_bAllowDraw) return;
  if (!m_bDoubleBuffer || dc.IsPrinting()) {
    OnDraw(&dc);
    return;
  }
  // Off screen first, so that a repaint does not flicker.
  CRect clip;
  // With nothing to paint there is no use for a bitmap, which would have no size.
  if (dc.GetClipBox(&clip) == ERROR || clip.IsRectEmpty()) return;
  CDC memDC;
  CBitmap bitmap;
  // If the memory context or the bitmap cannot be made, the grid is drawn straight to the window,
  // with flicker but complete.
  if (!memDC.CreateCompatibleDC(&dc) || !bitmap.CreateCompatibleBitmap(&dc, clip.Width(), clip.Height())) {
    OnDraw(&dc);
    return;
  }
  CBitmap* pOldBitmap = memDC.SelectObject(&bitmap);
  // The bitmap is just as large as the clip box. Moving the origin lets OnDraw go on using client
  // coordinates: with the clip at (100, 40), that point lands on pixel (0, 0).
  memDC.SetWindowOrg(clip.left, clip.top);
  memDC.FillSolidRect(&clip, dc.GetBkColor());
  OnDraw(&memDC);
  dc.BitBlt(clip.left, clip.top, clip.Width(), clip.Height(), &memDC, clip.left, clip.top, SRCCOPY);
  // The bitmap is destroyed before memDC when the method ends, so it must no longer be selected by
  // then.
  memDC.SelectObject(pOldBitmap);
}

// Draws from back to front: backgrounds, grid lines, the fixed corner, the fixed columns and rows,
// then the ordinary cells.
void CGridCtrl::OnDraw(CDC* pDC) {
  if (!m_bAllowDraw || !pDC) return;
  CRect clipRect;
  if (pDC->GetClipBox(&clipRect) == ERROR) return;

  EraseBkgnd(pDC);

  const int nFixedRowHeight = GetFixedRowHeight();
  const int nFixedColWidth = GetFixedColumnWidth();
  CRect visRect;
  const CCellRange visCells = GetVisibleNonFixedCellRange(&visRect);
  const int minVisibleRow = visCells.GetMinRow(), minVisibleCol = visCells.GetMinCol();
  const int maxVisibleRow = visCells.GetMaxRow(), maxVisibleCol = visCells.GetMaxCol();

  CPen pen;
  if (!pen.CreatePen(PS_SOLID, 0, m_crGridColour)) return;
  CPen* pOldPen = pDC->SelectObject(&pen);
  if (m_nGridLines == GVL_BOTH || m_nGridLines == GVL_VERT) {
    // Each line runs on the last pixel of its column: with 50 pixels of fixed columns, a column 80
    // wide covers 50 to 129 and its line is at 129.
    int x = nFixedColWidth;
    for (int col = minVisibleCol; col <= maxVisibleCol; col++) {
      x += GetColumnWidth(col);
      pDC->MoveTo(x - 1, nFixedRowHeight);
      pDC->LineTo(x - 1, visRect.bottom);
    }
  }
  if (m_nGridLines == GVL_BOTH || m_nGridLines == GVL_HORZ) {
    int y = nFixedRowHeight;
    for (int row = minVisibleRow; row <= maxVisibleRow; row++) {
      y += GetRowHeight(row);
      pDC->MoveTo(nFixedColWidth, y - 1);
      pDC->LineTo(visRect.right, y - 1);
    }
  }
  // Cells are drawn with no pen selected, so shapes they fill get no outline in the grid colour.
  pDC->SelectStockObject(NULL_PEN);

  CRect rect;
  // The fixed corner.
  rect.bottom = -1;
  // Starting from -1 puts the first cell at 0: row heights of 20 and 18 give 0 to 19 and 20 to 37.
  for (int row = 0; row < m_nFixedRows; row++) {
    rect.top = rect.bottom + 1;
    rect.bottom = rect.top + GetRowHeight(row) - 1;
    rect.right = -1;
    for (int col = 0; col < m_nFixedCols; col++) {
      rect.left = rect.right + 1;
      rect.right = rect.left + GetColumnWidth(col) - 1;
      if (CGridCellBase* pCell = GetCell(row, col)) pCell->Draw(pDC, row, col, rect, FALSE);
    }
  }

  // One pass over a block of rows by a block of columns, skipping what misses the clip box.
  auto drawBlock = [&](int firstRow, int lastRow, int rowTop, int firstCol, int lastCol, int colLeft) {
    rect.bottom = rowTop - 1;
    for (int row = firstRow; row <= lastRow; row++) {
      rect.top = rect.bottom + 1;
      rect.bottom = rect.top + GetRowHeight(row) - 1;
      // Rows below the clip box end the loop. Those above it are passed over one by one, because
      // the running rectangle still has to add up their heights. Columns work the same way.
      if (rect.top > clipRect.bottom) break;
      if (rect.bottom < clipRect.top) continue;
      rect.right = colLeft - 1;
      for (int col = firstCol; col <= lastCol; col++) {
        rect.left = rect.right + 1;
        rect.right = rect.left + GetColumnWidth(col) - 1;
        if (rect.left > clipRect.right) break;
        if (rect.right < clipRect.left) continue;
        if (CGridCellBase* pCell = GetCell(row, col)) pCell->Draw(pDC, row, col, rect, FALSE);
      }
    }
  };
  drawBlock(minVisibleRow, maxVisibleRow, nFixedRowHeight, 0, m_nFixedCols - 1, 0);  // fixed columns
  drawBlock(0, m_nFixedRows - 1, 0, minVisibleCol, maxVisibleCol, nFixedColWidth);   // fixed rows
  drawBlock(minVisibleRow, maxVisibleRow, nFixedRowHeight, minVisibleCol, maxVisibleCol, nFixedColWidth);

  // Takes the grid pen out of the context before the pen object is destroyed.
  pDC->SelectObject(pOldPen);
}

// Fills the clip box piece by piece: the fixed columns, the fixed rows, the cell area, and then
// what lies beyond the last cells on the right and below.
void CGridCtrl::EraseBkgnd(CDC* pDC) {
  CRect clipRect;
  if (!pDC || pDC->GetClipBox(&clipRect) == ERROR) return;
  CRect visRect;
  GetVisibleNonFixedCellRange(&visRect);
  CBrush fixedBack(GetFixedBkColor()), textBack(GetTextBkColor()), back(GetBkColor());
  const int nFixedColWidth = GetFixedColumnWidth(), nFixedRowHeight = GetFixedRowHeight();

  if (clipRect.left < nFixedColWidth && clipRect.top < visRect.bottom) {
    CRect rc(clipRect.left, clipRect.top, nFixedColWidth, visRect.bottom);
    pDC->FillRect(&rc, &fixedBack);
  }
  if (clipRect.top < nFixedRowHeight && clipRect.right > nFixedColWidth && clipRect.left < visRect.right) {
    CRect rc(nFixedColWidth - 1, clipRect.top, visRect.right, nFixedRowHeight);
    pDC->FillRect(&rc, &fixedBack);
  }
  CRect cells;
  if (cells.IntersectRect(&visRect, &clipRect)) {
    CRect rc(std::max(nFixedColWidth, (int)cells.left), std::max(nFixedRowHeight, (int)cells.top),
             cells.right, cells.bottom);
    pDC->FillRect(&rc, &textBack);
  }
  if (visRect.right < clipRect.right) {
    CRect rc(visRect.right, clipRect.top, clipRect.right, clipRect.bottom);
    pDC->FillRect(&rc, &back);
  }
  // Stops at visRect.right because the strip on the right already runs down the full height of the
  // clip box.
  if (visRect.bottom < clipRect.bottom && clipRect.left < visRect.right) {
    CRect rc(clipRect.left, visRect.bottom, visRect.right, clipRect.bottom);
    pDC->FillRect(&rc, &back);
  }
}

// Draws the cell immediately. The caller may pass a context to use for several cells; otherwise
// one is fetched and released here. Returns FALSE for a cell that is out of view.
BOOL CGridCtrl::RedrawCell(int nRow, int nCol, CDC* pDC) {
  if (!m_bAllowDraw || !IsCellVisible(nRow, nCol)) return FALSE;
  CRect rect;
  if (!GetCellRect(nRow, nCol, &rect)) return FALSE;

  CGridCellBase* pCell = GetCell(nRow, nCol);
  // Spans below 1 hold the offset to the anchor, so adding them to the row and column leads there.
  if (pCell && (pCell->GetRowSpan() < 1 || pCell->GetColSpan() < 1)) {
    // A covered cell: its anchor draws the whole area.
    nRow += pCell->GetRowSpan();
    nCol += pCell->GetColSpan();
    if (!GetCellRect(nRow, nCol, &rect)) return FALSE;
    pCell = GetCell(nRow, nCol);
  }

  BOOL bMustReleaseDC = FALSE;
  if (!pDC) {
    pDC = GetDC();
    if (!pDC) {
      // With no context to draw on, the cell is left to the next paint instead, and this counts as
      // success.
      CRect rc(rect.left, rect.top, rect.right + 1, rect.bottom + 1);
      InvalidateRect(&rc, TRUE);
      return TRUE;
    }
    bMustReleaseDC = TRUE;
  }

  BOOL bResult = TRUE;
  if (pCell) {
    if (nRow < m_nFixedRows || nCol < m_nFixedCols) {
      bResult = pCell->Draw(pDC, nRow, nCol, rect, TRUE);
    } else {
      bResult = pCell->Draw(pDC, nRow, nCol, rect, TRUE, &rect);
      CPen pen;
      if (pen.CreatePen(PS_SOLID, 0, m_crGridColour)) {
        CPen* pOldPen = pDC->SelectObject(&pen);
        // The grid lines lie inside the cell's rectangle, so drawing the cell can cover them and
        // they are drawn again. LineTo leaves out its end point, hence the + 1.
        if (m_nGridLines == GVL_BOTH || m_nGridLines == GVL_HORZ) {
          pDC->MoveTo(rect.left, rect.bottom);
          pDC->LineTo(rect.right + 1, rect.bottom);
        }
        if (m_nGridLines == GVL_BOTH || m_nGridLines == GVL_VERT) {
          pDC->MoveTo(rect.right, rect.top);
          pDC->LineTo(rect.right, rect.bottom + 1);
        }
        pDC->SelectObject(pOldPen);
      }
    }
  }
  if (bMustReleaseDC) ReleaseDC(pDC);
  return bResult;
}

BOOL CGridCtrl::RedrawRow(int row) { return RedrawLine(row, -1); }

BOOL CGridCtrl::RedrawColumn(int col) { return RedrawLine(-1, col); }

// One of the two indexes is -1 and the loop runs along that direction. If no context could be had,
// RedrawCell gets its own for each cell.
BOOL CGridCtrl::RedrawLine(int row, int col) {
  // One DC for the whole row (column).
  CDC* pDC = GetSafeHwnd() ? GetDC() : nullptr;
  BOOL bResult = TRUE;
  const int count = row >= 0 ? m_nCols : m_nRows;
  // RedrawCell comes before the && so that all cells are drawn even after one has failed. A single
  // cell out of view is enough to make the result FALSE.
  for (int i = 0; i < count; i++)
    bResult = RedrawCell(row >= 0 ? row : i, row >= 0 ? i : col, pDC) && bResult;
  if (pDC) ReleaseDC(pDC);
  return bResult;
}

BOOL CGridCtrl::InvalidateCellRect(const CCellID& cell) {
  if (!::IsWindow(GetSafeHwnd()) || !m_bAllowDraw) return FALSE;
  if (!IsValid(cell) || !IsCellVisible(cell.row, cell.col)) return FALSE;
  CRect rect;
  if (!GetCellRect(cell.row, cell.col, &rect)) return FALSE;
  rect.right++;
  rect.bottom++;
  InvalidateRect(&rect, TRUE);
  return TRUE;
}

BOOL CGridCtrl::InvalidateCellRect(const CCellRange& cellRange) {
  if (!::IsWindow(GetSafeHwnd()) || !m_bAllowDraw) return FALSE;
  const CCellRange visible = GetVisibleNonFixedCellRange();
  // The range is cut down to the ordinary cells in view: rows 0 to 50 with 10 to 30 visible become
  // 10 to 30. Fixed cells are therefore not invalidated here.
  const CCellRange range(std::max(cellRange.GetMinRow(), visible.GetMinRow()),
                         std::max(cellRange.GetMinCol(), visible.GetMinCol()),
                         std::min(cellRange.GetMaxRow(), visible.GetMaxRow()),
                         std::min(cellRange.GetMaxCol(), visible.GetMaxCol()));
  CRect rect;
  if (!GetCellRangeRect(range, &rect)) return FALSE;
  rect.right++;
  rect.bottom++;
  InvalidateRect(&rect, TRUE);
  return TRUE;
}
