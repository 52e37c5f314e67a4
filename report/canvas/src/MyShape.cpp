/*
 * Draws a shape item (ellipse, rectangle, text or a straight line) on a device context through
 * DrawShap and into a PDF through PrintPDF. Both take the ends of a line from ShapeLine, so that
 * screen and PDF agree on its direction.
 */
#include <report/MyShape.h>

#include <pdf/PdfDC.h>
#include <report/ReportCtrl.h>

#include <gdi/CBrush.h>
#include <gdi/CDC.h>
#include <gdi/CFont.h>
#include <gdi/CPen.h>
#include <ui/CPaintDC.h>

// Returns FALSE for the kinds that are not lines. For the rest, the two decimal digits of the type
// name the corners to join: 1 top left, 2 top right, 3 bottom left, 4 bottom right.
BOOL ShapeLine(int nShapeType, const CRect& rc, CPoint& from, CPoint& to) {
  if (nShapeType == CMyShape::kEllipse || nShapeType == CMyShape::kRectangle || nShapeType == CMyShape::kText)
    return FALSE;
  const CPoint corner[5] = {CPoint(), CPoint(rc.left, rc.top), CPoint(rc.right, rc.top),
                            CPoint(rc.left, rc.bottom), CPoint(rc.right, rc.bottom)};
  int a = nShapeType / 10, b = nShapeType % 10;
  // The order of the digits does not matter: 31 becomes 1 and 3, the left edge, and 41 becomes 1
  // and 4, the falling diagonal.
  if (a > b) std::swap(a, b);
  const bool known = a >= 1 && b <= 4 && a != b && nShapeType >= 12 && nShapeType <= 43;
  // Any other number, such as 15 or 22, falls back to the top edge.
  if (!known) a = 1, b = 2;
  from = corner[a];
  to = corner[b];
  return TRUE;
}

void CMyShape::DrawShap(CDC* pDC, CRect rc) {
  if (!pDC) return;
  const int saved = pDC->SaveDC();
  CBrush fill;
  if (m_bFill) {
    fill.CreateSolidBrush(m_crFill);
    pDC->SelectObject(&fill);
    pDC->SetBkMode(OPAQUE);
    pDC->Rectangle(&rc);
  } else {
    pDC->SelectStockObject(HOLLOW_BRUSH);
    pDC->SetBkMode(TRANSPARENT);
  }
  CPen pen(PS_SOLID, m_nLineWidth, m_crLine);
  pDC->SelectObject(&pen);
  pDC->SetWindowOrg(0, 0);
  // The right and bottom edges of a rectangle lie just outside it: in a client area 100 wide the
  // last visible column is 99, so a line drawn at 100 would be lost.
  rc.right -= 1;
  rc.bottom -= 1;
  CFont font;
  font.CreateFont(m_font.nHeight, 0, 0, m_font.nOrientation, m_font.nWeight, (BYTE)m_font.bItalic,
                  (BYTE)m_font.bUnderline, m_font.bStrikeOut, (BYTE)m_font.nCharSet, OUT_DEFAULT_PRECIS,
                  CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, m_font.strFaceName);
  if (font.m_hObject) pDC->SelectObject(&font);

  CPoint from, to;
  if (m_nShapeType == kEllipse) {
    pDC->Ellipse(&rc);
  } else if (m_nShapeType == kRectangle) {
    pDC->Rectangle(&rc);
  } else if (m_nShapeType == kText) {
    CString text;
    if (m_hWnd) GetWindowText(text);
    pDC->SetTextColor(m_crLine);
    pDC->SetBkMode(TRANSPARENT);
    pDC->DrawText(text, &rc, DT_RIGHT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  } else if (ShapeLine(m_nShapeType, rc, from, to)) {
    pDC->MoveTo(from);
    pDC->LineTo(to);
  }
  // The caller's pen, brush, font and origin come back with the saved state.
  pDC->RestoreDC(saved);
}

void CMyShape::PrintPDF(CPdfDC* pdf, CRect rc) {
  if (!pdf) return;
  const COLORREF noColor = (COLORREF)-1;
  if (m_nShapeType == kEllipse || m_nShapeType == kRectangle) {
    // As on screen: filled when the fill is on, then outlined in the line colour and width (in
    // two steps, so that the fill leaves the whole outline showing).
    const bool ellipse = m_nShapeType == kEllipse;
    if (m_bFill)
      ellipse ? pdf->DrawEllipse(rc, noColor, m_crFill, 1) : pdf->DrawRect(rc, noColor, m_crFill, 1);
    ellipse ? pdf->DrawEllipse(rc, m_crLine, noColor, m_nLineWidth)
            : pdf->DrawRect(rc, m_crLine, noColor, m_nLineWidth);
    return;
  }
  if (m_nShapeType == kText) {
    CString text;
    if (m_hWnd) GetWindowText(text);
    const COLORREF old = pdf->SetFillColor(m_crLine);
    pdf->SelectFont(m_font.strFaceName, m_font.nHeight);
    pdf->TextRect(rc, text, 3);
    // A previous colour of -1 means there was none to put back; a negative previous width is
    // treated the same way below.
    if (old != noColor) pdf->SetFillColor(old);
    return;
  }
  CPoint from, to;
  // MoveTo and LineTo get points that ToPdfRect has already converted.
  if (!ShapeLine(m_nShapeType, pdf->ToPdfRect(rc.left, rc.top, rc.right, rc.bottom), from, to)) return;
  const COLORREF oldStroke = pdf->SetStrokeColor(m_crLine);
  const float oldWidth = pdf->SetLineWidth((float)m_nLineWidth);
  pdf->MoveTo(from.x, from.y);
  pdf->LineTo(to.x, to.y);
  if (oldStroke != noColor) pdf->SetStrokeColor(oldStroke);
  if (oldWidth >= 0) pdf->SetLineWidth(oldWidth);
}

void CMyShape::OnPaint() {
  CPaintDC dc(this);
  CRect rc;
  GetClientRect(&rc);
  DrawShap(&dc, rc);
}
