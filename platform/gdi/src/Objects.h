// The objects behind GDI handles and the table that gives them small integer ids.
#pragma once

#include <gdi/GdiTypes.h>

#include <cairo.h>
#include <cstdint>
#include <memory>
#include <vector>

namespace gdi {

enum class Kind { Pen, Brush, Font, Bitmap, Region, Dc, Printer, Icon };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  Kind kind;
  bool stock = false;  // stock objects are never deleted
};

struct PenObject : Object {
  PenObject() : Object(Kind::Pen) {}
  UINT style = PS_SOLID;  // the whole style word (type, caps, joins, dash style)
  int width = 0;
  COLORREF color = 0;
  int Dash() const { return static_cast<int>(style & PS_STYLE_MASK); }
};

struct BrushObject : Object {
  BrushObject() : Object(Kind::Brush) {}
  ~BrushObject() override { cairo_surface_destroy(pattern); }
  UINT style = BS_SOLID;
  COLORREF color = 0;
  int hatch = 0;
  cairo_surface_t* pattern = nullptr;  // BS_PATTERN: an own copy of the bitmap's pixels
};

struct FontObject : Object {
  FontObject() : Object(Kind::Font) {}
  LOGFONT lf{};
};

// A bitmap's pixels live in a cairo image surface; a DIB section also keeps the caller-visible
// bits in Windows' layout, copied into the surface before drawing and back after it.
struct BitmapObject : Object {
  BitmapObject() : Object(Kind::Bitmap) {}
  ~BitmapObject() override { cairo_surface_destroy(surface); }
  cairo_surface_t* surface = nullptr;
  int width = 0;
  int height = 0;
  int bitsPixel = 32;
  bool dib = false;
  bool topDown = false;
  std::vector<uint8_t> bits;  // DIB bits (row stride DibStride)
  uint32_t selectedIn = 0;    // the memory DC holding it, 0 when none
  int DibStride() const { return ((width * bitsPixel + 31) / 32) * 4; }
  // DIB bits -> surface and back, of the whole bitmap or of an area in its pixels.
  void PullDib(const cairo_rectangle_int_t* area = nullptr);
  void PushDib(const cairo_rectangle_int_t* area = nullptr);
};

struct RegionObject : Object {
  RegionObject() : Object(Kind::Region), region(cairo_region_create()) {}
  ~RegionObject() override { cairo_region_destroy(region); }
  cairo_region_t* region;
};

// Handle ids start above a small range so that null and tiny integers never name an object.
class HandleTable {
 public:
  static uint32_t Add(std::unique_ptr<Object> obj);
  static Object* Find(uint32_t id);
  static std::unique_ptr<Object> Take(uint32_t id);  // removes the entry and gives the object back
  // Whether any DC has the object selected at the moment.
  static bool IsSelected(uint32_t id);
};

inline uint32_t IdOf(const void* h) {
  uintptr_t v = reinterpret_cast<uintptr_t>(h);
  return v > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(v);
}
template <class H>
inline H HandleOf(uint32_t id) {
  return reinterpret_cast<H>(static_cast<uintptr_t>(id));
}
template <class T>
inline T* Lookup(const void* h, Kind k) {
  Object* o = HandleTable::Find(IdOf(h));
  return o && o->kind == k ? static_cast<T*>(o) : nullptr;
}
inline PenObject* FindPen(const void* h) { return Lookup<PenObject>(h, Kind::Pen); }
inline BrushObject* FindBrush(const void* h) { return Lookup<BrushObject>(h, Kind::Brush); }
inline FontObject* FindFont(const void* h) { return Lookup<FontObject>(h, Kind::Font); }
inline BitmapObject* FindBitmap(const void* h) { return Lookup<BitmapObject>(h, Kind::Bitmap); }
inline RegionObject* FindRegion(const void* h) { return Lookup<RegionObject>(h, Kind::Region); }

// Stock objects, made once.
uint32_t StockId(int index);

}  // namespace gdi
