// CGridCtrl, the grid control: a child window of class "MFCGridCtrl" holding a rectangular table
// of cells, with fixed rows at the top and fixed columns at the left for headings, one height per
// row and one width per column (pixels; 0 hides the row or column), and one cell object per
// position. Rows, columns and cells exist from construction on, before any window.
//
// Row and column indexes start at 0. Every operation refuses positions outside the grid with the
// result named on it; only SetFixedRowCount, SetFixedColumnCount, InsertRow and InsertColumn ever
// enlarge the grid by themselves.
#pragma once

#include <base/Array.h>
#include <base/Map.h>
#include <base/Object.h>
#include <gdi/CFont.h>
#include <grid/CellRange.h>
#include <grid/GridCell.h>
#include <grid/GridDropTarget.h>
#include <grid/GridTitleTip.h>
#include <ui/CCmdUI.h>
#include <ui/CWnd.h>

class CImageList;
class CPrintInfo;

// Grid-lines modes (SetGridLines).
#define GVL_NONE 0
#define GVL_HORZ 1
#define GVL_VERT 2
#define GVL_BOTH 3

// Mouse modes: what a mouse gesture is doing.
#define MOUSE_NOTHING 0
#define MOUSE_SELECT_ALL 1
#define MOUSE_SELECT_COL 2
#define MOUSE_SELECT_ROW 3
#define MOUSE_SELECT_CELLS 4
#define MOUSE_OVER_ROW_DIVIDE 6
#define MOUSE_SIZING_ROW 7
#define MOUSE_OVER_COL_DIVIDE 8
#define MOUSE_SIZING_COL 9
#define MOUSE_PREPARE_EDIT 10
#define MOUSE_PREPARE_DRAG 11
#define MOUSE_DRAGGING 12

// GetNextItem: state bits a cell must have one of, and where to search.
#define GVNI_FOCUSED GVIS_FOCUSED
#define GVNI_SELECTED GVIS_SELECTED
#define GVNI_DROPHILITED GVIS_DROPHILITED
#define GVNI_READONLY GVIS_READONLY
#define GVNI_FIXED GVIS_FIXED
#define GVNI_MODIFIED GVIS_MODIFIED
#define GVNI_ABOVE 0x0100
#define GVNI_BELOW 0x0200
#define GVNI_TOLEFT 0x0400
#define GVNI_TORIGHT 0x0800
#define GVNI_AREA (GVNI_BELOW | GVNI_TORIGHT)
#define GVNI_ALL (GVNI_BELOW | GVNI_TORIGHT | GVNI_TOLEFT)

// The in-place editor's control id, and the auto-scroll timer's id.
#define IDC_INPLACE_CONTROL 8
#define GRID_AUTOSCROLL_TIMER 513

// The window class of every grid.
#define GRIDCTRL_CLASSNAME "MFCGridCtrl"

// One row: a cell pointer per column.
typedef CTypedPtrArray<CObArray, CGridCellBase*> GRID_ROW;

// Sent with every notification to the parent: the header, then the cell.
typedef struct _GV_NOTIFY {
  NMHDR hdr;
  int iRow;
  int iColumn;
} GV_NOTIFY, NM_GRIDVIEW;

// What the in-place editor sends its grid when an edit ends (LVN_ENDLABELEDIT from control
// IDC_INPLACE_CONTROL): the cell, its text, and in lParam the key that ended the edit.
typedef struct tagGV_DISPINFO {
  NMHDR hdr;
  GV_ITEM item;
} GV_DISPINFO;

// The window layer's CWnd is not a CObject; the grid is one too, for its run-time class and
// dynamic creation (RUNTIME_CLASS(CGridCtrl)->CreateObject(), then static_cast<CGridCtrl*>).
class CGridCtrl : public CWnd, public CObject {
  DECLARE_DYNCREATE(CGridCtrl)

 public:
  // Registers the window class, then sets the counts in this order: rows, columns, fixed rows,
  // fixed columns. Cells take the system's message font.
  CGridCtrl(int nRows = 0, int nCols = 0, int nFixedRows = 0, int nFixedCols = 0);
  // Deletes every cell and destroys the window.
  ~CGridCtrl() override;

  // ---- creation and window ----
  // TRUE when "MFCGridCtrl" is registered (registering it when needed).
  BOOL RegisterWindowClass();
  // Creates the window (no title), then resets every row height and column width to the current
  // default cell size. FALSE when the window cannot be made.
  BOOL Create(const RECT& rect, CWnd* pParentWnd, UINT nID,
              DWORD dwStyle = WS_CHILD | WS_BORDER | WS_TABSTOP | WS_VISIBLE);
  // Takes over an existing window; row heights and column widths are kept.
  BOOL SubclassWindow(HWND hWnd);

