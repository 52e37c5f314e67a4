// CGridCtrl: printing the grid page by page with a header, a footer, the column headings and row
// buttons repeated on every page.
//
// Layout values are in the grid's own pixel units ("logical page"), mapped onto the printer's
// paper with MM_ANISOTROPIC; the print margins count in printer characters.
#include <grid/GridCtrl.h>

#include <base/Time.h>
#include <gdi/Gdi.h>
#include <ui/CPrintDialog.h>
#include <ui/CPrintInfo.h>
#include <ui/MessageBox.h>

#include <climits>
#include <utility>
#include <vector>

namespace {

// All 52 letters: the average character width is measured over them.
const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
// sizeof counts the terminating zero as well, so 1 is taken off to leave the number of letters.
const int kAlphabetLength = (int)sizeof(kAlphabet) - 1;

// Pages needed to hold the sizes of [first, last) when each page holds `room`.
int CountPages(const CUIntArray& sizes, int first, int last, int room) {
  // Starting at one page means an empty range still counts as a page, so a grid with only fixed
  // rows prints its headings once. With room 100 and sizes 40, 40, 40 the running total reaches
  // 120 at the third, which opens page 2 and starts its total at 40.
  int pages = 1, total = 0;
  for (int i = first; i < last; i++) {
    total += (int)sizes[i];
    if (total > room) {
      pages++;
      total = (int)sizes[i];
    }
  }
  return pages;
}

// Texts in black with a bold copy of the printer font, each with its DrawText format; empty
// texts are skipped.
void DrawBoldTexts(CDC* pDC, const CFont& printerFont, CRect rc,
                   const std::vector<std::pair<CString, UINT>>& texts) {
  // The bold font is the printer font's own description with only the weight changed, so face and
  // height follow whatever OnBeginPrinting created.
  LOGFONT lf{};
  printerFont.GetLogFont(&lf);
  lf.lfWeight = FW_BOLD;
  CFont boldFont;
  boldFont.CreateFontIndirect(&lf);
  CFont* pNormalFont = pDC->SelectObject(&boldFont);
  const int nPrevBkMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF prevColour = pDC->SetTextColor(RGB(0, 0, 0));
  for (const auto& text : texts)
    if (!text.first.IsEmpty()) pDC->DrawText(text.first, &rc, text.second);
  pDC->SetTextColor(prevColour);
  pDC->SetBkMode(nPrevBkMode);
  // The bold font has to leave the DC before it is deleted, since GDI does not delete an object
  // that is still selected.
  if (pNormalFont) pDC->SelectObject(pNormalFont);
  boldFont.DeleteObject();
}

// A black horizontal line from x1 to x2 at y.
void DrawRule(CDC* pDC, int x1, int x2, int y) {
  CGdiObject* pOldPen = pDC->SelectStockObject(BLACK_PEN);
  pDC->MoveTo(x1, y);
  pDC->LineTo(x2, y);
  if (pOldPen) pDC->SelectObject(pOldPen);
}

}  // namespace

// Walks outwards from the direct parent and returns the first window text that is not empty, so
// the nearest titled window wins. The result is empty when no ancestor has a text.
CString CGridCtrl::GetAncestorText() const {
  for (CWnd* pWnd = GetParent(); pWnd; pWnd = pWnd->GetParent()) {
    CString text;
    pWnd->GetWindowText(text);
    if (!text.IsEmpty()) return text;
  }
  return CString();
}

// Header, footer, top and bottom values and the gap count lines of the printer font, the left and
// right margins average characters; OnBeginPrinting and OnPrint multiply the ones they use by
// m_CharSize.
void CGridCtrl::GetPrintMarginInfo(int& nHeaderHeight, int& nFooterHeight, int& nLeftMargin,
                                   int& nRightMargin, int& nTopMargin, int& nBottomMargin, int& nGap) const {
  nHeaderHeight = m_nHeaderHeight;
  nFooterHeight = m_nFooterHeight;
  nLeftMargin = m_nLeftMargin;
  nRightMargin = m_nRightMargin;
  nTopMargin = m_nTopMargin;
  nBottomMargin = m_nBottomMargin;
  nGap = m_nGap;
}

