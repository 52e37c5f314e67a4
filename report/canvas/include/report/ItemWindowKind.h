// How the report canvas makes and drives the window of one item kind. The canvas holds one kind
// object per ItemType and never names the window classes itself: a module that brings the window
// class of a kind installs its own kind object with SetItemWindowKind, and the canvas picks it up
// for every window it creates from then on.
#pragma once

#include <base/CString.h>
#include <report/ReportItem.h>
#include <richedit/RichEditTypes.h>

class CWnd;
class CReportCtrl;
class CStringArray;
class CPtrArray;
class CDC;
class CPrintInfo;
class CPdfDC;

// What the canvas hands to a kind when it wants the window of an item.
struct ItemWindowRequest {
  CReportCtrl* pCanvas = nullptr;  // parent of the window
  CReportItem* pItem = nullptr;    // m_nCtrlID is the control id, m_rcPos the first rectangle
  int nIndex = 0;                  // index of the item in the canvas's item list
  BOOL bDesign = FALSE;            // the canvas is in design mode
  BOOL bSingle = FALSE;            // the canvas creates this one item only (not a whole load)
  // Edit boxes outside design mode, derived by the canvas from the template's folder (empty when
  // there is none or it was refused): the input dictionary file, and the reference range and
  // formula read from the template's settings file.
  CString strDictFile;
  CString strReferenceRange;
  CString strComputeFormula;
};

// Where an edit box window keeps its formula: the formula text, the input names in brackets, the
// input records the canvas finds for them (CReportItem*, NULL for a name that found none) and the
// flag that marks the window as an input of some formula. Pointers into the window object.
struct ItemFormulaLink {
  CString* pFormula = nullptr;
  CStringArray* pNames = nullptr;
  CPtrArray* pItems = nullptr;
  BOOL* pInput = nullptr;
};

class CItemWindowKind {
 public:
  virtual ~CItemWindowKind() = default;
  // Makes and sets up the item's window as a child of the canvas. Returns the window, or NULL when
  // it cannot be created (nothing is left behind). The window object deletes itself when its window
  // is destroyed, and does not when the object is deleted directly (which destroys the window).
  virtual CWnd* CreateWnd(ItemWindowRequest& req) = 0;
  // Design switch of a created window (the canvas sets it when an item gets the focus).
  virtual void SetDesign(CWnd* pWnd, BOOL bDesign);
  // Window text; bMarkup asks text items for their link-markup form.
  virtual CString GetText(CWnd* pWnd, BOOL bMarkup);
  virtual void SetText(CWnd* pWnd, const CString& strText);
  // Text items: the whole text as rich text; others: empty.
  virtual CString GetRichText(CWnd* pWnd);
  // Text items: the window's default character format; check boxes: the button's font. FALSE
  // when the window has none (the report files then write no DEFAULTFONTID).
  virtual BOOL GetDefaultCharFormat(CWnd* pWnd, CHARFORMAT& cf);
  // Text items: selects the whole text (the selection stays so) and gives its character format.
  // FALSE when the window cannot tell; the report files then keep the item's TEXTEX as it is.
  virtual BOOL GetTextCharFormat(CWnd* pWnd, CHARFORMAT& cf);
  // Called after the canvas placed the window outside design mode.
  virtual void AfterPlace(CWnd* pWnd);
  // Ends a drag in progress (the window's move marks become -1).
  virtual void EndDrag(CWnd* pWnd);
  // Edit boxes: where the window keeps its companion scroll bar, a CScrollBar that the canvas
  // makes (NULL: the kind has none), and the window fitting itself to the bar.
  virtual CWnd** EditScrollBar(CWnd* pWnd);
  virtual void SetScrollSize(CWnd* pWnd);

  // ---- design editing, groups and computed boxes ----
  // Whether the item counts as shown (text items and pictures may keep their own flag); the
  // built-in answer is the window's visibility.
  virtual BOOL IsItemVisible(CWnd* pWnd);
  // Pictures outside design mode: the image window holds an image. The built-in answer is FALSE.
  virtual BOOL HasImage(CWnd* pWnd);
  // Pictures outside design mode: the file name of the image shown; FALSE (strPath untouched)
  // when the window cannot tell.
  virtual BOOL GetImageFileName(CWnd* pWnd, CString& strPath);
  // Text items: the automatic font size switch (the canvas may shrink the text to fit).
  virtual BOOL GetFontSizeAuto(CWnd* pWnd);
  // Text items: puts a whole RTF text into the window; the built-in form sets the window text.
  virtual void SetRichText(CWnd* pWnd, const CString& strRtf);
  // Applies what the window of a shape, picture or check box takes from its record when the
  // designer changed it (ModifyItem); the built-in form sets the window text of shapes and check
  // boxes to m_strText.
  virtual void ApplyRecord(CWnd* pWnd, const CReportItem& item);
  // Reads what a check box window holds back into its record (state and texts); built-in: nothing.
  virtual void ReadBack(CWnd* pWnd, CReportItem& item);
  // Edit boxes: the formula fields of the window; FALSE when the window has none.
  virtual BOOL GetFormulaLink(CWnd* pWnd, ItemFormulaLink& link);
  // Edit boxes: whether pItem is one of the inputs of the window's formula.
  virtual BOOL FingComputeItem(CWnd* pWnd, CReportItem* pItem);

  // ---- printing and export (the built-in answers draw nothing) ----
  // Into a print view's DC (device units set by the canvas), rc in page units. Text items start
  // at nPos and set it where they stopped; bContinue: the text goes on on the next page.
  virtual void PrintReport(CWnd* pWnd, CDC* pDC, CPrintInfo* pInfo, CRect rc, int& nPos, BOOL bContinue);
  // Into a printer or picture DC, rc already scaled: fScaleX/fScaleY the page scales,
  // bPrinterFont text fonts from their twips, fFontScale the text font scale, fPictureScale the
  // scale of pictures.
  virtual void PrintDoc(CWnd* pWnd, CDC* pDC, CRect rc, float fScaleX, float fScaleY, BOOL bPrinterFont,
                        int& nPos, float fFontScale, float fPictureScale);
  // Onto the current page of pdf, rc in points; text items count nPos in lines.
  virtual void PrintPDF(CWnd* pWnd, CPdfDC* pdf, CRect rc, float fScale, int& nPos, BOOL bContinue);
  // Text items: the text from nPos as HTML (escaped); others: empty.
  virtual CString GetHTML(CWnd* pWnd, int& nPos);
  // Pictures outside design mode: shows pImage (a CDcmImage, the caller's; NULL: none) for printing.
  virtual void SetPrintImage(CWnd* pWnd, void* pImage);
  // Pictures outside design mode, HTML export: writes the window's image as a JPEG file at
  // strPath (bFit: as wide as the window, keeping the image's proportions; else the image's own
  // size; bImagePos: at the window's size with the position mark) and gives the size to show it
  // at. FALSE when there is no image or it cannot be written.
  virtual BOOL ExportImage(CWnd* pWnd, const CString& strPath, BOOL bFit, BOOL bImagePos, CSize& szShown);
};

// The window text of a picture window: the item name, or "Item_%d" with the item's index for
// names longer than 50 characters.
CString PictureWindowText(const ItemWindowRequest& req);

// The kind object the canvas uses for nType (values outside 0..10 give NULL).
CItemWindowKind* GetItemWindowKind(int nType);
// Installs pKind (kept, not owned) for nType; NULL puts the built-in kind back. Returns the kind
// that was installed before.
CItemWindowKind* SetItemWindowKind(int nType, CItemWindowKind* pKind);
