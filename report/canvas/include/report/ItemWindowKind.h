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
class CDcmImage;

// What the canvas hands to a kind when it wants the window of an item.
struct ItemWindowRequest {
  CReportCtrl* pCanvas = nullptr;  // parent of the window
  CReportItem* pItem = nullptr;    // m_nCtrlID is the control id, m_rcPos the first rectangle
  int nIndex = 0;                  // index of the item in the canvas's item list
  bool bDesign = false;            // the canvas is in design mode
  bool bSingle = false;            // the canvas creates this one item only (not a whole load)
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

// Window and text: what the canvas's editing, report files, groups and computed boxes ask of an
// item window. The built-in answers suit the plain item window.
class CItemWindowOps {
 public:
  virtual ~CItemWindowOps() = default;
  // Design switch of a created window (the canvas sets it when an item gets the focus).
  virtual void SetDesign(CWnd* pWnd, bool bDesign);
  // Window text; bMarkup asks text items for their link-markup form.
  virtual CString GetText(CWnd* pWnd, bool bMarkup);
  virtual void SetText(CWnd* pWnd, const CString& strText);
  // Text items: the whole text as rich text; others: empty.
  virtual CString GetRichText(CWnd* pWnd);
  // Text items: the window's default character format; check boxes: the button's font. false
  // when the window has none (the report files then write no DEFAULTFONTID).
  virtual bool GetDefaultCharFormat(CWnd* pWnd, CHARFORMAT& cf);
  // Text items: selects the whole text (the selection stays so) and gives its character format.
  // false when the window cannot tell; the report files then keep the item's TEXTEX as it is.
  virtual bool GetTextCharFormat(CWnd* pWnd, CHARFORMAT& cf);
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
  virtual bool IsItemVisible(CWnd* pWnd);
  // Text items: the automatic font size switch (the canvas may shrink the text to fit).
  virtual bool GetFontSizeAuto(CWnd* pWnd);
  // Text items: puts a whole RTF text into the window; the built-in form sets the window text.
  virtual void SetRichText(CWnd* pWnd, const CString& strRtf);
  // Applies what the window of a shape, picture or check box takes from its record when the
  // designer changed it (ModifyItem); the built-in form sets the window text of shapes and check
  // boxes to m_strText.
  virtual void ApplyRecord(CWnd* pWnd, const CReportItem& item);
  // Reads what a check box window holds back into its record (state and texts); built-in: nothing.
  virtual void ReadBack(CWnd* pWnd, CReportItem& item);
  // Edit boxes: the formula fields of the window; false when the window has none.
  virtual bool GetFormulaLink(CWnd* pWnd, ItemFormulaLink& link);
  // Edit boxes: whether pItem is one of the inputs of the window's formula.
  virtual bool FingComputeItem(CWnd* pWnd, CReportItem* pItem);
};

// How an item is scaled into a printer or picture DC (PrintDoc; the rectangle is already scaled).
struct ItemPrintScale {
  float fScaleX = 1.0f;  // the page scales
  float fScaleY = 1.0f;
  bool bPrinterFont = false;   // text fonts from their twips
  float fFontScale = 1.0f;     // the text font scale
  float fPictureScale = 1.0f;  // the scale of pictures
};

// Printing and export of an item window (the built-in answers draw nothing).
class CItemPrintOps {
 public:
  virtual ~CItemPrintOps() = default;
  // Into a print view's DC (device units set by the canvas), rc in page units. Text items start
  // at nPos and set it where they stopped; bContinue: the text goes on on the next page.
  virtual void PrintReport(CWnd* pWnd, CDC* pDC, CPrintInfo* pInfo, CRect rc, int& nPos, bool bContinue);
  // Into a printer or picture DC, rc already scaled; nPos as for PrintReport.
  virtual void PrintDoc(CWnd* pWnd, CDC* pDC, CRect rc, const ItemPrintScale& scale, int& nPos);
  // Onto the current page of pdf, rc in points; text items count nPos in lines.
  virtual void PrintPDF(CWnd* pWnd, CPdfDC* pdf, CRect rc, float fScale, int& nPos, bool bContinue);
  // Text items: the text from nPos as HTML (escaped); others: empty.
  virtual CString GetHTML(CWnd* pWnd, int& nPos);
};

// Pictures outside design mode: the image window of the imaging layer.
class CItemPictureOps {
 public:
  virtual ~CItemPictureOps() = default;
  // The image window holds an image. The built-in answer is false.
  virtual bool HasImage(CWnd* pWnd);
  // The file name of the image shown; false (strPath untouched) when the window cannot tell.
  virtual bool GetImageFileName(CWnd* pWnd, CString& strPath);
  // Shows pImage (the caller's; NULL: none) for printing.
  virtual void SetPrintImage(CWnd* pWnd, CDcmImage* pImage);
  // HTML export: writes the window's image as a JPEG file at strPath (bFit: as wide as the
  // window, keeping the image's proportions; else the image's own size; bImagePos: at the
  // window's size with the position mark) and gives the size to show it at. false when there is
  // no image or it cannot be written.
  virtual bool ExportImage(CWnd* pWnd, const CString& strPath, bool bFit, bool bImagePos, CSize& szShown);
};

// One item kind: makes the windows of its items and answers for them through the three
// interfaces above, which the canvas's parts take one at a time.
class CItemWindowKind : public CItemWindowOps, public CItemPrintOps, public CItemPictureOps {
 public:
  // Makes and sets up the item's window as a child of the canvas. Returns the window, or NULL when
  // it cannot be created (nothing is left behind). The window object deletes itself when its window
  // is destroyed, and does not when the object is deleted directly (which destroys the window).
  virtual CWnd* CreateWnd(ItemWindowRequest& req) = 0;
};

// The window text of a picture window: the item name, or "Item_%d" with the item's index for
// names longer than 50 characters.
CString PictureWindowText(const ItemWindowRequest& req);

// The kind object the canvas uses for nType (values outside 0..10 give NULL).
CItemWindowKind* GetItemWindowKind(int nType);
// Installs pKind (kept, not owned) for nType; NULL puts the built-in kind back. Returns the kind
// that was installed before.
CItemWindowKind* SetItemWindowKind(int nType, CItemWindowKind* pKind);
