// MFC region (device units when used for clipping, logical units in FillRgn).
#pragma once

#include <gdi/CGdiObject.h>

// Creates regions of several shapes, combines and moves them, and tests points and rectangles
// against them. The Create members attach a new handle, while CombineRgn, SetRectRgn and OffsetRgn
// change the region already held, so one has to be created first.
class CRgn : public CGdiObject {
 public:
  BOOL CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
  BOOL CreateRectRgnIndirect(const RECT* rc) { return Attach(::CreateRectRgnIndirect(rc)); }
  BOOL CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
  BOOL CreateEllipticRgnIndirect(const RECT* rc) { return Attach(::CreateEllipticRgnIndirect(rc)); }
  BOOL CreateRoundRectRgn(int l, int t, int r, int b, int w, int h) {
    return Attach(::CreateRoundRectRgn(l, t, r, b, w, h));
  }
  BOOL CreatePolygonRgn(const POINT* pts, int count, int mode) {
    return Attach(::CreatePolygonRgn(pts, count, mode));
  }
  // This object is the destination and must already hold a region, even an empty one, whose
  // contents are replaced. The result is the region type, ERROR on failure.
  int CombineRgn(const CRgn* a, const CRgn* b, int mode) {
    return ::CombineRgn(*this, a ? static_cast<HRGN>(a->m_hObject) : nullptr,
                        b ? static_cast<HRGN>(b->m_hObject) : nullptr, mode);
  }
  // RGN_COPY reads just the first source, hence the null second one.
  int CopyRgn(const CRgn* src) { return CombineRgn(src, nullptr, RGN_COPY); }
  void SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(*this, l, t, r, b); }
  void SetRectRgn(const RECT* rc) {
    // A null rectangle leaves the region unchanged.
    if (rc) ::SetRectRgn(*this, rc->left, rc->top, rc->right, rc->bottom);
  }
  int OffsetRgn(int dx, int dy) { return ::OffsetRgn(*this, dx, dy); }
  int OffsetRgn(POINT pt) { return ::OffsetRgn(*this, pt.x, pt.y); }
  int GetRgnBox(LPRECT rc) const { return ::GetRgnBox(*this, rc); }
  BOOL PtInRegion(int x, int y) const { return ::PtInRegion(*this, x, y); }
  BOOL PtInRegion(POINT pt) const { return ::PtInRegion(*this, pt.x, pt.y); }
  BOOL RectInRegion(const RECT* rc) const { return ::RectInRegion(*this, rc); }
  // A null other compares as unequal.
  BOOL EqualRgn(const CRgn* other) const { return other && ::EqualRgn(*this, *other); }
  operator HRGN() const { return static_cast<HRGN>(m_hObject); }
  static CRgn* FromHandle(HRGN h);
};
