// Screen information DCs and GetDeviceCaps.
#include "Printing.h"

#include <gdi/GdiApi.h>
#include <gdi/SurfaceDC.h>

#include <strings.h>

using namespace gdi;

// Only the driver name "DISPLAY", in either case, gives a screen DC; it takes the screen's size at
// creation and ignores `device`, `devmode` and `info`. Every other driver value, null included,
// needs a device name, and without one the result is null.
static HDC CreateDcFor(LPCSTR driver, LPCSTR device, const DEVMODE* devmode, bool info) {
  if (driver && strcasecmp(driver, "DISPLAY") == 0) {
    auto dc = std::make_unique<DcObject>();
    dc->dcKind = DcKind::Info;
    SIZE s = ScreenSize();
    dc->width = s.cx;
    dc->height = s.cy;
    return NewDc(std::move(dc));
  }
  if (!device || !*device) return nullptr;
  return CreatePrinterDC(device, devmode, info);
}

HDC CreateDC(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODE* devmode) {
  return CreateDcFor(driver, device, devmode, false);
}

HDC CreateIC(LPCSTR driver, LPCSTR device, LPCSTR, const DEVMODE* devmode) {
  return CreateDcFor(driver, device, devmode, true);
}

int GetDeviceCaps(HDC hdc, int index) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return 0;
  // Surface, memory and info DCs all fall through to the screen's answers, so HORZRES on a memory
  // DC is the screen's width and not that of its bitmap.
  if (dc->dcKind == DcKind::Printer) return PrinterDeviceCaps(*dc, index);
  SIZE s = ScreenSize();
  switch (index) {
    case TECHNOLOGY:
      return DT_RASDISPLAY;
    case HORZRES:
      return s.cx;
    case VERTRES:
      return s.cy;
    case HORZSIZE:
      // Pixels to millimetres at 25.4 mm per inch, kept in integers: 1920 pixels at 96 dpi give
      // 1920 * 254 / 960 = 508.
      return static_cast<int>(s.cx * 254 / (dc->dpiX * 10));
    case VERTSIZE:
      return static_cast<int>(s.cy * 254 / (dc->dpiY * 10));
    case LOGPIXELSX:
      return dc->dpiX;
    case LOGPIXELSY:
      return dc->dpiY;
    case BITSPIXEL:
      return 32;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return -1;
    case ASPECTX:
    case ASPECTY:
      return 36;
    case ASPECTXY:
      // The diagonal of the 36 x 36 pixel aspect: 36 * sqrt(2) is about 50.9.
      return 51;
    case RASTERCAPS:
      return RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB | RC_DI_BITMAP;
    default:
      return 0;
  }
}
