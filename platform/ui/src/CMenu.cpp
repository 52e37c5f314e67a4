// Menus, their items and states, and TrackPopupMenu: shown on the display where windows show
// there, else answered by the test script.
#include "MenuModel.h"
#include "ModalScript.h"

#include <ui/CMenu.h>
#include <ui/CWnd.h>
#include <ui/MessageLoop.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// An item has either a sub-menu (MF_POPUP) or an id, and at most one of text, data and bitmap is
// filled. The sub-menu is kept as a handle, which may outlive its menu, so look it up with
// FindMenu before use.
struct MenuItem {
  UINT flags = 0;
  UINT_PTR id = 0;
  std::string text;
  HMENU sub = nullptr;
  ULONG_PTR data = 0;        // an owner-drawn item's value for its owner
  HBITMAP bitmap = nullptr;  // MF_BITMAP: the picture shown, not owned
};

struct Menu {
  bool popup = false;
  std::vector<MenuItem> items;
  // Owned by the menu and freed with it; DestroyLocked must clear its handle first.
  std::unique_ptr<CMenu> wrapper;  // CMenu::FromHandle
};

// One lock guards the table, the menus and their items. Pointers to items go stale when their
// vector grows or shrinks, so use them only under the lock and before such a change.
struct Menus {
  std::mutex lock;
  // Counts upwards and isn't wound back, so a destroyed menu's handle isn't handed out again to a
  // new one.
  uintptr_t next = 0x30000;
  std::map<HMENU, std::unique_ptr<Menu>> menus;
};

Menus& M() {
  // Allocated once and not deleted, so CMenu objects destroyed during program exit still find the
  // table.
  static Menus* m = new Menus;
  return *m;
}

// The caller must hold the lock. It is not recursive, so helpers working under it must not call
// the public menu functions.
Menu* FindMenu(HMENU h) {
  auto it = M().menus.find(h);
  return it == M().menus.end() ? nullptr : it->second.get();
}

// The item at a position, or the item with a command id in the menu or its sub-menus.
MenuItem* FindItem(HMENU h, UINT item, UINT flags, Menu** owner = nullptr, size_t* index = nullptr) {
  Menu* m = FindMenu(h);
  if (!m) return nullptr;
  // A position refers to this menu only; sub-menus are searched just for command ids. The owner
  // and index outputs are written only on success.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = m;
    if (index) *index = item;
    return &m->items[item];
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    MenuItem& it = m->items[i];
    // Sub-menu openers and separators can't be found by command id; address them by position.
    if (!(it.flags & MF_POPUP) && !(it.flags & MF_SEPARATOR) && it.id == item) {
      if (owner) *owner = m;
      if (index) *index = i;
      return &it;
    }
  }
  // Own items were tried first, so with a duplicate id the one in this menu wins over one in a
  // sub-menu.
  for (MenuItem& it : m->items)
    if (it.sub)
      if (MenuItem* found = FindItem(it.sub, item, flags, owner, index)) return found;
  return nullptr;
}

MenuItem MakeItem(UINT flags, UINT_PTR newItem, LPCTSTR text) {
  MenuItem it;
  // MF_BYPOSITION tells how to find the place, not what the item is, so it isn't stored; state
  // bits such as MF_CHECKED are.
  it.flags = flags & ~MF_BYPOSITION;
  if (flags & MF_POPUP)
    it.sub = (HMENU)newItem;
  else
    it.id = newItem;
  // The last argument is text, or the owner's value of an owner-drawn item, or a bitmap.
  if (flags & MF_OWNERDRAW)
    it.data = (ULONG_PTR)text;
  else if (flags & MF_BITMAP)
    it.bitmap = (HBITMAP)text;
  else if (!(flags & MF_SEPARATOR) && text)
    it.text = text;
  return it;
}

