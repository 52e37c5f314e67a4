/*
 * Wraps a rich edit window in a class whose methods turn into messages sent to m_hWnd, each
 * waiting for the reply. The text, selection and formats live in the control, so the object caches
 * none of them. Each way of making the window registers the window class first. Methods that fetch
 * text measure it, allocate a buffer and then let the control fill it, while format methods pass
 * through one helper that stamps the record's size.
 */
#include <richedit/CRichEditCtrl.h>

#include "RichEditControl.h"

#include <gdi/CDC.h>

#include <vector>

namespace {

// Casts the last argument to LPARAM, so pointers and plain numbers share one call. The cast drops
// const and the type, so each caller must pass what its message expects.
template <class T>
LRESULT Send(const CRichEditCtrl* c, UINT msg, WPARAM wParam, T lParam) {
  return ::SendMessage(c->m_hWnd, msg, wParam, (LPARAM)(lParam));
}

// A format record goes with its own size, which says which form it is.
template <class F>
DWORD Format(const CRichEditCtrl* c, UINT msg, WPARAM scope, F& f) {
  // F is deduced from the argument, so the overloads for the short and the long record differ only
  // in the size written here.
  f.cbSize = sizeof f;
  return static_cast<DWORD>(Send(c, msg, scope, &f));
}

}  // namespace

BOOL AfxInitRichEdit2() {
  richedit::EnsureRichEditClass();
  return TRUE;
}

// Registering here as well means the class exists even when the window is made by something other
// than Create or CreateEx.
CRichEditCtrl::CRichEditCtrl() { richedit::EnsureRichEditClass(); }

// WS_CHILD is added whatever style the caller gives, and the window starts without text.
BOOL CRichEditCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  richedit::EnsureRichEditClass();
  return CWnd::Create(RICHEDIT_CLASSA, nullptr, style | WS_CHILD, rect, parent, id);
}

BOOL CRichEditCtrl::CreateEx(DWORD exStyle, DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  richedit::EnsureRichEditClass();
  return CWnd::CreateEx(exStyle, RICHEDIT_CLASSA, nullptr, style | WS_CHILD, rect, parent, id);
}

void CRichEditCtrl::GetSel(CHARRANGE& cr) const { Send(this, EM_EXGETSEL, 0, &cr); }

// Starting from 0, 0 makes the answer an empty selection at the start when nothing fills the
// record, as when there is no window.
void CRichEditCtrl::GetSel(long& start, long& end) const {
  CHARRANGE cr{0, 0};
  GetSel(cr);
  start = cr.cpMin;
  end = cr.cpMax;
}

void CRichEditCtrl::SetSel(const CHARRANGE& cr) { Send(this, EM_EXSETSEL, 0, &cr); }

void CRichEditCtrl::SetSel(long start, long end) {
  CHARRANGE cr{static_cast<LONG>(start), static_cast<LONG>(end)};
  SetSel(cr);
}

void CRichEditCtrl::ReplaceSel(LPCTSTR text, BOOL canUndo) { Send(this, EM_REPLACESEL, canUndo, text); }

// The selection is read first to size the buffer: 5 characters get 11 bytes, room for five
// double-byte characters and the zero. The string's length comes from the control's count, not
// from a search for the zero.
CString CRichEditCtrl::GetSelText() const {
  CHARRANGE cr{0, 0};
  GetSel(cr);
  // Every character takes at most two bytes.
  std::vector<char> buffer(static_cast<size_t>(cr.cpMax - cr.cpMin) * 2 + 1, 0);
  LRESULT n = Send(this, EM_GETSELTEXT, 0, buffer.data());
  return CString(buffer.data(), static_cast<int>(n));
}

