// The "Edit" class: single-line and multi-line text in GBK bytes, the selection and caret, typing,
// the editing keys, mouse selection, one level of undo, the clipboard, and EN_ notifications
// (EN_UPDATE then EN_CHANGE after each change of the text by the user or by WM_SETTEXT).
#include <controls/Clipboard.h>
#include <controls/Ime.h>
#include "ControlWindow.h"

#include <algorithm>
#include <strings.h>
#include <cctype>
#include <vector>

namespace ui {
namespace controls {
namespace detail {

namespace {

// Pixels between the client edge and the text. Drawing, hit testing and scrolling share it and
// have to agree, or clicks land beside the text.
const int kMargin = 2;

// Positions are byte offsets into m_text. Typing, deleting, pasting and composed input all go
// through ReplaceSel, which applies the limit, saves the undo state and notifies. WM_CREATE,
// WM_SETTEXT and undo set m_text directly and do their own bookkeeping.
class EditControl : public ControlWindow {
 public:
  using ControlWindow::ControlWindow;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  std::string m_text;
  // The caret is the moving end and may lie before the anchor, so code that needs an ordered range
  // uses SelStart and SelEnd.
  size_t m_anchor = 0, m_caret = 0;  // selection from anchor to caret
  // Size in bytes that an edit through ReplaceSel may reach; WM_SETTEXT does not check it.
  size_t m_limit = 0x7FFFFFFE;
  bool m_modified = false;
  std::string m_undoText;
  size_t m_undoCaret = 0;
  bool m_canUndo = false;
  char m_password = 0;
  // Pixels by which the text is shifted left; m_firstLine is the vertical counterpart, counted in
  // lines.
  int m_scrollX = 0;
  int m_firstLine = 0;
  bool m_selecting = false;

