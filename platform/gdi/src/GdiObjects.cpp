// Pens, brushes, fonts and the stock objects.
#include "DcState.h"

#include <gdi/GdiApi.h>

#include <cstring>
#include <mutex>

namespace gdi {

// Zeroing the whole array first means the name ends in a null even when cut to LF_FACESIZE - 1
// bytes. A null face leaves the name empty, which FamilyOf turns into the default family.
static void CopyFace(LOGFONT& lf, const char* face) {
  std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
  if (face) std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
}

static LOGFONT StockFont(int height, int weight, BYTE charset, BYTE pitch, const char* face) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWeight = weight;
  lf.lfCharSet = charset;
  lf.lfPitchAndFamily = pitch;
  CopyFace(lf, face);
  return lf;
}

// "宋体" in the ANSI code page.
static const char kSongTi[] = "\xCB\xCE\xCC\xE5";

// Makes a new object on each call and keeps no record of it; StockId sees to it that an index is
// made once. An index with no stock object gives null.
static std::unique_ptr<Object> MakeStock(int index) {
  auto brush = [](UINT style, COLORREF c) {
    auto b = std::make_unique<BrushObject>();
    b->style = style;
    b->color = c;
    return b;
  };
  auto pen = [](UINT style, COLORREF c) {
    auto p = std::make_unique<PenObject>();
    p->style = style;
    p->color = c;
    return p;
  };
  auto font = [](const LOGFONT& lf) {
    auto f = std::make_unique<FontObject>();
    f->lf = lf;
    return f;
  };
  switch (index) {
    case WHITE_BRUSH:
      return brush(BS_SOLID, RGB(255, 255, 255));
    case LTGRAY_BRUSH:
      return brush(BS_SOLID, RGB(192, 192, 192));
    case GRAY_BRUSH:
      return brush(BS_SOLID, RGB(128, 128, 128));
    case DKGRAY_BRUSH:
      return brush(BS_SOLID, RGB(64, 64, 64));
    case BLACK_BRUSH:
      return brush(BS_SOLID, RGB(0, 0, 0));
    case NULL_BRUSH:
      return brush(BS_NULL, 0);
    case DC_BRUSH:
      return brush(BS_SOLID, RGB(255, 255, 255));
    case WHITE_PEN:
      return pen(PS_SOLID, RGB(255, 255, 255));
    case BLACK_PEN:
      return pen(PS_SOLID, RGB(0, 0, 0));
    case NULL_PEN:
      return pen(PS_NULL, 0);
    case DC_PEN:
      return pen(PS_SOLID, 0);
    case SYSTEM_FONT:
      return font(StockFont(16, FW_BOLD, GB2312_CHARSET, VARIABLE_PITCH | FF_SWISS, "System"));
    case DEVICE_DEFAULT_FONT:
      return font(StockFont(16, FW_BOLD, GB2312_CHARSET, VARIABLE_PITCH | FF_SWISS, "System"));
    case SYSTEM_FIXED_FONT:
      return font(StockFont(16, FW_NORMAL, GB2312_CHARSET, FIXED_PITCH | FF_MODERN, "Fixedsys"));
    case OEM_FIXED_FONT:
      return font(StockFont(14, FW_NORMAL, OEM_CHARSET, FIXED_PITCH | FF_MODERN, "Terminal"));
    case ANSI_FIXED_FONT:
      return font(StockFont(12, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN, "Courier"));
    case ANSI_VAR_FONT:
      return font(StockFont(12, FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS, "MS Sans Serif"));
    case DEFAULT_GUI_FONT:
      // The height is negative, so EmPixels takes 12 as the em size itself. The positive heights
      // above are cell heights, which it multiplies by EmRatio.
      return font(StockFont(-12, FW_NORMAL, GB2312_CHARSET, VARIABLE_PITCH | FF_SWISS, kSongTi));
    default:
      return nullptr;
  }
}

