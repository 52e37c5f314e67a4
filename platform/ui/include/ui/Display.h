// Where top-level windows show. Headless by default: windows live in memory only. Where an X
// display is set (DISPLAY) and SUITE_DISPLAY is not "headless", the thread that shows the first
// top-level window shows its top-level windows as X windows: their pictures are copied there
// when the message loop goes idle and on expose, and the display's input comes back as the
// messages injected input makes. The connection is opened on first need.
#pragma once

#include <base/WinTypes.h>

#include <string>

namespace ui {
namespace display {

// Whether windows show on an X display (opens the connection when the environment asks for one).
bool IsX11();
// Uses the named X display (NULL: $DISPLAY) from now on, whatever SUITE_DISPLAY says; false when
// it cannot be opened. Windows already shown stay headless until the message loop runs again.
bool OpenX11(const char* name);
// Drops the connection: windows stay, headless. Later needs do not reopen it.
void CloseX11();
// X window id of a top-level window shown on the display; 0 when it is not shown there.
unsigned long XWindowOf(HWND hwnd);
// The name of the display windows show on (as DISPLAY takes it); empty when they are headless.
// Helper programs that show windows of their own beside ours connect to it.
std::string Name();

// Rings the display's bell at that pitch (Hz) for that long (ms); the keyboard's own bell settings
// are put back. False without a display.
bool RingBell(int pitchHz, int durationMs);
// Sets or clears the urgency hint of a top-level window shown there (the display clears it when
// the window gets the focus); false when the window is not shown there.
bool SetUrgent(HWND hwnd, bool urgent);

// ---- the clipboard shared with other X programs (the CLIPBOARD selection, UTF-8 there) ----
// Makes `gbk` the text other programs paste; false without a display.
bool OfferClipboardText(const std::string& gbk);
// Whether another X program holds the clipboard now.
bool ForeignClipboardOwned();
// That program's text as GBK; false when none came within a bounded wait (2 s).
bool ReadForeignClipboardText(std::string& gbk);

}  // namespace display
}  // namespace ui
