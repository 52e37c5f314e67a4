// Monitors of the desktop. On an X display they come from XRandR; headless the list is a
// setting: SUITE_MONITORS="WxH+X+Y[,WxH+X+Y...]" or ui::SetMonitors, else one monitor covering the
// screen (SetScreenSize). The primary monitor is the one holding the point (0, 0), else the first.
#pragma once

#include <base/WinTypes.h>

#include <vector>

#define MONITOR_DEFAULTTONULL 0x00000000
#define MONITOR_DEFAULTTOPRIMARY 0x00000001
#define MONITOR_DEFAULTTONEAREST 0x00000002
#define MONITORINFOF_PRIMARY 0x00000001
#define CCHDEVICENAME 32

#ifndef SM_XVIRTUALSCREEN
#define SM_XVIRTUALSCREEN 76
#define SM_YVIRTUALSCREEN 77
#endif
#ifndef SM_SAMEDISPLAYFORMAT
#define SM_SAMEDISPLAYFORMAT 81
#endif

typedef struct tagMONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
} MONITORINFO, *LPMONITORINFO;

typedef struct tagMONITORINFOEX {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
  CHAR szDevice[CCHDEVICENAME];
} MONITORINFOEX, *LPMONITORINFOEX;

typedef BOOL(CALLBACK* MONITORENUMPROC)(HMONITOR, HDC, LPRECT, LPARAM);

// Calls proc for each monitor meeting `clip` (screen coordinates; NULL: all) until it returns
// FALSE. Only hdc NULL is supported, as the callers pass it. FALSE when proc stopped the walk.
BOOL EnumDisplayMonitors(HDC hdc, LPCRECT clip, MONITORENUMPROC proc, LPARAM data);
HMONITOR MonitorFromPoint(POINT pt, DWORD flags);
HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags);  // the monitor sharing most of the rectangle
HMONITOR MonitorFromWindow(HWND hWnd, DWORD flags);
// Fills MONITORINFO or MONITORINFOEX (told apart by cbSize); FALSE for a stale handle.
BOOL GetMonitorInfo(HMONITOR monitor, LPMONITORINFO info);

namespace ui {
// Headless monitors (screen coordinates); an empty list restores the default.
void SetMonitors(const std::vector<RECT>& monitors);
// The monitors as they are now, primary first is not promised: in the display's order.
std::vector<RECT> MonitorRects();
}  // namespace ui