// Runs a whole print job without a view: OnBeginPrinting sets the page count, OnPrint draws each
// page and OnEndPrinting frees the font. A cancelled dialog or a DC that cannot be attached ends
// it before any document is started.
void CGridCtrl::Print() {
  CPrintDialog printDlg(FALSE);
  if (printDlg.DoModal() != IDOK) return;

  CDC dc;
  if (!dc.Attach(printDlg.GetPrinterDC())) return;
  dc.m_bPrinting = TRUE;

  CString strTitle = AfxGetAppName();
  if (strTitle.IsEmpty()) strTitle = GetAncestorText();
  DOCINFO di{};
  di.cbSize = sizeof(DOCINFO);
  // di only points at the characters of strTitle, so the string must stay alive and unchanged
  // until StartDoc has returned.
  di.lpszDocName = strTitle;
  BOOL bPrintingOK = dc.StartDoc(&di) > 0;

  CPrintInfo info;
  info.m_rectDraw.SetRect(0, 0, dc.GetDeviceCaps(HORZRES), dc.GetDeviceCaps(VERTRES));
  // This must come before the loop, because it stores the last page in info and sets the font and
  // page sizes that OnPrint reads. It also runs when StartDoc failed; the loop condition then
  // keeps any page from being started.
  OnBeginPrinting(&dc, &info);
  for (UINT page = info.GetMinPage(); page <= info.GetMaxPage() && bPrintingOK; page++) {
    dc.StartPage();
    info.m_nCurPage = page;
    OnPrint(&dc, &info);
    // A result of zero or less from EndPage ends the loop, and the job is then aborted instead of
    // completed.
    bPrintingOK = dc.EndPage() > 0;
  }
  OnEndPrinting(&dc, &info);
  if (bPrintingOK)
    dc.EndDoc();
  else
    dc.AbortDoc();
  // The CDC deletes the printer DC the dialog made.
}

// Works out everything OnPrint depends on: the printer font, the character size, the logical page,
// the room left for body cells and the number of pages. The room is what remains after margins,
// header, footer, gaps and fixed cells, so a change to the layout in OnPrint needs the same change
// here.
void CGridCtrl::OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) {
  if (!pDC || !pInfo || !GetSafeHwnd()) return;
  CDC* pScreenDC = GetDC();
  if (!pScreenDC) return;
  const int nScreenPixelsX = pScreenDC->GetDeviceCaps(LOGPIXELSX);
  const int nScreenPixelsY = pScreenDC->GetDeviceCaps(LOGPIXELSY);
  const int nPrinterPixelsX = pDC->GetDeviceCaps(LOGPIXELSX);
  const int nPrinterPixelsY = pDC->GetDeviceCaps(LOGPIXELSY);

  // A font left from an earlier job is released first, as the CFont object can hold only one
  // handle.
  m_PrinterFont.DeleteObject();
  // The height is in logical units. Under the mapping set in OnPrint those are grid pixels, so the
  // text scales together with the cells.
  m_PrinterFont.CreateFont(-10, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_CHARACTER_PRECIS,
                           CLIP_CHARACTER_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, "Arial");
  CFont* pOldFont = pDC->SelectObject(&m_PrinterFont);
  const CSize extent = pDC->GetTextExtent(kAlphabet, kAlphabetLength);
  // The average width is the extent of the whole alphabet divided by its length: 312 units over 52
  // letters give 6.
  m_CharSize = CSize(extent.cx / kAlphabetLength, extent.cy);

  m_PaperSize = CSize(pDC->GetDeviceCaps(HORZRES), pDC->GetDeviceCaps(VERTRES));
  const int nMarginWidth = m_CharSize.cx * (m_nLeftMargin + m_nRightMargin);
  if (m_bWysiwygPrinting && nPrinterPixelsX > 0 && nPrinterPixelsY > 0) {
    // Converts printer pixels to screen pixels through the two resolutions, then takes three
    // quarters. Paper 4800 pixels wide at 600 per inch, with a screen at 96, gives 768 and then
    // 576. Multiplying before dividing keeps the integer rounding small.
    m_LogicalPageSize.cx = m_PaperSize.cx * nScreenPixelsX / nPrinterPixelsX * 3 / 4;
    m_LogicalPageSize.cy = m_PaperSize.cy * nScreenPixelsY / nPrinterPixelsY * 3 / 4;
  } else {
    // The whole grid width fits across one page.
    m_LogicalPageSize.cx = (int)GetVirtualWidth() + nMarginWidth;
    // The height keeps the paper's proportions, so the scale is the same both ways. A logical
    // width of 1000 on paper of 4800 by 6400 gives 1333. MulDiv holds the product in 64 bits, so
    // it cannot overflow on the way.
    m_LogicalPageSize.cy = ::MulDiv(m_LogicalPageSize.cx, m_PaperSize.cy, m_PaperSize.cx);
  }

  // The gap counts twice, once below the header and once above the footer. For a logical height of
  // 800, header and footer of 2 lines, a gap of 1, characters 10 high and fixed rows of 20, the
  // body gets 800 - 60 - 20 = 720.
  m_nPageHeight = m_LogicalPageSize.cy - (m_nHeaderHeight + m_nFooterHeight + 2 * m_nGap) * m_CharSize.cy -
                  GetFixedRowHeight();
  const int nPagesDown = CountPages(m_arRowHeights, m_nFixedRows, m_nRows, m_nPageHeight);

  m_nPageWidth = m_LogicalPageSize.cx - GetFixedColumnWidth() - nMarginWidth;
  // The multiplier is the number of pages side by side that one band of rows needs. It stays 1
  // outside WYSIWYG mode, where the logical page was made as wide as the grid.
  m_nPageMultiplier = 1;
  if (m_bWysiwygPrinting) m_nPageMultiplier = CountPages(m_arColWidths, m_nFixedCols, m_nCols, m_nPageWidth);

  pInfo->SetMaxPage((UINT)(nPagesDown * m_nPageMultiplier));
  pInfo->m_nCurPage = 1;

  ReleaseDC(pScreenDC);
  if (pOldFont) pDC->SelectObject(pOldFont);
}

