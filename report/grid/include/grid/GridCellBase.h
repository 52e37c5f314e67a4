// The cell of the grid control: CGridCellBase, the record _GV_ITEM that exchanges a cell's
// settings, and the cell state bits.
//
// CGridCellBase keeps what every cell has (state, spans, the table item's formula, result format,
// row type and self-colour flag) and answers neutrally for the rest: a cell class that shows text
// derives from it (CGridCell).
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>
#include <base/Object.h>
#include <gdi/GdiTypes.h>

class CGridCtrl;
class CPdfDC;
class CDC;

// Cell state bits (GetState/SetState).
#define GVIS_FOCUSED 0x0001
#define GVIS_SELECTED 0x0002
#define GVIS_DROPHILITED 0x0004
#define GVIS_READONLY 0x0008
#define GVIS_FIXED 0x0010
// Set and cleared by the grid only (CGridCtrl::SetModified).
#define GVIS_MODIFIED 0x0020

// Mask bits of _GV_ITEM: which fields CGridCtrl::SetItem applies and GetItem fills.
#define GVIF_TEXT 0x0001
#define GVIF_IMAGE 0x0002
#define GVIF_PARAM 0x0004
#define GVIF_STATE 0x0008
#define GVIF_BKCLR 0x0010
#define GVIF_FGCLR 0x0020
#define GVIF_FORMAT 0x0040
#define GVIF_FONT 0x0080
#define GVIF_MARGIN 0x0100

// A colour field holding this value has no colour of its own: the grid's colour applies.
#ifndef CLR_DEFAULT
#define CLR_DEFAULT 0xFF000000u
#endif

// The settings of one cell, addressed by row and column.
typedef struct _GV_ITEM {
  int row, col;
  UINT mask;
  UINT nState;
  DWORD nFormat;  // DrawText flags
  CString strText;
  int iImage;
  COLORREF crBkClr;
  COLORREF crFgClr;
  LPARAM lParam;
  LOGFONT lfFont;
  UINT nMargin;
} GV_ITEM;

class CGridCellBase : public CObject {
  DECLARE_DYNCREATE(CGridCellBase)

 public:
  CGridCellBase();
  ~CGridCellBase() override;

  // ---- setters ----
  virtual void SetSelfColor(int nSelfColor) { m_nSelfColor = nSelfColor; }
  virtual void SetRowType(LPCTSTR szRowType) { m_strRowType = szRowType; }
  virtual void SetResultFormat(LPCTSTR szFormat) { m_strResultFormat = szFormat; }
  virtual void SetFormula(LPCTSTR szFormula) { m_strFormula = szFormula; }
  // Columns (rows) covered by an anchor of a merged area; 0 or less: the offset back to the
  // anchor of the area covering this cell.
  virtual void SetColSpan(int nColSpan) { m_nColSpan = nColSpan; }
  virtual void SetRowSpan(int nRowSpan) { m_nRowSpan = nRowSpan; }
  // FALSE: this class keeps no name.
  virtual BOOL SetName(LPCTSTR /*szName*/) { return FALSE; }
  virtual void SetText(LPCTSTR /*szText*/) {}
  virtual void SetTextDefault(LPCTSTR /*szText*/) {}
  virtual void SetImage(int /*nImage*/) {}
  virtual void SetData(LPARAM /*lParam*/) {}
  virtual void SetState(DWORD nState) { m_nState = nState; }
  virtual void SetFormat(DWORD /*nFormat*/) {}
  virtual void SetTextClr(COLORREF /*clr*/) {}
  virtual void SetBackClr(COLORREF /*clr*/) {}
  virtual void SetFont(const LOGFONT* /*plf*/) {}
  virtual void SetMargin(UINT /*nMargin*/) {}
  virtual void SetGrid(CGridCtrl* /*pGrid*/) {}
  // Told the cell's position by the grid; no cell class keeps it.
  virtual void SetCoords(int /*nRow*/, int /*nCol*/) {}

  // ---- getters ----
  virtual int GetSelfColor() const { return m_nSelfColor; }
  virtual LPCTSTR GetRowType() const { return m_strRowType; }
  virtual LPCTSTR GetResultFormat() const { return m_strResultFormat; }
  virtual LPCTSTR GetFormula() const { return m_strFormula; }
  virtual int GetColSpan() const { return m_nColSpan; }
  virtual int GetRowSpan() const { return m_nRowSpan; }
  virtual LPCTSTR GetName() const { return nullptr; }
  virtual LPCTSTR GetText() const { return nullptr; }
  virtual LPCTSTR GetTextDefault() const { return nullptr; }
  virtual LPCTSTR GetTipText() const { return GetText(); }
  virtual int GetImage() const { return -1; }
  virtual LPARAM GetData() const { return 0; }
  virtual DWORD GetState() const { return m_nState; }
  virtual DWORD GetFormat() const { return 0; }
  virtual COLORREF GetTextClr() const { return 0; }
  virtual COLORREF GetBackClr() const { return 0; }
  virtual const LOGFONT* GetFont() const { return nullptr; }
  virtual CGridCtrl* GetGrid() const { return nullptr; }
  virtual UINT GetMargin() const { return 0; }
  virtual BOOL IsEditing() const { return FALSE; }

