// CGridCellBase: the fields every cell has, the copy through the accessors and text measuring.
#include <grid/GridCellBase.h>

#include <grid/GridCtrl.h>

#include <gdi/GdiApi.h>

#include <cstring>

// Gives cells their common state and works on everything else through accessors such as GetText
// and GetFont, so that copying and measuring fit whatever way a derived cell stores its content.
// Measuring and parent messages go through the cell's grid and give zero when there is none.
IMPLEMENT_DYNCREATE(CGridCellBase, CObject)

CGridCellBase::CGridCellBase() { CGridCellBase::Reset(); }

CGridCellBase::~CGridCellBase() = default;

// A span of 1 by 1 is an unmerged cell; Draw and PrintCell skip a cell whose row or column span is
// 0 or less.
void CGridCellBase::Reset() {
  m_nState = 0;
  m_nRowSpan = 1;
  m_nColSpan = 1;
  m_strFormula.Empty();
  m_strResultFormat.Empty();
  m_strRowType.Empty();
  m_nSelfColor = 0;
}

// Spans, formula, result format, row type and m_nSelfColor are not copied, so the target keeps its
// own.
CGridCellBase& CGridCellBase::operator=(const CGridCellBase& src) {
  if (&src == this) return *this;
  SetGrid(src.GetGrid());
  SetText(src.GetText());
  SetImage(src.GetImage());
  SetData(src.GetData());
  SetState(src.GetState());
  SetFormat(src.GetFormat());
  SetTextClr(src.GetTextClr());
  SetBackClr(src.GetBackClr());
  SetFont(src.GetFont());
  SetMargin(src.GetMargin());
  return *this;
}

CSize CGridCellBase::GetTextExtent(LPCTSTR szText) {
  CGridCtrl* grid = GetGrid();
  if (!grid) return CSize(0, 0);
  // Before the grid has a window the screen stands in for it (the same resolution).
  HWND hwnd = grid->GetSafeHwnd();
  HDC dc = ::GetDC(hwnd);
  if (!dc) return CSize(0, 0);

  HFONT font = nullptr;
  HGDIOBJ oldFont = nullptr;
  if (const LOGFONT* cellFont = GetFont()) {
    LOGFONT lf = *cellFont;
    if (GetState() & GVIS_FIXED) lf.lfWeight = 600;
    font = ::CreateFontIndirect(&lf);
    if (font) oldFont = ::SelectObject(dc, font);
  }
  // NULL asks for the size of the cell's own text.
  const char* text = szText ? szText : GetText();
  if (!text) text = "";
  SIZE size{0, 0};
  ::GetTextExtentPoint32(dc, text, (int)strlen(text), &size);
  // A font must be out of the DC before it can be deleted.
  if (oldFont) ::SelectObject(dc, oldFont);
  if (font) ::DeleteObject(font);
  ::ReleaseDC(hwnd, dc);

  const int margin = (int)GetMargin();
  // The margin counts on both sides: a text of 40 by 16 with margin 3 gives 46 by 22.
  return CSize(size.cx + 2 * margin, size.cy + 2 * margin);
}

BOOL CGridCellBase::OnSetCursor() {
  ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
  return TRUE;
}

LRESULT CGridCellBase::SendMessageToParent(int nRow, int nCol, int nMessage) {
  CGridCtrl* grid = GetGrid();
  return grid ? grid->SendMessageToParent(nRow, nCol, nMessage) : 0;
}
