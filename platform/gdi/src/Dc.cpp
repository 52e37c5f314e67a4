// Device contexts: creation, targets, attributes, saved states and object selection.
#include "DcState.h"
#include "PrintJob.h"
#include "TempMap.h"

#include <gdi/GdiApi.h>
#include <gdi/Printer.h>
#include <gdi/Surface.h>

#include <cmath>

namespace gdi {

// Takes over the caller's reference to r; the deleter releases it, so the caller must not destroy
// r itself.
RegionPtr MakeRegion(cairo_region_t* r) { return RegionPtr(r, cairo_region_destroy); }

// Releases the bitmaps named by the current and the saved attributes, so that SelectObject accepts
// them in another DC, then frees the 1x1 bitmap that CreateCompatibleDC made for this one.
DcObject::~DcObject() {
  if (BitmapObject* b = FindBitmap(HandleOf<HBITMAP>(a.bitmap))) b->selectedIn = 0;
  for (const DcAttrs& s : saved)
    if (BitmapObject* b = FindBitmap(HandleOf<HBITMAP>(s.bitmap))) b->selectedIn = 0;
  if (defaultBitmap) HandleTable::Take(defaultBitmap);
}

// cairo_surface_destroy ignores null, so a job that holds only one of the two surfaces needs no
// test.
PrintJob::~PrintJob() {
  cairo_surface_destroy(pageSurface);
  cairo_surface_destroy(pdfSurface);
}

DcObject* FindDc(const void* h) { return Lookup<DcObject>(h, Kind::Dc); }

// Ends the drawing that AcquireTarget began: a DIB gets its pixels back, limited to dibArea when
// only a part was taken. Pixel surfaces are marked dirty because their memory may have been
// written without cairo knowing.
Target::~Target() {
  if (dib) dib->PushDib(dibPart ? &dibArea : nullptr);
  if (surface && pixels) cairo_surface_mark_dirty(surface);
  if (clip) cairo_region_destroy(clip);
}

// True when drawing on this DC goes through the PullDib and PushDib copies, which takes a memory
// DC whose bitmap has both a surface and a DIB.
bool DrawsOnDib(DcObject& dc) {
  if (dc.dcKind != DcKind::Memory) return false;
  BitmapObject* b = FindBitmap(HandleOf<HBITMAP>(dc.a.bitmap));
  return b && b->surface && b->dib;
}

// Fills t with the surface, the base matrix and the clip to draw with. When there is nothing to
// draw on (a dead surface, no bitmap, no open page, an information DC) it returns before setting
// t.surface, so callers must test that. area is in device pixels and limits the DIB copy;
// overwrite is the caller's promise to paint all of it.
void AcquireTarget(DcObject& dc, Target& t, const RECT* area, bool overwrite) {
  cairo_rectangle_int_t bounds{0, 0, 0, 0};
  switch (dc.dcKind) {
    case DcKind::Surface: {
      if (!Surface::IsAlive(dc.surface) || !dc.surface->CairoSurface()) return;
      t.surface = dc.surface->CairoSurface();
      t.ox = dc.origin.x;
      t.oy = dc.origin.y;
      cairo_rectangle_int_t all{0, 0, dc.surface->Width(), dc.surface->Height()};
      const RECT& c = dc.surfaceClip;
      cairo_rectangle_int_t clip{c.left, c.top, c.right - c.left, c.bottom - c.top};
      // An inverted clip rectangle counts as empty, since a cairo rectangle must not have a
      // negative size.
      if (clip.width < 0) clip.width = 0;
      if (clip.height < 0) clip.height = 0;
      t.clip = cairo_region_create_rectangle(&all);
      cairo_region_intersect_rectangle(t.clip, &clip);
      t.pixels = true;
      break;
    }
    case DcKind::Memory: {
      BitmapObject* b = FindBitmap(HandleOf<HBITMAP>(dc.a.bitmap));
      if (!b || !b->surface) return;
      bounds = {0, 0, b->width, b->height};
      t.clip = cairo_region_create_rectangle(&bounds);
      if (b->dib) {
        // Copying the whole bitmap for every small drawing made a page of text cost its area
        // once per character.
        if (area) {
          const cairo_rectangle_int_t part{area->left, area->top, area->right - area->left,
                                           area->bottom - area->top};
          cairo_region_intersect_rectangle(t.clip, &part);
          // The extents are taken after the intersection, so the part copied stays within the
          // bitmap even if area reaches past its edges.
          cairo_region_get_extents(t.clip, &t.dibArea);
          t.dibPart = true;
        }
        // The old pixels may be skipped only if each pixel of the part gets painted. With a clip
        // some stay unpainted, and the push at the end would write stale surface contents over
        // them in the DIB.
        if (!(overwrite && t.dibPart && !dc.a.clip)) b->PullDib(t.dibPart ? &t.dibArea : nullptr);
        t.dib = b;
      }
      t.surface = b->surface;
      t.pixels = true;
      break;
    }
    case DcKind::Printer: {
      if (!dc.job || !dc.job->inPage) return;
      if (dc.job->pdf) {
        // Device pixels of the printer onto the PDF page in points, from the printable corner.
        t.surface = dc.job->pdfSurface;
        // The translation is added after the scale and so acts first, in printer pixels. At 600
        // dpi with an origin of 100, pixel 500 lands at (500 + 100) * 72 / 600 = 72 points.
        cairo_matrix_init_scale(&t.base, 72.0 / dc.dpiX, 72.0 / dc.dpiY);
        cairo_matrix_translate(&t.base, dc.origin.x, dc.origin.y);
        bounds = {0, 0, dc.width, dc.height};
      } else {
        t.surface = dc.job->pageSurface;
        t.pixels = true;
        t.ox = dc.origin.x;
        t.oy = dc.origin.y;
        bounds = {t.ox, t.oy, dc.width, dc.height};
      }
      t.clip = cairo_region_create_rectangle(&bounds);
      break;
    }
    case DcKind::Info:
      return;
  }
  // For PDF pages ox and oy are not set here, as the origin is already part of the base matrix.
  cairo_matrix_translate(&t.base, t.ox, t.oy);
  // The DC's clip is in device coordinates while t.clip includes the target's offset. A copy is
  // moved, so the region held by the DC stays as it was.
  if (dc.a.clip) {
    cairo_region_t* c = cairo_region_copy(dc.a.clip.get());
    cairo_region_translate(c, t.ox, t.oy);
    cairo_region_intersect(t.clip, c);
    cairo_region_destroy(c);
  }
  // Cairo must finish its pending drawing before anything touches the pixels directly; the
  // destructor's mark_dirty is the other half of this pair.
  if (t.surface) cairo_surface_flush(t.surface);
}

// Returns a new context that the caller must destroy. User space is in device units, so the
// logical mapping still has to be applied by the caller.
cairo_t* CreateDeviceCairo(const Target& t) {
  cairo_t* cr = cairo_create(t.surface);
  // The clip is kept in surface pixels for pixel targets and in device units for documents.
  if (!t.pixels) cairo_set_matrix(cr, &t.base);
  int n = cairo_region_num_rectangles(t.clip);
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(t.clip, i, &r);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  }
  // An empty region adds no rectangles, and clipping to the empty path then suppresses all
  // drawing, as it should.
  cairo_clip(cr);
  cairo_set_matrix(cr, &t.base);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  return cr;
}

