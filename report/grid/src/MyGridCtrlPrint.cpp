// CMyGridCtrl: printing the table into a rectangle of a printer DC and of a PDF page, as the
// report canvas lays its items out. Only rows and columns that fit whole are printed.
#include <grid/MyGridCtrl.h>

#include <gdi/CDC.h>
#include <pdf/PdfDC.h>
#include <ui/CPrintInfo.h>

// Lines along a printed cell: the bottom (and a top line) in horizontal modes, the right (and
// the left in column 0) in vertical modes; inner lines reach back one pixel to join the
// neighbour's. The top line lies along row 0, or, for row buttons (pbFirst given), one pixel
// above the very first cell printed only.
template <class Out>
void CMyGridCtrl::PrintLines(Out* pOut, const CRect& rc, int nRow, int nCol, BOOL* pbFirst) {
  if (m_nGridLines == GVL_HORZ || m_nGridLines == GVL_BOTH) {
    const int left = nCol == 0 ? rc.left : rc.left - 1;
    pOut->MoveTo(left, rc.bottom);
    pOut->LineTo(rc.right, rc.bottom);
    if (pbFirst ? *pbFirst : nRow == 0) {
      const int top = pbFirst ? rc.top - 1 : rc.top;
      pOut->MoveTo(left, top);
      pOut->LineTo(rc.right, top);
    }
    if (pbFirst) *pbFirst = FALSE;
  }
  if (m_nGridLines == GVL_VERT || m_nGridLines == GVL_BOTH) {
    const int top = nRow == 0 ? rc.top : rc.top - 1;
    pOut->MoveTo(rc.right, top);
    pOut->LineTo(rc.right, rc.bottom);
    if (nCol == 0) {
      pOut->MoveTo(rc.left, top);
      pOut->LineTo(rc.left, rc.bottom);
    }
  }
}

void CMyGridCtrl::PrintCellLinesPDF(CPdfDC* pPdf, int nRow, int nCol, const CRect& rcCell,
                                    const CRect& rcItem, float fScale, BOOL* pbFirst) {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  if (!pCell) return;
  // A merged area is mapped onto the page from the item's rectangle.
  CRect drawn = rcItem;
  pCell->PrintCellPDF(pPdf, nRow, nCol, rcCell, &drawn, fScale);
  if (!drawn.IsRectEmpty()) PrintLines(pPdf, drawn, nRow, nCol, pbFirst);
}

void CMyGridCtrl::PrintReport(CDC* pDC, CPrintInfo* pInfo, CRect rect) {
  if (!pDC || !pInfo) return;
  const CPoint oldOrg = pDC->GetWindowOrg();
  pDC->SetWindowOrg(oldOrg.x - rect.left, oldOrg.y - rect.top);
  m_nPageHeight = rect.Height();
  m_nPageWidth = rect.Width();
  m_nCurrPrintRow = 0;
  PrintRowButtons(pDC, pInfo);

  const int nFirstCol = GetFixedColumnCount();
  const int nFixedWidth = GetFixedColumnWidth();
  pDC->OffsetWindowOrg(-nFixedWidth, 0);
  CRect rc;
  rc.bottom = -1;
  for (int row = 0; row < GetRowCount(); row++) {
    rc.top = rc.bottom + 1;
    rc.bottom = rc.top + GetRowHeight(row) - 1;
    if (rc.bottom > m_nPageHeight) break;
    rc.right = -1;
    for (int col = nFirstCol; col < GetColumnCount(); col++) {
      rc.left = rc.right + 1;
      rc.right = rc.left + GetColumnWidth(col) - 1;
      if (rc.right > m_nPageWidth) break;
      CGridCellBase* pCell = GetCell(row, col);
      if (!pCell) continue;
      CRect drawn(nFixedWidth, 0, nFixedWidth, 0);
      pCell->PrintCell(pDC, row, col, rc, &drawn);
      if (!drawn.IsRectEmpty()) PrintLines(pDC, drawn, row, col, nullptr);
    }
  }
  pDC->SetWindowOrg(oldOrg);
}

void CMyGridCtrl::PrintPDF(CPdfDC* pPdf, CRect rect, float fScale) {
  if (!pPdf) return;
  m_nCurrPrintRow = 0;
  const int oldFlip = pPdf->SetFlipY(1);
  PrintRowButtonsPDF(pPdf, rect, fScale);

  const CRect origin(rect.left + (int)(GetFixedColumnWidth() * fScale), rect.top, rect.right, rect.bottom);
  const int nFirstCol = GetFixedColumnCount();
  CRect rc;
  rc.bottom = -1;
  for (int row = 0; row < GetRowCount(); row++) {
    rc.top = rc.bottom + 1;
    rc.bottom = rc.top + GetRowHeight(row) - 1;
    if (CGridCellBase::ToPDFRect(rc, origin, fScale).bottom > rect.bottom) break;
    rc.right = -1;
    for (int col = nFirstCol; col < GetColumnCount(); col++) {
      rc.left = rc.right + 1;
      rc.right = rc.left + GetColumnWidth(col) - 1;
      const CRect mapped = CGridCellBase::ToPDFRect(rc, origin, fScale);
      if (mapped.right > rect.right) break;
      PrintCellLinesPDF(pPdf, row, col, mapped, rect, fScale, nullptr);
    }
  }
  pPdf->SetFlipY(oldFlip);
}

int CMyGridCtrl::PrintRowButtonsPDF(CPdfDC* pPdf, CRect rect, float fScale) {
  const int nFixedCols = GetFixedColumnCount();
  if (!pPdf || nFixedCols <= 0) return 0;
  BOOL bFirst = TRUE;
  CRect rc;
  rc.right = -1;
  for (int col = 0; col < nFixedCols; col++) {
    rc.left = rc.right + 1;
    rc.right = rc.left + GetColumnWidth(col) - 1;
    rc.bottom = -1;
    for (int row = m_nCurrPrintRow; row < GetRowCount(); row++) {
      rc.top = rc.bottom + 1;
      rc.bottom = rc.top + GetRowHeight(row) - 1;
      const CRect mapped = CGridCellBase::ToPDFRect(rc, rect, fScale);
      if (mapped.bottom > rect.bottom) break;
      PrintCellLinesPDF(pPdf, row, col, mapped, rect, fScale, &bFirst);
    }
  }
  return nFixedCols;
}
