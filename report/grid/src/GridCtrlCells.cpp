// CGridCtrl: finding cells, per-cell access, row and column sizes, and the modified flags.
#include <grid/GridCtrl.h>

#include <cstring>

// ---- finding cells ----

GRID_ROW* CGridCtrl::GetRowData(int nRow) const {
  // Tests the array size as well as m_nRows, so a row that is counted but not yet stored gives
  // null instead of a read past the end.
  if (nRow < 0 || nRow >= m_nRows || nRow >= m_RowData.GetSize()) return nullptr;
  return m_RowData.GetAt(nRow);
}

// The per-cell methods below reach their cell through this lookup. Null means an index out of
// range or an empty slot, which setters turn into FALSE and getters into a neutral value.
CGridCellBase* CGridCtrl::GetCell(int nRow, int nCol) const {
  if (nCol < 0 || nCol >= m_nCols) return nullptr;
  GRID_ROW* pRow = GetRowData(nRow);
  if (!pRow || nCol >= pRow->GetSize()) return nullptr;
  return pRow->GetAt(nCol);
}

// Searches row by row, so among cells of the same name the topmost wins, then the leftmost. The
// comparison is case-sensitive. Unnamed cells are skipped, so an empty name finds nothing. On
// failure pRow and pCol keep their values.
CGridCellBase* CGridCtrl::GetCell(LPCTSTR szName, int* pRow, int* pCol) const {
  if (!szName) return nullptr;
  for (int row = 0; row < m_nRows; row++) {
    for (int col = 0; col < m_nCols; col++) {
      CGridCellBase* pCell = GetCell(row, col);
      if (!pCell) continue;
      LPCTSTR name = pCell->GetName();
      if (!name || !*name) continue;
      if (strcmp(name, szName) == 0) {
        if (pRow) *pRow = row;
        if (pCol) *pCol = col;
        return pCell;
      }
    }
  }
  return nullptr;
}

// Puts a cell into an existing slot and does not enlarge the grid. A null pCell empties the slot.
// The pointer that was there is overwritten without being deleted, so its owner must deal with it
// first.
BOOL CGridCtrl::SetCell(int nRow, int nCol, CGridCellBase* pCell) {
  if (nCol < 0 || nCol >= m_nCols) return FALSE;
  GRID_ROW* pRow = GetRowData(nRow);
  if (!pRow || nCol >= pRow->GetSize()) return FALSE;
  if (pCell) pCell->SetCoords(nRow, nCol);
  pRow->SetAt(nCol, pCell);
  return TRUE;
}

// Compares with the counts only; a valid position may still hold no cell, so GetCell can return
// null for it.
BOOL CGridCtrl::IsValid(int nRow, int nCol) const {
  return nRow >= 0 && nRow < m_nRows && nCol >= 0 && nCol < m_nCols;
}

BOOL CGridCtrl::IsValid(const CCellID& cell) const { return IsValid(cell.row, cell.col); }

BOOL CGridCtrl::IsValid(const CCellRange& range) const {
  // Both corners must lie inside the grid and be in order, so one outlying corner refuses the
  // whole range.
  return range.GetMinRow() >= 0 && range.GetMinCol() >= 0 && range.GetMaxRow() >= 0 &&
         range.GetMaxCol() >= 0 && range.GetMaxRow() < m_nRows && range.GetMaxCol() < m_nCols &&
         range.GetMinRow() <= range.GetMaxRow() && range.GetMinCol() <= range.GetMaxCol();
}

// One fixed direction is enough: with one fixed row and no fixed columns, (0, 5) is fixed and (1,
// 5) is not. The upper bounds are not checked.
BOOL CGridCtrl::IsCellFixed(int nRow, int nCol) const { return nRow < m_nFixedRows || nCol < m_nFixedCols; }

// The corners are inclusive: 5 rows and 3 columns give (0, 0) to (4, 2). An empty grid gives a
// maximum of -1, which IsValid refuses.
CCellRange CGridCtrl::GetCellRange() const { return CCellRange(0, 0, m_nRows - 1, m_nCols - 1); }