  // ---- rows, columns and cells ----
  int GetRowCount() const { return m_nRows; }
  int GetColumnCount() const { return m_nCols; }
  int GetFixedRowCount() const { return m_nFixedRows; }
  int GetFixedColumnCount() const { return m_nFixedCols; }
  // Cells of removed rows or columns are destroyed, new ones are made with the default cell
  // class and size; the fixed count is lowered with the count, and a focus that would fall
  // outside is cleared. FALSE for a negative count.
  BOOL SetRowCount(int nRows);
  BOOL SetColumnCount(int nCols);
  // Grows the grid first when it has fewer rows (columns); cells that become fixed or stop being
  // fixed get or lose GVIS_FIXED and their own colours. FALSE for a negative count.
  BOOL SetFixedRowCount(int nFixedRows);
  BOOL SetFixedColumnCount(int nFixedCols);

  // Inserts a column before nCol (appends for -1) with `heading` in row 0, nFormat in every row
  // and the heading's width; a grid without rows gets its first row. The new index, or -1.
  int InsertColumn(LPCTSTR strHeading, UINT nFormat, int nColumn = -1);
  // Inserts a row before nRow (appends for -1) with `heading` in column 0 and the heading's
  // height; new cells take the formats of the row above; a grid without columns gets its first
  // column. The new index, or -1.
  int InsertRow(LPCTSTR strHeading, int nRow = -1);
  // FALSE for an invalid index.
  BOOL DeleteColumn(int nColumn);
  BOOL DeleteRow(int nRow);
  // Deletes every row below the fixed rows; TRUE.
  BOOL DeleteNonFixedRows();
  // Deletes every cell, row and column; default sizes, colours and flags stay. TRUE.
  BOOL DeleteAllItems();

  // Replaces the cell by a new one of class pRuntimeClass (a CGridCellBase), copying the old cell
  // into it. FALSE for an invalid position or class.
  BOOL SetCellType(int nRow, int nCol, const CRuntimeClass* pRuntimeClass);
  // The class of cells made from now on; FALSE (nothing changed) unless it derives from CGridCellBase.
  BOOL SetDefaultCellType(const CRuntimeClass* pRuntimeClass);

  // The cell at a position; NULL outside the grid.
  CGridCellBase* GetCell(int nRow, int nCol) const;
  // The first cell named szName (rows, then columns, from 0; cells without a name never match);
  // its position goes where the pointers are not NULL. NULL for a NULL name or no match.
  CGridCellBase* GetCell(LPCTSTR szName, int* pRow, int* pCol) const;
  // The row object, NULL unless 0 <= nRow < row count.
  GRID_ROW* GetRowData(int nRow) const;

  BOOL IsValid(int nRow, int nCol) const;
  BOOL IsValid(const CCellID& cell) const;
  // All four values >= 0, inside the grid and each maximum >= its minimum.
  BOOL IsValid(const CCellRange& range) const;
  // In a fixed row or a fixed column.
  BOOL IsCellFixed(int nRow, int nCol) const;
  // (0, 0, rows - 1, columns - 1).
  CCellRange GetCellRange() const;

  // ---- per-cell access: an invalid position or a missing cell gives the value in brackets ----
  // The text setters, SetItemData, SetItemImage and SetItem mark the cell modified.
  BOOL SetItemText(int nRow, int nCol, LPCTSTR str);    // [FALSE]
  BOOL SetItemText(LPCTSTR szName, LPCTSTR str);        // by cell name [FALSE]
  CString GetItemText(int nRow, int nCol) const;        // [""]
  CString GetItemText(LPCTSTR szName) const;            // by cell name [""]
  BOOL SetItemData(int nRow, int nCol, LPARAM lParam);  // [FALSE]
  LPARAM GetItemData(int nRow, int nCol) const;         // [0]
  BOOL SetItemImage(int nRow, int nCol, int iImage);    // [FALSE]
  int GetItemImage(int nRow, int nCol) const;           // [-1]
  // Keeps the selected-cell map equal to the cells whose state has GVIS_SELECTED.
  BOOL SetItemState(int nRow, int nCol, UINT state);                    // [FALSE]
  UINT GetItemState(int nRow, int nCol) const;                          // [0]
  BOOL SetItemFormat(int nRow, int nCol, UINT nFormat);                 // DrawText flags [FALSE]
  UINT GetItemFormat(int nRow, int nCol) const;                         // [0]
  BOOL SetItemBkColour(int nRow, int nCol, COLORREF cr = CLR_DEFAULT);  // [FALSE]
  BOOL SetItemFgColour(int nRow, int nCol, COLORREF cr = CLR_DEFAULT);  // [FALSE]
  COLORREF GetItemBkColour(int nRow, int nCol) const;                   // [0]
  COLORREF GetItemFgColour(int nRow, int nCol) const;                   // [0]
  BOOL SetItemFont(int nRow, int nCol, const LOGFONT* lf);              // [FALSE]
  const LOGFONT* GetItemFont(int nRow, int nCol);                       // [the grid's LOGFONT]
  BOOL IsItemEditing(int nRow, int nCol);                               // [FALSE]
  // The cell's GetTextExtent of str (its own text when NULL), pixels [(0, 0)].
  CSize GetTextExtent(int nRow, int nCol, LPCTSTR str);
  CSize GetCellTextExtent(int nRow, int nCol) { return GetTextExtent(nRow, nCol, nullptr); }
  // Applies the fields pItem->mask selects: text, data, image, state, format, colours, font,
  // margin. FALSE for NULL or a position without a cell.
  BOOL SetItem(const GV_ITEM* pItem);
  // Fills the fields pItem->mask selects. FALSE for NULL or a position without a cell.
  BOOL GetItem(GV_ITEM* pItem);

