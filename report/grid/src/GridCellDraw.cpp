// CGridCellBase: drawing on screen, the text rectangle and the size a cell needs.
#include <grid/GridCellBase.h>

#include <grid/GridCtrl.h>

#include <gdi/Gdi.h>
#include <controls/CImageList.h>

#include <algorithm>
#include <cstring>

namespace {

// Size of image nImage of the grid's image list; FALSE without a list, an image or its info.
BOOL GetCellImageSize(const CGridCtrl* pGrid, int nImage, CSize* pSize) {
  CImageList* pList = pGrid ? pGrid->GetImageList() : nullptr;
  // A negative index means no image; CGridCell::Reset sets -1. On FALSE *pSize is left untouched,
  // so callers that use it regardless must start it at zero.
  if (!pList || nImage < 0) return FALSE;
  IMAGEINFO info{};
  if (!pList->GetImageInfo(nImage, &info)) return FALSE;
  *pSize = CSize(info.rcImage.right - info.rcImage.left, info.rcImage.bottom - info.rcImage.top);
  return TRUE;
}

LPCTSTR TextOrEmpty(LPCTSTR text) { return text ? text : ""; }

// The light top-left and dark bottom-right strokes of a heading.
void DrawRaisedBorder(CDC* pDC, const CRect& rect) {
  CPen lightPen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
  CPen darkPen(PS_SOLID, 1, ::GetSysColor(COLOR_3DDKSHADOW));
  CPen* pOldPen = pDC->SelectObject(&lightPen);
  pDC->MoveTo(rect.right, rect.top);
  pDC->LineTo(rect.left, rect.top);
  pDC->LineTo(rect.left, rect.bottom);
  // The light pen has drawn the top and left sides; the dark one starts again at the top right
  // corner for the right and bottom sides.
  pDC->SelectObject(&darkPen);
  pDC->MoveTo(rect.right, rect.top);
  pDC->LineTo(rect.right, rect.bottom);
  pDC->LineTo(rect.left, rect.bottom);
  // Both pens are destroyed on return, so neither may stay selected in the DC.
  pDC->SelectObject(pOldPen);
}

// One closed 1-pixel triangle.
void DrawTriangle(CDC* pDC, CPen* pPen, POINT a, POINT b, POINT c) {
  CPen* pOldPen = pDC->SelectObject(pPen);
  pDC->MoveTo(a);
  pDC->LineTo(b);
  pDC->LineTo(c);
  pDC->LineTo(a);
  pDC->SelectObject(pOldPen);
}

// Draws a cell's text; a multi-line, vertically centred text is moved down into the middle.
void DrawCellText(CDC* pDC, LPCTSTR text, CRect rect, UINT format, int margin) {
  const int len = (int)strlen(text);
  // DrawText centres vertically for single lines only, so for several lines the offset is worked
  // out here.
  if (!(format & DT_SINGLELINE) && (format & DT_VCENTER)) {
    CRect rcCalc = rect;
    // DT_CALCRECT only measures: it sets rcCalc to the height the text needs and draws nothing.
    pDC->DrawText(text, len, &rcCalc, format | DT_CALCRECT);
    // A cell 40 high with a text 20 high leaves 20 free, so the top moves down by 10. With margin
    // 3 and only 2 free, the text stays at the top.
    const int nFree = rect.Height() - rcCalc.Height();
    // Compared unsigned: a text taller than the cell moves up as much as a short one moves down.
    if ((UINT)nFree > (UINT)margin) rect.top += nFree / 2;
  }
  pDC->DrawText(text, len, &rect, format);
}

}  // namespace

