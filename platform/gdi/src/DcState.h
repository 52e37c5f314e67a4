// The device context object: where it draws, its attributes and its saved states.
#pragma once

#include "Objects.h"
#include "PrintJob.h"

#include <gdi/Printer.h>

#include <functional>
#include <memory>

namespace gdi {

class Surface;
struct PrintJob;

enum class DcKind { Surface, Memory, Printer, Info };

using RegionPtr = std::shared_ptr<cairo_region_t>;
RegionPtr MakeRegion(cairo_region_t* r);  // takes ownership

// What SaveDC keeps.
struct DcAttrs {
  uint32_t pen = 0, brush = 0, font = 0, bitmap = 0;
  COLORREF textColor = 0, bkColor = 0xFFFFFF, dcBrushColor = 0xFFFFFF, dcPenColor = 0;
  int bkMode = OPAQUE, rop2 = R2_COPYPEN, stretchMode = BLACKONWHITE, polyFillMode = ALTERNATE;
  UINT textAlign = 0;
  int charExtra = 0;
  int mapMode = MM_TEXT, graphicsMode = GM_COMPATIBLE;
  POINT windowOrg{0, 0}, viewportOrg{0, 0}, brushOrg{0, 0}, current{0, 0};
  SIZE windowExt{1, 1}, viewportExt{1, 1};
  XFORM world{1, 0, 0, 1, 0, 0};
  RegionPtr clip;  // device units; null: no clip region
};

struct DcObject : Object {
  DcObject() : Object(Kind::Dc) {}
  ~DcObject() override;
  DcKind dcKind = DcKind::Memory;
  Surface* surface = nullptr;  // surface DCs
  POINT origin{0, 0};          // device (0,0) in the surface
  RECT surfaceClip{0, 0, 0, 0};
  int dpiX = 96, dpiY = 96;
  int width = 0, height = 0;   // device size for printers and info DCs
  uint32_t defaultBitmap = 0;  // memory DCs: the 1 x 1 bitmap selected at creation
  // Printer DCs: the printer, the paper in device pixels (origin holds the unprintable offset).
  std::unique_ptr<PrintJob> job;
  PrinterConfig printer;
  int physWidth = 0, physHeight = 0;
  int paperWidth = 0, paperLength = 0;  // tenths of a millimetre, as oriented
  DEVMODE devmode{};                    // the settings the DC was made with (copies, orientation)
  bool infoOnly = false;
  DcAttrs a;
  std::vector<DcAttrs> saved;
};

DcObject* FindDc(const void* h);
// Registers a new DC with the default pen, brush and font selected.
HDC NewDc(std::unique_ptr<DcObject> dc);

// The pixels a DC draws on at this moment.
struct Target {
  cairo_surface_t* surface = nullptr;
  cairo_matrix_t base;             // device -> surface
  cairo_region_t* clip = nullptr;  // visible device pixels in surface pixels (owned)
  int ox = 0, oy = 0;              // device -> surface offset when pixel-addressable
  bool pixels = false;             // an image surface addressable pixel by pixel
  BitmapObject* dib = nullptr;
  bool dibPart = false;  // only dibArea (surface pixels) was pulled and is written back
  cairo_rectangle_int_t dibArea{0, 0, 0, 0};
  Target() { cairo_matrix_init_identity(&base); }
  ~Target();
  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;
  bool Ok() const { return surface != nullptr; }
};

// Acquires the DC's target (pulling DIB bits); the destructor pushes DIB bits back. A drawing
// that knows it stays inside `area` (device pixels) passes it: on a DIB section only those bits
// are copied each way, and the clip keeps the drawing inside them.
// With `overwrite` the drawing sets every pixel of `area` (it fills it with an opaque colour), so
// a DIB section's bits need not be copied in first when no clip region could spare some of them.
void AcquireTarget(DcObject& dc, Target& t, const RECT* area = nullptr, bool overwrite = false);
// True when the DC draws on a DIB section, whose bits are copied for every drawing.
bool DrawsOnDib(DcObject& dc);
// A cairo context on the target in device units with the clip applied; caller destroys it.
cairo_t* CreateDeviceCairo(const Target& t);

// The device pixels a DC may draw on (its area and clip region), in device units; caller destroys.
cairo_region_t* VisibleRegion(const DcObject& dc);

// Coordinate mapping.
cairo_matrix_t LogicalToDevice(const DcAttrs& a);
bool IsAxisAligned(const DcAttrs& a);  // no rotation or shear
POINT ToDevice(const DcAttrs& a, int x, int y);
RECT ToDeviceRect(const DcAttrs& a, const RECT& r);  // normalized
double DeviceScaleX(const DcAttrs& a);
double DeviceScaleY(const DcAttrs& a);

// Selected objects with the stock fallback when a handle went away.
PenObject* CurrentPen(DcObject& dc);
BrushObject* CurrentBrush(DcObject& dc);
FontObject* CurrentFont(DcObject& dc);

}  // namespace gdi