// Draws one page from the values OnBeginPrinting left behind. The window origin is moved from part
// to part so that each one draws from its own (0, 0), which makes the order of the offsets and the
// print calls matter.
void CGridCtrl::OnPrint(CDC* pDC, CPrintInfo* pInfo) {
  if (!pDC || !pInfo || m_nPageMultiplier <= 0) return;
  CFont* pOldFont = pDC->SelectObject(&m_PrinterFont);
  pDC->SetMapMode(MM_ANISOTROPIC);
  pDC->SetWindowExt(m_LogicalPageSize);
  pDC->SetViewportExt(m_PaperSize);
  // A negative origin moves the output right, so x = 0 falls just inside the left margin.
  pDC->SetWindowOrg(-m_nLeftMargin * m_CharSize.cx, 0);

  pInfo->m_rectDraw.SetRect(0, 0, m_LogicalPageSize.cx - (m_nLeftMargin + m_nRightMargin) * m_CharSize.cx,
                            m_nHeaderHeight * m_CharSize.cy);
  PrintHeader(pDC, pInfo);
  // These three offsets step past the header, the gap and the heading rows, leaving y = 0 at the
  // top of the first body row.
  pDC->OffsetWindowOrg(0, -(m_nHeaderHeight * m_CharSize.cy));
  pDC->OffsetWindowOrg(0, -(m_nGap * m_CharSize.cy));
  pDC->OffsetWindowOrg(0, -GetFixedRowHeight());

  // Pages run across, then down.
  const int nPage = (int)pInfo->m_nCurPage;
  // Band is the page's place downwards and piece its place across, both from 1. With 2 pages
  // across, page 5 gives band (5 + 1) / 2 = 3 and piece 1; page 6 gives band 3 and, as the
  // remainder is 0, piece 2.
  const int nBand = (nPage + m_nPageMultiplier - 1) / m_nPageMultiplier;
  const int nPiece = nPage % m_nPageMultiplier == 0 ? m_nPageMultiplier : nPage % m_nPageMultiplier;

  // Finds the band's first row by adding up heights with the same overflow test as CountPages, so
  // both break in the same places. With room 100 and rows of 40, the third row brings the total to
  // 120 and therefore starts band 2.
  m_nCurrPrintRow = m_nFixedRows;
  int nTotalRowHeight = 0, nBandNow = 1;
  while (m_nCurrPrintRow < m_nRows && nBandNow < nBand) {
    nTotalRowHeight += GetRowHeight(m_nCurrPrintRow);
    if (nTotalRowHeight > m_nPageHeight) {
      if (++nBandNow == nBand) break;
      nTotalRowHeight = GetRowHeight(m_nCurrPrintRow);
    }
    m_nCurrPrintRow++;
  }

  m_nCurrPrintCol = m_nFixedCols;
  // Each pass skips the columns of one earlier piece. With a page width of 300 and columns of 120,
  // two fit and the third starts the second piece.
  for (int i = 0; i < nPiece - 1; i++) {
    int nTotalWidth = 0;
    while (m_nCurrPrintCol < m_nCols) {
      nTotalWidth += GetColumnWidth(m_nCurrPrintCol);
      if (nTotalWidth > m_nPageWidth) break;
      m_nCurrPrintCol++;
    }
  }

  PrintRowButtons(pDC, pInfo);

  const int nFixedRowHeight = GetFixedRowHeight(), nFixedColWidth = GetFixedColumnWidth();
  pInfo->m_rectDraw.bottom = nFixedRowHeight;
  if (m_nCurrPrintCol == m_nFixedCols) {
    // The first piece across prints the fixed corner with the headings.
    pDC->OffsetWindowOrg(0, nFixedRowHeight);
    // Here the headings start at column 0, so the width limit has to include the fixed columns for
    // this one call. It is put back straight after, because PrintCellBlock uses the same member
    // for the body.
    m_nPageWidth += nFixedColWidth;
    m_nCurrPrintCol = 0;
    PrintColumnHeadings(pDC, pInfo);
    m_nPageWidth -= nFixedColWidth;
    m_nCurrPrintCol = m_nFixedCols;
    // Moves right past the fixed columns and back down below the headings, which is where the body
    // block starts.
    pDC->OffsetWindowOrg(-nFixedColWidth, -nFixedRowHeight);
  } else {
    pDC->OffsetWindowOrg(-nFixedColWidth, nFixedRowHeight);
    PrintColumnHeadings(pDC, pInfo);
    pDC->OffsetWindowOrg(0, -nFixedRowHeight);
  }

  if (m_nCurrPrintRow >= m_nRows) {
    if (pOldFont) pDC->SelectObject(pOldFont);
    return;
  }

  PrintCellBlock(pDC, m_nCurrPrintRow, m_nRows, m_nCurrPrintCol, m_nCols, m_nPageHeight, PrintLines::Body);

  pInfo->m_rectDraw.bottom = m_nFooterHeight * m_CharSize.cy;
  // The origin is set outright instead of offset, which discards the earlier moves. With a page
  // height of 800 and a footer of 20 it becomes -780, so y = 0 lands 780 down and the footer ends
  // at the page's bottom edge.
  pDC->SetWindowOrg(-m_nLeftMargin * m_CharSize.cx, m_nFooterHeight * m_CharSize.cy - m_LogicalPageSize.cy);
  PrintFooter(pDC, pInfo);
  pDC->SetWindowOrg(0, 0);
  if (pOldFont) pDC->SelectObject(pOldFont);
}