// ---- mapping ----

cairo_matrix_t LogicalToDevice(const DcAttrs& a) {
  // A zero window extent is replaced by 1 to avoid dividing by zero.
  double sx = static_cast<double>(a.viewportExt.cx) / (a.windowExt.cx ? a.windowExt.cx : 1);
  double sy = static_cast<double>(a.viewportExt.cy) / (a.windowExt.cy ? a.windowExt.cy : 1);
  cairo_matrix_t page;
  // Computes (logical - windowOrg) * scale + viewportOrg for each axis. With a scale of 2, a
  // window origin of 10 and a viewport origin of 5, logical 12 becomes 24 + 5 - 20 = 9.
  cairo_matrix_init(&page, sx, 0, 0, sy, a.viewportOrg.x - a.windowOrg.x * sx,
                    a.viewportOrg.y - a.windowOrg.y * sy);
  // The world transform counts only in advanced mode and runs before the page mapping, since
  // cairo_matrix_multiply applies its first operand first.
  if (a.graphicsMode != GM_ADVANCED) return page;
  const XFORM& w = a.world;
  cairo_matrix_t world;
  cairo_matrix_init(&world, w.eM11, w.eM12, w.eM21, w.eM22, w.eDx, w.eDy);
  cairo_matrix_t full;
  cairo_matrix_multiply(&full, &world, &page);
  return full;
}

