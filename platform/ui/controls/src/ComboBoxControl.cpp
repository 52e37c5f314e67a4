// The "ComboBox" class: a selection field (an "Edit" child for CBS_DROPDOWN and CBS_SIMPLE, a
// drawn field for CBS_DROPDOWNLIST) and a list that drops down as a popup "ComboLBox". The
// height given at creation is the dropped height; the window itself is as high as its field.
// Notifications: CBN_DROPDOWN before the list shows; a pick sends CBN_SELCHANGE, CBN_SELENDOK,
// then CBN_CLOSEUP; Escape CBN_SELENDCANCEL and CBN_CLOSEUP; arrows and typed letters on the
// closed field CBN_SELCHANGE; typing in the edit CBN_EDITUPDATE then CBN_EDITCHANGE.
#include "ComboShared.h"
#include "ControlWindow.h"
#include "ItemList.h"

#include <algorithm>

namespace ui {
namespace controls {
namespace detail {

namespace {

const int kEditId = 1001;
// Added to the item state when the owner draws the field itself, so it can tell that from drawing
// a row of the list.
#define ODS_COMBOBOXEDIT 0x1000

// Handle receives the messages and keeps items and selection in m_list and m_sel, whether or not
// the list is showing. Drop builds a popup as a copy of the items, and the popup answers with
// kComboListPick or kComboListCancel. SetSel is the silent way to change the selection and bring
// edit, popup and field into line; callers that act for the user send CBN_SELCHANGE themselves.
class ComboBoxControl : public ControlWindow {
 public:
  using ControlWindow::ControlWindow;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  ItemList m_list;
  // An index into m_list, or -1 for no selection. Adding and deleting items must shift it so that
  // it stays on the same item.
  int m_sel = -1;
  HWND m_edit = nullptr;
  HWND m_dropped = nullptr;  // the popup list while dropped
  // Covers field and list together, so Drop subtracts the field height.
  int m_dropHeight = 100;
  // A minimum only: the list is never narrower than the control, and 0 means just as wide.
  int m_dropWidth = 0;
  // Here and in m_fieldHeight, 0 means that the height follows the font.
  int m_itemHeight = 0;
  int m_fieldHeight = 0;
  bool m_focus = false;
  // Set while the control itself changes the edit's text, so that the change is not reported as
  // typing.
  bool m_settingEdit = false;

  DWORD Kind() const { return Style() & 3; }
  bool HasEdit() const { return Kind() == CBS_DROPDOWN || Kind() == CBS_SIMPLE; }
  bool OwnerDraw() const { return (Style() & (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE)) != 0; }
  int FieldHeight() const { return m_fieldHeight > 0 ? m_fieldHeight : LineHeight() + 8; }
  int ItemHeight() const { return m_itemHeight > 0 ? m_itemHeight : LineHeight() + 2; }
  int ButtonWidth() const { return GetSystemMetrics(SM_CXVSCROLL); }
  // Tells whether focus is still within the control, counting its edit and its popup; moving
  // between these must not close the list.
  bool OwnsFocus(HWND w) const { return w && (w == hwnd || w == m_edit || w == m_dropped); }