  // ---- sizes (pixels) ----
  int GetRowHeight(int nRow) const;    // -1 for an invalid index
  int GetColumnWidth(int nCol) const;  // -1 for an invalid index
  // FALSE for an invalid index or a negative size; nothing is redrawn.
  BOOL SetRowHeight(int row, int height);
  BOOL SetColumnWidth(int col, int width);
  int GetFixedRowHeight() const;    // sum over the fixed rows
  int GetFixedColumnWidth() const;  // sum over the fixed columns
  long GetVirtualWidth() const;     // sum over all columns
  long GetVirtualHeight() const;    // sum over all rows

  // ---- modified flags ----
  // Any call ends the shown sort order. nRow or nCol <= 0 addresses the grid as a whole;
  // otherwise the cell's GVIS_MODIFIED bit (TRUE also marks the grid). Once the grid is
  // unmodified, no cell stays marked.
  void SetModified(BOOL bModified = TRUE, int nRow = -1, int nCol = -1);
  BOOL GetModified(int nRow = -1, int nCol = -1);

  // ---- focus and selection ----
  // Moves the focus (into the non-fixed cells), sets and clears GVIS_FOCUSED and tells the parent
  // (LVN_ITEMCHANGING for the cell left, LVN_ITEMCHANGED for the new one). The previous focus.
  CCellID SetFocusCell(CCellID cell);
  CCellID SetFocusCell(int nRow, int nCol);
  CCellID GetFocusCell() const { return m_idCurrentCell; }
  // Selects the cells of the range (values in the fixed part are raised into the non-fixed part)
  // and deselects the others; (-1, -1, -1, -1) clears the selection.
  void SetSelectedRange(const CCellRange& Range, BOOL bForceRepaint = FALSE);
  void SetSelectedRange(int nMinRow, int nMinCol, int nMaxRow, int nMaxCol, BOOL bForceRepaint = FALSE);
  int GetSelectedCount() const { return (int)m_SelectedCellMap.GetCount(); }
  // Whether the key (column << 16) | (row & 0xFFFF) is in the selected-cell map.
  static DWORD SelectionKey(int nRow, int nCol) { return ((DWORD)nCol << 16) | ((DWORD)nRow & 0xFFFF); }
  BOOL IsCellInSelectionMap(int nRow, int nCol) const;

  // Selection state: whether the cell carries GVIS_SELECTED in a selectable grid; whether the
  // grid is editable and the cell lacks GVIS_READONLY (fixed cells pass).
  BOOL IsCellSelected(int nRow, int nCol) const;
  BOOL IsCellSelected(const CCellID& cell) const { return IsCellSelected(cell.row, cell.col); }
  BOOL IsCellEditable(int nRow, int nCol) const;
  BOOL IsCellEditable(const CCellID& cell) const { return IsCellEditable(cell.row, cell.col); }
  // The bounding box of the selected cells; (row count, column count, -1, -1) when none is.
  CCellRange GetSelectedCellRange() const;
  // Scrolls line by line until the cell comes into view (the grid keeps no scroll range, so the
  // view stays where it is).
  void EnsureVisible(int nRow, int nCol);
  void EnsureVisible(const CCellID& cell) { EnsureVisible(cell.row, cell.col); }