// True when logical rectangles stay upright rectangles on the device. Outside advanced mode the
// world transform is not used, so it is not looked at; a quarter turn gives false.
bool IsAxisAligned(const DcAttrs& a) {
  return a.graphicsMode != GM_ADVANCED || (a.world.eM12 == 0 && a.world.eM21 == 0);
}

// Halves go up whatever the sign: 2.5 becomes 3 and -2.5 becomes -2. A plain cast would round
// towards zero and make the cells around the origin uneven.
static LONG RoundToLong(double v) { return static_cast<LONG>(std::floor(v + 0.5)); }

POINT ToDevice(const DcAttrs& a, int x, int y) {
  cairo_matrix_t m = LogicalToDevice(a);
  double dx = x, dy = y;
  cairo_matrix_transform_point(&m, &dx, &dy);
  return POINT{RoundToLong(dx), RoundToLong(dy)};
}

// Sorts the corners because a negative scale swaps them. Only two opposite corners are mapped, so
// the result covers the whole shape just when IsAxisAligned holds.
RECT ToDeviceRect(const DcAttrs& a, const RECT& r) {
  POINT p1 = ToDevice(a, r.left, r.top), p2 = ToDevice(a, r.right, r.bottom);
  RECT d{std::min(p1.x, p2.x), std::min(p1.y, p2.y), std::max(p1.x, p2.x), std::max(p1.y, p2.y)};
  return d;
}

// Length in device pixels of one logical unit along x. Taking the length of the mapped unit vector
// keeps it right under rotation and never negative.
double DeviceScaleX(const DcAttrs& a) {
  cairo_matrix_t m = LogicalToDevice(a);
  return std::hypot(m.xx, m.yx);
}
double DeviceScaleY(const DcAttrs& a) {
  cairo_matrix_t m = LogicalToDevice(a);
  return std::hypot(m.xy, m.yy);
}

// ---- selected objects ----

PenObject* CurrentPen(DcObject& dc) {
  PenObject* p = FindPen(HandleOf<HPEN>(dc.a.pen));
  return p ? p : FindPen(GetStockObject(BLACK_PEN));
}
BrushObject* CurrentBrush(DcObject& dc) {
  BrushObject* b = FindBrush(HandleOf<HBRUSH>(dc.a.brush));
  return b ? b : FindBrush(GetStockObject(WHITE_BRUSH));
}
FontObject* CurrentFont(DcObject& dc) {
  FontObject* f = FindFont(HandleOf<HFONT>(dc.a.font));
  return f ? f : FindFont(GetStockObject(SYSTEM_FONT));
}

static void InitAttrs(DcObject& dc) {
  dc.a.pen = IdOf(GetStockObject(BLACK_PEN));
  dc.a.brush = IdOf(GetStockObject(WHITE_BRUSH));
  dc.a.font = IdOf(GetStockObject(SYSTEM_FONT));
}

// Takes ownership of the DC, selects the default pen, brush and font, and registers it. The kind,
// resolution and bitmap must be set by the caller beforehand.
HDC NewDc(std::unique_ptr<DcObject> dc) {
  InitAttrs(*dc);
  return HandleOf<HDC>(HandleTable::Add(std::move(dc)));
}

}  // namespace gdi