  void SetSel(int index);  // no notification
  void UpdateEdit();
  void Drop();
  // Closes the list; ok: CBN_SELENDOK, else CBN_SELENDCANCEL; then CBN_CLOSEUP.
  void CloseUp(bool ok);
  void Paint(HDC given) override;
  bool OnKey(UINT vk);
  void Layout();
};

void ComboBoxControl::SetSel(int index) {
  // An invalid index clears the selection instead of being clamped.
  m_sel = m_list.Valid(index) ? index : -1;
  UpdateEdit();
  if (m_dropped) ::SendMessage(m_dropped, LB_SETCURSEL, (WPARAM)m_sel, 0);
  Redraw();
}

void ComboBoxControl::UpdateEdit() {
  if (!m_edit) return;
  // Setting the text makes the edit send EN_UPDATE and EN_CHANGE back through WM_COMMAND, where
  // this flag mutes them.
  m_settingEdit = true;
  ::SetWindowText(m_edit, m_sel >= 0 ? m_list.items[(size_t)m_sel].text.c_str() : "");
  ::SendMessage(m_edit, EM_SETSEL, 0, -1);
  m_settingEdit = false;
}

void ComboBoxControl::Drop() {
  if (m_dropped || Kind() == CBS_SIMPLE) return;
  // Sent before the items are counted, so the owner can still fill the list in its handler.
  NotifyCommand(CBN_DROPDOWN);
  RECT rc;
  ::GetWindowRect(hwnd, &rc);
  int width = std::max<int>(m_dropWidth, rc.right - rc.left);
  int listHeight = m_dropHeight - FieldHeight();
  int needed = std::max(1, m_list.Count()) * ItemHeight() + 2;
  // Fits the list to its items, but no higher than the dropped height allows and no lower than one
  // row. With dropped height 100, field 24 and rows of 18, ten items need 182 and get 76 with a
  // scroll bar; two items need 38 and get 38 without one.
  listHeight = std::max(ItemHeight() + 2, std::min(listHeight, needed));
  DWORD style =
      WS_POPUP | WS_BORDER | (needed > listHeight ? WS_VSCROLL : 0) | (OwnerDraw() ? LBS_OWNERDRAWFIXED : 0);
  m_dropped = ::CreateWindowEx(WS_EX_TOOLWINDOW, "ComboLBox", "", style, rc.left, rc.bottom, width,
                               listHeight, hwnd, nullptr, nullptr, nullptr);
  // m_dropped stays null on failure, so the control still counts as closed.
  if (!m_dropped) return;
  ::SetProp(m_dropped, kComboProp, (HANDLE)hwnd);
  ::SendMessage(m_dropped, WM_SETFONT, (WPARAM)font, 0);
  ::SendMessage(m_dropped, LB_SETITEMHEIGHT, 0, ItemHeight());
  // Items are copied in order into an unsorted list, so an index picked there is also valid in
  // m_list.
  for (int i = 0; i < m_list.Count(); ++i) {
    ::SendMessage(m_dropped, LB_ADDSTRING, 0, (LPARAM)m_list.items[(size_t)i].text.c_str());
    ::SendMessage(m_dropped, LB_SETITEMDATA, (WPARAM)i, (LPARAM)m_list.items[(size_t)i].data);
  }
  ::SendMessage(m_dropped, LB_SETCURSEL, (WPARAM)m_sel, 0);
  ::ShowWindow(m_dropped, SW_SHOWNA);
  Redraw();
}

void ComboBoxControl::CloseUp(bool ok) {
  if (!m_dropped) return;
  NotifyCommand(ok ? CBN_SELENDOK : CBN_SELENDCANCEL);
  HWND list = m_dropped;
  // Cleared before the window is destroyed, so that a focus message arriving meanwhile finds the
  // list closed and CloseUp returns at once. It also lets the handler of CBN_CLOSEUP see a closed
  // list.
  m_dropped = nullptr;
  ::DestroyWindow(list);
  Redraw();
  NotifyCommand(CBN_CLOSEUP);
}

void ComboBoxControl::Layout() {
  if (!m_edit) return;
  RECT rc;
  ::GetClientRect(hwnd, &rc);
  // Leaves room for the button, which CBS_SIMPLE does not have. With a client width of 120 and a
  // button of 17, the edit starts at 2 and is 99 wide.
  int right = Kind() == CBS_SIMPLE ? rc.right : rc.right - ButtonWidth();
  ::MoveWindow(m_edit, 2, 2, std::max(0, right - 2 - 2), std::max(0, (int)rc.bottom - 4), TRUE);
}

void ComboBoxControl::Paint(HDC given) {
  ControlPaint p(hwnd, CurrentFont(), given);
  if (!p.dc) return;
  RECT rc = p.client;
  bool enabled = ::IsWindowEnabled(hwnd) != FALSE;
  HBRUSH back = ControlColor(HasEdit() ? WM_CTLCOLOREDIT : WM_CTLCOLORLISTBOX, p.dc,
                             enabled ? COLOR_WINDOW : COLOR_3DFACE);
  FillRect(p.dc, &rc, back);
  RECT edge = rc;
  DrawEdge(p.dc, &edge, EDGE_SUNKEN, BF_RECT);
  if (Kind() != CBS_SIMPLE) {
    RECT button{rc.right - 2 - ButtonWidth(), rc.top + 2, rc.right - 2, rc.bottom - 2};
    DrawFrameControl(p.dc, &button, DFC_BUTTON, DFCS_BUTTONPUSH | (m_dropped ? DFCS_PUSHED : 0));
    int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
    // A triangle pointing down, 8 wide and 4 high, around the middle of the button.
    POINT arrow[3] = {{cx - 4, cy - 2}, {cx + 4, cy - 2}, {cx, cy + 2}};
    HGDIOBJ oldBrush = SelectObject(p.dc, GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    // Without a pen the polygon is filled but gets no outline, which would enlarge it.
    HGDIOBJ oldPen = SelectObject(p.dc, GetStockObject(NULL_PEN));
    Polygon(p.dc, arrow, 3);
    SelectObject(p.dc, oldPen);
    SelectObject(p.dc, oldBrush);
  }
  // The edit child paints its own text, so the rest applies only to CBS_DROPDOWNLIST.
  if (HasEdit()) return;
  RECT field{rc.left + 3, rc.top + 3, rc.right - 3 - ButtonWidth(), rc.bottom - 3};
  // While the list is open the highlight belongs there, not to the field.
  bool highlight = m_focus && !m_dropped;
  if (OwnerDraw()) {
    DRAWITEMSTRUCT dis{};
    dis.CtlType = ODT_COMBOBOX;
    dis.CtlID = (UINT)Id();
    // Becomes (UINT)-1 when nothing is selected; the owner must expect that and draw an empty
    // field.
    dis.itemID = (UINT)m_sel;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.itemState =
        ODS_COMBOBOXEDIT | (highlight ? ODS_SELECTED | ODS_FOCUS : 0) | (enabled ? 0 : ODS_DISABLED);
    dis.hwndItem = hwnd;
    dis.hDC = p.dc;
    dis.rcItem = field;
    dis.itemData = m_sel >= 0 ? m_list.items[(size_t)m_sel].data : 0;
    if (HWND target = NotifyTarget()) ::SendMessage(target, WM_DRAWITEM, (WPARAM)Id(), (LPARAM)&dis);
    return;
  }
  if (highlight) {
    FillRect(p.dc, &field, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(p.dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  }
  if (m_sel >= 0) {
    const std::string& s = m_list.items[(size_t)m_sel].text;
    RECT label = field;
    label.left += 1;
    DrawText(p.dc, s.c_str(), (int)s.size(), &label, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  }
  if (highlight) DrawFocusRect(p.dc, &field);
}

// Returns true when the key is used up. On false, the WM_KEYDOWN case passes it on to the edit, if
// there is one.
bool ComboBoxControl::OnKey(UINT vk) {
  bool alt = GetKeyState(VK_MENU) < 0;
  // F4 and Alt with an up or down arrow toggle the list; closing it this way accepts the
  // selection, as Return does.
  if (vk == VK_F4 || (alt && (vk == VK_DOWN || vk == VK_UP))) {
    if (m_dropped)
      CloseUp(true);
    else
      Drop();
    return true;
  }
  if (m_dropped && (vk == VK_RETURN || vk == VK_ESCAPE)) {
    CloseUp(vk == VK_RETURN);
    return true;
  }
  int next = m_sel;
  switch (vk) {
    case VK_UP:
      next = m_sel - 1;
      break;
    case VK_DOWN:
      next = m_sel + 1;
      break;
    case VK_PRIOR:
      next = m_sel - 10;
      break;
    case VK_NEXT:
      next = m_sel + 10;
      break;
    case VK_HOME:
      // With an edit, Home and End are left to it for moving the caret.
      if (HasEdit()) return false;
      next = 0;
      break;
    case VK_END:
      if (HasEdit()) return false;
      next = m_list.Count() - 1;
      break;
    default:
      return false;
  }
  if (m_list.Count() == 0) return true;
  // Steps are clamped to the list: Page Down from 3 in a list of five aims at 13 and lands on 4,
  // and Up with no selection aims at -2 and lands on 0.
  next = std::max(0, std::min(next, m_list.Count() - 1));
  if (next != m_sel) {
    SetSel(next);
    NotifyCommand(CBN_SELCHANGE);
  }
  return true;
}

LRESULT ComboBoxControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE: {
      auto* cs = (LPCREATESTRUCT)lParam;
      m_dropHeight = cs ? cs->cy : 100;
      if (Style() & CBS_OWNERDRAWFIXED) {
        // Item -1 asks the owner for the height of the field, item 0 for that of a list row; the
        // font-based heights are the defaults.
        m_fieldHeight = MeasureItem(ODT_COMBOBOX, (UINT)-1, LineHeight() + 8);
        m_itemHeight = MeasureItem(ODT_COMBOBOX, 0, LineHeight() + 2);
      }
      // The scroll bar styles belong to the dropped list, not to the field.
      ::SetWindowLong(hwnd, GWL_STYLE, (LONG)(Style() & ~(WS_VSCROLL | WS_HSCROLL)));
      if (HasEdit()) {
        DWORD es = WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL;
        m_edit = ::CreateWindowEx(0, WC_EDIT, "", es, 0, 0, 10, 10, hwnd, (HMENU)(INT_PTR)kEditId, nullptr,
                                  nullptr);
      }
      RECT rc;
      ::GetWindowRect(hwnd, &rc);
      // The height passed equals FieldHeight(), so the WM_WINDOWPOSCHANGING case does not mistake
      // it for a new dropped height.
      if (Kind() != CBS_SIMPLE)
        ::SetWindowPos(hwnd, nullptr, 0, 0, rc.right - rc.left, FieldHeight(),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
      Layout();
      return 0;
    }
    case WM_WINDOWPOSCHANGING: {
      auto* wp = (WINDOWPOS*)lParam;
      // A new height is the dropped height; the window keeps the field's.
      if (wp && !(wp->flags & SWP_NOSIZE) && Kind() != CBS_SIMPLE && wp->cy != FieldHeight()) {
        // With a field of 24, a request for height 200 stores 200 here and leaves the window at
        // 24.
        m_dropHeight = wp->cy;
        wp->cy = FieldHeight();
      }
      return Default(msg, wParam, lParam);
    }
    case WM_SIZE:
      Layout();
      return Default(msg, wParam, lParam);
    case WM_DESTROY:
      // The popup goes without CloseUp, so no notifications are sent while the control is being
      // destroyed.
      if (m_dropped) ::DestroyWindow(m_dropped);
      m_dropped = nullptr;
      return Default(msg, wParam, lParam);
    case WM_SETFONT:
      Default(msg, wParam, lParam);
      if (m_edit) ::SendMessage(m_edit, WM_SETFONT, wParam, lParam);
      return 0;
    case WM_GETDLGCODE:
      // While the list is open, DLGC_WANTMESSAGE keeps Return and Escape from reaching the
      // dialog's default and cancel buttons.
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (m_dropped ? DLGC_WANTMESSAGE : 0);
    case WM_SETFOCUS:
      // Focus is handed to the edit, whose EN_SETFOCUS then sends CBN_SETFOCUS, so the
      // notification is not sent here as well.
      if (m_edit) {
        ::SetFocus(m_edit);
        return 0;
      }
      m_focus = true;
      Redraw();
      NotifyCommand(CBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      // The edit's EN_KILLFOCUS does this work for the kinds that have one.
      if (m_edit) return 0;
      m_focus = false;
      if (!OwnsFocus((HWND)wParam)) CloseUp(false);
      Redraw();
      NotifyCommand(CBN_KILLFOCUS);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (!OwnsFocus(::GetFocus())) ::SetFocus(hwnd);
      RECT rc;
      ::GetClientRect(hwnd, &rc);
      bool onButton = GET_X_LPARAM(lParam) >= rc.right - ButtonWidth() - 2;
      // A drop-down list opens from anywhere on the field, a drop-down with an edit only from its
      // button. A click while the list is open cancels it.
      if (Kind() == CBS_DROPDOWNLIST || (Kind() == CBS_DROPDOWN && onButton)) {
        if (m_dropped)
          CloseUp(false);
        else
          Drop();
      }
      return 0;
    }
    case WM_MOUSEWHEEL:
      // One wheel message counts as one arrow key, whatever the size of its delta; with the list
      // open it does nothing here.
      if (!m_dropped) OnKey(GET_WHEEL_DELTA_WPARAM(wParam) > 0 ? VK_UP : VK_DOWN);
      return 0;
    case WM_KEYDOWN:
      if (!OnKey((UINT)wParam) && m_edit) ::SendMessage(m_edit, msg, wParam, lParam);
      return 0;
    case WM_CHAR: {
      if (m_edit) return ::SendMessage(m_edit, msg, wParam, lParam);
      // Control characters such as Return and Escape arrive here too and must not start a search.
      if (wParam < 0x20) return 0;
      int index = m_list.Find(m_sel, std::string(1, (char)wParam), false);
      if (index != CB_ERR && index != m_sel) {
        SetSel(index);
        NotifyCommand(CBN_SELCHANGE);
      }
      return 0;
    }
    case WM_COMMAND:
      // The null check matters: commands from menus have lParam 0, which would equal m_edit in a
      // control without an edit.
      if ((HWND)lParam == m_edit && m_edit) {
        switch (HIWORD(wParam)) {
          case EN_UPDATE:
            if (!m_settingEdit) NotifyCommand(CBN_EDITUPDATE);
            break;
          case EN_CHANGE:
            if (!m_settingEdit) NotifyCommand(CBN_EDITCHANGE);
            break;
          case EN_SETFOCUS:
            m_focus = true;
            NotifyCommand(CBN_SETFOCUS);
            break;
          case EN_KILLFOCUS:
            m_focus = false;
            // Focus moving to the popup or to the control itself is not a loss, so the list stays
            // open and no notification goes out.
            if (!OwnsFocus(::GetFocus())) {
              CloseUp(false);
              NotifyCommand(CBN_KILLFOCUS);
            }
            break;
          default:
            break;
        }
      }
      return 0;
    case WM_DRAWITEM: {
      // The dropped list's items, drawn by the combo box's owner.
      auto* dis = (LPDRAWITEMSTRUCT)lParam;
      if (!dis) return FALSE;
      // The copy keeps item number, device context and rectangle, and presents the row as
      // belonging to the combo box, so the owner deals with one control only.
      DRAWITEMSTRUCT item = *dis;
      item.CtlType = ODT_COMBOBOX;
      item.CtlID = (UINT)Id();
      item.hwndItem = hwnd;
      HWND target = NotifyTarget();
      return target ? ::SendMessage(target, WM_DRAWITEM, (WPARAM)Id(), (LPARAM)&item) : FALSE;
    }
    case kComboListPick: {
      int index = (int)wParam;
      // The selection is set before notifying, so the owner's handler already reads the new one.
      // An invalid index still closes the list as accepted.
      if (m_list.Valid(index)) {
        SetSel(index);
        NotifyCommand(CBN_SELCHANGE);
      }
      CloseUp(true);
      return 0;
    }
    case kComboListCancel:
      CloseUp(false);
      return 0;
    case WM_SETTEXT:
      if (m_edit) return ::SendMessage(m_edit, msg, wParam, lParam);
      {
        // Without an edit, setting the text means selecting the item that matches it exactly; if
        // there is none, the selection stays as it was.
        int index = m_list.Find(-1, lParam ? (const char*)lParam : "", true);
        if (index == CB_ERR) return CB_ERR;
        SetSel(index);
        return TRUE;
      }
    case WM_GETTEXT: {
      if (m_edit) return ::SendMessage(m_edit, msg, wParam, lParam);
      char* buf = (char*)lParam;
      if (!buf || (int)wParam <= 0) return 0;
      std::string s = m_sel >= 0 ? m_list.items[(size_t)m_sel].text : "";
      // wParam counts the terminator: a size of 4 turns \"Blue\" into \"Blu\" and returns 3.
      size_t n = std::min<size_t>(s.size(), wParam - 1);
      s.copy(buf, n);
      buf[n] = 0;
      return (LRESULT)n;
    }
    case WM_GETTEXTLENGTH:
      if (m_edit) return ::SendMessage(m_edit, msg, wParam, lParam);
      return m_sel >= 0 ? (LRESULT)m_list.items[(size_t)m_sel].text.size() : 0;
    case WM_ENABLE:
      if (m_edit) ::EnableWindow(m_edit, (BOOL)wParam);
      return Default(msg, wParam, lParam);
    case CB_ADDSTRING: {
      int at = m_list.Add(lParam ? (const char*)lParam : "", (Style() & CBS_SORT) != 0);
      // An item put at or before the selected one pushes it down: with 2 selected, adding at 1
      // makes it 3. The text shown does not change, so no redraw is needed.
      if (m_sel >= at) ++m_sel;
      return at;
    }
    case CB_INSERTSTRING: {
      int at = m_list.Insert((int)wParam, lParam ? (const char*)lParam : "");
      if (at != CB_ERR && m_sel >= at) ++m_sel;
      return at;
    }
    case CB_DELETESTRING: {
      int index = (int)wParam;
      if (!m_list.Delete(index)) return CB_ERR;
      // Deleting the selected item clears the selection; deleting an earlier one only moves the
      // index down. Neither sends CBN_SELCHANGE.
      if (m_sel == index)
        SetSel(-1);
      else if (m_sel > index)
        --m_sel;
      return m_list.Count();
    }
    case CB_RESETCONTENT:
      m_list.items.clear();
      m_sel = -1;
      if (m_edit) UpdateEdit();
      Redraw();
      return CB_OKAY;
    case CB_GETCOUNT:
      return m_list.Count();
    case CB_GETCURSEL:
      return m_sel;
    case CB_SETCURSEL:
      // No notification follows, since the program made the change. Passing -1 clears the
      // selection and returns CB_ERR.
      SetSel((int)wParam);
      return m_list.Valid((int)wParam) ? (LRESULT)wParam : CB_ERR;
    case CB_GETLBTEXT:
      return m_list.CopyText((int)wParam, (char*)lParam);
    case CB_GETLBTEXTLEN:
      return m_list.Valid((int)wParam) ? (LRESULT)m_list.items[wParam].text.size() : CB_ERR;
    case CB_GETITEMDATA:
      return m_list.Valid((int)wParam) ? (LRESULT)m_list.items[wParam].data : CB_ERR;
    case CB_SETITEMDATA:
      if (!m_list.Valid((int)wParam)) return CB_ERR;
      m_list.items[wParam].data = (ULONG_PTR)lParam;
      return CB_OKAY;
    case CB_FINDSTRING:
      return m_list.Find((int)wParam, lParam ? (const char*)lParam : "", false);
    case CB_FINDSTRINGEXACT:
      return m_list.Find((int)wParam, lParam ? (const char*)lParam : "", true);
    case CB_SELECTSTRING: {
      int index = m_list.Find((int)wParam, lParam ? (const char*)lParam : "", false);
      if (index != CB_ERR) SetSel(index);
      return index;
    }
    case CB_SHOWDROPDOWN:
      if (wParam)
        Drop();
      else
        CloseUp(false);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return m_dropped != nullptr;
    case CB_GETDROPPEDCONTROLRECT: {
      if (!lParam) return CB_ERR;
      RECT rc;
      ::GetWindowRect(hwnd, &rc);
      // Uses the same width rule as Drop; the height is the full dropped height, field included,
      // even if the list would open shorter.
      rc.right = rc.left + std::max<int>(m_dropWidth, rc.right - rc.left);
      rc.bottom = rc.top + m_dropHeight;
      *(RECT*)lParam = rc;
      return CB_OKAY;
    }
    case CB_SETDROPPEDWIDTH:
      m_dropWidth = std::max(0, (int)wParam);
      return m_dropWidth;
    case CB_GETDROPPEDWIDTH: {
      RECT rc;
      ::GetWindowRect(hwnd, &rc);
      return std::max<int>(m_dropWidth, rc.right - rc.left);
    }
    case CB_SETITEMHEIGHT:
      if (lParam <= 0 || lParam > 255) return CB_ERR;
      // Index -1 stands for the field and resizes the window; any other index sets one height
      // shared by all rows.
      if ((int)wParam == -1) {
        m_fieldHeight = (int)lParam;
        RECT rc;
        ::GetWindowRect(hwnd, &rc);
        // m_fieldHeight is set first so that the resize does not count as a new dropped height;
        // the saved value is restored in any case.
        int drop = m_dropHeight;
        ::SetWindowPos(hwnd, nullptr, 0, 0, rc.right - rc.left, FieldHeight(),
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        m_dropHeight = drop;
      } else {
        m_itemHeight = (int)lParam;
      }
      return CB_OKAY;
    case CB_GETITEMHEIGHT:
      return (int)wParam == -1 ? FieldHeight() : ItemHeight();
    case CB_GETEDITSEL:
      if (!m_edit) return CB_ERR;
      return ::SendMessage(m_edit, EM_GETSEL, wParam, lParam);
    case CB_SETEDITSEL:
      // The two ends come packed in lParam as signed 16-bit values, so 0xFFFF reaches the edit as
      // -1; a start of 0 with an end of -1 selects everything.
      if (!m_edit) return CB_ERR;
      ::SendMessage(m_edit, EM_SETSEL, (WPARAM)(short)LOWORD(lParam), (LPARAM)(short)HIWORD(lParam));
      return TRUE;
    case CB_LIMITTEXT:
      if (!m_edit) return CB_ERR;
      ::SendMessage(m_edit, EM_LIMITTEXT, wParam, 0);
      return TRUE;
    default:
      return Default(msg, wParam, lParam);
  }
}

}  // namespace

WNDPROC ComboBoxProc() { return ControlProc<ComboBoxControl>; }

}  // namespace detail
}  // namespace controls
}  // namespace ui
