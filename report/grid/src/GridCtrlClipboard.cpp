// CGridCtrl: the clipboard commands and drag and drop of cell texts (CF_TEXT, tab-separated).
#include <grid/GridCtrl.h>

#include <base/GlobalMemory.h>
#include <gdi/Gdi.h>
#include <controls/CImageList.h>
#include <controls/ControlDefs.h>
#include <controls/OleDataTransfer.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The fields of one pasted line: split at tabs, commas and line feeds, empty fields skipped.
std::vector<CString> SplitFields(const std::string& line) {
  std::vector<CString> fields;
  size_t start = 0;
  // Ends because start goes one past the size after the last field. "ab\tc" gives "ab" (start 0,
  // end 2), then "c" (start 3, end 4), and start 5 stops the loop.
  while (start <= line.size()) {
    size_t end = line.find_first_of("\t,\n", start);
    if (end == std::string::npos) end = line.size();
    if (end > start) fields.emplace_back(line.substr(start, end - start).c_str());
    start = end + 1;
  }
  return fields;
}

}  // namespace

// Builds a tab-separated block from the selection's bounding range, one line per shown row. The
// caller receives a new data source: the clipboard commands pass it on to SetClipboard,
// OnBeginDrag deletes it itself. Returns null when the selection gives no valid range.
COleDataSource* CGridCtrl::CopyTextFromGrid() {
  const CCellRange range = GetSelectedCellRange();
  if (!IsValid(range)) return nullptr;

  CSharedFile file(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, 4096);
  for (int row = range.GetMinRow(); row <= range.GetMaxRow(); row++) {
    // Hidden rows, and hidden columns below, add neither text nor separators, so only what the
    // user can see is copied.
    if (GetRowHeight(row) == 0) continue;
    for (int col = range.GetMinCol(); col <= range.GetMaxCol(); col++) {
      if (GetColumnWidth(col) == 0) continue;
      CGridCellBase* pCell = GetCell(row, col);
      // The range is a bounding box and may hold unselected cells. Those add no text but still get
      // their tab, so the texts after them keep their column position.
      if (pCell && (pCell->GetState() & GVIS_SELECTED)) {
        const CString text = GetItemText(row, col);
        file.Write(text.GetString(), (UINT)text.GetLength());
      }
      if (col != range.GetMaxCol()) file.Write("\t", 1);
    }
    if (row != range.GetMaxRow()) file.Write("\n", 1);
  }
  file.Write("", 1);

  COleDataSource* pSource = new COleDataSource;
  // Detach gives the memory block to the data source; file no longer owns it and must not be
  // written to afterwards.
  pSource->CacheGlobalData(CF_TEXT, file.Detach());
  return pSource;
}

void CGridCtrl::CutSelectedText() {
  if (!IsEditable()) return;
  POSITION pos = m_SelectedCellMap.GetStartPosition();
  // The cells are collected before any is changed: the parent's handlers run during the second
  // loop and may alter the selection, which would upset a walk still going on over the map.
  std::vector<CCellID> cells;
  while (pos) {
    DWORD key = 0;
    CCellID cell;
    m_SelectedCellMap.GetNextAssoc(pos, key, cell);
    cells.push_back(cell);
  }
  for (const CCellID& cell : cells) {
    CGridCellBase* pCell = GetCell(cell.row, cell.col);
    // Hidden cells keep their text because CopyTextFromGrid left them out; clearing them would
    // lose text that is not in the copy.
    if (!pCell || !IsCellEditable(cell) || GetRowHeight(cell.row) == 0 || GetColumnWidth(cell.col) == 0)
      continue;
    // The begin and end notifications bracket each change as if the user had edited the cell. The
    // parent's answer is not looked at, so it cannot refuse the change.
    SendMessageToParent(cell.row, cell.col, (int)LVN_BEGINLABELEDIT);
    pCell->SetText("");
    SetModified(TRUE, cell.row, cell.col);
    SendMessageToParent(cell.row, cell.col, (int)LVN_ENDLABELEDIT);
  }
  if (GetSafeHwnd()) Invalidate();
}

