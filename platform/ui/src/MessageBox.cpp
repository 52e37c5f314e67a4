// Message boxes: on a display a window a person answers, headless the scripted answer or the
// default button; the record of them, and window drags by script.
#include "DisplayBridge.h"
#include "ModalScript.h"
#include "WindowTable.h"

#include <ui/MessageBox.h>
#include <ui/MessageLoop.h>

#include <gdi/Gdi.h>
#include <ui/Desktop.h>
#include <ui/Monitors.h>
#include <ui/SystemMetrics.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <errno.h>

using namespace ui::detail;

namespace {

// Runs a message box from request to recorded answer and holds the queues through which a script
// steers boxes, dialogs, menus and drags. MessageBox takes the next scripted answer if there is
// one, even on a display; otherwise ShowBox opens a window or DefaultAnswer picks the button.
// ShowBox fills a BoxState through AddButtons and LayOut, then runs a modal loop while BoxProc
// paints from that state and changes it, until Choose marks it done. The queues and records live
// in Script(), are read and written under its one lock, and are first in, first out, so a script
// has to queue an answer before the box opens.
std::string& AppName() {
  static std::string* name = new std::string(program_invocation_short_name);
  return *name;
}

// The button a box answers with when nobody scripted one.
int DefaultAnswer(UINT type) {
  // Rows follow the button kinds 0 to 5, columns the default button. A two-button row repeats its
  // second button, so asking for a third default still gives a button the box has.
  static const int buttons[][3] = {{IDOK, IDOK, IDOK},           {IDOK, IDCANCEL, IDCANCEL},
                                   {IDABORT, IDRETRY, IDIGNORE}, {IDYES, IDNO, IDCANCEL},
                                   {IDYES, IDNO, IDNO},          {IDRETRY, IDCANCEL, IDCANCEL}};
  // MB_YESNO | MB_DEFBUTTON2 is 0x104: kind 4, def 1, which gives IDNO. An unknown kind counts as
  // a plain OK box, as in AddButtons, and a fourth default button falls back to the first.
  UINT kind = type & MB_TYPEMASK;
  if (kind > 5) kind = 0;
  UINT def = (type & MB_DEFMASK) >> 8;
  if (def > 2) def = 0;
  return buttons[kind][def];
}

}  // namespace

namespace ui {
namespace detail {

// Created on first use and never deleted, so code that runs during static destruction can still
// reach it. Callers take its lock themselves, because a returned reference protects nothing.
ModalScript& Script() {
  static ModalScript* s = new ModalScript;
  return *s;
}

// Answers a common dialog from the queue and records it. With nothing queued, or an empty function
// queued, the result is IDCANCEL.
test::DialogAnswer ShowCommonDialog(const test::ShownDialog& shown) {
  std::function<test::DialogAnswer(const test::ShownDialog&)> script;
  {
    std::lock_guard<std::mutex> lock(Script().lock);
    if (!Script().dialogAnswers.empty()) {
      // The answer is moved out and popped in one locked step, so two threads cannot take the same
      // one.
      script = std::move(Script().dialogAnswers.front());
      Script().dialogAnswers.pop_front();
    }
  }
  test::DialogAnswer answer;
  answer.result = IDCANCEL;
  // A computed answer runs while the dialog counts as open, without the lock.
  if (script) answer = script(shown);
  // Recorded only now, because the result is known only after the script ran. A dialog that the
  // script itself opens therefore stands before this one in the record.
  std::lock_guard<std::mutex> lock(Script().lock);
  Script().shownDialogs.push_back(shown);
  Script().shownDialogs.back().result = answer.result;
  return answer;
}

// Takes one queued drag per call. On false the offset is left as the caller set it.
bool TakeScriptedDrag(POINT& offset) {
  std::lock_guard<std::mutex> lock(Script().lock);
  if (Script().drags.empty()) return false;
  offset = Script().drags.front();
  Script().drags.pop_front();
  return true;
}

}  // namespace detail
}  // namespace ui

// ---- the box a person answers on a display ----

