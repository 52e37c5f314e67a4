// What the window functions ask of the desktop about windows that are not in this process.
#pragma once

#include "Desktop.h"

#include <vector>

class CWnd;

namespace ui {
namespace detail {

// The entry of a window of another process; false for this process's windows and dead ones.
bool LookupRemote(HWND hwnd, DesktopEntry& e);
// SendMessage and PostMessage to a window of another process (the send waits at most the
// cross-process bound).
LRESULT SendToOtherProcess(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostToOtherProcess(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Top-level windows of every process, topmost first, then nearest the top first.
std::vector<HWND> DesktopTopLevels();
// GetWindow on that list: GW_CHILD of the desktop, or GW_HWNDFIRST/LAST/NEXT/PREV of a top-level.
HWND DesktopNeighbour(HWND hwnd, UINT cmd);
// The object standing for a window of another process (one per handle, kept while the process
// lives); NULL when there is no such window.
CWnd* OtherProcessWnd(HWND hwnd);

}  // namespace detail
}  // namespace ui