using namespace gdi;

HDC CreateCompatibleDC(HDC hdc) {
  auto dc = std::make_unique<DcObject>();
  dc->dcKind = DcKind::Memory;
  // A null or unknown reference DC is no error: the new DC then keeps its initial resolution.
  if (DcObject* ref = FindDc(hdc)) {
    dc->dpiX = ref->dpiX;
    dc->dpiY = ref->dpiY;
  }
  // A memory DC needs a bitmap from the start. This one belongs to the DC, whose destructor
  // removes it from the handle table.
  HBITMAP one = CreateBitmap(1, 1, 1, 32, nullptr);
  dc->defaultBitmap = IdOf(one);
  dc->a.bitmap = dc->defaultBitmap;
  HDC h = NewDc(std::move(dc));
  // The bitmap can be marked only now, because the DC has no handle until NewDc has registered it.
  if (BitmapObject* b = FindBitmap(one)) b->selectedIn = IdOf(h);
  return h;
}

BOOL DeleteDC(HDC hdc) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return FALSE;
  if (dc->job) AbortDoc(hdc);  // a document left open is not printed
  // This call and AbortDoc take the handle, so both come before Take removes it from the table.
  // The object itself dies when gone leaves scope.
  gdi::RetireTemporaryDC(hdc);
  std::unique_ptr<Object> gone = HandleTable::Take(IdOf(hdc));
  return TRUE;
}

// Returns the new depth of the stack, which is the level that RestoreDC accepts to come back to
// this state; 0 means failure.
int SaveDC(HDC hdc) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return 0;
  dc->saved.push_back(dc->a);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC hdc, int level) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return FALSE;
  int n = static_cast<int>(dc->saved.size());
  // A negative level counts back from the latest save: with 3 saved, -1 gives 3 and -3 gives 1.
  // Level 0 is refused below.
  int target = level < 0 ? n + level + 1 : level;
  if (target < 1 || target > n) return FALSE;
  uint32_t oldBitmap = dc->a.bitmap;
  dc->a = dc->saved[target - 1];
  // The restored state and those saved after it are dropped, so each can be restored once.
  dc->saved.resize(target - 1);
  // Saved attributes may name another bitmap, so the selectedIn marks have to follow the change.
  if (oldBitmap != dc->a.bitmap) {
    if (BitmapObject* b = FindBitmap(HandleOf<HBITMAP>(oldBitmap))) b->selectedIn = 0;
    if (BitmapObject* b = FindBitmap(HandleOf<HBITMAP>(dc->a.bitmap))) b->selectedIn = IdOf(hdc);
  }
  return TRUE;
}

// Replaces the selected object of the same kind and returns the previous handle, which callers
// keep to select it back. Null means that nothing was changed, except for regions, which return a
// code.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj) {
  DcObject* dc = FindDc(hdc);
  Object* o = HandleTable::Find(IdOf(obj));
  if (!dc || !o) return nullptr;
  uint32_t id = IdOf(obj), old = 0;
  switch (o->kind) {
    case Kind::Pen:
      old = dc->a.pen;
      dc->a.pen = id;
      break;
    case Kind::Brush:
      old = dc->a.brush;
      dc->a.brush = id;
      break;
    case Kind::Font:
      old = dc->a.font;
      dc->a.font = id;
      break;
    case Kind::Bitmap: {
      auto* b = static_cast<BitmapObject*>(o);
      if (dc->dcKind != DcKind::Memory) return nullptr;
      if (b->selectedIn && b->selectedIn != IdOf(hdc)) return nullptr;  // one DC at a time
      old = dc->a.bitmap;
      // The old bitmap is cleared before the new one is marked, so reselecting the bitmap already
      // in this DC leaves it marked.
      if (BitmapObject* ob = FindBitmap(HandleOf<HBITMAP>(old))) ob->selectedIn = 0;
      b->selectedIn = IdOf(hdc);
      dc->a.bitmap = id;
      break;
    }
    case Kind::Region:
      // Regions have no previous object to return: the result is the region type from
      // SelectClipRgn, cast to a handle.
      return reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(SelectClipRgn(hdc, static_cast<HRGN>(obj))));
    default:
      return nullptr;
  }
  return HandleOf<HGDIOBJ>(old);
}