void DestroyLocked(HMENU h) {
  Menu* m = FindMenu(h);
  if (!m) return;
  // Sub-menu handles are collected first because erasing the menu frees its items. As the menu
  // leaves the table before the recursion, a handle met twice is simply not found the second time.
  std::vector<HMENU> subs;
  for (const MenuItem& it : m->items)
    if (it.sub) subs.push_back(it.sub);
  // Otherwise the wrapper's destructor would call DestroyMenu and try to take the lock this thread
  // already holds.
  if (m->wrapper) m->wrapper->m_hMenu = nullptr;
  M().menus.erase(h);
  for (HMENU s : subs) DestroyLocked(s);
}

// Copies the menu and its sub-menus level by level, so the record doesn't change with later edits.
// A sub-menu already destroyed shows as empty. The caller holds the lock.
std::vector<ui::test::ShownMenuItem> Snapshot(HMENU h) {
  std::vector<ui::test::ShownMenuItem> out;
  Menu* m = FindMenu(h);
  if (!m) return out;
  for (const MenuItem& it : m->items) {
    ui::test::ShownMenuItem s;
    s.flags = it.flags;
    s.id = (UINT)it.id;
    s.text = it.text.c_str();
    if (it.sub) s.subItems = Snapshot(it.sub);
    out.push_back(s);
  }
  return out;
}

// True only for an enabled command in the menu or its sub-menus. The caller holds the lock.
bool Pickable(HMENU h, UINT id) {
  MenuItem* it = FindItem(h, id, MF_BYCOMMAND);
  return it && !(it->flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR | MF_POPUP));
}

// A tracked menu nobody can answer: the program's log says what was not seen.
void NoteUnanswered(HMENU menu, HWND owner) {
  // Texts are gathered under the lock and logged after it is released; items "Open" and "Close"
  // give "Open | Close".
  std::string texts;
  {
    std::lock_guard<std::mutex> lock(M().lock);
    if (Menu* m = FindMenu(menu))
      for (const MenuItem& it : m->items)
        if (!it.text.empty()) texts += (texts.empty() ? "" : " | ") + it.text;
  }
  CString what;
  what.Format("window %p: %s", (void*)owner, texts.c_str());
  ui::LogUnansweredModal("popup menu", what, "cancel");
}

HMENU NewMenu(bool popup) {
  std::lock_guard<std::mutex> lock(M().lock);
  HMENU h = reinterpret_cast<HMENU>(M().next++);
  auto m = std::make_unique<Menu>();
  m->popup = popup;
  M().menus[h] = std::move(m);
  return h;
}

}  // namespace

HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(M().lock);
  if (!FindMenu(menu)) return FALSE;
  DestroyLocked(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(M().lock);
  return FindMenu(menu) != nullptr;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR newItem, LPCTSTR text) {
  std::lock_guard<std::mutex> lock(M().lock);
  Menu* m = FindMenu(menu);
  // A sub-menu must already exist when it is attached.
  if (!m || ((flags & MF_POPUP) && !FindMenu((HMENU)newItem))) return FALSE;
  m->items.push_back(MakeItem(flags, newItem, text));
  return TRUE;
}

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, LPCTSTR text) {
  std::lock_guard<std::mutex> lock(M().lock);
  if ((flags & MF_POPUP) && !FindMenu((HMENU)newItem)) return FALSE;
  if (flags & MF_BYPOSITION) {
    Menu* m = FindMenu(menu);
    if (!m) return FALSE;
    // Positions past the end also append: 5 in a menu of three items becomes 3.
    size_t at = position >= m->items.size() ? m->items.size() : position;  // -1 appends
    m->items.insert(m->items.begin() + (long)at, MakeItem(flags, newItem, text));
    return TRUE;
  }
  // By command id, the new item goes in front of the one found, in whichever sub-menu holds that
  // one.
  Menu* owner = nullptr;
  size_t index = 0;
  if (!FindItem(menu, position, MF_BYCOMMAND, &owner, &index)) return FALSE;
  owner->items.insert(owner->items.begin() + (long)index, MakeItem(flags, newItem, text));
  return TRUE;
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, LPCTSTR text) {
  std::lock_guard<std::mutex> lock(M().lock);
  // The flags serve twice: here to locate the item, then as the new item's state. The whole item
  // is replaced, so old checks and greying are lost, and a former sub-menu is detached but not
  // destroyed.
  MenuItem* it = FindItem(menu, position, flags);
  if (!it) return FALSE;
  *it = MakeItem(flags, newItem, text);
  return TRUE;
}

