// The "Button" class: push buttons, check boxes (two and three states), radio buttons, group
// boxes and owner-drawn buttons. A click (press and release inside, the space bar, BM_CLICK)
// changes the state of the automatic kinds and then sends BN_CLICKED.
#include "ControlWindow.h"

namespace ui {
namespace controls {
namespace detail {

namespace {

// Keeps the state of one button of any kind. The kind is read from the style bits at each use and
// not stored, so a BM_SETSTYLE changes behaviour and looks from the next message on, while the
// check state stays as it was.
class ButtonControl : public ControlWindow {
 public:
  using ControlWindow::ControlWindow;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // Written by BM_SETCHECK alone, which keeps it at 0, 1 or 2; Click goes through that message
  // too.
  int m_check = BST_UNCHECKED;
  bool m_pushed = false;
  // True from a mouse press until its release or the loss of the capture. m_pushed cannot stand in
  // for it, since dragging outside clears m_pushed while the press is still being followed.
  bool m_tracking = false;
  bool m_focus = false;

  DWORD Type() const { return Style() & BS_TYPEMASK; }
  bool IsRadio() const { return Type() == BS_RADIOBUTTON || Type() == BS_AUTORADIOBUTTON; }
  bool IsCheck() const {
    DWORD t = Type();
    return t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE;
  }
  // Returns early when nothing changes, so mouse moves and repeated space key-downs cause no
  // needless redraws.
  void SetPushed(bool pushed) {
    if (pushed == m_pushed) return;
    m_pushed = pushed;
    Redraw();
  }
  void Click();
  void UncheckGroupSiblings();
  void Paint(HDC given) override;
};

// Walks the siblings in z-order. With A (WS_GROUP), B, C, D (WS_GROUP) and a click on C, the first
// loop goes back to A, the second clears A and B, skips C and stops at D. Without a WS_GROUP
// before the button the group starts at the first sibling.
void ButtonControl::UncheckGroupSiblings() {
  HWND parent = ::GetParent(hwnd);
  if (!parent) return;
  // The group runs from the last WS_GROUP window at or before this one to the next WS_GROUP.
  HWND first = hwnd;
  while (!(GetWindowLong(first, GWL_STYLE) & WS_GROUP)) {
    HWND prev = ::GetWindow(first, GW_HWNDPREV);
    if (!prev) break;
    first = prev;
  }
  for (HWND w = first; w; w = ::GetWindow(w, GW_HWNDNEXT)) {
    if (w != first && (GetWindowLong(w, GWL_STYLE) & WS_GROUP)) break;
    if (w == hwnd) continue;
    // The low style bits mean other things in other window classes, so the style match alone would
    // not prove that the sibling is a radio button.
    if ((GetWindowLong(w, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON && StateOf<ButtonControl>(w))
      ::SendMessage(w, BM_SETCHECK, BST_UNCHECKED, 0);
  }
}

// The check state changes before BN_CLICKED goes out, so the handler reads the new state. The
// change is sent as a message, so a subclass procedure sees it as well. The notification comes
// last because its handler may destroy the window; keep member access out of the code after it.
void ButtonControl::Click() {
  switch (Type()) {
    case BS_AUTOCHECKBOX:
      ::SendMessage(hwnd, BM_SETCHECK, m_check ? BST_UNCHECKED : BST_CHECKED, 0);
      break;
    // Goes 0, 1, 2 and back to 0: unchecked, checked, indeterminate.
    case BS_AUTO3STATE:
      ::SendMessage(hwnd, BM_SETCHECK, (m_check + 1) % 3, 0);
      break;
    case BS_AUTORADIOBUTTON:
      ::SendMessage(hwnd, BM_SETCHECK, BST_CHECKED, 0);
      UncheckGroupSiblings();
      break;
    default:
      break;
  }
  NotifyCommand(BN_CLICKED);
}

// Draws into the given DC or the one ControlPaint obtains. The branches run from owner-drawn
// through group box and check or radio mark to the push button, and each of the first three
// returns by itself.
void ButtonControl::Paint(HDC given) {
  ControlPaint p(hwnd, CurrentFont(), given);
  if (!p.dc) return;
  bool enabled = ::IsWindowEnabled(hwnd) != FALSE;
  char text[512];
  // Asks DefWindowProc directly, so the text is the stored one even if a subclass answers
  // WM_GETTEXT differently. It is cut to 511 bytes.
  int len = ::DefWindowProc(hwnd, WM_GETTEXT, sizeof text, (LPARAM)text);
  RECT rc = p.client;
  if (Type() == BS_OWNERDRAW) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_BUTTON;
    dis.CtlID = (UINT)Id();
    dis.itemAction = ODA_DRAWENTIRE;
    // An owner-drawn button gets no background or focus rectangle from here: the owner has to draw
    // these from the state flags.
    dis.itemState = (m_pushed ? ODS_SELECTED : 0) | (m_focus ? ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED) |
                    (m_check ? ODS_CHECKED : 0);
    dis.hwndItem = hwnd;
    dis.hDC = p.dc;
    dis.rcItem = rc;
    dis.itemData = 0;
    HWND target = NotifyTarget();
    if (target) ::SendMessage(target, WM_DRAWITEM, (WPARAM)Id(), (LPARAM)&dis);
    return;
  }
  // The comparison relies on BS_PUSHBUTTON and BS_DEFPUSHBUTTON being the two lowest types; the
  // other kinds take their colours as static text does.
  HBRUSH back =
      ControlColor(Type() <= BS_DEFPUSHBUTTON ? WM_CTLCOLORBTN : WM_CTLCOLORSTATIC, p.dc, COLOR_3DFACE);
  // A group box lies above the controls it frames (it comes first in its dialog): it draws only
  // its frame and label, so that they show through it.
  if (Type() != BS_GROUPBOX) FillRect(p.dc, &rc, back);
  SetBkMode(p.dc, TRANSPARENT);
  // Set after ControlColor, whose message lets the parent choose colours on this DC, so that a
  // disabled button is grey whatever the parent chose.
  if (!enabled) SetTextColor(p.dc, GetSysColor(COLOR_GRAYTEXT));
  if (Type() == BS_GROUPBOX) {
    SIZE ts = Measure(std::string(text, (size_t)len));
    // The top edge runs through the middle of the label: with text 16 high, the frame starts 8
    // below the top.
    RECT frame{rc.left, rc.top + ts.cy / 2, rc.right, rc.bottom};
    DrawEdge(p.dc, &frame, EDGE_ETCHED, BF_RECT);
    if (len > 0) {
      // Erases the frame line behind the label, with 2 pixels to spare on each side of the text
      // that starts at 10.
      RECT label{rc.left + 8, rc.top, rc.left + 12 + ts.cx, rc.top + ts.cy};
      FillRect(p.dc, &label, back);
      TextOut(p.dc, rc.left + 10, rc.top, text, len);
    }
    return;
  }
  if (IsCheck() || IsRadio()) {
    int box = 13;
    // Centres the 13-pixel mark: in a client area 20 high, (20 - 13) / 2 = 3, so it spans 3 to 16.
    RECT mark{rc.left, (rc.top + rc.bottom - box) / 2, rc.left + box, (rc.top + rc.bottom - box) / 2 + box};
    // Moves the mark to the right edge; in a width of 100 it goes from 0..13 to 87..100.
    if (Style() & BS_LEFTTEXT) OffsetRect(&mark, rc.right - box - rc.left, 0);
    UINT state =
        IsRadio() ? DFCS_BUTTONRADIO : (m_check == BST_INDETERMINATE ? DFCS_BUTTON3STATE : DFCS_BUTTONCHECK);
    if (m_check) state |= DFCS_CHECKED;
    if (m_pushed) state |= DFCS_PUSHED;
    if (!enabled) state |= DFCS_INACTIVE;
    DrawFrameControl(p.dc, &mark, DFC_BUTTON, state);
    RECT label = rc;
    if (Style() & BS_LEFTTEXT)
      label.right = mark.left - 4;
    else
      label.left = mark.right + 4;
    DrawText(p.dc, text, len, &label, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (m_focus) DrawFocusRect(p.dc, &label);
    return;
  }
  UINT state = DFCS_BUTTONPUSH | (m_pushed || m_check ? DFCS_PUSHED : 0) | (enabled ? 0 : DFCS_INACTIVE);
  DrawFrameControl(p.dc, &rc, DFC_BUTTON, state);
  if (Type() == BS_DEFPUSHBUTTON) FrameRect(p.dc, &rc, (HBRUSH)GetStockObject(BLACK_BRUSH));
  RECT label = rc;
  // The text moves with the pressed face. The focus rectangle is made from the same label
  // rectangle and so moves too.
  if (m_pushed) OffsetRect(&label, 1, 1);
  DrawText(p.dc, text, len, &label, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  if (m_focus) {
    InflateRect(&label, -3, -3);
    DrawFocusRect(p.dc, &label);
  }
}

LRESULT ButtonControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETTEXT: {
      LRESULT r = Default(msg, wParam, lParam);
      Redraw();
      return r;
    }
    // These codes steer the dialog manager: IsDialogMessage clicks a focused push button on Enter
    // by them, and CDialog::SetDefID uses them to tell a default button from a plain one before it
    // changes the style.
    case WM_GETDLGCODE: {
      DWORD t = Type();
      if (t == BS_GROUPBOX) return DLGC_STATIC;
      if (t == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
      if (t == BS_PUSHBUTTON || t == BS_OWNERDRAW) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
      if (IsRadio()) return DLGC_BUTTON | DLGC_RADIOBUTTON;
      return DLGC_BUTTON;
    }
    case WM_NCHITTEST:
      // Lets the mouse through to the controls inside the frame.
      if (Type() == BS_GROUPBOX) return HTTRANSPARENT;
      return Default(msg, wParam, lParam);
    case WM_SETFOCUS:
      m_focus = true;
      Redraw();
      if (Style() & BS_NOTIFY) NotifyCommand(BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      m_focus = false;
      // Losing the focus in mid-press abandons the click. The flags are cleared here as well
      // because a press by the space bar holds no capture and gets no WM_CAPTURECHANGED.
      if (m_tracking) ::ReleaseCapture();
      m_tracking = false;
      SetPushed(false);
      Redraw();  // the focus rectangle goes
      if (Style() & BS_NOTIFY) NotifyCommand(BN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (Type() == BS_GROUPBOX) return 0;
      // For these kinds the second press of a double click starts no tracking, so its release
      // makes no further click. The others treat it as a fresh press, so that two quick clicks
      // toggle a check box twice.
      if (msg == WM_LBUTTONDBLCLK && (IsRadio() || Type() == BS_OWNERDRAW || (Style() & BS_NOTIFY))) {
        NotifyCommand(BN_DOUBLECLICKED);
        return 0;
      }
      TakeFocus();
      ::SetCapture(hwnd);
      m_tracking = true;
      SetPushed(true);
      return 0;
    case WM_MOUSEMOVE:
      if (m_tracking) {
        RECT rc;
        ::GetClientRect(hwnd, &rc);
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // The button pops up when the pointer leaves and goes down again when it returns, which is
        // how the release knows whether it happened inside.
        SetPushed(PtInRect(&rc, pt) != FALSE);
      }
      return 0;
    case WM_LBUTTONUP: {
      if (!m_tracking) return 0;
      m_tracking = false;
      // Must be saved first: both SetPushed and the WM_CAPTURECHANGED caused by ReleaseCapture
      // clear m_pushed.
      bool inside = m_pushed;
      SetPushed(false);
      ::ReleaseCapture();
      if (inside) Click();
      return 0;
    }
    case WM_CAPTURECHANGED:
      m_tracking = false;
      SetPushed(false);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_SPACE) SetPushed(true);
      return 0;
    case WM_KEYUP:
      // A space release counts only if the button is still down. If the key was pressed while
      // another window had the focus, or the focus left in between, nothing is clicked.
      if (wParam == VK_SPACE && m_pushed) {
        SetPushed(false);
        Click();
      }
      return 0;
    case WM_CHAR:
      return 0;
    case BM_CLICK:
      Click();
      return 0;
    case BM_GETCHECK:
      return m_check;
    // Brings the value into range and sends no notification. -1 or 3 becomes unchecked, and 2
    // becomes checked on a button that is not of a three-state kind.
    case BM_SETCHECK: {
      int state = (int)wParam;
      if (state < 0 || state > 2) state = BST_UNCHECKED;
      if (state == BST_INDETERMINATE && Type() != BS_3STATE && Type() != BS_AUTO3STATE) state = BST_CHECKED;
      if (state != m_check) {
        m_check = state;
        Redraw();
      }
      return 0;
    }
    case BM_GETSTATE:
      // The parts use separate bits: checked (1), pushed (4) and focused (8) together give 13.
      return m_check | (m_pushed ? BST_PUSHED : 0) | (m_focus ? BST_FOCUS : 0);
    case BM_SETSTATE:
      SetPushed(wParam != 0);
      return 0;
    case BM_SETSTYLE:
      ::SetWindowLong(hwnd, GWL_STYLE, (LONG)((Style() & ~0xFFFFu) | (wParam & 0xFFFF)));
      if (LOWORD(lParam)) Redraw();
      return 0;
    default:
      return Default(msg, wParam, lParam);
  }
}

// Text, plain rectangles and frames, a bitmap, or an owner-drawn area, chosen by the style at each
// paint. It takes no focus and reacts to the mouse only with SS_NOTIFY.
class StaticControl : public ControlWindow {
 public:
  using ControlWindow::ControlWindow;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // Borrowed: the control does not free it, and STM_SETIMAGE hands the previous handle back to the
  // sender.
  HANDLE m_image = nullptr;
  void Paint(HDC given) override;
};

// The rectangle, frame and owner-drawn kinds finish inside the switch, so the parent is asked for
// colours only for text and bitmaps.
void StaticControl::Paint(HDC given) {
  ControlPaint p(hwnd, CurrentFont(), given);
  if (!p.dc) return;
  DWORD type = Style() & SS_TYPEMASK;
  RECT rc = p.client;
  switch (type) {
    case SS_BLACKRECT:
      FillRect(p.dc, &rc, (HBRUSH)GetStockObject(BLACK_BRUSH));
      return;
    case SS_GRAYRECT:
      FillRect(p.dc, &rc, GetSysColorBrush(COLOR_3DSHADOW));
      return;
    case SS_WHITERECT:
      FillRect(p.dc, &rc, (HBRUSH)GetStockObject(WHITE_BRUSH));
      return;
    case SS_BLACKFRAME:
      FrameRect(p.dc, &rc, (HBRUSH)GetStockObject(BLACK_BRUSH));
      return;
    case SS_ETCHEDHORZ:
      DrawEdge(p.dc, &rc, EDGE_ETCHED, BF_TOP);
      return;
    case SS_ETCHEDVERT:
      DrawEdge(p.dc, &rc, EDGE_ETCHED, BF_LEFT);
      return;
    case SS_ETCHEDFRAME:
      DrawEdge(p.dc, &rc, EDGE_ETCHED, BF_RECT);
      return;
    case SS_OWNERDRAW: {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = 5;  // ODT_STATIC
      dis.CtlID = (UINT)Id();
      dis.itemAction = ODA_DRAWENTIRE;
      dis.hwndItem = hwnd;
      dis.hDC = p.dc;
      dis.rcItem = rc;
      if (HWND target = NotifyTarget()) ::SendMessage(target, WM_DRAWITEM, (WPARAM)Id(), (LPARAM)&dis);
      return;
    }
    default:
      break;
  }
  HBRUSH back = ControlColor(WM_CTLCOLORSTATIC, p.dc, COLOR_3DFACE);
  FillRect(p.dc, &rc, back);
  if (type == SS_BITMAP) {
    // Without an image the area keeps just its background.
    if (!m_image) return;
    HDC mem = CreateCompatibleDC(p.dc);
    HGDIOBJ old = SelectObject(mem, m_image);
    BITMAP bm{};
    GetObject(m_image, sizeof bm, &bm);
    BitBlt(p.dc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
    // The bitmap has to be selected out before the memory DC is deleted, or it would stay tied to
    // it. It was drawn at its own size from the top left corner, unscaled.
    SelectObject(mem, old);
    DeleteDC(mem);
    return;
  }
  char text[1024];
  int len = (int)::DefWindowProc(hwnd, WM_GETTEXT, sizeof text, (LPARAM)text);
  if (!::IsWindowEnabled(hwnd)) SetTextColor(p.dc, GetSysColor(COLOR_GRAYTEXT));
  UINT format = type == SS_CENTER ? DT_CENTER : type == SS_RIGHT ? DT_RIGHT : DT_LEFT;
  if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP)
    format |= DT_SINGLELINE;
  else
    format |= DT_WORDBREAK;
  // DrawText centres vertically only in single-line mode, so this style gives up word wrapping.
  if (Style() & SS_CENTERIMAGE) format = (format & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
  if (Style() & SS_NOPREFIX) format |= DT_NOPREFIX;
  DrawText(p.dc, text, len, &rc, format | DT_EXPANDTABS);
}

LRESULT StaticControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SETTEXT: {
      LRESULT r = Default(msg, wParam, lParam);
      Redraw();
      return r;
    }
    case WM_NCHITTEST:
      // Without SS_NOTIFY the mouse passes through to whatever lies beneath, so the click cases
      // below mostly concern controls with that style.
      return (Style() & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_LBUTTONDOWN:
      if (Style() & SS_NOTIFY) NotifyCommand(STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (Style() & SS_NOTIFY) NotifyCommand(STN_DBLCLK);
      return 0;
    case STM_SETIMAGE: {
      HANDLE old = m_image;
      m_image = (HANDLE)lParam;
      Redraw();
      return (LRESULT)old;
    }
    case STM_GETIMAGE:
      return (LRESULT)m_image;
    default:
      return Default(msg, wParam, lParam);
  }
}

}  // namespace

// The two control classes are local to this file; these functions give the rest of the layer their
// window procedures.
WNDPROC ButtonProc() { return ControlProc<ButtonControl>; }
WNDPROC StaticProc() { return ControlProc<StaticControl>; }

}  // namespace detail
}  // namespace controls
}  // namespace ui
