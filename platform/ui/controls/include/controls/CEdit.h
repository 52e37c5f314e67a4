// CEdit: the edit control (class "Edit"). Text is GBK bytes; positions are byte offsets, a line
// break ("\r\n") being two. Sends EN_SETFOCUS, EN_KILLFOCUS, EN_UPDATE then EN_CHANGE (for user
// changes and WM_SETTEXT alike), EN_MAXTEXT; Ctrl+C/X/V/A/Z and Shift+Delete/Insert work as
// on Windows, through the clipboard.
#pragma once

#include <controls/ControlDefs.h>
#include <ui/CWnd.h>

class CEdit : public CWnd {
 public:
  // style: ES_* and WS_*; WS_CHILD is added.
  virtual BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  void GetSel(int& start, int& end) const;
  DWORD GetSel() const;  // MAKELONG(start, end)
  // start -1 removes the selection; end -1 selects to the end.
  void SetSel(int start, int end, BOOL noScroll = FALSE);
  void SetSel(DWORD selection, BOOL noScroll = FALSE) {
    SetSel((short)LOWORD(selection), (short)HIWORD(selection), noScroll);
  }
  void ReplaceSel(LPCTSTR text, BOOL canUndo = FALSE);
  void Clear();
  void Copy();
  void Cut();
  void Paste();
  BOOL Undo();
  BOOL CanUndo() const;
  void EmptyUndoBuffer();
  void SetLimitText(UINT max);
  void LimitText(int max = 0) { SetLimitText((UINT)max); }
  UINT GetLimitText() const;
  BOOL GetModify() const;
  void SetModify(BOOL modified = TRUE);
  BOOL SetReadOnly(BOOL readOnly = TRUE);
  void SetPasswordChar(TCHAR ch);
  int GetLineCount() const;
  int LineIndex(int line = -1) const;
  int LineFromChar(int index = -1) const;
  int LineLength(int index = -1) const;
  // Copies line `index` (at most maxLength bytes, no terminator added); returns the bytes copied.
  int GetLine(int index, LPTSTR buffer, int maxLength) const;
  CPoint PosFromChar(UINT index) const;
  int CharFromPos(CPoint pt) const;  // MAKELONG(char, line)
};
