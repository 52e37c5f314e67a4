// The smaller common controls:
//   [tooltip]  "tooltips_class32"
//   [progress] "msctls_progress32"
//   [slider]   "msctls_trackbar32": WM_HSCROLL/WM_VSCROLL with TB_ codes to the parent
//   [spin]     "msctls_updown32": UDN_DELTAPOS (may refuse), then WM_VSCROLL SB_THUMBPOSITION
//   [tab]      "SysTabControl32": TCN_SELCHANGING (may refuse), then TCN_SELCHANGE
//
// The tooltip is a popup that shows the text of the tool under the mouse. Mouse
// moves reach it through TTM_RELAYEVENT; after the initial delay (a timer on the driven clock)
// it shows at the cursor, and hides after the auto-pop delay, when the mouse leaves the tool (a
// move onto another tool, or a look at the cursor every 100 ms while shown), on a button press,
// or when deactivated. "\n" breaks lines; lines wider than the maximum width wrap.
#include "ControlWindow.h"

#include <algorithm>
#include <map>
#include <vector>

namespace ui {
namespace controls {
namespace detail {

namespace {

// The three timers belong to the tip's own window. Setting one that is already running replaces
// it, so each new SetTimer call restarts that wait from zero.
const UINT_PTR kShowTimer = 1;
const UINT_PTR kHideTimer = 2;
const UINT_PTR kLeaveTimer = 3;
const UINT kLeaveCheckMs = 100;

// A registered tool, identified by hwnd and id together. With TTF_IDISHWND the id is itself a
// window handle and the whole window is the tool, so rect plays no part in hit testing; otherwise
// rect is in client coordinates of hwnd. The text is the control's own copy of the caller's
// string.
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  std::string text;
};

class ToolTipControl : public ControlWindow {
 public:
  using ControlWindow::ControlWindow;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  std::vector<Tool> m_tools;
  bool m_active = true;
  // Zero or less means no wrapping. TextSize and Paint both test it the same way, so the measured
  // size fits what is drawn.
  int m_maxWidth = -1;
  std::map<int, int> m_delays{{TTDT_INITIAL, 500}, {TTDT_AUTOPOP, 5000}, {TTDT_RESHOW, 100}};
  // An index into m_tools, -1 for none. It is set when the mouse enters a tool, before the tip
  // appears, and it outlives Pop.
  int m_current = -1;  // the tool under the mouse

