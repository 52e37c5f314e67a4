// The "SysListView32" class in report view: columns with a header, rows of sub-item texts,
// item data, selection (single with LVS_SINGLESEL, else Ctrl and Shift clicks), focus, check
// boxes (LVS_EX_CHECKBOXES, state image 1 clear and 2 checked) and grid lines. Every state
// change sends LVN_ITEMCHANGING (may refuse) and LVN_ITEMCHANGED; clicks NM_CLICK, NM_DBLCLK,
// NM_RCLICK; the header LVN_COLUMNCLICK; keys LVN_KEYDOWN first.
#include "ControlWindow.h"

#include <algorithm>
#include <vector>

namespace ui {
namespace controls {
namespace detail {

namespace {

// Implements a report-style list view that keeps columns and rows in two vectors and draws them
// itself. Handle receives the input and the LVM_ messages; clicks and keys go through HitTest or
// NextItem to find a row, then through SelectOnly or SetState to change it. SetState is the path
// for state changes that the parent may refuse, while insertion and the switching on of check
// boxes write the bits directly. Selection, focus and check state share the state word of a row.
// Since m_mark and m_top are row indexes, inserting or deleting rows has to keep them in step.
const int kCheckWidth = 16;

// The initial values apply when LVM_INSERTCOLUMN comes without the matching mask bits.
struct Column {
  std::string text;
  int width = 60;
  int fmt = LVCFMT_LEFT;
};

// texts may be shorter than the column list; reading code treats a missing entry as empty. state
// holds the LVIS_ bits, with the state image index from bit 12 upwards.
struct Row {
  std::vector<std::string> texts;  // one per column, sub-item 0 first
  LPARAM data = 0;
  UINT state = 0;
};

class ListViewControl : public ControlWindow {
 public:
  using ControlWindow::ControlWindow;
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  std::vector<Column> m_columns;
  std::vector<Row> m_rows;
  DWORD m_exStyle = 0;
  // Row from which a Shift+click range is measured; -1 for none. Inserting or deleting rows shifts
  // it so that it follows its row.
  int m_mark = -1;
  // Index of the first row drawn below the header.
  int m_top = 0;

