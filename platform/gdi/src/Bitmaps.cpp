// Bitmaps: device-dependent bitmaps, DIB sections and their bits.
#include "DcState.h"
#include "Dib.h"
#include "Pixels.h"

#include <base/Resources.h>
#include <gdi/GdiApi.h>
#include <gdi/Icons.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

namespace gdi {

void BitmapObject::PullDib(const cairo_rectangle_int_t* area) {
  if (!dib || !surface) return;
  const cairo_rectangle_int_t all{0, 0, width, height};
  const cairo_rectangle_int_t& part = area ? *area : all;
  cairo_surface_flush(surface);
  DibToSurfaceArea(bits.data(), bitsPixel, topDown, surface, part);
  cairo_surface_mark_dirty_rectangle(surface, part.x, part.y, part.width, part.height);
}

void BitmapObject::PushDib(const cairo_rectangle_int_t* area) {
  if (dib && surface) SurfaceToDib(surface, bitsPixel, topDown, bits.data(), area);
}

namespace {

// The pixel memory of large bitmaps is kept for the next ones: on a fresh buffer the first touch
// of every page costs more than drawing a page into it (page pictures, a view's double buffer
// made at every paint). A few buffers, bounded in total; never released at exit.
class PixelCache {
 public:
  static constexpr size_t kMinBytes = size_t(1) << 20, kMaxBytes = size_t(96) << 20, kMaxBlocks = 4;
  struct Block {
    unsigned char* data;
    size_t bytes;
  };
  static PixelCache& Get() {
    static PixelCache* cache = new PixelCache;
    return *cache;
  }
  // A block of at least n bytes (not cleared): a kept one not much larger, else a new one.
  Block* Take(size_t n) {
    if (n >= kMinBytes) {
      std::lock_guard<std::mutex> lock(m_mutex);
      for (size_t i = 0; i < m_kept.size(); ++i)
        if (m_kept[i]->bytes >= n && m_kept[i]->bytes / 2 <= n) {
          Block* b = m_kept[i];
          m_kept.erase(m_kept.begin() + long(i));
          m_bytes -= b->bytes;
          return b;
        }
    }
    auto* data = static_cast<unsigned char*>(std::malloc(n));
    return data ? new Block{data, n} : nullptr;
  }
  static void Give(void* p) {
    auto* b = static_cast<Block*>(p);
    PixelCache& c = Get();
    if (b->bytes >= kMinBytes && b->bytes <= kMaxBytes) {
      std::lock_guard<std::mutex> lock(c.m_mutex);
      // The oldest go first.
      while (!c.m_kept.empty() && (c.m_kept.size() >= kMaxBlocks || c.m_bytes + b->bytes > kMaxBytes)) {
        c.m_bytes -= c.m_kept.front()->bytes;
        Free(c.m_kept.front());
        c.m_kept.erase(c.m_kept.begin());
      }
      c.m_kept.push_back(b);
      c.m_bytes += b->bytes;
      return;
    }
    Free(b);
  }

 private:
  static void Free(Block* b) {
    std::free(b->data);
    delete b;
  }
  std::mutex m_mutex;
  std::vector<Block*> m_kept;
  size_t m_bytes = 0;
};

const cairo_user_data_key_t kPixelBlock{};

// An RGB24 surface on memory of the cache; the memory goes back to it with the surface.
cairo_surface_t* NewPixelSurface(int w, int h) {
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, w);
  if (stride <= 0) return nullptr;
  PixelCache::Block* block = PixelCache::Get().Take(size_t(stride) * size_t(h));
  if (!block) return nullptr;
  cairo_surface_t* s = cairo_image_surface_create_for_data(block->data, CAIRO_FORMAT_RGB24, w, h, stride);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(s, &kPixelBlock, block, PixelCache::Give) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    PixelCache::Give(block);
    return nullptr;
  }
  return s;
}

}  // namespace

// black: fill the pixels; a DIB section leaves them, since its bits are copied in before any use.
static HBITMAP NewBitmap(int w, int h, int bitsPixel, bool black = true) {
  cairo_surface_t* s = NewPixelSurface(w, h);
  if (!s) return nullptr;
  if (black) FillSurface(s, 0xFF000000u);
  auto b = std::make_unique<BitmapObject>();
  b->surface = s;
  b->width = w;
  b->height = h;
  b->bitsPixel = bitsPixel;
  return HandleOf<HBITMAP>(HandleTable::Add(std::move(b)));
}

