// Monitors: the display's, else the configured headless list.
#include "DisplayBridge.h"

#include <ui/Monitors.h>
#include <ui/WindowApi.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

using ui::detail::MonitorView;

namespace {

// A handle is this base plus the monitor's position plus one, so the first is 0x30001. It names a
// position, not a device: after the list changes, the same handle may mean another monitor.
const uintptr_t kMonitorBase = 0x30000;
const size_t kMaxMonitors = 64;

// Guards g_set only; it is not held while the display is asked or a callback runs.
std::mutex g_lock;
std::vector<RECT> g_set;  // ui::SetMonitors

// "WxH+X+Y[,...]": a malformed list is ignored as a whole, so one typo cannot leave half a desktop.
std::vector<RECT> ParseList(const char* text) {
  std::vector<RECT> out;
  if (!text) return out;
  const char* p = text;
  while (*p && out.size() < kMaxMonitors) {
    int w, h, x, y, used = 0;
    // The signs are read as part of x and y: "1920x1080+1920+0" gives left 1920, right 3840, and
    // used is 16. The limits keep x + w and y + h well inside an int.
    if (sscanf(p, "%dx%d%d%d%n", &w, &h, &x, &y, &used) != 4 || w <= 0 || h <= 0 || w > 100000 ||
        h > 100000 || std::abs(x) > 1000000 || std::abs(y) > 1000000)
      return {};
    out.push_back(RECT{x, y, x + w, y + h});
    p += used;
    if (*p == ',')
      ++p;
    else if (*p)
      return {};
  }
  return out;
}

// Builds the list afresh on each call, from the first source that has any monitors: the display,
// the list from SetMonitors, SUITE_MONITORS, then a single monitor of the system screen size.
std::vector<MonitorView> Current() {
  std::vector<MonitorView> views;
  if (ui::detail::DisplayMonitors(views) && !views.empty()) return views;
  views.clear();
  std::vector<RECT> rects;
  {
    std::lock_guard<std::mutex> lock(g_lock);
    rects = g_set;
  }
  if (rects.empty()) rects = ParseList(getenv("SUITE_MONITORS"));
  if (rects.empty())
    rects.push_back(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)});
  for (size_t i = 0; i < rects.size(); ++i) {
    MonitorView v;
    // Configured monitors have no reserved strip: the work area is the whole monitor.
    v.rect = v.work = rects[i];
    v.name = "\\\\.\\DISPLAY" + std::to_string(i + 1);
    views.push_back(v);
  }
  return views;
}

// The right and bottom edges are outside, so with monitors side by side x = 1920 belongs only to
// the one starting there.
bool Holds(const RECT& r, POINT pt) {
  return pt.x >= r.left && pt.x < r.right && pt.y >= r.top && pt.y < r.bottom;
}

// Prefers a monitor flagged primary, then the one holding the origin, then the first; -1 for an
// empty list.
int PrimaryIndex(const std::vector<MonitorView>& v) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i].primary) return (int)i;
  for (size_t i = 0; i < v.size(); ++i)
    if (Holds(v[i].rect, POINT{0, 0})) return (int)i;
  return v.empty() ? -1 : 0;
}

HMONITOR HandleOf(int index) {
  return index < 0 ? nullptr : reinterpret_cast<HMONITOR>(kMonitorBase + index + 1);
}

// Reverses HandleOf. With two monitors 0x30001 and 0x30002 give 0 and 1; anything else, null
// included, gives -1.
int IndexOf(HMONITOR m, size_t count) {
  uintptr_t v = reinterpret_cast<uintptr_t>(m);
  if (v <= kMonitorBase || v > kMonitorBase + count) return -1;
  return (int)(v - kMonitorBase - 1);
}

// Squared distance in pixels, 0 inside. The + 1 is there because the right and bottom edges are
// already outside: for right = 1920, a point at 1920 is 1 away.
long long Distance2(const RECT& r, POINT pt) {
  long long dx = pt.x < r.left ? r.left - pt.x : pt.x >= r.right ? pt.x - r.right + 1 : 0;
  long long dy = pt.y < r.top ? r.top - pt.y : pt.y >= r.bottom ? pt.y - r.bottom + 1 : 0;
  return dx * dx + dy * dy;
}

