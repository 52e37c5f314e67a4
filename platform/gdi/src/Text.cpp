// Text output and measuring: TextOut, ExtTextOut, extents and metrics.
#include "Raster.h"
#include "TextEngine.h"

#include <gdi/GdiApi.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gdi {

// Draws and measures GBK text on a device context. Callers pass logical units; fonts, offsets and
// boxes are worked out in device pixels, and ToLogical turns results back by dividing by the
// font's scale and rounding. The exported functions look up the DC and check their arguments, then
// go through PaintText to draw or TextWidth to measure, while GetTextExtentExPoint and
// GetTextMetrics ask the text engine directly. Engine work runs under TextLock, a mutex that is
// not recursive, so a function that takes it must not be called by one still holding it.
static int ToLogical(double device, double scale) { return static_cast<int>(std::lround(device / scale)); }

// A negative length means the text ends at its NUL; null text counts as empty whatever the length.
static int Length(const char* text, int len) {
  if (!text) return 0;
  return len < 0 ? static_cast<int>(std::strlen(text)) : len;
}

// Device x offsets of each character start (and the end) along the baseline.
static std::vector<int> Advances(DcObject& dc, const DcFont& f, const GbkText& t,
                                 const std::vector<int>& measured, const INT* dx) {
  std::vector<int> pos;
  if (dx) {
    double acc = 0;
    pos.push_back(0);
    for (int i = 0; i < t.Chars(); ++i) {
      // dx has one entry per byte, so a double-byte character advances by the sum of its two. The
      // sum stays logical and only the running total is rounded, so errors don't build up:
      // advances of 3 at scale 1.5 give 5, 9, 14, not 5, 10, 15.
      for (int b = t.gbkStart[i]; b < t.gbkStart[i + 1]; ++b) acc += dx[b];
      pos.push_back(static_cast<int>(std::lround(acc * f.scaleX)));
    }
    return pos;
  }
  // Works on a copy, because the measured offsets belong to the engine's cache and must not pick
  // up this DC's extra spacing.
  pos = measured;
  if (dc.a.charExtra)
    for (size_t i = 0; i < pos.size(); ++i)
      pos[i] += static_cast<int>(std::lround(i * dc.a.charExtra * f.scaleX));
  return pos;
}

// The device pixels a text drawn at (x, y) turned by `angle` may touch: its box of width x height
// from (ox, oy), and an em all round for glyphs that reach past their cells.
static RECT TextArea(double x, double y, double angle, double ox, double oy, double width, double height) {
  const double c = std::cos(angle), s = std::sin(angle);
  double left = x, right = x, top = y, bottom = y;
  bool first = true;
  for (double u : {ox, ox + width})
    for (double v : {oy, oy + height}) {
      // Turns the corner about (x, y), with u along the baseline and v down the cell. At -90
      // degrees a 100 x 16 box from the origin reaches 100 up and 16 to the right.
      const double px = x + u * c - v * s, py = y + u * s + v * c;
      left = first ? px : std::min(left, px);
      right = first ? px : std::max(right, px);
      top = first ? py : std::min(top, py);
      bottom = first ? py : std::max(bottom, py);
      first = false;
    }
  const double margin = height + 2;
  // Clamped first, since converting a double outside LONG's range is undefined.
  auto whole = [](double v) { return static_cast<LONG>(std::clamp(v, -1e9, 1e9)); };
  return RECT{whole(std::floor(left - margin)), whole(std::floor(top - margin)),
              whole(std::ceil(right + margin)), whole(std::ceil(bottom + margin))};
}