// Only detaches: a sub-menu of the removed item stays valid and can be attached again, unlike with
// DeleteMenu.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) {
  std::lock_guard<std::mutex> lock(M().lock);
  Menu* owner = nullptr;
  size_t index = 0;
  if (!FindItem(menu, position, flags, &owner, &index)) return FALSE;
  owner->items.erase(owner->items.begin() + (long)index);
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) {
  std::lock_guard<std::mutex> lock(M().lock);
  Menu* owner = nullptr;
  size_t index = 0;
  MenuItem* it = FindItem(menu, position, flags, &owner, &index);
  if (!it) return FALSE;
  // Saved before the erase, after which the item pointer is no longer valid.
  HMENU sub = it->sub;
  owner->items.erase(owner->items.begin() + (long)index);
  if (sub) DestroyLocked(sub);
  return TRUE;
}

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  std::lock_guard<std::mutex> lock(M().lock);
  // The check argument holds both the lookup mode and the new state; without MF_CHECKED the mark
  // is cleared.
  MenuItem* it = FindItem(menu, item, check);
  if (!it) return (DWORD)-1;
  DWORD old = it->flags & MF_CHECKED;
  it->flags = (check & MF_CHECKED) ? (it->flags | MF_CHECKED) : (it->flags & ~MF_CHECKED);
  return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  std::lock_guard<std::mutex> lock(M().lock);
  MenuItem* it = FindItem(menu, item, enable);
  if (!it) return -1;
  // The old grey and disabled bits are returned, 0 for an enabled item, which differs from the -1
  // of a missing one.
  BOOL old = (BOOL)(it->flags & (MF_GRAYED | MF_DISABLED));
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return old;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::mutex> lock(M().lock);
  Menu* m = FindMenu(menu);
  return m ? (int)m->items.size() : -1;
}

UINT GetMenuItemID(HMENU menu, int pos) {
  std::lock_guard<std::mutex> lock(M().lock);
  Menu* m = FindMenu(menu);
  if (!m || pos < 0 || (size_t)pos >= m->items.size()) return (UINT)-1;
  const MenuItem& it = m->items[(size_t)pos];
  // A sub-menu opener has no command id and answers -1, like a bad position; a separator answers
  // 0.
  if (it.flags & MF_POPUP) return (UINT)-1;
  return (it.flags & MF_SEPARATOR) ? 0 : (UINT)it.id;
}

int GetMenuString(HMENU menu, UINT item, LPTSTR buffer, int maxCount, UINT flags) {
  std::lock_guard<std::mutex> lock(M().lock);
  MenuItem* it = FindItem(menu, item, flags);
  if (!it) {
    if (buffer && maxCount > 0) buffer[0] = 0;
    return 0;
  }
  // With no buffer the call only measures the text, which CMenu's CString overload uses.
  if (!buffer || maxCount <= 0) return (int)it->text.size();
  // Leaves room for the final zero: "Paste" into a buffer of 4 stores "Pas" and returns 3.
  int n = std::min<int>((int)it->text.size(), maxCount - 1);
  memcpy(buffer, it->text.data(), (size_t)n);
  buffer[n] = 0;
  return n;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::mutex> lock(M().lock);
  MenuItem* it = FindItem(menu, item, flags);
  if (!it) return (UINT)-1;
  if (it->sub) {
    Menu* sub = FindMenu(it->sub);
    // The item count sits above the low eight flag bits: three items under a plain MF_POPUP (0x10)
    // give 0x310.
    return (UINT)((sub ? sub->items.size() : 0) << 8) | (it->flags & 0xFF);
  }
  return it->flags;
}

