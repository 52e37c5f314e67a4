// Icons: an ARGB picture whose transparent pixels come from the mask (or a 32-bit picture's own
// alpha), drawn over the DC's pixels.
#include "DcState.h"
#include "Dib.h"
#include "Pixels.h"

#include <base/Resources.h>
#include <gdi/GdiApi.h>
#include <gdi/Icons.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace gdi {
namespace {

// Applies to each side of a PNG or DIB entry read from icon bytes, which bounds the surfaces made
// for it.
const int kMaxIconSide = 256;

// Owns both surfaces and destroys them with itself. The picture is what normal drawing uses; the
// colours also remember what the mask hid, for GetIconInfo and for drawing without the mask.
struct IconObject : Object {
  IconObject() : Object(Kind::Icon) {}
  ~IconObject() override {
    cairo_surface_destroy(picture);
    cairo_surface_destroy(colours);
  }
  cairo_surface_t* picture = nullptr;  // ARGB32; transparent pixels are 0
  cairo_surface_t* colours = nullptr;  // RGB24: every pixel's colour, the transparent ones too
  bool isIcon = true;
  DWORD hotX = 0, hotY = 0;
};

IconObject* FindIcon(const void* h) { return Lookup<IconObject>(h, Kind::Icon); }

// The picture's colours, opaque: a transparent pixel keeps the colour `under` (what the mask hid).
cairo_surface_t* OpaqueCopy(cairo_surface_t* picture, cairo_surface_t* under) {
  int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_surface_flush(picture);
  if (under) cairo_surface_flush(under);
  cairo_surface_flush(out);
  for (int y = 0; y < h; ++y) {
    const uint32_t* p = PixelRow(picture, y);
    const uint32_t* u = under ? PixelRow(under, y) : nullptr;
    uint32_t* o = PixelRow(out, y);
    // Testing for 0 is enough because shown pixels have alpha 0xFF: opaque black is 0xFF000000 and
    // is kept. A clear pixel takes the colour under it, or black when there is no such surface.
    for (int x = 0; x < w; ++x) o[x] = (p[x] ? p[x] : u ? u[x] : 0u) | 0xFF000000u;
  }
  cairo_surface_mark_dirty(out);
  return out;
}

// Takes over both surfaces, so callers must not destroy them afterwards. Without colours, an
// opaque copy of the picture is made, with its clear pixels black.
HICON AddIcon(cairo_surface_t* picture, cairo_surface_t* colours, bool isIcon, DWORD hotX, DWORD hotY) {
  auto icon = std::make_unique<IconObject>();
  icon->picture = picture;
  icon->colours = colours ? colours : OpaqueCopy(picture, nullptr);
  icon->isIcon = isIcon;
  icon->hotX = hotX;
  icon->hotY = hotY;
  return HandleOf<HICON>(HandleTable::Add(std::move(icon)));
}

// The surface returned still belongs to the bitmap and must not be destroyed by the caller. On
// failure w and hgt are left as they were.
cairo_surface_t* BitmapPixels(HBITMAP h, int& w, int& hgt) {
  BitmapObject* b = FindBitmap(h);
  if (!b || !b->surface) return nullptr;
  if (b->dib) b->PullDib();
  cairo_surface_flush(b->surface);
  w = b->width;
  hgt = b->height;
  return b->surface;
}

// An ARGB picture from colour rows and an optional mask (white: transparent).
cairo_surface_t* Combine(cairo_surface_t* colour, cairo_surface_t* mask, int w, int h) {
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(out);
  for (int y = 0; y < h; ++y) {
    const uint32_t* c = PixelRow(colour, y);
    const uint32_t* m = mask ? PixelRow(mask, y) : nullptr;
    uint32_t* o = PixelRow(out, y);
    for (int x = 0; x < w; ++x) {
      // The top byte of an RGB24 pixel has no meaning, so only the colour bits are compared. Pure
      // white clears the pixel; any other value, even 0xFEFFFF, shows it.
      bool clear = m && (m[x] & 0x00FFFFFFu) == 0x00FFFFFFu;
      o[x] = clear ? 0u : (c[x] | 0xFF000000u);
    }
  }
  cairo_surface_mark_dirty(out);
  return out;
}

// Writes pixel(x, y) of the picture into a new 24-bit bitmap.
template <class F>
HBITMAP BitmapFrom(int w, int h, F pixel) {
  BITMAPINFO bmi = DibHeader(w, h, 24);
  HBITMAP hb = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, nullptr, nullptr, 0);
  BitmapObject* b = FindBitmap(hb);
  if (!b) return nullptr;
  cairo_surface_flush(b->surface);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = PixelRow(b->surface, y);
    for (int x = 0; x < w; ++x) row[x] = pixel(x, y);
  }
  cairo_surface_mark_dirty(b->surface);
  // The pixels were written to the surface, so they are pushed to the DIB's bits to make the two
  // agree.
  b->PushDib();
  return hb;
}

