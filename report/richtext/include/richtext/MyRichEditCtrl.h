// CMyRichEditCtrl: the window of every text-bearing report item (labels, edit boxes, page numbers,
// image notes, the edit field of check boxes), a "RichEdit20A" control with GBK text.
//
// Positions. Once the window class "RichEdit20A" was chosen (m_nRichVersion 2), GetSel, SetSel
// and GetCharPos count bytes of the GBK text in which every paragraph break is one byte, and
// GetWindowTextLength counts characters (a double-byte character as one, a break as one). With
// m_nRichVersion 1 positions go to the control unchanged.
//
// The item tells its owner (else its parent) by SendMessage: RTM_ITEMFOCUS on focus and on left
// button releases, RTM_ITEMKILLFOCUS on focus loss, RTM_ITEMSIZE on resize, and RTM_ITEMRECORD
// with a MSG-shaped record for a design-mode move (RTM_ITEMMOVED) and a composed input-method
// text (RTM_IMETEXT).
#pragma once

#include <richtext/LinkStruck.h>

#include <base/Array.h>
#include <base/CString.h>
#include <base/Time.h>
#include <gdi/GdiTypes.h>
#include <richedit/CRichEditCtrl.h>
#include <richedit/RichEditTypes.h>
#include <ui/CToolTipCtrl.h>

class CDC;
class CFont;
class CDlgInputDict;
class CRichDateTimePicker;

// Message numbers between item windows and the canvas.
enum RichItemMessage : UINT {
  RTM_ITEMRECORD = 9000,     // wParam 0, lParam a MSG-shaped record
  RTM_ITEMFOCUS = 9001,      // control id; lParam 0 on focus, the key flags on a button release
  RTM_ITEMKILLFOCUS = 9002,  // control id
  RTM_ITEMSIZE = 9004,       // control id
  RTM_LINKTAB = 9006,        // to the item itself: 1 backward, 0 forward
  RTM_LINKCLOSE = 9007,
  RTM_LINKSELCHANGED = 9008,
  RTM_ITEMMOVED = 9020,      // record: lParam points to two ints, the move in pixels
  RTM_IMETEXT = 9023,        // record: lParam points to the CString of the text
};

class CMyRichEditCtrl : public CRichEditCtrl {
 public:
  // A pair of texts: what to find and its replacement (line-count table: lines and factor).
  struct SConvertItem {
    CString strFind;
    CString strReplace;
  };
  // A snapshot of the undo stack: the whole content as RTF and the control's selection.
  struct SUndoItem {
    CString strRtf;
    LONG nStart = 0;
    LONG nEnd = 0;
  };

  // Sets the defaults and reads [ShowLink] LinkBox (default 0, written back) when the program
  // has an application profile.
  CMyRichEditCtrl();
  ~CMyRichEditCtrl() override;

  // The rich edit library of the process ("RICHED20.DLL"), loaded by the first creation.
  static HMODULE m_hDll20;

  // ---- lifetime ----
  // Destroys the date-time picker and its font, the dictionary popup and the companion scroll
  // bar, and removes all choice links.
  void ClearAll();

  // ---- configuration ----
  void SetCtrlType(int nType) { m_nCtrlType = nType; }
  void SetIsImgNote(BOOL bImgNote) { m_bIsImgNote = bImgNote; }
  void SetImgPosWnd(CWnd* pWnd) { m_pImgPosWnd = pWnd; }
  void SetFormBGColor(COLORREF cr) { m_crFormBG = cr; }
  void EnableLink(BOOL bLink) { m_bLink = bLink; }
  // A non-zero value also turns links on.
  void EnableChangeLink(BOOL bChange);
  void SetMultiSelectMode(BOOL bMulti) { m_bMultiSelect = bMulti; }
  BOOL GetMultiSelectMode() const { return m_bMultiSelect; }
  // Switching on sets the back colour by kind (label, page number, image note, other).
  void SetDesign(BOOL bDesign);
  // Forced to 1 while editing is disabled; hides the date-time picker.
  void SetIsReadOnly(BOOL bReadOnly);
  // 0 also makes the item read-only.
  void SetEnableEdit(BOOL bEnable);
  void SetPrintVisibleOnly(BOOL bVisibleOnly) { m_bPrintVisibleOnly = bVisibleOnly; }
  // Remembers nCmdShow > 0 as the visibility; IsWindowVisible returns that, not the window state.
  BOOL ShowWindow(int nCmdShow);
  BOOL IsWindowVisible() const { return m_bVisible; }
  void SetEnableFontSizeAuto(BOOL b) { m_bEnableFontSizeAuto = b; }
  BOOL GetEnableFontSizeAuto() const { return m_bEnableFontSizeAuto; }
  void SetFontSizeAuto(BOOL b) { m_bFontSizeAuto = b; }
  BOOL GetFontSizeAuto() const { return m_bFontSizeAuto; }
  void SetSelectAllOnFocus(BOOL b) { m_bSelectAllOnFocus = b; }
  DWORD GetLastEditTime() const { return m_dwLastEditTime; }
  int GetRichVersion() const { return m_nRichVersion; }
  // Places the companion scroll bar (5 pixels wide) at the item's right edge, in the parent's
  // coordinates, without resizing or redrawing.
  void SetScrollSize();