  int Find(const TOOLINFO* ti) const {
    if (!ti) return -1;
    for (size_t i = 0; i < m_tools.size(); ++i)
      if (m_tools[i].hwnd == ti->hwnd && m_tools[i].id == ti->uId) return (int)i;
    return -1;
  }
  int ToolAt(HWND wnd, POINT pt) const;
  // Whether the cursor lies over the tool: its window, or its rectangle in its window.
  bool CursorOver(const Tool& t) const;
  // Stops all three timers and hides the tip but leaves m_current alone. After a button press or
  // the auto-pop delay the same tool is therefore still current, and the next move over it starts
  // a fresh initial delay.
  void Pop() {
    ::KillTimer(hwnd, kShowTimer);
    ::KillTimer(hwnd, kHideTimer);
    ::KillTimer(hwnd, kLeaveTimer);
    if (::IsWindowVisible(hwnd)) ::ShowWindow(hwnd, SW_HIDE);
  }
  void Show();
  SIZE TextSize(const std::string& text) const;
  void Paint(HDC given) override;
};

// Returns the index of the first match in the order of m_tools, so with overlapping rectangles the
// earlier tool wins. The point must be in client coordinates of wnd.
int ToolTipControl::ToolAt(HWND wnd, POINT pt) const {
  for (size_t i = 0; i < m_tools.size(); ++i) {
    const Tool& t = m_tools[i];
    if (t.flags & TTF_IDISHWND) {
      if ((HWND)t.id == wnd) return (int)i;
    } else if (t.hwnd == wnd && PtInRect(&t.rect, pt)) {
      return (int)i;
    }
  }
  return -1;
}

// Asks for the live cursor position instead of relying on a relayed move. Whole-window tools
// compare in screen coordinates, rectangle tools in client coordinates. A destroyed or hidden
// window counts as not under the cursor, which takes its tip down.
bool ToolTipControl::CursorOver(const Tool& t) const {
  POINT cursor;
  ::GetCursorPos(&cursor);
  HWND window = (t.flags & TTF_IDISHWND) ? (HWND)t.id : t.hwnd;
  if (!::IsWindow(window) || !::IsWindowVisible(window)) return false;
  if (t.flags & TTF_IDISHWND) {
    RECT r;
    ::GetWindowRect(window, &r);
    return PtInRect(&r, cursor) != FALSE;
  }
  ::ScreenToClient(window, &cursor);
  return PtInRect(&t.rect, cursor) != FALSE;
}

SIZE ToolTipControl::TextSize(const std::string& text) const {
  HDC dc = ::GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, CurrentFont());
  // DT_CALCRECT draws nothing and changes this rectangle to fit the text. Without a maximum width,
  // 10000 is just a wide starting limit and lines end at "\n". The font must be selected first, or
  // the measurement would be for another one.
  RECT rc{0, 0, m_maxWidth > 0 ? m_maxWidth : 10000, 0};
  DrawText(dc, text.c_str(), (int)text.size(), &rc,
           DT_CALCRECT | DT_NOPREFIX | (m_maxWidth > 0 ? DT_WORDBREAK : 0));
  SelectObject(dc, old);
  ::ReleaseDC(hwnd, dc);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

// Runs when the show timer fires, and again from TTM_UPDATETIPTEXT while the tip is visible; then
// it measures anew, moves the tip to the cursor and restarts the hide and leave timers. The text
// is stored as the window text because Paint reads it back from there.
void ToolTipControl::Show() {
  if (m_current < 0 || m_current >= (int)m_tools.size() || !m_active) return;
  const std::string& text = m_tools[(size_t)m_current].text;
  if (text.empty()) return;
  ::DefWindowProc(hwnd, WM_SETTEXT, 0, (LPARAM)text.c_str());
  // The window is 8 wider and 6 taller than the text, matching the margins of 4 and 3 on each side
  // in Paint: a text of 100 by 13 gets a window of 108 by 19. Change both places together.
  SIZE size = TextSize(text);
  POINT cursor;
  ::GetCursorPos(&cursor);
  ::SetWindowPos(hwnd, HWND_TOPMOST, cursor.x, cursor.y + 20, size.cx + 8, size.cy + 6,
                 SWP_NOACTIVATE | SWP_SHOWWINDOW);
  ::SetTimer(hwnd, kHideTimer, (UINT)m_delays[TTDT_AUTOPOP], nullptr);
  // The tool's window may see no move when the mouse leaves it: the tip looks for itself.
  ::SetTimer(hwnd, kLeaveTimer, kLeaveCheckMs, nullptr);
  Redraw();
}

void ToolTipControl::Paint(HDC given) {
  ControlPaint p(hwnd, CurrentFont(), given);
  if (!p.dc) return;
  FillRect(p.dc, &p.client, GetSysColorBrush(COLOR_INFOBK));
  FrameRect(p.dc, &p.client, (HBRUSH)GetStockObject(BLACK_BRUSH));
  SetTextColor(p.dc, GetSysColor(COLOR_INFOTEXT));
  char text[4096];
  int len = (int)::DefWindowProc(hwnd, WM_GETTEXT, sizeof text, (LPARAM)text);
  RECT rc{4, 3, p.client.right - 4, p.client.bottom - 3};
  DrawText(p.dc, text, len, &rc, DT_NOPREFIX | (m_maxWidth > 0 ? DT_WORDBREAK : 0));
}

LRESULT ToolTipControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCHITTEST:
      // Lets hit testing fall through to the window beneath, so the tip does not take the mouse
      // from the tool it describes.
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_TIMER:
      // The leave timer keeps repeating while the cursor stays over the tool, so it returns before
      // the KillTimer call below. That call makes the show and hide timers fire once per setting.
      if (wParam == kLeaveTimer) {
        if (m_current < 0 || m_current >= (int)m_tools.size() || !CursorOver(m_tools[(size_t)m_current])) {
          Pop();
          // Forgetting the tool makes a later return to it count as entering a new one.
          m_current = -1;
        }
        return 0;
      }
      ::KillTimer(hwnd, wParam);
      if (wParam == kShowTimer)
        Show();
      else if (wParam == kHideTimer)
        Pop();
      return 0;
    case TTM_ACTIVATE:
      m_active = wParam != 0;
      if (!m_active) Pop();
      return 0;
    case TTM_ADDTOOL: {
      auto* ti = (const TOOLINFO*)lParam;
      if (!ti) return FALSE;
      Tool t;
      t.flags = ti->uFlags;
      t.hwnd = ti->hwnd;
      t.id = ti->uId;
      t.rect = ti->rect;
      t.text = ti->lpszText ? ti->lpszText : "";
      // Adding a tool with a known hwnd and id overwrites it in place, so the count and the other
      // tools' indexes stay the same.
      int at = Find(ti);
      if (at >= 0)
        m_tools[(size_t)at] = t;
      else
        m_tools.push_back(t);
      return TRUE;
    }
    case TTM_DELTOOL: {
      int at = Find((const TOOLINFO*)lParam);
      if (at < 0) return 0;
      m_tools.erase(m_tools.begin() + at);
      if (m_current == at) Pop();
      // Erasing shifts later tools down by one, so an index kept from before could name the wrong
      // tool. The next relayed move finds the tool again.
      m_current = -1;
      return 0;
    }
    case TTM_UPDATETIPTEXT: {
      auto* ti = (const TOOLINFO*)lParam;
      int at = Find(ti);
      if (at < 0) return 0;
      m_tools[(size_t)at].text = ti->lpszText ? ti->lpszText : "";
      if (at == m_current && ::IsWindowVisible(hwnd)) Show();
      return 0;
    }
    case TTM_GETTEXT: {
      auto* ti = (TOOLINFO*)lParam;
      int at = Find(ti);
      if (!ti || !ti->lpszText) return 0;
      std::string text = at >= 0 ? m_tools[(size_t)at].text : "";
      // wParam is the buffer size including the terminator: "Hello" with wParam 4 copies "Hel" and
      // returns 3. With wParam 0 there is no limit, and the caller's buffer must hold the whole
      // text. An unknown tool yields an empty string.
      size_t n = std::min<size_t>(text.size(), wParam ? wParam - 1 : text.size());
      text.copy(ti->lpszText, n);
      ti->lpszText[n] = 0;
      return (LRESULT)n;
    }
    case TTM_GETTOOLCOUNT:
      return (LRESULT)m_tools.size();
    case TTM_SETMAXTIPWIDTH: {
      int old = m_maxWidth;
      m_maxWidth = (int)lParam;
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return m_maxWidth;
    case TTM_SETDELAYTIME:
      // One value sets all three delays in fixed proportion: 500 gives an initial delay of 500, an
      // auto-pop of 5000 and a reshow of 100, the same as the defaults.
      if (wParam == TTDT_AUTOMATIC) {
        int d = (int)(short)LOWORD(lParam);
        m_delays[TTDT_INITIAL] = d;
        m_delays[TTDT_AUTOPOP] = d * 10;
        m_delays[TTDT_RESHOW] = d / 5;
      } else {
        m_delays[(int)wParam] = (int)(short)LOWORD(lParam);
      }
      return 0;
    case TTM_GETDELAYTIME:
      // The count check keeps a query for an unknown code from inserting an entry, which
      // operator[] would do.
      return m_delays.count((int)wParam) ? m_delays[(int)wParam] : 0;
    case TTM_POP:
      Pop();
      return 0;
    case TTM_RELAYEVENT: {
      auto* m = (const MSG*)lParam;
      if (!m || !m_active) return 0;
      if (m->message == WM_LBUTTONDOWN || m->message == WM_RBUTTONDOWN || m->message == WM_MBUTTONDOWN) {
        Pop();
        return 0;
      }
      if (m->message != WM_MOUSEMOVE) return 0;
      int tool = ToolAt(m->hwnd, POINT{GET_X_LPARAM(m->lParam), GET_Y_LPARAM(m->lParam)});
      if (tool != m_current) {
        // Must be read before Pop hides the tip. Going straight from one shown tip to another tool
        // uses the shorter reshow delay, by default 100 ms instead of 500.
        bool wasShown = ::IsWindowVisible(hwnd) != FALSE;
        Pop();
        m_current = tool;
        if (tool >= 0)
          ::SetTimer(hwnd, kShowTimer, (UINT)(wasShown ? m_delays[TTDT_RESHOW] : m_delays[TTDT_INITIAL]),
                     nullptr);
      } else if (tool >= 0 && !::IsWindowVisible(hwnd)) {
        ::SetTimer(hwnd, kShowTimer, (UINT)m_delays[TTDT_INITIAL], nullptr);
      }
      return 0;
    }
    default:
      return Default(msg, wParam, lParam);
  }
}

// ---- progress bar ----
class ProgressControl : public ControlWindow {
 public:
  using ControlWindow::ControlWindow;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case PBM_SETRANGE:
        // The limits are packed as signed 16-bit words, minimum low and maximum high. The casts to
        // short keep negative limits: a low word of 0xFFF6 becomes -10.
        return Range((short)LOWORD(lParam), (short)HIWORD(lParam));
      case PBM_SETRANGE32:
        return Range((int)wParam, (int)lParam);
      case PBM_GETRANGE:
        return wParam ? m_min : m_max;
      case PBM_SETPOS:
        return Move((int)wParam);
      case PBM_DELTAPOS:
        return Move(m_pos + (int)wParam);
      case PBM_SETSTEP: {
        int old = m_step;
        m_step = (int)wParam;
        return old;
      }
      case PBM_STEPIT: {
        // Stepping past the end starts again from the beginning.
        int next = m_pos + m_step;
        // The overshoot is carried over: in 0 to 100, position 95 with step 10 gives 105 and then
        // 5. Landing exactly on the maximum stays there until the next step. Move clamps whatever
        // is still out of range.
        if (next > m_max) next = m_min + (next - m_max);
        return Move(next);
      }
      case PBM_GETPOS:
        return m_pos;
      default:
        return Default(msg, wParam, lParam);
    }
  }