  // ---- geometry: client pixels; a cell rectangle includes its right and bottom pixel ----
  // Top-left corner of a cell; FALSE outside the grid or for a cell scrolled out of view.
  BOOL GetCellOrigin(int nRow, int nCol, LPPOINT p);
  BOOL GetCellOrigin(const CCellID& cell, LPPOINT p) { return GetCellOrigin(cell.row, cell.col, p); }
  // (x, y, x + width - 1, y + height - 1); FALSE as GetCellOrigin.
  BOOL GetCellRect(int nRow, int nCol, LPRECT pRect);
  BOOL GetCellRect(const CCellID& cell, LPRECT pRect) { return GetCellRect(cell.row, cell.col, pRect); }
  // The rectangle of nRowSpan rows by nColSpan columns from the cell; (0, 0, 0, 0) and TRUE when
  // a span is 0 or less.
  BOOL GetCellRectSpan(int nRow, int nCol, int nRowSpan, int nColSpan, LPRECT pRect);
  // The cell rectangle less the cell's image; FALSE without a cell.
  BOOL GetTextRect(int nRow, int nCol, LPRECT pRect);
  BOOL GetTextRect(const CCellID& cell, LPRECT pRect) { return GetTextRect(cell.row, cell.col, pRect); }
  BOOL IsCellVisible(int nRow, int nCol);
  BOOL IsCellVisible(const CCellID& cell) { return IsCellVisible(cell.row, cell.col); }

  // ---- painting ----
  // Paints the background, the grid lines and every cell meeting the clip box.
  virtual void OnDraw(CDC* pDC);
  // Draws one cell now (a covered cell: its anchor) with its grid lines; a DC of the window when
  // pDC is NULL. FALSE while painting is off or for a cell out of view.
  BOOL RedrawCell(int nRow, int nCol, CDC* pDC = nullptr);
  BOOL RedrawCell(const CCellID& cell, CDC* pDC = nullptr) { return RedrawCell(cell.row, cell.col, pDC); }
  BOOL RedrawRow(int row);
  BOOL RedrawColumn(int col);

  // ---- drawing state ----
  // Stores whether painting is allowed; going from not allowed to allowed invalidates the window.
  void SetRedraw(BOOL bAllowDraw, BOOL bResetScrollBars = FALSE);
  // Invalidates the whole client area when the window exists and painting is allowed.
  void Refresh();