  // ---- input dictionary ----
  // Does nothing when the file cannot be opened for reading. The popup window itself is not
  // available in this build, so no popup is made and the path is not kept.
  void SetDictFile(CString strPath);
  void ShowDictDlg(BOOL bShow);
  // Replaces the selection of the item `owner` by the text (undoable) and focuses it.
  static void DoSelectText(CString strText, void* owner);

  // ---- date-time display ----
  void SetDateTimeFormat(CString strFormat) { m_strDateTimeFormat = strFormat; }
  CString GetDateTimeFormat() const { return m_strDateTimeFormat; }
  // The date-time with the format's tokens yyyy, yy, MM, dd, HH, hh, mm, ss.
  CString FormatDateTime(const COleDateTime& dt) const;
  // The picker's font from the default format's height, face "宋体"; made again on every call.
  CFont* GetFontDT();
  // The picker shown over the item while it has the focus; NULL when none.
  CRichDateTimePicker* GetDateTimeCtrl() const { return m_pDateTimeCtrl; }

  // ---- text and selection (positions: see the file comment) ----
  // Replaces the whole content by an RTF text.
  void SetText(CString strRtf);
  // The whole content as RTF.
  CString GetText();
  // The selection with every "\r\n", then every "\r", as "\n".
  CString GetSelText() const;
  int GetWindowTextLength() const;
  void GetSel(long& nStart, long& nEnd) const;
  void GetSel(CHARRANGE& cr) const;
  void SetSel(long nStart, long nEnd);  // a negative end is the end of the text
  void SetSel(CHARRANGE& cr);
  // Client coordinates of the character at the position.
  CPoint GetCharPos(long nPos) const;
  // Characters of a GBK text: a byte of 0x80 or above starts a two-byte character.
  static int GetStringWLen(CString str);
  // Plain text into the selection (a line feed makes a break); undoable with bCanUndo.
  void ReplaceSel(LPCTSTR lpszText, BOOL bCanUndo = FALSE);
  // Replaces the link list by copies of the given links.
  void SetArrLink(CArray<LinkStruck, LinkStruck&>& arrLinks);
  int GetLinkCount() const { return static_cast<int>(m_arrLinks.GetSize()); }

  // ---- character formats ----
  // Reads the control's default format into m_cfDefault; returns its height.
  LONG SaveDefaultFont();
  // Sets the control's default format; on success the height becomes the base of the automatic
  // font shrink. 1 on success, else 0.
  BOOL SetDefaultCharFormat(CHARFORMAT& cf);
  BOOL SetDefaultCharFormat(CHARFORMAT2& cf);
  // The whole text's format (m_cfWhole) becomes the default format; the whole text stays selected.
  void SaveCharFormat();
  // Adds nDelta twips (0 resets) to the size of the saved default format and applies it to the
  // whole text; nothing while no default format is saved.
  void ChangeFontSize(int nDelta);
  // The font dialog for the range (byte positions); the choice is applied to the range.
  void SetSelTextFont(long nStart, long nEnd);
  void ResetFont(CString) {}
  // The format as a LOGFONT; the height uses the vertical resolution of pDC (none: kept).
  static void CfToLf(CHARFORMAT cf, LOGFONT& lf, CDC* pDC);
  // The longer form (size field 84 or more) also gives the weight field with CFM_WEIGHT.
  static void CfToLf(const CHARFORMAT2& cf, LOGFONT& lf, CDC* pDC);
  void CfToLf(CHARFORMAT cf, LOGFONT& lf);
  // The LOGFONT into the format's character set, effects, height and face.
  void LfToCf(LOGFONT lf, CHARFORMAT& cf);
  // The 60 bytes of the format as signed decimals each followed by "|". 0 only without memory.
  static BOOL CfToStr(CHARFORMAT cf, CString& str);
  // Reads that text form; 1 when 60 numbers were read (the format replaced), else 0 (untouched).
  static BOOL StrToCf(CString str, CHARFORMAT& cf);