namespace {

const char kBoxClass[] = "SuiteMessageBox";
const int kMargin = 12;
const int kIconSide = 32;
const int kButtonHeight = 23;
const int kButtonMinWidth = 75;
const int kButtonGap = 7;
const int kBandHeight = 45;  // the grey strip of the buttons

// One button. LayOut first keeps only the size in rc, with left and top at 0, and then replaces it
// with the final place in client coordinates.
struct BoxButton {
  int id = 0;
  CString label;  // with "&" before the mnemonic
  char mnemonic = 0;
  RECT rc{};
};

// All that the box window knows. It lives on the stack of ShowBox, and the window holds a bare
// pointer to it, so that pointer must be cleared before ShowBox returns.
struct BoxState {
  UINT type = 0;
  CString text;
  std::vector<BoxButton> buttons;
  int focus = 0;     // the button Enter chooses
  int pressed = -1;  // held down by the mouse
  // Whether the pointer is over the pressed button; it has meaning only while pressed is not -1.
  bool inside = false;
  HFONT font = nullptr;
  RECT textRc{};
  RECT iconRc{};
  // Valid once done is true.
  int answer = 0;
  bool done = false;
};

// Finds the answer for Escape and the close button. 0 means there is none: a Yes/No or an
// Abort/Retry/Ignore box ignores both and has to be answered by a button.
int CancelIdOf(const BoxState& b) {
  for (const BoxButton& button : b.buttons)
    if (button.id == IDCANCEL) return IDCANCEL;
  return b.buttons.size() == 1 ? b.buttons[0].id : 0;  // a lone button is also what Escape means
}

void AddButtons(BoxState& b) {
  struct Label {
    int id;
    const char* text;
  };
  // The rows must stay in the order of the table in DefaultAnswer, since both are indexed by the
  // same kind. A null text ends a row early.
  static const Label labels[][3] = {
      {{IDOK, "确定"}, {0, nullptr}, {0, nullptr}},
      {{IDOK, "确定"}, {IDCANCEL, "取消"}, {0, nullptr}},
      {{IDABORT, "中止(&A)"}, {IDRETRY, "重试(&R)"}, {IDIGNORE, "忽略(&I)"}},
      {{IDYES, "是(&Y)"}, {IDNO, "否(&N)"}, {IDCANCEL, "取消"}},
      {{IDYES, "是(&Y)"}, {IDNO, "否(&N)"}, {0, nullptr}},
      {{IDRETRY, "重试(&R)"}, {IDCANCEL, "取消"}, {0, nullptr}},
  };
  UINT kind = b.type & MB_TYPEMASK;
  if (kind > 5) kind = 0;
  for (const Label& l : labels[kind]) {
    if (!l.text) break;
    BoxButton button;
    button.id = l.id;
    button.label = l.text;
    const char* amp = strchr(l.text, '&');
    // Stored in upper case because BoxProc compares it with virtual key codes, which for letters
    // are 'A' to 'Z'.
    if (amp && amp[1]) button.mnemonic = (char)toupper((unsigned char)amp[1]);
    b.buttons.push_back(button);
  }
  // The focus starts on the button that DefaultAnswer would return, so pressing Enter at once
  // gives the same answer as an unscripted headless run.
  const int def = DefaultAnswer(b.type);
  for (size_t i = 0; i < b.buttons.size(); ++i)
    if (b.buttons[i].id == def) b.focus = (int)i;
}

int ButtonAt(const BoxState& b, POINT pt) {
  for (size_t i = 0; i < b.buttons.size(); ++i)
    if (PtInRect(&b.buttons[i].rc, pt)) return (int)i;
  return -1;
}

// Ends the box by setting a flag only; the window is destroyed later by ShowBox, when the modal
// loop has seen done. The first choice wins and later ones are dropped.
void Choose(HWND box, BoxState& b, int id) {
  if (b.done) return;
  b.answer = id;
  b.done = true;
  InvalidateRect(box, nullptr, FALSE);
}

// The standard icons, drawn with shapes so that they need no icon files.
void PaintIcon(HDC dc, const BoxState& b) {
  // No icon bits, or a value above MB_ICONASTERISK, draws nothing. LayOut makes the same test when
  // it reserves the space, so the two must change together.
  const UINT icon = b.type & MB_ICONMASK;
  if (!icon || icon > MB_ICONASTERISK) return;
  const RECT& r = b.iconRc;
  const bool triangle = icon == MB_ICONEXCLAMATION;
  const COLORREF fill = icon == MB_ICONHAND ? RGB(214, 48, 49) : triangle ? RGB(250, 196, 26) : RGB(34, 102, 204);
  HBRUSH brush = CreateSolidBrush(fill);
  HPEN edge = CreatePen(PS_SOLID, 1, triangle ? RGB(150, 110, 0) : fill);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, edge);
  if (triangle) {
    POINT pts[3] = {{r.left + kIconSide / 2, r.top + 1}, {r.right - 1, r.bottom - 2}, {r.left + 1, r.bottom - 2}};
    Polygon(dc, pts, 3);
  } else {
    Ellipse(dc, r.left, r.top, r.right, r.bottom);
  }
  // The old pen and brush go back first, since a GDI object must not be deleted while it is
  // selected into a device context.
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(edge);
  DeleteObject(brush);
  if (icon == MB_ICONHAND) {
    HPEN cross = CreatePen(PS_SOLID, 4, RGB(255, 255, 255));
    oldPen = SelectObject(dc, cross);
    MoveToEx(dc, r.left + 10, r.top + 10, nullptr);
    LineTo(dc, r.right - 10, r.bottom - 10);
    MoveToEx(dc, r.right - 10, r.top + 10, nullptr);
    LineTo(dc, r.left + 10, r.bottom - 10);
    SelectObject(dc, oldPen);
    DeleteObject(cross);
    return;
  }
  HFONT sign = CreateFont(-22, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
  HGDIOBJ oldFont = SelectObject(dc, sign);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, triangle ? RGB(0, 0, 0) : RGB(255, 255, 255));
  RECT at = r;
  // The triangle is wide only in its lower part, so the mark is moved down to sit inside it.
  if (triangle) at.top += 6;
  DrawText(dc, icon == MB_ICONQUESTION ? "?" : triangle ? "!" : "i", 1, &at,
           DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, oldFont);
  DeleteObject(sign);
}

