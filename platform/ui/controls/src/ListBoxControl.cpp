// The "ListBox" class (and "ComboLBox", the dropped list of a combo box): single, multiple and
// extended selection, sorting, item data, owner-drawn fixed items, scrolling, and the LBN_
// notifications of LBS_NOTIFY (only for changes the user makes). In a combo box's list a
// release of the button picks the item under it and tells the combo box.
#include "ComboShared.h"
#include "ControlWindow.h"
#include "ItemList.h"

#include <algorithm>
#include <strings.h>

namespace ui {
namespace controls {
namespace detail {

namespace {

// Runs a list box, or the dropped list of a combo box, by turning window messages into changes of
// an ItemList plus a selection, a caret and a scroll position. Handle is the entry point: mouse,
// key and LB_ messages change the state, many of them through Select, which records the choice,
// scrolls it into view and repaints. Selection and top index refer to positions in the list, so
// code that adds or removes items must adjust them before it calls UpdateScroll. Notify reports
// user changes to the parent; inside a combo box it is silent and PickForCombo reports the choice
// instead.
class ListBoxControl : public ControlWindow {
 public:
  using ControlWindow::ControlWindow;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  ItemList m_list;
  int m_sel = -1;    // single selection
  // Select keeps it equal to m_sel in a single-selection box, where Paint uses it to place the
  // focus rectangle.
  int m_caret = -1;  // focus item (multiple selection)
  // Fixed end of a Shift+click range in extended selection; -1 until an item has been clicked.
  int m_anchor = -1;
  // Index of the item drawn in the first row. Scrolling code clamps it to 0..max(0, Count -
  // Visible), so the last page stays full.
  int m_top = 0;
  // 0 means no explicit height, and ItemHeight() then derives one from the font.
  int m_itemHeight = 0;
  // True between a button press on an item and its release or the loss of the capture.
  bool m_tracking = false;

