// CMyGridCtrl, the table item of a report: a grid whose cells carry names, row types, formulas
// and colour rules, loaded from and stored to its "GridData" XML text, and filled by the host
// through named-cell XML texts.
//
// The table never links the report canvas (the canvas links the table for its table kind). The
// few canvas services it uses (item-name check, message pump, colour text, Base64) reach it
// through CMyGridHost, which the canvas installs once with SetHost when it registers its kinds.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <grid/GridCtrl.h>

namespace folio {
class XML_PARSER;
}
class CPdfDC;
class CPrintInfo;

class CMyGridCtrl;

// Services of the report canvas the table needs; any pointer may be null.
struct CMyGridHost {
  // Empty when a name may be an attribute name of the host's text, else a message.
  // Null: every name is taken.
  CString (*pfnCheckItemName)(CString strName) = nullptr;
  // Dispatches pending window messages; null: nothing is dispatched.
  int (*pfnCheckMessageQueue)() = nullptr;
  // "#RRGGBB", "RRGGBB" or "(%d,%d,%d)" as a COLORREF. Null: colour texts give no colour.
  COLORREF (*pfnParseColor)(CString strText) = nullptr;
  // Standard Base64 with "=" padding. Null: fonts are neither written nor read.
  void (*pfnBase64Encode)(CString& strOut, const BYTE* pBits, int nLen) = nullptr;
  // Decodes into pOut, which must hold 3/4 of the text length; nLen gets the byte count.
  int (*pfnBase64Decode)(BYTE* pOut, int& nLen, const CString& strText) = nullptr;
};

// One formula record: the formula cell of a table and the cells its "[name]" references name.
class CCellCaclu {
 public:
  CCellCaclu(CMyGridCtrl* pGrid, CGridCellBase* pCell);

  // Resolves the references again: status 0 and the key text "(%d,%d)" per referenced cell in
  // order of first appearance; -1 (no references kept) when a name has no cell, -7 for an empty
  // formula, -8 without a cell, -9 without a table. Returns the status.
  int ParseFormula();
  // Resolves, then puts the result into the formula cell with its result format ("%f" when
  // the format is not one for a single double); an expression error gives the empty text.
  // FALSE when the formula could not be resolved.
  BOOL Caclu();

  CMyGridCtrl* m_pGrid;
  CGridCellBase* m_pCell;
  // The referenced cells and the names they were found by, in order of first appearance.
  CTypedPtrArray<CPtrArray, CGridCellBase*> m_arrCells;
  CStringArray m_arrNames;
  CString m_strKey;
  int m_nStatus;
};

class CMyGridCtrl : public CGridCtrl {
 public:
  // One colour rule: the cell text it matches and its colours (-1 = none).
  struct CTCColor {
    CString m_strKey;
    COLORREF m_crText = (COLORREF)-1;
    COLORREF m_crBack = (COLORREF)-1;
  };

  // Loading refuses tables larger than this many cells: a hostile count must not exhaust memory
  // or time (a million cells took seconds to make and free; report tables hold far fewer).
  static constexpr long long kMaxCells = 100000;
  // Whether a table of that many rows and columns (fixed ones included) can be loaded again.
  static bool FitsLoadLimit(long long nRows, long long nCols) {
    if (nRows < 0) nRows = 0;
    if (nCols < 0) nCols = 0;
    return nRows <= kMaxCells && nCols <= kMaxCells && nRows * nCols <= kMaxCells;
  }

  // A grid of 0 rows and 0 columns. Make it with new when it gets a window: it deletes itself
  // once the window is destroyed.
  CMyGridCtrl();
  // Removes the formula records and colour rules.
  ~CMyGridCtrl() override;

  // Installs the canvas services for every table (see CMyGridHost).
  static void SetHost(const CMyGridHost& host);
  static const CMyGridHost& GetHost();

  // ---- settings ----
  // Design mode: title tips off; outside it: on, and edits recompute formulas.
  void SetDesign(BOOL bDesign);
  BOOL GetDesign() const { return m_bDesign; }
  void SetStyleDir(CString strDir) { m_strStyleDir = strDir; }
  void SetBindField(CString strField) { m_strBindField = strField; }
  const CString& GetStyleDir() const { return m_strStyleDir; }
  const CString& GetBindField() const { return m_strBindField; }
  // The grid's print character size.
  void SetPrintCharSize(CSize size) { m_CharSize = size; }
  CSize GetPrintCharSize() const { return m_CharSize; }
  // The font for the grid and every cell; recomputes the default cell sizes. NULL is ignored.
  void SetFont(const LOGFONT* plf);