// Bitmaps larger than this are refused rather than risking the allocation.
static bool SizeOk(int w, int h) { return w > 0 && h > 0 && w <= 32767 && h <= 32767; }

}  // namespace gdi

using namespace gdi;

HBITMAP CreateBitmap(int width, int height, UINT, UINT bitsPixel, const void* bits) {
  if (width == 0 || height == 0) width = height = 1;
  if (!SizeOk(width, height)) return nullptr;
  int bpp = bitsPixel == 1 ? 1 : 32;
  HBITMAP h = NewBitmap(width, height, bpp);
  BitmapObject* b = FindBitmap(h);
  if (b && bits) {
    // Device-dependent rows are padded to 16 bits; set bits of a monochrome bitmap are white.
    const unsigned char* src = static_cast<const unsigned char*>(bits);
    int stride = ((width * static_cast<int>(bitsPixel) + 15) / 16) * 2;
    for (int y = 0; y < height; ++y) {
      uint32_t* row = PixelRow(b->surface, y);
      const unsigned char* s = src + static_cast<size_t>(y) * stride;
      for (int x = 0; x < width; ++x) {
        if (bitsPixel == 1)
          row[x] = (s[x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFFFFu : 0xFF000000u;
        else if (bitsPixel == 24)
          row[x] = 0xFF000000u | (s[x * 3 + 2] << 16) | (s[x * 3 + 1] << 8) | s[x * 3];
        else if (bitsPixel == 32)
          row[x] = 0xFF000000u | (s[x * 4 + 2] << 16) | (s[x * 4 + 1] << 8) | s[x * 4];
      }
    }
    cairo_surface_mark_dirty(b->surface);
  }
  return h;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width == 0 || height == 0) return CreateBitmap(1, 1, 1, 1, nullptr);
  if (!SizeOk(width, height)) return nullptr;
  return NewBitmap(width, height, 32);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* bmi, UINT, void** bits, HANDLE, DWORD) {
  if (bits) *bits = nullptr;
  if (!bmi) return nullptr;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  int w = h.biWidth, hgt = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || !SizeOk(w, hgt)) return nullptr;
  if ((h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB) return nullptr;
  HBITMAP hb = NewBitmap(w, hgt, h.biBitCount, false);
  BitmapObject* b = FindBitmap(hb);
  if (!b) return nullptr;
  b->dib = true;
  b->topDown = h.biHeight < 0;
  b->bits.assign(static_cast<size_t>(b->DibStride()) * hgt, 0);
  if (bits) *bits = b->bits.data();
  return hb;
}

int GetDIBits(HDC, HBITMAP bmp, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO bmi, UINT) {
  BitmapObject* b = FindBitmap(bmp);
  if (!b || !bmi) return 0;
  BITMAPINFOHEADER& h = bmi->bmiHeader;
  if (!bits) {
    // Fills in the picture's format, as Windows does for a null bits pointer.
    h.biWidth = b->width;
    h.biHeight = b->height;
    h.biPlanes = 1;
    if (h.biBitCount != 24 && h.biBitCount != 32) h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(DibRowBytes(b->width, h.biBitCount) * b->height);
    return b->height;
  }
  if (h.biBitCount != 24 && h.biBitCount != 32) return 0;
  if (b->dib) b->PullDib();
  bool topDown = h.biHeight < 0;
  const size_t stride = static_cast<size_t>(DibRowBytes(b->width, h.biBitCount));
  if (start >= static_cast<UINT>(b->height)) return 0;
  UINT n = lines;
  if (start + n > static_cast<UINT>(b->height)) n = static_cast<UINT>(b->height) - start;
  // Straight into the caller's rows (a page-sized picture in between cost more than the copy).
  cairo_surface_flush(b->surface);
  const size_t used = static_cast<size_t>(b->width) * (h.biBitCount / 8);
  for (UINT k = 0; k < n; ++k) {
    const UINT row = start + k;  // in the caller's row order
    const int y = topDown ? static_cast<int>(row) : b->height - 1 - static_cast<int>(row);
    unsigned char* out = static_cast<unsigned char*>(bits) + k * stride;
    SurfaceRowToDib(PixelRow(b->surface, y), 0, b->width, h.biBitCount, out);
    std::memset(out + used, 0, stride - used);
  }
  return static_cast<int>(n);
}

int SetDIBits(HDC, HBITMAP bmp, UINT start, UINT lines, const void* bits, const BITMAPINFO* bmi, UINT) {
  BitmapObject* b = FindBitmap(bmp);
  if (!b || !bmi || !bits || start != 0) return 0;
  cairo_surface_t* s = DibToSurface(bmi, bits, static_cast<int>(lines));
  if (!s) return 0;
  if (b->dib) b->PullDib();
  cairo_t* cr = cairo_create(b->surface);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  b->PushDib();
  int h = bmi->bmiHeader.biHeight < 0 ? -bmi->bmiHeader.biHeight : bmi->bmiHeader.biHeight;
  return static_cast<int>(lines) < h ? static_cast<int>(lines) : h;
}

namespace {

// A BMP file's bytes as a 24-bit DIB section; null when they do not hold one.
HBITMAP BitmapFromFileBytes(const unsigned char* data, size_t size) {
  if (!data || size < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)) return nullptr;
  BITMAPFILEHEADER fh;
  std::memcpy(&fh, data, sizeof fh);
  if (fh.bfType != 0x4D42 || fh.bfOffBits <= sizeof fh || fh.bfOffBits > size) return nullptr;  // "BM"
  // The header and colour table, copied to aligned memory.
  std::vector<uint32_t> head((fh.bfOffBits - sizeof fh + 3) / 4 + 1, 0);
  std::memcpy(head.data(), data + sizeof fh, fh.bfOffBits - sizeof fh);
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(head.data());
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  if (fh.bfOffBits - sizeof fh < sizeof(BITMAPINFOHEADER)) return nullptr;
  int w = h.biWidth, hgt = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (!SizeOk(w, hgt) || h.biBitCount == 0) return nullptr;
  size_t need = static_cast<size_t>(DibRowBytes(w, h.biBitCount)) * hgt;
  if (size - fh.bfOffBits < need) return nullptr;
  size_t table =
      h.biBitCount <= 8
          ? (h.biClrUsed && h.biClrUsed < (1u << h.biBitCount) ? h.biClrUsed : 1u << h.biBitCount) * 4
          : 0;
  if (h.biSize + table > fh.bfOffBits - sizeof fh) return nullptr;
  cairo_surface_t* s = DibToSurface(bmi, data + fh.bfOffBits);
  if (!s) return nullptr;
  BITMAPINFO out = DibHeader(w, hgt, 24);
  HBITMAP hb = CreateDIBSection(nullptr, &out, DIB_RGB_COLORS, nullptr, nullptr, 0);
  if (BitmapObject* b = FindBitmap(hb)) {
    cairo_t* cr = cairo_create(b->surface);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    b->PushDib();
  }
  cairo_surface_destroy(s);
  return hb;
}

}  // namespace