// Objects are made on first request and their ids kept, so asking again for an index gives the
// same handle. An index outside 0 to DC_PEN gives 0, the id of no object.
uint32_t StockId(int index) {
  static std::mutex lock;
  static uint32_t ids[DC_PEN + 1] = {};
  if (index < 0 || index > DC_PEN) return 0;
  // Held over both the test and the making, so that two threads asking at once get one object. The
  // handle table's own lock is taken inside this one, in Add.
  std::lock_guard<std::mutex> g(lock);
  if (!ids[index]) {
    std::unique_ptr<Object> o = MakeStock(index);
    // Nothing is stored for an index without an object, so the slot stays 0 and a later call comes
    // through here again.
    if (!o) return 0;
    // Set before Add publishes the object: DeleteObject relies on this flag to leave stock objects
    // in the table, and the cached id must stay valid.
    o->stock = true;
    ids[index] = HandleTable::Add(std::move(o));
  }
  return ids[index];
}

}  // namespace gdi

using namespace gdi;

HGDIOBJ GetStockObject(int index) { return HandleOf<HGDIOBJ>(StockId(index)); }

HPEN CreatePen(int style, int width, COLORREF color) {
  // Only the style bits are compared, so other flags in the value do not make the call fail; they
  // are stored with the style below.
  if ((style & PS_STYLE_MASK) > PS_ALTERNATE) return nullptr;
  auto p = std::make_unique<PenObject>();
  p->style = static_cast<UINT>(style);
  // A negative width is stored as 0.
  p->width = width < 0 ? 0 : width;
  p->color = color;
  return HandleOf<HPEN>(HandleTable::Add(std::move(p)));
}

HPEN CreatePenIndirect(const LOGPEN* lp) {
  return lp ? CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor) : nullptr;
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* lb, DWORD, const DWORD*) {
  if (!lb) return nullptr;
  HPEN h = CreatePen(static_cast<int>(style), static_cast<int>(width), lb->lbColor);
  // The pen is already in the table, so it is changed in place. Only the style bits become
  // PS_NULL; the other flags stay.
  if (lb->lbStyle == BS_NULL)
    if (PenObject* p = FindPen(h)) p->style = (p->style & ~PS_STYLE_MASK) | PS_NULL;
  return h;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto b = std::make_unique<BrushObject>();
  b->color = color;
  return HandleOf<HBRUSH>(HandleTable::Add(std::move(b)));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  auto b = std::make_unique<BrushObject>();
  b->style = BS_HATCHED;
  b->hatch = hatch;
  b->color = color;
  return HandleOf<HBRUSH>(HandleTable::Add(std::move(b)));
}