  // ---- GridData ----
  // The whole table (layout, cells, names, formulas, colour rules) as GridData XML.
  CString GetGridData();
  // Loads GridData into freshly made cells; the summed row heights go to *pHeight when given.
  // FALSE (formula records removed, grid otherwise unchanged) for an empty or unparsable text or
  // a root without a "T" child.
  BOOL SetGridData(CString strData, int* pHeight = nullptr);

  // ---- named-cell texts ----
  // Texts of the named cells outside the Body block as attributes name=text (names lower-cased
  // when bLower), then the Body block as "I" children. Without a document: the XML text of a new
  // one with root "F"; with one: the attributes go to its current element and the result is a
  // summary "name:text\r\n" per cell written.
  CString GetTextByName(folio::XML_PARSER* pXml, BOOL bLower);
  // Parses strXml (empty: an empty document) and fills the table; FALSE when it does not parse.
  BOOL SetTextByName(CString strXml, BOOL bLower);
  // Fills the named cells from the root (or its "F" child) and the Body block from the root's
  // "I" children; a missing attribute gives the cell's default text. FALSE for NULL.
  BOOL SetTextByName(folio::XML_PARSER* pXml, BOOL bLower);
  // The Body block as "I" children of the root, one per Body row, one attribute per named
  // column of the first Body row. FALSE when the first Body row is missing.
  BOOL GetBodyRowText(folio::XML_PARSER* pXml, BOOL bLower);
  // Sizes the Body block to the root's "I" children and fills its rows from them.
  BOOL SetBodyRowText(folio::XML_PARSER* pXml, BOOL bLower);
  // Number of Body rows; the first one's index (-1 without any) through pFirst.
  int GetBodyRowCount(int* pFirst = nullptr) const;
  // Grows (copies of the first Body row without names) or shrinks (never the first Body row)
  // the Body block to n rows. FALSE for n <= 0 or a table without a Body row.
  BOOL SetBodyRowCount(int n);

  // ---- texts by position ----
  // Root "TB", an "R" per row, a "C" per column holding the cell's text.
  CString GetTextByCell();
  // FALSE when the text does not parse.
  BOOL SetTextByCell(CString strXml);
  BOOL SetTextByCell(folio::XML_PARSER* pXml);

  // The first cell (row-major) whose non-empty name equals strName exactly; NULL for an empty
  // name or no match. Its position through the pointers that are given.
  CGridCellBase* GetCellByName(CString strName, int* pRow = nullptr, int* pCol = nullptr) const;
  CString GetHTML() { return CString(); }

  // ---- formulas ----
  // Registers a formula record for a cell with a non-empty formula.
  void AddCellCaclu(CGridCellBase* pCell);
  void RemoveAllCaclu();
  // Resolves every formula record.
  void DoParseFormula();
  // Recomputes the formulas that depend on the cell, and in turn those that depend on their
  // results (each pass over the records in registration order, at most one pass per record).
  void DoCaclu(int nRow, int nCol);
  int GetCacluCount() const { return (int)m_arrCaclu.GetSize(); }
  CCellCaclu* GetCaclu(int i) const { return m_arrCaclu[i]; }

  // ---- colour rules and markup ----
  void RemoveTCColor();
  // Rebuilds the rules from the "key:text colour[,back colour];..." rule text.
  void DoParseTCColor();
  void SetTCColorText(CString strText) {
    m_strTCColor = strText;
    DoParseTCColor();
  }
  const CString& GetTCColorText() const { return m_strTCColor; }
  int GetTCColorCount() const { return (int)m_arrTCColor.GetSize(); }
  // Finds "[" key "=" value "]" in strText: the whole markup and the value. FALSE when absent.
  static BOOL FindKey(const CString& strText, const CString& strKey, CString& strMarkup, CString& strValue);
  // Takes "[BG=c]" and "[TC=c]" out of strText into the rule's colours (-1 when absent).
  // TRUE when either was found.
  BOOL FindTCColor(CString& strText, CTCColor& color);
  // The first rule whose key equals strKey exactly.
  BOOL GetTCColor(const CString& strKey, CTCColor& color) const;
  // Undoes colours set by rules before, then applies pColor, or without one the rule matching
  // the cell's whole text. FALSE for NULL or when nothing applies.
  BOOL ChangeCellColor(CGridCellBase* pCell, const CTCColor* pColor);