// ---- per-cell access ----

BOOL CGridCtrl::SetItemText(int nRow, int nCol, LPCTSTR str) {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  if (!pCell) return FALSE;
  pCell->SetText(str);
  // Besides marking the cell, this drops the remembered sort column, as the new text may break the
  // order.
  SetModified(TRUE, nRow, nCol);
  return TRUE;
}

BOOL CGridCtrl::SetItemText(LPCTSTR szName, LPCTSTR str) {
  int nRow = -1, nCol = -1;
  CGridCellBase* pCell = GetCell(szName, &nRow, &nCol);
  if (!pCell) return FALSE;
  pCell->SetText(str);
  // Negative indices would make SetModified act on the whole grid, hence the test.
  if (nRow >= 0 && nCol >= 0) SetModified(TRUE, nRow, nCol);
  return TRUE;
}

CString CGridCtrl::GetItemText(int nRow, int nCol) const {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  // An empty string stands both for a missing cell and for a cell without text.
  return pCell ? CString(pCell->GetText()) : CString();
}

CString CGridCtrl::GetItemText(LPCTSTR szName) const {
  CGridCellBase* pCell = GetCell(szName, nullptr, nullptr);
  return pCell ? CString(pCell->GetText()) : CString();
}

BOOL CGridCtrl::SetItemData(int nRow, int nCol, LPARAM lParam) {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  if (!pCell) return FALSE;
  pCell->SetData(lParam);
  SetModified(TRUE, nRow, nCol);
  return TRUE;
}

LPARAM CGridCtrl::GetItemData(int nRow, int nCol) const {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  return pCell ? pCell->GetData() : 0;
}

BOOL CGridCtrl::SetItemImage(int nRow, int nCol, int iImage) {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  if (!pCell) return FALSE;
  pCell->SetImage(iImage);
  SetModified(TRUE, nRow, nCol);
  return TRUE;
}

int CGridCtrl::GetItemImage(int nRow, int nCol) const {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  // Gives -1 for a missing cell, because 0 is a usable image index.
  return pCell ? pCell->GetImage() : -1;
}

// The given state replaces the old one entirely, so to change one flag combine it with
// GetItemState first, as SetModified does.
BOOL CGridCtrl::SetItemState(int nRow, int nCol, UINT state) {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  if (!pCell) return FALSE;
  const DWORD key = SelectionKey(nRow, nCol);
  // The selection map changes only when the selected bit flips. Calling SetState on a cell
  // directly would leave m_SelectedCellMap out of step with the cells.
  const bool wasSelected = (pCell->GetState() & GVIS_SELECTED) != 0;
  const bool selected = (state & GVIS_SELECTED) != 0;
  if (wasSelected && !selected)
    m_SelectedCellMap.RemoveKey(key);
  else if (!wasSelected && selected)
    m_SelectedCellMap.SetAt(key, CCellID(nRow, nCol));
  pCell->SetState(state);
  return TRUE;
}

UINT CGridCtrl::GetItemState(int nRow, int nCol) const {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  return pCell ? (UINT)pCell->GetState() : 0;
}

// This setter and those for colours and font do not mark the cell as modified, unlike the ones for
// text, data and image.
BOOL CGridCtrl::SetItemFormat(int nRow, int nCol, UINT nFormat) {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  if (!pCell) return FALSE;
  pCell->SetFormat(nFormat);
  return TRUE;
}

UINT CGridCtrl::GetItemFormat(int nRow, int nCol) const {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  return pCell ? (UINT)pCell->GetFormat() : 0;
}

BOOL CGridCtrl::SetItemBkColour(int nRow, int nCol, COLORREF cr) {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  if (!pCell) return FALSE;
  pCell->SetBackClr(cr);
  return TRUE;
}

BOOL CGridCtrl::SetItemFgColour(int nRow, int nCol, COLORREF cr) {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  if (!pCell) return FALSE;
  pCell->SetTextClr(cr);
  return TRUE;
}