int PaintText(DcObject& dc, int x, int y, const char* text, int len, const RECT* opaque, const RECT* clip,
              const INT* dx) {
  len = Length(text, len);
  // Comes before the empty-text return, so ExtTextOut with no text still fills its rectangle.
  if (opaque) FillLogicalRect(dc, *opaque, Paint{dc.a.bkColor, nullptr, R2_COPYPEN, false, 0});
  if (len == 0) return 0;
  bool updateCp = (dc.a.textAlign & TA_UPDATECP) != 0;
  // With TA_UPDATECP the caller's x and y are ignored: text starts at the current position, which
  // moves on by the advance at the end.
  if (updateCp) {
    x = dc.a.current.x;
    y = dc.a.current.y;
  }
  std::lock_guard<std::mutex> g(TextLock());
  DcFont f = FontOf(dc);
  GbkText t = DecodeGbk(text, len);
  const MeasuredText& measured = MeasureText(f.lf, f.scaleY, t);
  // Copied, as the reference from MeasureText holds only until the next call.
  const FontMetrics fm = measured.fm;
  std::vector<int> pos = Advances(dc, f, t, measured.pos, dx);
  int width = pos.back();

  cairo_matrix_t m = LogicalToDevice(dc.a);
  double px = x, py = y;
  cairo_matrix_transform_point(&m, &px, &py);
  // Escapement is in tenths of a degree, so 900 gives pi / 2. It is subtracted because it counts
  // anticlockwise while device y grows downwards.
  double angle = std::atan2(m.yx, m.xx) - f.lf.lfEscapement * M_PI / 1800.0;
  double ox = 0, oy = 0;
  // TA_CENTER's bits include TA_RIGHT's, so it serves as the mask and the whole field is compared.
  // TA_BASELINE does the same for TA_BOTTOM below.
  switch (dc.a.textAlign & TA_CENTER) {
    case TA_RIGHT:
      ox = -width;
      break;
    case TA_CENTER:
      ox = -width / 2;
      break;
    default:
      break;
  }
  switch (dc.a.textAlign & TA_BASELINE) {
    case TA_BASELINE:
      oy = -fm.ascent;
      break;
    case TA_BOTTOM:
      oy = -fm.height;
      break;
    default:
      break;
  }

  Target target;
  RECT area = TextArea(std::round(px), std::round(py), angle, ox, oy, width, fm.height);
  AcquireTarget(dc, target, &area);
  if (target.Ok()) {
    cairo_t* cr = CreateDeviceCairo(target);
    // The clip path is in device coordinates, so it has to be set before the translate and rotate
    // that follow.
    if (clip) {
      if (IsAxisAligned(dc.a)) {
        RECT c = ToDeviceRect(dc.a, *clip);
        cairo_rectangle(cr, c.left, c.top, c.right - c.left, c.bottom - c.top);
      } else {
        LogicalQuad(cr, dc.a, *clip);
      }
      cairo_clip(cr);
    }
    cairo_translate(cr, std::round(px), std::round(py));
    cairo_rotate(cr, angle);
    if (dc.a.bkMode == OPAQUE) {
      COLORREF b = dc.a.bkColor;
      cairo_set_source_rgb(cr, GetRValue(b) / 255.0, GetGValue(b) / 255.0, GetBValue(b) / 255.0);
      cairo_rectangle(cr, ox, oy, width, fm.height);
      cairo_fill(cr);
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    COLORREF c = dc.a.textColor;
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
    // Text normally goes out as one layout. Explicit advances or extra spacing place each
    // character separately, at its own offset from pos.
    bool perChar = dx || dc.a.charExtra;
    int runs = perChar ? t.Chars() : 1;
    for (int i = 0; i < runs; ++i) {
      std::string run = perChar ? t.utf8.substr(t.utf8Start[i], t.utf8Start[i + 1] - t.utf8Start[i]) : t.utf8;
      PangoLayout* layout = DrawLayout(f.lf, f.scaleY, run, cr);
      double baseline = pango_layout_get_baseline(layout) / static_cast<double>(PANGO_SCALE);
      // Each layout may have its own baseline, so it is shifted to put that baseline at oy +
      // ascent. With TA_BASELINE that sum is 0, the reference point itself.
      cairo_move_to(cr, ox + (perChar ? pos[i] : 0), oy + fm.ascent - baseline);
      pango_cairo_show_layout(cr, layout);
      g_object_unref(layout);
    }
    cairo_destroy(cr);
  }
  // Computed even when no target could be acquired, so the current position advances either way.
  int advance = ToLogical(width, f.scaleX);
  if (updateCp) dc.a.current.x += advance;
  return advance;
}

int TextWidth(DcObject& dc, const char* text, int len) {
  len = Length(text, len);
  if (len == 0) return 0;
  std::lock_guard<std::mutex> g(TextLock());
  DcFont f = FontOf(dc);
  GbkText t = DecodeGbk(text, len);
  int w = MeasureText(f.lf, f.scaleY, t).width;
  // The extra spacing is already logical, so it is added after the conversion, once per character
  // rather than per byte.
  return ToLogical(w, f.scaleX) + dc.a.charExtra * t.Chars();
}

}  // namespace gdi