// Draws with the font that PaintBox has selected. A button looks pressed only while the mouse
// holds it and the pointer is still over it.
void PaintButton(HDC dc, const BoxState& b, size_t i) {
  const BoxButton& button = b.buttons[i];
  RECT r = button.rc;
  const bool down = b.pressed == (int)i && b.inside;
  const bool focused = b.focus == (int)i;
  FillRect(dc, &r, GetSysColorBrush(down ? COLOR_3DSHADOW : COLOR_BTNFACE));
  HBRUSH frame = CreateSolidBrush(focused ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_3DSHADOW));
  FrameRect(dc, &r, frame);
  if (focused) {
    RECT inner = r;
    InflateRect(&inner, -1, -1);
    FrameRect(dc, &inner, frame);  // the default button's heavier border
  }
  DeleteObject(frame);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  RECT text = r;
  if (down) OffsetRect(&text, 1, 1);
  DrawText(dc, button.label, -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  if (button.mnemonic) {
    // The mnemonic's underline, under the letter after "&".
    const int amp = button.label.Find('&');
    CString before = button.label.Left(amp);
    CString shown = before + button.label.Mid(amp + 1);
    SIZE all{}, head{}, letter{};
    GetTextExtentPoint32(dc, shown, shown.GetLength(), &all);
    GetTextExtentPoint32(dc, before, before.GetLength(), &head);
    GetTextExtentPoint32(dc, button.label.Mid(amp + 1, 1), 1, &letter);
    // The centred text starts at half the free width, and the part before the letter is added. In
    // a 75 wide button with a text of 40 and a part before of 24, the line starts at (75 - 40) / 2
    // + 24 = 41.
    const int left = text.left + (text.right - text.left - all.cx) / 2 + head.cx;
    // The lower edge of the centred text: with a button height of 23 and a text height of 16, (23
    // + 16) / 2 = 19 below the top.
    const int base = text.top + (text.bottom - text.top + all.cy) / 2;
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNTEXT));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, left, base, nullptr);
    LineTo(dc, left + letter.cx, base);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
  if (focused) {
    RECT dots = r;
    InflateRect(&dots, -4, -4);
    DrawFocusRect(dc, &dots);
  }
}

