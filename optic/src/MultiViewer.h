// "MultiViewer.xml": the screens of the multi-screen mode, their monitors and the changes the
// screen commands write back.
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>

#include <vector>

struct ScreenItem {
  int itemIndex = -1;  // position among all "Item" elements of the file
  int show = 0;
  int move = 1;
  int screen = -1;
  RECT rect{0, 0, 0, 0};  // where the window goes
  CString title;
  CString toolBoxs;  // completed against the program folder
  CString bgColor;
  CString bgFile;    // completed against the program folder
  int frameCount = 1;
};

// A path relative to the program folder unless it holds ":" or begins with two backslashes.
CString CompleteProgramPath(const CString& appDir, const CString& path);
// The work areas of the monitors, in their order.
std::vector<RECT> MonitorWorkAreas();
// The enabled items with a non-empty rectangle, at most five; "Screen" picks a work area
// (clamped to the last), else "Rect".
std::vector<ScreenItem> ReadMultiViewer(const CString& path, const CString& appDir, const std::vector<RECT>& workAreas);
// The monitor after the first whose work area, grown by one pixel, holds the window; -1 when
// none holds it.
int NextMonitorFor(const RECT& window, const std::vector<RECT>& workAreas);
// Writes attribute = value into the item at that position among all "Item" elements.
BOOL WriteItemAttribute(const CString& path, int itemIndex, const char* attribute, const CString& value);
