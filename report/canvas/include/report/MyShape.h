// CMyShape: the window of a shape item (ItemType 3): an ellipse, a rectangle, one edge or
// diagonal of its rectangle, or its window text. It reports focus, releases in design mode, size
// changes and design-mode drags to its owner, and draws itself into a printer DC and a PDF.
#pragma once

#include <report/ItemDragMarks.h>
#include <report/ReportItem.h>

class CDC;
class CPdfDC;

class CMyShape : public CDesignItemWnd {
 public:
  // Values of m_nShapeType; a two-digit value joins two corners (1 top left, 2 top right,
  // 3 bottom left, 4 bottom right); unknown values draw the top edge.
  enum { kEllipse = 0, kRectangle = 1, kText = 100 };

  void SetDesign(BOOL bDesign) { m_bDesign = bDesign; }
  // The font of the shape's text (type 100).
  using CWnd::SetFont;
  void SetFont(const CtrlFont& font) { m_font = font; }
  CtrlFont GetFont() const { return m_font; }
  // Draws the shape into rc of pDC with the line colour and width; with m_bFill the rectangle is
  // filled first.
  void DrawShap(CDC* pDC, CRect rc);
  void PrintDoc(CDC* pDC, CRect rc) { DrawShap(pDC, rc); }
  // Into the current page of pdf; rc in points from the page's top-left corner.
  void PrintPDF(CPdfDC* pdf, CRect rc);

  int m_nShapeType = 12;
  BOOL m_bFill = FALSE;
  COLORREF m_crFill = RGB(128, 128, 128);
  COLORREF m_crLine = 0;
  int m_nLineWidth = 1;
  CtrlFont m_font;

 protected:
  void OnPaint() override;
};

// The line a shape type draws between two corners of rc as {from, to}; FALSE for the ellipse,
// the rectangle and the text. Unknown types give the top edge.
BOOL ShapeLine(int nShapeType, const CRect& rc, CPoint& from, CPoint& to);