// A negative last stands for the end of the text. The buffer is then sized from the length of the
// whole text, which is more than enough when first is not 0.
long CRichEditCtrl::GetTextRange(int first, int last, CString& text) const {
  int length = last < 0 ? GetTextLength() : last - first;
  // Without this a reversed range would become a huge size_t in the allocation below.
  if (length < 0) length = 0;
  std::vector<char> buffer(static_cast<size_t>(length) * 2 + 1, 0);
  TEXTRANGE tr{{first, last}, buffer.data()};
  LRESULT n = Send(this, EM_GETTEXTRANGE, 0, &tr);
  text = CString(buffer.data(), static_cast<int>(n));
  return static_cast<long>(n);
}

// The control counts bytes here, with each paragraph break as CR LF, so the result can exceed the
// number of character positions.
long CRichEditCtrl::GetTextLength() const { return static_cast<long>(Send(this, WM_GETTEXTLENGTH, 0, 0)); }

// The request record travels in wParam, so this cannot go through Send with the pointer as its
// last argument.
long CRichEditCtrl::GetTextLengthEx(DWORD flags, UINT codePage) const {
  GETTEXTLENGTHEX g{flags, codePage};
  return static_cast<long>(::SendMessage(m_hWnd, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&g), 0));
}

// EM_GETLINE reads the room from the first WORD of the buffer, so a buffer of fewer than 2 bytes
// is refused. The control writes no terminating zero, so the caller must use the returned count.
int CRichEditCtrl::GetLine(int line, LPTSTR buffer, int maxLength) const {
  if (!buffer || maxLength < 2) return 0;
  *reinterpret_cast<WORD*>(buffer) = static_cast<WORD>(maxLength);
  return static_cast<int>(Send(this, EM_GETLINE, line, buffer));
}

WORD CRichEditCtrl::GetSelectionType() const { return static_cast<WORD>(Send(this, EM_SELECTIONTYPE, 0, 0)); }
// The second argument is accepted for the signature's sake and has no effect.
void CRichEditCtrl::HideSelection(BOOL hide, BOOL) { Send(this, EM_HIDESELECTION, hide, 0); }
BOOL CRichEditCtrl::GetModify() const { return Send(this, EM_GETMODIFY, 0, 0) ? TRUE : FALSE; }
void CRichEditCtrl::SetModify(BOOL modified) { Send(this, EM_SETMODIFY, modified, 0); }
// The limit goes in lParam for this message, unlike EM_LIMITTEXT, which takes it in wParam.
void CRichEditCtrl::LimitText(long chars) { Send(this, EM_EXLIMITTEXT, 0, chars); }
long CRichEditCtrl::GetLimitText() const { return static_cast<long>(Send(this, EM_GETLIMITTEXT, 0, 0)); }
BOOL CRichEditCtrl::SetReadOnly(BOOL readOnly) {
  return static_cast<BOOL>(Send(this, EM_SETREADONLY, readOnly, 0));
}

