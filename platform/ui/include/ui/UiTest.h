// What tests use in place of a user: injected mouse and keyboard input (routed as Windows routes
// it, through the queue of the target window's thread and the message loop's filter), scripted
// answers for the modal things (message boxes, popup menus, window drags) and the record of
// what was shown.
#pragma once

#include <base/CString.h>
#include <gdi/GdiTypes.h>
#include <ui/WindowApi.h>

#include <functional>
#include <vector>

namespace ui {
namespace test {

enum MouseButton { kLeft = 0, kRight = 1, kMiddle = 2 };

// ---- mouse: points are in the client coordinates of hwnd, which only places them ----
// The input goes to the capture window, else to the window under the point (WM_NCHITTEST
// decides between client and non-client messages); a press first asks WM_MOUSEACTIVATE and
// activates the top-level window. Each call then dispatches what is waiting on this thread.
void MouseMove(HWND hwnd, POINT pt);
void MouseDown(HWND hwnd, POINT pt, MouseButton button = kLeft);
void MouseUp(HWND hwnd, POINT pt, MouseButton button = kLeft);
// Move (when the cursor is elsewhere), press and release. Two clicks within the double-click
// time and distance make the second press a double-click for CS_DBLCLKS classes.
void Click(HWND hwnd, POINT pt, MouseButton button = kLeft);
void DoubleClick(HWND hwnd, POINT pt, MouseButton button = kLeft);
// WM_MOUSEWHEEL to the focus window (else the window under the point) at `pt`, a client point of
// `hwnd`. `delta` is the raw wheel delta, put into the message as it is (not multiplied): one
// notch is WHEEL_DELTA (120), so -120 is one notch towards the user, 240 two notches away.
void Wheel(HWND hwnd, POINT pt, int delta);

// ---- keyboard: to the focus window of this thread, else its active window ----
void KeyDown(UINT vk);
void KeyUp(UINT vk);
void KeyPress(UINT vk);  // down and up
// WM_CHAR as the keyboard layout would produce it (a GBK character comes as its two bytes).
void Char(UINT ch);
void Type(const char* text);

// Dispatches what is waiting on this thread, through the message loop's filter.
void PumpMessages();
// Forgets the double-click, key and button state of injected input.
void ResetInput();

// ---- a user dragging a window by its caption (WM_NCLBUTTONDOWN with HTCAPTION, SC_MOVE) ----
// The next move loop moves the window by (dx, dy): WM_MOVING with the proposed rectangle, then
// the move (WM_MOVE). Without a scripted drag the loop ends at once and nothing moves.
void ScriptDrag(int dx, int dy);

// ---- message boxes ----
struct ShownMessageBox {
  HWND owner = nullptr;
  CString text;
  CString caption;
  UINT type = 0;
  int answer = 0;
};
// The answer of the next message box (IDOK, IDYES, ...). Without one a box takes its default button.
void AnswerMessageBox(int answer);
// An answer computed while the box is shown (its owner is disabled meanwhile, as on Windows).
void AnswerMessageBox(std::function<int(const ShownMessageBox&)> answer);
std::vector<ShownMessageBox> ShownMessageBoxes();

// ---- popup menus ----
struct ShownMenuItem {
  UINT flags = 0;  // MF_SEPARATOR, MF_GRAYED, MF_DISABLED, MF_CHECKED, MF_POPUP ...
  UINT id = 0;
  CString text;
  std::vector<ShownMenuItem> subItems;
};
struct ShownMenu {
  HWND owner = nullptr;
  UINT flags = 0;
  POINT pt{0, 0};
  std::vector<ShownMenuItem> items;
  UINT choice = 0;  // what the menu returned: 0 = cancelled
};
// The command the user picks in the next tracked menu; 0 cancels. A grey, disabled or absent
// command cannot be picked: the menu is then cancelled.
void ChooseMenuItem(UINT id);
void ChooseMenuItem(std::function<UINT(const ShownMenu&)> choose);
std::vector<ShownMenu> ShownMenus();

// ---- common dialogs (file, print, colour, font): one queue of answers, in the order shown ----
struct DialogAnswer {
  int result = IDOK;  // IDOK or IDCANCEL
  CString path;       // file dialogs: the chosen file (a default extension is added)
  CString printer;    // print dialogs: the chosen printer, empty for the default one
  UINT range = 0;     // print dialogs: PD_ALLPAGES (0), PD_PAGENUMS or PD_SELECTION
  int fromPage = 0, toPage = 0;
  int copies = 1;
  COLORREF color = 0;  // colour and font dialogs
  LOGFONT font{};      // font dialogs
};
struct ShownDialog {
  CString kind;  // "file open", "file save", "print", "print setup", "color", "font", "folder"
  HWND owner = nullptr;
  DWORD flags = 0;
  CString text;  // file dialogs: the filter; print dialogs: "from-to/min-max" pages; folder: the title
  int result = 0;
  CString selection;  // folder browser: the folder its callback selected
};
// Scripted answers come first, also on a display; without one a dialog is shown on the display
// (the desktop's own) or, headless, cancelled.
void AnswerDialog(const DialogAnswer& answer);
// An answer computed while the dialog is shown: what it does runs with the dialog open.
void AnswerDialog(std::function<DialogAnswer(const ShownDialog&)> answer);
std::vector<ShownDialog> ShownDialogs();

// ---- the bell and the attention hint (Beep, FlashWindow), in the order asked ----
struct Sounded {
  DWORD frequency = 0, duration = 0;
};
std::vector<Sounded> Beeps();
struct Flashed {
  HWND hwnd = nullptr;  // the top-level window
  BOOL invert = FALSE;
};
std::vector<Flashed> FlashedWindows();

// Forgets scripted answers, drags and the records of what was shown, sounded and flashed.
void ResetModal();

}  // namespace test
}  // namespace ui
