// CMonitor and CMonitors on the window layer's monitors.
#include <display/Monitors.h>

#include <gdi/GdiApi.h>
#include <ui/CWnd.h>
#include <ui/Monitors.h>
#include <ui/WindowApi.h>

#include <algorithm>

namespace {

// When the handle is null or GetMonitorInfo fails, the result is all zeros, cbSize included.
// Callers then see empty rectangles, an empty device name and no primary flag; the zero cbSize is
// how CreateDCA recognises the failure.
MONITORINFOEX Info(HMONITOR monitor) {
  MONITORINFOEX info{};
  // GetMonitorInfo tells the extended structure from the plain one by this size, so without it
  // szDevice would not be filled.
  info.cbSize = sizeof(MONITORINFOEX);
  if (!monitor || !GetMonitorInfo(monitor, reinterpret_cast<LPMONITORINFO>(&info))) {
    MONITORINFOEX empty{};
    return empty;
  }
  return info;
}

RECT Area(HMONITOR monitor, BOOL useWorkArea) {
  MONITORINFOEX info = Info(monitor);
  return useWorkArea ? info.rcWork : info.rcMonitor;
}

CMonitor Wrap(HMONITOR handle) {
  CMonitor monitor;
  monitor.Attach(handle);
  return monitor;
}

}  // namespace

void CMonitor::GetMonitorRect(LPRECT rect) const {
  if (rect) *rect = Area(m_hMonitor, FALSE);
}

void CMonitor::GetWorkAreaRect(LPRECT rect) const {
  if (rect) *rect = Area(m_hMonitor, TRUE);
}

void CMonitor::GetName(CString& name) const { name = Info(m_hMonitor).szDevice; }

// The caller owns the returned DC and releases it with DeleteDC, as GetBitsPerPixel does.
HDC CMonitor::CreateDCA() const {
  MONITORINFOEX info = Info(m_hMonitor);
  if (!info.cbSize) return nullptr;
  HDC dc = ::CreateDC(info.szDevice, info.szDevice, nullptr, nullptr);
  // The screens of this desktop are all one display.
  if (!dc) dc = ::CreateDC("DISPLAY", info.szDevice, nullptr, nullptr);
  // Lets callers draw in desktop coordinates: for a monitor whose left edge is at 1920, logical x
  // 1920 lands on device x 0.
  if (dc) ::SetViewportOrgEx(dc, -info.rcMonitor.left, -info.rcMonitor.top, nullptr);
  return dc;
}

int CMonitor::GetBitsPerPixel() const {
  HDC dc = CreateDCA();
  if (!dc) return 0;
  int bits = ::GetDeviceCaps(dc, PLANES) * ::GetDeviceCaps(dc, BITSPIXEL);
  ::DeleteDC(dc);
  return bits;
}

BOOL CMonitor::IsOnMonitor(POINT pt) const {
  RECT r = Area(m_hMonitor, FALSE);
  return ::PtInRect(&r, pt);
}

BOOL CMonitor::IsOnMonitor(const CWnd* wnd) const {
  if (!wnd || !wnd->GetSafeHwnd()) return FALSE;
  RECT r;
  wnd->GetWindowRect(&r);
  return IsOnMonitor(&r);
}

// A partial overlap is enough, so a rectangle spanning two monitors is on both. Rectangles that
// merely share an edge do not intersect, nor does an empty one.
BOOL CMonitor::IsOnMonitor(LPRECT rect) const {
  if (!rect) return FALSE;
  RECT monitor = Area(m_hMonitor, FALSE), cut;
  return ::IntersectRect(&cut, &monitor, rect);
}

// The size is kept: in an area from 0 to 1920 a width of 800 gives left 560 and right 1360. A
// rectangle larger than the area sticks out on both sides.
void CMonitor::CenterRectToMonitor(LPRECT rect, BOOL useWorkArea) const {
  if (!rect) return;
  RECT area = Area(m_hMonitor, useWorkArea);
  int w = rect->right - rect->left, h = rect->bottom - rect->top;
  rect->left = area.left + ((area.right - area.left) - w) / 2;
  rect->top = area.top + ((area.bottom - area.top) - h) / 2;
  rect->right = rect->left + w;
  rect->bottom = rect->top + h;
}