// Paints background, heading border, image, sort mark and text in this order, each step narrowing
// rect for the next. FALSE means nothing was drawn, and prcDrawn is then empty.
BOOL CGridCellBase::Draw(CDC* pDC, int nRow, int nCol, CRect rect, BOOL bEraseBkgnd, CRect* prcDrawn) {
  if (prcDrawn) prcDrawn->SetRectEmpty();
  CGridCtrl* pGrid = GetGrid();
  if (!pGrid || !pDC) return FALSE;
  if (GetRowSpan() <= 0 || GetColSpan() <= 0) return FALSE;
  if (rect.Width() <= 0 || rect.Height() <= 0) return FALSE;

  BOOL bMerged = FALSE;
  if (GetRowSpan() > 1 || GetColSpan() > 1) {
    bMerged = TRUE;
    CRect rcSpan;
    // The caller's rect covers one cell, so a merged cell takes the rectangle of its span. It is
    // cut by one pixel at the right and bottom, which the branches below add back where they fill.
    if (pGrid->GetCellRectSpan(nRow, nCol, GetRowSpan(), GetColSpan(), &rcSpan)) {
      rect = rcSpan;
      rect.right--;
      rect.bottom--;
    }
  }
  // Reports the cell's area before the changes that the focus frame, borders and margins make to
  // rect.
  if (prcDrawn) *prcDrawn = rect;

  // Background mode and text colour are changed below; RestoreDC at the end brings the caller's
  // settings back.
  const int nSavedDC = pDC->SaveDC();
  pDC->SetBkMode(TRANSPARENT);

  const DWORD state = GetState();
  const BOOL bFixed = (state & GVIS_FIXED) != 0;
  COLORREF textClr = GetTextClr();
  if (textClr == CLR_DEFAULT) textClr = bFixed ? pGrid->GetFixedTextColor() : pGrid->GetTextColor();
  // The background is painted when the caller asks for it, and also when the cell has a back
  // colour of its own.
  BOOL bPaint = bEraseBkgnd;
  COLORREF backClr = GetBackClr();
  if (backClr != CLR_DEFAULT)
    bPaint = TRUE;
  else
    backClr = bFixed ? pGrid->GetFixedBkColor() : pGrid->GetTextBkColor();

  const int nGridLines = pGrid->GetGridLines();
  // The focus cell and a drop target get a frame in the text colour; the highlight colours are
  // added only when the cell is selected too.
  if (state & (GVIS_FOCUSED | GVIS_DROPHILITED)) {
    if (state & GVIS_SELECTED) {
      backClr = ::GetSysColor(COLOR_HIGHLIGHT);
      textClr = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
      bPaint = TRUE;
    }
    rect.right++;
    rect.bottom++;
    if (bPaint || bMerged) {
      CRect rcFill = rect;
      if (bMerged) rcFill.bottom -= 2;
      pDC->FillSolidRect(&rcFill, backClr);
    }
    // With grid lines the frame goes on the original rectangle, without them on the one enlarged
    // by a pixel. Both ways rect has its original size again before it is deflated: 0,0,50,20 ends
    // as 1,1,49,19.
    if (nGridLines != GVL_NONE) {
      rect.right--;
      rect.bottom--;
    }
    CBrush frameBrush(textClr);
    pDC->FrameRect(&rect, &frameBrush);
    if (nGridLines == GVL_NONE) {
      rect.right--;
      rect.bottom--;
    }
    pDC->SetTextColor(textClr);
    rect.DeflateRect(1, 1);
  } else if (state & GVIS_SELECTED) {
    // FillSolidRect leaves out the right and bottom edge, so the extra pixel takes the highlight
    // over them.
    CRect rcFill(rect.left, rect.top, rect.right + 1, rect.bottom + 1);
    pDC->FillSolidRect(&rcFill, ::GetSysColor(COLOR_HIGHLIGHT));
    pDC->SetTextColor(::GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    if (bPaint || bMerged) {
      CRect rcFill = rect;
      if (bMerged) {
        rcFill.right++;
        rcFill.bottom++;
      }
      pDC->FillSolidRect(&rcFill, backClr);
    }
    // Cells the user may type into stand out in a light grey.
    if (!(state & GVIS_READONLY) && !pGrid->GetIsReadOnly()) pDC->FillSolidRect(&rect, RGB(245, 245, 245));
    pDC->SetTextColor(textClr);
  }

  // A copy, because the weight may be raised below without changing the stored font.
  LOGFONT lf = GetFont() ? *GetFont() : *pGrid->GetGridLogFont();
  if (bFixed && nGridLines != GVL_NONE) {
    // The headings of the focus cell's row and column look pressed.
    const CCellID focus = pGrid->GetFocusCell();
    if (focus.IsValid() && (focus.row == nRow || focus.col == nCol)) {
      lf.lfWeight = 600;
      rect.right++;
      rect.bottom++;
      pDC->DrawEdge(&rect, BDR_SUNKENINNER, BF_RECT);
      rect.DeflateRect(1, 1);
    } else {
      DrawRaisedBorder(pDC, rect);
      rect.DeflateRect(1, 1);
    }
  }
  CFont font;
  font.CreateFontIndirect(&lf);
  // When no font could be made, the text is drawn with the font already in the DC.
  CFont* pOldFont = font.GetSafeHandle() ? pDC->SelectObject(&font) : nullptr;

  const int margin = (int)GetMargin();
  rect.DeflateRect(margin, 0);

  CSize image;
  if (GetCellImageSize(pGrid, GetImage(), &image)) {
    // An image that does not fit is left out, but the text keeps its place.
    if (rect.left + image.cx + 1 <= rect.right + 2 * margin &&
        rect.top + image.cy + 1 <= rect.bottom + 2 * margin)
      pGrid->GetImageList()->Draw(pDC, GetImage(), rect.TopLeft(), ILD_NORMAL);
    // With margin 3 and an image 16 wide the text starts 20 pixels further right.
    rect.left += margin + image.cx + 1;
  }

  // The sort mark belongs to the heading in row 0 of the sort column.
  if (nRow == 0 && nCol == pGrid->GetSortColumn()) {
    CSize mark = pDC->GetTextExtent("M", 1);
    // The mark follows the text height: an "M" 20 high gives a side of 16. In a rectangle only 14
    // high it is cut to 10.
    int s = mark.cy - 4;
    if (s >= rect.Height()) s = rect.Height() - 4;
    CPen penLight(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    CPen penShadow(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    const int r = rect.right, t = rect.top;
    // The triangle points up for ascending and down for descending order. The light one lies a
    // pixel to the right and below the shadow one, which gives the relief.
    if (pGrid->GetSortAscending()) {
      DrawTriangle(pDC, &penLight, {r - s + 1, t + s + 3}, {r - s / 2 + 1, t + 3}, {r + 1, t + s + 3});
      DrawTriangle(pDC, &penShadow, {r - s, t + s + 2}, {r - s / 2, t + 2}, {r, t + s + 2});
    } else {
      DrawTriangle(pDC, &penLight, {r - s + 1, t + 3}, {r - s / 2 + 1, t + s + 3}, {r + 1, t + 3});
      DrawTriangle(pDC, &penShadow, {r - s, t + 2}, {r - s / 2, t + s + 2}, {r, t + 2});
    }
    // Keeps the text from running under the mark.
    rect.right -= s;
  }

  DrawCellText(pDC, TextOrEmpty(GetText()), rect, GetFormat() | DT_NOPREFIX, margin);

  if (pOldFont) pDC->SelectObject(pOldFont);
  pDC->RestoreDC(nSavedDC);
  font.DeleteObject();
  return TRUE;
}

// TRUE when a background is to be painted. The text colour is set in every case, but *pBackClr
// only together with TRUE, so callers must not use it after FALSE.
BOOL CGridCellBase::GetPrintColours(COLORREF* pTextClr, COLORREF* pBackClr) const {
  CGridCtrl* pGrid = GetGrid();
  *pTextClr = RGB(0, 0, 0);
  // Without shaded printing everything is black on the bare paper, whatever colours the cell has.
  if (!pGrid || !pGrid->GetShadedPrintOut()) return FALSE;
  const COLORREF cellBack = GetBackClr();
  if (GetState() & GVIS_FIXED) {
    *pBackClr = cellBack != CLR_DEFAULT ? cellBack : pGrid->GetFixedBkColor();
    *pTextClr = cellBack == CLR_DEFAULT ? pGrid->GetFixedTextColor() : GetTextClr();
    return TRUE;
  }
  // A cell with a colour of its own prints its stored text colour, whatever it holds.
  if (cellBack != CLR_DEFAULT)
    *pTextClr = GetTextClr();
  else if (GetTextClr() != CLR_DEFAULT && GetTextClr() != pGrid->GetTextColor())
    *pTextClr = GetTextClr();
  // A back colour equal to the grid's own counts as none; the text colour chosen above still
  // holds.
  if (cellBack == CLR_DEFAULT || cellBack == pGrid->GetTextBkColor()) return FALSE;
  *pBackClr = cellBack;
  return TRUE;
}

// prcDrawn works both ways: its top left corner on entry is the origin subtracted from a merged
// cell's rectangle, and on return it holds the area printed. An unmerged cell's rect is taken as
// already placed.
BOOL CGridCellBase::PrintCell(CDC* pDC, int nRow, int nCol, CRect rect, CRect* prcDrawn) {
  CPoint origin(0, 0);
  if (prcDrawn) {
    // Must be read before the rectangle is emptied for the result.
    origin = CPoint(prcDrawn->left, prcDrawn->top);
    prcDrawn->SetRectEmpty();
  }
  CGridCtrl* pGrid = GetGrid();
  if (!pGrid || !pDC) return FALSE;
  if (GetRowSpan() <= 0 || GetColSpan() <= 0) return FALSE;
  if (rect.Width() <= 0 || rect.Height() <= 0) return FALSE;

  if (GetRowSpan() > 1 || GetColSpan() > 1) {
    CRect rcSpan;
    if (pGrid->GetCellRectSpan(nRow, nCol, GetRowSpan(), GetColSpan(), &rcSpan)) {
      rect = rcSpan;
      // The span comes in grid coordinates: a left edge of 120 with origin 100 prints at 20.
      rect.OffsetRect(-origin.x, -origin.y);
    }
  }
  if (prcDrawn) *prcDrawn = rect;

  const int nSavedDC = pDC->SaveDC();
  pDC->SetBkMode(TRANSPARENT);

  const BOOL bFixed = (GetState() & GVIS_FIXED) != 0;
  const BOOL bShaded = pGrid->GetShadedPrintOut();
  COLORREF textClr = RGB(0, 0, 0), backClr = 0;
  const BOOL bBack = GetPrintColours(&textClr, &backClr);
  // Applies only when no background is painted. Pure red gives 76 + 0 + 0 and so prints as RGB(76,
  // 76, 76).
  if (!bBack && pDC->GetDeviceCaps(NUMCOLORS) == 2) {
    // A two-colour device shows the text's brightness.
    const int grey = (int)(GetRValue(textClr) * 0.30) + (int)(GetGValue(textClr) * 0.59) +
                     (int)(GetBValue(textClr) * 0.11);
    textClr = RGB(grey, grey, grey);
  }
  if (bBack) {
    CRect rcFill(rect.left, rect.top, rect.right + 1, rect.bottom + 1);
    pDC->FillSolidRect(&rcFill, backClr);
  }
  pDC->SetTextColor(textClr);

  CFont font;
  // Headings stand out by bold type when there is no shading; height, italics and face still come
  // from the cell's or the grid's font.
  if (bFixed && !bShaded) {
    const LOGFONT* plf = GetFont() ? GetFont() : pGrid->GetGridLogFont();
    font.CreateFont(plf->lfHeight, 0, 0, 0, FW_BOLD, plf->lfItalic, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                    CLIP_DEFAULT_PRECIS, PROOF_QUALITY, VARIABLE_PITCH | FF_SWISS, plf->lfFaceName);
  } else {
    font.CreateFontIndirect(GetFont() ? GetFont() : pGrid->GetGridLogFont());
  }
  CFont* pOldFont = font.GetSafeHandle() ? pDC->SelectObject(&font) : nullptr;

  if (bFixed && pGrid->GetGridLines() != GVL_NONE) {
    DrawRaisedBorder(pDC, rect);
    rect.DeflateRect(1, 1);
  }

  const int margin = (int)GetMargin();
  rect.DeflateRect(margin, 0);
  CSize image;
  if (GetCellImageSize(pGrid, GetImage(), &image)) {
    // Unlike on screen, the image is drawn without checking that it fits.
    pGrid->GetImageList()->Draw(pDC, GetImage(), rect.TopLeft(), ILD_NORMAL);
    rect.left += image.cx + margin;
  }

  // DT_NOCLIP lets a text that is too large run over the cell's edge instead of being cut off.
  DrawCellText(pDC, TextOrEmpty(GetText()), rect, GetFormat() | DT_NOPREFIX | DT_NOCLIP, margin);

  if (pOldFont) pDC->SelectObject(pOldFont);
  pDC->RestoreDC(nSavedDC);
  font.DeleteObject();
  return TRUE;
}

// Moves the left edge in place past the image, by the same amount as Draw does after applying its
// margin. The result is TRUE even for NULL or a cell without an image.
BOOL CGridCellBase::GetTextRect(LPRECT pRect) {
  CSize image;
  if (pRect && GetCellImageSize(GetGrid(), GetImage(), &image))
    pRect->left += (int)GetMargin() + image.cx + 1;
  return TRUE;
}

CSize CGridCellBase::GetCellExtent(CDC* pDC, int nWidth) {
  if (!pDC) return CSize(0, 0);
  LOGFONT lf{};
  if (GetFont())
    lf = *GetFont();
  else if (GetGrid())
    lf = *GetGrid()->GetGridLogFont();
  // Measured at the weight Draw gives the headings of the focus cell's row and column, so that
  // they still fit when they turn bold.
  if (GetState() & GVIS_FIXED) lf.lfWeight = 600;
  CFont font;
  font.CreateFontIndirect(&lf);
  CFont* pOldFont = font.GetSafeHandle() ? pDC->SelectObject(&font) : nullptr;

  const CString text = TextOrEmpty(GetText());
  const UINT format = GetFormat();
  CSize size;
  // Word wrap counts only without DT_SINGLELINE; otherwise the text is measured as one line and
  // nWidth is ignored.
  if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) {
    size = pDC->GetTextExtent(text);
  } else {
    // Without a given width the longest line sets it. For "ab\nabcd" the pieces are 0 to 2 and 3
    // to 7, then start is 8 and the loop ends; an empty text makes one pass of length 0.
    if (nWidth <= 0) {
      int start = 0;
      while (start <= text.GetLength()) {
        int end = text.Find('\n', start);
        if (end < 0) end = text.GetLength();
        nWidth = std::max(nWidth, (int)pDC->GetTextExtent(text.GetString() + start, end - start).cx);
        start = end + 1;
      }
    }
    CRect rc(0, 0, nWidth, 0);
    // Keeps the top left corner and sets the height that the wrapped text needs at this width.
    pDC->DrawText(text, &rc, format | DT_CALCRECT);
    size = CSize(rc.Width(), rc.Height());
  }
  if (pOldFont) pDC->SelectObject(pOldFont);

  const int margin = (int)GetMargin();
  CSize image(0, 0);
  GetCellImageSize(GetGrid(), GetImage(), &image);
  // A text of 40 by 16 with margin 3 and a 16 by 16 image needs 40 + 12 + 16 = 68 in width and the
  // larger of 22 and 16 in height.
  return CSize(size.cx + 4 * margin + image.cx, std::max((int)size.cy + 2 * margin, (int)image.cy));
}

CRect CGridCellBase::ToPDFRect(const CRect& rect, const CRect& rcOrigin, float fScale) {
  // Edges are scaled rather than widths, so neighbouring cells keep a common edge: at scale 0.75
  // an edge at 33 becomes 24 for both.
  CRect rc((int)(rect.left * fScale), (int)(rect.top * fScale), (int)(rect.right * fScale),
           (int)(rect.bottom * fScale));
  // The origin is already in page units and is added unscaled.
  rc.OffsetRect(rcOrigin.left, rcOrigin.top);
  return rc;
}