void CGridCtrl::OnEndPrinting(CDC* /*pDC*/, CPrintInfo* /*pInfo*/) { m_PrinterFont.DeleteObject(); }

void CGridCtrl::PrintHeader(CDC* pDC, CPrintInfo* pInfo) {
  const CRect rc(pInfo->m_rectDraw);
  // Both texts share one rectangle and are told apart by alignment alone. DT_NOPREFIX makes an
  // ampersand in a title print as itself.
  DrawBoldTexts(pDC, m_PrinterFont, rc,
                {{GetAncestorText(), DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX},
                 {CString(AfxGetAppName()), DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX}});
  DrawRule(pDC, rc.left, rc.right, rc.bottom);
}

void CGridCtrl::PrintFooter(CDC* pDC, CPrintInfo* pInfo) {
  const CRect rc(pInfo->m_rectDraw);
  DrawRule(pDC, rc.left, rc.right, rc.top);
  CString strPage;
  // The total is the one OnBeginPrinting stored with SetMaxPage, counting pages across as well as
  // down.
  strPage.Format("Page %d of %d", (int)pInfo->m_nCurPage, (int)pInfo->GetMaxPage());
  DrawBoldTexts(
      pDC, m_PrinterFont, rc,
      {{strPage, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX},
       {CTime::GetCurrentTime().Format("%c"), DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX}});
}

