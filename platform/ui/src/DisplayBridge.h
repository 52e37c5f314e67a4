// What a display back end sees of the window manager and hands back to it. Kept free of the
// window layer's headers so that the back end can include its own system headers beside it.
// Called without the window lock; nothing here runs with it held except where said.
#pragma once

#include <base/WinTypes.h>

#include <functional>
#include <string>
#include <vector>

namespace ui {
namespace detail {

// A top-level window of the calling thread as the display shows it.
struct TopLevelView {
  HWND hwnd = nullptr;
  HWND owner = nullptr;
  RECT rect{};  // screen coordinates
  bool visible = false;
  bool popup = false;  // WS_POPUP without a caption: menus, drop-downs, tips
  std::string titleUtf8;
  std::string className;
  unsigned iconSerial = 0;  // changes whenever WM_SETICON changes an icon
  bool enabled = true;
  bool modal = false;    // shown by a modal loop (MarkModal): the desktop keeps it above its owner
  bool topmost = false;  // WS_EX_TOPMOST
  bool dialog = false;   // an owned window with a caption: a dialog to the desktop
};

// Whether modal things of the calling thread show on the display (see ui::ModalShowsOnDisplay).
bool DisplayShowsThisThread();
// The enabled, visible window owned by a disabled top-level window that the user must answer
// first (the modal one, else the topmost owned one); NULL when there is none.
HWND ModalBlocking(HWND disabled);
bool WindowEnabledHere(HWND hwnd);

// The calling thread's top-level windows, z-order top first.
std::vector<TopLevelView> ThreadTopLevels();
bool HasVisibleTopLevelHere();
// Runs `use` on the window's current picture (32-bit, native-endian ARGB rows) with the lock held.
bool WithPicture(
    HWND hwnd, const std::function<void(const unsigned char* data, int stride, int width, int height)>& use);
// The window's icons as a desktop takes them (_NET_WM_ICON): for each picture its width, height
// and then its pixels as non-premultiplied ARGB, row by row. The big icon at its own size first,
// then the small one (the big one when no small one is set) at the small-icon size. Empty when
// the window has no icon.
std::vector<unsigned long> IconCardinals(HWND hwnd);
HWND ActiveWindowHere();
HWND CaptureTopLevelHere();  // top-level window of the capture window, when this thread has one
UINT CurrentCursorShape();   // IDC_ number of the cursor set last (32512 arrow when none)
// The display moved or sized the window: SetWindowPos when it differs (WM_MOVE/WM_SIZE follow).
void PlaceFromDisplay(HWND hwnd, const RECT& rect);
void CloseFromDisplay(HWND hwnd);
void ActivateFromDisplay(HWND hwnd);
void ScreenSizeFromDisplay(int width, int height);
// Counts dispatched messages: a picture can only have changed when it moved.
unsigned long DispatchCount();
void NoteDispatch();

// Input routed as injected input is (capture, hit test, activation, double-clicks), queued on
// the target's thread without dispatching: the program's own message loop does that.
void InjectMouseMove(POINT screen);
void InjectButton(POINT screen, int button, bool down);  // 0 left, 1 right, 2 middle
void InjectWheel(POINT screen, int delta);
void InjectKey(UINT vk, bool down);
void InjectChar(UINT ch);
// The keyboard of the display as a whole (focus does not matter) for the Shift, Ctrl and Alt keys
// (VK_SHIFT .. VK_MENU, VK_LSHIFT .. VK_RMENU): false when no display is wanted or reachable or
// the key is not one of these; else *down tells whether the key is held.
bool DisplayModifierDown(int vk, bool* down);
// The keyboard came back to the window: keys let go while another program had it are up again
// for its thread, as Windows brings the key state up to date on activation (held[vk]: down now).
void ReleaseKeysNotHeld(HWND hwnd, const bool held[256]);

// Files dragged over or dropped on the display's windows: the window that would take them at the
// screen point (the one under it, else its nearest parent that accepts files), and the drop of a
// text/uri-list posted to it as WM_DROPFILES with the list's local files. False when the list
// names no local file or the window does not take files (any more).
HWND DropTargetFromDisplay(POINT screen);
bool DropFilesFromDisplay(HWND target, POINT screen, const std::string& uriList);

// A monitor of the display (screen coordinates).
struct MonitorView {
  RECT rect{};
  RECT work{};  // what windows may fill: the monitor less the desktop's panels
  bool primary = false;
  std::string name;
};
// The display's monitors; false when windows are headless.
bool DisplayMonitors(std::vector<MonitorView>& out);

// The message loop's side: serves the display on the thread that shows windows. waitMs < 0 reads
// what is pending; >= 0 also presents changed pictures and then waits up to waitMs for an event.
// False when there is no display here (the caller then waits its own way).
bool ServiceDisplay(int waitMs);
// A message for the display thread came from another thread: its wait for events ends now.
void WakeDisplayWait();

}  // namespace detail
}  // namespace ui
