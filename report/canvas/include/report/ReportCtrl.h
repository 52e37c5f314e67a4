// CReportCtrl: the report canvas. One child window of a host window that shows the report's pages
// one below the other on a desk, owns the item records (CReportItem) and one child window per
// item, keeps the item windows at their places while the view scrolls, and relays the item
// windows' notifications and every message it pre-translates to the host (its owner, else its
// parent) by SendMessage:
//   9000 (focus id, MSG*)  every pre-translated message; a non-zero answer swallows it
//   9000 (0, MSG*)         a record received from an item window, forwarded unchanged
//   9003 (control id, lParam of the 9001 that caused it)  an item got the focus
// Item windows tell the canvas 9001 focus, 9002 focus lost, 9004 size changed, 9000 a record.
// Operations whose failure the user reads return a text, empty on success.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/Geometry.h>
#include <gdi/GdiTypes.h>
#include <itemmsg/ItemMessages.h>
#include <richedit/RichEditTypes.h>
#include <report/ReportItem.h>
#include <report/SelectGroupMgr.h>
#include <controls/CRectTracker.h>
#include <ui/CWnd.h>

#include <functional>
#include <vector>

namespace folio {
class XML_PARSER;
}

class CDC;
class CScrollBar;
class CPrintInfo;
class CPdfDC;
class CItemPrintOps;

typedef CArray<CReportItem*, CReportItem*> CReportItemArray;

class CReportCtrl : public CWnd {
 public:
  CReportCtrl();
  ~CReportCtrl() override;

  // ---- members a host sets directly ----
  BOOL m_bRollBack = 0;                // roll-back points are taken (design editing)
  CReportItemArray m_arrComputeItems;  // edit boxes that carry a formula
  BOOL m_bAutoDelete = 0;              // delete the object after its window is destroyed
  CWnd* m_pSharedWnd = nullptr;        // handed to every text item window; destroyed with the canvas
  // The select groups of the check boxes: each joins when its window is made and leaves with
  // its record.
  CSelectGroupMgr m_SelectGroups;

  // ---- items (all return an empty text on success, else the message) ----
  // Takes ownership of pItem; gives it control id 9200 + the canvas's counter. With bCreate and a
  // ready canvas window the item gets its window at once.
  CString AddItem(CReportItem* pItem, int bCreate);
  // Removes and deletes the first item with that control id / window object / name (byte exact).
  CString RemoveItem(UINT nCtrlID);
  CString RemoveItem(void* pWnd);
  CString RemoveItem(CString strName);
  // Removes every item; "未找到控件" when there was none (the lists are emptied in any case).
  CString RemoveAllItem();
  // Empty when the name holds none of the forbidden characters, else the message naming the
  // first forbidden character of the list that occurs. The check only warns.
  static CString CheckItemName(CString strName);
  // Base64 text of a picture file shorter than 204800 bytes; empty for other files.
  static CString EncodeImage(CString strPath);
  // Standard Base64 of nLen bytes into strOut.
  static void BitsToBase64(CString& strOut, const BYTE* pBits, int nLen);
  // Decodes strText into pOut, which must hold 3/4 of the text length; nLen receives the decoded
  // length. 0 when pOut is NULL.
  static int Base64ToBits(BYTE* pOut, int& nLen, CString strText);

  // ---- lookups (item list order; names compare byte for byte) ----
  int GetItemIndex(CString strName, CReportItem*& pItem);
  BOOL GetItem(CString strName, CReportItem*& pItem);
  // The first record of list with that name and kind; NULL when none.
  CReportItem* GetItem(ItemType nType, CString strName, CReportItemArray& list);
  BOOL GetItem(UINT nCtrlID, CReportItem*& pItem);
  // The last focused item (also after it lost the focus).
  BOOL GetItem(CReportItem*& pItem);
  BOOL GetItemByIndex(int nIndex, CReportItem*& pItem);
  // Replaces the item list's entry of the item with that control id; nothing else changes.
  BOOL SetItem(UINT nCtrlID, CReportItem* pItem);
  // list becomes a copy of the kind list of nType / of group nGroup / the items of page nPage.
  BOOL GetTypeItem(ItemType nType, CReportItemArray& list);
  BOOL GetGroupItem(int nGroup, CReportItemArray& list);
  BOOL GetPageItem(int nPage, CReportItemArray& list);
  // The first item of that kind whose window is visible and contains the screen point; NULL when none.
  CReportItem* HitTest(CPoint ptScreen, ItemType nType);
  int GetItemCount() const { return (int)m_arrItems.GetSize(); }
  int GetImgItemCount() const { return m_nImgItemCount; }

