/*
 * Does rectangle arithmetic on half-open rectangles: the left and top edges belong to the area,
 * the right and bottom ones do not. Null pointers are answered with FALSE, except by IsRectEmpty,
 * which counts a null rectangle as empty. Intersection and union rest on that emptiness test.
 */
#include <base/Geometry.h>

#include <algorithm>

namespace {
BOOL EmptyResult(LPRECT dst) {
  SetRectEmpty(dst);
  return FALSE;
}
}  // namespace

BOOL SetRect(LPRECT rc, int left, int top, int right, int bottom) {
  if (!rc) return FALSE;
  rc->left = left;
  rc->top = top;
  rc->right = right;
  rc->bottom = bottom;
  return TRUE;
}

BOOL SetRectEmpty(LPRECT rc) { return SetRect(rc, 0, 0, 0, 0); }

BOOL CopyRect(LPRECT dst, const RECT* src) {
  if (!dst || !src) return FALSE;
  *dst = *src;
  return TRUE;
}

BOOL IsRectEmpty(const RECT* rc) { return !rc || rc->left >= rc->right || rc->top >= rc->bottom; }

BOOL EqualRect(const RECT* a, const RECT* b) {
  if (!a || !b) return FALSE;
  return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

BOOL PtInRect(const RECT* rc, POINT pt) {
  if (!rc) return FALSE;
  // With edges 0 and 10, x = 9 is inside and x = 10 is not, so rectangles that touch share no
  // point.
  return pt.x >= rc->left && pt.x < rc->right && pt.y >= rc->top && pt.y < rc->bottom;
}

BOOL OffsetRect(LPRECT rc, int dx, int dy) {
  if (!rc) return FALSE;
  rc->left += dx;
  rc->right += dx;
  rc->top += dy;
  rc->bottom += dy;
  return TRUE;
}

BOOL InflateRect(LPRECT rc, int dx, int dy) {
  if (!rc) return FALSE;
  // Negative amounts shrink, and edges may cross: 0..10 with dx -6 becomes 6..4, which IsRectEmpty
  // calls empty.
  rc->left -= dx;
  rc->right += dx;
  rc->top -= dy;
  rc->bottom += dy;
  return TRUE;
}

BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  if (IsRectEmpty(a) || IsRectEmpty(b)) return EmptyResult(dst);
  // Read both inputs before writing: dst may alias either.
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  // Rectangles that do not overlap give crossed edges: 0..10 and 20..30 give left 20, right 10.
  if (IsRectEmpty(&r)) return EmptyResult(dst);
  *dst = r;
  return TRUE;
}

BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b) {
  if (!dst || !a || !b) return FALSE;
  const bool emptyA = IsRectEmpty(a), emptyB = IsRectEmpty(b);
  if (emptyA && emptyB) return EmptyResult(dst);
  // An empty input is left out because its coordinates would stretch the result: 0..0 with 50..60
  // would give 0..60.
  if (emptyA) return CopyRect(dst, b);
  if (emptyB) return CopyRect(dst, a);
  RECT r{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
         std::max(a->bottom, b->bottom)};
  *dst = r;
  return TRUE;
}

void CRect::NormalizeRect() {
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
}