void PaintBox(HWND box, HDC dc, const BoxState& b) {
  RECT client;
  GetClientRect(box, &client);
  RECT top = client, band = client;
  // The two areas share this edge and together cover the whole client area, which is why
  // WM_ERASEBKGND has nothing to do.
  top.bottom = band.top = client.bottom - kBandHeight;
  FillRect(dc, &top, GetSysColorBrush(COLOR_WINDOW));
  FillRect(dc, &band, GetSysColorBrush(COLOR_3DFACE));
  PaintIcon(dc, b);
  // Font, background mode and text colour are set after PaintIcon, which changes the last two and
  // does not restore them. The font stays selected for the buttons as well.
  HGDIOBJ old = SelectObject(dc, b.font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  RECT text = b.textRc;
  DrawText(dc, b.text, -1, &text, DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  for (size_t i = 0; i < b.buttons.size(); ++i) PaintButton(dc, b, i);
  SelectObject(dc, old);
}

void MoveFocus(HWND box, BoxState& b, int step) {
  const int n = (int)b.buttons.size();
  if (n == 0) return;
  // Adding n and taking the remainder again keeps the index in range, as % gives a negative result
  // for a negative value: with 3 buttons, focus 0 and step -1, (-1 % 3 + 3) % 3 = 2.
  b.focus = ((b.focus + step) % n + n) % n;
  InvalidateRect(box, nullptr, FALSE);
}

LRESULT CALLBACK BoxProc(HWND box, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The pointer is null while CreateWindowEx is still running and again just before the window is
  // destroyed; messages at those times get the default handling.
  auto* b = reinterpret_cast<BoxState*>(GetWindowLongPtr(box, GWLP_USERDATA));
  if (!b) return DefWindowProc(box, msg, wParam, lParam);
  switch (msg) {
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(box, &ps);
      PaintBox(box, dc, *b);
      EndPaint(box, &ps);
      return 0;
    }
    case WM_GETDLGCODE:
      return DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
      const UINT vk = (UINT)wParam;
      // Enter and Space both choose the focused button, so Tab or an arrow key changes what Enter
      // means.
      if (vk == VK_RETURN || vk == VK_SPACE) {
        if (!b->buttons.empty()) Choose(box, *b, b->buttons[(size_t)b->focus].id);
      } else if (vk == VK_ESCAPE) {
        if (int cancel = CancelIdOf(*b)) Choose(box, *b, cancel);
      } else if (vk == VK_TAB) {
        MoveFocus(box, *b, GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
      } else if (vk == VK_RIGHT || vk == VK_DOWN) {
        MoveFocus(box, *b, 1);
      } else if (vk == VK_LEFT || vk == VK_UP) {
        MoveFocus(box, *b, -1);
      } else if (vk == VK_F4 && msg == WM_SYSKEYDOWN) {
        SendMessage(box, WM_CLOSE, 0, 0);
      } else if (vk >= 'A' && vk <= 'Z') {
        // A letter chooses with or without Alt, as both key messages come here.
        for (const BoxButton& button : b->buttons)
          if (button.mnemonic == (char)vk) Choose(box, *b, button.id);
      }
      return 0;
    }
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_KEYUP:
    case WM_SYSKEYUP:
      // The key was dealt with when it went down, so its character and release stop here rather
      // than reach DefWindowProc, which could take Alt with a letter for a menu key.
      return 0;
    case WM_LBUTTONDOWN: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      const int at = ButtonAt(*b, pt);
      if (at >= 0) {
        b->pressed = at;
        b->focus = at;
        b->inside = true;
        // With the capture, moves and the release arrive even when the pointer has left the
        // window, so a press always gets its end.
        SetCapture(box);
        InvalidateRect(box, nullptr, FALSE);
      }
      return 0;
    }
    case WM_MOUSEMOVE:
      if (b->pressed >= 0) {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const bool inside = ButtonAt(*b, pt) == b->pressed;
        // Repaints only when the pointer crosses the button's edge, not on each move.
        if (inside != b->inside) {
          b->inside = inside;
          InvalidateRect(box, nullptr, FALSE);
        }
      }
      return 0;
    case WM_LBUTTONUP:
      if (b->pressed >= 0) {
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        const int at = ButtonAt(*b, pt), pressed = b->pressed;
        // Cleared before ReleaseCapture, because that call sends WM_CAPTURECHANGED, whose handler
        // would otherwise treat the press as broken off. The local copy keeps the index for the
        // test below.
        b->pressed = -1;
        ReleaseCapture();
        InvalidateRect(box, nullptr, FALSE);
        // Only a release over the same button counts; dragging off it takes the press back.
        if (at == pressed) Choose(box, *b, b->buttons[(size_t)at].id);
      }
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the release will not come here: the press is dropped
      // without an answer.
      if (b->pressed >= 0 && (HWND)lParam != box) {
        b->pressed = -1;
        InvalidateRect(box, nullptr, FALSE);
      }
      return 0;
    case WM_CLOSE:
      // The caption's close button means what Escape means; boxes without one stay.
      if (int cancel = CancelIdOf(*b)) Choose(box, *b, cancel);
      return 0;
  }
  return DefWindowProc(box, msg, wParam, lParam);
}