  // ---- view ----
  void SetViewMode(int nMode);  // 0 framed, 1 plain; other values are ignored
  void SetRefLine(int bHorz, int bVert);
  BOOL GetRefLineHorz() const { return m_bRefLineHorz; }
  BOOL GetRefLineVert() const { return m_bRefLineVert; }
  // Ctrl plus this virtual key prints the report; 0 = none.
  void SetFastKeyForPrint(UINT nVirtKey) { m_nFastKey = nVirtKey; }
  void SetDesign(int bDesign) { m_bDesign = bDesign; }
  BOOL GetDesign() const { return m_bDesign; }
  // The creation tool (0 = select) and the class cursor that goes with it (the cross for a kind,
  // the arrow for 0; a class cursor changes it for every window of the canvas's class).
  void SetCurType(ItemType nType);
  // New paper settings (design mode; outside it only a page count above 0 is taken); recentres
  // the pages, rebuilds the scroll bars, places the windows and renumbers the pages. Returns 1.
  BOOL ModifyPaper(CRect rcMargin, CRect rcPaper, int nCount, COLORREF crPaper, COLORREF crDesk);

  // ---- design editing ----
  // A new item of kind nType (1..10) with the defaults of a record, in rc (canvas client
  // coordinates); the last two arguments are not used. Empty on success, else "控件类型不对",
  // "分配内存失败" or "创建失败!" (the record then stays without a window).
  CString AddNewItem(ItemType nType, CRect rc, int = -1, CString = CString());
  // Applies a changed record (the one the canvas holds, changed in place) to the window of the
  // item with control id nCtrlID (below 0: the last focused item). Design mode only; 1 when applied.
  BOOL ModifyItem(CReportItem* pItem, int nCtrlID);
  // The item list's entry nIndex becomes pItem; 0 for NULL or an index outside the list.
  BOOL ModifyItemIndex(CReportItem* pItem, int nIndex);
  // The item window's client rectangle in canvas client coordinates, grown by 1 on each side for
  // WS_BORDER and by 3 more for WS_THICKFRAME; empty for NULL or an item without a window.
  CRect GetItemRect(CReportItem* pItem);
  // *prc (m_rcGroup when NULL), a rectangle in paper coordinates, in canvas client coordinates of
  // page nPage (pages below 1 count as page 1).
  CRect GetGroupLimit(int nPage, CRect* prc);
  // Takes the state of the report as a roll-back point (design mode with m_bRollBack only; at
  // most 100 are kept, the oldest falls out). Returns the number held, 0 when none was taken.
  int SaveRollBackPoint();
  // Loads the newest point and drops it, then tells the host 9025 (0, 0). Returns the number
  // left; 0 when none was held (nothing is sent then).
  int LoadRollBackPoint();
  int GetRollBackCount() const { return (int)m_arrRollBack.GetSize(); }
  // One entry of a name-value check list.
  struct SCheckItem {
    CString strItemName;
    CString strItemValue;
    int nCheckCount = 0;
  };
  typedef CArray<SCheckItem, const SCheckItem&> SCheckItemArray;
  // The first entry named strName (byte exact) counts one more and exchanges its value with
  // strValue; returns the new count. Otherwise (strName, strValue, 1) is appended and 1 returned.
  int CheckItem(SCheckItemArray& list, CString strName, CString& strValue);