// Returns the stored handle without looking it up, so unlike CurrentPen it has no stock fallback
// for a deleted object.
HGDIOBJ GetCurrentObject(HDC hdc, UINT type) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN:
      return HandleOf<HGDIOBJ>(dc->a.pen);
    case OBJ_BRUSH:
      return HandleOf<HGDIOBJ>(dc->a.brush);
    case OBJ_FONT:
      return HandleOf<HGDIOBJ>(dc->a.font);
    case OBJ_BITMAP:
      return HandleOf<HGDIOBJ>(dc->a.bitmap);
    default:
      return nullptr;
  }
}

DWORD GetObjectType(HGDIOBJ obj) {
  Object* o = HandleTable::Find(IdOf(obj));
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Pen:
      return OBJ_PEN;
    case Kind::Brush:
      return OBJ_BRUSH;
    case Kind::Font:
      return OBJ_FONT;
    case Kind::Bitmap:
      return OBJ_BITMAP;
    case Kind::Region:
      return OBJ_REGION;
    case Kind::Dc:
      return static_cast<DcObject*>(o)->dcKind == DcKind::Memory ? OBJ_MEMDC : OBJ_DC;
    default:
      return 0;
  }
}

// ---- attributes ----

#define DC_OR(ret)            \
  DcObject* dc = FindDc(hdc); \
  if (!dc) return ret

// Stores value and returns the old one, which is what the attribute setters below report to their
// callers.
template <class T>
static T Swap(T& field, T value) {
  T old = field;
  field = value;
  return old;
}

COLORREF SetTextColor(HDC hdc, COLORREF c) {
  DC_OR(CLR_INVALID);
  return Swap(dc->a.textColor, c);
}
COLORREF GetTextColor(HDC hdc) {
  DC_OR(CLR_INVALID);
  return dc->a.textColor;
}
COLORREF SetBkColor(HDC hdc, COLORREF c) {
  DC_OR(CLR_INVALID);
  return Swap(dc->a.bkColor, c);
}
COLORREF GetBkColor(HDC hdc) {
  DC_OR(CLR_INVALID);
  return dc->a.bkColor;
}
int SetBkMode(HDC hdc, int mode) {
  DC_OR(0);
  // Unknown modes leave the DC unchanged. The 0 returned cannot be mistaken for an old mode, as
  // both valid ones are nonzero.
  if (mode != OPAQUE && mode != TRANSPARENT) return 0;
  return Swap(dc->a.bkMode, mode);
}
int GetBkMode(HDC hdc) {
  DC_OR(0);
  return dc->a.bkMode;
}
int SetROP2(HDC hdc, int rop) {
  DC_OR(0);
  if (rop < R2_BLACK || rop > R2_WHITE) return 0;
  return Swap(dc->a.rop2, rop);
}
int GetROP2(HDC hdc) {
  DC_OR(0);
  return dc->a.rop2;
}
UINT SetTextAlign(HDC hdc, UINT align) {
  DC_OR(GDI_ERROR);
  return Swap(dc->a.textAlign, align);
}
UINT GetTextAlign(HDC hdc) {
  DC_OR(GDI_ERROR);
  return dc->a.textAlign;
}
int SetTextCharacterExtra(HDC hdc, int extra) {
  // Zero and negative spacings are valid results, so failure is reported as the smallest int.
  DC_OR(static_cast<int>(0x80000000u));
  return Swap(dc->a.charExtra, extra);
}
int SetStretchBltMode(HDC hdc, int mode) {
  DC_OR(0);
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  return Swap(dc->a.stretchMode, mode);
}
int GetStretchBltMode(HDC hdc) {
  DC_OR(0);
  return dc->a.stretchMode;
}
int SetPolyFillMode(HDC hdc, int mode) {
  DC_OR(0);
  if (mode != ALTERNATE && mode != WINDING) return 0;
  return Swap(dc->a.polyFillMode, mode);
}
int GetPolyFillMode(HDC hdc) {
  DC_OR(0);
  return dc->a.polyFillMode;
}
COLORREF SetDCBrushColor(HDC hdc, COLORREF c) {
  DC_OR(CLR_INVALID);
  return Swap(dc->a.dcBrushColor, c);
}
COLORREF SetDCPenColor(HDC hdc, COLORREF c) {
  DC_OR(CLR_INVALID);
  return Swap(dc->a.dcPenColor, c);
}
BOOL SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  DC_OR(FALSE);
  if (old) *old = dc->a.brushOrg;
  dc->a.brushOrg = POINT{x, y};
  return TRUE;
}