// The record is both input and output: its size goes in with the request and the control fills in
// the format.
DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMAT& cf) const {
  return Format(this, EM_GETCHARFORMAT, SCF_SELECTION, cf);
}
DWORD CRichEditCtrl::GetSelectionCharFormat(CHARFORMAT2& cf) const {
  return Format(this, EM_GETCHARFORMAT, SCF_SELECTION, cf);
}
BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMAT& cf) {
  return Format(this, EM_SETCHARFORMAT, SCF_SELECTION, cf);
}
BOOL CRichEditCtrl::SetSelectionCharFormat(CHARFORMAT2& cf) {
  return Format(this, EM_SETCHARFORMAT, SCF_SELECTION, cf);
}
// The control treats SCF_WORD with SCF_SELECTION as the plain selection scope.
BOOL CRichEditCtrl::SetWordCharFormat(CHARFORMAT& cf) {
  return Format(this, EM_SETCHARFORMAT, SCF_SELECTION | SCF_WORD, cf);
}
DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMAT& cf) const {
  return Format(this, EM_GETCHARFORMAT, SCF_DEFAULT, cf);
}
DWORD CRichEditCtrl::GetDefaultCharFormat(CHARFORMAT2& cf) const {
  return Format(this, EM_GETCHARFORMAT, SCF_DEFAULT, cf);
}
BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMAT& cf) {
  return Format(this, EM_SETCHARFORMAT, SCF_DEFAULT, cf);
}
BOOL CRichEditCtrl::SetDefaultCharFormat(CHARFORMAT2& cf) {
  return Format(this, EM_SETCHARFORMAT, SCF_DEFAULT, cf);
}
// Paragraph messages take no scope, so wParam is 0.
DWORD CRichEditCtrl::GetParaFormat(PARAFORMAT& pf) const { return Format(this, EM_GETPARAFORMAT, 0, pf); }
DWORD CRichEditCtrl::GetParaFormat(PARAFORMAT2& pf) const { return Format(this, EM_GETPARAFORMAT, 0, pf); }
BOOL CRichEditCtrl::SetParaFormat(PARAFORMAT& pf) { return Format(this, EM_SETPARAFORMAT, 0, pf); }
BOOL CRichEditCtrl::SetParaFormat(PARAFORMAT2& pf) { return Format(this, EM_SETPARAFORMAT, 0, pf); }
// A nonzero sysColor makes the control follow the system window colour and ignore color. The
// result is the colour in use before the call.
COLORREF CRichEditCtrl::SetBackgroundColor(BOOL sysColor, COLORREF color) {
  return static_cast<COLORREF>(Send(this, EM_SETBKGNDCOLOR, sysColor, color));
}

// With SFF_SELECTION in format the control keeps its scroll position; without it the view goes
// back to the first line.
long CRichEditCtrl::StreamIn(int format, EDITSTREAM& es) {
  return static_cast<long>(Send(this, EM_STREAMIN, format, &es));
}
long CRichEditCtrl::StreamOut(int format, EDITSTREAM& es) {
  return static_cast<long>(Send(this, EM_STREAMOUT, format, &es));
}

int CRichEditCtrl::GetLineCount() const { return static_cast<int>(Send(this, EM_GETLINECOUNT, 0, 0)); }
int CRichEditCtrl::GetFirstVisibleLine() const {
  return static_cast<int>(Send(this, EM_GETFIRSTVISIBLELINE, 0, 0));
}
// The arguments change places, because EM_LINESCROLL takes characters in wParam and lines in
// lParam.
void CRichEditCtrl::LineScroll(int lines, int chars) { Send(this, EM_LINESCROLL, chars, lines); }
// A line of -1 asks for the line that holds the caret.
int CRichEditCtrl::LineIndex(int line) const { return static_cast<int>(Send(this, EM_LINEINDEX, line, 0)); }
int CRichEditCtrl::LineLength(int charIndex) const {
  return static_cast<int>(Send(this, EM_LINELENGTH, charIndex, 0));
}
long CRichEditCtrl::LineFromChar(long charIndex) const {
  return static_cast<long>(Send(this, EM_EXLINEFROMCHAR, 0, charIndex));
}
// The control writes the point through the address in wParam, and the index goes in lParam. The
// message result carries nothing, so pt is read instead.
CPoint CRichEditCtrl::PosFromChar(UINT charIndex) const {
  POINT pt{0, 0};
  ::SendMessage(m_hWnd, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&pt), static_cast<LPARAM>(charIndex));
  return CPoint(pt.x, pt.y);
}
int CRichEditCtrl::CharFromPos(CPoint pt) const {
  POINT p{pt.x, pt.y};
  return static_cast<int>(Send(this, EM_CHARFROMPOS, 0, &p));
}
void CRichEditCtrl::GetRect(LPRECT rect) const { Send(this, EM_GETRECT, 0, rect); }
void CRichEditCtrl::SetRect(LPCRECT rect) { Send(this, EM_SETRECT, 0, rect); }