  // Copies grid, text, image, data, state, format, text colour, back colour, font and margin
  // through the accessors; names, default text, spans and the table item's fields stay.
  virtual CGridCellBase& operator=(const CGridCellBase& src);
  // State 0, spans 1, empty formula, result format and row type, self colour 0.
  virtual void Reset();

  // Draws the cell into rect (right and bottom pixels included), a merged anchor over its whole
  // area; prcDrawn, when given, gets the rectangle used ((0, 0, 0, 0) when nothing is drawn).
  // The background is painted when bEraseBkgnd is set or the cell has a colour of its own.
  // FALSE without a grid or DC, for a covered cell (a span below 1) or an empty rectangle.
  virtual BOOL Draw(CDC* pDC, int nRow, int nCol, CRect rect, BOOL bEraseBkgnd = TRUE,
                    CRect* prcDrawn = nullptr);
  // Moves the left edge past the cell's image (margin + image width + 1); TRUE.
  virtual BOOL GetTextRect(LPRECT pRect);
  // Where a title tip shows the text: GetTextRect.
  virtual BOOL GetTipTextRect(LPRECT pRect) { return GetTextRect(pRect); }
  // Size the cell needs for its text (wrapped to nWidth pixels when it word-breaks; nWidth <= 0:
  // the widest line) and image, in the cell's font (semi-bold when fixed), margins included.
  virtual CSize GetCellExtent(CDC* pDC, int nWidth);

  // Prints the cell into a printer or memory DC at rect (device units of that DC): black text on
  // no background, bold headings, unless the grid's shaded print-out is on; on a two-colour
  // device text colours become grey levels. prcDrawn, when given, holds on entry the print
  // origin subtracted from a merged area, and gets the rectangle printed. FALSE as Draw.
  virtual BOOL PrintCell(CDC* pDC, int nRow, int nCol, CRect rect, CRect* prcDrawn = nullptr);

  // Prints the cell into a PDF page at rect (page units; fScale maps grid pixels to them), with
  // the colours of PrintCell and no image. prcDrawn, when given, holds on entry the grid's
  // origin rectangle on the page (a merged area is mapped through ToPDFRect with it unless it is
  // empty) and gets the rectangle printed. FALSE as Draw.
  virtual BOOL PrintCellPDF(CPdfDC* pPdf, int nRow, int nCol, CRect rect, CRect* prcDrawn, float fScale);

  // A screen rectangle in page units: each coordinate times fScale, truncated toward zero, then
  // moved by the origin's left and top.
  static CRect ToPDFRect(const CRect& rect, const CRect& rcOrigin, float fScale);

  // Size of szText (the cell's own text when NULL) in the cell's font, semi-bold in fixed cells,
  // measured on the grid window's device context (the screen's before the window exists), plus
  // twice the margin each way, in pixels; (0, 0) without a grid or a device context.
  virtual CSize GetTextExtent(LPCTSTR szText);

  // In-place editing: this class does not edit.
  virtual BOOL Edit(int /*nRow*/, int /*nCol*/, CRect /*rect*/, CPoint /*point*/, UINT /*nID*/,
                    UINT /*nChar*/) {
    return FALSE;
  }
  virtual void EndEdit() {}
  // Called by the grid when an edit of this cell has ended.
  virtual void OnEndEdit() {}

  // ---- mouse hooks, called by the grid for the cell under the pointer ----
  virtual void OnMouseEnter() {}
  virtual void OnMouseOver() {}
  virtual void OnMouseLeave() {}
  virtual void OnClick(CPoint /*pointCellRelative*/) {}
  virtual void OnClickDown(CPoint /*pointCellRelative*/) {}
  virtual void OnRClick(CPoint /*pointCellRelative*/) {}
  virtual void OnDblClick(CPoint /*pointCellRelative*/) {}
  // Sets the standard arrow cursor; TRUE.
  virtual BOOL OnSetCursor();

  // Forwards a notification to the grid's parent (CGridCtrl::SendMessageToParent); 0 without a grid.
  LRESULT SendMessageToParent(int nRow, int nCol, int nMessage);

 protected:
  CGridCellBase(const CGridCellBase&) = delete;
  // The colours a print-out uses: black text and no background unless the grid's shaded
  // print-out is on. TRUE when a background is to be painted (*pBackClr).
  BOOL GetPrintColours(COLORREF* pTextClr, COLORREF* pBackClr) const;

  DWORD m_nState;
  int m_nRowSpan;
  int m_nColSpan;
  CString m_strFormula;
  CString m_strResultFormat;
  CString m_strRowType;
  int m_nSelfColor;
};