COLORREF CGridCtrl::GetItemBkColour(int nRow, int nCol) const {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  return pCell ? pCell->GetBackClr() : 0;
}

COLORREF CGridCtrl::GetItemFgColour(int nRow, int nCol) const {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  return pCell ? pCell->GetTextClr() : 0;
}

BOOL CGridCtrl::SetItemFont(int nRow, int nCol, const LOGFONT* lf) {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  if (!pCell) return FALSE;
  pCell->SetFont(lf);
  return TRUE;
}

// The result is never null, which lets the editor build its font from it without a test.
const LOGFONT* CGridCtrl::GetItemFont(int nRow, int nCol) {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  const LOGFONT* lf = pCell ? pCell->GetFont() : nullptr;
  // A cell class without a font of its own shows the grid's.
  return lf ? lf : &m_Logfont;
}

BOOL CGridCtrl::IsItemEditing(int nRow, int nCol) {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  return pCell ? pCell->IsEditing() : FALSE;
}

CSize CGridCtrl::GetTextExtent(int nRow, int nCol, LPCTSTR str) {
  CGridCellBase* pCell = GetCell(nRow, nCol);
  return pCell ? pCell->GetTextExtent(str) : CSize(0, 0);
}

BOOL CGridCtrl::SetItem(const GV_ITEM* pItem) {
  if (!pItem) return FALSE;
  CGridCellBase* pCell = GetCell(pItem->row, pItem->col);
  if (!pCell) return FALSE;
  SetModified(TRUE, pItem->row, pItem->col);

  // The mask decides which fields of the item are read, so the others need not be filled in.
  if (pItem->mask & GVIF_TEXT) pCell->SetText(pItem->strText);
  if (pItem->mask & GVIF_PARAM) pCell->SetData(pItem->lParam);
  if (pItem->mask & GVIF_IMAGE) pCell->SetImage(pItem->iImage);
  // Goes through SetItemState instead of the cell, so that the selection map follows.
  if (pItem->mask & GVIF_STATE) SetItemState(pItem->row, pItem->col, pItem->nState);
  if (pItem->mask & GVIF_FORMAT) pCell->SetFormat(pItem->nFormat);
  if (pItem->mask & GVIF_BKCLR) pCell->SetBackClr(pItem->crBkClr);
  if (pItem->mask & GVIF_FGCLR) pCell->SetTextClr(pItem->crFgClr);
  if (pItem->mask & GVIF_FONT) pCell->SetFont(&pItem->lfFont);
  if (pItem->mask & GVIF_MARGIN) pCell->SetMargin(pItem->nMargin);
  return TRUE;
}

// Fills only the fields named in the mask and leaves the others as the caller set them. lfFont
// also stays unchanged when the cell has no font of its own; the grid's font is not put in its
// place.
BOOL CGridCtrl::GetItem(GV_ITEM* pItem) {
  if (!pItem) return FALSE;
  CGridCellBase* pCell = GetCell(pItem->row, pItem->col);
  if (!pCell) return FALSE;

  if (pItem->mask & GVIF_TEXT) pItem->strText = GetItemText(pItem->row, pItem->col);
  if (pItem->mask & GVIF_PARAM) pItem->lParam = pCell->GetData();
  if (pItem->mask & GVIF_IMAGE) pItem->iImage = pCell->GetImage();
  if (pItem->mask & GVIF_STATE) pItem->nState = pCell->GetState();
  if (pItem->mask & GVIF_FORMAT) pItem->nFormat = pCell->GetFormat();
  if (pItem->mask & GVIF_BKCLR) pItem->crBkClr = pCell->GetBackClr();
  if (pItem->mask & GVIF_FGCLR) pItem->crFgClr = pCell->GetTextClr();
  if (pItem->mask & GVIF_FONT)
    if (const LOGFONT* lf = pCell->GetFont()) pItem->lfFont = *lf;
  if (pItem->mask & GVIF_MARGIN) pItem->nMargin = pCell->GetMargin();
  return TRUE;
}