  // Resizes the window to its client width and nHeight (all rows when 0), on top of its siblings.
  void SetGridPosition(int nHeight);

  // ---- printing (MyGridCtrlPrint.cpp) ----
  // Prints the rows and columns that fit whole into rect of the DC (grid pixels in the DC's
  // logical units), fixed columns first. Nothing without a DC or print info.
  void PrintReport(CDC* pDC, CPrintInfo* pInfo, CRect rect);
  // Prints the table into rect of the current PDF page (page units; fScale maps grid pixels to
  // them). Nothing without a PDF context.
  void PrintPDF(CPdfDC* pPdf, CRect rect, float fScale);
  // Prints the fixed columns into rect of the PDF page; returns how many there are.
  virtual int PrintRowButtonsPDF(CPdfDC* pPdf, CRect rect, float fScale);

  // ---- dictionary menu (MyGridCtrlEdit.cpp) ----
  // First and last command of the dictionary menu: entry i has the command kDictFirst + i.
  static const UINT kDictFirst = 2000, kDictLast = 2200;
  // Fills the menu texts for the focus cell from "items.xml" of the style folder: the texts of
  // the cell's element under the bound field's element, else those of its "Common" element.
  // Returns the number of texts; 0 (texts empty) when the cell offers no menu.
  int LoadDictItems();
  // A dictionary entry was chosen (its command id): its text goes into the focus cell. The menu
  // texts are emptied in every case.
  void OnDictItem(UINT nID);

  // Design-mode drag state (used by the table's mouse handling).
  int m_nMoveX = -1, m_nMoveY = -1;
  int m_nPressLeft = 0, m_nPressTop = 0;
  CStringArray m_arrMenuText;

 protected:
  // The grid's own handling, then outside design mode the formulas and colour rules.
  void OnEndEditCell(int nRow, int nCol, CString str) override;

  // Mouse, focus and moves (MyGridCtrlEdit.cpp): notifications to the canvas, the design-mode
  // drag, the structure editing of a design-mode right double click, the dictionary menu.
  void OnSize(UINT nType, int cx, int cy) override;
  void OnSetFocus(CWnd* pOldWnd) override;
  void OnKillFocus(CWnd* pNewWnd) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  void OnRButtonDown(UINT nFlags, CPoint point) override;
  void OnRButtonUp(UINT nFlags, CPoint point) override;
  void OnRButtonDblClk(UINT nFlags, CPoint point) override;
  void OnMove(int x, int y) override;
  void OnMoving(UINT nSide, LPRECT lpRect) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // The table deletes itself once its window is gone.
  void PostNcDestroy() override;

 private:
  BOOL IsBodyRow(int nRow) const;
  // Ends an edit of the cell and handles pending messages before its text is set by the host.
  void EndCellEditing(CGridCellBase* pCell);
  // Takes markup out of strValue, sets the text and applies the colours.
  void SetHostText(CGridCellBase* pCell, CString strValue);
  // Base64 of a LOGFONT; empty without the host's encoder.
  static CString FontText(const LOGFONT* plf);
  // TRUE and the first 60 bytes when strText decodes to at least a LOGFONT.
  static BOOL DecodeFont(const CString& strText, LOGFONT& lf);
  static COLORREF ReadColor(CString strText);
  // Sends msg to the owner, else the parent.
  LRESULT NotifyCanvas(UINT msg, WPARAM wParam, LPARAM lParam);
  // The right double click of design mode: split, insert/delete a row or column, or merge.
  // TRUE when cells were merged.
  BOOL EditStructure();
  // Merges the selected range after confirmation; FALSE when nothing was merged.
  BOOL MergeSelection();
  // Grid lines of a printed cell rectangle, into a DC or a PDF page; pbFirst: row buttons, whose
  // top line is drawn above the first cell printed only.
  template <class Out>
  void PrintLines(Out* pOut, const CRect& rc, int nRow, int nCol, BOOL* pbFirst);
  // Prints an existing cell at rcCell of the PDF page and its lines (PrintLines).
  void PrintCellLinesPDF(CPdfDC* pPdf, int nRow, int nCol, const CRect& rcCell, const CRect& rcItem,
                         float fScale, BOOL* pbFirst);

  CTypedPtrArray<CPtrArray, CCellCaclu*> m_arrCaclu;
  CArray<CTCColor> m_arrTCColor;
  CString m_strTCColor;
  BOOL m_bDesign = FALSE;
  CString m_strStyleDir;
  CString m_strBindField;
};