// ---- mapping modes ----

static void FixedExtents(DcObject& dc, int unitsPerInch) {
  dc.a.windowExt = SIZE{unitsPerInch, unitsPerInch};
  dc.a.viewportExt = SIZE{dc.dpiX, -dc.dpiY};
}

// Makes both axes equal in scale by shrinking the viewport extent of the larger one and keeping
// its sign. Window 100x100 with viewport 200x100 has scales 2 and 1, so the viewport becomes
// 100x100. It never enlarges, so set the window extent before the viewport extent: a later window
// change starts from the shrunken viewport.
static void AdjustIsotropic(DcAttrs& a) {
  if (a.mapMode != MM_ISOTROPIC || !a.windowExt.cx || !a.windowExt.cy) return;
  double xs = std::fabs(static_cast<double>(a.viewportExt.cx) / a.windowExt.cx);
  double ys = std::fabs(static_cast<double>(a.viewportExt.cy) / a.windowExt.cy);
  if (xs < ys) {
    LONG v = static_cast<LONG>(std::lround(std::fabs(a.windowExt.cy * xs)));
    a.viewportExt.cy = a.viewportExt.cy < 0 ? -v : v;
  } else if (ys < xs) {
    LONG v = static_cast<LONG>(std::lround(std::fabs(a.windowExt.cx * ys)));
    a.viewportExt.cx = a.viewportExt.cx < 0 ? -v : v;
  }
}

int SetMapMode(HDC hdc, int mode) {
  DC_OR(0);
  int old = dc->a.mapMode;
  switch (mode) {
    case MM_TEXT:
      dc->a.windowExt = SIZE{1, 1};
      dc->a.viewportExt = SIZE{1, 1};
      break;
    case MM_LOMETRIC:
      FixedExtents(*dc, 254);
      break;
    case MM_HIMETRIC:
      FixedExtents(*dc, 2540);
      break;
    case MM_LOENGLISH:
      FixedExtents(*dc, 100);
      break;
    case MM_HIENGLISH:
      FixedExtents(*dc, 1000);
      break;
    case MM_TWIPS:
      FixedExtents(*dc, 1440);
      break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
      break;  // the extents of the previous mode stay
    default:
      // An unknown mode returns before mapMode is set, so the old mapping stays whole.
      return 0;
  }
  // Must come before the adjustment, which acts only if the stored mode is MM_ISOTROPIC.
  dc->a.mapMode = mode;
  AdjustIsotropic(dc->a);
  return old;
}
int GetMapMode(HDC hdc) {
  DC_OR(0);
  return dc->a.mapMode;
}