 private:
  // Range and Move keep m_pos within m_min and m_max, provided the minimum does not exceed the
  // maximum.
  int m_min = 0, m_max = 100, m_pos = 0, m_step = 10;
  void Paint(HDC given) override {
    ControlPaint p(hwnd, CurrentFont(), given);
    if (!p.dc) return;
    FillRect(p.dc, &p.client, GetSysColorBrush(COLOR_3DFACE));
    RECT edge = p.client;
    DrawEdge(p.dc, &edge, BDR_SUNKENOUTER, BF_RECT);
    // At least 1, so an empty range does not divide by zero below. The product there is 64-bit
    // because width times position can exceed an int. A client width of 204 at 50 of 0 to 100
    // gives a bar 100 wide, from 2 to 102.
    int span = std::max(1, m_max - m_min);
    RECT bar{2, 2, 2 + (int)((long long)(p.client.right - 4) * (m_pos - m_min) / span), p.client.bottom - 2};
    FillRect(p.dc, &bar, GetSysColorBrush(COLOR_HIGHLIGHT));
  }
  LRESULT Range(int lo, int hi) {
    // The old limits come back packed as 16-bit words, so limits set through PBM_SETRANGE32 may be
    // cut; PBM_GETRANGE returns one limit in full.
    LRESULT old = MAKELONG(m_min, m_max);
    m_min = lo;
    m_max = hi;
    m_pos = std::max(m_min, std::min(m_pos, m_max));
    Redraw();
    return old;
  }
  LRESULT Move(int pos) {
    int old = m_pos;
    m_pos = std::max(m_min, std::min(pos, m_max));
    Redraw();
    return old;
  }
};