using namespace gdi;

BOOL TextOut(HDC hdc, int x, int y, LPCSTR text, int count) {
  DcObject* dc = FindDc(hdc);
  if (!dc || (!text && count > 0) || count < 0) return FALSE;
  PaintText(*dc, x, y, text, count, nullptr, nullptr, nullptr);
  return TRUE;
}

BOOL ExtTextOut(HDC hdc, int x, int y, UINT options, const RECT* rc, LPCSTR text, UINT count, const INT* dx) {
  DcObject* dc = FindDc(hdc);
  if (!dc || (!text && count > 0)) return FALSE;
  // Without its flag the rectangle is passed as null, which PaintText takes as no fill or no clip.
  const RECT* opaque = (options & ETO_OPAQUE) ? rc : nullptr;
  const RECT* clip = (options & ETO_CLIPPED) ? rc : nullptr;
  PaintText(*dc, x, y, text, static_cast<int>(count), opaque, clip, dx);
  return TRUE;
}

BOOL GetTextExtentPoint32(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !size || count < 0 || (!text && count > 0)) return FALSE;
  size->cx = TextWidth(*dc, text, count);
  TEXTMETRIC tm;
  // TextWidth has released the lock by now, so GetTextMetrics can take it. The height is set for
  // empty text too.
  GetTextMetrics(hdc, &tm);
  size->cy = tm.tmHeight;
  return TRUE;
}

BOOL GetTextExtentPoint(HDC hdc, LPCSTR text, int count, LPSIZE size) {
  return GetTextExtentPoint32(hdc, text, count, size);
}

BOOL GetTextExtentExPoint(HDC hdc, LPCSTR text, int count, int maxExtent, LPINT fit, LPINT dx, LPSIZE size) {
  DcObject* dc = FindDc(hdc);
  if (!dc || count < 0 || (!text && count > 0)) return FALSE;
  std::vector<int> pos;
  {
    // The block ends the lock before GetTextExtentPoint32 below, which takes it again.
    std::lock_guard<std::mutex> g(TextLock());
    DcFont f = FontOf(*dc);
    GbkText t = DecodeGbk(text, count);
    std::vector<int> dev = Advances(*dc, f, t, MeasureText(f.lf, f.scaleY, t).pos, nullptr);
    // One entry per byte: both bytes of a double-byte character get its end.
    for (int i = 0; i < t.Chars(); ++i)
      for (int b = t.gbkStart[i]; b < t.gbkStart[i + 1]; ++b) pos.push_back(ToLogical(dev[i + 1], f.scaleX));
  }
  // Counts bytes, and never splits a character because its bytes share one end. Ends of 8, 24, 24
  // with a limit of 20 give 1; a limit of 24 gives 3.
  int n = 0;
  while (n < count && pos[n] <= maxExtent) ++n;
  if (fit) *fit = n;
  // Fills an entry for every byte, not just those that fit, so the array needs room for count.
  if (dx)
    for (int i = 0; i < count; ++i) dx[i] = pos[i];
  if (size) GetTextExtentPoint32(hdc, text, count, size);
  return TRUE;
}