HMENU GetSubMenu(HMENU menu, int pos) {
  std::lock_guard<std::mutex> lock(M().lock);
  Menu* m = FindMenu(menu);
  if (!m || pos < 0 || (size_t)pos >= m->items.size()) return nullptr;
  return m->items[(size_t)pos].sub;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
  std::lock_guard<std::mutex> lock(M().lock);
  Menu* m = FindMenu(menu);
  if (!m) return FALSE;
  MenuItem* chosen = nullptr;
  // An item of -1 skips the lookup and just clears the default.
  if (item != (UINT)-1) {
    Menu* owner = nullptr;
    chosen = FindItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, &owner);
    if (!chosen || owner != m) return FALSE;  // the default is one of this menu's own items
  }
  // Clearing all first keeps at most one default. It happens after the checks, so a refused call
  // leaves the old default in place.
  for (MenuItem& it : m->items) it.flags &= ~MF_DEFAULT;
  if (chosen) chosen->flags |= MF_DEFAULT;
  return TRUE;
}

UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags) {
  std::lock_guard<std::mutex> lock(M().lock);
  for (Menu* m = FindMenu(menu); m;) {
    size_t i = 0;
    while (i < m->items.size() && !(m->items[i].flags & MF_DEFAULT)) ++i;
    if (i == m->items.size()) return (UINT)-1;
    const MenuItem& it = m->items[i];
    // A disabled default counts as none unless GMDI_USEDISABLED is given.
    if ((it.flags & (MF_GRAYED | MF_DISABLED)) && !(flags & GMDI_USEDISABLED)) return (UINT)-1;
    // Into the sub-menu it opens, when that one has a default of its own.
    Menu* sub = it.sub && (flags & GMDI_GOINTOPOPUPS) ? FindMenu(it.sub) : nullptr;
    bool subHasDefault = false;
    for (size_t k = 0; sub && k < sub->items.size(); ++k)
      subHasDefault |= (sub->items[k].flags & MF_DEFAULT) != 0;
    if (subHasDefault) {
      // Repeats the search one level down; a position returned later is then relative to that
      // sub-menu.
      m = sub;
      continue;
    }
    if (byPosition) return (UINT)i;
    // An item that opens a sub-menu has no command id to report.
    return it.sub ? (UINT)-1 : (UINT)it.id;
  }
  return (UINT)-1;
}

namespace ui {
namespace detail {

// Gives the caller its own copy of one level, so it can be used without the lock; deeper levels
// are read by calling again with an entry's sub handle.
bool ReadMenu(HMENU menu, std::vector<MenuEntry>& out) {
  std::lock_guard<std::mutex> lock(M().lock);
  out.clear();
  Menu* m = FindMenu(menu);
  if (!m) return false;
  for (const MenuItem& it : m->items) {
    MenuEntry e;
    e.flags = it.flags;
    e.id = (UINT)it.id;
    e.text = it.text;
    // A handle whose menu is gone becomes null, so the reader doesn't try to open it.
    e.sub = it.sub && FindMenu(it.sub) ? it.sub : nullptr;
    e.data = it.data;
    e.bitmap = it.bitmap;
    out.push_back(e);
  }
  return true;
}

}  // namespace detail
}  // namespace ui

