// The display monitors: CMonitor holds one by its handle (it does not own it; copies share it),
// CMonitors is the list of all monitors when it was built plus questions about the whole desktop.
// The viewer spreads its views over the monitors and keeps popups and big views on theirs.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/Object.h>
#include <base/WinTypes.h>

class CWnd;

class CMonitor : public CObject {
 public:
  CMonitor() = default;
  CMonitor(const CMonitor& other) : CObject(), m_hMonitor(other.m_hMonitor) {}
  CMonitor& operator=(const CMonitor& other) {
    m_hMonitor = other.m_hMonitor;
    return *this;
  }
  ~CMonitor() override = default;

  void Attach(HMONITOR monitor) { m_hMonitor = monitor; }
  HMONITOR Detach() {
    HMONITOR monitor = m_hMonitor;
    m_hMonitor = nullptr;
    return monitor;
  }
  operator HMONITOR() const { return m_hMonitor; }
  BOOL operator==(const CMonitor& other) const { return m_hMonitor == other.m_hMonitor; }
  BOOL operator!=(const CMonitor& other) const { return m_hMonitor != other.m_hMonitor; }

  void GetMonitorRect(LPRECT rect) const;
  // The monitor less the task bar.
  void GetWorkAreaRect(LPRECT rect) const;
  void GetName(CString& name) const;
  // A DC of the monitor whose coordinates are the desktop's; the caller deletes it.
  HDC CreateDCA() const;
  int GetBitsPerPixel() const;

  BOOL IsOnMonitor(POINT pt) const;
  BOOL IsOnMonitor(const CWnd* wnd) const;
  BOOL IsOnMonitor(LPRECT rect) const;

  // Moves the rectangle (or window) to the middle of the monitor or its work area; sizes stay.
  void CenterRectToMonitor(LPRECT rect, BOOL useWorkArea = FALSE) const;
  void CenterWindowToMonitor(CWnd* wnd, BOOL useWorkArea = FALSE) const;
  // Moves the rectangle inside the monitor or its work area, its left and top edges first.
  void ClipRectToMonitor(LPRECT rect, BOOL useWorkArea = FALSE) const;

  BOOL IsPrimaryMonitor() const;
  // Whether the monitor exists now.
  BOOL IsMonitor() const;

 private:
  HMONITOR m_hMonitor = nullptr;
};

class CMonitors : public CObject {
 public:
  CMonitors();
  ~CMonitors() override;
  CMonitors(const CMonitors&) = delete;
  CMonitors& operator=(const CMonitors&) = delete;

  int GetCount() const { return int(m_monitors.GetSize()); }
  // A copy of monitor index (0 to GetCount() - 1).
  CMonitor GetMonitor(int index) const;

  static int GetMonitorCount();
  static CMonitor GetPrimaryMonitor();
  static BOOL IsMonitor(HMONITOR monitor);
  static BOOL AllMonitorsShareDisplayFormat();
  // The rectangle of the whole desktop: left, top, right and bottom edges.
  static void GetVirtualDesktopRect(LPRECT rect);
  static BOOL IsOnScreen(LPRECT rect);
  static BOOL IsOnScreen(POINT pt);
  static BOOL IsOnScreen(const CWnd* wnd);
  static CMonitor GetNearestMonitor(LPRECT rect);
  static CMonitor GetNearestMonitor(POINT pt);
  static CMonitor GetNearestMonitor(const CWnd* wnd);

 private:
  static BOOL CALLBACK AddMonitorsCallBack(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM data);
  static BOOL CALLBACK FindMatchingMonitorHandle(HMONITOR monitor, HDC dc, LPRECT rect, LPARAM data);

  CObArray m_monitors;
};