// Writes the text with its first field at `cell`, going right for each field and down for each
// line. FALSE means nothing was tried: bad or read-only start cell, no CF_TEXT, no memory block.
// TRUE does not promise that a cell was changed.
BOOL CGridCtrl::PasteTextToGrid(CCellID cell, COleDataObject* pDataObject) {
  if (!IsValid(cell) || !IsCellEditable(cell) || !pDataObject || !pDataObject->IsDataAvailable(CF_TEXT))
    return FALSE;
  // The block belongs to this method from here on, so it is freed below once its text has been
  // copied out.
  HGLOBAL hmem = pDataObject->GetGlobalData(CF_TEXT);
  if (!hmem) return FALSE;
  const char* p = (const char*)GlobalLock(hmem);
  // The block need not end in a NUL: read no further than its size.
  const std::string text = p ? std::string(p, strnlen(p, GlobalSize(hmem))) : std::string();
  GlobalUnlock(hmem);
  GlobalFree(hmem);

  // Row offset from the start cell, not a plain line count: hidden rows that are stepped over are
  // added to it too.
  int nLine = 0;
  size_t start = 0;
  // A line feed at the very end starts no further line: for "A\n" start becomes 2, the size of the
  // text, and the loop stops.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const bool bLast = end == std::string::npos;
    if (bLast) end = text.size();
    std::string line = text.substr(start, end - start);
    // An empty line clears one cell.
    if (line.empty() && !bLast) line = " ";
    start = end + 1;

    int row = cell.row + nLine;
    // With start row 2 and row 3 hidden, the second line moves on to row 4 and nLine becomes 2, so
    // the third line goes to row 5 and not to row 4 again.
    while (row < m_nRows && GetRowHeight(row) == 0) {
      row++;
      nLine++;
    }
    int nField = 0;
    for (const CString& field : SplitFields(line)) {
      int col = cell.col + nField;
      while (col < m_nCols && GetColumnWidth(col) == 0) {
        col++;
        nField++;
      }
      // Every cell written is checked: a read-only cell further along keeps its text.
      if (IsValid(row, col) && IsCellEditable(row, col)) {
        CString value = field;
        // Trimming also removes the carriage return left by CR LF line ends, and turns the " " put
        // in for an empty line into an empty text, which clears the cell.
        value.Trim();
        SendMessageToParent(row, col, (int)LVN_BEGINLABELEDIT);
        SetItemText(row, col, value);
        SetModified(TRUE, row, col);
        SendMessageToParent(row, col, (int)LVN_ENDLABELEDIT);
        // Pasted cells leave the selection. In a move within the grid the drop comes before
        // CutSelectedText, which would otherwise empty cells just filled where source and target
        // overlap.
        SetItemState(row, col, GetItemState(row, col) & ~GVIS_SELECTED);
      }
      // Counts fields that were not written as well, so a read-only cell uses up its field and the
      // next one still lands in its own column.
      nField++;
    }
    nLine++;
  }
  if (GetSafeHwnd()) Invalidate();
  return TRUE;
}

void CGridCtrl::OnEditCopy() {
  if (COleDataSource* pSource = CopyTextFromGrid()) pSource->SetClipboard();
}

void CGridCtrl::OnEditCut() {
  if (!IsEditable()) return;
  COleDataSource* pSource = CopyTextFromGrid();
  if (!pSource) return;
  // The copy must be made before the cells are cleared, and without a data source nothing is
  // cleared.
  pSource->SetClipboard();
  CutSelectedText();
}

void CGridCtrl::OnEditPaste() {
  if (!IsEditable()) return;
  CCellID cell = GetFocusCell();
  // Without a focus cell the paste starts at the first cell shown. In a grid of headings alone
  // that cell lies outside the grid too, hence the second test.
  if (!IsValid(cell)) cell = GetTopleftNonFixedCell();
  if (!IsValid(cell)) return;
  COleDataObject data;
  if (data.AttachClipboard()) PasteTextToGrid(cell, &data);
}

void CGridCtrl::OnEditSelectAll() { SelectAllCells(); }

BOOL CGridCtrl::OnCommand(WPARAM wParam, LPARAM lParam) {
  switch (LOWORD(wParam)) {
    case ID_EDIT_CUT:
      OnEditCut();
      return TRUE;
    case ID_EDIT_COPY:
      OnEditCopy();
      return TRUE;
    case ID_EDIT_PASTE:
      OnEditPaste();
      return TRUE;
    case ID_EDIT_SELECT_ALL:
      OnEditSelectAll();
      return TRUE;
    default:
      return CWnd::OnCommand(wParam, lParam);
  }
}

BOOL CGridCtrl::CanEditCopy() const {
  const CCellRange range = GetSelectedCellRange();
  return IsValid(range) && GetSelectedCount() > 0;
}

BOOL CGridCtrl::CanEditCut() const { return IsEditable() && CanEditCopy(); }

BOOL CGridCtrl::CanEditPaste() const {
  const CCellID cell = GetFocusCell();
  // Asks for the format only; the clipboard need not be opened for this.
  return IsValid(cell) && IsCellEditable(cell) && ::IsClipboardFormatAvailable(CF_TEXT);
}

// ---- drag and drop ----

void CGridCtrl::OnBeginDrag() {
  if (!m_bAllowDragAndDrop) return;
  COleDataSource* pSource = CopyTextFromGrid();
  if (!pSource) return;
  const CCellRange range = GetSelectedCellRange();
  SendMessageToParent(range.GetMinRow(), range.GetMinCol(), (int)LVN_BEGINDRAG);
  m_MouseMode = MOUSE_DRAGGING;
  // Returns only when the drag is over. A drop on this same grid runs OnDrop inside this call, so
  // the paste is done before the source cells are cut.
  const DROPEFFECT effect = pSource->DoDragDrop(DROPEFFECT_COPY | DROPEFFECT_MOVE);
  if (effect & DROPEFFECT_MOVE) CutSelectedText();
  delete pSource;
}

