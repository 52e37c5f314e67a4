// CMyRichEditCtrl: the window of every text-bearing report item (labels, edit boxes, page numbers,
// image notes, the edit field of check boxes), a "RichEdit20A" control with GBK text.
//
// Positions. Once the window class "RichEdit20A" was chosen (m_nRichVersion 2), GetSel, SetSel
// and GetCharPos count bytes of the GBK text in which every paragraph break is one byte, and
// GetWindowTextLength counts characters (a double-byte character as one, a break as one). With
// m_nRichVersion 1 positions go to the control unchanged.
//
// The item tells its owner (else its parent) by SendMessage: RM_ITEMFOCUS on focus and on left
// button releases, RM_ITEMKILLFOCUS on focus loss, RM_ITEMSIZE on resize, and RM_ITEMRECORD
// with a MSG-shaped record for a design-mode move (RM_ITEMMOVED) and a composed input-method
// text (RM_IMECOMPOSED).
#pragma once

#include <richtext/LinkStruck.h>

#include <base/Array.h>
#include <base/CString.h>
#include <base/Time.h>
#include <gdi/GdiTypes.h>
#include <itemmsg/ItemMessages.h>
#include <richedit/CRichEditCtrl.h>
#include <richedit/RichEditTypes.h>
#include <controls/CToolTipCtrl.h>

#include <functional>
#include <vector>

