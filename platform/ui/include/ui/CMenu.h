// Menus: popup menus and menu bars with string, owner-drawn and bitmap items, separators and
// sub-menus, check, grey and default states, and TrackPopupMenu. Where windows show on a display
// a tracked menu is a popup window a person uses (mouse, arrows, Enter, Escape, mnemonics), and a
// top-level window's menu bar is drawn under its caption. Headless, and wherever a test scripted
// the pick (ui::test::ChooseMenuItem), nothing shows: the script answers, an unscripted menu is
// cancelled and written to stderr. Every tracked menu is recorded (ui::test::ShownMenus).
#pragma once

#include <base/CString.h>
#include <ui/WindowApi.h>

HMENU CreateMenu();
HMENU CreatePopupMenu();
BOOL DestroyMenu(HMENU menu);  // also destroys its sub-menus
BOOL IsMenu(HMENU menu);
// newItem is the command id, or the sub-menu with MF_POPUP.
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR newItem, LPCTSTR text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, LPCTSTR text);
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR newItem, LPCTSTR text);
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);  // keeps a removed sub-menu
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);  // destroys a removed sub-menu
// Previous state (MF_CHECKED / MF_UNCHECKED, MF_GRAYED | MF_DISABLED / MF_ENABLED), or -1 (0xFFFFFFFF)
// when there is no such item. By command, sub-menus are searched too.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT check);
BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable);
int GetMenuItemCount(HMENU menu);         // -1 for a bad menu
UINT GetMenuItemID(HMENU menu, int pos);  // 0 for a separator, -1 for a sub-menu or a bad position
// Copies at most maxCount - 1 bytes; returns the length copied (0 when there is no such item).
int GetMenuString(HMENU menu, UINT item, LPTSTR buffer, int maxCount, UINT flags);
UINT GetMenuState(HMENU menu, UINT item, UINT flags);  // -1 when there is no such item
HMENU GetSubMenu(HMENU menu, int pos);
// The menu's one default item (drawn bold); item -1 clears it. FALSE when the item is not in the menu.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
// Its id or position; -1 when there is none, or it is disabled without GMDI_USEDISABLED.
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);
// Shows the menu at a screen point for the owner, placed by the TPM_ alignment flags and kept on
// the monitor. With TPM_RETURNCMD returns the picked command (0: none); otherwise posts
// WM_COMMAND(id) to the owner (not with TPM_NONOTIFY) and returns TRUE. The owner receives
// WM_ENTERMENULOOP, WM_INITMENUPOPUP before the menu and each sub-menu shows, and
// WM_EXITMENULOOP; on the display also WM_MEASUREITEM/WM_DRAWITEM for owner-drawn items
// (ODT_MENU), WM_MENUSELECT as the highlight moves (0xFFFF when it closes) and
// WM_UNINITMENUPOPUP. FALSE for a bad menu or owner, or while another menu of the thread is open.
// A menu whose owner is destroyed, EndMenu and WM_CANCELMODE to the owner dismiss it.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
// The same; params->rcExclude (screen) is a rectangle the menu does not cover, when it can.
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, LPTPMPARAMS params);
// Closes the calling thread's open menu, as a dismissal. FALSE when none is open.
BOOL EndMenu();
// Screen rectangle of an item of a menu that shows now: a level of the open popup menu (hwnd is
// not needed), or the menu bar of the window hwnd. FALSE when it does not show.
BOOL GetMenuItemRect(HWND hwnd, HMENU menu, UINT pos, LPRECT rect);

// ---- the menu bar of a top-level window ----
// The bar takes SM_CYMENU under the caption; the client area shrinks by it. Its popups open by a
// click, by Alt or F10 and the arrows, and by Alt with an item's mnemonic letter; a choice is
// posted to the window as WM_COMMAND. FALSE for a child window or a handle that is no menu.
BOOL SetMenu(HWND hwnd, HMENU menu);  // menu NULL removes the bar; the menu is not destroyed
HMENU GetMenu(HWND hwnd);
BOOL DrawMenuBar(HWND hwnd);  // after items of the bar changed

// ---- the system menu of a top-level window ----
// Made empty at the first call and kept until the window is destroyed; revert TRUE destroys it
// and gives NULL. It opens by a click on the caption's icon and by Alt+Space, and a choice is sent
// to the window as WM_SYSCOMMAND. NULL for a child window.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

class CWnd;

class CMenu {
 public:
  CMenu() = default;
  virtual ~CMenu();  // destroys the menu it holds
  CMenu(const CMenu&) = delete;
  CMenu& operator=(const CMenu&) = delete;

  HMENU m_hMenu = nullptr;
  HMENU GetSafeHmenu() const { return m_hMenu; }
  operator HMENU() const { return m_hMenu; }
  // A wrapper of a menu handle that stays valid until the menu is destroyed.
  static CMenu* FromHandle(HMENU menu);
  BOOL Attach(HMENU menu);
  HMENU Detach();

  BOOL CreateMenu();
  BOOL CreatePopupMenu();
  BOOL DestroyMenu();
  BOOL AppendMenu(UINT flags, UINT_PTR newItem = 0, LPCTSTR text = nullptr);
  BOOL InsertMenu(UINT position, UINT flags, UINT_PTR newItem = 0, LPCTSTR text = nullptr);
  BOOL ModifyMenu(UINT position, UINT flags, UINT_PTR newItem = 0, LPCTSTR text = nullptr);
  BOOL RemoveMenu(UINT position, UINT flags);
  BOOL DeleteMenu(UINT position, UINT flags);
  UINT CheckMenuItem(UINT item, UINT check);
  UINT EnableMenuItem(UINT item, UINT enable);
  UINT GetMenuItemCount() const;
  UINT GetMenuItemID(int pos) const;
  UINT GetMenuState(UINT item, UINT flags) const;
  int GetMenuString(UINT item, LPTSTR buffer, int maxCount, UINT flags) const;
  int GetMenuString(UINT item, CString& text, UINT flags) const;
  CMenu* GetSubMenu(int pos) const;
  BOOL TrackPopupMenu(UINT flags, int x, int y, CWnd* owner, LPCRECT rect = nullptr);
  BOOL TrackPopupMenuEx(UINT flags, int x, int y, CWnd* owner, LPTPMPARAMS params);
  BOOL SetDefaultItem(UINT item, BOOL byPosition = FALSE);
  UINT GetDefaultItem(UINT flags, BOOL byPosition = FALSE) const;
};