  // ---- groups and pages ----
  // Orders the eleven group lists by line, then by tab index, and numbers the blocks (a label
  // with m_nGroupMinHeight above 0 and the entries of its line and of the next line).
  void OrderGroupItems();
  // Where the line curLine goes after prevLine: the rectangle (canvas client coordinates); nPage
  // receives its page (-1 when prevLine is empty: the rectangle is then empty), nTop the top the
  // line would have below prevLine and nSpace the room left from there to the group bottom.
  CRect GetNextLineRect(CReportItemArray& prevLine, CReportItemArray& curLine, int& nPage, int& nTop,
                        int& nSpace);
  // Lays out the lines of pItem's group below pItem's line (bGrow: pItem's line grew), then reads
  // the group back into the records and recounts the pages (at least nMinPages); *pPageCount
  // (when given) receives the page count.
  void MoveGroupLine(CReportItem* pItem, int bGrow, int nPage, int* pPageCount, int nMinPages);
  // Relays pItem's group after a picture of it got or lost its image (hosts call it).
  void SetImgGroupLine(CReportItem* pItem, int* pPageCount);
  // 1 when no shown item of pItem's group lies on a later line than pItem's.
  BOOL IsLastShowGroupLine(CReportItem* pItem);
  // The page count that the content needs, between the default and the largest page count.
  void RefreshPageCount(int nMinPages);
  // Numbers the page-number items of page nPage as page nPageIndex of nPageCount (nPage 0 or
  // below: every page, as the report has them).
  void ShowPageInfo(int nPage, int nPageIndex, int nPageCount);
  void RefreshType(ItemType, CReportItem*) {}
  void RefreshGroup(int, CReportItem*) {}
  int GetPageCount() const { return m_nPageCount; }
  COLORREF GetPaperColor() const { return m_crPaper; }
  CString GetXMLPath() const { return m_strXMLPath; }
  // Width and height of the printer's average character, measured when printing began.
  CSize GetPrintCharSize() const { return CSize(m_nPrintCharWidth, m_nPrintCharHeight); }
  CString GetXMLDoc() const { return m_strXMLDoc; }
  int GetLoadXmlType() const { return m_nLoadXmlType; }
  // Entry nID of the default fonts into cf; FALSE (cf untouched) for an id outside the list.
  BOOL GetDefaultFontByID(int nID, CHARFORMAT& cf);
  // Index of the first entry of the default fonts equal to cf (IsSameCharformat); cf is appended
  // when there is none.
  int GetDefaultFontID(CHARFORMAT& cf);
  // Same size, mask, effects, height, offset, colour, character set, pitch and family, and face
  // names equal without regard to ASCII case.
  static BOOL IsSameCharformat(CHARFORMAT& a, CHARFORMAT& b);

  // ---- report files (element form and attribute form) ----
  // Saves the report. A non-empty path not ending in ".xml" (any case) gets the attribute form
  // (SaveReportXMS, pText unused) after an attribute-form load or in design mode; otherwise the
  // element form goes to pText (when given) and to the path (when not empty). 1 when the text
  // was handed back or the file was written, else 0.
  int SaveReport(CString strPath, CString* pText);
  // Loads a report or template from a file path or from XML text (an argument that begins with
  // "<" or ends with ">"). With bXMS and a first argument not ending in ".xml" the attribute-form
  // reader takes it (which hands documents without VERSION back outside design mode). 1 when the
  // document was read; 0 when it does not parse or, in the attribute form, when the template
  // check refuses it: then the open report stays as it was (GetCheckRefused tells which).
  int LoadReport(CString strPathOrXml, int bXMS);
  // The attribute form: VERSION "2.0" and, after an attribute-form load or in design mode, the
  // template check text CheckFormat. Results as SaveReport.
  int SaveReportXMS(CString strPath, CString* pText);
  // Reads the attribute form; outside design mode with the check switch on, the label texts must
  // match the CheckFormat of the report and of each header file. 1 on success, else 0.
  int LoadReportXMS(CString strPathOrXml);
  // The template check switch (on when the canvas is made).
  void SetCheckFormat(int bCheck) { m_bCheckFormat = bCheck != 0; }
  // True when the last load was refused by the template check.
  BOOL GetCheckRefused() const { return m_bCheckRefused; }

