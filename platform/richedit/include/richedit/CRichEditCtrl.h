// CRichEditCtrl: the window object of a rich edit control. Every member sends the control's
// message to the window (see RichEditMessages.h); positions count characters, breaks count one.
#pragma once

#include <richedit/RichEditMessages.h>
#include <richedit/RichEditOle.h>

#include <base/CString.h>
#include <ui/CWnd.h>

class CDC;

// Registers the "RichEdit20A" window class for windows created by class name (dialog
// templates, CreateWindowEx); CRichEditCtrl does it itself. Returns TRUE.
BOOL AfxInitRichEdit2();

class CRichEditCtrl : public CWnd {
 public:
  // Registers the "RichEdit20A" class (once) so that it can be created from then on.
  CRichEditCtrl();

  // A child rich edit window with the given styles (WS_CHILD added).
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  BOOL CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  using CWnd::Create;
  using CWnd::CreateEx;

  // ---- selection and text ----
  void GetSel(CHARRANGE& cr) const;
  void GetSel(long& start, long& end) const;
  void SetSel(const CHARRANGE& cr);
  void SetSel(long start, long end);  // (0, -1) selects all
  void ReplaceSel(LPCTSTR text, BOOL canUndo = FALSE);
  CString GetSelText() const;  // breaks as CR
  long GetTextRange(int first, int last, CString& text) const;
  long GetTextLength() const;  // of the CR LF text, as WM_GETTEXTLENGTH
  long GetTextLengthEx(DWORD flags, UINT codePage = (UINT)-1) const;
  int GetLine(int line, LPTSTR buffer, int maxLength) const;
  WORD GetSelectionType() const;
  void HideSelection(BOOL hide, BOOL permanent);
  BOOL GetModify() const;
  void SetModify(BOOL modified = TRUE);
  void LimitText(long chars = 0);
  long GetLimitText() const;
  BOOL SetReadOnly(BOOL readOnly = TRUE);

  // ---- formats ----
  DWORD GetSelectionCharFormat(CHARFORMAT& cf) const;
  DWORD GetSelectionCharFormat(CHARFORMAT2& cf) const;
  BOOL SetSelectionCharFormat(CHARFORMAT& cf);
  BOOL SetSelectionCharFormat(CHARFORMAT2& cf);
  BOOL SetWordCharFormat(CHARFORMAT& cf);
  DWORD GetDefaultCharFormat(CHARFORMAT& cf) const;
  DWORD GetDefaultCharFormat(CHARFORMAT2& cf) const;
  BOOL SetDefaultCharFormat(CHARFORMAT& cf);
  BOOL SetDefaultCharFormat(CHARFORMAT2& cf);
  DWORD GetParaFormat(PARAFORMAT& pf) const;
  DWORD GetParaFormat(PARAFORMAT2& pf) const;
  BOOL SetParaFormat(PARAFORMAT& pf);
  BOOL SetParaFormat(PARAFORMAT2& pf);
  COLORREF SetBackgroundColor(BOOL sysColor, COLORREF color);  // returns the previous colour

  // ---- streams ----
  long StreamIn(int format, EDITSTREAM& es);
  long StreamOut(int format, EDITSTREAM& es);

  // ---- lines, positions, scrolling ----
  int GetLineCount() const;
  int GetFirstVisibleLine() const;
  void LineScroll(int lines, int chars = 0);
  int LineIndex(int line = -1) const;
  int LineLength(int charIndex = -1) const;
  long LineFromChar(long charIndex) const;
  CPoint PosFromChar(UINT charIndex) const;  // client coordinates of the character's top left
  int CharFromPos(CPoint pt) const;
  void GetRect(LPRECT rect) const;
  void SetRect(LPCRECT rect);

  // ---- notifications, options, layout for devices ----
  DWORD GetEventMask() const;
  DWORD SetEventMask(DWORD mask);  // returns the previous mask
  void RequestResize();
  UINT GetOptions() const;
  void SetOptions(WORD op, DWORD flags);
  // hdc null with width 0 wraps at the window, with width 1 not at all; a device wraps at
  // lineWidth twips.
  BOOL SetTargetDevice(HDC hdc, long lineWidth);
  BOOL SetTargetDevice(CDC& dc, long lineWidth);
  // Lays out (and with display draws) fr->chrg into fr->rc of fr->hdc; returns the first
  // character that did not fit. fr null releases the cached layout.
  long FormatRange(FORMATRANGE* fr, BOOL display = TRUE);
  BOOL DisplayBand(LPRECT rect);

  // ---- undo, clipboard, objects ----
  BOOL CanUndo() const;
  BOOL Undo();
  BOOL CanRedo() const;
  BOOL Redo();
  void EmptyUndoBuffer();
  UINT SetUndoLimit(UINT limit);
  void StopGroupTyping();
  void Cut();
  void Copy();
  void Paste();
  void Clear();
  BOOL CanPaste(UINT format = 0) const;
  // The control's OLE interface (a reference for the caller to Release), null without a window.
  IRichEditOle* GetIRichEditOle() const;
};