  // Decided by the window class on each call, since one C++ class serves both window classes.
  bool InCombo() const {
    char cls[32] = "";
    ::GetClassName(hwnd, cls, sizeof cls);
    return strcasecmp(cls, "ComboLBox") == 0;
  }
  HWND NotifyTarget() const override {
    // The combo box is looked up through a window property; without that property the ordinary
    // target is used.
    HWND combo = InCombo() ? (HWND)::GetProp(hwnd, kComboProp) : nullptr;
    return combo ? combo : ControlWindow::NotifyTarget();
  }
  bool Multi() const { return (Style() & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0; }
  bool OwnerDraw() const { return (Style() & (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)) != 0; }
  int ItemHeight() const { return m_itemHeight > 0 ? m_itemHeight : LineHeight() + 2; }
  // Counts whole rows only: a client height of 100 with 16-pixel items gives 6. The minimum of 1
  // keeps the scrolling arithmetic meaningful in a window lower than one item.
  int Visible() const {
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    return std::max(1, (int)(rc.bottom - rc.top) / ItemHeight());
  }
  // With m_top 4, 16-pixel items and y = 35 the result is 4 + 2 = 6. It can lie past the last
  // item, so callers check it with Valid.
  int ItemFromPoint(POINT pt) const { return m_top + pt.y / ItemHeight(); }
  void Notify(UINT code) const {
    if (InCombo()) return;
    if (Style() & LBS_NOTIFY) NotifyCommand(code);
  }
  void UpdateScroll();
  void EnsureVisible(int index);
  // Single selection: selects index (-1 none). Multiple: sets the caret and selects only it
  // (extended) or leaves the others (toggle is the caller's). Returns true when it changed.
  bool Select(int index);
  void Paint(HDC given) override;
  void OnKey(UINT vk);
  void PickForCombo();
};

// The range ends at the last index and the page is the number of whole rows. For 20 items and 5
// rows Windows lets the thumb reach 19 - 5 + 1 = 15, the same limit the m_top clamps use.
void ListBoxControl::UpdateScroll() {
  if (!(Style() & WS_VSCROLL)) return;
  SCROLLINFO si{
      sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, m_list.Count() - 1), (UINT)Visible(), m_top,
      0};
  // Makes Windows grey the bar instead of hiding it when all items fit.
  if (Style() & LBS_DISABLENOSCROLL) si.fMask |= SIF_DISABLENOSCROLL;
  ::SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

// Scrolls by the least amount that shows the item: with 5 rows and m_top 0, index 7 gives 7 - 5 +
// 1 = 3, so rows 3 to 7 show. An invalid index changes nothing, not even the scroll bar.
void ListBoxControl::EnsureVisible(int index) {
  if (!m_list.Valid(index)) return;
  if (index < m_top) m_top = index;
  if (index >= m_top + Visible()) m_top = index - Visible() + 1;
  // Pulls the top back when too few items follow it. WM_SIZE relies on this: with 20 items and
  // m_top 15, growing from 5 to 8 rows moves the top to 12.
  m_top = std::max(0, std::min(m_top, std::max(0, m_list.Count() - Visible())));
  UpdateScroll();
}

bool ListBoxControl::Select(int index) {
  // An invalid index is treated as "no item", so a caller can clear the selection with -1.
  if (!m_list.Valid(index)) index = -1;
  bool changed = false;
  if (Multi()) {
    changed = index != m_caret;
    m_caret = index;
    if (Style() & LBS_EXTENDEDSEL) {
      for (int i = 0; i < m_list.Count(); ++i) {
        bool want = i == index;
        // Once true, changed stays true, so the loop also reports items that lost their selection
        // while the caret stayed put.
        changed = changed || m_list.items[(size_t)i].selected != want;
        m_list.items[(size_t)i].selected = want;
      }
    }
  } else {
    changed = index != m_sel;
    m_sel = m_caret = index;
  }
  EnsureVisible(index);
  Redraw();
  return changed;
}

void ListBoxControl::Paint(HDC given) {
  ControlPaint p(hwnd, CurrentFont(), given);
  if (!p.dc) return;
  HBRUSH back = ControlColor(WM_CTLCOLORLISTBOX, p.dc, COLOR_WINDOW);
  FillRect(p.dc, &p.client, back);
  // Read after ControlColor, because the window answering WM_CTLCOLORLISTBOX may set the text
  // colour in the DC, and before the loop overwrites that colour.
  COLORREF text = GetTextColor(p.dc);
  int h = ItemHeight();
  bool focused = ::GetFocus() == hwnd;
  for (int i = m_top; i < m_list.Count(); ++i) {
    RECT rc{0, (i - m_top) * h, p.client.right, (i - m_top + 1) * h};
    // Tests the top edge, so a partly visible last row is still drawn.
    if (rc.top > p.client.bottom) break;
    bool selected = Multi() ? m_list.items[(size_t)i].selected : i == m_sel;
    if (OwnerDraw()) {
      DRAWITEMSTRUCT dis{};
      dis.CtlType = ODT_LISTBOX;
      dis.CtlID = (UINT)Id();
      dis.itemID = (UINT)i;
      dis.itemAction = ODA_DRAWENTIRE;
      dis.itemState = (selected ? ODS_SELECTED : 0) | (focused && i == m_caret ? ODS_FOCUS : 0);
      dis.hwndItem = hwnd;
      dis.hDC = p.dc;
      dis.rcItem = rc;
      dis.itemData = m_list.items[(size_t)i].data;
      // SendMessage returns only after the target has drawn, so the structure on the stack
      // outlives its use.
      if (HWND target = NotifyTarget()) ::SendMessage(target, WM_DRAWITEM, (WPARAM)Id(), (LPARAM)&dis);
      continue;
    }
    if (selected) FillRect(p.dc, &rc, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(p.dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
    const std::string& s = m_list.items[(size_t)i].text;
    RECT label = rc;
    label.left += 2;
    DrawText(p.dc, s.c_str(), (int)s.size(), &label,
             DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_EXPANDTABS);
    if (focused && i == m_caret) DrawFocusRect(p.dc, &rc);
  }
}

// Computes a target from the current item, clamps it and lets Select apply it. With nothing
// selected current is -1: Down gives 0, and Up gives -2, which is clamped to 0.
void ListBoxControl::OnKey(UINT vk) {
  int current = Multi() ? m_caret : m_sel;
  int next = current;
  switch (vk) {
    case VK_UP:
      next = current - 1;
      break;
    case VK_DOWN:
      next = current + 1;
      break;
    case VK_HOME:
      next = 0;
      break;
    case VK_END:
      next = m_list.Count() - 1;
      break;
    case VK_PRIOR:
      // Paging keeps one row of overlap: with 5 rows, item 10 goes to 6.
      next = current - Visible() + 1;
      break;
    case VK_NEXT:
      next = current + Visible() - 1;
      break;
    case VK_SPACE:
      // The space bar toggles only in LBS_MULTIPLESEL boxes, where moving the caret leaves the
      // selection alone.
      if ((Style() & LBS_MULTIPLESEL) && m_list.Valid(m_caret)) {
        m_list.items[(size_t)m_caret].selected = !m_list.items[(size_t)m_caret].selected;
        Redraw();
        Notify(LBN_SELCHANGE);
      }
      return;
    case VK_RETURN:
      if (InCombo()) PickForCombo();
      return;
    case VK_ESCAPE:
      if (InCombo()) ::SendMessage(NotifyTarget(), kComboListCancel, 0, 0);
      return;
    default:
      return;
  }
  // Without this check the clamp below would turn an empty list's upper bound of -1 into index 0.
  if (m_list.Count() == 0) return;
  next = std::max(0, std::min(next, m_list.Count() - 1));
  if (Select(next)) Notify(LBN_SELCHANGE);
}

void ListBoxControl::PickForCombo() { ::SendMessage(NotifyTarget(), kComboListPick, (WPARAM)m_sel, 0); }

LRESULT ListBoxControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_CREATE:
      // A combo box's list takes the item height from its combo box.
      if ((Style() & LBS_OWNERDRAWFIXED) && !InCombo())
        m_itemHeight = MeasureItem(ODT_LISTBOX, 0, ItemHeight());
      return Default(msg, wParam, lParam);
    case WM_MOUSEACTIVATE:
      // A combo box's list never takes the activation (nor the focus) from the combo box.
      if (InCombo()) return MA_NOACTIVATE;
      return Default(msg, wParam, lParam);
    case WM_SIZE:
      // The row count may have changed, so the top index is clamped again and the scroll page
      // updated.
      EnsureVisible(m_top);
      return Default(msg, wParam, lParam);
    case WM_SETFOCUS:
      // Gives the keyboard a starting item in a multiple-selection box without selecting it.
      if (m_caret < 0 && m_list.Count() > 0 && Multi()) m_caret = 0;
      Redraw();
      Notify(LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Redraw();
      Notify(LBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN: {
      if (!InCombo() && ::GetFocus() != hwnd) ::SetFocus(hwnd);
      int index = ItemFromPoint(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      // Leaves before the capture is taken, so a press below the last item starts no tracking.
      if (!m_list.Valid(index)) return 0;
      bool changed;
      if (Style() & LBS_MULTIPLESEL || ((Style() & LBS_EXTENDEDSEL) && (wParam & MK_CONTROL))) {
        m_caret = index;
        m_list.items[(size_t)index].selected = !m_list.items[(size_t)index].selected;
        changed = true;
        Redraw();
      } else if ((Style() & LBS_EXTENDEDSEL) && (wParam & MK_SHIFT) && m_list.Valid(m_anchor)) {
        // Replaces the whole selection by the range between anchor and click, in either direction:
        // anchor 6 and click 3 select 3 to 6 and clear the rest.
        m_caret = index;
        for (int i = 0; i < m_list.Count(); ++i)
          m_list.items[(size_t)i].selected = i >= std::min(m_anchor, index) && i <= std::max(m_anchor, index);
        changed = true;
        Redraw();
      } else {
        changed = Select(index);
        m_anchor = index;
      }
      // A Shift+click leaves an existing anchor in place, so further Shift+clicks grow or shrink
      // the range from the same end.
      if (!(wParam & MK_SHIFT)) m_anchor = index;
      ::SetCapture(hwnd);
      m_tracking = true;
      // Sent after the state is stored, so a parent that queries the selection in its handler sees
      // the new one.
      if (changed) Notify(LBN_SELCHANGE);
      return 0;
    }
    case WM_MOUSEMOVE: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT rc;
      ::GetClientRect(hwnd, &rc);
      // A combo box's list follows the mouse; a plain list only while the button is down.
      if ((m_tracking || InCombo()) && !Multi() && PtInRect(&rc, pt)) {
        int index = ItemFromPoint(pt);
        // Select runs for hovering in a combo box's list too, which moves the highlight without a
        // notification; it returns false while the pointer stays on the same item.
        if (m_list.Valid(index) && Select(index) && m_tracking) Notify(LBN_SELCHANGE);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      // Saved before it is cleared, because ReleaseCapture sends WM_CAPTURECHANGED, which resets
      // m_tracking as well.
      bool tracking = m_tracking;
      m_tracking = false;
      if (tracking) ::ReleaseCapture();
      if (InCombo()) {
        RECT rc;
        ::GetClientRect(hwnd, &rc);
        POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Reports m_sel, which the mouse moves have kept on the item under the pointer. A release
        // outside the list picks nothing.
        if (PtInRect(&rc, pt)) PickForCombo();
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      m_tracking = false;
      return 0;
    case WM_LBUTTONDBLCLK:
      Notify(LBN_DBLCLK);
      return 0;
    case WM_MOUSEWHEEL: {
      // A positive delta means away from the user, hence the sign: 120 gives -3 and the list moves
      // three items up.
      int lines = -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3;
      m_top = std::max(0, std::min(m_top + lines, std::max(0, m_list.Count() - Visible())));
      UpdateScroll();
      Redraw();
      return 0;
    }
    case WM_VSCROLL: {
      // The cases may push this out of range; the single clamp after the switch corrects it.
      // SB_BOTTOM, for example, starts from Count() and ends at Count - Visible.
      int top = m_top;
      switch (LOWORD(wParam)) {
        case SB_LINEUP:
          --top;
          break;
        case SB_LINEDOWN:
          ++top;
          break;
        case SB_PAGEUP:
          top -= Visible();
          break;
        case SB_PAGEDOWN:
          top += Visible();
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          top = (short)HIWORD(wParam);
          break;
        case SB_TOP:
          top = 0;
          break;
        case SB_BOTTOM:
          top = m_list.Count();
          break;
        default:
          return 0;
      }
      m_top = std::max(0, std::min(top, std::max(0, m_list.Count() - Visible())));
      UpdateScroll();
      Redraw();
      return 0;
    }
    case WM_KEYDOWN:
      OnKey((UINT)wParam);
      return 0;
    case WM_CHAR: {
      // Control characters such as Enter, Tab and Escape are not searched for.
      if (wParam < 0x20 || OwnerDraw()) return 0;
      int current = Multi() ? m_caret : m_sel;
      // The search starts after the current item and wraps, so repeating a letter steps through
      // the items that begin with it.
      int index = m_list.Find(current, std::string(1, (char)wParam), false);
      if (index != LB_ERR && Select(index)) Notify(LBN_SELCHANGE);
      return 0;
    }
    case LB_ADDSTRING: {
      int at = m_list.Add(lParam ? (const char*)lParam : "", (Style() & LBS_SORT) != 0);
      // Keeps the selection on the same item: with m_sel 4, adding at 2 or 4 gives 5, adding at 6
      // leaves 4. No selection (-1) is unaffected, as the position is never negative.
      if (m_sel >= at) ++m_sel;
      UpdateScroll();
      Redraw();
      return at;
    }
    case LB_INSERTSTRING: {
      int at = m_list.Insert((int)wParam, lParam ? (const char*)lParam : "");
      if (at == LB_ERR) return LB_ERR;
      // Uses the returned position, since wParam may be -1 for an append.
      if (m_sel >= at) ++m_sel;
      UpdateScroll();
      Redraw();
      return at;
    }
    case LB_DELETESTRING: {
      int index = (int)wParam;
      if (!m_list.Delete(index)) return LB_ERR;
      if (m_sel == index)
        m_sel = -1;
      else if (m_sel > index)
        --m_sel;
      // When the last item goes, Count() - 1 is -1, which is again "no caret".
      if (m_caret >= m_list.Count()) m_caret = m_list.Count() - 1;
      m_top = std::max(0, std::min(m_top, m_list.Count() - Visible()));
      UpdateScroll();
      Redraw();
      return m_list.Count();
    }
    case LB_RESETCONTENT:
      m_list.items.clear();
      m_sel = m_caret = m_anchor = -1;
      m_top = 0;
      UpdateScroll();
      Redraw();
      return 0;
    case LB_GETCOUNT:
      return m_list.Count();
    case LB_GETTEXT:
      return m_list.CopyText((int)wParam, (char*)lParam);
    case LB_GETTEXTLEN:
      return m_list.Valid((int)wParam) ? (LRESULT)m_list.items[wParam].text.size() : LB_ERR;
    case LB_GETITEMDATA:
      return m_list.Valid((int)wParam) ? (LRESULT)m_list.items[wParam].data : LB_ERR;
    case LB_SETITEMDATA:
      if (!m_list.Valid((int)wParam)) return LB_ERR;
      m_list.items[wParam].data = (ULONG_PTR)lParam;
      return 0;
    case LB_SETCURSEL:
      if (Multi()) return LB_ERR;
      Select((int)wParam);
      // The return value tells whether an item is now selected: -1 clears the selection and still
      // answers LB_ERR. No notification is sent, as the change comes from the program.
      return m_list.Valid((int)wParam) ? (LRESULT)wParam : LB_ERR;
    case LB_GETCURSEL:
      return Multi() ? m_caret : m_sel;
    case LB_SETSEL: {
      if (!Multi()) return LB_ERR;
      int index = (int)lParam;
      // Here lParam carries the index and wParam the new state; index -1 applies the state to
      // every item.
      if (index == -1) {
        for (ListItem& item : m_list.items) item.selected = wParam != 0;
      } else if (m_list.Valid(index)) {
        m_list.items[(size_t)index].selected = wParam != 0;
      } else {
        return LB_ERR;
      }
      Redraw();
      return 0;
    }
    case LB_GETSEL: {
      int index = (int)wParam;
      if (!m_list.Valid(index)) return LB_ERR;
      return Multi() ? (LRESULT)m_list.items[(size_t)index].selected : (LRESULT)(index == m_sel);
    }
    case LB_GETSELCOUNT: {
      if (!Multi()) return LB_ERR;
      return std::count_if(m_list.items.begin(), m_list.items.end(),
                           [](const ListItem& i) { return i.selected; });
    }
    case LB_GETSELITEMS: {
      if (!Multi() || !lParam) return LB_ERR;
      int n = 0;
      // wParam is the capacity of the caller's int array, so the loop stops when either the items
      // or the room run out.
      for (int i = 0; i < m_list.Count() && n < (int)wParam; ++i)
        if (m_list.items[(size_t)i].selected) ((int*)lParam)[n++] = i;
      return n;
    }
    case LB_FINDSTRING:
      return m_list.Find((int)wParam, lParam ? (const char*)lParam : "", false);
    case LB_FINDSTRINGEXACT:
      return m_list.Find((int)wParam, lParam ? (const char*)lParam : "", true);
    case LB_SELECTSTRING: {
      int index = m_list.Find((int)wParam, lParam ? (const char*)lParam : "", false);
      if (index != LB_ERR) Select(index);
      return index;
    }
    case LB_GETTOPINDEX:
      return m_top;
    case LB_SETTOPINDEX:
      // Index 0 is accepted even for an empty list, so callers can reset the scroll position
      // unconditionally.
      if (!m_list.Valid((int)wParam) && wParam != 0) return LB_ERR;
      m_top = std::max(0, std::min((int)wParam, std::max(0, m_list.Count() - Visible())));
      UpdateScroll();
      Redraw();
      return 0;
    case LB_GETCARETINDEX:
      return m_caret;
    case LB_SETCARETINDEX:
      if (!m_list.Valid((int)wParam)) return LB_ERR;
      // Moves the caret alone; the selected flags and m_sel stay as they are.
      m_caret = (int)wParam;
      EnsureVisible(m_caret);
      Redraw();
      return 0;
    case LB_GETITEMRECT: {
      int index = (int)wParam;
      // Index 0 is allowed on an empty list. Items above the top get negative coordinates: index 2
      // with m_top 5 and 16-pixel items spans -48 to -32.
      if (!lParam || (!m_list.Valid(index) && index != 0)) return LB_ERR;
      RECT rc;
      ::GetClientRect(hwnd, &rc);
      *(RECT*)lParam = RECT{0, (index - m_top) * ItemHeight(), rc.right, (index - m_top + 1) * ItemHeight()};
      return 0;
    }
    case LB_SETITEMHEIGHT:
      // Rejecting 0 matters because m_itemHeight uses 0 for "take it from the font".
      if (LOWORD(lParam) == 0 || LOWORD(lParam) > 255) return LB_ERR;
      m_itemHeight = LOWORD(lParam);
      UpdateScroll();
      Redraw();
      return 0;
    case LB_GETITEMHEIGHT:
      return ItemHeight();
    case LB_ITEMFROMPOINT: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      RECT rc;
      ::GetClientRect(hwnd, &rc);
      // The low word is the nearest item, held inside the list (0 when empty); the high word is 0
      // only if the point lies in the client area and on an item, else 1.
      int index = std::max(0, std::min(ItemFromPoint(pt), m_list.Count() - 1));
      return MAKELONG(index, PtInRect(&rc, pt) && m_list.Valid(ItemFromPoint(pt)) ? 0 : 1);
    }
    default:
      return Default(msg, wParam, lParam);
  }
}

}  // namespace

WNDPROC ListBoxProc() { return ControlProc<ListBoxControl>; }

}  // namespace detail
}  // namespace controls
}  // namespace ui