  // ---- printing (ReportCtrlPrint.cpp) ----
  // The saved state of a text item whose text runs over onto the next page while pages are
  // rendered; the caller of a page renderer keeps the list and restores it when all pages are done.
  struct stRichPrint {
    CHARRANGE chrg;         // the selection before printing
    RECT rcItem;            // the rectangle before printing
    int nFirstVisibleLine;  // the window's first visible line before printing
    int nPageIndex;         // the page number before printing
    int nOverflowHeight;    // the overflow height before printing
    CReportItem* pItem;
  };
  typedef CArray<stRichPrint, const stRichPrint&> CRichPrintArray;

  // A print job driven page by page (one job per process): the printer by name, else with
  // bDefault the default printer, else the print dialog; pDocName NULL means "Folio". Returns
  // the job status (above 0 while the job is sound), 0 when no job could be started.
  int PrintBegin(int bDefault, const char* pPrinter, const char* pDocName);
  // Prints the pages of the job's page range; the job status afterwards (0 after a failed page).
  int PrintPage();
  // Ends the open job (aborts it after a failed page); always 1.
  int PrintEnd();
  // The whole job; 1 when every page was printed and the document ended, else 0.
  int PrintDoc(int bDefault, const char* pPrinter, const char* pDocName);
  // PrintDoc with the images (CDcmImage*) filling the picture items page after page (the
  // images per page and image page count set by the host); the images stay the caller's.
  int PrintImage(CPtrArray& arrImages, int bDefault, const char* pPrinter, const char* pDocName);
  // The one-call print of every page onto a printer by name or from the print dialog (its
  // defaults unseen with bDefault); 1 when printed.
  int PrintReport(int bDefault, const char* pPrinter);
  // A printer DC set up with the paper text (see SetupPrinter): the named printer, else with
  // bDefault the default printer (3 tries, 500 ms apart), else the print dialog, which also
  // sets the print page range. NULL when none.
  HDC GetPrinterDC(int bDefault, const char* pPrinter, const char* pPaper);
  // The named printer's DC with its settings changed by the paper text; NULL when the printer
  // or its settings cannot be had.
  HDC GetPrinterDC(const char* pPrinter, const char* pPaper);
  // Applies "paper[,WIDTHxLENGTH[,orientation]]" (DMPAPER_ number, tenths of a millimetre,
  // LANDSCAPE/横向/横/L for landscape) to pDevMode. 1, or 0 for a NULL pDevMode.
  static int SetupPrinter(DEVMODE* pDevMode, const char* pPaper);
  // The host-view printing protocol, with a printer or preview DC.
  virtual int OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo);
  virtual int OnPrint(CDC* pDC, CPrintInfo* pInfo, CRichPrintArray& arrRichPrint);
  virtual int OnEndPrinting(CDC* pDC, CPrintInfo* pInfo);
  // The rotation by nAngle degrees about pt in world coordinates; returns nAngle.
  static int GetXForm(int nAngle, CPoint pt, XFORM& xForm);
  // nMode below 0 puts the rotation on (GM_ADVANCED) and returns the previous graphics mode;
  // otherwise takes it off and sets the graphics mode nMode, returning what that call returns.
  static int SetDCRotate(HDC hDC, int nAngle, CPoint pt, int nMode);
  // Images that fill the picture items while printing images, and the host's image settings.
  CPtrArray m_arrPrintImages;
  int m_nSelImageIndex = -1;
  int m_nImagePageCount = -1;
  int m_nImagesPerPage = -1;

  // ---- PDF export (ReportCtrlExport.cpp) ----
  // The report as one PDF of page width x fScale by page height x fScale points per page. 1 when
  // written without a failure; otherwise 0, and what was drawn goes to "<path>.Err.pdf". The
  // failures, and the font lookups that fell back, are kept in GetPdfError, which also tells
  // why a SaveReport or SaveReportXMS could not write its file.
  int SaveToPDF(CString strPath, float fScale);
  // Draws report page nPage (from 0) onto the current page of pdf, scaled to rcTarget's size;
  // 1 when no failure was logged.
  int SaveToPDFDC(CPdfDC* pdf, CRect rcTarget, int nPage, float fScale, CRichPrintArray& arrRichPrint);
  CString GetPdfError() const { return m_strPdfError; }

  // ---- export to pictures and HTML (ReportCtrlExport.cpp) ----
  // Writes the report by the target's extension: ".pdf" (with bUsePdf) as drawn PDF, falling
  // back to a PDF of page pictures; ".htm"/".html" as HTML; "tif"/"tiff" or no extension as one
  // multi-page TIFF; other picture types one file, or "<base>_<page>.<ext>" per page. Pages are
  // page width x fScale by page height x fScale pixels. 1 on success.
  int SaveToFile(CString strPath, float fScale, int bUsePdf);
  // The report as an HTML page with absolutely placed items; pictures go to JPEG files in the
  // folder "<path without extension>.files" (bFit: pictures as wide as their windows). 0 when
  // the file cannot be created.
  int SaveToHTML(CString strPath, int bFit);
  // Draws report page nPage (from 0) into pDC from its origin, scaled to rcTarget's size. 1.
  int SaveToDC(CDC* pDC, CRect rcTarget, int nPage, float fScale, CRichPrintArray& arrRichPrint);

  // Dispatches the thread's waiting messages for at most 500 ms; 0 when WM_QUIT was met.
  static int CheckMessageQueue();

  // ---- rectangle functions ----
  CRect ToDisplayRect(CRect rc, CPoint ptOrg) const;
  CRect ToPrintRect(CRect rc, CPoint ptOrg) const;
  static CRect ToDrawRect(CRect rc, CRect rcClip);
  // Height of one page band on screen: paper height + 2 borders.
  int GetPageBandHeight() const { return m_rcPaper.Height() + 2 * m_nBorder; }
  // Display origin of page nPage (from 1) before scrolling.
  CPoint GetPageOrigin(int nPage) const;

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnPaint() override;
  void OnSetFocus(CWnd* pOldWnd) override;
  void OnVScroll(UINT nCode, UINT nPos, CScrollBar* pBar) override;
  void OnHScroll(UINT nCode, UINT nPos, CScrollBar* pBar) override;
  void OnTimer(UINT_PTR nIDEvent) override;
  void OnSize(UINT nType, int cx, int cy) override;
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
  void OnDestroy() override;
  BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  void OnLButtonDown(UINT nFlags, CPoint point) override;
  void OnMouseMove(UINT nFlags, CPoint point) override;
  void OnLButtonUp(UINT nFlags, CPoint point) override;
  LRESULT OnChildFocus(WPARAM nID, LPARAM lParam);
  LRESULT OnChildKillFocus(WPARAM nID, LPARAM lParam);
  LRESULT OnChildSize(WPARAM nID, LPARAM lParam);
  LRESULT OnChildMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnShowImage(WPARAM wParam, LPARAM lParam);

  // ---- window placement and painting ----
  void CreateItems(int nIndex);
  // The tab order of the records, before their windows are made (ReportCtrlItems.cpp).
  void OrderItems();
  void ExchangeItems();
  static bool AnyItemPrecedesAnEarlier(const std::vector<CReportItem*>& items);
  void RepositionCtrl(int bRedraw, int = 0);
  void CalcTotalRect();
  void SetScrollBar();
  void DrawBackGround(CDC* pDC);
  void ShowEditScroll(CWnd* pEdit, CReportItem* pItem);
  // The canvas's own scroll bar nBar; ScrollTo clamps nPos so that nExtent pixels stay in range,
  // takes it as the scroll position and places the windows.
  SCROLLINFO BarInfo(int nBar);
  void ScrollTo(int nBar, int nPos, int nExtent);
  // Recomputes m_nOffsetX and m_nOffsetY from the client width.
  void CalcOffsets();
  // The window that hears the canvas's notifications: the owner, else the parent.
  CWnd* GetHost() const;

  // ---- design editing ----
  void MoveCtrlFocus(int nVirtKey, int nStep);
  void RefreshItems(int nGroup, int bText);
  void PaserComputeItems(CReportItemArray& list);
  // Looks up the inputs of the formulas of list's edit boxes and marks them as inputs.
  void LinkComputeItems(const CReportItemArray& list);
  void DoComputeItems(CReportItem* pChanged);
  // 0 normal numbering, 1 printing starts (print date shown), 2 printing ended; others empty.
  void ShowPageInfo(int nMode);
  BOOL IsExistName(CString, int) { return FALSE; }

  // ---- page rendering shared by printing and export (ReportCtrlPrint.cpp) ----
  // Whether pItem goes on page nPage (from 1): it exists, is on that page, is printed, and a
  // picture, image position or image note is not hidden.
  BOOL IsPrintedOnPage(CReportItem* pItem, int nPage);
  // Draws a text item under the continuation rule: draw(bContinue) draws it, nPos is the
  // renderer's print position. A text that runs over is saved in arrRichPrint and moved to the
  // next page. bScrollTop scrolls a text that fits to its first line first.
  void PrintTextItem(CReportItem* pItem, CRichPrintArray& arrRichPrint, int& nPos, BOOL bScrollTop,
                     const std::function<void(BOOL)>& draw);
  // Puts the saved text items back (first in, first out); bPdf resets the PDF print position,
  // else the DC print position.
  void RestoreRichPrint(CRichPrintArray& arrRichPrint, BOOL bPdf);
  // The number of pages the print images fill (the print dialog's last page); COUNT without images.
  int GetImagePageTotal();
  // Calls draw(item, its kind, its rectangle scaled to rcTarget's size, x scale, y scale) for every
  // item on page nPage (from 0) in list order; stops with 0 when draw gives 0, else gives 1.
  BOOL ForEachScaledItem(
      CRect rcTarget, int nPage,
      const std::function<BOOL(CReportItem*, CItemPrintOps*, const CRect&, float, float)>& draw);

  // ---- members in declaration order ----
  BOOL m_bLayoutBusy = 0;
  CRect m_rcEME{0, 0, 10, 10};
  CRect m_rcMargin;
  CRect m_rcPaper{0, 0, 766, 1112};
  int m_nBorder = 10;
  int m_nPageCount = 1;
  int m_nDefaultPageCount = 1;
  int m_nMaxPageCount = 1;
  CRect m_rcGroup{0, 0, 766, 1112};
  int m_nGroupBorder = 5;
  CString m_strPaperSize;
  int m_nPrintPageFrom = 0;
  int m_nPrintPageTo = 0;
  int m_nPrintAngle = 0;
  COLORREF m_crPaper = RGB(255, 255, 255);
  COLORREF m_crDesk = RGB(138, 138, 138);
  CString m_strReportName;
  CString m_strHeaderFiles;
  CString m_strVersion;
  BOOL m_bXMSLoaded = 0;
  BOOL m_bCheckFormat = 1;
  BOOL m_bCheckRefused = 0;
  CString m_strXMLPath;
  CString m_strXMLDoc;
  int m_nLoadXmlType = 0;
  int m_nImgItemCount = 0;
  int m_nViewMode = 0;
  BOOL m_bBusy = 0;
  BOOL m_bReady = 1;
  CRect m_rcTotal;
  int m_nOffsetX = 0;
  int m_nOffsetY = 0;
  int m_nScrollX = 0;
  int m_nScrollY = 0;
  CReportItemArray m_arrItems;
  CReportItemArray m_arrTypeItems[kItemTypeCount];
  CReportItemArray m_arrGroupItems[kItemTypeCount];
  CArray<CHARFORMAT, const CHARFORMAT&> m_arrDefaultFonts;
  int m_nIDCount = 0;
  int m_nFocusID = -1;
  int m_nLastFocusID = -1;
  BOOL m_bWheel = 0;
  BOOL m_bDesign = 0;
  CPoint m_ptDown{-1, -1};
  CRectTracker m_Tracker;
  int m_nCurType = 0;
  BOOL m_bModifying = 0;
  BOOL m_bItemsCreated = 0;
  BOOL m_bRefLineVert = 0;
  BOOL m_bRefLineHorz = 0;
  UINT m_nFastKey = 0;
  int m_nScrollTarget = 0;
  CStringArray m_arrRollBack;
  // Printing: measured on the printer DC by OnBeginPrinting.
  int m_nPrintCharWidth = 0;
  int m_nPrintCharHeight = 0;
  int m_nPrinterWidth = 0;
  int m_nPrinterHeight = 0;
  CSize m_szPrintLogical;
  CString m_strPdfError;

  // Shift and Ctrl as the last key messages left them, shared by every canvas of the process.
  static BOOL s_bShift;
  static BOOL s_bCtrl;

 protected:
  struct FileLoad;
  class SiblingWalk;
  // ---- report files (ReportCtrlFile.cpp, ReportCtrlFileXms.cpp) ----
  // Reads ITEMCOUNT, the items and the default fonts that follow the walk's position into load.
  // Header files (bHeader with nPage above 0) give only their page-1 items, moved to nPage.
  // DEFAULTFONTID values are raised by nFontBase, which grows by the fonts stepped to. Returns
  // the number of items that passed the page test (0 without ITEMCOUNT).
  int LoadItems(SiblingWalk& walk, const CString& strFolder, int& nFontBase, int bHeader, int nPage,
                FileLoad& load);
  // The same for the attribute form; bSuccess becomes 1 when ITEMCOUNT was found and, with the
  // check on outside design mode, the label texts match strCheck; else it stays or becomes 0.
  int LoadItemsXMS(SiblingWalk& walk, const CString& strFolder, int& nFontBase, const CString& strCheck,
                   int& bSuccess, int bHeader, int nPage, FileLoad& load);
  int ReadItems(SiblingWalk& walk, const CString& strFolder, int& nFontBase, int bHeader, int nPage,
                BOOL bXMS, CString* pCheckInput, int* pSuccess, const CString& strCheck, FileLoad& load);
  // Splits the ";"-list into "<folder>\<name>" paths; a name that would leave the folder keeps
  // its place as an empty path. Returns the count.
  int ParseHeaderFiles(CString strList, CString strFolder, CStringArray& arr);
  // Page setup from EME, MARGIN, PAPER and its attributes; values missing keep the canvas's.
  void ReadPaper(SiblingWalk& walk, FileLoad& load);
  // Items of the header files onto pages 1 to MAX_COUNT (outside design mode). FALSE when the
  // attribute form's check refused one.
  BOOL ReadHeaderFiles(const CString& strFolder, int& nFontBase, BOOL bXMS, FileLoad& load);
  // A load's starting point: the canvas's page setup, the argument and the document's name.
  void InitFileLoad(FileLoad& load, const CString& strArg, BOOL bText, folio::XML_PARSER& xml) const;
  // Replaces the canvas's report by what load holds and creates the item windows.
  void CommitLoad(FileLoad& load, BOOL bXMS);
  // Builds either form into xml; pCheckInput receives the label texts.
  void BuildDocument(folio::XML_PARSER& xml, BOOL bXMS, CString* pCheckInput);
  int HandBack(folio::XML_PARSER& xml, const CString& strPath, CString* pText);

 private:
  // Takes the record out of the kind, group and item lists and frees it and its window.
  void DeleteItemAt(int nIndex, BOOL bWarnGroup);
  // Removes the first item that matches, with the busy flag set meanwhile when bBusy.
  CString RemoveFirst(const std::function<bool(const CReportItem*)>& match, BOOL bBusy, BOOL bWarnGroup);
  int FindItem(const std::function<bool(const CReportItem*)>& match) const;
};