// ---- slider (trackbar) ----
class TrackBarControl : public ControlWindow {
 public:
  using ControlWindow::ControlWindow;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_GETDLGCODE:
        // Asks the dialog manager to deliver arrow keys here instead of using them to move the
        // focus.
        return DLGC_WANTARROWS;
      case WM_LBUTTONDOWN: {
        TakeFocus();
        int at = Vertical() ? GET_Y_LPARAM(lParam) : GET_X_LPARAM(lParam);
        int thumb = ThumbCenter();
        // A press before the thumb's centre pages towards the minimum; one on or past it pages
        // towards the maximum. TB_ENDTRACK follows even if the position was already at its limit
        // and UserMove sent nothing.
        UserMove(at < thumb ? m_pos - m_page : m_pos + m_page, at < thumb ? TB_PAGEUP : TB_PAGEDOWN);
        Scroll(TB_ENDTRACK);
        return 0;
      }
      case WM_KEYDOWN: {
        switch (wParam) {
          case VK_LEFT:
          case VK_UP:
            UserMove(m_pos - m_line, TB_LINEUP);
            break;
          case VK_RIGHT:
          case VK_DOWN:
            UserMove(m_pos + m_line, TB_LINEDOWN);
            break;
          case VK_PRIOR:
            UserMove(m_pos - m_page, TB_PAGEUP);
            break;
          case VK_NEXT:
            UserMove(m_pos + m_page, TB_PAGEDOWN);
            break;
          case VK_HOME:
            UserMove(m_min, TB_TOP);
            break;
          case VK_END:
            UserMove(m_max, TB_BOTTOM);
            break;
          default:
            return 0;
        }
        return 0;
      }
      case WM_KEYUP:
        // The key codes from VK_PRIOR to VK_DOWN are consecutive and are exactly the paging, Home,
        // End and arrow keys handled above. A held key can thus send many moves but one end of
        // tracking.
        if (wParam >= VK_PRIOR && wParam <= VK_DOWN) Scroll(TB_ENDTRACK);
        return 0;
      case TBM_GETPOS:
        return m_pos;
      case TBM_GETRANGEMIN:
        return m_min;
      case TBM_GETRANGEMAX:
        return m_max;
      case TBM_SETPOS:
        // Setting the position by message redraws without notifying the parent, so a parent can do
        // it inside its own scroll handler without being called again.
        m_pos = Clamp((int)lParam);
        Redraw();
        return 0;
      case TBM_SETRANGE:
        m_min = (short)LOWORD(lParam);
        m_max = (short)HIWORD(lParam);
        m_pos = Clamp(m_pos);
        Redraw();
        return 0;
      case TBM_SETRANGEMIN:
        m_min = (int)lParam;
        m_pos = Clamp(m_pos);
        Redraw();
        return 0;
      case TBM_SETRANGEMAX:
        m_max = (int)lParam;
        m_pos = Clamp(m_pos);
        Redraw();
        return 0;
      case TBM_SETPAGESIZE: {
        int old = m_page;
        m_page = (int)lParam;
        return old;
      }
      case TBM_GETPAGESIZE:
        return m_page;
      case TBM_SETLINESIZE: {
        int old = m_line;
        m_line = (int)lParam;
        return old;
      }
      case TBM_GETLINESIZE:
        return m_line;
      default:
        return Default(msg, wParam, lParam);
    }
  }

 private:
  int m_min = 0, m_max = 100, m_pos = 0, m_page = 20, m_line = 1;
  bool Vertical() const { return (Style() & TBS_VERT) != 0; }
  // If the limits cross, the minimum wins. Raising the minimum to 200 while the maximum is still
  // 100 puts the position at 200, and a following maximum of 300 leaves it there.
  int Clamp(int v) const { return std::max(m_min, std::min(v, m_max)); }
  // The distance the thumb's centre can travel: the client length less a margin of 10 at each end.
  int Length() const {
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    return (Vertical() ? rc.bottom : rc.right) - 20;
  }
  int ThumbCenter() const {
    // With a client length of 220 the travel is 200, so 25 in 0 to 100 puts the centre at 10 + 50
    // = 60. Both the click test and Paint use this result.
    return 10 + (int)((long long)Length() * (m_pos - m_min) / std::max(1, m_max - m_min));
  }
  // The position travels in a 16-bit word of wParam, so with larger ranges the receiver needs
  // TBM_GETPOS for the full value.
  void Scroll(UINT code) const {
    if (HWND target = NotifyTarget())
      ::SendMessage(target, Vertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, m_pos), (LPARAM)hwnd);
  }
  // Shared by mouse and keys. A move that clamps to the current position sends nothing. The new
  // position is stored before the message goes out, so a parent that asks for it in the handler
  // gets the new one.
  void UserMove(int pos, UINT code) {
    int next = Clamp(pos);
    if (next == m_pos) return;
    m_pos = next;
    Redraw();
    Scroll(code);
  }
  void Paint(HDC given) override {
    ControlPaint p(hwnd, CurrentFont(), given);
    if (!p.dc) return;
    FillRect(p.dc, &p.client, GetSysColorBrush(COLOR_3DFACE));
    int c = ThumbCenter();
    RECT channel = Vertical()
                       ? RECT{p.client.right / 2 - 2, 10, p.client.right / 2 + 2, p.client.bottom - 10}
                       : RECT{10, p.client.bottom / 2 - 2, p.client.right - 10, p.client.bottom / 2 + 2};
    DrawEdge(p.dc, &channel, EDGE_SUNKEN, BF_RECT);
    RECT thumb =
        Vertical() ? RECT{2, c - 5, p.client.right - 2, c + 5} : RECT{c - 5, 2, c + 5, p.client.bottom - 2};
    DrawFrameControl(p.dc, &thumb, DFC_BUTTON, DFCS_BUTTONPUSH);
  }
};

