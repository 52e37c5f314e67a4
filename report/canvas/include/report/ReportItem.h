// The record of one report item (ItemType, CtrlFont, CReportItem): the single description of an
// item that the report files, the designer, printing and the hosts read and write. The field
// order is fixed; hosts read and change the public fields directly.
#pragma once

#include <base/CString.h>
#include <base/Geometry.h>

class CWnd;

// The kinds of item; the canvas keeps one list per value 0..10.
enum ItemType : int {
  itNone = 0,        // no item: the designer's select tool
  itLabel = 1,       // fixed text
  itEdit = 2,        // the text the report writer types
  itShape = 3,       // ellipse, rectangle, line or text
  itPicture = 4,     // report image
  itCombo = 5,       // combo box
  itButton = 6,      // check box, radio button or push button
  itPageNumber = 7,  // page number or print date text
  itImageNote = 8,   // text that belongs to a picture
  itImagePos = 9,    // picture window that marks positions
  itTable = 10,      // table
};

// Number of item kinds (and of group lists) the canvas keeps.
constexpr int kItemTypeCount = 11;

// True for the kinds whose window is a rich text window (1, 2, 7, 8).
inline bool IsTextItemType(int nType) {
  return nType == itLabel || nType == itEdit || nType == itPageNumber || nType == itImageNote;
}

// The font of a shape's text, in the values CreateFont takes.
struct CtrlFont {
  CtrlFont();  // face "宋体" in GBK, the other fields as below
  CString strFaceName;
  int nHeight = 14;
  int nOrientation = 0;
  int nWeight = 400;
  int bItalic = 0;
  int bUnderline = 0;
  BYTE bStrikeOut = 0;
  int nCharSet = 0;
};

class CReportItem {
 public:
  CReportItem() = default;
  // Copies every field, the window pointer and control id included: a copy refers to the same
  // item window. The window is never touched by a record's destruction.
  CReportItem(const CReportItem&) = default;
  CReportItem& operator=(const CReportItem&) = default;
  ~CReportItem() = default;

  int m_nBorderStyle = 0;
  COLORREF m_crBorder = 0xFFFFFF;
  COLORREF m_crBack = 0xFFFFFF;
  COLORREF m_crBackSel = 0xFFFFFF;
  COLORREF m_crTextSel = RGB(0, 0, 255);
  BOOL m_bReadOnly = 0;
  int m_nMaxLength = -1;
  BOOL m_bMultiLine = 1;
  CString m_strText;
  CString m_strTextEx;
  CString m_strTextDefault;
  CString m_strDTFormat;
  CString m_strInitFontName;
  int m_nDefaultFontID = -1;
  BOOL m_bShowDefaultWhenNull = 0;
  WORD m_wAlign = 1;
  int m_nLineSpacing = 0;
  int m_nLineSpacingRule = -1;
  BOOL m_bEnableEdit = 1;
  CString m_strConvertDict;
  CString m_strLineFont;
  int m_nShapeType = 12;
  int m_nFillStyle = 1;
  COLORREF m_crFill = 0;
  COLORREF m_crLine = 0;
  int m_nLineWidth = 1;
  CString m_strImagePath;
  CString m_strImageText;
  int m_nImageType = 0;
  int m_nQRCodeMode = 0;
  int m_nCmbMode = 0;
  BOOL m_bAutoSort = 0;
  int m_nBtnType = 0;
  COLORREF m_crText = 0;
  int m_nCheck = 0;
  CString m_strSelectLimit;
  CString m_strBindField;
  CString m_strGridData;
  BOOL m_bFocus = 0;
  CString m_strName;
  ItemType m_nType = itEdit;
  int m_nTabIndex = 1;
  BOOL m_bTabStop = 1;
  int m_nPageIndex = 1;
  int m_nBreakPage = 0;
  CRect m_rcPos;
  CtrlFont m_Font;
  BOOL m_bPrintItem = 1;
  int m_nOverflow = 0;
  int m_nPrintPos = 0;
  int m_nPdfPrintPos = 0;
  int m_nGroupIndex = -1;
  int m_nGroupLine = 0;
  int m_nGroupMaxBottom = 0;
  int m_nBlock = -1;
  int m_nDefaultFontHeight = 0;
  int m_nGroupMinHeight = 0;
  UINT m_nCtrlID = 1;
  CWnd* m_pWnd = nullptr;

  // Text items with a window only: bSave non-zero reads the window text (link markup form) into
  // m_strText; 0 sets the window text from m_strText. Other kinds: nothing.
  void Updatedata(int bSave);
  // The window object (not a window handle), as CReportCtrl::RemoveItem(void*) takes it.
  void* GetSafeHwnd() const { return m_pWnd; }
  UINT GetCtrlID() const { return m_nCtrlID; }
};