HBRUSH CreatePatternBrush(HBITMAP bmp) {
  BitmapObject* src = FindBitmap(bmp);
  if (!src || !src->surface) return nullptr;
  // A DIB's pixels also live in its bits, so they are pulled into the surface before the surface
  // is read.
  if (src->dib) src->PullDib();
  auto b = std::make_unique<BrushObject>();
  b->style = BS_PATTERN;
  // The brush gets its own copy of the pixels, so changing or deleting the bitmap afterwards does
  // not alter the brush.
  b->pattern = cairo_image_surface_create(CAIRO_FORMAT_RGB24, src->width, src->height);
  cairo_t* cr = cairo_create(b->pattern);
  cairo_set_source_surface(cr, src->surface, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return HandleOf<HBRUSH>(HandleTable::Add(std::move(b)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* lb) {
  if (!lb) return nullptr;
  switch (lb->lbStyle) {
    case BS_SOLID:
      return CreateSolidBrush(lb->lbColor);
    case BS_NULL: {
      auto b = std::make_unique<BrushObject>();
      b->style = BS_NULL;
      return HandleOf<HBRUSH>(HandleTable::Add(std::move(b)));
    }
    case BS_HATCHED:
      return CreateHatchBrush(static_cast<int>(lb->lbHatch), lb->lbColor);
    case BS_PATTERN:
      // For a pattern brush lbHatch carries the bitmap's handle instead of a hatch style.
      return CreatePatternBrush(reinterpret_cast<HBITMAP>(lb->lbHatch));
    default:
      return nullptr;
  }
}

HFONT CreateFontIndirect(const LOGFONT* lf) {
  if (!lf) return nullptr;
  auto f = std::make_unique<FontObject>();
  f->lf = *lf;
  // The caller's array may be full with no null at its end; the last byte is given up so that the
  // name can be read as a string.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  return HandleOf<HFONT>(HandleTable::Add(std::move(f)));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, LPCSTR face) {
  LOGFONT lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  CopyFace(lf, face);
  return CreateFontIndirect(&lf);
}

// The order of the tests matters: a stock object reports success even while it is selected into a
// DC, whereas an ordinary one in that state fails. DCs and printers are refused here before either
// test.
BOOL DeleteObject(HGDIOBJ obj) {
  Object* o = HandleTable::Find(IdOf(obj));
  if (!o || o->kind == Kind::Dc || o->kind == Kind::Printer) return FALSE;
  if (o->stock) return TRUE;  // Windows accepts and ignores it
  // An object selected into a DC stays, and the call fails, as in Windows.
  if (HandleTable::IsSelected(IdOf(obj))) return FALSE;
  // The returned owner is dropped at once, so the object is destroyed in this statement, after
  // Take has released the table's lock.
  HandleTable::Take(IdOf(obj));
  return TRUE;
}

// Follows GetObject's convention: a null buffer asks for the size needed, and a short buffer gets
// the leading bytes only. A size of 10 copies 10 bytes and returns 10; a size of 0 or less copies
// nothing and returns 0.
template <class T>
static int CopyOut(const T& value, int size, LPVOID out) {
  if (!out) return sizeof(T);
  int n = size < static_cast<int>(sizeof(T)) ? size : static_cast<int>(sizeof(T));
  if (n <= 0) return 0;
  std::memcpy(out, &value, static_cast<size_t>(n));
  return n;
}

int GetObject(HGDIOBJ obj, int size, LPVOID out) {
  Object* o = HandleTable::Find(IdOf(obj));
  if (!o) return 0;
  switch (o->kind) {
    case Kind::Pen: {
      auto* p = static_cast<PenObject*>(o);
      // LOGPEN keeps its width in a POINT, of which only x counts, so y is filled with 0.
      LOGPEN lp{p->style, POINT{p->width, 0}, p->color};
      return CopyOut(lp, size, out);
    }
    case Kind::Brush: {
      auto* b = static_cast<BrushObject*>(o);
      LOGBRUSH lb{b->style, b->color, static_cast<ULONG_PTR>(b->hatch)};
      return CopyOut(lb, size, out);
    }
    case Kind::Font:
      return CopyOut(static_cast<FontObject*>(o)->lf, size, out);
    case Kind::Bitmap: {
      auto* b = static_cast<BitmapObject*>(o);
      BITMAP bm{};
      bm.bmWidth = b->width;
      bm.bmHeight = b->height;
      bm.bmPlanes = 1;
      bm.bmBitsPixel = static_cast<WORD>(b->bitsPixel);
      // Rows are rounded up to whole 16-bit words: 5 pixels of 24 bits are 120 bits, (120 + 15) /
      // 16 = 8 words, so 16 bytes. A DIB replaces this with its own stride below.
      bm.bmWidthBytes = ((b->width * b->bitsPixel + 15) / 16) * 2;
      // This points at the bitmap's own bits, not at a copy, so it must not be used once the
      // bitmap is deleted.
      bm.bmBits = b->dib ? b->bits.data() : nullptr;
      if (b->dib) bm.bmWidthBytes = b->DibStride();
      return CopyOut(bm, size, out);
    }
    default:
      return 0;
  }
}
