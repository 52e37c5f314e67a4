// What the menu windows (MenuWindow.cpp) read of the menus (CMenu.cpp), and what the rest of the
// window layer asks of them: the open menu of a thread and the menu bar in the non-client area.
#pragma once

#include <base/Geometry.h>
#include <ui/WindowApi.h>

#include <functional>
#include <string>
#include <vector>

namespace ui {
namespace detail {

// One item of a menu as it is now.
struct MenuEntry {
  UINT flags = 0;  // MF_ flags: MF_POPUP, MF_SEPARATOR, MF_GRAYED, MF_CHECKED, MF_DEFAULT, ...
  UINT id = 0;
  std::string text;          // "&" marks the mnemonic, a tab starts the accelerator text
  HMENU sub = nullptr;       // MF_POPUP: the sub-menu (null when it is gone)
  ULONG_PTR data = 0;        // MF_OWNERDRAW: the owner's value
  HBITMAP bitmap = nullptr;  // MF_BITMAP
};
// Copies the menu's items; false for a handle that is no menu.
bool ReadMenu(HMENU menu, std::vector<MenuEntry>& out);

// Runs the popup menu on the display until it is chosen or dismissed; the chosen command, 0 when
// dismissed. `shown` runs once the owner had WM_INITMENUPOPUP for it, before it shows.
UINT TrackOnDisplay(HMENU menu, UINT flags, POINT pt, HWND owner, const RECT* exclude,
                    const std::function<void()>& shown);
// The owner of the calling thread's open menu; null when none is open.
HWND MenuTrackingOwner();

// ---- the menu bar (the non-client area of a top-level window with a menu) ----
// Its height in the window for that width; 0 without a bar.
int MenuBarHeight(HWND hwnd, int windowWidth);
// Where it is, in window coordinates (under the caption); empty without a bar (DefWindowProc.cpp).
CRect MenuBarRect(HWND hwnd);
// Draws the bar into `bar` (window coordinates of the window DC).
void PaintMenuBar(HWND hwnd, HDC hdc, const RECT& bar);
// A press on the bar at a screen point: runs the bar's menu loop.
void TrackMenuBarByMouse(HWND hwnd, POINT screen);
// Alt or F10 (key 0): the bar's first item highlighted; a letter: the item with that mnemonic opens.
void TrackMenuBarByKey(HWND hwnd, UINT key);

}  // namespace detail
}  // namespace ui
