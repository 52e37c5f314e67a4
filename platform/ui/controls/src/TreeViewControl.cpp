// The "SysTreeView32" class: a tree of items with text, item data, images, check boxes (state
// images 1 clear and 2 checked), expansion and one selection. Rows are one item height each;
// an item's label starts 3 pixels after its indent (18 per level, one more level with
// TVS_LINESATROOT), after the check box (15) and the image when there are any.
// Notifications: TVN_SELCHANGING (may refuse) then TVN_SELCHANGED, TVN_ITEMEXPANDING (may
// refuse) then TVN_ITEMEXPANDED, TVN_KEYDOWN before a key is handled, TVN_BEGINDRAG when the
// mouse moves 4 pixels with the button down on an item, NM_CLICK on release (before a click on
// a check box changes it), NM_DBLCLK, NM_RCLICK, NM_CUSTOMDRAW while painting, TVN_DELETEITEM.
#include "ControlWindow.h"

#include <controls/CImageList.h>

#include <algorithm>
#include <set>
#include <vector>

// One node of the tree. The state word holds the TVIS bits together with the check image number in
// bits 12 to 15. The kids list gives order only; deletion goes through TreeViewControl, which also
// keeps its set of live handles in step.
struct _TREEITEM {
  std::string text;
  LPARAM data = 0;
  UINT state = 0;
  int image = 0, selectedImage = 0;
  int children = -1;  // cChildren as given; -1: count the real children
  _TREEITEM* parent = nullptr;
  std::vector<_TREEITEM*> kids;
};

namespace ui {
namespace controls {
namespace detail {

namespace {

const int kIndent = 18;
const int kCheckWidth = 15;
const int kTextPad = 3;
const int kDragDistance = 4;

class TreeViewControl : public ControlWindow {
 public:
  using ControlWindow::ControlWindow;
  ~TreeViewControl() override {
    // Frees whatever is still in the set, without notifications. WM_DESTROY has normally emptied
    // the tree by then.
    for (HTREEITEM item : m_items) delete item;
  }
  LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  // Hidden parent of the top-level items. It is not in m_items, so Valid() rejects it and
  // Resolve() is the way to reach it. Its own parent is null, which ends the upward walks.
  _TREEITEM m_root;
  // Holds each live item. A handle from a message is looked up here by value before it is
  // dereferenced, so one that was deleted is turned away.
  std::set<HTREEITEM> m_items;
  HTREEITEM m_sel = nullptr;
  HTREEITEM m_drop = nullptr;
  int m_top = 0;  // first visible row
  int m_itemHeight = 0;
  // CLR_INVALID stands for the system window colours, which Paint() looks up each time.
  COLORREF m_back = CLR_INVALID, m_text = CLR_INVALID;
  HIMAGELIST m_images = nullptr, m_stateImages = nullptr;
  // Press tracking: the item, where, and whether a drag began.
  HTREEITEM m_pressed = nullptr;
  POINT m_pressPt{0, 0};
  // The hit flags at the time of the press. Drag start and check box clicks are judged by these
  // and not by where the mouse is later.
  UINT m_pressHit = 0;
  // True from a left press until its release, the start of a drag or the loss of the capture.
  bool m_tracking = false;

