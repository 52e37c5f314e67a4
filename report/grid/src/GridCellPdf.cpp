// CGridCellBase: printing a cell into a PDF page.
#include <grid/GridCellBase.h>

#include <grid/GridCtrl.h>

#include <gdi/Gdi.h>
#include <pdf/PdfDC.h>

#include <cmath>
#include <cstring>

// Draws one cell onto a PDF page: background, edge lines for a fixed cell, then the text, each
// step working on a rectangle the earlier ones may have shrunk. prcDrawn works both ways: on entry
// it may hold the origin for mapping a merged span to the page, on return it holds the area taken,
// or an empty rectangle when the cell is refused. A missing grid or PDF, a span below 1 or an
// empty rectangle gives FALSE; a cell without text still gives TRUE.
BOOL CGridCellBase::PrintCellPDF(CPdfDC* pPdf, int nRow, int nCol, CRect rect, CRect* prcDrawn,
                                 float fScale) {
  CRect rcOrigin(0, 0, 0, 0);
  if (prcDrawn) {
    rcOrigin = *prcDrawn;
    prcDrawn->SetRectEmpty();
  }
  CGridCtrl* pGrid = GetGrid();
  if (!pGrid || !pPdf) return FALSE;
  if (GetRowSpan() <= 0 || GetColSpan() <= 0) return FALSE;
  if (rect.Width() <= 0 || rect.Height() <= 0) return FALSE;

  const BOOL bMerged = GetRowSpan() > 1 || GetColSpan() > 1;
  if (bMerged) {
    CRect rcSpan;
    if (pGrid->GetCellRectSpan(nRow, nCol, GetRowSpan(), GetColSpan(), &rcSpan))
      rect = rcOrigin.IsRectEmpty() ? rcSpan : ToPDFRect(rcSpan, rcOrigin, fScale);
  }
  // Stored before the edge lines and margin shrink rect, so the caller gets the outer cell area.
  if (prcDrawn) *prcDrawn = rect;

  COLORREF textClr = RGB(0, 0, 0), backClr = 0;
  if (GetPrintColours(&textClr, &backClr))
    pPdf->DrawRect(CRect(rect.left, rect.top, rect.right + 1, rect.bottom + 1), (COLORREF)-1, backClr, 1);
  pPdf->SetFillColor(textClr);

  if ((GetState() & GVIS_FIXED) && pGrid->GetGridLines() != GVL_NONE) {
    // Light top and left edges with dark right and bottom ones give a raised look. A previous
    // colour of -1 is not put back.
    const COLORREF previous = pPdf->SetStrokeColor(::GetSysColor(COLOR_BTNHIGHLIGHT));
    pPdf->MoveTo(rect.right, rect.top);
    pPdf->LineTo(rect.left, rect.top);
    pPdf->MoveTo(rect.left, rect.top);
    pPdf->LineTo(rect.left, rect.bottom);
    pPdf->SetStrokeColor(::GetSysColor(COLOR_3DDKSHADOW));
    pPdf->MoveTo(rect.right, rect.top);
    pPdf->LineTo(rect.right, rect.bottom);
    pPdf->MoveTo(rect.right, rect.bottom);
    pPdf->LineTo(rect.left, rect.bottom);
    if (previous != (COLORREF)-1) pPdf->SetStrokeColor(previous);
    rect.DeflateRect(1, 1);
  }

  const int margin = (int)(GetMargin() * fScale);
  rect.DeflateRect(margin, 0);

  LPCTSTR text = GetText();
  if (!text || !*text) return TRUE;
  const LOGFONT* plf = GetFont();
  // lfHeight is negative when it gives a character height, hence fabs: -16 at scale 0.75 gives 12.
  const int nSize = plf ? (int)std::fabs(plf->lfHeight * fScale) : 10;
  pPdf->SelectFont(plf ? CString(plf->lfFaceName) : CString(), nSize);

  const DWORD format = GetFormat();
  // Centring wins when both the centre and right flags are set.
  const int nAlign = (format & DT_CENTER) ? 3 : (format & DT_RIGHT) ? 2 : 1;
  if (format & DT_SINGLELINE) {
    // Half the spare height goes above the line: height 30 and size 12 move top down by 9.
    rect.top += (rect.Height() - nSize) / 2;
  } else if (format & DT_VCENTER) {
    // Centred as on screen: the text measured in the cell's screen rectangle.
    CRect rcScreen;
    BOOL bHave = pGrid->GetCellRect(nRow, nCol, &rcScreen);
    if (bHave && bMerged) pGrid->GetCellRectSpan(nRow, nCol, GetRowSpan(), GetColSpan(), &rcScreen);
    CDC* pDC = pGrid->GetSafeHwnd() ? pGrid->GetDC() : nullptr;
    if (bHave && pDC) {
      CFont font;
      if (plf) font.CreateFontIndirect(plf);
      CFont* pOldFont = font.GetSafeHandle() ? pDC->SelectObject(&font) : nullptr;
      CRect rcCalc = rcScreen;
      // DT_CALCRECT only measures, adjusting rcCalc without drawing.
      pDC->DrawText(text, (int)strlen(text), &rcCalc, format | DT_CALCRECT);
      if (pOldFont) pDC->SelectObject(pOldFont);
      // A screen cell 40 high with text 16 high at scale 0.75 shifts by 24 * 0.75 * 0.5 = 9. Text
      // taller than the cell gives a negative shift and stays at the top.
      const int nShift = (int)((rcScreen.Height() - rcCalc.Height()) * fScale * 0.5);
      if (nShift >= 0) rect.top += nShift;
    }
    if (pDC) pGrid->ReleaseDC(pDC);
  }
  pPdf->TextRect(rect, text, nAlign);
  return TRUE;
}