// Shared by the window and viewport origins, chosen through the member pointer. The old value is
// handed out before the change; with offset set, x and y are added to it.
static BOOL SetPoint(HDC hdc, POINT DcAttrs::*field, int x, int y, LPPOINT old, bool offset) {
  DC_OR(FALSE);
  POINT& p = dc->a.*field;
  if (old) *old = p;
  p = offset ? POINT{p.x + x, p.y + y} : POINT{x, y};
  return TRUE;
}
static BOOL GetPoint(HDC hdc, POINT DcAttrs::*field, LPPOINT out) {
  DC_OR(FALSE);
  if (out) *out = dc->a.*field;
  return TRUE;
}
BOOL SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return SetPoint(hdc, &DcAttrs::windowOrg, x, y, old, false);
}
BOOL OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return SetPoint(hdc, &DcAttrs::windowOrg, x, y, old, true);
}
BOOL GetWindowOrgEx(HDC hdc, LPPOINT p) { return GetPoint(hdc, &DcAttrs::windowOrg, p); }
BOOL SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return SetPoint(hdc, &DcAttrs::viewportOrg, x, y, old, false);
}
BOOL OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT old) {
  return SetPoint(hdc, &DcAttrs::viewportOrg, x, y, old, true);
}
BOOL GetViewportOrgEx(HDC hdc, LPPOINT p) { return GetPoint(hdc, &DcAttrs::viewportOrg, p); }

static bool Scalable(const DcObject& dc) {
  return dc.a.mapMode == MM_ISOTROPIC || dc.a.mapMode == MM_ANISOTROPIC;
}

static BOOL SetExtent(HDC hdc, SIZE DcAttrs::*field, int x, int y, LPSIZE old) {
  DC_OR(FALSE);
  SIZE& s = dc->a.*field;
  // The old extent is reported even if the new one is then ignored or refused.
  if (old) *old = s;
  if (!Scalable(*dc)) return TRUE;  // fixed modes ignore new extents, as Windows does
  // A zero extent would leave the mapping without an inverse, which DPtoLP needs.
  if (x == 0 || y == 0) return FALSE;
  s = SIZE{x, y};
  AdjustIsotropic(dc->a);
  return TRUE;
}
static BOOL ScaleExtent(HDC hdc, SIZE DcAttrs::*field, int xn, int xd, int yn, int yd, LPSIZE old) {
  DC_OR(FALSE);
  SIZE& s = dc->a.*field;
  if (old) *old = s;
  if (!Scalable(*dc)) return TRUE;
  if (xd == 0 || yd == 0) return FALSE;
  // The product is formed in 64 bits so that it cannot overflow before the division. The division
  // truncates: 100 * 3 / 2 gives 150, while 1 * 1 / 2 gives 0 and is refused below.
  LONG cx = static_cast<LONG>(static_cast<int64_t>(s.cx) * xn / xd);
  LONG cy = static_cast<LONG>(static_cast<int64_t>(s.cy) * yn / yd);
  if (cx == 0 || cy == 0) return FALSE;
  s = SIZE{cx, cy};
  AdjustIsotropic(dc->a);
  return TRUE;
}
BOOL SetWindowExtEx(HDC hdc, int x, int y, LPSIZE old) {
  return SetExtent(hdc, &DcAttrs::windowExt, x, y, old);
}
BOOL SetViewportExtEx(HDC hdc, int x, int y, LPSIZE old) {
  return SetExtent(hdc, &DcAttrs::viewportExt, x, y, old);
}
BOOL GetWindowExtEx(HDC hdc, LPSIZE s) {
  DC_OR(FALSE);
  if (s) *s = dc->a.windowExt;
  return TRUE;
}
BOOL GetViewportExtEx(HDC hdc, LPSIZE s) {
  DC_OR(FALSE);
  if (s) *s = dc->a.viewportExt;
  return TRUE;
}
BOOL ScaleViewportExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE old) {
  return ScaleExtent(hdc, &DcAttrs::viewportExt, xn, xd, yn, yd, old);
}
BOOL ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE old) {
  return ScaleExtent(hdc, &DcAttrs::windowExt, xn, xd, yn, yd, old);
}

// A null array or a count of zero converts nothing and still succeeds.
BOOL LPtoDP(HDC hdc, LPPOINT pts, int count) {
  DC_OR(FALSE);
  for (int i = 0; pts && i < count; ++i) pts[i] = ToDevice(dc->a, pts[i].x, pts[i].y);
  return TRUE;
}