  // ---- paragraphs (all restore the selection) ----
  void SetParaAlign(WORD wAlign, BOOL bWhole);
  void SetParaLineSpacing(int nRule, long nSpacing, BOOL bWhole);
  void GetParaLineForamt(int& nRule, long& nSpacing, WORD& wAlign, BOOL bWhole);
  // Applies the remembered paragraph format to the whole text, when there is one.
  void ResetParaFormat();

  // ---- automatic font size ----
  // "lines:factor;..." list; from each line count on the height is multiplied by its factor.
  void SetLineCountFontSize(CString strList);
  // Shrinks the whole text by the line-count table from the base height.
  void ChangeFontSizeByLineCount();

  // ---- undo snapshots and input-method texts ----
  // Appends a snapshot of the content and the selection (not while m_bInUndo is set).
  void PushUndo();
  void ClearUndo();
  BOOL CanUndo() const { return m_arrUndo.GetSize() > 0; }
  // Queues a composed text; 100 ms after the last one the owner gets every queued text, in
  // order, each as its own RTM_IMETEXT record.
  void AddIMEText(CString strText);

  // ---- tooltip ----
  // The item's tooltip text ("\\n" pairs become line feeds); an empty text removes the tool.
  void SetToolTipText(CString strText);

  // ---- reference range ----
  // "low~high;lowmsg~highmsg"; returns 2 with a ";" and a range before it, else 0. The tooltip
  // then shows the range; otherwise it is removed.
  int SetReferenceRange(CString strText);
  // Checks the plain text against the range; the message of a violated bound, else empty. Sets
  // the back colour and the tooltip.
  CString CheckReferenceRange();
  int GetCheckReferenceRangeResult() const { return m_nRangeResult; }

  // ---- compute formula and convert dictionary ----
  // Stores the formula (item names in square brackets), empties both formula arrays and lists
  // the names in m_arrFormulaNames; returns the number of names.
  int SetComputeFormula(CString strFormula);
  // Appends the bracketed names of the text to names, each once; returns the array's new size.
  static int ParserConditionField(CString strText, CStringArray& names);
  // TRUE when pItem (an item record the canvas put there) is one of the formula's inputs.
  BOOL FingComputeItem(void* pItem) const;
  // "find:replace;..." list into m_arrConvert (emptied first).
  void SetConvertDict(CString strDict) { ParseConvertList(strDict, m_arrConvert); }

  // ---- list parsing shared by the convert dictionary and the line-count table ----
  static void ParseConvertList(const CString& strList, CArray<SConvertItem, SConvertItem&>& arr);


 protected:
  // ---- links (marks: the link effect with the link id in the kerning field) ----
  // The id of the link around the caret (0 none) and its range in item positions.
  WORD GetLink(CHARRANGE& cr, BOOL bRestore);
  // The format of the range (empty: the character before it); size field 0 when no link.
  // bControl: positions of the control instead of item positions.
  CHARFORMAT2 GetLinkFormat(CHARRANGE cr, BOOL bControl);
  BOOL GetLinkArrayID(WORD wID, int& nIndex) const;
  void RemoveAllLinks();
  void SetLinkVisible(BOOL bShow);
  void OnLink(WORD wID, CHARRANGE cr);
  LRESULT OnLinkTab(WPARAM wParam, LPARAM lParam);
  LRESULT OnLinkClose(WPARAM wParam, LPARAM lParam);

  // ---- window ----
  BOOL PreCreateWindow(CREATESTRUCT& cs) override;
  BOOL PreTranslateMessage(MSG* pMsg) override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  LRESULT DefWindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
  BOOL OnChildNotify(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;
  void PostNcDestroy() override;
  // Allows the change of protected text (result 0).
  virtual void OnProtected(NMHDR* pNMHDR, LRESULT* pResult);

  int OnCreate(LPCREATESTRUCT cs) override;
  void OnDestroy() override;
  void OnSize(UINT nType, int cx, int cy) override;
  void OnSetFocus(CWnd* pOldWnd) override;
  void OnKillFocus(CWnd* pNewWnd) override;
  void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnLButtonDown(UINT nFlags, CPoint pt) override;
  void OnLButtonUp(UINT nFlags, CPoint pt) override;
  void OnMouseMove(UINT nFlags, CPoint pt) override;
  BOOL OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) override;
  void OnMove(int x, int y) override;
  void OnMoving(UINT nSide, LPRECT lpRect) override;
  void OnVScroll(UINT nCode, UINT nPos, CScrollBar* pBar) override;
  void OnTimer(UINT_PTR nIDEvent) override;

