/*
 * Turns the "Item" elements of an XML file into ScreenItem records and writes single attributes
 * back. The work areas are passed in, so ReadMultiViewer and NextMonitorFor number monitors by
 * their position in the same kind of list. A record's itemIndex is what WriteItemAttribute counts
 * to when it finds the element again. No parsed document is kept between calls; reading and
 * writing each load the file anew.
 */
#include "MultiViewer.h"

#include "OpticText.h"

#include <display/Monitors.h>
#include <store/TextHelpers.h>
#include <xml/XML_PARSER.h>

namespace {
const int kMaxScreens = 5;
}

CString CompleteProgramPath(const CString& appDir, const CString& path) {
  // An empty path stays empty, so an unset attribute does not turn into the bare program folder.
  if (path.IsEmpty() || path.Find(':') >= 0 || path.Left(2) == "\\\\") return path;
  return appDir + "\\" + path;
}

std::vector<RECT> MonitorWorkAreas() {
  std::vector<RECT> areas;
  CMonitors monitors;
  for (int i = 0; i < monitors.GetCount(); ++i) {
    RECT rect;
    monitors.GetMonitor(i).GetWorkAreaRect(&rect);
    areas.push_back(rect);
  }
  return areas;
}

std::vector<ScreenItem> ReadMultiViewer(const CString& path, const CString& appDir, const std::vector<RECT>& workAreas) {
  std::vector<ScreenItem> screens;
  folio::XML_PARSER xml;
  if (!xml.Load_XML_Document(path)) return screens;
  xml.Go_to_Root();
  if (!xml.Go_to_Child("Item", 0)) return screens;
  int itemIndex = 0;
  do {
    ScreenItem item;
    // Counted before any item is skipped, because WriteItemAttribute steps over disabled items
    // too. The "continue" below still runs the loop condition, which moves to the next item.
    item.itemIndex = itemIndex++;
    if (xml.GetAttributeValue("Enable", 0, 0) == 0) continue;
    item.show = xml.GetAttributeValue("Show", 0, 0);
    item.move = xml.GetAttributeValue("Move", 1, 0);
    item.screen = xml.GetAttributeValue("Screen", -1, 0);
    item.title = xml.GetAttributeValue("Title", CString("影像浏览"), 0);
    item.toolBoxs = CompleteProgramPath(appDir, xml.GetAttributeValue("ToolBoxs", CString(), 0));
    item.bgColor = xml.GetAttributeValue("BGColor", CString(), 0);
    item.bgFile = CompleteProgramPath(appDir, xml.GetAttributeValue("BGFile", CString(), 0));
    item.frameCount = xml.GetAttributeValue("FrameCount", 1, 0);
    if (item.screen >= 0 && !workAreas.empty()) {
      // With two work areas, Screen 3 gives min(3, 1) = 1, the last one. Without work areas the
      // rectangle stays empty and the item is dropped below.
      item.rect = workAreas[size_t(std::min<int>(item.screen, int(workAreas.size()) - 1))];
    } else if (item.screen < 0) {
      CRect rect = ParseRect(xml.GetAttributeValue("Rect", CString(), 0));
      item.rect = RECT{rect.left, rect.top, rect.right, rect.bottom};
    }
    if (item.rect.right <= item.rect.left || item.rect.bottom <= item.rect.top) continue;
    screens.push_back(item);
  } while (int(screens.size()) < kMaxScreens && xml.Go_to_Forward("Item", 0));
  return screens;
}

int NextMonitorFor(const RECT& window, const std::vector<RECT>& workAreas) {
  for (size_t i = 0; i < workAreas.size(); ++i) {
    RECT grown = workAreas[i];
    grown.left -= 1, grown.top -= 1, grown.right += 1, grown.bottom += 1;
    bool holds = window.left >= grown.left && window.top >= grown.top && window.right <= grown.right &&
                 window.bottom <= grown.bottom;
    // The modulo wraps round: with three monitors, a window on index 2 gives (2 + 1) % 3 = 0. A
    // single monitor gives itself.
    if (holds) return int((i + 1) % workAreas.size());
  }
  return -1;
}

BOOL WriteItemAttribute(const CString& path, int itemIndex, const char* attribute, const CString& value) {
  folio::XML_PARSER xml;
  if (itemIndex < 0 || !xml.Load_XML_Document(path)) return FALSE;
  xml.Go_to_Root();
  if (!xml.Go_to_Child("Item", 0)) return FALSE;
  for (int i = 0; i < itemIndex; ++i)
    if (!xml.Go_to_Forward("Item", 0)) return FALSE;
  // Reached only once the item is found, so a failed load or search leaves the file as it was.
  xml.Set_Attribute(attribute, value);
  return xml.Save_XML_Document(path);
}