DWORD CRichEditCtrl::GetEventMask() const { return static_cast<DWORD>(Send(this, EM_GETEVENTMASK, 0, 0)); }
DWORD CRichEditCtrl::SetEventMask(DWORD mask) {
  return static_cast<DWORD>(Send(this, EM_SETEVENTMASK, 0, mask));
}
void CRichEditCtrl::RequestResize() { Send(this, EM_REQUESTRESIZE, 0, 0); }
UINT CRichEditCtrl::GetOptions() const { return static_cast<UINT>(Send(this, EM_GETOPTIONS, 0, 0)); }
// op is an ECOOP_ value that says whether flags replace the current options or are combined with
// them by OR, AND or XOR.
void CRichEditCtrl::SetOptions(WORD op, DWORD flags) { Send(this, EM_SETOPTIONS, op, flags); }
// With a device, lineWidth is the wrapping width in twips. With a null device, 1 turns wrapping
// off and other values wrap to the window.
BOOL CRichEditCtrl::SetTargetDevice(HDC hdc, long lineWidth) {
  return static_cast<BOOL>(
      ::SendMessage(m_hWnd, EM_SETTARGETDEVICE, reinterpret_cast<WPARAM>(hdc), lineWidth));
}
BOOL CRichEditCtrl::SetTargetDevice(CDC& dc, long lineWidth) {
  return SetTargetDevice(dc.GetSafeHdc(), lineWidth);
}
// Returns where the next page starts. A null fr makes the control forget the range it keeps for
// DisplayBand.
long CRichEditCtrl::FormatRange(FORMATRANGE* fr, BOOL display) {
  return static_cast<long>(Send(this, EM_FORMATRANGE, display, fr));
}
// Draws the range of the last FormatRange again, and fails when there is none or rect is null.
BOOL CRichEditCtrl::DisplayBand(LPRECT rect) {
  return static_cast<BOOL>(Send(this, EM_DISPLAYBAND, 0, rect));
}

BOOL CRichEditCtrl::CanUndo() const { return static_cast<BOOL>(Send(this, EM_CANUNDO, 0, 0)); }
BOOL CRichEditCtrl::Undo() { return static_cast<BOOL>(Send(this, EM_UNDO, 0, 0)); }
BOOL CRichEditCtrl::CanRedo() const { return static_cast<BOOL>(Send(this, EM_CANREDO, 0, 0)); }
BOOL CRichEditCtrl::Redo() { return static_cast<BOOL>(Send(this, EM_REDO, 0, 0)); }
void CRichEditCtrl::EmptyUndoBuffer() { Send(this, EM_EMPTYUNDOBUFFER, 0, 0); }
UINT CRichEditCtrl::SetUndoLimit(UINT limit) {
  return static_cast<UINT>(Send(this, EM_SETUNDOLIMIT, limit, 0));
}
void CRichEditCtrl::StopGroupTyping() { Send(this, EM_STOPGROUPTYPING, 0, 0); }
void CRichEditCtrl::Cut() { Send(this, WM_CUT, 0, 0); }
void CRichEditCtrl::Copy() { Send(this, WM_COPY, 0, 0); }
void CRichEditCtrl::Paste() { Send(this, WM_PASTE, 0, 0); }
void CRichEditCtrl::Clear() { Send(this, WM_CLEAR, 0, 0); }
BOOL CRichEditCtrl::CanPaste(UINT format) const {
  return static_cast<BOOL>(Send(this, EM_CANPASTE, format, 0));
}

// The control adds a reference for the caller, who should release it. The object belongs to the
// window, so the pointer must not be used after the window is destroyed.
IRichEditOle* CRichEditCtrl::GetIRichEditOle() const {
  IRichEditOle* ole = nullptr;
  if (!m_hWnd) return nullptr;
  Send(this, EM_GETOLEINTERFACE, 0, &ole);
  return ole;
}