  // ---- stored settings (no setter redraws but SetGridLines) ----
  void SetIsReadOnly(BOOL bReadOnly = TRUE) { m_bIsReadOnly = bReadOnly; }
  BOOL GetIsReadOnly() const { return m_bIsReadOnly; }
  void SetTextColor(COLORREF clr) { m_crTextColour = clr; }
  COLORREF GetTextColor() const { return m_crTextColour; }
  void SetTextBkColor(COLORREF clr) { m_crTextBkColour = clr; }
  COLORREF GetTextBkColor() const { return m_crTextBkColour; }
  void SetBkColor(COLORREF clr) { m_crBkColour = clr; }
  COLORREF GetBkColor() const { return m_crBkColour; }
  void SetFixedTextColor(COLORREF clr) { m_crFixedTextColour = clr; }
  COLORREF GetFixedTextColor() const { return m_crFixedTextColour; }
  void SetFixedBkColor(COLORREF clr) { m_crFixedBkColour = clr; }
  COLORREF GetFixedBkColor() const { return m_crFixedBkColour; }
  void SetGridColor(COLORREF clr) { m_crGridColour = clr; }
  COLORREF GetGridColor() const { return m_crGridColour; }
  void SetImageList(CImageList* pList) { m_pImageList = pList; }  // not owned
  CImageList* GetImageList() const { return m_pImageList; }
  // GVL_NONE, GVL_HORZ, GVL_VERT or GVL_BOTH; repaints the window when it exists.
  void SetGridLines(int nWhichLines = GVL_BOTH);
  int GetGridLines() const { return m_nGridLines; }
  void SetEditable(BOOL bEditable = TRUE) { m_bEditable = bEditable; }
  BOOL IsEditable() const { return m_bEditable; }
  void SetListMode(BOOL bEnableListMode = TRUE) { m_bListMode = bEnableListMode; }
  BOOL GetListMode() const { return m_bListMode; }
  void SetSingleRowSelection(BOOL bSing = TRUE) { m_bSingleRowSelection = bSing; }
  BOOL GetSingleRowSelection() const { return m_bSingleRowSelection; }
  // Clears the selection around storing the flag.
  void EnableSelection(BOOL bEnable = TRUE);
  BOOL IsSelectable() const { return m_bEnableSelection; }
  void EnableDragAndDrop(BOOL bAllow = TRUE) { m_bAllowDragAndDrop = bAllow; }
  BOOL GetDragAndDrop() const { return m_bAllowDragAndDrop; }
  void SetRowResize(BOOL bResize = TRUE) { m_bAllowRowResize = bResize; }
  BOOL GetRowResize() const { return m_bAllowRowResize; }
  void SetColumnResize(BOOL bResize = TRUE) { m_bAllowColumnResize = bResize; }
  BOOL GetColumnResize() const { return m_bAllowColumnResize; }
  void SetHeaderSort(BOOL bSortOnClick = TRUE) { m_bSortOnClick = bSortOnClick; }
  BOOL GetHeaderSort() const { return m_bSortOnClick; }
  void SetHandleTabKey(BOOL bHandleTab = TRUE) { m_bHandleTabKey = bHandleTab; }
  BOOL GetHandleTabKey() const { return m_bHandleTabKey; }
  void SetDoubleBuffering(BOOL bBuffer = TRUE) { m_bDoubleBuffer = bBuffer; }
  BOOL GetDoubleBuffering() const { return m_bDoubleBuffer; }
  void EnableTitleTips(BOOL bEnable = TRUE) { m_bTitleTips = bEnable; }
  BOOL GetTitleTips() const { return m_bTitleTips; }
  void EnableWysiwygPrinting(BOOL bEnable = TRUE) { m_bWysiwygPrinting = bEnable; }
  BOOL GetWysiwygPrinting() const { return m_bWysiwygPrinting; }
  void EnableHiddenColUnhide(BOOL bEnable = TRUE) { m_bHiddenColUnhide = bEnable; }
  void EnableHiddenRowUnhide(BOOL bEnable = TRUE) { m_bHiddenRowUnhide = bEnable; }
  void SetShadedPrintOut(BOOL bEnable = TRUE) { m_bShadedPrintOut = bEnable; }
  BOOL GetShadedPrintOut() const { return m_bShadedPrintOut; }
  // The column last sorted (-1 when the shown order is not a sort) and its direction.
  int GetSortColumn() const { return m_nSortColumn; }
  BOOL GetSortAscending() const { return m_bAscending; }
  // Default cell margin, height and width (pixels), set from the font by WM_SETFONT.
  void SetDefCellMargin(int nMargin) { m_nDefCellMargin = nMargin; }
  int GetDefCellMargin() const { return m_nDefCellMargin; }
  void SetDefCellHeight(int nHeight) { m_nDefCellHeight = nHeight; }
  int GetDefCellHeight() const { return m_nDefCellHeight; }
  void SetDefCellWidth(int nWidth) { m_nDefCellWidth = nWidth; }
  int GetDefCellWidth() const { return m_nDefCellWidth; }
  void SetTitleTipBackClr(COLORREF clr = CLR_DEFAULT) { m_crTTipBackClr = clr; }
  COLORREF GetTitleTipBackClr() const { return m_crTTipBackClr; }
  void SetTitleTipTextClr(COLORREF clr = CLR_DEFAULT) { m_crTTipTextClr = clr; }
  COLORREF GetTitleTipTextClr() const { return m_crTTipTextClr; }
  // Print margins in character units: header, footer, left, right, top, bottom, gap; a negative
  // value keeps that setting.
  void SetPrintMarginInfo(int nHeaderHeight, int nFooterHeight, int nLeftMargin, int nRightMargin,
                          int nTopMargin, int nBottomMargin, int nGap);
  // The grid's LOGFONT, copied into every cell made.
  const LOGFONT* GetGridLogFont() const { return &m_Logfont; }
  // Rows moved per wheel notch (-1: a page).
  int GetMouseScrollLines() const { return m_nRowsPerWheelNotch; }

  // Forwards a notification (WM_NOTIFY with an NM_GRIDVIEW) to the owner, else the parent; 0
  // without a window or a valid target.
  LRESULT SendMessageToParent(int nRow, int nCol, int nMessage);

  // ---- printing (GridCtrlPrint.cpp) ----
  // Prints the whole grid on the printer chosen in the print dialog; nothing when it is cancelled.
  void Print();
  // A host's print loop: lays out the pages (pInfo's maximum page), prints page pInfo->m_nCurPage,
  // frees the printer font. Nothing for NULL arguments.
  virtual void OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
  virtual void OnPrint(CDC* pDC, CPrintInfo* pInfo);
  virtual void OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
  void GetPrintMarginInfo(int& nHeaderHeight, int& nFooterHeight, int& nLeftMargin, int& nRightMargin,
                          int& nTopMargin, int& nBottomMargin, int& nGap) const;

  // ---- sorting (GridCtrlSort.cpp): rows move whole, fixed rows stay on top ----
  // Sorts the non-fixed rows by the texts of nCol (byte-wise by character); clears selection and
  // focus. FALSE for a column outside the grid or fewer than two rows.
  BOOL SortTextItems(int nCol, BOOL bAscending);
  // Sorts by the item data of nCol through pfnCompare(data1, data2, lParam) (< 0: before).
  BOOL SortItems(int(CALLBACK* pfnCompare)(LPARAM, LPARAM, LPARAM), int nCol, BOOL bAscending,
                 LPARAM data = 0);