void CMonitor::CenterWindowToMonitor(CWnd* wnd, BOOL useWorkArea) const {
  if (!wnd || !wnd->GetSafeHwnd()) return;
  RECT r;
  wnd->GetWindowRect(&r);
  CenterRectToMonitor(&r, useWorkArea);
  wnd->SetWindowPos(nullptr, r.left, r.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Moves the rectangle without shrinking it: in an area from 0 to 1000, 900..1200 becomes
// 700..1000. The max is applied last, so a rectangle wider than the area lines up with its left
// edge and runs over at the right.
void CMonitor::ClipRectToMonitor(LPRECT rect, BOOL useWorkArea) const {
  if (!rect) return;
  RECT area = Area(m_hMonitor, useWorkArea);
  int w = rect->right - rect->left, h = rect->bottom - rect->top;
  rect->left = std::max(area.left, std::min(rect->left, area.right - w));
  rect->top = std::max(area.top, std::min(rect->top, area.bottom - h));
  rect->right = rect->left + w;
  rect->bottom = rect->top + h;
}

BOOL CMonitor::IsPrimaryMonitor() const {
  return (Info(m_hMonitor).dwFlags & MONITORINFOF_PRIMARY) ? TRUE : FALSE;
}

BOOL CMonitor::IsMonitor() const { return CMonitors::IsMonitor(m_hMonitor); }

CMonitors::CMonitors() {
  // The array starts empty with the monitor count as its growth step, because the callback
  // appends. The enumeration completes before it returns, so the list is a snapshot taken at
  // construction.
  m_monitors.SetSize(0, GetMonitorCount());
  ::EnumDisplayMonitors(nullptr, nullptr, &AddMonitorsCallBack, reinterpret_cast<LPARAM>(&m_monitors));
}

// CObArray holds plain pointers and does not delete them; the entries come from new in
// AddMonitorsCallBack.
CMonitors::~CMonitors() {
  for (int i = 0; i < m_monitors.GetSize(); ++i) delete m_monitors[i];
}

// Hands out a copy, separate from the entry this list deletes; an index out of range gives a
// default CMonitor.
CMonitor CMonitors::GetMonitor(int index) const {
  if (index < 0 || index >= m_monitors.GetSize()) return CMonitor();
  return *static_cast<CMonitor*>(m_monitors[index]);
}

BOOL CALLBACK CMonitors::AddMonitorsCallBack(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto* list = reinterpret_cast<CObArray*>(data);
  auto* entry = new CMonitor;
  entry->Attach(monitor);
  list->Add(entry);
  return TRUE;
}

struct MonitorSearch {
  HMONITOR wanted;
  BOOL found;
};

BOOL CALLBACK CMonitors::FindMatchingMonitorHandle(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  auto* search = reinterpret_cast<MonitorSearch*>(data);
  if (monitor != search->wanted) return TRUE;
  search->found = TRUE;
  // Stopping early makes EnumDisplayMonitors itself return FALSE, so IsMonitor reads search.found
  // and not the call's result.
  return FALSE;
}

int CMonitors::GetMonitorCount() { return ::GetSystemMetrics(SM_CMONITORS); }

// The primary monitor has its top left corner at desktop point 0,0.
CMonitor CMonitors::GetPrimaryMonitor() {
  return Wrap(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
}

BOOL CMonitors::IsMonitor(HMONITOR monitor) {
  if (!monitor) return FALSE;
  MonitorSearch search{monitor, FALSE};
  ::EnumDisplayMonitors(nullptr, nullptr, &FindMatchingMonitorHandle, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

BOOL CMonitors::AllMonitorsShareDisplayFormat() {
  return ::GetSystemMetrics(SM_SAMEDISPLAYFORMAT) ? TRUE : FALSE;
}

void CMonitors::GetVirtualDesktopRect(LPRECT rect) {
  if (!rect) return;
  // Right and bottom are edges: the origin plus the size, for desktops that do not start at 0.
  rect->left = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
  rect->top = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
  // With two 1920-wide monitors and the primary on the right, left is -1920 and the width 3840, so
  // right is 1920.
  rect->right = rect->left + ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
  rect->bottom = rect->top + ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
}

BOOL CMonitors::IsOnScreen(LPRECT rect) { return ::MonitorFromRect(rect, MONITOR_DEFAULTTONULL) != nullptr; }

BOOL CMonitors::IsOnScreen(POINT pt) { return ::MonitorFromPoint(pt, MONITOR_DEFAULTTONULL) != nullptr; }

BOOL CMonitors::IsOnScreen(const CWnd* wnd) {
  return wnd && wnd->GetSafeHwnd() &&
         ::MonitorFromWindow(wnd->GetSafeHwnd(), MONITOR_DEFAULTTONULL) != nullptr;
}

CMonitor CMonitors::GetNearestMonitor(LPRECT rect) {
  return Wrap(::MonitorFromRect(rect, MONITOR_DEFAULTTONEAREST));
}

CMonitor CMonitors::GetNearestMonitor(POINT pt) {
  return Wrap(::MonitorFromPoint(pt, MONITOR_DEFAULTTONEAREST));
}

CMonitor CMonitors::GetNearestMonitor(const CWnd* wnd) {
  return Wrap(::MonitorFromWindow(wnd ? wnd->GetSafeHwnd() : nullptr, MONITOR_DEFAULTTONEAREST));
}