// Picks the answer when nothing was hit; flags other than the two handled here give null. Of
// equally near monitors the earlier one wins, as only a smaller distance replaces the best.
HMONITOR Fallback(const std::vector<MonitorView>& v, DWORD flags, POINT near) {
  if (flags == MONITOR_DEFAULTTOPRIMARY) return HandleOf(PrimaryIndex(v));
  if (flags != MONITOR_DEFAULTTONEAREST) return nullptr;
  int best = -1;
  long long bestD = LLONG_MAX;
  for (size_t i = 0; i < v.size(); ++i) {
    long long d = Distance2(v[i].rect, near);
    if (d < bestD) bestD = d, best = (int)i;
  }
  return HandleOf(best);
}

}  // namespace

// Replaces the whole list, skipping empty rectangles and those beyond the limit. If nothing
// remains, Current goes on to its next source.
void ui::SetMonitors(const std::vector<RECT>& monitors) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_set.clear();
  for (const RECT& r : monitors)
    if (r.right > r.left && r.bottom > r.top && g_set.size() < kMaxMonitors) g_set.push_back(r);
}

std::vector<RECT> ui::MonitorRects() {
  std::vector<RECT> out;
  for (const MonitorView& v : Current()) out.push_back(v.rect);
  return out;
}

// Works on its own copy of the list, so the callback may change the monitors. A device context is
// not supported and gives FALSE, as does a callback that stops the enumeration.
BOOL EnumDisplayMonitors(HDC hdc, LPCRECT clip, MONITORENUMPROC proc, LPARAM data) {
  if (!proc || hdc) return FALSE;
  std::vector<MonitorView> v = Current();
  for (size_t i = 0; i < v.size(); ++i) {
    RECT r = v[i].rect;
    if (clip) {
      RECT cut;
      // Monitors outside the clip are not reported; the others are reported cut to it.
      if (!IntersectRect(&cut, &r, clip)) continue;
      r = cut;
    }
    if (!proc(HandleOf((int)i), nullptr, &r, data)) return FALSE;
  }
  return TRUE;
}

HMONITOR MonitorFromPoint(POINT pt, DWORD flags) {
  std::vector<MonitorView> v = Current();
  for (size_t i = 0; i < v.size(); ++i)
    if (Holds(v[i].rect, pt)) return HandleOf((int)i);
  return Fallback(v, flags, pt);
}

// Takes the monitor sharing the largest area with the rectangle, the earlier one on a tie. Without
// any overlap the rectangle's centre decides through Fallback.
HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags) {
  if (!rect) return nullptr;
  std::vector<MonitorView> v = Current();
  int best = -1;
  long long bestArea = 0;
  for (size_t i = 0; i < v.size(); ++i) {
    RECT cut;
    if (!IntersectRect(&cut, &v[i].rect, rect)) continue;
    long long area = (long long)(cut.right - cut.left) * (cut.bottom - cut.top);
    if (area > bestArea) bestArea = area, best = (int)i;
  }
  if (best >= 0) return HandleOf(best);
  POINT centre{rect->left + (rect->right - rect->left) / 2, rect->top + (rect->bottom - rect->top) / 2};
  return Fallback(v, flags, centre);
}

HMONITOR MonitorFromWindow(HWND hWnd, DWORD flags) {
  RECT r;
  if (!GetWindowRect(hWnd, &r))
    return flags == MONITOR_DEFAULTTONULL ? nullptr : MonitorFromPoint(POINT{0, 0}, flags);
  // An empty rectangle intersects nothing, so a window without size is widened to one pixel;
  // otherwise MONITOR_DEFAULTTONULL would give null even for one lying on a monitor.
  if (r.right <= r.left) r.right = r.left + 1;
  if (r.bottom <= r.top) r.bottom = r.top + 1;
  return MonitorFromRect(&r, flags);
}

BOOL GetMonitorInfo(HMONITOR monitor, LPMONITORINFO info) {
  // The caller must set cbSize first: it tells whether there is room for the device name.
  if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEX))) return FALSE;
  std::vector<MonitorView> v = Current();
  // Checked against the current list, so a handle beyond its end fails.
  int i = IndexOf(monitor, v.size());
  if (i < 0) return FALSE;
  info->rcMonitor = v[i].rect;
  info->rcWork = v[i].work;
  info->dwFlags = i == PrimaryIndex(v) ? MONITORINFOF_PRIMARY : 0;
  if (info->cbSize == sizeof(MONITORINFOEX)) {
    auto* ex = reinterpret_cast<LPMONITORINFOEX>(info);
    snprintf(ex->szDevice, CCHDEVICENAME, "%s", v[i].name.c_str());
  }
  return TRUE;
}