// ---- sizes ----

int CGridCtrl::GetRowHeight(int nRow) const {
  // An unknown row gives -1, which keeps it apart from a row of height 0.
  if (nRow < 0 || nRow >= m_nRows || nRow >= m_arRowHeights.GetSize()) return -1;
  return (int)m_arRowHeights[nRow];
}

int CGridCtrl::GetColumnWidth(int nCol) const {
  if (nCol < 0 || nCol >= m_nCols || nCol >= m_arColWidths.GetSize()) return -1;
  return (int)m_arColWidths[nCol];
}

BOOL CGridCtrl::SetRowHeight(int nRow, int height) {
  // Height 0 is accepted and only negative values are refused.
  if (nRow < 0 || nRow >= m_nRows || nRow >= m_arRowHeights.GetSize() || height < 0) return FALSE;
  m_arRowHeights[nRow] = (UINT)height;
  ResetScrollBars();
  return TRUE;
}

BOOL CGridCtrl::SetColumnWidth(int nCol, int width) {
  if (nCol < 0 || nCol >= m_nCols || nCol >= m_arColWidths.GetSize() || width < 0) return FALSE;
  m_arColWidths[nCol] = (UINT)width;
  ResetScrollBars();
  return TRUE;
}

int CGridCtrl::GetFixedRowHeight() const {
  int nHeight = 0;
  for (int i = 0; i < m_nFixedRows; i++) nHeight += GetRowHeight(i);
  return nHeight;
}

int CGridCtrl::GetFixedColumnWidth() const {
  int nWidth = 0;
  for (int i = 0; i < m_nFixedCols; i++) nWidth += GetColumnWidth(i);
  return nWidth;
}

// Adds up all columns, the fixed ones included, whether or not they are in view.
long CGridCtrl::GetVirtualWidth() const {
  long lVirtualWidth = 0;
  for (int i = 0; i < m_nCols; i++) lVirtualWidth += GetColumnWidth(i);
  return lVirtualWidth;
}

long CGridCtrl::GetVirtualHeight() const {
  long lVirtualHeight = 0;
  for (int i = 0; i < m_nRows; i++) lVirtualHeight += GetRowHeight(i);
  return lVirtualHeight;
}

// ---- modified flags ----

void CGridCtrl::SetModified(BOOL bModified, int nRow, int nCol) {
  // Any change ends the order a sort showed.
  m_nSortColumn = -1;

  // Row 0 or column 0, like a negative index, addresses the grid as a whole: a change at (0, 2)
  // sets m_bModified alone, one at (3, 2) sets the cell's flag as well.
  if (nRow <= 0 || nCol <= 0) {
    m_bModified = bModified;
  } else {
    // The current state is read first so that the other flags, selection among them, survive the
    // change.
    const UINT nState = GetItemState(nRow, nCol);
    if (bModified) {
      SetItemState(nRow, nCol, nState | GVIS_MODIFIED);
      m_bModified = TRUE;
    } else {
      // Clearing one cell leaves m_bModified alone, since other cells may still hold changes.
      SetItemState(nRow, nCol, nState & ~(UINT)GVIS_MODIFIED);
    }
  }

  // A grid that counts as unmodified must have no marked cell, so clearing the grid's flag visits
  // each cell. The cost grows with rows times columns.
  if (!m_bModified) {
    for (int row = 0; row < m_nRows; row++)
      for (int col = 0; col < m_nCols; col++)
        SetItemState(row, col, GetItemState(row, col) & ~(UINT)GVIS_MODIFIED);
  }
}

BOOL CGridCtrl::GetModified(int nRow, int nCol) {
  // Uses the same split as SetModified: a position in row 0 or column 0 answers for the whole
  // grid.
  if (nRow <= 0 || nCol <= 0) return m_bModified;
  return (GetItemState(nRow, nCol) & GVIS_MODIFIED) ? TRUE : FALSE;
}
