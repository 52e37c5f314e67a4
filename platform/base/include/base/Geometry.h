// Points, sizes and rectangles: the Win32 functions on RECT and the MFC classes CPoint, CSize, CRect.
// Rectangles are half-open: right and bottom lie outside. A rectangle with width or height <= 0 is empty.
#pragma once

#include <base/WinTypes.h>

// ---- Win32 functions on RECT; each returns FALSE when given a null pointer ----
BOOL SetRect(LPRECT rc, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rc);
BOOL CopyRect(LPRECT dst, const RECT* src);
// TRUE when width or height is <= 0.
BOOL IsRectEmpty(const RECT* rc);
BOOL EqualRect(const RECT* a, const RECT* b);
// TRUE when left <= x < right and top <= y < bottom.
BOOL PtInRect(const RECT* rc, POINT pt);
BOOL OffsetRect(LPRECT rc, int dx, int dy);
// Grows all four sides outwards by dx and dy (negative values shrink).
BOOL InflateRect(LPRECT rc, int dx, int dy);
// Overlap of a and b; an empty result (no overlap, or either input empty) sets dst to all zeros and returns
// FALSE.
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b);
// Smallest rectangle holding both; empty inputs are ignored; FALSE (dst zeroed) when both are empty.
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b);

class CSize;
class CRect;

class CPoint : public tagPOINT {
 public:
  CPoint() : tagPOINT{0, 0} {}
  CPoint(int x0, int y0) : tagPOINT{x0, y0} {}
  CPoint(POINT pt) : tagPOINT(pt) {}
  explicit CPoint(SIZE sz) : tagPOINT{sz.cx, sz.cy} {}
  // A packed lParam: x in the low word, y in the high word, both signed.
  explicit CPoint(DWORD packed) : tagPOINT{(SHORT)LOWORD(packed), (SHORT)HIWORD(packed)} {}

  void Offset(int dx, int dy) { x += dx, y += dy; }
  void Offset(POINT pt) { Offset(pt.x, pt.y); }
  void Offset(SIZE sz) { Offset(sz.cx, sz.cy); }
  void SetPoint(int x0, int y0) { x = x0, y = y0; }

  bool operator==(POINT pt) const { return x == pt.x && y == pt.y; }
  bool operator!=(POINT pt) const { return !(*this == pt); }
  void operator+=(SIZE sz) { Offset(sz); }
  void operator-=(SIZE sz) { Offset(-sz.cx, -sz.cy); }
  void operator+=(POINT pt) { Offset(pt); }
  void operator-=(POINT pt) { Offset(-pt.x, -pt.y); }
  CPoint operator+(SIZE sz) const { return CPoint(x + sz.cx, y + sz.cy); }
  CPoint operator-(SIZE sz) const { return CPoint(x - sz.cx, y - sz.cy); }
  CPoint operator+(POINT pt) const { return CPoint(x + pt.x, y + pt.y); }
  CPoint operator-() const { return CPoint(-x, -y); }
  inline CSize operator-(POINT pt) const;
  inline CRect operator+(const RECT* rc) const;
  inline CRect operator-(const RECT* rc) const;
};

class CSize : public tagSIZE {
 public:
  CSize() : tagSIZE{0, 0} {}
  CSize(int cx0, int cy0) : tagSIZE{cx0, cy0} {}
  CSize(SIZE sz) : tagSIZE(sz) {}
  explicit CSize(POINT pt) : tagSIZE{pt.x, pt.y} {}
  explicit CSize(DWORD packed) : tagSIZE{(SHORT)LOWORD(packed), (SHORT)HIWORD(packed)} {}

  void SetSize(int cx0, int cy0) { cx = cx0, cy = cy0; }
  bool operator==(SIZE sz) const { return cx == sz.cx && cy == sz.cy; }
  bool operator!=(SIZE sz) const { return !(*this == sz); }
  void operator+=(SIZE sz) { cx += sz.cx, cy += sz.cy; }
  void operator-=(SIZE sz) { cx -= sz.cx, cy -= sz.cy; }
  CSize operator+(SIZE sz) const { return CSize(cx + sz.cx, cy + sz.cy); }
  CSize operator-(SIZE sz) const { return CSize(cx - sz.cx, cy - sz.cy); }
  CSize operator-() const { return CSize(-cx, -cy); }
  CPoint operator+(POINT pt) const { return CPoint(pt.x + cx, pt.y + cy); }
  CPoint operator-(POINT pt) const { return CPoint(pt.x - cx, pt.y - cy); }
  inline CRect operator+(const RECT* rc) const;
  inline CRect operator-(const RECT* rc) const;
};