void CGridCtrl::PrintColumnHeadings(CDC* pDC, CPrintInfo* /*pInfo*/) {
  CFont* pOldFont = pDC->SelectObject(&m_PrinterFont);
  // INT_MAX lifts the height limit, so the fixed rows are not cut; the width limit still ends the
  // row of headings with the page.
  PrintCellBlock(pDC, 0, m_nFixedRows, m_nCurrPrintCol, m_nCols, INT_MAX, PrintLines::Headings);
  if (pOldFont) pDC->SelectObject(pOldFont);
}

void CGridCtrl::PrintRowButtons(CDC* pDC, CPrintInfo* /*pInfo*/) {
  CFont* pOldFont = pDC->SelectObject(&m_PrinterFont);
  PrintCellBlock(pDC, m_nCurrPrintRow, m_nRows, 0, m_nFixedCols, m_nPageHeight, PrintLines::RowButtons);
  if (pOldFont) pDC->SelectObject(pOldFont);
}

// Lays out a block of cells from (0, 0) of the current origin and leaves out the first row or
// column that would cross its limit, rather than clipping it. The caller can therefore pass the
// grid's end as the block's end and let the page size stop it.
void CGridCtrl::PrintCellBlock(CDC* pDC, int nFirstRow, int nEndRow, int nFirstCol, int nEndCol,
                               int nMaxBottom, PrintLines lines) {
  // Row buttons are not cut at the page width: they stand left of it.
  const int nMaxRight = lines == PrintLines::RowButtons ? INT_MAX : m_nPageWidth;
  const BOOL bHorz = m_nGridLines == GVL_HORZ || m_nGridLines == GVL_BOTH;
  const BOOL bVert = m_nGridLines == GVL_VERT || m_nGridLines == GVL_BOTH;
  BOOL bFirst = TRUE;
  CRect rect;
  // Edges are inclusive, so starting at -1 puts the first cell at 0. Heights of 50 and 30 give
  // rows 0 to 49 and 50 to 79.
  rect.bottom = -1;
  for (int row = nFirstRow; row < nEndRow; row++) {
    rect.top = rect.bottom + 1;
    rect.bottom = rect.top + GetRowHeight(row) - 1;
    if (rect.bottom > nMaxBottom) break;
    rect.right = -1;
    for (int col = nFirstCol; col < nEndCol; col++) {
      rect.left = rect.right + 1;
      rect.right = rect.left + GetColumnWidth(col) - 1;
      if (rect.right > nMaxRight) break;
      // A missing cell prints no content, but its grid lines are still drawn below.
      if (CGridCellBase* pCell = GetCell(row, col)) pCell->PrintCell(pDC, row, col, rect, nullptr);
      // Lines overlap the neighbour's unless the cell starts the grid (the body: the page).
      const int left = col == 0 ? rect.left : rect.left - 1;
      const int top = (lines == PrintLines::Body ? row == nFirstRow : row == 0) ? rect.top : rect.top - 1;
      if (bHorz) {
        pDC->MoveTo(left, rect.bottom);
        pDC->LineTo(rect.right, rect.bottom);
        const BOOL bTopLine = lines == PrintLines::RowButtons ? bFirst : row == 0;
        const int y = lines == PrintLines::RowButtons ? rect.top - 1 : rect.top;
        if (bTopLine) {
          pDC->MoveTo(left, y);
          pDC->LineTo(rect.right, y);
        }
      }
      if (bVert) {
        pDC->MoveTo(rect.right, top);
        pDC->LineTo(rect.right, rect.bottom);
        const BOOL bLeftLine = lines == PrintLines::Headings ? bFirst : col == 0;
        const int x = lines == PrintLines::Headings ? rect.left - 1 : rect.left;
        if (bLeftLine) {
          pDC->MoveTo(x, top);
          pDC->LineTo(x, rect.bottom);
        }
      }
      bFirst = FALSE;
    }
  }
}