void RegisterBoxClass() {
  // Registering the same class name twice fails, so this runs once per process, whichever thread
  // opens the first box.
  static std::once_flag once;
  std::call_once(once, [] {
    WNDCLASS wc{};
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = BoxProc;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kBoxClass;
    RegisterClass(&wc);
  });
}

// Lays the box out: the text wrapped at a width the screen allows, the icon beside it, the
// buttons right-aligned in the band below. Returns the client size.
SIZE LayOut(BoxState& b, const RECT& work) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b.font);
  // Half the work area less 80, kept between 240 and 560: a width of 1920 gives 560, 1024 gives
  // 432, and 600 gives 240.
  const int maxText = std::max(240, std::min<int>(560, (work.right - work.left) / 2 - 80));
  RECT text{0, 0, maxText, 0};
  // DT_CALCRECT only measures and draws nothing. Empty text is measured as a space so that it
  // still has the height of one line. The other flags must match those in PaintBox, or the lines
  // would wrap differently from the measurement.
  DrawText(dc, b.text.IsEmpty() ? " " : b.text.GetString(), -1, &text,
           DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
  int buttonsWidth = 0;
  for (BoxButton& button : b.buttons) {
    SIZE label{};
    CString shown = button.label;
    // The "&" is not shown, so it must not count in the width.
    shown.Remove('&');
    GetTextExtentPoint32(dc, shown, shown.GetLength(), &label);
    button.rc = RECT{0, 0, std::max<int>(kButtonMinWidth, label.cx + 20), kButtonHeight};
    // The gap is added before every button but the first: two buttons of 75 give 75 + 7 + 75 =
    // 157.
    buttonsWidth += button.rc.right + (buttonsWidth ? kButtonGap : 0);
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  const bool icon = (b.type & MB_ICONMASK) && (b.type & MB_ICONMASK) <= MB_ICONASTERISK;
  const int textLeft = kMargin + (icon ? kIconSide + kMargin : 8);
  const int textHeight = text.bottom - text.top;
  const int contentHeight = std::max(icon ? kIconSide : 0, textHeight);
  b.iconRc = RECT{kMargin, kMargin + 4, kMargin + kIconSide, kMargin + 4 + kIconSide};
  // Text lower than the icon is centred beside it: a height of 16 against 32 starts at 12 + 4 + 8
  // = 24. Taller text starts level with the icon.
  const int textTop = kMargin + 4 + (textHeight < contentHeight ? (contentHeight - textHeight) / 2 : 0);
  b.textRc = RECT{textLeft, textTop, textLeft + text.right - text.left, textTop + textHeight};
  // Wide enough for the text or the row of buttons, whichever needs more, and never below 180. For
  // a text 100 wide without icon and one button of 75, that is max(140, 99), raised to 180.
  SIZE client{std::max<int>(textLeft + (text.right - text.left) + kMargin + 8, buttonsWidth + 2 * kMargin),
              kMargin + 4 + contentHeight + kMargin + 8 + kBandHeight};
  client.cx = std::max<LONG>(client.cx, 180);
  int x = client.cx - kMargin;
  const int y = client.cy - kBandHeight + (kBandHeight - kButtonHeight) / 2;
  // Goes from the last button to the first, as the right edge is the fixed one. In a client 180
  // wide a lone button of 75 spans 93 to 168.
  for (auto it = b.buttons.rbegin(); it != b.buttons.rend(); ++it) {
    const int w = it->rc.right;
    it->rc = RECT{x - w, y, x, y + kButtonHeight};
    x -= w + kButtonGap;
  }
  return client;
}

// The top-level windows of the thread a task-modal box without an owner disables.
std::vector<HWND> ThreadWindowsToDisable() {
  std::vector<HWND> out;
  EnumWindows(
      [](HWND h, LPARAM list) -> BOOL {
        // Windows that are already disabled are left out, since enabling the list afterwards would
        // wake windows that something else, such as an outer modal box, keeps disabled.
        if (GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId() && IsWindowVisible(h) &&
            IsWindowEnabled(h))
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
        return TRUE;
      },
      (LPARAM)&out);
  return out;
}

// Shows the box until it is answered; IDCANCEL when its owner went away or the program quit.
int ShowBox(HWND top, const ui::test::ShownMessageBox& shown) {
  RegisterBoxClass();
  BoxState b;
  b.type = shown.type;
  b.text = shown.text;
  NONCLIENTMETRICS metrics{};
  metrics.cbSize = sizeof metrics;
  SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  b.font = CreateFontIndirect(&metrics.lfMessageFont);
  AddButtons(b);
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfo(top ? MonitorFromWindow(top, MONITOR_DEFAULTTONEAREST) : MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY),
                 &monitor);
  SIZE client = LayOut(b, monitor.rcWork);
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  DWORD exStyle = WS_EX_DLGMODALFRAME;
  // A system-modal box is only kept on top here; windows of other threads are not disabled.
  if (b.type & (MB_TOPMOST | MB_SYSTEMMODAL)) exStyle |= WS_EX_TOPMOST;
  RECT frame{0, 0, client.cx, client.cy};
  // Turns the wanted client size into the outer size with caption and border. Left and top can
  // become negative, hence the differences below.
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  HWND box = CreateWindowEx(exStyle, kBoxClass, shown.caption, style, 0, 0, frame.right - frame.left,
                            frame.bottom - frame.top, top, nullptr, nullptr, nullptr);
  if (!box) {
    DeleteObject(b.font);
    // Without a window nobody can answer, so the caller gets the default button.
    return DefaultAnswer(shown.type);
  }
  // From here on BoxProc works on b. It has to be set before the first paint, so the window is
  // created without WS_VISIBLE and shown later.
  SetWindowLongPtr(box, GWLP_USERDATA, (LONG_PTR)&b);
  ui::CenterOnOwner(box, top);
  ui::MarkModal(box, true);
  std::vector<HWND> disabled;
  if (top && IsWindowEnabled(top)) disabled.push_back(top);
  // Must run before ShowWindow: the box is still invisible and so is not collected. Afterwards it
  // would be in the list and disable itself.
  if (!top && (b.type & MB_TASKMODAL)) disabled = ThreadWindowsToDisable();
  for (HWND h : disabled) EnableWindow(h, FALSE);
  HWND focusBefore = GetFocus();
  ShowWindow(box, SW_SHOW);
  SetFocus(box);
  if (b.type & (MB_SETFOREGROUND | MB_TOPMOST | MB_SYSTEMMODAL)) SetForegroundWindow(box);
  const ui::ModalEnd end = ui::RunModalLoop(box, [&] { return b.done; }, [box](MSG* m) {
    // The box's own keys are its own: no accelerator or dialog filter of the program sees them.
    if (m->hwnd != box) return false;
    TranslateMessage(m);
    DispatchMessage(m);
    return true;
  });
  // This gives IDCANCEL even for a box without a Cancel button, such as Yes/No, so callers have to
  // expect it.
  const int answer = end == ui::ModalEnd::kDone ? b.answer : IDCANCEL;
  // The owner comes back before the box goes, so that the activation returns to it.
  for (HWND h : disabled)
    if (IsWindow(h)) EnableWindow(h, TRUE);
  // The window may already be gone if its owner was destroyed. Clearing the pointer first keeps
  // messages sent during destruction away from b.
  if (IsWindow(box)) {
    SetWindowLongPtr(box, GWLP_USERDATA, 0);
    DestroyWindow(box);
  }
  if (focusBefore && IsWindow(focusBefore)) SetFocus(focusBefore);
  // The font goes last, after the window that paints with it.
  DeleteObject(b.font);
  return answer;
}

}  // namespace