  // ---- search (GridCtrlSort.cpp) ----
  // The next cell from `cell` whose state has one of the GVNI_ state bits of nFlags, in the
  // direction the GVNI_ direction bits give; (-1, -1) when none matches.
  CCellID GetNextItem(CCellID& cell, int nFlags) const;

  // ---- clipboard and drag and drop (GridCtrlClipboard.cpp) ----
  // The selected cells' texts as CF_TEXT (tab between cells, "\n" between rows, one NUL); the
  // caller owns the source. NULL without a valid selection.
  virtual COleDataSource* CopyTextFromGrid();
  // Empties every selected editable cell (an editable grid only).
  virtual void CutSelectedText();
  // Writes tab- or comma-separated text from cell on, one line per row; read-only cells are left
  // as they are. FALSE for an invalid or read-only cell or data without CF_TEXT.
  virtual BOOL PasteTextToGrid(CCellID cell, COleDataObject* pDataObject);
  virtual void OnEditCut();
  virtual void OnEditCopy();
  virtual void OnEditPaste();
  virtual void OnEditSelectAll();
  // Whether each command can run now: copy needs a selection, cut also an editable grid, paste an
  // editable focus cell and text on the clipboard, select all a selectable grid.
  BOOL CanEditCut() const;
  BOOL CanEditCopy() const;
  BOOL CanEditPaste() const;
  BOOL CanEditSelectAll() const { return m_bEnableSelection; }
  // Update handlers of ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE and ID_EDIT_SELECT_ALL.
  void OnUpdateEditCut(CCmdUI* pCmdUI) { pCmdUI->Enable(CanEditCut()); }
  void OnUpdateEditCopy(CCmdUI* pCmdUI) { pCmdUI->Enable(CanEditCopy()); }
  void OnUpdateEditPaste(CCmdUI* pCmdUI) { pCmdUI->Enable(CanEditPaste()); }
  void OnUpdateEditSelectAll(CCmdUI* pCmdUI) { pCmdUI->Enable(CanEditSelectAll()); }
  // The grid's drop target (called by CGridDropTarget).
  virtual DROPEFFECT OnDragEnter(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
  virtual DROPEFFECT OnDragOver(COleDataObject* pDataObject, DWORD dwKeyState, CPoint point);
  virtual void OnDragLeave();
  virtual BOOL OnDrop(COleDataObject* pDataObject, DROPEFFECT dropEffect, CPoint point);

  // ---- text files (GridCtrlFile.cpp) ----
  // Writes one line per row, cells separated by ","; a text holding a comma, a quote or a line
  // end is quoted ("" for a quote). FALSE when the file cannot be written (reported).
  BOOL Save(LPCTSTR filename);
  // Replaces the grid by the file's lines: the first gives the headings (row 0), every further
  // line one row. FALSE when the file cannot be read (reported; rows read so far stay).
  BOOL Load(LPCTSTR filename);

  // ---- sizing (GridCtrlSize.cpp) ----
  void AutoSizeColumns();
  void AutoSizeRows();
  // Every shown column and row sized to its contents (rows from the first non-fixed one when
  // bSkipFixedRows).
  void AutoSize(BOOL bSkipFixedRows = FALSE);
  // Spreads the difference to the client width (height) over the columns (rows).
  void ExpandColumnsToFit();
  void ExpandRowsToFit();
  void ExpandToFit();
  // Fills the client area with default-sized cells, one fixed row and column.
  void AutoFill();

 protected:
  // ---- cells (overridable) ----
  // A new cell of the default class for a position: the grid, its font, the format of the cell
  // above (rows after the first) and GVIS_FIXED in fixed rows and columns. NULL when the class
  // cannot make one.
  virtual CGridCellBase* CreateCell(int nRow, int nCol);
  // Clears the cell's state (removing it from the selection) and deletes it.
  virtual void DestroyCell(int nRow, int nCol);
  // Ends an edit of the focus cell.
  virtual void EndEditing();

  // ---- geometry and painting helpers ----
  // The first non-fixed cell shown (follows the scroll positions).
  CCellID GetTopleftNonFixedCell();
  // Non-fixed rows and columns meeting the client area; pRect gets (0, 0, right, bottom) of the
  // cells shown.
  CCellRange GetVisibleNonFixedCellRange(LPRECT pRect = nullptr);
  // As above, less a last row or column cut by the client edge.
  CCellRange GetUnobstructedNonFixedCellRange();
  // The cell under a client point, (-1, -1) for none; fixed cells only when allowed.
  CCellID GetCellFromPt(CPoint point, BOOL bAllowFixedCellCheck = TRUE);
  BOOL GetCellRangeRect(const CCellRange& cellRange, LPRECT lpRect);
  // Fills the fixed areas, the cell area and the rest of the clip box with their colours.
  void EraseBkgnd(CDC* pDC);
  BOOL InvalidateCellRect(const CCellID& cell);
  BOOL InvalidateCellRect(const CCellRange& cellRange);
  void OnPaint() override;

  // ---- selection by gesture ----
  void SelectAllCells();
  void SelectColumns(CCellID currentCell);
  void SelectRows(CCellID currentCell);
  void SelectCells(CCellID currentCell);
  // Extends the selection to the cell as the mouse mode says.
  void OnSelecting(const CCellID& currentCell);

  // ---- editing ----
  // Opens the cell's in-place editor (a covered cell: its anchor's) with the first character.
  virtual void OnEditCell(int nRow, int nCol, CPoint point, UINT nChar);
  // Stores an edited text (marking the cell modified when it changed) and tells the cell.
  virtual void OnEndEditCell(int nRow, int nCol, CString str);
  // The in-place editor's end of edit: stores, notifies and moves on by the ending key.
  void OnEndInPlaceEdit(NMHDR* pNMHDR, LRESULT* pResult);
  // Clicks on headings: select the column, the row or everything.
  virtual void OnFixedRowClick(CCellID& cell);
  virtual void OnFixedColumnClick(CCellID& cell);
  // Starts dragging the selected texts (drag and drop on); a move empties them afterwards.
  virtual void OnBeginDrag();
  // A picture of the focus cell for dragging (the caller owns it); NULL without one.
  virtual CImageList* CreateDragImage(CPoint* pHotSpot);

  // ---- sorting and printing parts ----
  BOOL SortTextItems(int nCol, BOOL bAscending, int low, int high);
  BOOL SortItems(int(CALLBACK* pfnCompare)(LPARAM, LPARAM, LPARAM), int nCol, BOOL bAscending, LPARAM data,
                 int low, int high);
  virtual void PrintHeader(CDC* pDC, CPrintInfo* pInfo);
  virtual void PrintFooter(CDC* pDC, CPrintInfo* pInfo);
  virtual void PrintColumnHeadings(CDC* pDC, CPrintInfo* pInfo);
  virtual void PrintRowButtons(CDC* pDC, CPrintInfo* pInfo);

  // Sizes a column to its widest cell (from the first non-fixed row when bSkipFixedRows), a row
  // to its highest cell; FALSE for an invalid or hidden one or without a DC (a row: also FALSE
  // when its height stayed).
  BOOL AutoSizeColumn(int nCol, BOOL bSkipFixedRows = FALSE);
  BOOL AutoSizeRow(int nRow);

  // ---- mouse helpers ----
  BOOL MouseOverRowResizeArea(CPoint& point);
  BOOL MouseOverColumnResizeArea(CPoint& point);
  // The point relative to the cell's origin; (0, 0) without one.
  CPoint GetPointClicked(int nRow, int nCol, const CPoint& point);

  // ---- input handlers ----
  UINT OnGetDlgCode() override;
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnLButtonDblClk(UINT nFlags, CPoint point) override;
  void OnRButtonUp(UINT nFlags, CPoint point) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnCaptureChanged(CWnd* pWnd) override;
  BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
  void OnHScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
  void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  // WM_COMMAND of ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE and ID_EDIT_SELECT_ALL.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

  // Stores the pointer (the previous cell is not deleted); FALSE outside the grid.
  BOOL SetCell(int nRow, int nCol, CGridCellBase* pCell);

  // Clears the previous selection, the selection and the focus.
  void ResetSelectedRange();

  // ---- scroll state: the grid keeps no scroll range and shows no scroll bars ----
  void ResetScrollBars();
  void EnableScrollBars(int nBar, BOOL bEnable = TRUE);
  int GetScrollPos32(int nBar, BOOL bGetTrackPos = FALSE);
  BOOL SetScrollPos32(int nBar, int nPos, BOOL bRedraw = TRUE);
  BOOL IsVisibleVScroll() const { return m_nBarState == 1 || m_nBarState == 3; }
  BOOL IsVisibleHScroll() const { return m_nBarState == 0 || m_nBarState == 3; }

  int SetMouseMode(int nMode) {
    int old = m_MouseMode;
    m_MouseMode = nMode;
    return old;
  }
  int GetMouseMode() const { return m_MouseMode; }

  // ---- window ----
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void PreSubclassWindow() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnSysColorChange() override;
  // Follows changed system colours and wheel settings; no message reaches it, derived classes call it.
  void OnSettingChange(UINT uFlags, LPCTSTR lpszSection) override;
  // WM_SETFONT: takes the font's LOGFONT for the grid and its cells and sets the default cell
  // size from it: margin = width of " ", height = tmHeight + tmExternalLeading + tmHeight / 4,
  // width = 2 * (margin + 6 * tmAveCharWidth). Existing sizes stay.
  LRESULT OnSetFont(WPARAM hFont, LPARAM lParam);
  // WM_GETFONT: the grid font, NULL before any was set.
  LRESULT OnGetFont(WPARAM wParam, LPARAM lParam);

  // Re-reads the colours still following the system ones.
  void TakeSystemColours();

  // ---- members, in the order of the class ----
  COLORREF m_crTextColour;
  COLORREF m_crTextBkColour;
  COLORREF m_crBkColour;
  COLORREF m_crFixedTextColour;
  COLORREF m_crFixedBkColour;
  COLORREF m_crGridColour;
  // The system colours the colours above were taken from.
  COLORREF m_crWindowText, m_crWindowColour, m_cr3DFace, m_crShadow;
  COLORREF m_crTTipBackClr, m_crTTipTextClr;
  int m_nGridLines;
  BOOL m_bEditable;
  BOOL m_bModified;
  BOOL m_bAllowDragAndDrop;
  BOOL m_bListMode;
  BOOL m_bSingleRowSelection;
  BOOL m_bAllowDraw;
  BOOL m_bEnableSelection;
  BOOL m_bSortOnClick;
  BOOL m_bHandleTabKey;
  BOOL m_bDoubleBuffer;
  BOOL m_bTitleTips;
  int m_nBarState;
  BOOL m_bWysiwygPrinting;
  BOOL m_bHiddenColUnhide, m_bHiddenRowUnhide;
  int m_nRows, m_nFixedRows, m_nCols, m_nFixedCols;
  CUIntArray m_arRowHeights, m_arColWidths;
  int m_nDefCellMargin, m_nDefCellWidth, m_nDefCellHeight;
  int m_nVScrollMax, m_nHScrollMax;
  LOGFONT m_Logfont;
  CFont m_PrinterFont;
  CFont m_Font;
  CImageList* m_pImageList;
  CTypedPtrArray<CObArray, GRID_ROW*> m_RowData;
  int m_MouseMode;
  BOOL m_bLMouseButtonDown;
  CPoint m_LeftClickDownPoint, m_LastMousePoint;
  CCellID m_LeftClickDownCell, m_SelectionStartCell, m_idCurrentCell;
  UINT_PTR m_nTimerID;
  int m_nTimerInterval;
  int m_nResizeCaptureRange;
  BOOL m_bAllowRowResize, m_bAllowColumnResize;
  int m_nRowsPerWheelNotch;
  CMap<DWORD, DWORD, CCellID, const CCellID&> m_SelectedCellMap, m_PrevSelectedCellMap;
  const CRuntimeClass* m_pRtcDefault;
  BOOL m_bMustUninitOLE;
  CCellID m_idDragOverCell;
  BOOL m_bAscending;
  int m_nSortColumn;
  BOOL m_bShadedPrintOut;
  int m_nHeaderHeight, m_nFooterHeight, m_nLeftMargin, m_nRightMargin, m_nTopMargin, m_nBottomMargin, m_nGap;
  BOOL m_bIsReadOnly;
  // Made with the window when title tips are on.
  CGridTitleTip m_TitleTip;
  // Registered with the window.
  CGridDropTarget m_DropTarget;
  // Print layout of the job under way (OnBeginPrinting).
  CSize m_CharSize, m_PaperSize, m_LogicalPageSize;
  int m_nPageHeight = 0, m_nPageWidth = 0, m_nPageMultiplier = 1;
  int m_nCurrPrintRow = 0, m_nCurrPrintCol = 0;

 private:
  // Inverts the line that shows where a sized column's (row's) edge would go.
  void InvertSizingLine(BOOL bColumn, CPoint point);
  // Redraws every cell of row `row` (col < 0) or of column `col` (row < 0) on one DC.
  BOOL RedrawLine(int row, int col);
  // One scroll code on the vertical (bVert) or horizontal axis.
  void ScrollAxis(BOOL bVert, UINT nSBCode);
  // Destroys the cells of one row and deletes its row object.
  void DestroyRow(int nRow);
  // Exchanges two rows whole (cells and heights).
  void SwapRows(int nRow1, int nRow2);
  // Prints rows [nFirstRow, nEndRow) by columns [nFirstCol, nEndCol) from (0, 0) on, up to the
  // page width (not for row buttons) and nMaxBottom, with the grid lines each part gets.
  enum class PrintLines { Body, Headings, RowButtons };
  void PrintCellBlock(CDC* pDC, int nFirstRow, int nEndRow, int nFirstCol, int nEndCol, int nMaxBottom,
                      PrintLines lines);
  // The text of the nearest window from the parent up that has one.
  CString GetAncestorText() const;
  // Gives GVIS_FIXED to (or takes it from) the cells of a block and resets their colours.
  void SetFixedState(int nMinRow, int nMaxRow, int nMinCol, int nMaxCol, BOOL bFixed);
};