// Little-endian reads put together byte by byte, so neither alignment nor the host's byte order
// matters. The caller must know that the bytes from `at` on exist.
uint16_t Word(const std::vector<unsigned char>& d, size_t at) { return uint16_t(d[at] | d[at + 1] << 8); }
uint32_t Dword(const std::vector<unsigned char>& d, size_t at) {
  return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 | uint32_t(d[at + 3]) << 24;
}

// Feeds cairo from memory, moving forward by each request. Asking for more than is left fails the
// read, so a PNG cut short ends as an error status on the surface.
struct PngReader {
  const unsigned char* data;
  size_t left;
  static cairo_status_t Read(void* self, unsigned char* out, unsigned int length) {
    auto* r = static_cast<PngReader*>(self);
    if (length > r->left) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, r->data, length);
    r->data += length;
    r->left -= length;
    return CAIRO_STATUS_SUCCESS;
  }
};

cairo_surface_t* ReadPngEntry(const unsigned char* data, size_t size) {
  PngReader reader{data, size};
  cairo_surface_t* png = cairo_image_surface_create_from_png_stream(&PngReader::Read, &reader);
  // On failure cairo returns a surface in an error state, not null, so it has to be destroyed here
  // as well.
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS ||
      cairo_image_surface_get_width(png) > kMaxIconSide ||
      cairo_image_surface_get_height(png) > kMaxIconSide) {
    cairo_surface_destroy(png);
    return nullptr;
  }
  int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(out);
  cairo_set_source_surface(cr, png, 0, 0);
  // The paint turns whatever format the PNG was loaded in into ARGB32, the layout the loop below
  // works on.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(png);
  // Partly transparent pixels are shown or not: the icon layer has opaque and clear pixels only.
  cairo_surface_flush(out);
  for (int y = 0; y < h; ++y) {
    uint32_t* row = PixelRow(out, y);
    for (int x = 0; x < w; ++x) {
      uint32_t a = row[x] >> 24;
      if (a < 128) {
        row[x] = 0;
      } else {
        // Cairo stores colours multiplied by alpha, so they are divided back before the pixel is
        // made opaque: alpha 128 with red 64 gives 64 * 255 / 128 = 127. Alpha is at least 128
        // here, so the division cannot be by zero.
        uint32_t r = (row[x] >> 16 & 0xFF) * 255 / a, g = (row[x] >> 8 & 0xFF) * 255 / a,
                 b = (row[x] & 0xFF) * 255 / a;
        row[x] = 0xFF000000u | (r > 255 ? 255 : r) << 16 | (g > 255 ? 255 : g) << 8 | (b > 255 ? 255 : b);
      }
    }
  }
  cairo_surface_mark_dirty(out);
  return out;
}