BOOL GetTextMetrics(HDC hdc, LPTEXTMETRIC tm) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !tm) return FALSE;
  std::lock_guard<std::mutex> g(TextLock());
  DcFont f = FontOf(*dc);
  FontMetrics m = MeasureFont(f.lf, f.scaleY);
  std::memset(tm, 0, sizeof *tm);
  tm->tmAscent = ToLogical(m.ascent, f.scaleY);
  tm->tmDescent = ToLogical(m.descent, f.scaleY);
  // The sum of the rounded parts, so the three fields agree. At scale 1.5, 13 and 4 pixels become
  // 9 and 3, hence 12, where 17 pixels rounded at once would give 11.
  tm->tmHeight = tm->tmAscent + tm->tmDescent;
  tm->tmInternalLeading = ToLogical(m.internalLeading, f.scaleY);
  tm->tmExternalLeading = 0;
  tm->tmAveCharWidth = ToLogical(m.aveCharWidth, f.scaleX);
  tm->tmMaxCharWidth = ToLogical(m.maxCharWidth, f.scaleX);
  // Weight 0 means "don't care" in a LOGFONT, so a real weight is reported instead.
  tm->tmWeight = f.lf.lfWeight ? f.lf.lfWeight : FW_NORMAL;
  tm->tmOverhang = 0;
  tm->tmDigitizedAspectX = dc->dpiX;
  tm->tmDigitizedAspectY = dc->dpiY;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFF;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = f.lf.lfItalic;
  tm->tmUnderlined = f.lf.lfUnderline;
  tm->tmStruckOut = f.lf.lfStrikeOut;
  // TMPF_FIXED_PITCH set means a variable pitch font, as in Windows.
  bool fixed = (f.lf.lfPitchAndFamily & 3) == FIXED_PITCH;
  tm->tmPitchAndFamily = static_cast<BYTE>((fixed ? 0 : TMPF_FIXED_PITCH) | TMPF_VECTOR | TMPF_TRUETYPE |
                                           (f.lf.lfPitchAndFamily & 0xF0));
  tm->tmCharSet = f.lf.lfCharSet == DEFAULT_CHARSET ? GB2312_CHARSET : f.lf.lfCharSet;
  return TRUE;
}

int GetTextFace(HDC hdc, int count, LPSTR face) {
  DcObject* dc = FindDc(hdc);
  if (!dc) return 0;
  FontObject* f = CurrentFont(*dc);
  const char* name = f ? f->lf.lfFaceName : "";
  // Bounded, so a name that fills the whole array without a NUL is not read past its end.
  int n = static_cast<int>(strnlen(name, LF_FACESIZE));
  // The size query counts the NUL, but the copying path returns the characters without it: "Arial"
  // with a count of 4 stores "Ari" and returns 3.
  if (!face) return n + 1;
  if (count <= 0) return 0;
  int c = n < count - 1 ? n : count - 1;
  std::memcpy(face, name, static_cast<size_t>(c));
  face[c] = 0;
  return c;
}

BOOL GetCharWidth32(HDC hdc, UINT first, UINT last, LPINT widths) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !widths || last < first) return FALSE;
  for (UINT c = first; c <= last; ++c) {
    char buf[2];
    int n = 0;
    // Codes above 0xFF are double-byte characters, lead byte first: 0xBCEC becomes the bytes BC
    // EC.
    if (c > 0xFF) buf[n++] = static_cast<char>(c >> 8);
    buf[n++] = static_cast<char>(c & 0xFF);
    widths[c - first] = TextWidth(*dc, buf, n);
  }
  return TRUE;
}

BOOL GetCharWidth(HDC hdc, UINT first, UINT last, LPINT widths) {
  return GetCharWidth32(hdc, first, last, widths);
}