class CDC;
class CFont;
class CComboBox;
class CDlgInputDict;
class CLinkComboBox;
class CRichDateTimePicker;
class CPdfDC;
class CPrintInfo;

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
  // An entry of the position dictionary: an option name and the marker's place on the image as
  // fractions of its width and height.
  struct SPosDictItem {
    CString strName;
    float fXPos = 0;
    float fYPos = 0;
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
  // Does nothing when the file cannot be opened for reading. The first call makes the hidden
  // input-dictionary popup (dialog 4001, under the main window, US keyboard while typing) whose
  // choice replaces the item's selection; every call hands it the file.
  void SetDictFile(CString strPath);
  // Shows or hides the popup, when there is one.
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
  // Replaces the link list by copies of the given links; marks and boxes are not touched.
  void SetArrLink(CArray<LinkStruck, LinkStruck&>& arrLinks);
  int GetLinkCount() const { return static_cast<int>(m_arrLinks.GetSize()); }

  // ---- text exchange: plain text or link markup ----
  // Link markup: <TEXT T="plain text"><I T="link text" S="start" E="end" TY="kind" COL="columns">
  // <C>option</C>...</I>...</TEXT>, positions in bytes with a break as one; TY and COL only when
  // above 0.
  //
  // The item's text: the date-time picker's value first, the reference range checked, an open
  // link box committed; as markup when bMarkup is set, links are on and the text holds links,
  // else plain (breaks CR LF). The result is read back through the convert dictionary.
  void GetWindowText(CString& rString, BOOL bMarkup = FALSE);
  // Replaces the whole text by markup (links rebuilt, ids from 1) or by plain text (breaks
  // "\n" or CR LF). The text goes through the convert dictionary and the date-time format
  // first; the own undo stack is emptied. The text the item already has only checks the range.
  void SetWindowText(LPCTSTR lpszString);
  // Replaces the selection by markup (links placed relative to the selection's start) or by
  // plain text (sets the modified flag); undoable with bCanUndo.
  void ReplaceSel(LPCTSTR lpszText, BOOL bCanUndo = FALSE);
  // Takes the choice links of a markup text over the text the item already shows (the rich text
  // of a report file, which keeps the links' marks but not their options): the item's links are
  // replaced by the markup's. FALSE, and nothing changed, when the text is no markup or its plain
  // text is not the item's.
  BOOL SetLinksFromMarkup(LPCTSTR lpszMarkup);
  // Replaces the text of link nIndex (the text of markup is taken alone) and moves the stored
  // ranges of the links after it; nothing for an index outside the list or an empty text.
  void SetLinkText(int nIndex, CString strText);
  // The drop-down box of link nIndex; NULL outside the list.
  CComboBox* GetLinkComboBox(int nIndex);
  // Removes link nIndex (-1: the current link): its marks go, its text and background stay.
  void DelLink(int nIndex);
  // Closes any open box, then opens link nIndex with its stored range moved by nOffset (box
  // mode only).
  void ShowLink(int nIndex, int nOffset);

  // ---- link option and multi-select dialogs ----
  // Makes the selection a link through the option dialog (value and sole option: the selected
  // text); the text itself stays. Nothing without a selection or when the dialog is cancelled.
  void AddLink();
  // The option dialog for the current link (one with a box): its text, kind, columns and the
  // box's options are replaced by the dialog's. The text in the document stays.
  void EditLink();
  // The multi-select dialog for link nIndex (one with a box); the checked options, joined by
  // ";", replace its text. One such dialog at a time in the process; nothing for an index
  // outside the list or an empty result.
  void ShowMultiSelect(int nIndex);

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
  // The font dialog for the range (byte positions); the choice is applied to the range (GB2312;
  // the background is left as it is). On the whole text in design mode also the default format.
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
  // Appends a snapshot of the content and the selection after a change (not while m_bInUndo is
  // set).
  void PushUndo();
  // Goes back one change: drops the snapshot of what is shown and restores the one before it
  // (the state before the first change at the bottom). 0 when there is nothing to go back to.
  BOOL PopUndo();
  // PopUndo; with nothing to go back to, the control's own undo and its result.
  BOOL Undo();
  // Empties the stack (and forgets the state before the first change).
  void ClearUndo();
  BOOL CanUndo() const { return m_arrUndo.GetSize() > 0; }
  // Queues a composed text; 100 ms after the last one the owner gets every queued text, in
  // order, each as its own RM_IMECOMPOSED record.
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
  // "find:replace;..." list into m_arrConvert (emptied first). A find text "/x/g" replaces
  // every x, "/x/" removes the first x, "*" matches any non-empty text.
  void SetConvertDict(CString strDict) { ParseConvertList(strDict, m_arrConvert); }

  // ---- position dictionary, line numbers, indents, colour markers ----
  // Loads the position dictionary: DICT elements (NAME, XPOS, YPOS) under a TEXT root. From a
  // file (bFile) the document also becomes the item's text, as markup; from a text it does not.
  // An unreadable dictionary changes nothing.
  void LoadPosDict(CString strText, BOOL bFile);
  // Numbers the paragraphs 1, 2, ... with the separator "、" (command 140) or "." (141), or
  // m_strLineNoChar when set; an old number with "、" or "." is replaced.
  void SetLineNo(WORD nCmd);
  // Replaces the leading spaces (half and full width) of every paragraph by m_nLineSpaceCount
  // spaces.
  void SetLineAlign();
  // Applies the markers "[B]", "[Red]", "[Blue]", "[Green]" of the text to the whole text and
  // removes them; without markers the text becomes black, not bold, not struck out.
  void DecodeTextFont();

  // ---- list parsing shared by the convert dictionary and the line-count table ----
  static void ParseConvertList(const CString& strList, CArray<SConvertItem, SConvertItem&>& arr);

  // ---- printing and HTML ----
  // nPos: the continuation position in bytes of the text, 0 on a first page; a first page sets
  // it to the first byte that did not fit (the text length when all fitted), a later page keeps
  // it. Every character is drawn where the window lays it out, with its own font and colour.
  // Into the print view's DC, rc in its device units; characters stand on the bottom of the
  // tallest one of their line. Nothing with a null pDC or pInfo. The fourth argument is unused.
  void PrintReport(CDC* pDC, CPrintInfo* pInfo, CRect rc, int nUnused, int& nPos, BOOL bWholeChar);
  // Into a printer or image DC; positions scaled by fScaleX/fScaleY. bPrinterFont: fonts from
  // the format's twips (x 0.7), else the screen font with its height x fFontScale.
  void PrintDoc(CDC* pDC, CRect rc, float fScaleX, float fScaleY, BOOL bPrinterFont, int& nPos,
                float fFontScale);
  // Onto the current PDF page, rc in points; nLine: the first line to draw, set to the first
  // line not drawn (the line count when all were drawn).
  void PrintPDF(CPdfDC* pDC, CRect rc, int& nLine, float fScale, BOOL bWholeLine);
  // The text from nPos as <font style='...'> fragments, one per run of equal formats; text and
  // face names are escaped. Empty for an empty item.
  CString GetHTML(int& nPos);

  // ---- context menu, clipboard and pictures ----
  // Puts the text on the clipboard in the format (CF_TEXT, CF_DSPTEXT); always 0.
  static int SaveToClipboard(CString strText, UINT nFormat);
  // The clipboard's text of the format; empty when it cannot be opened or has none.
  static CString GetClipboardText(UINT nFormat);
  // Embeds the BMP file as a picture at the caret; a message box when it cannot be read.
  void InsertBitmap(CString strPath);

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
  // 9007: lParam 0 caret to the current link's start, above 0 to its end plus lParam (then the
  // item takes the focus), -1 caret unchanged; the boxes are committed. Box mode only.
  LRESULT OnLinkClose(WPARAM wParam, LPARAM lParam);
  // The position after the first link character from nPos forward, or the position of the first
  // one before nPos backward; -1 when none lies that way.
  long FindLink(long nPos, BOOL bForward, BOOL bKeepSel);
  // Where a link's box goes: under the range's first character, as high as its character height.
  CRect GetLinkRect(CHARRANGE cr);
  // Marks the entry's range as a new link and makes its box; FALSE (nothing marked) when the
  // entry has a box already or its range is empty, inverted or beyond the text.
  BOOL AddLink(LinkStruck& link);
  // Menu mode: option nIndex of the current link becomes its text; no link is current after.
  void OnLinkSelect(int nIndex);
  // 9008 from a box: an image note's first link places the image position marker.
  LRESULT OnLinkSelChanged(WPARAM wParam, LPARAM lParam);
  // Key-down: nothing while read-only; Ctrl twice within a second opens the input dictionary;
  // Ctrl+Z is the item's undo; Delete follows the typing rules.
  void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
  void OnRButtonUp(UINT nFlags, CPoint pt) override;
  void OnMButtonDown(UINT nFlags, CPoint pt) override;
  void OnMButtonUp(UINT nFlags, CPoint pt) override;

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
  // The context menu's commands: 2000 + i (menu mode: option i of the current link, handled
  // alone), 101-109 (edit, font, picture), 120-122 (links), 130-132 (link markup on the
  // clipboard), 140-146 (line numbers, font size, indent), 150 (range message to the clipboard);
  // then the base handling. A cancelled picture choice (108) returns 0 without it.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  // ---- context menu ----
  // The link's options (a link under the caret, menu mode) or the edit menu, at the cursor.
  void OnRButtonDown(UINT nFlags, CPoint pt) override;
  // Nothing: the item shows its own menu on the button press.
  void OnContextMenu(CWnd* pWnd, CPoint pt) override;
  // Commands 120 (add a link over the selection) and 121 (edit the current link), which need the
  // link option dialog; TRUE when handled.
  BOOL OnLinkOptionCommand(UINT nID);

 private:
  // Sends a message to the owner, else the parent.
  LRESULT NotifyOwner(UINT msg, WPARAM wParam, LPARAM lParam);
  // Sends RM_ITEMRECORD carrying a MSG-shaped record.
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
  // The background of a link by its measurement check: none in range, cyan without a value,
  // red outside the range.
  static void SetLinkBackground(CHARFORMAT2& cf, int nCheck);
  // Applies a link's format with the background its measurement check gives.
  void ApplyLinkCheck(LinkStruck& link, CHARFORMAT2 cf);
  void OnImeStart();
  LRESULT OnImeEnd(UINT msg, WPARAM wParam, LPARAM lParam);
  // Calls fn with the start of every paragraph in turn (bytes), the text as fn leaves it; the
  // selection is put back afterwards.
  void WalkParagraphs(const std::function<void(long)>& fn);
  // Places a link box at rc, no wider than the client area right of it.
  void PlaceLinkBox(CLinkComboBox* box, const CRect& rc);
  // The option menu of link nIndex at the cursor; it becomes the current link.
  void ShowLinkMenu(int nIndex);
  // Gives the current link's box the focus; false when there is none.
  bool FocusCurrentBox();
  // Keeps the state before a change that will take the first snapshot of the stack.
  void RememberUndoBase();
  // The width in item positions of the character at nPos (backward: ending at nPos), 2 for a
  // double-byte character; its format in cf. The character stays selected.
  long ExamineChar(long nPos, bool bBackward, CHARFORMAT2& cf);
  // Plain text into the selection, CR LF as one break; sets the modified flag.
  void ReplacePlain(CString strText, BOOL bCanUndo);
  // Rewrites a link's stored range with a plain text (no undo) in its stored format; the new
  // end is stored. Returns the change of the end.
  long RewriteLink(LinkStruck& link, const CString& strText);
  // Link nIndex alone as markup for the clipboard: its text as root and link text (S 0, E its
  // length) and its box's options; empty for a link without a box.
  CString GetLinkMarkup(int nIndex);
  // Marks one link read from markup (positions plus nOffset) and fills its box; an entry that
  // cannot be marked is dropped. The new link becomes the current one.
  void AddMarkupLink(const CString& strText, long nStart, long nEnd, int nType, int nCol,
                     const std::vector<CString>& options, long nOffset, BOOL bPasted);
  // The conversion of a text set (GetConvertTo) and read back (GetConvertFrom).
  CString GetConvertTo(CString strText) const;
  CString GetConvertFrom(CString strText) const;
  // A text that parses as a date-time, shown in the date-time format; else unchanged.
  CString FormatDateTime(CString strText) const;

  // ---- printing ----
  // The tallest character of the line that holds pos (from pos on): its format, text and client
  // position; above 0 when it is taller than the first one.
  LONG GetLineHeight(LONG pos, CHARFORMAT& cf, CString& text, CPoint& pt);

  SUndoItem m_undoBase;
  BOOL m_bUndoBase = FALSE;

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
  CArray<SPosDictItem, SPosDictItem&> m_arrPosDict;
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