int MessageBox(HWND owner, LPCTSTR text, LPCTSTR caption, UINT type) {
  ui::test::ShownMessageBox box;
  box.owner = owner;
  box.text = text ? text : "";
  box.caption = caption ? caption : "错误";
  box.type = type;
  std::function<int(const ui::test::ShownMessageBox&)> answer;
  {
    // The lock covers only taking the answer. It is not held while the box is open, so the script
    // or another box can use the queues meanwhile.
    std::lock_guard<std::mutex> lock(Script().lock);
    if (!Script().boxAnswers.empty()) {
      answer = std::move(Script().boxAnswers.front());
      Script().boxAnswers.pop_front();
    }
  }
  // A child control as owner is replaced by its top-level window, and a handle that is no longer a
  // window counts as no owner.
  HWND top = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : nullptr;
  if (!answer && ui::ModalShowsOnDisplay()) {
    box.answer = ShowBox(top, box);
  } else {
    // The box is modal to its owner's top-level window while it is shown.
    bool disabled = top && IsWindowEnabled(top);
    if (disabled) EnableWindow(top, FALSE);
    box.answer = answer ? answer(box) : DefaultAnswer(type);
    // The script may have destroyed the owner, so it is checked again.
    if (disabled && IsWindow(top)) EnableWindow(top, TRUE);
    if (!answer) {
      // Indexed by the answer itself, IDOK = 1 to IDNO = 7; the range test below guards the
      // lookup.
      static const char* names[] = {"", "IDOK", "IDCANCEL", "IDABORT", "IDRETRY", "IDIGNORE", "IDYES", "IDNO"};
      CString what = box.caption + ": " + box.text;
      ui::LogUnansweredModal("message box", what, box.answer >= 1 && box.answer <= 7 ? names[box.answer] : "?");
    }
  }
  // Recorded after the answer, so a box opened while this one was up comes first in the record.
  std::lock_guard<std::mutex> lock(Script().lock);
  Script().shownBoxes.push_back(box);
  return box.answer;
}