DROPEFFECT CGridCtrl::OnDragEnter(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) {
  if (!m_bAllowDragAndDrop || !pDataObject || !pDataObject->IsDataAvailable(CF_TEXT)) return DROPEFFECT_NONE;
  // Shared by the drag handlers: it is the highlighted cell and also where OnDrop pastes. FALSE
  // keeps headings from being targets.
  m_idDragOverCell = GetCellFromPt(point, FALSE);
  if (!IsValid(m_idDragOverCell) || !IsCellEditable(m_idDragOverCell)) return DROPEFFECT_NONE;
  SetItemState(m_idDragOverCell.row, m_idDragOverCell.col,
               GetItemState(m_idDragOverCell.row, m_idDragOverCell.col) | GVIS_DROPHILITED);
  RedrawCell(m_idDragOverCell);
  return (dwKeyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

DROPEFFECT CGridCtrl::OnDragOver(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point) {
  if (!m_bAllowDragAndDrop || !IsEditable() || !pDataObject || !pDataObject->IsDataAvailable(CF_TEXT))
    return DROPEFFECT_NONE;
  const CCellID cell = GetCellFromPt(point, FALSE);
  if (!IsValid(cell)) {
    // Must come before the reset, as it finds the highlighted cell through m_idDragOverCell.
    OnDragLeave();
    m_idDragOverCell = CCellID(-1, -1);
    return DROPEFFECT_NONE;
  }
  if (!IsCellEditable(cell)) return DROPEFFECT_NONE;
  // Drag-over calls repeat while the mouse rests, so the highlight is moved and redrawn only when
  // the cell changes.
  if (cell != m_idDragOverCell) {
    if (IsValid(m_idDragOverCell)) {
      SetItemState(m_idDragOverCell.row, m_idDragOverCell.col,
                   GetItemState(m_idDragOverCell.row, m_idDragOverCell.col) & ~GVIS_DROPHILITED);
      RedrawCell(m_idDragOverCell);
    }
    m_idDragOverCell = cell;
    SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) | GVIS_DROPHILITED);
    RedrawCell(cell);
  }
  return (dwKeyState & MK_CONTROL) ? DROPEFFECT_COPY : DROPEFFECT_MOVE;
}

// Removes the highlight but leaves m_idDragOverCell set; OnDrop calls this first and then pastes
// into that cell.
void CGridCtrl::OnDragLeave() {
  if (!IsValid(m_idDragOverCell)) return;
  SetItemState(m_idDragOverCell.row, m_idDragOverCell.col,
               GetItemState(m_idDragOverCell.row, m_idDragOverCell.col) & ~GVIS_DROPHILITED);
  RedrawCell(m_idDragOverCell);
}

// Copy and move are handled alike here, since clearing the source cells is the drag source's task.
BOOL CGridCtrl::OnDrop(COleDataObject* pDataObject, DROPEFFECT /*dropEffect*/, CPoint /*point*/) {
  if (!m_bAllowDragAndDrop || !IsCellEditable(m_idDragOverCell)) return FALSE;
  m_MouseMode = MOUSE_NOTHING;
  OnDragLeave();
  return PasteTextToGrid(m_idDragOverCell, pDataObject);
}

// Draws the focus cell into a one-image list that the caller must delete. Returns null without a
// window, or when the cell has no place on screen or no size.
CImageList* CGridCtrl::CreateDragImage(CPoint* pHotSpot) {
  if (!GetSafeHwnd()) return nullptr;
  CDC* pDC = GetDC();
  if (!pDC) return nullptr;
  CRect rect;
  CGridCellBase* pCell = GetCell(m_idCurrentCell.row, m_idCurrentCell.col);
  // The rectangle itself is not used; the call fails for a cell scrolled off to the left or above.
  if (!pCell || !GetCellRect(m_idCurrentCell, &rect)) {
    ReleaseDC(pDC);
    return nullptr;
  }
  const int w = GetColumnWidth(m_idCurrentCell.col) - 1, h = GetRowHeight(m_idCurrentCell.row) - 1;
  CImageList* pList = new CImageList;
  if (w <= 0 || h <= 0 || !pList->Create(w, h, ILC_MASK, 1, 1)) {
    delete pList;
    ReleaseDC(pDC);
    return nullptr;
  }
  CDC memDC;
  CBitmap bitmap;
  memDC.CreateCompatibleDC(pDC);
  bitmap.CreateCompatibleBitmap(pDC, w, h);
  CBitmap* pOld = memDC.SelectObject(&bitmap);
  // The same colour is the mask colour in Add below, so background pixels become transparent in
  // the image.
  memDC.FillSolidRect(0, 0, w, h, GetTextBkColor());
  pCell->Draw(&memDC, m_idCurrentCell.row, m_idCurrentCell.col, CRect(0, 0, w, h), FALSE);
  // The bitmap must be out of the DC before the image list can read it.
  memDC.SelectObject(pOld);
  pList->Add(&bitmap, GetTextBkColor());
  ReleaseDC(pDC);
  if (pHotSpot) *pHotSpot = CPoint(w, h);
  return pList;
}