  bool Valid(HTREEITEM item) const { return item && m_items.count(item); }
  // Null and TVI_ROOT both mean the hidden root here; a null result means the handle is unknown.
  HTREEITEM Resolve(HTREEITEM item) {
    return item == TVI_ROOT || !item ? &m_root : (Valid(item) ? item : nullptr);
  }
  // Top-level items are level 0, because the hidden root is not counted.
  int Level(HTREEITEM item) const {
    int n = 0;
    for (HTREEITEM p = item->parent; p && p != &m_root; p = p->parent) ++n;
    return n;
  }
  // A given count wins over the real one. With children set to 1 and no kids the item still shows
  // a button and can be expanded, which lets the parent window add the kids during
  // TVN_ITEMEXPANDING.
  bool HasChildren(HTREEITEM item) const {
    return item->children > 0 || (item->children < 0 && !item->kids.empty());
  }
  bool Expanded(HTREEITEM item) const { return (item->state & TVIS_EXPANDED) != 0; }
  // Without a set height the row follows the font but is at least 16: a line height of 13 gives
  // 16, and 20 gives 22.
  int ItemHeight() const { return m_itemHeight > 0 ? m_itemHeight : std::max(16, LineHeight() + 2); }
  std::vector<HTREEITEM> VisibleItems() const;
  int RowOf(HTREEITEM item) const;
  // Counts whole rows only, so 100 pixels at height 16 give 6. The minimum of 1 keeps paging and
  // the scroll limits meaningful in a tiny window.
  int Rows() const {
    RECT rc;
    ::GetClientRect(hwnd, &rc);
    return std::max(1, (int)rc.bottom / ItemHeight());
  }
  // The x position where the item's own content begins. Level 2 with TVS_LINESATROOT gives (2 + 1)
  // * 18 = 54.
  int IndentOf(HTREEITEM item) const {
    return (Level(item) + ((Style() & TVS_LINESATROOT) ? 1 : 0)) * kIndent;
  }
  int TextLeft(HTREEITEM item) const;
  HTREEITEM Next(HTREEITEM item, UINT code);
  HTREEITEM Insert(const TVINSERTSTRUCT* tvis);
  void Delete(HTREEITEM item, bool notify);
  bool SelectItem(HTREEITEM item, UINT action);
  bool Expand(HTREEITEM item, UINT code);
  void EnsureVisible(HTREEITEM item);
  HTREEITEM HitTest(POINT pt, UINT* flags);
  bool GetItemRect(HTREEITEM item, RECT* rc, bool textOnly);
  void FillItem(HTREEITEM item, TVITEM& out) const;
  void SetItem(const TVITEM& in);
  NMTREEVIEW MakeNotify(UINT action, HTREEITEM oldItem, HTREEITEM newItem) const;
  void UpdateScroll();
  void Paint(HDC given) override;
  LRESULT CustomDraw(DWORD stage, HDC dc, const RECT& rc, HTREEITEM item, UINT state, NMTVCUSTOMDRAW* out);
  void OnKey(UINT vk);
  HIMAGELIST CreateDragImage(HTREEITEM item);
  // The image number sits in bits 12 to 15, so a state of 0x2000 gives 2, which is checked.
  int Check(HTREEITEM item) const { return (int)((item->state & TVIS_STATEIMAGEMASK) >> 12); }
  void ToggleCheck(HTREEITEM item) {
    // Every number other than 2 turns into 2, so an item without a state image becomes checked on
    // the first toggle.
    UINT next = Check(item) == 2 ? 1 : 2;
    item->state = (item->state & ~TVIS_STATEIMAGEMASK) | INDEXTOSTATEIMAGEMASK(next);
    Redraw();
  }
};

std::vector<HTREEITEM> TreeViewControl::VisibleItems() const {
  std::vector<HTREEITEM> out;
  // Walks depth first with an explicit stack of a node and the index of its next kid. The root's
  // kids are listed whatever its state, while other branches are entered only when expanded.
  std::vector<std::pair<const _TREEITEM*, size_t>> stack{{&m_root, 0}};
  while (!stack.empty()) {
    auto& top = stack.back();
    if (top.second >= top.first->kids.size()) {
      stack.pop_back();
      continue;
    }
    // The index moves on before the push below, because push_back may reallocate the stack and
    // leave the reference to its top dangling.
    HTREEITEM item = top.first->kids[top.second++];
    out.push_back(item);
    if (Expanded(item) && !item->kids.empty()) stack.push_back({item, 0});
  }
  return out;
}

// The row counts from the top of the whole list, not from m_top. An item inside a collapsed branch
// has no row and gives -1.
int TreeViewControl::RowOf(HTREEITEM item) const {
  std::vector<HTREEITEM> rows = VisibleItems();
  auto it = std::find(rows.begin(), rows.end(), item);
  return it == rows.end() ? -1 : (int)(it - rows.begin());
}

int TreeViewControl::TextLeft(HTREEITEM item) const {
  int x = IndentOf(item) + kTextPad;
  if (Style() & TVS_CHECKBOXES) x += kCheckWidth;
  // For a level 1 item without TVS_LINESATROOT, with check boxes and 16 pixel images, the text
  // starts at 18 + 3 + 15 + 16 + 3 = 55. HitTest(), GetItemRect() and Paint() share this value, so
  // a change here moves all three together.
  int cx = 0, cy = 0;
  if (m_images && ImageList_GetIconSize(m_images, &cx, &cy)) x += cx + 3;
  return x;
}

HTREEITEM TreeViewControl::Next(HTREEITEM item, UINT code) {
  // The first four codes do not look at the given item, so they are answered before it is checked.
  if (code == TVGN_ROOT) return m_root.kids.empty() ? nullptr : m_root.kids.front();
  if (code == TVGN_CARET) return m_sel;
  if (code == TVGN_DROPHILITE) return m_drop;
  if (code == TVGN_FIRSTVISIBLE) {
    std::vector<HTREEITEM> rows = VisibleItems();
    return m_top < (int)rows.size() ? rows[(size_t)m_top] : nullptr;
  }
  // Only TVGN_CHILD accepts the root or null, where it gives the first top-level item. The other
  // codes need a live item, which also guarantees that self->parent is set below.
  if (!Valid(item) && !(code == TVGN_CHILD && (item == TVI_ROOT || !item))) return nullptr;
  HTREEITEM self = Resolve(item);
  switch (code) {
    case TVGN_CHILD:
      return self->kids.empty() ? nullptr : self->kids.front();
    case TVGN_PARENT:
      // The hidden root is not handed out: a top-level item reports no parent.
      return self->parent == &m_root ? nullptr : self->parent;
    case TVGN_NEXT:
    case TVGN_PREVIOUS: {
      auto& sibs = self->parent->kids;
      auto it = std::find(sibs.begin(), sibs.end(), self);
      if (code == TVGN_NEXT) return it + 1 < sibs.end() ? *(it + 1) : nullptr;
      return it == sibs.begin() ? nullptr : *(it - 1);
    }
    case TVGN_NEXTVISIBLE:
    case TVGN_PREVIOUSVISIBLE: {
      std::vector<HTREEITEM> rows = VisibleItems();
      auto it = std::find(rows.begin(), rows.end(), self);
      // An item inside a collapsed branch has no row, and so no visible neighbours either.
      if (it == rows.end()) return nullptr;
      if (code == TVGN_NEXTVISIBLE) return it + 1 < rows.end() ? *(it + 1) : nullptr;
      return it == rows.begin() ? nullptr : *(it - 1);
    }
    default:
      return nullptr;
  }
}

HTREEITEM TreeViewControl::Insert(const TVINSERTSTRUCT* tvis) {
  if (!tvis) return nullptr;
  HTREEITEM parent = Resolve(tvis->hParent);
  if (!parent) return nullptr;
  auto* item = new _TREEITEM;
  item->parent = parent;
  const TVITEM& in = tvis->item;
  if (in.mask & TVIF_TEXT) item->text = in.pszText ? in.pszText : "";
  if (in.mask & TVIF_PARAM) item->data = in.lParam;
  if (in.mask & TVIF_IMAGE) item->image = in.iImage;
  if (in.mask & TVIF_SELECTEDIMAGE) item->selectedImage = in.iSelectedImage;
  if (in.mask & TVIF_CHILDREN) item->children = in.cChildren;
  // The selected bit is dropped because m_sel decides the selection and SelectItem() sets the bit.
  // An expanded bit is taken as given, without the expand notifications.
  if (in.mask & TVIF_STATE) item->state = (in.state & in.stateMask) & ~TVIS_SELECTED;
  // With check boxes an item starts as clear (1) unless the caller chose a state image.
  if ((Style() & TVS_CHECKBOXES) && !(item->state & TVIS_STATEIMAGEMASK))
    item->state |= INDEXTOSTATEIMAGEMASK(1);
  auto& sibs = parent->kids;
  HTREEITEM after = tvis->hInsertAfter;
  // The end is the fallback for TVI_LAST, for an unknown handle and for a valid item that belongs
  // to another parent.
  auto at = sibs.end();
  if (after == TVI_FIRST) {
    at = sibs.begin();
  } else if (after == TVI_SORT) {
    // Goes before the first sibling with a greater text, ignoring case, so equal texts keep their
    // order of insertion. "Banana" lands between "apple" and "cherry". This relies on the siblings
    // being sorted already.
    at = std::find_if(sibs.begin(), sibs.end(),
                      [&](HTREEITEM s) { return CompareNoCase(s->text, item->text) > 0; });
  } else if (after != TVI_LAST && Valid(after)) {
    auto it = std::find(sibs.begin(), sibs.end(), after);
    if (it != sibs.end()) at = it + 1;
  }
  sibs.insert(at, item);
  m_items.insert(item);
  UpdateScroll();
  Redraw();
  return item;
}

// Removes the kids first, last to first, so the parent window hears of them before the item that
// held them. Each inner call takes itself out of the list, which ends the loop. Given the root, it
// empties the tree and keeps the root.
void TreeViewControl::Delete(HTREEITEM item, bool notify) {
  while (!item->kids.empty()) Delete(item->kids.back(), notify);
  if (item == &m_root) return;
  if (notify) {
    // Sent while the item is still linked and in m_items, so the handler can query it and release
    // what its item data refers to.
    NMTREEVIEW nm = MakeNotify(0, item, nullptr);
    NotifyParent(&nm.hdr, TVN_DELETEITEM);
  }
  auto& sibs = item->parent->kids;
  sibs.erase(std::remove(sibs.begin(), sibs.end(), item), sibs.end());
  m_items.erase(item);
  // Pointers to the item are cleared before it is freed. A deleted selection simply becomes empty;
  // no TVN_SELCHANGED is sent for it.
  if (m_sel == item) m_sel = nullptr;
  if (m_drop == item) m_drop = nullptr;
  if (m_pressed == item) m_pressed = nullptr;
  delete item;
}

// Either item may be null, and its half of the structure then stays zero. The drag point is the
// current cursor in client coordinates, which suits everything but TVN_BEGINDRAG; that one
// replaces it.
NMTREEVIEW TreeViewControl::MakeNotify(UINT action, HTREEITEM oldItem, HTREEITEM newItem) const {
  NMTREEVIEW nm{};
  nm.action = action;
  if (oldItem) {
    nm.itemOld.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    nm.itemOld.hItem = oldItem;
    nm.itemOld.lParam = oldItem->data;
    nm.itemOld.state = oldItem->state;
  }
  if (newItem) {
    nm.itemNew.mask = TVIF_HANDLE | TVIF_PARAM | TVIF_STATE;
    nm.itemNew.hItem = newItem;
    nm.itemNew.lParam = newItem->data;
    nm.itemNew.state = newItem->state;
  }
  POINT pt;
  ::GetCursorPos(&pt);
  ::ScreenToClient(hwnd, &pt);
  nm.ptDrag = pt;
  return nm;
}

// A null item clears the selection. The result is false for an unknown handle or when the parent
// window refuses; choosing the current item again succeeds without notifications and only scrolls
// it into view.
bool TreeViewControl::SelectItem(HTREEITEM item, UINT action) {
  if (item && !Valid(item)) return false;
  if (item == m_sel) {
    if (item) EnsureVisible(item);
    return true;
  }
  NMTREEVIEW nm = MakeNotify(action, m_sel, item);
  if (NotifyParent(&nm.hdr, TVN_SELCHANGING)) return false;
  // The handler of TVN_SELCHANGING may have deleted items or moved the selection, so m_sel is read
  // again here and the new item is checked once more below.
  if (m_sel && Valid(m_sel)) m_sel->state &= ~TVIS_SELECTED;
  HTREEITEM old = m_sel;
  m_sel = item && Valid(item) ? item : nullptr;
  if (m_sel) {
    m_sel->state |= TVIS_SELECTED;
    EnsureVisible(m_sel);
  }
  Redraw();
  // Scrolling into view may have expanded branches and sent notifications, so the old item is
  // checked again before its data is read.
  nm = MakeNotify(action, old && Valid(old) ? old : nullptr, m_sel);
  NotifyParent(&nm.hdr, TVN_SELCHANGED);
  return true;
}

bool TreeViewControl::Expand(HTREEITEM item, UINT code) {
  if (!Valid(item)) return false;
  bool open = Expanded(item);
  // The low two bits hold the action: collapse 1, expand 2, toggle 3. Higher flag bits in the code
  // are ignored.
  bool want = (code & 3) == TVE_TOGGLE ? !open : (code & 3) == TVE_EXPAND;
  // Already being in the wanted state counts as success and sends nothing.
  if (want == open) return true;
  if (!HasChildren(item)) return false;
  NMTREEVIEW nm = MakeNotify(want ? TVE_EXPAND : TVE_COLLAPSE, nullptr, item);
  if (NotifyParent(&nm.hdr, TVN_ITEMEXPANDING)) return false;
  if (want)
    item->state |= TVIS_EXPANDED;
  else
    item->state &= ~TVIS_EXPANDED;
  // A collapsed branch gives its selection to the item that closed.
  if (!want && m_sel && m_sel != item) {
    // The climb finds out whether the selection lies below the closing item. The expanded bit is
    // already clear, and SelectItem() opens only the ancestors of the item it selects, so the
    // branch stays closed.
    for (HTREEITEM p = m_sel->parent; p; p = p->parent)
      if (p == item) {
        SelectItem(item, TVC_UNKNOWN);
        break;
      }
  }
  UpdateScroll();
  Redraw();
  nm = MakeNotify(want ? TVE_EXPAND : TVE_COLLAPSE, nullptr, item);
  NotifyParent(&nm.hdr, TVN_ITEMEXPANDED);
  return true;
}

// Opens closed ancestors from the nearest one upwards. The parent window can refuse an expansion;
// the item then has no row and the scroll position stays as it was.
void TreeViewControl::EnsureVisible(HTREEITEM item) {
  for (HTREEITEM p = item->parent; p && p != &m_root; p = p->parent)
    if (!Expanded(p)) Expand(p, TVE_EXPAND);
  int row = RowOf(item);
  if (row < 0) return;
  if (row < m_top) m_top = row;
  // Scrolls just far enough to make the item the last whole row: row 9 with 6 rows fitting gives 9
  // - 6 + 1 = 4.
  if (row >= m_top + Rows()) m_top = row - Rows() + 1;
  UpdateScroll();
}

// The flags pointer may be null. Outside the client area the side flags are combined, so a point
// above and to the left carries both, and no item is returned.
HTREEITEM TreeViewControl::HitTest(POINT pt, UINT* flags) {
  RECT rc;
  ::GetClientRect(hwnd, &rc);
  UINT f = 0;
  if (pt.y < 0) f |= TVHT_ABOVE;
  if (pt.y >= rc.bottom) f |= TVHT_BELOW;
  if (pt.x < 0) f |= TVHT_TOLEFT;
  if (pt.x >= rc.right) f |= TVHT_TORIGHT;
  if (f) {
    if (flags) *flags = f;
    return nullptr;
  }
  std::vector<HTREEITEM> rows = VisibleItems();
  // With m_top 3 and height 16, y = 40 falls in row 3 + 2 = 5.
  int row = m_top + pt.y / ItemHeight();
  if (row >= (int)rows.size()) {
    if (flags) *flags = TVHT_NOWHERE;
    return nullptr;
  }
  HTREEITEM item = rows[(size_t)row];
  int indent = IndentOf(item);
  int textLeft = TextLeft(item);
  int textRight = textLeft + Measure(item->text).cx + 2;
  int checkLeft = indent + 1;
  if (pt.x < indent) {
    // The button takes the 18 pixels just left of the item's content. A top-level item without
    // TVS_LINESATROOT has indent 0 and therefore no button zone.
    bool button = (Style() & TVS_HASBUTTONS) && HasChildren(item) && pt.x >= indent - kIndent;
    f = button ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
  } else if ((Style() & TVS_CHECKBOXES) && pt.x >= checkLeft && pt.x < checkLeft + kCheckWidth) {
    f = TVHT_ONITEMSTATEICON;
  } else if (pt.x < textLeft - 2) {
    f = m_images ? TVHT_ONITEMICON : TVHT_ONITEMINDENT;
  } else if (pt.x < textRight) {
    f = TVHT_ONITEMLABEL;
  } else {
    f = TVHT_ONITEMRIGHT;
  }
  if (flags) *flags = f;
  return item;
}

// Rows outside the window also succeed, with a top that is negative or below the client area; only
// items in collapsed branches fail. The text rectangle matches the label that Paint() draws, 2
// pixels wider than the text on each side.
bool TreeViewControl::GetItemRect(HTREEITEM item, RECT* rc, bool textOnly) {
  if (!Valid(item) || !rc) return false;
  int row = RowOf(item);
  if (row < 0) return false;
  RECT client;
  ::GetClientRect(hwnd, &client);
  int top = (row - m_top) * ItemHeight();
  if (textOnly) {
    int left = TextLeft(item) - 2;
    *rc = RECT{left, top, left + Measure(item->text).cx + 4, top + ItemHeight()};
  } else {
    *rc = RECT{0, top, client.right, top + ItemHeight()};
  }
  return true;
}

void TreeViewControl::FillItem(HTREEITEM item, TVITEM& out) const {
  if (out.mask & TVIF_TEXT && out.pszText && out.cchTextMax > 0) {
    // One place is kept for the terminating zero: a buffer of 5 receives at most 4 characters.
    size_t n = std::min<size_t>(item->text.size(), (size_t)out.cchTextMax - 1);
    item->text.copy(out.pszText, n);
    out.pszText[n] = 0;
  }
  if (out.mask & TVIF_PARAM) out.lParam = item->data;
  // An empty stateMask asks for the whole state word.
  if (out.mask & TVIF_STATE) out.state = item->state & (out.stateMask ? out.stateMask : 0xFFFFFFFF);
  if (out.mask & TVIF_IMAGE) out.iImage = item->image;
  if (out.mask & TVIF_SELECTEDIMAGE) out.iSelectedImage = item->selectedImage;
  // Reports whether there are children, as 0 or 1, and not the stored count.
  if (out.mask & TVIF_CHILDREN) out.cChildren = HasChildren(item) ? 1 : 0;
}

void TreeViewControl::SetItem(const TVITEM& in) {
  if (!Valid(in.hItem)) return;
  HTREEITEM item = in.hItem;
  if (in.mask & TVIF_TEXT) item->text = in.pszText ? in.pszText : "";
  if (in.mask & TVIF_PARAM) item->data = in.lParam;
  if (in.mask & TVIF_IMAGE) item->image = in.iImage;
  if (in.mask & TVIF_SELECTEDIMAGE) item->selectedImage = in.iSelectedImage;
  if (in.mask & TVIF_CHILDREN) item->children = in.cChildren;
  if (in.mask & TVIF_STATE) {
    // These two bits are kept out of the plain copy: the selection changes through SelectItem(),
    // and expansion goes through Expand() below so that its notifications are sent and can refuse
    // it.
    UINT mask = in.stateMask & ~(TVIS_SELECTED | TVIS_EXPANDED);
    item->state = (item->state & ~mask) | (in.state & mask);
    if (in.stateMask & TVIS_EXPANDED) Expand(item, (in.state & TVIS_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE);
  }
  Redraw();
}

void TreeViewControl::UpdateScroll() {
  int rows = (int)VisibleItems().size();
  // Callers may set m_top freely and rely on this clamp. With 10 rows and 6 fitting the highest
  // value is 4; when all rows fit the difference is zero or negative and m_top becomes 0.
  m_top = std::max(0, std::min(m_top, rows - Rows()));
  if (!(Style() & WS_VSCROLL)) return;
  // The range ends at rows - 1 because the scroll bar itself subtracts the page: 9 - 6 + 1 = 4,
  // the same limit as the clamp above.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, std::max(0, rows - 1), (UINT)Rows(), m_top, 0};
  ::SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

LRESULT TreeViewControl::CustomDraw(DWORD stage, HDC dc, const RECT& rc, HTREEITEM item, UINT state,
                                    NMTVCUSTOMDRAW* out) {
  NMTVCUSTOMDRAW cd{};
  // The caller's structure is copied in and out again, so colours that the parent window changes
  // during the notification reach the drawing code.
  if (out) cd = *out;
  cd.nmcd.dwDrawStage = stage;
  cd.nmcd.hdc = dc;
  cd.nmcd.rc = rc;
  cd.nmcd.dwItemSpec = (DWORD_PTR)item;
  cd.nmcd.uItemState = state;
  cd.nmcd.lItemlParam = item ? item->data : 0;
  cd.iLevel = item ? Level(item) : 0;
  LRESULT r = NotifyParent(&cd.nmcd.hdr, NM_CUSTOMDRAW);
  if (out) *out = cd;
  return r;
}

void TreeViewControl::Paint(HDC given) {
  ControlPaint p(hwnd, CurrentFont(), given);
  if (!p.dc) return;
  COLORREF back = m_back != CLR_INVALID ? m_back : GetSysColor(COLOR_WINDOW);
  COLORREF text = m_text != CLR_INVALID ? m_text : GetSysColor(COLOR_WINDOWTEXT);
  HBRUSH backBrush = CreateSolidBrush(back);
  FillRect(p.dc, &p.client, backBrush);
  DeleteObject(backBrush);
  // The answer to this first stage decides whether the parent window is asked about each item and
  // told when painting ends.
  LRESULT whole = CustomDraw(CDDS_PREPAINT, p.dc, p.client, nullptr, 0, nullptr);
  bool focused = ::GetFocus() == hwnd;
  std::vector<HTREEITEM> rows = VisibleItems();
  int h = ItemHeight();
  HPEN linePen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_3DSHADOW));
  for (int row = m_top; row < (int)rows.size(); ++row) {
    HTREEITEM item = rows[(size_t)row];
    int top = (row - m_top) * h;
    // Stops only at rows that start below the client area, so a partly visible last row is still
    // painted although Rows() does not count it.
    if (top > p.client.bottom) break;
    RECT rowRect{0, top, p.client.right, top + h};
    // Without the focus the selection is drawn only with TVS_SHOWSELALWAYS. The drop highlight on
    // the next line does not depend on the focus.
    bool selected = item == m_sel && (focused || (Style() & TVS_SHOWSELALWAYS));
    bool hilite = item == m_drop || (item->state & TVIS_DROPHILITED);
    NMTVCUSTOMDRAW cd{};
    // The default colours are filled in before the notification, so the parent window can replace
    // either one.
    cd.clrText = selected || hilite ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text;
    cd.clrTextBk = selected || hilite ? GetSysColor(COLOR_HIGHLIGHT) : back;
    LRESULT itemDraw = CDRF_DODEFAULT;
    UINT cdState = (selected ? CDIS_SELECTED : 0) | (focused && item == m_sel ? CDIS_FOCUS : 0);
    if (whole & CDRF_NOTIFYITEMDRAW)
      itemDraw = CustomDraw(CDDS_ITEMPREPAINT, p.dc, rowRect, item, cdState, &cd);
    if (!(itemDraw & CDRF_SKIPDEFAULT)) {
      int indent = IndentOf(item);
      int mid = top + h / 2;
      if ((Style() & TVS_HASLINES) && (indent > 0)) {
        HGDIOBJ oldPen = SelectObject(p.dc, linePen);
        MoveToEx(p.dc, indent - kIndent / 2, mid, nullptr);
        LineTo(p.dc, indent, mid);
        SelectObject(p.dc, oldPen);
      }
      if ((Style() & TVS_HASBUTTONS) && HasChildren(item) && indent > 0) {
        // A 9 by 9 box centred in the last indent step: with indent 18 it spans x from 5 to 14,
        // around 9.
        RECT box{indent - kIndent / 2 - 4, mid - 4, indent - kIndent / 2 + 5, mid + 5};
        FillRect(p.dc, &box, GetSysColorBrush(COLOR_WINDOW));
        FrameRect(p.dc, &box, GetSysColorBrush(COLOR_3DSHADOW));
        HGDIOBJ oldPen = SelectObject(p.dc, GetStockObject(BLACK_PEN));
        MoveToEx(p.dc, box.left + 2, mid, nullptr);
        LineTo(p.dc, box.right - 2, mid);
        // The horizontal stroke alone is a minus; a closed branch gets the vertical stroke that
        // makes it a plus.
        if (!Expanded(item)) {
          MoveToEx(p.dc, (box.left + box.right) / 2, box.top + 2, nullptr);
          LineTo(p.dc, (box.left + box.right) / 2, box.bottom - 2);
        }
        SelectObject(p.dc, oldPen);
      }
      if (Style() & TVS_CHECKBOXES) {
        RECT box{indent + 1, mid - 6, indent + 14, mid + 7};
        // With a state image list the check number is used directly as the image index, so clear
        // is image 1 and checked is image 2. Otherwise the system's check box is drawn.
        if (m_stateImages)
          ImageList_Draw(m_stateImages, Check(item), p.dc, indent, mid - 8, ILD_NORMAL);
        else
          DrawFrameControl(p.dc, &box, DFC_BUTTON, DFCS_BUTTONCHECK | (Check(item) == 2 ? DFCS_CHECKED : 0));
      }
      if (m_images) {
        int cx = 0, cy = 0;
        ImageList_GetIconSize(m_images, &cx, &cy);
        int left = indent + kTextPad + ((Style() & TVS_CHECKBOXES) ? kCheckWidth : 0);
        // The selected image follows m_sel even when the highlight is hidden for lack of focus.
        ImageList_Draw(m_images, item == m_sel ? item->selectedImage : item->image, p.dc, left, mid - cy / 2,
                       ILD_NORMAL);
      }
      int textLeft = TextLeft(item);
      SIZE ts = Measure(item->text);
      RECT label{textLeft - 2, top, textLeft + ts.cx + 2, top + h};
      // The window background is already filled, so the label needs its own only when it is
      // highlighted or the parent window chose another colour.
      if (selected || hilite || cd.clrTextBk != back) {
        HBRUSH b = CreateSolidBrush(cd.clrTextBk);
        FillRect(p.dc, &label, b);
        DeleteObject(b);
      }
      SetTextColor(p.dc, cd.clrText);
      TextOut(p.dc, textLeft, top + (h - ts.cy) / 2, item->text.c_str(), (int)item->text.size());
      if (focused && item == m_sel) DrawFocusRect(p.dc, &label);
    }
    // Stands outside the default drawing, so a parent window that skipped it can still ask for
    // this stage.
    if (itemDraw & CDRF_NOTIFYPOSTPAINT) CustomDraw(CDDS_ITEMPOSTPAINT, p.dc, rowRect, item, cdState, &cd);
  }
  DeleteObject(linePen);
  if (whole & CDRF_NOTIFYPOSTPAINT) CustomDraw(CDDS_POSTPAINT, p.dc, p.client, nullptr, 0, nullptr);
}

void TreeViewControl::OnKey(UINT vk) {
  NMTVKEYDOWN kd{};
  kd.wVKey = (WORD)vk;
  // A nonzero answer from the parent window swallows the key. The selection and rows are read only
  // afterwards, since the handler may change the tree.
  if (NotifyParent(&kd.hdr, TVN_KEYDOWN)) return;
  HTREEITEM sel = m_sel;
  std::vector<HTREEITEM> rows = VisibleItems();
  if (rows.empty()) return;
  HTREEITEM target = nullptr;
  switch (vk) {
    case VK_UP:
      // With nothing selected, both Up and Down start at the first row. At either end Next() gives
      // null and the selection stays.
      target = sel ? Next(sel, TVGN_PREVIOUSVISIBLE) : rows.front();
      break;
    case VK_DOWN:
      target = sel ? Next(sel, TVGN_NEXTVISIBLE) : rows.front();
      break;
    case VK_HOME:
      target = rows.front();
      break;
    case VK_END:
      target = rows.back();
      break;
    case VK_LEFT:
      if (!sel) return;
      // Left closes an open branch first; the next press moves to the parent. Right mirrors this
      // by opening the branch and then moving to its first child.
      if (Expanded(sel) && HasChildren(sel))
        Expand(sel, TVE_COLLAPSE);
      else
        target = Next(sel, TVGN_PARENT);
      break;
    case VK_RIGHT:
      if (!sel || !HasChildren(sel)) return;
      if (!Expanded(sel))
        Expand(sel, TVE_EXPAND);
      else
        target = Next(sel, TVGN_CHILD);
      break;
    case VK_SPACE:
      if (sel && (Style() & TVS_CHECKBOXES)) ToggleCheck(sel);
      return;
    case VK_RETURN: {
      NMHDR hdr{};
      NotifyParent(&hdr, NM_RETURN);
      return;
    }
    default:
      return;
  }
  if (target) SelectItem(target, TVC_BYKEYBOARD);
}

// The caller owns the returned list, which holds one image of the label's size. An item inside a
// collapsed branch has no rectangle and gives null.
HIMAGELIST TreeViewControl::CreateDragImage(HTREEITEM item) {
  RECT label;
  if (!GetItemRect(item, &label, true)) return nullptr;
  int w = label.right - label.left, h = label.bottom - label.top;
  HIMAGELIST list = ImageList_Create(w, h, ILC_COLOR24, 1, 1);
  HDC screen = ::GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HGDIOBJ oldFont = SelectObject(dc, CurrentFont());
  RECT rc{0, 0, w, h};
  FillRect(dc, &rc, GetSysColorBrush(COLOR_WINDOW));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  // The text starts 2 pixels in, because the label rectangle begins 2 pixels before it.
  TextOut(dc, 2, (h - Measure(item->text).cy) / 2, item->text.c_str(), (int)item->text.size());
  SelectObject(dc, oldFont);
  // ImageList_Add needs a bitmap that is not selected into a device context, so the old one goes
  // back first. The list keeps its own copy, and the bitmap can then be deleted.
  SelectObject(dc, oldBitmap);
  DeleteDC(dc);
  ::ReleaseDC(nullptr, screen);
  ImageList_Add(list, bitmap, nullptr);
  DeleteObject(bitmap);
  return list;
}

LRESULT TreeViewControl::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY: {
      // Done before the default handling, while the window still exists, so that the parent window
      // gets TVN_DELETEITEM for every item left.
      Delete(&m_root, true);
      return Default(msg, wParam, lParam);
    }
    case WM_GETDLGCODE:
      // Without this a dialog would use the arrow keys to move the focus between its controls.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_SIZE:
      UpdateScroll();
      return Default(msg, wParam, lParam);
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
      UINT flags = 0;
      HTREEITEM item = HitTest(pt, &flags);
      // A press on the button only toggles the branch: it selects nothing and starts no press that
      // could become a click or a drag.
      if (msg == WM_LBUTTONDOWN && item && flags == TVHT_ONITEMBUTTON) {
        Expand(item, TVE_TOGGLE);
        return 0;
      }
      m_pressed = item;
      m_pressPt = pt;
      m_pressHit = flags;
      m_tracking = msg == WM_LBUTTONDOWN;
      // TVHT_ONITEM covers the image, the label and the check box, so pressing a check box also
      // selects its item. A right press leaves the selection alone.
      if (item && (flags & (TVHT_ONITEM | TVHT_ONITEMRIGHT)) && msg == WM_LBUTTONDOWN)
        SelectItem(item, TVC_BYMOUSE);
      // Comes after the selection notifications. If one of their handlers made the control lose a
      // press, m_tracking is already false and the capture is not taken.
      if (m_tracking) ::SetCapture(hwnd);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!m_tracking || !(wParam & MK_LBUTTON) || !m_pressed) return 0;
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      // Either direction is enough: 3 pixels across and 3 down are still a click, while 4 across
      // alone start a drag.
      if (std::abs(pt.x - m_pressPt.x) < kDragDistance && std::abs(pt.y - m_pressPt.y) < kDragDistance)
        return 0;
      // From here the press is over, so the later release sends no NM_CLICK. This holds even when
      // the style forbids dragging.
      m_tracking = false;
      ::ReleaseCapture();
      if (!(Style() & TVS_DISABLEDRAGDROP) && (m_pressHit & TVHT_ONITEM)) {
        NMTREEVIEW nm = MakeNotify(0, nullptr, m_pressed);
        // The drag is reported from where the button went down, not from where the cursor has
        // moved to since.
        nm.ptDrag = m_pressPt;
        NotifyParent(&nm.hdr, TVN_BEGINDRAG);
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      if (!m_tracking) return 0;
      m_tracking = false;
      ::ReleaseCapture();
      NMHDR hdr{};
      // A nonzero answer keeps the check box as it is. Otherwise the box toggles only now, so the
      // handler still sees the old state.
      if (NotifyParent(&hdr, NM_CLICK)) return 0;
      if (m_pressed && Valid(m_pressed) && m_pressHit == TVHT_ONITEMSTATEICON) ToggleCheck(m_pressed);
      return 0;
    }
    case WM_RBUTTONUP: {
      NMHDR hdr{};
      NotifyParent(&hdr, NM_RCLICK);
      return 0;
    }
    case WM_CAPTURECHANGED:
      m_tracking = false;
      return 0;
    case WM_LBUTTONDBLCLK: {
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      UINT flags = 0;
      HTREEITEM item = HitTest(pt, &flags);
      NMHDR hdr{};
      if (NotifyParent(&hdr, NM_DBLCLK)) return 0;
      if (item && (flags & (TVHT_ONITEMLABEL | TVHT_ONITEMICON))) Expand(item, TVE_TOGGLE);
      // The first click of the pair toggled the box on its release; this counts the second one.
      // The release that follows finds m_tracking false and does nothing.
      if (item && flags == TVHT_ONITEMSTATEICON) ToggleCheck(item);
      return 0;
    }
    case WM_RBUTTONDBLCLK: {
      NMHDR hdr{};
      NotifyParent(&hdr, NM_RDBLCLK);
      return 0;
    }
    case WM_KEYDOWN:
      OnKey((UINT)wParam);
      return 0;
    case WM_MOUSEWHEEL:
      // One wheel notch of 120 moves three rows, upwards for a positive delta. UpdateScroll() then
      // pulls m_top back into range, here as for the scroll bar codes below.
      m_top -= GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * 3;
      UpdateScroll();
      Redraw();
      return 0;
    case WM_VSCROLL: {
      switch (LOWORD(wParam)) {
        case SB_LINEUP:
          --m_top;
          break;
        case SB_LINEDOWN:
          ++m_top;
          break;
        case SB_PAGEUP:
          m_top -= Rows();
          break;
        case SB_PAGEDOWN:
          m_top += Rows();
          break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
          m_top = (short)HIWORD(wParam);
          break;
        default:
          return 0;
      }
      UpdateScroll();
      Redraw();
      return 0;
    }
    case TVM_INSERTITEM:
      return (LRESULT)Insert((const TVINSERTSTRUCT*)lParam);
    case TVM_DELETEITEM: {
      HTREEITEM item = (HTREEITEM)lParam;
      if (item == TVI_ROOT || !item)
        Delete(&m_root, true);
      else if (Valid(item))
        Delete(item, true);
      else
        return FALSE;
      // Delete() neither scrolls nor redraws, so a whole branch is removed first and the view is
      // brought up to date once.
      UpdateScroll();
      Redraw();
      return TRUE;
    }
    case TVM_EXPAND:
      return Expand((HTREEITEM)lParam, (UINT)wParam);
    case TVM_GETITEMRECT: {
      RECT* rc = (RECT*)lParam;
      if (!rc) return FALSE;
      // On input the start of the rectangle holds the item handle. It is read as an argument
      // before GetItemRect() writes the result over it.
      return GetItemRect(*(HTREEITEM*)rc, rc, wParam != 0);
    }
    case TVM_GETCOUNT:
      return (LRESULT)m_items.size();
    case TVM_GETINDENT:
      return kIndent;
    case TVM_SETIMAGELIST: {
      // The value 2 is TVSIL_STATE; other values set the normal images. The control only stores
      // the list, and the previous one goes back to the caller.
      HIMAGELIST& slot = wParam == 2 ? m_stateImages : m_images;
      HIMAGELIST old = slot;
      slot = (HIMAGELIST)lParam;
      Redraw();
      return (LRESULT)old;
    }
    case TVM_GETNEXTITEM:
      return (LRESULT)Next((HTREEITEM)lParam, (UINT)wParam);
    case TVM_SELECTITEM:
      if (wParam == TVGN_CARET) return SelectItem((HTREEITEM)lParam, TVC_UNKNOWN);
      if (wParam == TVGN_DROPHILITE) {
        // A null or unknown handle removes the highlight.
        m_drop = Valid((HTREEITEM)lParam) ? (HTREEITEM)lParam : nullptr;
        Redraw();
        return TRUE;
      }
      if (wParam == TVGN_FIRSTVISIBLE) {
        int row = RowOf((HTREEITEM)lParam);
        if (row < 0) return FALSE;
        // The clamp can keep the item from reaching the top: with 10 rows and 6 fitting, asking
        // for row 8 gives m_top 4.
        m_top = row;
        UpdateScroll();
        Redraw();
        return TRUE;
      }
      return FALSE;
    case TVM_GETITEM: {
      auto* item = (TVITEM*)lParam;
      if (!item || !Valid(item->hItem)) return FALSE;
      FillItem(item->hItem, *item);
      return TRUE;
    }
    case TVM_SETITEM: {
      auto* item = (const TVITEM*)lParam;
      if (!item || !Valid(item->hItem)) return FALSE;
      SetItem(*item);
      return TRUE;
    }
    case TVM_GETITEMSTATE: {
      HTREEITEM item = (HTREEITEM)wParam;
      return Valid(item) ? (LRESULT)(item->state & (UINT)lParam) : 0;
    }
    case TVM_GETVISIBLECOUNT:
      return Rows();
    case TVM_HITTEST: {
      auto* info = (TVHITTESTINFO*)lParam;
      if (!info) return 0;
      info->hItem = HitTest(info->pt, &info->flags);
      return (LRESULT)info->hItem;
    }
    case TVM_CREATEDRAGIMAGE:
      return Valid((HTREEITEM)lParam) ? (LRESULT)CreateDragImage((HTREEITEM)lParam) : 0;
    case TVM_ENSUREVISIBLE:
      if (!Valid((HTREEITEM)lParam)) return FALSE;
      EnsureVisible((HTREEITEM)lParam);
      Redraw();
      return TRUE;
    case TVM_SETITEMHEIGHT: {
      int old = ItemHeight();
      // The cast brings -1 back from the low word. Zero or a negative height makes ItemHeight()
      // return to the height derived from the font.
      m_itemHeight = (int)(short)wParam;
      UpdateScroll();
      Redraw();
      return old;
    }
    case TVM_GETITEMHEIGHT:
      return ItemHeight();
    case TVM_SETBKCOLOR: {
      COLORREF old = m_back;
      // Storing CLR_INVALID returns to the system colour. The old value is answered as stored, so
      // it is CLR_INVALID if no colour was set before.
      m_back = (COLORREF)lParam;
      Redraw();
      return (LRESULT)old;
    }
    case TVM_SETTEXTCOLOR: {
      COLORREF old = m_text;
      m_text = (COLORREF)lParam;
      Redraw();
      return (LRESULT)old;
    }
    case TVM_GETBKCOLOR:
      return (LRESULT)m_back;
    case TVM_GETTEXTCOLOR:
      return (LRESULT)m_text;
    default:
      return Default(msg, wParam, lParam);
  }
}

}  // namespace

// The class is local to its unnamed namespace, so this procedure is how other code reaches the
// control.
WNDPROC TreeViewProc() { return ControlProc<TreeViewControl>; }

}  // namespace detail
}  // namespace controls
}  // namespace ui