 private:
  // Sends a message to the owner, else the parent.
  LRESULT NotifyOwner(UINT msg, WPARAM wParam, LPARAM lParam);
  // Sends RTM_ITEMRECORD carrying a MSG-shaped record.
  void NotifyRecord(UINT nRecordMsg, LPARAM lParam);
  // Byte position to control position (the window text with CR LF as one byte).
  long ByteToCharPos(long nPos) const;
  long CharToBytePos(long nPos);
  // The plain window text with every break as "\n".
  CString GetBreakText() const;
  // Applies a paragraph format to the selection or the whole text, restoring the selection.
  void ApplyParaFormat(PARAFORMAT2& pf, BOOL bWhole);
  // The date-time picker takes over the focus; FALSE when it cannot be shown.
  BOOL ShowDateTimePicker();
  // Typing with choice links in the text (the link format and background follow the typing);
  // before: the selection in item positions before the key.
  void TypeWithLinks(UINT nChar, CHARRANGE before, bool bHandToControl);
  // Applies a link's format with the background its measurement check gives.
  void ApplyLinkCheck(LinkStruck& link, CHARFORMAT2 cf);
  void OnImeStart();
  LRESULT OnImeEnd(UINT msg, WPARAM wParam, LPARAM lParam);

 public:
  // Fields, in the order the item keeps them.
  CDlgInputDict* m_pDictDlg = nullptr;
  CWnd* m_pScrollBar = nullptr;  // companion scroll bar, made and attached by the canvas
  CToolTipCtrl m_ToolTip;
  BOOL m_bAutoDelete = FALSE;
  CArray<SUndoItem, SUndoItem&> m_arrUndo;
  BOOL m_bInUndo = FALSE;
  CStringArray m_arrIMEText;
  BOOL m_bSelectAllOnFocus = FALSE;
  LONG m_nBaseHeight = 0;
  LONG m_nAutoHeight = 0;
  BOOL m_bEnableFontSizeAuto = TRUE;
  BOOL m_bPastePlain = TRUE;
  BOOL m_bFontSizeAuto = TRUE;
  DWORD m_dwLastEditTime = 0;
  int m_nRichVersion = 1;
  CString m_strLineNoChar;
  int m_nLineSpaceCount = 0;
  PARAFORMAT2 m_pfSaved{};
  BOOL m_bLinkBusy = FALSE;
  BOOL m_bVisible = TRUE;
  int m_nCtrlType = 1;
  BOOL m_bReadOnly = FALSE;
  BOOL m_bEnableEdit = TRUE;
  BOOL m_bPrintVisibleOnly = FALSE;
  int m_nMoveState[2] = {-1, -1};
  POINT m_ptDragOrg{0, 0};
  BOOL m_bDesign = FALSE;
  COLORREF m_crFormBG = 0;
  CHARFORMAT2 m_cfWhole{};
  CHARFORMAT2 m_cfDefault{};
  int m_nFontDelta = 0;
  BOOL m_bIsImgNote = FALSE;
  int m_nLinkBox = 0;
  CWnd* m_pImgPosWnd = nullptr;
  BOOL m_bLink = TRUE;
  BOOL m_bChangeLink = FALSE;
  int m_nNextLinkID = 1;
  int m_nMenuLink = -1;
  CArray<LinkStruck, LinkStruck&> m_arrLinks;
  BOOL m_bMultiSelect = FALSE;
  CArray<SConvertItem, SConvertItem&> m_arrConvert;
  CArray<SConvertItem, SConvertItem&> m_arrLineCountFont;
  CString m_strDateTimeFormat;
  CRichDateTimePicker* m_pDateTimeCtrl = nullptr;
  CFont* m_pFontDT = nullptr;
  CString m_strRange, m_strRangeLow, m_strRangeHigh, m_strLowTip, m_strHighTip;
  COLORREF m_crRangeMark = static_cast<COLORREF>(-1);
  int m_nRangeResult = 0;
  BOOL m_bFormulaInput = FALSE;
  CString m_strFormula;
  CStringArray m_arrFormulaNames;
  CPtrArray m_arrFormulaItems;
};
