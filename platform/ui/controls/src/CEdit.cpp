/*
 * Wraps an edit control window as typed calls that pack arguments into window messages and unpack
 * the replies. Text, selection and undo state live in the window, with nothing cached here. Create
 * must succeed before the other methods have a window to talk to.
 */
#include <controls/CEdit.h>

#include "ControlWindow.h"

BOOL CEdit::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  ui::controls::detail::RegisterAllClasses();
  return CWnd::Create(WC_EDIT, nullptr, style, rect, parent, id);
}

void CEdit::GetSel(int& start, int& end) const {
  DWORD s = 0, e = 0;
  SendMessage(EM_GETSEL, (WPARAM)&s, (LPARAM)&e);
  start = (int)s;
  end = (int)e;
}

DWORD CEdit::GetSel() const {
  int s, e;
  GetSel(s, e);
  // Each half holds 16 bits, so larger offsets wrap: 70000 comes back as 4464. The two-int
  // overload has no such limit.
  return MAKELONG(s, e);
}

void CEdit::SetSel(int start, int end, BOOL noScroll) {
  SendMessage(EM_SETSEL, (WPARAM)start, (LPARAM)end);
  if (!noScroll) SendMessage(EM_SCROLLCARET);
}

void CEdit::ReplaceSel(LPCTSTR text, BOOL canUndo) {
  SendMessage(EM_REPLACESEL, (WPARAM)canUndo, (LPARAM)text);
}
void CEdit::Clear() { SendMessage(WM_CLEAR); }
void CEdit::Copy() { SendMessage(WM_COPY); }
void CEdit::Cut() { SendMessage(WM_CUT); }
void CEdit::Paste() { SendMessage(WM_PASTE); }
BOOL CEdit::Undo() { return (BOOL)SendMessage(EM_UNDO); }
BOOL CEdit::CanUndo() const { return (BOOL)SendMessage(EM_CANUNDO); }
void CEdit::EmptyUndoBuffer() { SendMessage(EM_EMPTYUNDOBUFFER); }
void CEdit::SetLimitText(UINT max) { SendMessage(EM_LIMITTEXT, (WPARAM)max); }
UINT CEdit::GetLimitText() const { return (UINT)SendMessage(EM_GETLIMITTEXT); }
BOOL CEdit::GetModify() const { return (BOOL)SendMessage(EM_GETMODIFY); }
void CEdit::SetModify(BOOL modified) { SendMessage(EM_SETMODIFY, (WPARAM)modified); }
BOOL CEdit::SetReadOnly(BOOL readOnly) { return (BOOL)SendMessage(EM_SETREADONLY, (WPARAM)readOnly); }
// The unsigned char step keeps a code such as 0xE9 from sign-extending into a huge WPARAM.
void CEdit::SetPasswordChar(TCHAR ch) { SendMessage(EM_SETPASSWORDCHAR, (WPARAM)(unsigned char)ch); }
int CEdit::GetLineCount() const { return (int)SendMessage(EM_GETLINECOUNT); }
int CEdit::LineIndex(int line) const { return (int)SendMessage(EM_LINEINDEX, (WPARAM)line); }
int CEdit::LineFromChar(int index) const { return (int)SendMessage(EM_LINEFROMCHAR, (WPARAM)index); }
int CEdit::LineLength(int index) const { return (int)SendMessage(EM_LINELENGTH, (WPARAM)index); }

int CEdit::GetLine(int index, LPTSTR buffer, int maxLength) const {
  // The buffer's first WORD carries its capacity to the control, so it must hold at least two
  // bytes.
  if (!buffer || maxLength < 2) return 0;
  *(WORD*)buffer = (WORD)maxLength;
  return (int)SendMessage(EM_GETLINE, (WPARAM)index, (LPARAM)buffer);
}

CPoint CEdit::PosFromChar(UINT index) const {
  LRESULT r = SendMessage(EM_POSFROMCHAR, (WPARAM)index);
  // Signed casts keep positions left of or above the client area negative: 0xFFF6 becomes -10.
  return CPoint((short)LOWORD(r), (short)HIWORD(r));
}

int CEdit::CharFromPos(CPoint pt) const {
  return (int)SendMessage(EM_CHARFROMPOS, 0, MAKELPARAM(pt.x, pt.y));
}