// A device-independent icon picture: the colour rows (h of them), then the 1-bit mask rows.
cairo_surface_t* ReadDibEntry(const unsigned char* data, size_t size) {
  if (size < sizeof(BITMAPINFOHEADER)) return nullptr;
  // A copy in 32-bit words gives the header its alignment and lets biHeight be changed below while
  // the caller's bytes stay untouched. The rounding leaves at least one spare word: 41 bytes take
  // 12 words.
  std::vector<uint32_t> head((size + 3) / 4 + 1, 0);
  std::memcpy(head.data(), data, size);
  auto* bmi = reinterpret_cast<BITMAPINFO*>(head.data());
  BITMAPINFOHEADER& bh = bmi->bmiHeader;
  // biHeight counts the colour and mask rows together, so a 32 by 32 icon has 64 there and h
  // becomes 32.
  int w = bh.biWidth, h = bh.biHeight / 2, bits = bh.biBitCount;
  if (bh.biSize < sizeof(BITMAPINFOHEADER) || bh.biSize > size || w <= 0 || h <= 0 || w > kMaxIconSide ||
      h > kMaxIconSide || bh.biCompression != BI_RGB ||
      (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32))
    return nullptr;
  // A palette count of 0, or one too large for the depth, means a full palette: at 4 bits, 0 gives
  // 16 entries and 10 gives 10. Above 8 bits no palette is counted.
  size_t colours = bits <= 8 ? (bh.biClrUsed && bh.biClrUsed < (1u << bits) ? bh.biClrUsed : 1u << bits) : 0;
  size_t start = bh.biSize + colours * 4;
  size_t colourBytes = size_t(DibRowBytes(w, bits)) * h, maskRow = size_t(DibRowBytes(w, 1));
  // start is compared first, since size - start is unsigned and would wrap if start were larger.
  if (start > size || size - start < colourBytes) return nullptr;
  // An entry that ends before a complete mask is still accepted; unless it has alpha of its own,
  // all its pixels are then opaque.
  bool hasMask = size - start - colourBytes >= maskRow * h;
  // Halved in the copied header so that DibToSurface takes the colour rows only, not the mask rows
  // behind them.
  bh.biHeight = h;
  cairo_surface_t* colour = DibToSurface(bmi, data + start);
  if (!colour) return nullptr;
  cairo_surface_flush(colour);
  // 32-bit pictures carry their own alpha; the mask counts only when every alpha is 0.
  bool alpha = false;
  // Looks at every fourth byte, the alpha of each pixel, and stops at the first that is not 0. One
  // such pixel makes alpha decide for the whole picture, with the same limit of 128 as for a PNG.
  if (bits == 32)
    for (size_t i = 0; i < colourBytes && !alpha; i += 4) alpha = data[start + i + 3] != 0;
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_surface_flush(out);
  for (int y = 0; y < h; ++y) {
    const uint32_t* c = PixelRow(colour, y);
    uint32_t* o = PixelRow(out, y);
    size_t stored = size_t(h - 1 - y);  // rows are stored bottom first
    for (int x = 0; x < w; ++x) {
      // In the mask the leftmost pixel is the highest bit and a set bit means transparent: x = 10
      // reads byte 1 shifted right by 5.
      bool clear;
      if (alpha)
        clear = data[start + stored * size_t(DibRowBytes(w, 32)) + size_t(x) * 4 + 3] < 128;
      else if (hasMask)
        clear = (data[start + colourBytes + stored * maskRow + size_t(x / 8)] >> (7 - x % 8)) & 1;
      else
        clear = false;
      o[x] = clear ? 0u : (c[x] | 0xFF000000u);
    }
  }
  cairo_surface_mark_dirty(out);
  cairo_surface_destroy(colour);
  return out;
}

}  // namespace
}  // namespace gdi

using namespace gdi;

// The caller's bitmaps are only read and the icon keeps copies, so they remain the caller's to
// delete. A mask may be larger than the colour bitmap but not smaller, as Combine reads w by h
// pixels from both.
HICON CreateIconIndirect(PICONINFO info) {
  if (!info) return nullptr;
  int w = 0, h = 0, mw = 0, mh = 0;
  cairo_surface_t* colour = BitmapPixels(info->hbmColor, w, h);
  if (!colour || w <= 0 || h <= 0) return nullptr;
  cairo_surface_t* mask = info->hbmMask ? BitmapPixels(info->hbmMask, mw, mh) : nullptr;
  if (info->hbmMask && (!mask || mw < w || mh < h)) return nullptr;
  cairo_surface_t* picture = Combine(colour, mask, w, h);
  // The colour bitmap goes in as the surface under the picture, so colours hidden by the mask are
  // kept too.
  return AddIcon(picture, OpaqueCopy(picture, colour), info->fIcon != FALSE, info->xHotspot, info->yHotspot);
}

BOOL GetIconInfo(HICON icon, PICONINFO info) {
  IconObject* o = FindIcon(icon);
  if (!o || !info) return FALSE;
  cairo_surface_t* p = o->picture;
  cairo_surface_flush(p);
  int w = cairo_image_surface_get_width(p), h = cairo_image_surface_get_height(p);
  info->fIcon = o->isIcon;
  info->xHotspot = o->hotX;
  info->yHotspot = o->hotY;
  cairo_surface_t* colours = o->colours;
  cairo_surface_flush(colours);
  // Each call makes two new bitmaps, which the caller has to delete. The mask is white where the
  // picture is clear, the form Combine reads, so passing both to CreateIconIndirect gives the same
  // picture again.
  info->hbmColor = BitmapFrom(w, h, [&](int x, int y) { return PixelRow(colours, y)[x] | 0xFF000000u; });
  info->hbmMask =
      BitmapFrom(w, h, [&](int x, int y) { return PixelRow(p, y)[x] ? 0xFF000000u : 0xFFFFFFFFu; });
  return TRUE;
}

BOOL DestroyIcon(HICON icon) {
  // Checked first so that a handle of another kind is not taken out of the table. Dropping what
  // Take returns then frees the icon's surfaces.
  if (!FindIcon(icon)) return FALSE;
  HandleTable::Take(IdOf(icon));
  return TRUE;
}

BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
  return DrawIconEx(hdc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

BOOL DrawIconEx(HDC hdc, int x, int y, HICON icon, int cx, int cy, UINT, HBRUSH, UINT flags) {
  DcObject* dc = FindDc(hdc);
  IconObject* o = FindIcon(icon);
  if (!dc || !o) return FALSE;
  int w = cairo_image_surface_get_width(o->picture), h = cairo_image_surface_get_height(o->picture);
  // A size of 0 or less means the picture's own size, in logical units, so the DC's mapping still
  // scales it.
  if (cx <= 0) cx = w;
  if (cy <= 0) cy = h;
  POINT p = ToDevice(dc->a, x, y), q = ToDevice(dc->a, x + cx, y + cy);
  // An empty device rectangle counts as drawn; going on would divide by zero in kx or ky.
  if (q.x == p.x || q.y == p.y) return TRUE;
  // The area is put in order for the target and the fill, while p and q keep their direction: a
  // mapping that flips an axis makes q smaller than p.
  RECT area{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
  Target t;
  AcquireTarget(*dc, t, &area);
  if (!t.Ok()) return FALSE;
  cairo_t* cr = CreateDeviceCairo(t);
  // Without the mask the colours cover the whole rectangle.
  const bool imageOnly = (flags & DI_NORMAL) == DI_IMAGE;
  // DI_IMAGE alone selects the opaque colours; other flag values, 0 included, use the picture with
  // its clear pixels.
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(imageOnly ? o->colours : o->picture);
  // The pattern matrix maps device points back to picture pixels. A 32-pixel icon drawn from x =
  // 100 to 164 has kx = 0.5 and offset -50, so device x 110 reads column 5. On a flipped axis the
  // factor is negative, which mirrors the icon.
  double kx = double(w) / (q.x - p.x), ky = double(h) / (q.y - p.y);
  cairo_matrix_t m;
  cairo_matrix_init(&m, kx, 0, 0, ky, -p.x * kx, -p.y * ky);
  cairo_pattern_set_matrix(pattern, &m);
  // Picks whole pixels when scaling; a smoothing filter would blend opaque and clear ones into
  // half-transparent edges.
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_set_source(cr, pattern);
  cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
  cairo_fill(cr);
  cairo_pattern_destroy(pattern);
  cairo_destroy(cr);
  return TRUE;
}

namespace {

// The first picture of an .ico or .cur file's bytes; null when they do not hold one.
HICON IconFromFileBytes(const std::vector<unsigned char>& data) {
  // Directory: reserved 0, type 1 (icon) or 2 (cursor), count, then 16-byte entries.
  if (data.size() < 6 + 16 || Word(data, 0) != 0 || (Word(data, 2) != 1 && Word(data, 2) != 2) ||
      Word(data, 4) == 0)
    return nullptr;
  bool isIcon = Word(data, 2) == 1;
  // The 6-byte header is followed by the first entry, which holds the picture's byte count at 8
  // and its file offset at 12.
  uint32_t size = Dword(data, 6 + 8), offset = Dword(data, 6 + 12);
  // Testing offset first keeps the unsigned subtraction from wrapping. At least 8 bytes are needed
  // for the PNG signature to be compared.
  if (offset > data.size() || size > data.size() - offset || size < 8) return nullptr;
  const unsigned char* entry = data.data() + offset;
  static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  cairo_surface_t* picture =
      std::memcmp(entry, kPng, 8) == 0 ? ReadPngEntry(entry, size) : ReadDibEntry(entry, size);
  if (!picture) return nullptr;
  // A cursor's entry keeps its hot spot at bytes 4 and 6. An icon's entry uses those bytes for
  // planes and bit count, so its hot spot is set to 0.
  DWORD hotX = isIcon ? 0 : Word(data, 6 + 4), hotY = isIcon ? 0 : Word(data, 6 + 6);
  return AddIcon(picture, nullptr, isIcon, hotX, hotY);
}

}  // namespace

// Reads the whole file into memory before parsing. A file that cannot be opened gives null, and an
// empty one fails the size test in IconFromFileBytes.
HICON LoadIconFile(LPCSTR path) {
  if (!path) return nullptr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  return IconFromFileBytes(
      std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

HICON LoadIcon(HINSTANCE inst, LPCSTR name) {
  const unsigned char* bytes = nullptr;
  size_t size = 0;
  if (!base::FindResourceBytes(inst, base::kResourceIcon, name, bytes, size)) return nullptr;
  // The resource goes through the same parser as a file, so it must hold a complete .ico or .cur
  // image, directory included.
  return IconFromFileBytes(std::vector<unsigned char>(bytes, bytes + size));
}