// ---- spin (up-down) ----
class UpDownControl : public ControlWindow {
 public:
  using ControlWindow::ControlWindow;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_LBUTTONDOWN: {
        RECT rc;
        ::GetClientRect(hwnd, &rc);
        Delta(GET_Y_LPARAM(lParam) < rc.bottom / 2 ? 1 : -1);
        return 0;
      }
      case WM_KEYDOWN:
        if (wParam == VK_UP) Delta(1);
        if (wParam == VK_DOWN) Delta(-1);
        return 0;
      case UDM_SETRANGE:
        // The order is the reverse of the progress bar's and slider's: the upper bound is in the
        // low word, the lower in the high word. The bounds may run either way and are stored as
        // given.
        m_lower = (short)HIWORD(lParam);
        m_upper = (short)LOWORD(lParam);
        return 0;
      case UDM_SETRANGE32:
        m_lower = (int)wParam;
        m_upper = (int)lParam;
        return 0;
      case UDM_GETRANGE:
        return MAKELONG(m_upper, m_lower);
      case UDM_GETRANGE32:
        if (wParam) *(int*)wParam = m_lower;
        if (lParam) *(int*)lParam = m_upper;
        return 0;
      case UDM_SETPOS: {
        int old = m_pos;
        // Reads the low word as a signed 16-bit value, clamps it and updates the buddy, but does
        // not notify the parent.
        m_pos = Clamp((short)LOWORD(lParam));
        ShowInBuddy();
        return old;
      }
      case UDM_GETPOS:
        return MAKELONG(m_pos, 0);
      case UDM_SETBUDDY: {
        HWND old = m_buddy;
        // The buddy's handle is merely remembered. A new buddy shows the current position at once
        // if the UDS_SETBUDDYINT style is set.
        m_buddy = (HWND)wParam;
        ShowInBuddy();
        return (LRESULT)old;
      }
      case UDM_GETBUDDY:
        return (LRESULT)m_buddy;
      default:
        return Default(msg, wParam, lParam);
    }
  }

 private:
  int m_lower = 100, m_upper = 0, m_pos = 0;  // Windows' default range runs downwards
  HWND m_buddy = nullptr;
  void Paint(HDC given) override {
    ControlPaint p(hwnd, CurrentFont(), given);
    if (!p.dc) return;
    RECT up{0, 0, p.client.right, p.client.bottom / 2},
        down{0, p.client.bottom / 2, p.client.right, p.client.bottom};
    DrawFrameControl(p.dc, &up, DFC_BUTTON, DFCS_BUTTONPUSH);
    DrawFrameControl(p.dc, &down, DFC_BUTTON, DFCS_BUTTONPUSH);
  }
  int Clamp(int v) const {
    // Sorts the bounds first so that a downward range works too: with lower 100 and upper 0, a
    // value of 150 becomes 100.
    return std::max(std::min(m_lower, m_upper), std::min(v, std::max(m_lower, m_upper)));
  }
  void ShowInBuddy() const {
    if (m_buddy && (Style() & UDS_SETBUDDYINT)) ::SetWindowText(m_buddy, std::to_string(m_pos).c_str());
  }
  void Delta(int direction) {
    // Up moves towards the upper bound, whichever way the range runs.
    int step = m_upper >= m_lower ? direction : -direction;
    // The parent sees the position before the change. It may refuse by returning nonzero or change
    // iDelta, which is read back below. With the default range of 100 down to 0, pressing up at 50
    // proposes -1, which leads to 49.
    NMUPDOWN nm{};
    nm.iPos = m_pos;
    nm.iDelta = step;
    if (NotifyParent(&nm.hdr, UDN_DELTAPOS)) return;
    int next = m_pos + nm.iDelta;
    if (Style() & UDS_WRAP) {
      int lo = std::min(m_lower, m_upper), hi = std::max(m_lower, m_upper);
      // Passing one end lands on the other, and the excess is dropped: in 0 to 10, 9 with a delta
      // of 5 gives 14 and then 0. Without UDS_WRAP the clamp below stops at the end instead.
      if (next > hi) next = lo;
      if (next < lo) next = hi;
    }
    next = Clamp(next);
    if (next == m_pos) return;
    m_pos = next;
    // The buddy is updated before the parent hears of the change, so a handler that reads the
    // buddy's text finds the new number.
    ShowInBuddy();
    if (HWND target = NotifyTarget())
      ::SendMessage(target, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, m_pos), (LPARAM)hwnd);
  }
};