  bool Valid(int i) const { return i >= 0 && i < (int)m_rows.size(); }
  int RowHeight() const { return LineHeight() + 4; }
  // 0 without a header, which lets painting and hit testing use the same arithmetic in both cases.
  int HeaderHeight() const { return (Style() & LVS_NOCOLUMNHEADER) ? 0 : LineHeight() + 6; }
  // Whole rows below the header, at least 1: a client height of 200, a 21-pixel header and
  // 19-pixel rows give 179 / 19 = 9.
  int Rows() const {
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    return std::max(1, (int)(rc.bottom - HeaderHeight()) / RowHeight());
  }
  // Passing the column count gives the right edge of the last column: widths 60 and 80 give 0, 60
  // and 140 for 0, 1 and 2.
  int ColumnLeft(int col) const {
    int x = 0;
    for (int i = 0; i < col && i < (int)m_columns.size(); ++i) x += m_columns[(size_t)i].width;
    return x;
  }
  // Changes the masked state bits of one item (-1: all) with the two notifications.
  bool SetState(int index, UINT state, UINT mask);
  void SelectOnly(int index);
  int HitTest(POINT pt, UINT* flags, int* sub) const;
  // Scrolls just far enough: with 9 rows showing from 0, index 12 gives 12 - 9 + 1 = 4. It neither
  // repaints nor notifies.
  void Ensure(int index) {
    if (!Valid(index)) return;
    if (index < m_top) m_top = index;
    if (index >= m_top + Rows()) m_top = index - Rows() + 1;
  }
  int NextItem(int start, UINT flags) const;
  void Paint(HDC given) override;
  void OnKey(UINT vk);
  void NotifySimple(UINT code, int item, int sub) const {
    NMLISTVIEW nm{};
    nm.iItem = item;
    nm.iSubItem = sub;
    NotifyParent(&nm.hdr, code);
  }
};

// Bits outside mask are kept: clearing LVIS_SELECTED leaves focus and check state alone. Returns
// true when the row already has the wanted state, without any notification, and false for a bad
// index or a refusal by the parent. Setting the focus first takes it from other rows by nested
// calls, which send their own notifications; those calls only clear the bit, so they nest no
// deeper.
bool ListViewControl::SetState(int index, UINT state, UINT mask) {
  if (index == -1) {
    bool ok = true;
    // SetState stands before ok in the condition, so one refusal does not keep the remaining rows
    // from being tried.
    for (int i = 0; i < (int)m_rows.size(); ++i) ok = SetState(i, state, mask) && ok;
    return ok;
  }
  if (!Valid(index)) return false;
  Row& row = m_rows[(size_t)index];
  UINT next = (row.state & ~mask) | (state & mask);
  if (next == row.state) return true;
  NMLISTVIEW nm{};
  nm.iItem = index;
  nm.uNewState = next;
  nm.uOldState = row.state;
  nm.uChanged = LVIF_STATE;
  nm.lParam = row.data;
  // Asked before anything is stored, so a non-zero answer leaves the row as it was.
  if (NotifyParent(&nm.hdr, LVN_ITEMCHANGING)) return false;
  // The parent's handler may have deleted rows, so the index is checked again.
  if (!Valid(index)) return false;
  // One focused item at a time.
  if ((next & LVIS_FOCUSED) && !(row.state & LVIS_FOCUSED))
    for (int i = 0; i < (int)m_rows.size(); ++i)
      if (i != index && (m_rows[(size_t)i].state & LVIS_FOCUSED)) SetState(i, 0, LVIS_FOCUSED);
  UINT old = m_rows[(size_t)index].state;
  m_rows[(size_t)index].state = next;
  Redraw();
  nm = NMLISTVIEW{};
  nm.iItem = index;
  nm.uNewState = next;
  nm.uOldState = old;
  nm.uChanged = LVIF_STATE;
  nm.lParam = m_rows[(size_t)index].data;
  NotifyParent(&nm.hdr, LVN_ITEMCHANGED);
  return true;
}

// Other rows lose their selection first, each with its own pair of notifications, then the given
// row gets selection and focus. An invalid index such as -1 only clears the selection; focus and
// mark stay where they were.
void ListViewControl::SelectOnly(int index) {
  for (int i = 0; i < (int)m_rows.size(); ++i)
    if (i != index && (m_rows[(size_t)i].state & LVIS_SELECTED)) SetState(i, 0, LVIS_SELECTED);
  if (Valid(index)) {
    SetState(index, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    // A later Shift+click extends from this row.
    m_mark = index;
    Ensure(index);
  }
}

// Returns the row, or -1 if the point counts as no hit. Both out pointers may be null, and sub is
// left untouched when there is no row under the point, so callers should set it beforehand.
int ListViewControl::HitTest(POINT pt, UINT* flags, int* sub) const {
  RECT rc;
  ::GetClientRect(hwnd, &rc);
  // With a 21-pixel header, 19-pixel rows and m_top 4, y = 65 gives 4 + 44 / 19 = 6. The header is
  // tested first because a small negative difference would divide to 0 and look like the first
  // row.
  int index = pt.y < HeaderHeight() ? -1 : m_top + (pt.y - HeaderHeight()) / RowHeight();
  if (!Valid(index) || pt.x < 0 || pt.x >= rc.right) {
    if (flags) *flags = LVHT_NOWHERE;
    return -1;
  }
  // The search stops at the last column, so a point right of all columns gets that one; the edge
  // test further down decides whether it counts as a hit.
  int col = 0;
  while (col + 1 < (int)m_columns.size() && pt.x >= ColumnLeft(col + 1)) ++col;
  if (sub) *sub = col;
  UINT f = LVHT_ONITEMLABEL;
  if ((m_exStyle & LVS_EX_CHECKBOXES) && pt.x < kCheckWidth) f = LVHT_ONITEMSTATEICON;
  // Comes last so that it overrides the earlier results: beyond the columns a row is hit only with
  // LVS_EX_FULLROWSELECT.
  if (pt.x >= ColumnLeft((int)m_columns.size()) && !(m_exStyle & LVS_EX_FULLROWSELECT)) f = LVHT_NOWHERE;
  if (flags) *flags = f;
  return f == LVHT_NOWHERE ? -1 : index;
}

// Starts after start, so -1 searches from the top and passing the last result back walks through
// all matches. If both flags are given a row must satisfy both; with neither, the next row
// matches. There is no wrapping.
int ListViewControl::NextItem(int start, UINT flags) const {
  for (int i = start + 1; i < (int)m_rows.size(); ++i) {
    UINT s = m_rows[(size_t)i].state;
    if ((flags & LVNI_SELECTED) && !(s & LVIS_SELECTED)) continue;
    if ((flags & LVNI_FOCUSED) && !(s & LVIS_FOCUSED)) continue;
    return i;
  }
  return -1;
}

void ListViewControl::Paint(HDC given) {
  ControlPaint p(hwnd, CurrentFont(), given);
  if (!p.dc) return;
  FillRect(p.dc, &p.client, GetSysColorBrush(COLOR_WINDOW));
  COLORREF text = GetSysColor(COLOR_WINDOWTEXT);
  int hh = HeaderHeight();
  // A hidden header has height 0, which ends this loop before its first pass.
  for (size_t c = 0; c < m_columns.size() && hh > 0; ++c) {
    RECT cell{ColumnLeft((int)c), 0, ColumnLeft((int)c + 1), hh};
    DrawFrameControl(p.dc, &cell, DFC_BUTTON, DFCS_BUTTONPUSH);
    RECT label{cell.left + 4, cell.top, cell.right - 4, cell.bottom};
    SetTextColor(p.dc, GetSysColor(COLOR_BTNTEXT));
    DrawText(p.dc, m_columns[c].text.c_str(), (int)m_columns[c].text.size(), &label,
             DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
  }
  int h = RowHeight();
  bool focused = ::GetFocus() == hwnd;
  // Right edge of the focus rectangle and the grid lines; also the cell edge when there are no
  // columns.
  int right = (m_exStyle & LVS_EX_FULLROWSELECT) || m_columns.empty() ? p.client.right
                                                                      : ColumnLeft((int)m_columns.size());
  for (int i = m_top; i < (int)m_rows.size(); ++i) {
    int top = hh + (i - m_top) * h;
    if (top > p.client.bottom) break;
    const Row& row = m_rows[(size_t)i];
    // A selection is drawn without the focus only if LVS_SHOWSELALWAYS is set; the state itself
    // does not change.
    bool selected = (row.state & LVIS_SELECTED) && (focused || (Style() & LVS_SHOWSELALWAYS));
    // At least one pass, so that rows show their first text even before a column exists.
    for (size_t c = 0; c < std::max<size_t>(1, m_columns.size()); ++c) {
      RECT cell{ColumnLeft((int)c), top, c < m_columns.size() ? ColumnLeft((int)c + 1) : right, top + h};
      // Without full-row selection only the first cell is highlighted.
      bool lit = selected && (c == 0 || (m_exStyle & LVS_EX_FULLROWSELECT));
      if (lit) FillRect(p.dc, &cell, GetSysColorBrush(COLOR_HIGHLIGHT));
      SetTextColor(p.dc, lit ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
      RECT label{cell.left + 4, cell.top, cell.right - 4, cell.bottom};
      if (c == 0 && (m_exStyle & LVS_EX_CHECKBOXES)) {
        // A 13-pixel square centred in the row: for a height of 19 it starts (19 - 13) / 2 = 3
        // pixels down and ends at 16.
        RECT box{cell.left + 2, top + (h - 13) / 2, cell.left + 15, top + (h - 13) / 2 + 13};
        DrawFrameControl(p.dc, &box, DFC_BUTTON,
                         DFCS_BUTTONCHECK | (((row.state >> 12) == 2) ? DFCS_CHECKED : 0));
        // Moves the text clear of the box by the same width that HitTest treats as the check box.
        label.left += kCheckWidth;
      }
      const std::string s = c < row.texts.size() ? row.texts[c] : "";
      // The two low bits hold the alignment; the mask drops other format flags a caller may have
      // set.
      int fmt = c < m_columns.size() ? m_columns[c].fmt & 3 : LVCFMT_LEFT;
      UINT align = fmt == LVCFMT_RIGHT ? DT_RIGHT : fmt == LVCFMT_CENTER ? DT_CENTER : DT_LEFT;
      DrawText(p.dc, s.c_str(), (int)s.size(), &label,
               DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX | align);
    }
    if (focused && (row.state & LVIS_FOCUSED)) {
      RECT rowRect{0, top, right, top + h};
      DrawFocusRect(p.dc, &rowRect);
    }
  }
  if (m_exStyle & LVS_EX_GRIDLINES) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DFACE));
    HGDIOBJ old = SelectObject(p.dc, pen);
    // Starts on the last pixel line of the first row, 39 for a 21-pixel header and 19-pixel rows,
    // and goes on below the last item to the bottom of the window.
    for (int y = hh + h - 1; y < p.client.bottom; y += h) {
      MoveToEx(p.dc, 0, y, nullptr);
      LineTo(p.dc, right, y);
    }
    // Begins at 1 because each line is drawn on the last pixel of the column to its left.
    for (size_t c = 1; c <= m_columns.size(); ++c) {
      MoveToEx(p.dc, ColumnLeft((int)c) - 1, hh, nullptr);
      LineTo(p.dc, ColumnLeft((int)c) - 1, p.client.bottom);
    }
    // A pen must not be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(p.dc, old);
    DeleteObject(pen);
  }
}

void ListViewControl::OnKey(UINT vk) {
  struct {
    NMHDR hdr;
    WORD wVKey;
    UINT flags;
  } key{};
  key.wVKey = (WORD)vk;
  NotifyParent(&key.hdr, LVN_KEYDOWN);
  // Looked up after LVN_KEYDOWN, because the parent may change rows or focus while handling it. -1
  // means no row has the focus.
  int focus = NextItem(-1, LVNI_FOCUSED);
  int count = (int)m_rows.size();
  if (count == 0) return;
  int next = focus;
  switch (vk) {
    case VK_UP:
      // Without a focused row, Up goes to the first one; Down gets there too, as -1 + 1 is 0.
      next = focus < 0 ? 0 : focus - 1;
      break;
    case VK_DOWN:
      next = focus + 1;
      break;
    case VK_HOME:
      next = 0;
      break;
    case VK_END:
      next = count - 1;
      break;
    case VK_PRIOR:
      // May leave the valid range; the clamp after the switch brings it back to the first or last
      // row.
      next = focus - Rows();
      break;
    case VK_NEXT:
      next = focus + Rows();
      break;
    case VK_SPACE:
      if (Valid(focus) && (m_exStyle & LVS_EX_CHECKBOXES)) {
        // Toggles between image 1 (clear) and 2 (checked); a row with any other image becomes
        // checked.
        UINT check = (m_rows[(size_t)focus].state >> 12) == 2 ? 1 : 2;
        SetState(focus, INDEXTOSTATEIMAGEMASK(check), LVIS_STATEIMAGEMASK);
      }
      return;
    default:
      return;
  }
  next = std::max(0, std::min(next, count - 1));
  // Ctrl and Shift are not looked at, so moving by key leaves a single selected row even where
  // multiple selection is allowed.
  SelectOnly(next);
}

LRESULT ListViewControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      Redraw();
      NotifyFocus(msg);
      return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      TakeFocus();
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Presses on the header never reach the rows. Only the left button reports a column, and a
      // press right of the last column counts for that column.
      if (pt.y < HeaderHeight()) {
        if (msg == WM_RBUTTONDOWN) return 0;
        int col = 0;
        while (col + 1 < (int)m_columns.size() && pt.x >= ColumnLeft(col + 1)) ++col;
        if (col < (int)m_columns.size()) NotifySimple(LVN_COLUMNCLICK, -1, col);
        return 0;
      }
      UINT flags = 0;
      int sub = 0;
      int index = HitTest(pt, &flags, &sub);
      // A press on the check box toggles it and leaves selection and focus alone.
      if (msg == WM_LBUTTONDOWN && index >= 0 && flags == LVHT_ONITEMSTATEICON) {
        UINT check = (m_rows[(size_t)index].state >> 12) == 2 ? 1 : 2;
        SetState(index, INDEXTOSTATEIMAGEMASK(check), LVIS_STATEIMAGEMASK);
      } else if (index >= 0 && !(Style() & LVS_SINGLESEL) && (wParam & MK_CONTROL) && msg == WM_LBUTTONDOWN) {
        // Ctrl+click flips the selection of this row but gives it the focus either way, and leaves
        // the other rows selected.
        SetState(index,
                 (m_rows[(size_t)index].state & LVIS_SELECTED) ? LVIS_FOCUSED : LVIS_SELECTED | LVIS_FOCUSED,
                 LVIS_SELECTED | LVIS_FOCUSED);
        m_mark = index;
      } else if (index >= 0 && !(Style() & LVS_SINGLESEL) && (wParam & MK_SHIFT) && Valid(m_mark)) {
        // Makes the selection exactly the range from mark to click: mark 5 and click 2 select 2 to
        // 5 and clear the rest. m_mark is not moved, so the next Shift+click measures from the
        // same row.
        for (int i = 0; i < (int)m_rows.size(); ++i) {
          bool in = i >= std::min(m_mark, index) && i <= std::max(m_mark, index);
          SetState(i, in ? LVIS_SELECTED : 0, LVIS_SELECTED);
        }
        SetState(index, LVIS_FOCUSED, LVIS_FOCUSED);
      } else if (index >= 0) {
        // A right press on a selected row keeps the whole selection, so that a context menu can
        // act on all of it.
        if (!(msg == WM_RBUTTONDOWN && (m_rows[(size_t)index].state & LVIS_SELECTED))) SelectOnly(index);
      } else if (msg == WM_LBUTTONDOWN) {
        // A left press on empty space clears the selection; a right press there leaves it.
        SelectOnly(-1);
      }
      // Sent once the selection is up to date, so the parent can query it. iItem is -1 for a press
      // on empty space.
      NMLISTVIEW nm{};
      nm.iItem = index;
      nm.iSubItem = sub;
      nm.ptAction = pt;
      NotifyParent(&nm.hdr, msg == WM_LBUTTONDOWN ? NM_CLICK : NM_RCLICK);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      int sub = 0;
      // Changes no state; it only reports the row and column, with -1 when no row is hit.
      int index = HitTest(pt, nullptr, &sub);
      NotifySimple(NM_DBLCLK, index, sub);
      return 0;
    }
    case WM_KEYDOWN:
      OnKey((UINT)wParam);
      return 0;
    case WM_MOUSEWHEEL:
      // One wheel notch of 120 moves three rows, upwards for a positive delta, within 0 and the
      // last full page.
      m_top = std::max(0, std::min(m_top - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3,
                                   std::max(0, (int)m_rows.size() - Rows())));
      Redraw();
      return 0;
    case LVM_GETITEMCOUNT:
      return (LRESULT)m_rows.size();
    case LVM_INSERTCOLUMN: {
      auto* col = (const LVCOLUMN*)lParam;
      if (!col) return -1;
      // An index outside the columns is clamped, so a large value appends; the position used is
      // returned.
      int at = std::max(0, std::min((int)wParam, (int)m_columns.size()));
      Column c;
      if (col->mask & LVCF_TEXT) c.text = col->pszText ? col->pszText : "";
      if (col->mask & LVCF_WIDTH) c.width = col->cx;
      if (col->mask & LVCF_FMT) c.fmt = col->fmt;
      m_columns.insert(m_columns.begin() + at, c);
      // Adds an empty text so that those behind it stay under their columns. Rows with fewer texts
      // need none, and a column inserted at 0 leaves the row texts as they are.
      for (Row& r : m_rows)
        if (at > 0 && (size_t)at <= r.texts.size()) r.texts.insert(r.texts.begin() + at, "");
      Redraw();
      return at;
    }
    case LVM_DELETECOLUMN: {
      int col = (int)wParam;
      if (col < 0 || col >= (int)m_columns.size()) return FALSE;
      m_columns.erase(m_columns.begin() + col);
      // Removes the texts of the column as well, or those after it would appear one column too far
      // right.
      for (Row& r : m_rows)
        if ((size_t)col < r.texts.size()) r.texts.erase(r.texts.begin() + col);
      Redraw();
      return TRUE;
    }
    case LVM_GETCOLUMN: {
      auto* col = (LVCOLUMN*)lParam;
      int i = (int)wParam;
      if (!col || i < 0 || i >= (int)m_columns.size()) return FALSE;
      const Column& c = m_columns[(size_t)i];
      if (col->mask & LVCF_WIDTH) col->cx = c.width;
      if (col->mask & LVCF_FMT) col->fmt = c.fmt;
      if ((col->mask & LVCF_TEXT) && col->pszText && col->cchTextMax > 0) {
        // Leaves room for the terminator: a cchTextMax of 10 copies at most 9 characters.
        size_t n = std::min<size_t>(c.text.size(), (size_t)col->cchTextMax - 1);
        c.text.copy(col->pszText, n);
        col->pszText[n] = 0;
      }
      return TRUE;
    }
    case LVM_SETCOLUMN: {
      auto* col = (const LVCOLUMN*)lParam;
      int i = (int)wParam;
      if (!col || i < 0 || i >= (int)m_columns.size()) return FALSE;
      Column& c = m_columns[(size_t)i];
      if (col->mask & LVCF_WIDTH) c.width = col->cx;
      if (col->mask & LVCF_FMT) c.fmt = col->fmt;
      if (col->mask & LVCF_TEXT) c.text = col->pszText ? col->pszText : "";
      Redraw();
      return TRUE;
    }
    case LVM_GETCOLUMNWIDTH:
      return (int)wParam >= 0 && wParam < m_columns.size() ? m_columns[wParam].width : 0;
    case LVM_SETCOLUMNWIDTH:
      if (wParam >= m_columns.size()) return FALSE;
      m_columns[wParam].width = (int)(short)LOWORD(lParam);
      Redraw();
      return TRUE;
    case LVM_INSERTITEM: {
      auto* item = (const LVITEM*)lParam;
      // Creates whole rows only; further columns are filled with LVM_SETITEM or LVM_SETITEMTEXT.
      if (!item || item->iSubItem != 0) return -1;
      int at = std::max(0, std::min(item->iItem, (int)m_rows.size()));
      Row r;
      r.texts.push_back((item->mask & LVIF_TEXT) && item->pszText ? item->pszText : "");
      if (item->mask & LVIF_PARAM) r.data = item->lParam;
      // The initial state is stored directly, without LVN_ITEMCHANGING or LVN_ITEMCHANGED.
      if (item->mask & LVIF_STATE) r.state = item->state & item->stateMask;
      // With check boxes on, a new row starts clear unless the caller supplied a state image.
      if ((m_exStyle & LVS_EX_CHECKBOXES) && !(r.state & LVIS_STATEIMAGEMASK))
        r.state |= INDEXTOSTATEIMAGEMASK(1);
      m_rows.insert(m_rows.begin() + at, r);
      // Keeps the mark on its row: mark 3 becomes 4 for an insertion at 3 or before.
      if (m_mark >= at) ++m_mark;
      NotifySimple(LVN_INSERTITEM, at, 0);
      Redraw();
      return at;
    }
    case LVM_DELETEITEM: {
      int i = (int)wParam;
      if (!Valid(i)) return FALSE;
      // Sent while the row still exists, so the parent can fetch its item data and release what
      // belongs to it.
      NotifySimple(LVN_DELETEITEM, i, 0);
      m_rows.erase(m_rows.begin() + i);
      if (m_mark == i)
        m_mark = -1;
      else if (m_mark > i)
        --m_mark;
      // With 5 rows left and room for 9 the inner value is -4, and the outer max makes it 0.
      m_top = std::max(0, std::min(m_top, (int)m_rows.size() - Rows()));
      Redraw();
      return TRUE;
    }
    case LVM_DELETEALLITEMS:
      // A non-zero answer to LVN_DELETEALLITEMS spares the per-item notifications.
      if (!m_rows.empty()) {
        NMLISTVIEW nm{};
        nm.iItem = -1;
        if (!NotifyParent(&nm.hdr, LVN_DELETEALLITEMS))
          for (int i = 0; i < (int)m_rows.size(); ++i) NotifySimple(LVN_DELETEITEM, i, 0);
      }
      // Happens after the notifications, so each index they carry still refers to an existing row.
      m_rows.clear();
      m_mark = -1;
      m_top = 0;
      Redraw();
      return TRUE;
    case LVM_GETITEM: {
      auto* item = (LVITEM*)lParam;
      if (!item || !Valid(item->iItem)) return FALSE;
      const Row& r = m_rows[(size_t)item->iItem];
      if ((item->mask & LVIF_TEXT) && item->pszText && item->cchTextMax > 0) {
        // The cast turns a negative iSubItem into a huge number, so it yields an empty text just
        // as a sub-item that was never set.
        std::string s = (size_t)item->iSubItem < r.texts.size() ? r.texts[(size_t)item->iSubItem] : "";
        size_t n = std::min<size_t>(s.size(), (size_t)item->cchTextMax - 1);
        s.copy(item->pszText, n);
        item->pszText[n] = 0;
      }
      if (item->mask & LVIF_PARAM) item->lParam = r.data;
      if (item->mask & LVIF_STATE) item->state = r.state & item->stateMask;
      return TRUE;
    }
    case LVM_SETITEM: {
      auto* item = (const LVITEM*)lParam;
      if (!item || !Valid(item->iItem) || item->iSubItem < 0) return FALSE;
      Row& r = m_rows[(size_t)item->iItem];
      if (item->mask & LVIF_TEXT) {
        // Fills the gap with empty texts: setting sub-item 3 of a row with one text gives it four.
        if ((size_t)item->iSubItem >= r.texts.size()) r.texts.resize((size_t)item->iSubItem + 1);
        r.texts[(size_t)item->iSubItem] = item->pszText ? item->pszText : "";
      }
      // Stored before the state, so that the notifications from SetState carry the new lParam.
      if (item->mask & LVIF_PARAM) r.data = item->lParam;
      if (item->mask & LVIF_STATE) SetState(item->iItem, item->state, item->stateMask);
      Redraw();
      return TRUE;
    }
    case LVM_SETITEMTEXT: {
      auto* item = (const LVITEM*)lParam;
      if (!item || !Valid((int)wParam) || item->iSubItem < 0) return FALSE;
      Row& r = m_rows[wParam];
      if ((size_t)item->iSubItem >= r.texts.size()) r.texts.resize((size_t)item->iSubItem + 1);
      r.texts[(size_t)item->iSubItem] = item->pszText ? item->pszText : "";
      Redraw();
      return TRUE;
    }
    case LVM_GETITEMTEXT: {
      auto* item = (LVITEM*)lParam;
      if (!item || !item->pszText || item->cchTextMax <= 0) return 0;
      // Ends the buffer first, so a bad row or sub-item leaves the caller an empty string.
      item->pszText[0] = 0;
      if (!Valid((int)wParam) || item->iSubItem < 0) return 0;
      const Row& r = m_rows[wParam];
      std::string s = (size_t)item->iSubItem < r.texts.size() ? r.texts[(size_t)item->iSubItem] : "";
      size_t n = std::min<size_t>(s.size(), (size_t)item->cchTextMax - 1);
      s.copy(item->pszText, n);
      item->pszText[n] = 0;
      // The number of characters copied, which is less than the full length if the buffer was too
      // short.
      return (LRESULT)n;
    }
    case LVM_SETITEMSTATE: {
      auto* item = (const LVITEM*)lParam;
      if (!item) return FALSE;
      bool ok = SetState((int)wParam, item->state, item->stateMask);
      // Selecting one row by message moves the Shift mark there; changing all rows (-1) or
      // refusing the change does not.
      if (ok && (item->state & item->stateMask & LVIS_SELECTED) && (int)wParam >= 0) m_mark = (int)wParam;
      return ok;
    }
    case LVM_GETITEMSTATE:
      return Valid((int)wParam) ? (LRESULT)(m_rows[wParam].state & (UINT)lParam) : 0;
    case LVM_GETNEXTITEM:
      return NextItem((int)wParam, (UINT)LOWORD(lParam));
    case LVM_GETSELECTEDCOUNT:
      return std::count_if(m_rows.begin(), m_rows.end(),
                           [](const Row& r) { return (r.state & LVIS_SELECTED) != 0; });
    case LVM_GETSELECTIONMARK:
      return m_mark;
    case LVM_SETSELECTIONMARK: {
      int old = m_mark;
      // Stored without a range check; a Shift+click tests the mark with Valid and treats a bad one
      // as absent.
      m_mark = (int)lParam;
      return old;
    }
    case LVM_SETEXTENDEDLISTVIEWSTYLE: {
      DWORD old = m_exStyle;
      // A zero mask means all bits, so lParam replaces the whole style; otherwise only the masked
      // bits change.
      DWORD mask = wParam ? (DWORD)wParam : 0xFFFFFFFF;
      m_exStyle = (m_exStyle & ~mask) | ((DWORD)lParam & mask);
      // Rows without a state image get the clear box when check boxes are switched on. This writes
      // the bits directly and sends no notifications.
      if ((m_exStyle & LVS_EX_CHECKBOXES) && !(old & LVS_EX_CHECKBOXES))
        for (Row& r : m_rows)
          if (!(r.state & LVIS_STATEIMAGEMASK)) r.state |= INDEXTOSTATEIMAGEMASK(1);
      Redraw();
      return (LRESULT)old;
    }
    case LVM_GETEXTENDEDLISTVIEWSTYLE:
      return (LRESULT)m_exStyle;
    case LVM_GETITEMRECT: {
      auto* rc = (RECT*)lParam;
      if (!rc || !Valid((int)wParam)) return FALSE;
      RECT client;
      ::GetClientRect(hwnd, &client);
      // Rows scrolled out above get a top less than the header height: row 3 with m_top 5, a
      // 21-pixel header and 19-pixel rows gives 21 - 38 = -17.
      int top = HeaderHeight() + ((int)wParam - m_top) * RowHeight();
      *rc = RECT{0, top, m_columns.empty() ? client.right : ColumnLeft((int)m_columns.size()),
                 top + RowHeight()};
      return TRUE;
    }
    case LVM_HITTEST: {
      auto* info = (LVHITTESTINFO*)lParam;
      if (!info) return -1;
      // Fills in the caller's structure; iSubItem keeps its earlier value when no row lies under
      // the point.
      info->iItem = HitTest(info->pt, &info->flags, &info->iSubItem);
      return info->iItem;
    }
    case LVM_ENSUREVISIBLE:
      Ensure((int)wParam);
      Redraw();
      // Ensure ignores a bad index, so the answer tells the caller whether the row exists.
      return Valid((int)wParam);
    default:
      return Default(msg, wParam, lParam);
  }
}

}  // namespace

WNDPROC ListViewProc() { return ControlProc<ListViewControl>; }

}  // namespace detail
}  // namespace controls
}  // namespace ui
