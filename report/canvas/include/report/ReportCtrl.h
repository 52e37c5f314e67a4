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
#include <richedit/RichEditTypes.h>
#include <report/ReportItem.h>
#include <ui/CWnd.h>

#include <functional>

namespace folio {
class XML_PARSER;
}

class CDC;
class CScrollBar;

typedef CArray<CReportItem*, CReportItem*> CReportItemArray;

// Messages between the canvas, its item windows and its host (decimal numbers).
enum ReportMessage : UINT {
  RM_ITEMRECORD = 9000,    // a MSG-shaped record; to the host also every pre-translated message
  RM_ITEMFOCUS = 9001,     // control id; the item got the focus or was clicked in design mode
  RM_ITEMKILLFOCUS = 9002, // control id; the item lost the focus
  RM_HOSTFOCUS = 9003,     // to the host: control id, lParam of the 9001
  RM_ITEMSIZE = 9004,      // control id; the item window changed size
  RM_CHECKCLICK = 9005,    // control id; a check box was clicked
  RM_RUBBERBAND = 9006,    // record message: a rubber band rectangle (RECT*)
  RM_ITEMMOVED = 9020,     // record message: an item was dragged (two ints dx, dy)
  RM_SHOWIMAGE = 9022,     // a picture window of a group was shown or hidden
  RM_IMECOMPOSED = 9023,   // record message: text composed by the input method
  RM_ROLLBACKLOADED = 9025 // to the host: a roll-back point was loaded
};

class CReportCtrl : public CWnd {
 public:
  CReportCtrl();
  ~CReportCtrl() override;

  // ---- members a host sets directly ----
  BOOL m_bRollBack = 0;         // roll-back points are taken (design editing)
  CReportItemArray m_arrComputeItems;  // edit boxes that carry a formula
  BOOL m_bAutoDelete = 0;       // delete the object after its window is destroyed
  CWnd* m_pSharedWnd = nullptr; // handed to every text item window; destroyed with the canvas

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
  // The creation tool (0 = select) and the class cursor that goes with it.
  void SetCurType(ItemType nType);
  // New paper settings; recentres the pages, rebuilds the scroll bars and places the windows.
  BOOL ModifyPaper(CRect rcMargin, CRect rcPaper, int nCount, COLORREF crPaper, COLORREF crDesk);
  COLORREF GetPaperColor() const { return m_crPaper; }
  CString GetXMLPath() const { return m_strXMLPath; }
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

  // Prints the report; refused (0) while a load runs.
  int PrintDoc(int nMode, void* pPrintInfo, void* pDC);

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
  LRESULT OnChildFocus(WPARAM nID, LPARAM lParam);
  LRESULT OnChildKillFocus(WPARAM nID, LPARAM lParam);
  LRESULT OnChildSize(WPARAM nID, LPARAM lParam);
  LRESULT OnChildMessage(WPARAM wParam, LPARAM lParam);
  LRESULT OnShowImage(WPARAM wParam, LPARAM lParam);

  // ---- window placement and painting ----
  void CreateItems(int nIndex);
  void OrderItems();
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
  int SaveRollBackPoint();
  void PaserComputeItems(CReportItemArray& list);
  void DoComputeItems(CReportItem* pChanged);
  void ShowPageInfo(int nMode);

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
  int m_nCurType = 0;
  BOOL m_bModifying = 0;
  BOOL m_bItemsCreated = 0;
  BOOL m_bRefLineVert = 0;
  BOOL m_bRefLineHorz = 0;
  UINT m_nFastKey = 0;
  int m_nScrollTarget = 0;
  CStringArray m_arrRollBack;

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
  int LoadItems(SiblingWalk& walk, const CString& strFolder, int& nFontBase, int bHeader, int nPage, FileLoad& load);
  // The same for the attribute form; bSuccess becomes 1 when ITEMCOUNT was found and, with the
  // check on outside design mode, the label texts match strCheck; else it stays or becomes 0.
  int LoadItemsXMS(SiblingWalk& walk, const CString& strFolder, int& nFontBase, const CString& strCheck,
                   int& bSuccess, int bHeader, int nPage, FileLoad& load);
  int ReadItems(SiblingWalk& walk, const CString& strFolder, int& nFontBase, int bHeader, int nPage, BOOL bXMS,
                CString* pCheckInput, int* pSuccess, const CString& strCheck, FileLoad& load);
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