// ---- tab control ----
class TabControl : public ControlWindow {
 public:
  using ControlWindow::ControlWindow;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override {
    switch (msg) {
      case WM_GETDLGCODE:
        return DLGC_WANTARROWS;
      case WM_LBUTTONDOWN: {
        TakeFocus();
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        for (int i = 0; i < (int)m_items.size(); ++i) {
          RECT rc = TabRect(i);
          if (PtInRect(&rc, pt)) {
            UserSelect(i);
            break;
          }
        }
        return 0;
      }
      case WM_KEYDOWN:
        if (wParam == VK_LEFT && m_sel > 0) UserSelect(m_sel - 1);
        if (wParam == VK_RIGHT && m_sel + 1 < (int)m_items.size()) UserSelect(m_sel + 1);
        return 0;
      case TCM_GETITEMCOUNT:
        return (LRESULT)m_items.size();
      case TCM_INSERTITEM: {
        auto* item = (const TCITEM*)lParam;
        if (!item) return -1;
        // An index beyond the end appends, and a negative one inserts at the front. The index
        // actually used is returned.
        int at = std::max(0, std::min((int)wParam, (int)m_items.size()));
        m_items.insert(m_items.begin() + at,
                       Item{(item->mask & TCIF_TEXT) && item->pszText ? item->pszText : "",
                            (item->mask & TCIF_PARAM) ? item->lParam : 0});
        // The first tab becomes selected without a notification. Inserting at or before the
        // selected tab moves the index along with it: with tab 1 selected, an insert at 0 makes it
        // 2.
        if (m_sel < 0)
          m_sel = 0;
        else if (m_sel >= at && m_items.size() > 1)
          ++m_sel;
        Redraw();
        return at;
      }
      case TCM_DELETEITEM: {
        int i = (int)wParam;
        if (i < 0 || i >= (int)m_items.size()) return FALSE;
        m_items.erase(m_items.begin() + i);
        // Keeps the index in range after the end is removed: with three tabs and the last
        // selected, deleting it selects index 1. Deleting the sole tab gives -1.
        if (m_sel >= (int)m_items.size()) m_sel = (int)m_items.size() - 1;
        Redraw();
        return TRUE;
      }
      case TCM_DELETEALLITEMS:
        m_items.clear();
        m_sel = -1;
        Redraw();
        return TRUE;
      case TCM_GETITEM: {
        auto* item = (TCITEM*)lParam;
        int i = (int)wParam;
        if (!item || i < 0 || i >= (int)m_items.size()) return FALSE;
        if ((item->mask & TCIF_TEXT) && item->pszText && item->cchTextMax > 0) {
          // cchTextMax counts the terminator, hence the minus one; longer text is cut to fit.
          // string::copy adds no terminator, so it is written separately.
          size_t n = std::min<size_t>(m_items[(size_t)i].text.size(), (size_t)item->cchTextMax - 1);
          m_items[(size_t)i].text.copy(item->pszText, n);
          item->pszText[n] = 0;
        }
        if (item->mask & TCIF_PARAM) item->lParam = m_items[(size_t)i].data;
        return TRUE;
      }
      case TCM_SETITEM: {
        auto* item = (const TCITEM*)lParam;
        int i = (int)wParam;
        if (!item || i < 0 || i >= (int)m_items.size()) return FALSE;
        // Fields not named in the mask keep their values. A null text pointer with TCIF_TEXT set
        // clears the text.
        if (item->mask & TCIF_TEXT) m_items[(size_t)i].text = item->pszText ? item->pszText : "";
        if (item->mask & TCIF_PARAM) m_items[(size_t)i].data = item->lParam;
        Redraw();
        return TRUE;
      }
      case TCM_GETITEMRECT: {
        int i = (int)wParam;
        if (!lParam || i < 0 || i >= (int)m_items.size()) return FALSE;
        *(RECT*)lParam = TabRect(i);
        return TRUE;
      }
      case TCM_GETCURSEL:
        return m_sel;
      case TCM_SETCURSEL: {
        int old = m_sel;
        // An index out of range leaves the selection alone. A valid one is applied without the two
        // notifications that UserSelect sends, so the parent cannot refuse it.
        if ((int)wParam < 0 || (int)wParam >= (int)m_items.size()) return -1;
        m_sel = (int)wParam;
        Redraw();
        return old;
      }
      default:
        return Default(msg, wParam, lParam);
    }
  }