HBITMAP LoadBitmapFile(LPCSTR path) {
  if (!path) return nullptr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return nullptr;
  std::vector<unsigned char> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return BitmapFromFileBytes(data.data(), data.size());
}

HBITMAP LoadBitmap(HINSTANCE inst, LPCSTR name) {
  const unsigned char* bytes = nullptr;
  size_t size = 0;
  if (!base::FindResourceBytes(inst, base::kResourceBitmap, name, bytes, size)) return nullptr;
  return BitmapFromFileBytes(bytes, size);
}

HANDLE LoadImage(HINSTANCE inst, LPCSTR name, UINT type, int, int, UINT flags) {
  if (!(flags & LR_LOADFROMFILE)) {
    if (type == IMAGE_BITMAP) return LoadBitmap(inst, name);
    if (type == IMAGE_ICON) return LoadIcon(inst, name);
    return nullptr;
  }
  if (type == IMAGE_ICON) return LoadIconFile(name);
  if (type != IMAGE_BITMAP) return nullptr;
  return LoadBitmapFile(name);
}

int MulDiv(int a, int b, int c) {
  if (c == 0) return -1;
  long long p = static_cast<long long>(a) * b;
  long long q = p / c, r = p % c;
  // Round half away from zero.
  if (2 * (r < 0 ? -r : r) >= (c < 0 ? -static_cast<long long>(c) : c)) q += ((p < 0) != (c < 0)) ? -1 : 1;
  if (q > 0x7FFFFFFFLL || q < -0x7FFFFFFFLL - 1) return -1;
  return static_cast<int>(q);
}