  bool Multi() const { return (Style() & ES_MULTILINE) != 0; }
  bool ReadOnly() const { return (Style() & ES_READONLY) != 0; }
  size_t SelStart() const { return std::min(m_anchor, m_caret); }
  size_t SelEnd() const { return std::max(m_anchor, m_caret); }
  // Start offsets of the lines ("\r\n" ends a line; a lone "\n" too).
  std::vector<size_t> LineStarts() const;
  size_t LineOf(size_t pos) const;
  size_t LineEnd(size_t line) const;
  std::string Shown(size_t from, size_t to) const;
  POINT PosFromChar(size_t pos) const;
  size_t CharFromPos(POINT pt) const;
  void SetSel(size_t anchor, size_t caret);
  // Replaces the selection; false when nothing could be inserted (limit, read-only checks are
  // the caller's). Notifies when the text changed and notify is set.
  bool ReplaceSel(std::string text, bool byUser, bool keepUndo);
  void Changed();
  void ScrollToCaret();
  void PlaceCaret();
  void OnKey(UINT vk);
  void OnChar(UINT ch);
  void Paint(HDC given) override;
};

// Recomputed from the text on each call. The list has at least the entry 0, so an index from
// LineOf is valid in it. "ab\r\ncd" gives 0 and 4, and a text that ends in a line break gets a
// last, empty line.
std::vector<size_t> EditControl::LineStarts() const {
  std::vector<size_t> starts{0};
  if (!Multi()) return starts;
  for (size_t i = 0; i < m_text.size(); ++i)
    if (m_text[i] == '\n') starts.push_back(i + 1);
  return starts;
}

size_t EditControl::LineOf(size_t pos) const {
  std::vector<size_t> starts = LineStarts();
  return (size_t)(std::upper_bound(starts.begin(), starts.end(), pos) - starts.begin()) - 1;
}

size_t EditControl::LineEnd(size_t line) const {
  std::vector<size_t> starts = LineStarts();
  if (line + 1 >= starts.size()) return m_text.size();
  size_t end = starts[line + 1] - 1;  // the '\n'
  if (end > starts[line] && m_text[end - 1] == '\r') --end;
  return end;
}

// The mask replaces bytes, so a two-byte character shows as two mask characters. Measuring and
// drawing both use this text, which keeps the caret in step with what is seen.
std::string EditControl::Shown(size_t from, size_t to) const {
  std::string s = m_text.substr(from, to - from);
  if (m_password) std::fill(s.begin(), s.end(), m_password);
  return s;
}

// Gives client coordinates, which may be negative when the position is scrolled out to the left or
// above the first visible line.
POINT EditControl::PosFromChar(size_t pos) const {
  pos = std::min(pos, m_text.size());
  size_t line = LineOf(pos);
  size_t start = LineStarts()[line];
  POINT pt;
  pt.x = kMargin + Measure(Shown(start, pos)).cx - m_scrollX;
  pt.y = kMargin + ((int)line - m_firstLine) * LineHeight();
  return pt;
}

size_t EditControl::CharFromPos(POINT pt) const {
  std::vector<size_t> starts = LineStarts();
  int line = m_firstLine + (pt.y - kMargin) / LineHeight();
  // Points above or below the text are taken to the first or last line.
  line = std::max(0, std::min(line, (int)starts.size() - 1));
  size_t pos = starts[(size_t)line], end = LineEnd((size_t)line);
  int x = pt.x - kMargin + m_scrollX;
  while (pos < end) {
    size_t next = NextCharPos(m_text, pos);
    int left = Measure(Shown(starts[(size_t)line], pos)).cx;
    int right = Measure(Shown(starts[(size_t)line], next)).cx;
    // The middle of a character decides the side: for one that spans 10 to 18, x 13 stays before
    // it and x 14 goes past it.
    if (x < (left + right) / 2) break;
    pos = next;
  }
  return pos;
}

// Offsets beyond the text are clamped, so callers may pass large ones. Scrolling comes before
// placing the caret because the caret's pixel position depends on the scroll offsets.
void EditControl::SetSel(size_t anchor, size_t caret) {
  m_anchor = std::min(anchor, m_text.size());
  m_caret = std::min(caret, m_text.size());
  ScrollToCaret();
  PlaceCaret();
  Redraw();
}

bool EditControl::ReplaceSel(std::string text, bool byUser, bool keepUndo) {
  size_t start = SelStart(), end = SelEnd();
  // Selected bytes are about to go, so they count as room: limit 10, 9 bytes of text and 3
  // selected leave 4. The inner min gives 0 instead of wrapping round when the text is already
  // over the limit.
  size_t room = m_limit - std::min(m_limit, m_text.size() - (end - start));
  bool cut = text.size() > room;
  if (cut) {
    // Keep whole characters only.
    size_t fit = 0;
    while (fit < text.size() && NextCharPos(text, fit) <= room) fit = NextCharPos(text, fit);
    // With room for 3 bytes, two two-byte characters are cut to the first one, 2 bytes.
    text.resize(fit);
  }
  // Nothing to insert and nothing to delete leaves text, undo state and modified flag alone. An
  // empty text with a selection goes on and deletes the selection.
  if (text.empty() && start == end) {
    if (cut) NotifyCommand(EN_MAXTEXT);
    return false;
  }
  if (keepUndo) {
    // Has to be saved before the replacement below; there is one level, so the earlier saved text
    // is lost.
    m_undoText = m_text;
    m_undoCaret = m_caret;
    m_canUndo = true;
  }
  m_text.replace(start, end - start, text);
  m_anchor = m_caret = start + text.size();
  if (byUser) m_modified = true;
  ScrollToCaret();
  PlaceCaret();
  Changed();
  if (cut) NotifyCommand(EN_MAXTEXT);
  return true;
}

// Callers update text and selection before this call, since a handler of either notification may
// ask the control for them.
void EditControl::Changed() {
  NotifyCommand(EN_UPDATE);
  Redraw();
  NotifyCommand(EN_CHANGE);
}

void EditControl::ScrollToCaret() {
  RECT rc;
  ::GetClientRect(hwnd, &rc);
  int width = rc.right - 2 * kMargin;
  size_t line = LineOf(m_caret);
  int x = Measure(Shown(LineStarts()[line], m_caret)).cx;
  // Scrolling a third of the width further than needed spares a scroll at each typed character.
  // With width 90, x 100 and no scroll, m_scrollX becomes 40 and the caret shows at 60.
  if (x - m_scrollX > width) m_scrollX = x - width + width / 3;
  if (x < m_scrollX) m_scrollX = std::max(0, x - width / 3);
  if (Multi()) {
    int visible = std::max(1, (int)(rc.bottom - 2 * kMargin) / LineHeight());
    if ((int)line < m_firstLine) m_firstLine = (int)line;
    if ((int)line >= m_firstLine + visible) m_firstLine = (int)line - visible + 1;
  }
}

void EditControl::PlaceCaret() {
  // The system caret is shared between windows, so a control without the focus must not move it.
  if (::GetFocus() != hwnd) return;
  POINT pt = PosFromChar(m_caret);
  ::SetCaretPos(pt.x, pt.y);
}

// Keys that move the caret leave the switch by break and end in SetSel. Keys that edit, use the
// clipboard or have nothing to do return directly.
void EditControl::OnKey(UINT vk) {
  bool shift = GetKeyState(VK_SHIFT) < 0, ctrl = GetKeyState(VK_CONTROL) < 0;
  size_t caret = m_caret;
  switch (vk) {
    case VK_LEFT:
      // Without shift, an arrow key collapses a selection to the side it points to instead of
      // moving one character on.
      if (!shift && SelStart() != SelEnd())
        caret = SelStart();
      else
        caret = PrevCharPos(m_text, m_caret);
      // Stopping between '\r' and '\n' would let the next edit split the line break, so the caret
      // steps before the pair.
      if (caret > 0 && m_text[caret] == '\n' && m_text[caret - 1] == '\r') --caret;
      break;
    case VK_RIGHT:
      // A "\r\n" is passed in one step. The caret may equal the text size here, which compare
      // accepts; a larger offset would throw.
      if (!shift && SelStart() != SelEnd())
        caret = SelEnd();
      else
        caret = m_text.compare(m_caret, 2, "\r\n") == 0 ? m_caret + 2 : NextCharPos(m_text, m_caret);
      break;
    case VK_HOME:
      caret = ctrl ? 0 : LineStarts()[LineOf(m_caret)];
      break;
    case VK_END:
      caret = ctrl ? m_text.size() : LineEnd(LineOf(m_caret));
      break;
    case VK_UP:
    case VK_DOWN: {
      if (!Multi()) return;
      size_t line = LineOf(m_caret);
      if ((vk == VK_UP && line == 0) || (vk == VK_DOWN && line + 1 >= LineStarts().size())) return;
      POINT pt = PosFromChar(m_caret);
      // Going through pixels keeps the caret near its horizontal place on a line of other length.
      // The move is exactly one line height, so CharFromPos gets -1 from its division for the line
      // above the first visible one.
      pt.y += vk == VK_UP ? -LineHeight() : LineHeight();
      caret = CharFromPos(pt);
      break;
    }
    case VK_DELETE:
      if (ReadOnly()) return;
      if (shift) {
        SendMessage(hwnd, WM_CUT, 0, 0);
        return;
      }
      if (SelStart() == SelEnd()) {
        size_t next = m_text.compare(m_caret, 2, "\r\n") == 0 ? m_caret + 2 : NextCharPos(m_text, m_caret);
        // Selecting the following character lets ReplaceSel delete it. If this selects nothing,
        // ReplaceSel returns without a change.
        m_anchor = next;
      }
      ReplaceSel("", true, true);
      return;
    case VK_INSERT:
      if (shift)
        SendMessage(hwnd, WM_PASTE, 0, 0);
      else if (ctrl)
        SendMessage(hwnd, WM_COPY, 0, 0);
      return;
    default:
      return;
  }
  // Shift keeps the anchor, so the selection grows or shrinks; otherwise both ends meet at the new
  // caret.
  SetSel(shift ? m_anchor : caret, caret);
}

// The clipboard and undo codes are sent on as messages, so the checks in those message cases apply
// to keys too. They come before the read-only test so that select all and copy work in a read-only
// box.
void EditControl::OnChar(UINT ch) {
  DWORD style = Style();
  switch (ch) {
    case 1:
      SetSel(0, m_text.size());
      return;  // Ctrl+A
    case 3:
      SendMessage(hwnd, WM_COPY, 0, 0);
      return;  // Ctrl+C
    case 0x16:
      SendMessage(hwnd, WM_PASTE, 0, 0);
      return;  // Ctrl+V
    case 0x18:
      SendMessage(hwnd, WM_CUT, 0, 0);
      return;  // Ctrl+X
    case 0x1A:
      SendMessage(hwnd, EM_UNDO, 0, 0);
      return;  // Ctrl+Z
    default:
      break;
  }
  if (ReadOnly()) return;
  if (ch == VK_BACK) {
    if (SelStart() == SelEnd()) {
      size_t prev = PrevCharPos(m_text, m_caret);
      // Removes a line break as a pair: in "ab\r\n" with the caret at 4, prev is 3 and becomes 2.
      if (prev > 0 && m_text.compare(prev - 1, 2, "\r\n") == 0) --prev;
      m_anchor = prev;
    }
    ReplaceSel("", true, true);
    return;
  }
  if (ch == VK_RETURN) {
    if (Multi()) ReplaceSel("\r\n", true, true);
    return;
  }
  if (ch == VK_TAB && !Multi()) return;
  // Remaining control codes insert nothing; a tab gets this far in a multi-line box and is
  // inserted as text.
  if (ch < 0x20 && ch != VK_TAB) return;
  std::string text;
  // A code above 0xFF is a two-byte character with the lead byte in the high half: 0xB0A1 is
  // stored as B0, then A1.
  if (ch > 0xFF) {
    text += (char)(ch >> 8);
    text += (char)(ch & 0xFF);
  } else {
    char c = (char)ch;
    // The cast to unsigned char is needed because the ctype functions are undefined for negative
    // values, which bytes from 0x80 up may be in a plain char.
    if (style & ES_UPPERCASE) c = (char)std::toupper((unsigned char)c);
    if (style & ES_LOWERCASE) c = (char)std::tolower((unsigned char)c);
    if ((style & ES_NUMBER) && !std::isdigit((unsigned char)c)) return;
    text += c;
  }
  ReplaceSel(text, true, true);
}

void EditControl::Paint(HDC given) {
  ControlPaint p(hwnd, CurrentFont(), given);
  if (!p.dc) return;
  bool enabled = ::IsWindowEnabled(hwnd) != FALSE;
  bool plain = !enabled || ReadOnly();
  HBRUSH back =
      ControlColor(plain ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT, p.dc, plain ? COLOR_3DFACE : COLOR_WINDOW);
  FillRect(p.dc, &p.client, back);
  SetBkMode(p.dc, TRANSPARENT);
  // Read after ControlColor, because a WM_CTLCOLOR handler may set the text color of the DC. It is
  // set again for each line, as drawing a selection changes it.
  COLORREF textColor = GetTextColor(p.dc);
  bool showSel = SelStart() != SelEnd() && (::GetFocus() == hwnd || (Style() & ES_NOHIDESEL));
  std::vector<size_t> starts = LineStarts();
  int h = LineHeight();
  for (size_t line = (size_t)m_firstLine; line < starts.size(); ++line) {
    int y = kMargin + ((int)line - m_firstLine) * h;
    // Lines are drawn downward, so the first one below the client area ends the work.
    if (y > p.client.bottom) break;
    size_t from = starts[line], to = LineEnd(line);
    std::string shown = Shown(from, to);
    int x = kMargin - m_scrollX;
    DWORD align = Style() & (ES_CENTER | ES_RIGHT);
    if (align && !Multi()) {
      int w = Measure(shown).cx;
      // Aligned single-line text is placed from its measured width and ignores m_scrollX.
      x = align == ES_RIGHT ? p.client.right - kMargin - w : (p.client.right - w) / 2;
    }
    SetTextColor(p.dc, textColor);
    TextOut(p.dc, x, y, shown.c_str(), (int)shown.size());
    // Cuts the selection to this line; on a line outside it s is not below e, and nothing is
    // highlighted. The selected part is painted over the line just drawn, starting at the measured
    // width of the text before it.
    size_t s = std::max(from, SelStart()), e = std::min(to, SelEnd());
    if (showSel && s < e) {
      int left = x + Measure(Shown(from, s)).cx, right = x + Measure(Shown(from, e)).cx;
      RECT sel{left, y, right, y + h};
      FillRect(p.dc, &sel, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(p.dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
      std::string part = Shown(s, e);
      TextOut(p.dc, left, y, part.c_str(), (int)part.size());
    }
  }
}

LRESULT EditControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      if (Style() & ES_PASSWORD) m_password = '*';
      // The window name is the initial text (CreateWindowEx("Edit", text, ...), dialog templates).
      auto* cs = (LPCREATESTRUCT)lParam;
      // The name may be a resource number in place of a pointer, and such a value must not be read
      // as a string.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) m_text = cs->lpszName;
      return Default(msg, wParam, lParam);
    }
    case WM_SETTEXT:
      m_text = lParam ? (const char*)lParam : "";
      // Old offsets, scroll positions and undo text do not fit the new text, so they are reset
      // before the notifications go out.
      m_anchor = m_caret = 0;
      m_scrollX = m_firstLine = 0;
      m_modified = false;
      m_canUndo = false;
      ::DefWindowProc(hwnd, msg, wParam, lParam);
      PlaceCaret();
      Changed();
      return TRUE;
    case WM_GETTEXT: {
      char* buf = (char*)lParam;
      int max = (int)wParam;
      if (!buf || max <= 0) return 0;
      // The buffer size includes the zero: size 5 and "abcdef" give 4 bytes and the result 4.
      int n = std::min<int>((int)m_text.size(), max - 1);
      m_text.copy(buf, (size_t)n);
      buf[n] = 0;
      return n;
    }
    case WM_GETTEXTLENGTH:
      return (LRESULT)m_text.size();
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // Asking for all keys keeps a dialog from using Enter for its default button.
      if (Multi() && (Style() & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETFOCUS:
      ::CreateCaret(hwnd, nullptr, 1, LineHeight());
      // The caret has to be created before it can be placed, and a new caret stays hidden until
      // ShowCaret.
      PlaceCaret();
      ::ShowCaret(hwnd);
      Redraw();
      NotifyCommand(EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      ::DestroyCaret();
      Redraw();
      NotifyCommand(EN_KILLFOCUS);
      return 0;
    // Shift keeps the anchor and extends the selection to the click. The capture keeps mouse moves
    // coming when the pointer leaves the window, so dragging can go on.
    case WM_LBUTTONDOWN: {
      TakeFocus();
      size_t pos = CharFromPos(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      SetSel((wParam & MK_SHIFT) ? m_anchor : pos, pos);
      ::SetCapture(hwnd);
      m_selecting = true;
      return 0;
    }
    case WM_MOUSEMOVE:
      if (m_selecting) SetSel(m_anchor, CharFromPos(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}));
      return 0;
    case WM_LBUTTONUP:
      if (m_selecting) ::ReleaseCapture();
      m_selecting = false;
      return 0;
    // Once the capture is lost the button release may go elsewhere, so the drag ends here.
    case WM_CAPTURECHANGED:
      m_selecting = false;
      return 0;
    case WM_LBUTTONDBLCLK: {
      // A double click selects the word under the point.
      size_t pos = CharFromPos(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      // A word is a run of bytes that are not white space, so punctuation belongs to it.
      auto isWord = [&](size_t i) { return i < m_text.size() && !std::isspace((unsigned char)m_text[i]); };
      size_t s = pos, e = pos;
      while (s > 0 && isWord(s - 1)) --s;
      while (isWord(e)) ++e;
      SetSel(s, e);
      return 0;
    }
    case WM_KEYDOWN: {
      // The edit field of a combo box leaves the list keys to the combo box.
      HWND parent = ::GetParent(hwnd);
      char cls[16] = "";
      if (parent) ::GetClassName(parent, cls, sizeof cls);
      if (strcasecmp(cls, WC_COMBOBOX) == 0) {
        bool listKey = wParam == VK_UP || wParam == VK_DOWN || wParam == VK_F4 || wParam == VK_PRIOR ||
                       wParam == VK_NEXT;
        // Enter and Escape belong to the combo box just while its list is open; otherwise the edit
        // field handles them.
        bool dropKey =
            (wParam == VK_RETURN || wParam == VK_ESCAPE) && ::SendMessage(parent, CB_GETDROPPEDSTATE, 0, 0);
        if (listKey || dropKey) return ::SendMessage(parent, msg, wParam, lParam);
      }
      OnKey((UINT)wParam);
      return 0;
    }
    case WM_CHAR:
      OnChar((UINT)wParam);
      return 0;
    case WM_IME_COMPOSITION: {
      // The finished text is inserted here in one piece and the message does not reach the default
      // handling, which would turn it into characters a second time.
      if (!(lParam & GCS_RESULTSTR) || ReadOnly()) return 0;
      std::string text = CompositionResult(hwnd);
      // Without a line break the search gives npos, and substr keeps the whole text.
      if (!Multi()) text = text.substr(0, text.find_first_of("\r\n"));
      if (!text.empty()) ReplaceSel(text, true, true);
      return 0;
    }
    case EM_GETSEL: {
      if (wParam) *(DWORD*)wParam = (DWORD)SelStart();
      if (lParam) *(DWORD*)lParam = (DWORD)SelEnd();
      // The result has 16 bits for each end, so larger offsets are capped at 0xFFFF; the pointers
      // receive the uncapped values.
      return MAKELONG(std::min<size_t>(SelStart(), 0xFFFF), std::min<size_t>(SelEnd(), 0xFFFF));
    }
    case EM_SETSEL: {
      // A negative start drops the selection at the caret, and a negative end means the end of the
      // text, so 0 and -1 select everything.
      int s = (int)wParam, e = (int)lParam;
      if (s < 0) {
        SetSel(m_caret, m_caret);
        return 0;
      }
      size_t anchor = (size_t)s, caret = e < 0 ? m_text.size() : (size_t)e;
      SetSel(anchor, caret);
      return 0;
    }
    case EM_REPLACESEL:
      // Replacing by message leaves the modified flag as it is, and wParam decides whether undo is
      // possible.
      ReplaceSel(lParam ? (const char*)lParam : "", false, wParam != 0);
      return 0;
    case EM_LIMITTEXT:
      // Zero brings back the default limit. Text already longer than a new limit is not cut.
      m_limit = wParam ? (size_t)wParam : 0x7FFFFFFE;
      return 0;
    case EM_GETLIMITTEXT:
      return (LRESULT)m_limit;
    case EM_GETMODIFY:
      return m_modified;
    case EM_SETMODIFY:
      m_modified = wParam != 0;
      return 0;
    case EM_SETREADONLY:
      ::SetWindowLong(hwnd, GWL_STYLE,
                      wParam ? (LONG)(Style() | ES_READONLY) : (LONG)(Style() & ~ES_READONLY));
      Redraw();
      return TRUE;
    case EM_SETPASSWORDCHAR:
      m_password = (char)wParam;
      Redraw();
      return 0;
    case EM_GETPASSWORDCHAR:
      return (unsigned char)m_password;
    case EM_GETLINECOUNT:
      return (LRESULT)LineStarts().size();
    case EM_LINEINDEX: {
      std::vector<size_t> starts = LineStarts();
      int line = (int)wParam < 0 ? (int)LineOf(m_caret) : (int)wParam;
      return line < (int)starts.size() ? (LRESULT)starts[(size_t)line] : -1;
    }
    case EM_LINEFROMCHAR:
      return (LRESULT)LineOf((int)wParam < 0 ? m_caret : (size_t)wParam);
    // wParam is a character position, not a line number, and the length leaves out the line break.
    case EM_LINELENGTH: {
      size_t line = LineOf((int)wParam < 0 ? m_caret : std::min((size_t)wParam, m_text.size()));
      return (LRESULT)(LineEnd(line) - LineStarts()[line]);
    }
    case EM_GETLINE: {
      std::vector<size_t> starts = LineStarts();
      char* buf = (char*)lParam;
      if (!buf || wParam >= starts.size()) return 0;
      // The caller passes the buffer size in the first WORD of the buffer, so it must be read
      // before the copy overwrites it. No zero is appended.
      WORD max = *(WORD*)buf;
      std::string line = m_text.substr(starts[wParam], LineEnd(wParam) - starts[wParam]);
      size_t n = std::min<size_t>(line.size(), max);
      line.copy(buf, n);
      return (LRESULT)n;
    }
    case EM_POSFROMCHAR: {
      POINT pt = PosFromChar((size_t)wParam);
      return MAKELONG(pt.x, pt.y);
    }
    case EM_CHARFROMPOS: {
      size_t pos = CharFromPos(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return MAKELONG(pos, LineOf(pos));
    }
    case EM_SCROLLCARET:
      ScrollToCaret();
      Redraw();
      return TRUE;
    case EM_GETFIRSTVISIBLELINE:
      return Multi() ? m_firstLine : 0;
    case EM_LINESCROLL: {
      // Lines by lParam (negative: up), kept inside the text; TRUE for a multi-line box.
      if (!Multi()) return FALSE;
      const int last = std::max(0, (int)LineStarts().size() - 1);
      m_firstLine = std::min(last, std::max(0, m_firstLine + (int)lParam));
      Redraw();
      return TRUE;
    }
    case EM_CANUNDO:
      return m_canUndo;
    case EM_EMPTYUNDOBUFFER:
      m_canUndo = false;
      return 0;
    case EM_UNDO:
    case WM_UNDO: {
      if (!m_canUndo) return FALSE;
      // Swapping keeps the undone text as the new undo state, so a second undo brings it back.
      std::swap(m_text, m_undoText);
      std::swap(m_caret, m_undoCaret);
      m_caret = std::min(m_caret, m_text.size());
      m_anchor = m_caret;
      m_modified = true;
      ScrollToCaret();
      Changed();
      return TRUE;
    }
    case WM_COPY:
      // A password box copies nothing, which keeps its text off the clipboard.
      if (SelStart() != SelEnd() && !m_password)
        ui::PutClipboardText(hwnd, m_text.substr(SelStart(), SelEnd() - SelStart()));
      return 0;
    case WM_CUT:
      if (SelStart() == SelEnd() || ReadOnly() || m_password) return 0;
      ui::PutClipboardText(hwnd, m_text.substr(SelStart(), SelEnd() - SelStart()));
      ReplaceSel("", true, true);
      return 0;
    case WM_CLEAR:
      if (!ReadOnly()) ReplaceSel("", true, true);
      return 0;
    case WM_PASTE: {
      std::string text;
      if (ReadOnly() || !ui::GetClipboardText(hwnd, text)) return 0;
      if (!Multi()) text = text.substr(0, text.find_first_of("\r\n"));
      ReplaceSel(text, true, true);
      return 0;
    }
    case WM_SIZE:
      // A smaller window may leave the caret outside the visible part.
      ScrollToCaret();
      return Default(msg, wParam, lParam);
    default:
      return Default(msg, wParam, lParam);
  }
}

}  // namespace

WNDPROC EditProc() { return ControlProc<EditControl>; }

}  // namespace detail
}  // namespace controls
}  // namespace ui