 private:
  struct Item {
    std::string text;
    LPARAM data;
  };
  std::vector<Item> m_items;
  // -1 exactly when there are no tabs; otherwise a valid index. Insertion, deletion and selection
  // all keep this true.
  int m_sel = -1;
  int TabHeight() const { return LineHeight() + 8; }
  // Adds up the widths of the tabs before it, each being its text plus 16. With texts 30 and 40
  // wide, tab 1 runs from 48 to 104. The index must be valid. Clicks, painting and TCM_GETITEMRECT
  // share this layout, so they agree.
  RECT TabRect(int index) const {
    int x = 2;
    for (int i = 0; i < index; ++i) x += Measure(m_items[(size_t)i].text).cx + 16;
    return RECT{x, 2, x + Measure(m_items[(size_t)index].text).cx + 16, 2 + TabHeight()};
  }
  // Clicks and arrow keys end up here. TCN_SELCHANGING goes out while m_sel is still the old tab,
  // so the parent can save that page or refuse with a nonzero result; TCN_SELCHANGE follows once
  // the new index is in place.
  void UserSelect(int index) {
    if (index == m_sel) return;
    NMHDR hdr{};
    if (NotifyParent(&hdr, TCN_SELCHANGING)) return;
    m_sel = index;
    Redraw();
    NotifyParent(&hdr, TCN_SELCHANGE);
  }
  void Paint(HDC given) override {
    ControlPaint p(hwnd, CurrentFont(), given);
    if (!p.dc) return;
    FillRect(p.dc, &p.client, GetSysColorBrush(COLOR_3DFACE));
    // The page starts one pixel above the tabs' bottom edge and is drawn before them, so the tabs
    // cover its top border where they meet.
    RECT page{p.client.left, TabHeight() + 1, p.client.right, p.client.bottom};
    DrawEdge(p.dc, &page, EDGE_RAISED, BF_RECT);
    SetTextColor(p.dc, GetSysColor(COLOR_BTNTEXT));
    for (int i = 0; i < (int)m_items.size(); ++i) {
      RECT rc = TabRect(i);
      // The selected tab grows by 2 on each side and so overlaps its neighbours and the page. This
      // affects drawing alone; hit testing keeps the plain rectangle.
      if (i == m_sel) InflateRect(&rc, 2, 2);
      // The bottom edge is left out so that a tab runs into the page below it.
      DrawEdge(p.dc, &rc, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT);
      DrawText(p.dc, m_items[(size_t)i].text.c_str(), (int)m_items[(size_t)i].text.size(), &rc,
               DT_SINGLELINE | DT_VCENTER | DT_CENTER | DT_NOPREFIX);
    }
  }
};

}  // namespace

// The control classes are local to this file, so these functions are how other code gets a window
// procedure for each of them.
WNDPROC ToolTipProc() { return ControlProc<ToolTipControl>; }
WNDPROC ProgressProc() { return ControlProc<ProgressControl>; }
WNDPROC TrackBarProc() { return ControlProc<TrackBarControl>; }
WNDPROC UpDownProc() { return ControlProc<UpDownControl>; }
WNDPROC TabProc() { return ControlProc<TabControl>; }

}  // namespace detail
}  // namespace controls
}  // namespace ui