// Inverse of LPtoDP. If the mapping cannot be inverted it returns FALSE and leaves the points
// untouched. In MM_TWIPS at 96 dpi, 10 pixels across become 10 * 1440 / 96 = 150 units.
BOOL DPtoLP(HDC hdc, LPPOINT pts, int count) {
  DC_OR(FALSE);
  cairo_matrix_t m = LogicalToDevice(dc->a);
  if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS) return FALSE;
  for (int i = 0; pts && i < count; ++i) {
    double x = pts[i].x, y = pts[i].y;
    cairo_matrix_transform_point(&m, &x, &y);
    pts[i] = POINT{static_cast<LONG>(std::floor(x + 0.5)), static_cast<LONG>(std::floor(y + 0.5))};
  }
  return TRUE;
}

int SetGraphicsMode(HDC hdc, int mode) {
  DC_OR(0);
  if (mode != GM_COMPATIBLE && mode != GM_ADVANCED) return 0;
  if (mode == GM_COMPATIBLE) {
    const XFORM& w = dc->a.world;
    // Windows refuses to leave the advanced mode while a transform is on.
    if (w.eM11 != 1 || w.eM12 != 0 || w.eM21 != 0 || w.eM22 != 1 || w.eDx != 0 || w.eDy != 0) return 0;
  }
  return Swap(dc->a.graphicsMode, mode);
}
int GetGraphicsMode(HDC hdc) {
  DC_OR(0);
  return dc->a.graphicsMode;
}

BOOL SetWorldTransform(HDC hdc, const XFORM* xf) {
  DC_OR(FALSE);
  if (!xf || dc->a.graphicsMode != GM_ADVANCED) return FALSE;
  // A zero determinant flattens the plane to a line or a point and has no inverse. Scales of 2 and
  // 3 give 6 and pass; 2 and 0 give 0 and fail.
  if (xf->eM11 * xf->eM22 - xf->eM12 * xf->eM21 == 0) return FALSE;
  dc->a.world = *xf;
  return TRUE;
}
BOOL GetWorldTransform(HDC hdc, LPXFORM xf) {
  DC_OR(FALSE);
  if (xf) *xf = dc->a.world;
  return TRUE;
}
BOOL ModifyWorldTransform(HDC hdc, const XFORM* xf, DWORD mode) {
  DC_OR(FALSE);
  if (dc->a.graphicsMode != GM_ADVANCED) return FALSE;
  // The reset does not read xf, so null is allowed for this mode only.
  if (mode == MWT_IDENTITY) {
    dc->a.world = XFORM{1, 0, 0, 1, 0, 0};
    return TRUE;
  }
  if (!xf) return FALSE;
  cairo_matrix_t cur, mod, out;
  const XFORM& w = dc->a.world;
  cairo_matrix_init(&cur, w.eM11, w.eM12, w.eM21, w.eM22, w.eDx, w.eDy);
  cairo_matrix_init(&mod, xf->eM11, xf->eM12, xf->eM21, xf->eM22, xf->eDx, xf->eDy);
  // Left multiplication applies xf before the current transform, right multiplication after it.
  // With a current scale of 2 and an xf that moves by 10, x = 1 becomes (1 + 10) * 2 = 22 on the
  // left and 1 * 2 + 10 = 12 on the right.
  if (mode == MWT_LEFTMULTIPLY)
    cairo_matrix_multiply(&out, &mod, &cur);
  else if (mode == MWT_RIGHTMULTIPLY)
    cairo_matrix_multiply(&out, &cur, &mod);
  else
    return FALSE;
  // XFORM's eM12 is cairo's yx and eM21 its xy, so the order here must match the cairo_matrix_init
  // calls above.
  dc->a.world =
      XFORM{(FLOAT)out.xx, (FLOAT)out.yx, (FLOAT)out.xy, (FLOAT)out.yy, (FLOAT)out.x0, (FLOAT)out.y0};
  return TRUE;
}