// Gets a choice from a scripted answer if one is queued, else from the display, else logs that
// nobody could answer and cancels. The three ways then share the same check, record and result.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params) {
  if (!IsMenu(menu) || !IsWindow(owner)) return FALSE;
  if (ui::detail::MenuTrackingOwner() && !(flags & TPM_RECURSE)) return FALSE;  // one menu at a time
  ui::test::ShownMenu shown;
  shown.owner = owner;
  shown.flags = flags;
  shown.pt = POINT{x, y};
  std::function<UINT(const ui::test::ShownMenu&)> choose;
  {
    auto& script = ui::detail::Script();
    std::lock_guard<std::mutex> lock(script.lock);
    if (!script.menuChoices.empty()) {
      // Each queued answer serves one menu. It is moved out so that it can be called later without
      // holding the script lock.
      choose = std::move(script.menuChoices.front());
      script.menuChoices.pop_front();
    }
  }
  UINT id = 0;
  if (!choose && ui::ModalShowsOnDisplay()) {
    // A person answers: the menu shows and runs its own loop until it is chosen or dismissed.
    // What it showed is recorded as the owner left it before it opened.
    auto record = [&] {
      std::lock_guard<std::mutex> lock(M().lock);
      shown.items = Snapshot(menu);
    };
    id = ui::detail::TrackOnDisplay(
        menu, flags, POINT{x, y}, owner,
        params && params->cbSize >= sizeof(TPMPARAMS) ? &params->rcExclude : nullptr, record);
  } else {
    SendMessage(owner, WM_ENTERMENULOOP, TRUE, 0);
    // Sent before the snapshot, so the owner can still check, grey or add items and the record
    // includes them. No lock is held here, since such handlers call menu functions that take it.
    SendMessage(owner, WM_INITMENUPOPUP, (WPARAM)menu, MAKELPARAM(0, FALSE));
    {
      std::lock_guard<std::mutex> lock(M().lock);
      shown.items = Snapshot(menu);
    }
    if (choose)
      id = choose(shown);
    else
      NoteUnanswered(menu, owner);
    // The messages or the scripted answer may have destroyed the owner.
    if (IsWindow(owner)) SendMessage(owner, WM_EXITMENULOOP, TRUE, 0);
  }
  {
    std::lock_guard<std::mutex> lock(M().lock);
    // The menu may have changed or vanished while it was tracked, and a script may name any id; a
    // choice that isn't an enabled command now becomes 0, a cancel.
    if (id && (!FindMenu(menu) || !Pickable(menu, id))) id = 0;
  }
  shown.choice = id;
  {
    auto& script = ui::detail::Script();
    std::lock_guard<std::mutex> lock(script.lock);
    // Cancelled menus are recorded too, with choice 0.
    script.shownMenus.push_back(shown);
  }
  // The caller takes the id itself, 0 for a cancel, and no WM_COMMAND follows.
  if (flags & TPM_RETURNCMD) return (BOOL)id;
  // Posted, not sent, so the command waits in the queue until the owner's thread retrieves it.
  if (id && !(flags & TPM_NONOTIFY) && IsWindow(owner)) PostMessage(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  return TRUE;
}

// The reserved argument and the rectangle are ignored.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

// ---- CMenu ----

CMenu::~CMenu() {
  // The object owns its menu; call Detach first to let the menu outlive it.
  if (m_hMenu) ::DestroyMenu(m_hMenu);
}

