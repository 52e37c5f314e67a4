// CGridCell, the grid's default cell: a named cell with text, default text, image, colours,
// font, format flags, margin and item data.
#pragma once

#include <grid/GridCellBase.h>

class CWnd;

class CGridCell : public CGridCellBase {
  DECLARE_DYNCREATE(CGridCell)

 public:
  CGridCell();
  ~CGridCell() override;
  // Copies as operator=(const CGridCellBase&) does.
  CGridCell& operator=(const CGridCell& src);

  // FALSE without a grid, or when another cell of the grid already has this name (so a cell's
  // own non-empty name cannot be set again); an empty name is always taken.
  BOOL SetName(LPCTSTR szName) override;
  void SetText(LPCTSTR szText) override { m_strText = szText; }
  void SetTextDefault(LPCTSTR szText) override { m_strTextDefault = szText; }
  void SetImage(int nImage) override { m_nImage = nImage; }
  void SetData(LPARAM lParam) override { m_lParam = lParam; }
  void SetFormat(DWORD nFormat) override { m_nFormat = nFormat; }
  void SetTextClr(COLORREF clr) override { m_crFgClr = clr; }
  void SetBackClr(COLORREF clr) override { m_crBkClr = clr; }
  // Copies the whole LOGFONT; NULL is ignored.
  void SetFont(const LOGFONT* plf) override;
  void SetMargin(UINT nMargin) override { m_nMargin = nMargin; }
  void SetGrid(CGridCtrl* pGrid) override { m_pGrid = pGrid; }

  // The texts are never NULL: an empty field gives "".
  LPCTSTR GetName() const override { return m_strName; }
  LPCTSTR GetText() const override { return m_strText; }
  LPCTSTR GetTextDefault() const override { return m_strTextDefault; }
  int GetImage() const override { return m_nImage; }
  LPARAM GetData() const override { return m_lParam; }
  DWORD GetFormat() const override { return m_nFormat; }
  COLORREF GetTextClr() const override { return m_crFgClr; }
  COLORREF GetBackClr() const override { return m_crBkClr; }
  const LOGFONT* GetFont() const override { return &m_lfFont; }
  CGridCtrl* GetGrid() const override { return m_pGrid; }
  UINT GetMargin() const override { return m_nMargin; }
  BOOL IsEditing() const override { return m_bEditing; }

  // From another CGridCell every field of this class is copied as it stands (name, editing
  // state and editor included), after the copy of the base.
  CGridCellBase& operator=(const CGridCellBase& src) override;
  // The base fields, then: empty name and texts, format DT_END_ELLIPSIS | DT_NOPREFIX |
  // DT_SINGLELINE | DT_VCENTER, no image, default colours, data 0, margin 3, not editing, no grid
  // and no editor. The font is kept.
  void Reset() override;
  // Opens the in-place editor (CGridCellEditor) over the cell, a merged anchor over its whole
  // area, aligned as the format says and multi-line unless DT_SINGLELINE. FALSE when the editor
  // window cannot be made.
  BOOL Edit(int nRow, int nCol, CRect rect, CPoint point, UINT nID, UINT nChar) override;
  // Tells an open editor to report and close.
  void EndEdit() override;
  // Clears the editing flag and the editor.
  void OnEndEdit() override;

 protected:
  CString m_strName;
  DWORD m_nFormat;
  CString m_strText;
  CString m_strTextDefault;
  int m_nImage;
  COLORREF m_crBkClr;
  COLORREF m_crFgClr;
  LPARAM m_lParam;
  LOGFONT m_lfFont;
  UINT m_nMargin;
  BOOL m_bEditing;
  CGridCtrl* m_pGrid;  // not owned
  CWnd* m_pEditWnd;    // the in-place editor while editing
};
