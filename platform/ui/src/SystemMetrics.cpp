// System metrics and parameters with the values of a default Windows desktop at 96 dpi; the
// screen and its work area are the display's where windows show on one.
#include <ui/Display.h>
#include <ui/Monitors.h>
#include <ui/SystemMetrics.h>
#include <ui/WindowApi.h>

#include <gdi/SurfaceDC.h>

#include <atomic>
#include <cstring>

namespace {
// Atomic because GetSystemMetrics reads them without a lock.
std::atomic<int> g_screenW{1920};
std::atomic<int> g_screenH{1080};

LOGFONT UiFont(bool bold) {
  LOGFONT lf{};
  // A negative height asks for the character height in pixels without internal leading; 12 pixels
  // at 96 dpi are 9 points (9 * 96 / 72).
  lf.lfHeight = -12;
  lf.lfWeight = bold ? 700 : 400;
  lf.lfCharSet = 134;  // GB2312_CHARSET: the desktop is a Chinese one
  strcpy(lf.lfFaceName, "宋体");
  return lf;
}
}  // namespace

void ui::SetScreenSize(int width, int height) {
  // A size that is not positive is ignored and the former one stays in force.
  if (width <= 0 || height <= 0) return;
  g_screenW = width;
  g_screenH = height;
  // The gdi layer is told as well, so that both layers work with the same screen size.
  gdi::SetScreenSize(SIZE{width, height});
}

// The primary monitor's work area: the screen less the desktop's panels.
RECT PrimaryWorkArea() {
  MONITORINFO info{};
  // GetMonitorInfo expects cbSize to be filled in before the call.
  info.cbSize = sizeof info;
  if (GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info)) return info.rcWork;
  // Without monitor information the whole screen counts as work area.
  return RECT{0, 0, g_screenW, g_screenH};
}

int GetSystemMetrics(int index) {
  // This pass returns nothing. It has to run before the second switch, which reads the screen size
  // and the work area.
  switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CYFULLSCREEN:
    case SM_CXMAXIMIZED:
    case SM_CYMAXIMIZED:
      // A program may ask before it shows a window: the display (when one is wanted) answers.
      ui::display::IsX11();
      break;
  }
  switch (index) {
    case SM_CXSCREEN:
      return g_screenW;
    case SM_CYSCREEN:
      return g_screenH;
    case SM_CXFULLSCREEN:
    case SM_CXMAXIMIZED: {
      const RECT work = PrimaryWorkArea();
      return work.right - work.left;
    }
    case SM_CYMAXIMIZED: {
      const RECT work = PrimaryWorkArea();
      return work.bottom - work.top;
    }
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CYVIRTUALSCREEN: {
      // UnionRect ignores empty rectangles, so the empty start value does not pull the origin into
      // the result. Monitors spanning x from 0 to 1920 and from -1280 to 0 give a left edge of
      // -1280 and a width of 3200.
      RECT all{0, 0, 0, 0};
      for (const RECT& r : ui::MonitorRects()) UnionRect(&all, &all, &r);
      if (index == SM_XVIRTUALSCREEN) return all.left;
      if (index == SM_YVIRTUALSCREEN) return all.top;
      return index == SM_CXVIRTUALSCREEN ? all.right - all.left : all.bottom - all.top;
    }
    case SM_CMONITORS:
      return (int)ui::MonitorRects().size();
    case SM_SAMEDISPLAYFORMAT:
      return 1;
    case SM_CYFULLSCREEN: {
      const RECT work = PrimaryWorkArea();
      // The client height of a maximized window: the work area less the caption height reported
      // for SM_CYCAPTION. A work area 1040 high gives 1017.
      return work.bottom - work.top - 23;
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB:
      return 17;
    case SM_CYCAPTION:
      return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return 4;
    case SM_CXEDGE:
    case SM_CYEDGE:
      return 2;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CYMENU:
      return 20;
    case SM_CXSIZE:
    case SM_CYSIZE:
      return 18;
    case SM_CXMIN:
      return 112;
    case SM_CYMIN:
      return 27;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
      return 4;
    case SM_MOUSEWHEELPRESENT:
      return 1;
  }
  // An index without a case yields 0, which a caller cannot tell from a metric that is really 0.
  return 0;
}

BOOL SystemParametersInfo(UINT action, UINT param, PVOID data, UINT) {
  // Each action handled below writes its answer through data, so null is refused up front.
  if (!data) return FALSE;
  switch (action) {
    case SPI_GETWORKAREA:
      // Called for its effect before the work area is read, as in GetSystemMetrics.
      ui::display::IsX11();
      *(RECT*)data = PrimaryWorkArea();
      return TRUE;
    case SPI_GETWHEELSCROLLLINES:
      *(UINT*)data = 3;
      return TRUE;
    case SPI_GETKEYBOARDDELAY:
      *(int*)data = 1;
      return TRUE;
    case SPI_GETKEYBOARDSPEED:
      *(int*)data = 31;
      return TRUE;
    case SPI_GETNONCLIENTMETRICS: {
      auto* m = (NONCLIENTMETRICS*)data;
      // A nonzero param takes precedence over the size in the structure. The whole structure is
      // overwritten below, so a smaller size is refused and a larger one is accepted but filled
      // only up to sizeof(NONCLIENTMETRICS).
      UINT size = param ? param : m->cbSize;
      if (size < sizeof(NONCLIENTMETRICS)) return FALSE;
      NONCLIENTMETRICS out{};
      out.cbSize = sizeof out;
      out.iBorderWidth = 1;
      out.iScrollWidth = out.iScrollHeight = 17;
      out.iCaptionWidth = out.iCaptionHeight = 22;
      out.lfCaptionFont = UiFont(true);
      out.iSmCaptionWidth = out.iSmCaptionHeight = 17;
      out.lfSmCaptionFont = UiFont(true);
      out.iMenuWidth = out.iMenuHeight = 19;
      out.lfMenuFont = out.lfStatusFont = out.lfMessageFont = UiFont(false);
      *m = out;
      return TRUE;
    }
  }
  return FALSE;
}