CMenu* CMenu::FromHandle(HMENU menu) {
  std::lock_guard<std::mutex> lock(M().lock);
  Menu* m = FindMenu(menu);
  if (!m) return nullptr;
  // Created on first request and reused, so one handle yields the same pointer while the menu
  // lives. The caller must not delete it, and it dies with the menu.
  if (!m->wrapper) {
    m->wrapper = std::make_unique<CMenu>();
    m->wrapper->m_hMenu = menu;
  }
  return m->wrapper.get();
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const {
  HMENU menu = ::GetSystemMenu(m_hWnd, revert);
  return menu ? CMenu::FromHandle(menu) : nullptr;
}

BOOL CMenu::Attach(HMENU menu) {
  // Refused while a menu is already held, so the earlier handle isn't lost.
  if (m_hMenu || !::IsMenu(menu)) return FALSE;
  m_hMenu = menu;
  return TRUE;
}

HMENU CMenu::Detach() {
  HMENU h = m_hMenu;
  m_hMenu = nullptr;
  return h;
}

BOOL CMenu::CreateMenu() { return Attach(::CreateMenu()); }
BOOL CMenu::CreatePopupMenu() { return Attach(::CreatePopupMenu()); }
BOOL CMenu::DestroyMenu() {
  if (!m_hMenu) return FALSE;
  // Detaching first keeps the destructor from destroying the menu again. For an object from
  // FromHandle this call also frees the object itself, so no member may be used after it.
  return ::DestroyMenu(Detach());
}
BOOL CMenu::AppendMenu(UINT flags, UINT_PTR newItem, LPCTSTR text) {
  return ::AppendMenu(m_hMenu, flags, newItem, text);
}
BOOL CMenu::InsertMenu(UINT position, UINT flags, UINT_PTR newItem, LPCTSTR text) {
  return ::InsertMenu(m_hMenu, position, flags, newItem, text);
}
BOOL CMenu::ModifyMenu(UINT position, UINT flags, UINT_PTR newItem, LPCTSTR text) {
  return ::ModifyMenu(m_hMenu, position, flags, newItem, text);
}
BOOL CMenu::RemoveMenu(UINT position, UINT flags) { return ::RemoveMenu(m_hMenu, position, flags); }
BOOL CMenu::DeleteMenu(UINT position, UINT flags) { return ::DeleteMenu(m_hMenu, position, flags); }
UINT CMenu::CheckMenuItem(UINT item, UINT check) { return (UINT)::CheckMenuItem(m_hMenu, item, check); }
UINT CMenu::EnableMenuItem(UINT item, UINT enable) { return (UINT)::EnableMenuItem(m_hMenu, item, enable); }
UINT CMenu::GetMenuItemCount() const { return (UINT)::GetMenuItemCount(m_hMenu); }
UINT CMenu::GetMenuItemID(int pos) const { return ::GetMenuItemID(m_hMenu, pos); }
UINT CMenu::GetMenuState(UINT item, UINT flags) const { return ::GetMenuState(m_hMenu, item, flags); }
int CMenu::GetMenuString(UINT item, LPTSTR buffer, int maxCount, UINT flags) const {
  return ::GetMenuString(m_hMenu, item, buffer, maxCount, flags);
}
int CMenu::GetMenuString(UINT item, CString& text, UINT flags) const {
  // The first call measures, the second copies. A missing item gives 0 both times and an empty
  // text.
  int n = ::GetMenuString(m_hMenu, item, nullptr, 0, flags);
  std::string buf((size_t)n + 1, '\0');
  int got = ::GetMenuString(m_hMenu, item, &buf[0], n + 1, flags);
  text = CString(buf.data(), got);
  return got;
}
// An item without a sub-menu gives a null handle, which FromHandle turns into a null pointer.
CMenu* CMenu::GetSubMenu(int pos) const { return FromHandle(::GetSubMenu(m_hMenu, pos)); }
BOOL CMenu::TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect) {
  return ::TrackPopupMenu(m_hMenu, flags, x, y, 0, owner ? owner->m_hWnd : nullptr, rect);
}
BOOL CMenu::TrackPopupMenuEx(UINT flags, int x, int y, CWnd* owner, LPTPMPARAMS params) {
  return ::TrackPopupMenuEx(m_hMenu, flags, x, y, owner ? owner->m_hWnd : nullptr, params);
}
BOOL CMenu::SetDefaultItem(UINT item, BOOL byPosition) {
  return ::SetMenuDefaultItem(m_hMenu, item, byPosition);
}
UINT CMenu::GetDefaultItem(UINT flags, BOOL byPosition) const {
  // The global function takes these two arguments in the opposite order.
  return ::GetMenuDefaultItem(m_hMenu, byPosition, flags);
}