class CRect : public tagRECT {
 public:
  CRect() : tagRECT{0, 0, 0, 0} {}
  CRect(int l, int t, int r, int b) : tagRECT{l, t, r, b} {}
  CRect(const RECT& rc) : tagRECT(rc) {}
  CRect(const RECT* rc) : tagRECT(rc ? *rc : RECT{0, 0, 0, 0}) {}
  CRect(POINT pt, SIZE sz) : tagRECT{pt.x, pt.y, pt.x + sz.cx, pt.y + sz.cy} {}
  CRect(POINT topLeft, POINT bottomRight) : tagRECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}

  operator LPRECT() { return this; }
  operator LPCRECT() const { return this; }

  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  CSize Size() const { return CSize(Width(), Height()); }
  // References into the rectangle, so `rc.TopLeft() = pt` moves the corner.
  CPoint& TopLeft() { return *reinterpret_cast<CPoint*>(&left); }
  CPoint& BottomRight() { return *reinterpret_cast<CPoint*>(&right); }
  const CPoint& TopLeft() const { return *reinterpret_cast<const CPoint*>(&left); }
  const CPoint& BottomRight() const { return *reinterpret_cast<const CPoint*>(&right); }
  CPoint CenterPoint() const { return CPoint((left + right) / 2, (top + bottom) / 2); }

  BOOL IsRectEmpty() const { return ::IsRectEmpty(this); }
  BOOL IsRectNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  BOOL PtInRect(POINT pt) const { return ::PtInRect(this, pt); }
  BOOL EqualRect(const RECT* rc) const { return ::EqualRect(this, rc); }

  void SetRect(int l, int t, int r, int b) { ::SetRect(this, l, t, r, b); }
  void SetRect(POINT topLeft, POINT bottomRight) {
    SetRect(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
  }
  void SetRectEmpty() { ::SetRectEmpty(this); }
  void CopyRect(const RECT* src) { ::CopyRect(this, src); }
  // Swaps sides so that left <= right and top <= bottom.
  void NormalizeRect();

  void InflateRect(int dx, int dy) { ::InflateRect(this, dx, dy); }
  void InflateRect(SIZE sz) { InflateRect(sz.cx, sz.cy); }
  // Moves each side outwards by the matching member of rc.
  void InflateRect(const RECT* rc) { InflateRect(rc->left, rc->top, rc->right, rc->bottom); }
  void InflateRect(int l, int t, int r, int b) { left -= l, top -= t, right += r, bottom += b; }
  void DeflateRect(int dx, int dy) { InflateRect(-dx, -dy); }
  void DeflateRect(SIZE sz) { InflateRect(-sz.cx, -sz.cy); }
  void DeflateRect(const RECT* rc) { DeflateRect(rc->left, rc->top, rc->right, rc->bottom); }
  void DeflateRect(int l, int t, int r, int b) { left += l, top += t, right -= r, bottom -= b; }

  void OffsetRect(int dx, int dy) { ::OffsetRect(this, dx, dy); }
  void OffsetRect(POINT pt) { OffsetRect(pt.x, pt.y); }
  void OffsetRect(SIZE sz) { OffsetRect(sz.cx, sz.cy); }
  void MoveToX(int x) { right += x - left, left = x; }
  void MoveToY(int y) { bottom += y - top, top = y; }
  void MoveToXY(int x, int y) { MoveToX(x), MoveToY(y); }
  void MoveToXY(POINT pt) { MoveToXY(pt.x, pt.y); }

  BOOL IntersectRect(const RECT* a, const RECT* b) { return ::IntersectRect(this, a, b); }
  BOOL UnionRect(const RECT* a, const RECT* b) { return ::UnionRect(this, a, b); }

  bool operator==(const RECT& rc) const { return ::EqualRect(this, &rc) != FALSE; }
  bool operator!=(const RECT& rc) const { return !(*this == rc); }
  void operator+=(POINT pt) { OffsetRect(pt); }
  void operator+=(SIZE sz) { OffsetRect(sz); }
  void operator+=(const RECT* rc) { InflateRect(rc); }
  void operator-=(POINT pt) { OffsetRect(-pt.x, -pt.y); }
  void operator-=(SIZE sz) { OffsetRect(-sz.cx, -sz.cy); }
  void operator-=(const RECT* rc) { DeflateRect(rc); }
  void operator&=(const RECT& rc) { ::IntersectRect(this, this, &rc); }
  void operator|=(const RECT& rc) { ::UnionRect(this, this, &rc); }
  CRect operator+(POINT pt) const {
    CRect r(*this);
    r.OffsetRect(pt);
    return r;
  }
  CRect operator-(POINT pt) const {
    CRect r(*this);
    r.OffsetRect(-pt.x, -pt.y);
    return r;
  }
  CRect operator+(SIZE sz) const {
    CRect r(*this);
    r.OffsetRect(sz);
    return r;
  }
  CRect operator-(SIZE sz) const {
    CRect r(*this);
    r.OffsetRect(-sz.cx, -sz.cy);
    return r;
  }
  CRect operator+(const RECT* rc) const {
    CRect r(*this);
    r.InflateRect(rc);
    return r;
  }
  CRect operator-(const RECT* rc) const {
    CRect r(*this);
    r.DeflateRect(rc);
    return r;
  }
  CRect operator&(const RECT& rc) const {
    CRect r;
    ::IntersectRect(&r, this, &rc);
    return r;
  }
  CRect operator|(const RECT& rc) const {
    CRect r;
    ::UnionRect(&r, this, &rc);
    return r;
  }
};

inline CSize CPoint::operator-(POINT pt) const { return CSize(x - pt.x, y - pt.y); }
inline CRect CPoint::operator+(const RECT* rc) const {
  CRect r(rc);
  r.OffsetRect(x, y);
  return r;
}
inline CRect CPoint::operator-(const RECT* rc) const {
  CRect r(rc);
  r.OffsetRect(-x, -y);
  return r;
}
inline CRect CSize::operator+(const RECT* rc) const {
  CRect r(rc);
  r.OffsetRect(cx, cy);
  return r;
}
inline CRect CSize::operator-(const RECT* rc) const {
  CRect r(rc);
  r.OffsetRect(-cx, -cy);
  return r;
}