// The owner is the active window or else the main window; with neither, the box has no owner. The
// third parameter is ignored.
int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
  HWND owner = GetActiveWindow();
  if (!owner && AfxGetMainWnd()) owner = AfxGetMainWnd()->m_hWnd;
  return MessageBox(owner, text, AfxGetAppName(), type);
}

// The pointer goes into the stored name and holds only until the next SetAppName.
LPCTSTR AfxGetAppName() { return AppName().c_str(); }
// Null gives an empty name, not the program's short name that was there at the start.
void ui::SetAppName(LPCTSTR name) { AppName() = name ? name : ""; }

namespace ui {
namespace test {

void AnswerMessageBox(int answer) {
  // The lambda does not convert to int, so this calls the overload below and not itself.
  AnswerMessageBox([answer](const ShownMessageBox&) { return answer; });
}

// One queued function answers one box. It runs on the thread that called MessageBox.
void AnswerMessageBox(std::function<int(const ShownMessageBox&)> answer) {
  std::lock_guard<std::mutex> lock(Script().lock);
  Script().boxAnswers.push_back(std::move(answer));
}

// Returns a copy, so the caller can go through it without the lock while further boxes are
// recorded.
std::vector<ShownMessageBox> ShownMessageBoxes() {
  std::lock_guard<std::mutex> lock(Script().lock);
  return Script().shownBoxes;
}

// Queues an offset that a later TakeScriptedDrag hands out, one per drag.
void ScriptDrag(int dx, int dy) {
  std::lock_guard<std::mutex> lock(Script().lock);
  Script().drags.push_back(POINT{dx, dy});
}

void ChooseMenuItem(UINT id) {
  ChooseMenuItem([id](const ShownMenu&) { return id; });
}

// Only queues the choice; as with boxes, the function is given the menu and returns the id to
// choose.
void ChooseMenuItem(std::function<UINT(const ShownMenu&)> choose) {
  std::lock_guard<std::mutex> lock(Script().lock);
  Script().menuChoices.push_back(std::move(choose));
}

std::vector<ShownMenu> ShownMenus() {
  std::lock_guard<std::mutex> lock(Script().lock);
  return Script().shownMenus;
}

void AnswerDialog(const DialogAnswer& answer) {
  AnswerDialog([answer](const ShownDialog&) { return answer; });
}

// Consumed by ShowCommonDialog, one per dialog, which hands the function the dialog as shown.
void AnswerDialog(std::function<DialogAnswer(const ShownDialog&)> answer) {
  std::lock_guard<std::mutex> lock(Script().lock);
  Script().dialogAnswers.push_back(std::move(answer));
}

std::vector<ShownDialog> ShownDialogs() {
  std::lock_guard<std::mutex> lock(Script().lock);
  return Script().shownDialogs;
}

// Empties queues and records together under one lock, so that answers left over from one test are
// not taken by the next. The application name is not reset.
void ResetModal() {
  std::lock_guard<std::mutex> lock(Script().lock);
  Script().dialogAnswers.clear();
  Script().shownDialogs.clear();
  Script().boxAnswers.clear();
  Script().shownBoxes.clear();
  Script().menuChoices.clear();
  Script().shownMenus.clear();
  Script().drags.clear();
  Script().beeps.clear();
  Script().flashes.clear();
}

}  // namespace test
}  // namespace ui
