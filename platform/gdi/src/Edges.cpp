// Three-dimensional edges and the button pictures of DrawFrameControl, in the system colours.
#include "Raster.h"
#include "Shapes.h"

#include <gdi/GdiApi.h>

#include <algorithm>
#include <cmath>

namespace gdi {
namespace {

// The paint names R2_COPYPEN itself instead of taking the raster operation selected in the DC.
void Solid(DcObject& dc, const RECT& r, COLORREF c) {
  FillDeviceRect(dc, r, Paint{c, nullptr, R2_COPYPEN, false, 0});
}

// One pixel wide border: top and left in `tl`, bottom and right in `br`, on the sides asked.
void Border(DcObject& dc, const RECT& d, COLORREF tl, COLORREF br, UINT sides) {
  // Small rectangles can turn inside out after Shrink; nothing is drawn for them.
  if (d.right <= d.left || d.bottom <= d.top) return;
  if (sides & BF_TOP) Solid(dc, RECT{d.left, d.top, d.right, d.top + 1}, tl);
  if (sides & BF_LEFT) Solid(dc, RECT{d.left, d.top, d.left + 1, d.bottom}, tl);
  // Bottom and right are drawn after top and left, so they own the two corners where the colours
  // meet.
  if (sides & BF_BOTTOM) Solid(dc, RECT{d.left, d.bottom - 1, d.right, d.bottom}, br);
  if (sides & BF_RIGHT) Solid(dc, RECT{d.right - 1, d.top, d.right, d.bottom}, br);
}

// Steps in by one pixel only on the sides that carry a border. A side without one stays put, so
// the next ring and the middle run right up to it.
RECT Shrink(const RECT& d, UINT sides) {
  RECT r = d;
  if (sides & BF_LEFT) ++r.left;
  if (sides & BF_TOP) ++r.top;
  if (sides & BF_RIGHT) --r.right;
  if (sides & BF_BOTTOM) --r.bottom;
  return r;
}

// Draws a filled circle, its centre and radius in device units; halves are allowed, which lets a
// box of odd size have a true centre.
void Ellipse(DcObject& dc, double cx, double cy, double r, COLORREF c) {
  FillDevice(
      dc, [&](cairo_t* cr) { cairo_arc(cr, cx, cy, r, 0, 2 * M_PI); },
      Paint{c, nullptr, R2_COPYPEN, false, 0});
}

}  // namespace

// Draws the edge on device rectangle d and returns the inside left over.
RECT DrawDeviceEdge(DcObject& dc, RECT d, UINT edge, UINT flags) {
  // Up to two rings, each one pixel wide: the outer one is drawn on `d`, which then shrinks, and
  // the inner one goes on what is left. With both rings on all four sides, a 20 x 20 rectangle
  // returns a 16 x 16 inside.
  UINT sides = flags & BF_RECT;
  bool flat = (flags & BF_FLAT) != 0, mono = (flags & BF_MONO) != 0;
  if (edge & BDR_OUTER) {
    // BF_MONO wins over BF_FLAT, and either replaces the two-tone look by one colour. Otherwise a
    // raised edge is light at top and left and dark at bottom and right, and a sunken one the
    // reverse.
    COLORREF tl, br;
    if (mono)
      tl = br = GetSysColor(COLOR_WINDOWFRAME);
    else if (flat)
      tl = br = GetSysColor(COLOR_BTNSHADOW);
    else if (edge & BDR_RAISEDOUTER)
      tl = GetSysColor(COLOR_3DLIGHT), br = GetSysColor(COLOR_3DDKSHADOW);
    else
      tl = GetSysColor(COLOR_BTNSHADOW), br = GetSysColor(COLOR_BTNHIGHLIGHT);
    Border(dc, d, tl, br, sides);
    d = Shrink(d, sides);
  }
  if (edge & BDR_INNER) {
    COLORREF tl, br;
    if (mono || flat)
      tl = br = GetSysColor(flat && !mono ? COLOR_BTNFACE : COLOR_WINDOW);
    else if (edge & BDR_RAISEDINNER)
      tl = GetSysColor(COLOR_BTNHIGHLIGHT), br = GetSysColor(COLOR_BTNSHADOW);
    else
      tl = GetSysColor(COLOR_3DDKSHADOW), br = GetSysColor(COLOR_3DLIGHT);
    Border(dc, d, tl, br, sides);
    d = Shrink(d, sides);
  }
  // The fill covers only what the rings left over, so it has to come after both.
  if (flags & BF_MIDDLE) Solid(dc, d, GetSysColor(flat || mono ? COLOR_WINDOW : COLOR_BTNFACE));
  return d;
}

// A scroll-bar arrow button: the face with its edge, and a triangle pointing the way asked.
static BOOL DrawScrollArrow(DcObject& dc, const RECT& d, UINT state) {
  bool flat = (state & DFCS_FLAT) != 0;
  RECT inside = DrawDeviceEdge(dc, d, (state & DFCS_PUSHED) ? EDGE_SUNKEN : EDGE_RAISED,
                               BF_RECT | (flat ? BF_FLAT : 0));
  // The face is filled here rather than with BF_MIDDLE, which would give a flat button
  // COLOR_WINDOW instead of the button colour.
  Solid(dc, inside, GetSysColor(COLOR_BTNFACE));
  double w = inside.right - inside.left, h = inside.bottom - inside.top;
  if (w <= 0 || h <= 0) return TRUE;
  // `r` is half the triangle's base and also its full height, centred on the face: an inside of 12
  // x 12 gives r = 4, a base of 8 and a height of 4.
  double cx = inside.left + w / 2, cy = inside.top + h / 2, r = std::min(w, h) / 3;
  COLORREF mark = GetSysColor((state & DFCS_INACTIVE) ? COLOR_GRAYTEXT : COLOR_BTNTEXT);
  // The low two bits of the state pick the direction; the value not named in the switch below
  // points right.
  UINT way = state & 0x3;
  FillDevice(
      dc,
      [&](cairo_t* cr) {
        switch (way) {
          case DFCS_SCROLLUP:
            cairo_move_to(cr, cx - r, cy + r / 2);
            cairo_line_to(cr, cx + r, cy + r / 2);
            cairo_line_to(cr, cx, cy - r / 2);
            break;
          case DFCS_SCROLLDOWN:
            cairo_move_to(cr, cx - r, cy - r / 2);
            cairo_line_to(cr, cx + r, cy - r / 2);
            cairo_line_to(cr, cx, cy + r / 2);
            break;
          case DFCS_SCROLLLEFT:
            cairo_move_to(cr, cx + r / 2, cy - r);
            cairo_line_to(cr, cx + r / 2, cy + r);
            cairo_line_to(cr, cx - r / 2, cy);
            break;
          default:
            cairo_move_to(cr, cx - r / 2, cy - r);
            cairo_line_to(cr, cx - r / 2, cy + r);
            cairo_line_to(cr, cx + r / 2, cy);
            break;
        }
        cairo_close_path(cr);
      },
      Paint{mark, nullptr, R2_COPYPEN, false, 0});
  return TRUE;
}

}  // namespace gdi

using namespace gdi;

BOOL DrawEdge(HDC hdc, LPRECT rc, UINT edge, UINT flags) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !rc) return FALSE;
  // Working in device pixels keeps the rings one pixel wide whatever the mapping mode.
  RECT inside = DrawDeviceEdge(*dc, ToDeviceRect(dc->a, *rc), edge, flags);
  // Only with BF_ADJUST is the caller's rectangle changed: it becomes the inside, taken back to
  // logical units.
  if (flags & BF_ADJUST) {
    POINT pts[2] = {{inside.left, inside.top}, {inside.right, inside.bottom}};
    DPtoLP(hdc, pts, 2);
    *rc = RECT{pts[0].x, pts[0].y, pts[1].x, pts[1].y};
  }
  return TRUE;
}

BOOL DrawFrameControl(HDC hdc, LPRECT rc, UINT type, UINT state) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !rc) return FALSE;
  // Other control types draw nothing and report failure.
  if (type != DFC_BUTTON && type != DFC_SCROLL) return FALSE;
  RECT d = ToDeviceRect(dc->a, *rc);
  if (type == DFC_SCROLL) return DrawScrollArrow(*dc, d, state);
  bool inactive = (state & DFCS_INACTIVE) != 0, pushed = (state & DFCS_PUSHED) != 0;
  bool checked = (state & DFCS_CHECKED) != 0;
  // The button kind is a value in the low five bits, apart from the flags for pushed, checked and
  // the like. What is neither a push button nor a radio button is drawn as a check box at the end.
  UINT kind = state & 0x1F;
  if (kind == DFCS_BUTTONPUSH) {
    DrawDeviceEdge(*dc, d, pushed ? EDGE_SUNKEN : EDGE_RAISED,
                   BF_RECT | BF_MIDDLE | ((state & DFCS_FLAT) ? BF_FLAT : 0));
    return TRUE;
  }
  // Check boxes and radio buttons are square, in the middle of the rectangle's height.
  int size = std::min(d.right - d.left, d.bottom - d.top);
  if (size <= 0) return TRUE;
  // The box keeps to the left edge: a rectangle 13 wide and 21 high gives a box of 13, moved down
  // by 4.
  RECT box{d.left, d.top + (d.bottom - d.top - size) / 2, 0, 0};
  box.right = box.left + size;
  box.bottom = box.top + size;
  COLORREF face = GetSysColor(inactive || pushed ? COLOR_BTNFACE : COLOR_WINDOW);
  COLORREF mark = GetSysColor(inactive ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT);
  if (kind & (DFCS_BUTTONRADIO | DFCS_BUTTONRADIOIMAGE | DFCS_BUTTONRADIOMASK)) {
    double c = size / 2.0, cx = box.left + c, cy = box.top + c;
    // Three discs, each a pixel smaller in radius, are painted over one another, which leaves two
    // rings around the face. A box of 13 uses radii 6.5, 5.5 and 4.5, and a checked dot of about
    // 2.2. The order matters, as a later disc covers the middle of the earlier one.
    Ellipse(*dc, cx, cy, c, GetSysColor(COLOR_BTNSHADOW));
    Ellipse(*dc, cx, cy, c - 1, GetSysColor(COLOR_3DDKSHADOW));
    Ellipse(*dc, cx, cy, c - 2, face);
    if (checked) Ellipse(*dc, cx, cy, std::max(1.0, size / 6.0), mark);
    return TRUE;
  }
  RECT inside = DrawDeviceEdge(*dc, box, EDGE_SUNKEN, BF_RECT);
  // The edge was drawn without BF_MIDDLE, so the inside is filled here in a face colour that
  // depends on the state.
  Solid(*dc, inside, face);
  // A checked three-state box shows its tick in the shadow colour, unless it is inactive and
  // already grey.
  if (checked) {
    // A tick from the left third down to the bottom third and up to the right.
    if ((state & DFCS_BUTTON3STATE) && !inactive) mark = GetSysColor(COLOR_BTNSHADOW);
    double w = inside.right - inside.left, h = inside.bottom - inside.top;
    double l = inside.left, t = inside.top;
    // The line grows with the box but never falls below one pixel: an inside 9 wide gives
    // round(1.5) = 2.
    Paint p{mark, nullptr, R2_COPYPEN, false, std::max(1.0, std::round(w / 6))};
    FillDevice(
        *dc,
        [&](cairo_t* cr) {
          // In an inside of 9 x 9 the tick runs from (1.8, 4.5) down to (3.78, 6.48) and up to
          // (7.2, 2.52).
          cairo_move_to(cr, l + w * 0.2, t + h * 0.5);
          cairo_line_to(cr, l + w * 0.42, t + h * 0.72);
          cairo_line_to(cr, l + w * 0.8, t + h * 0.28);
        },
        p);
  }
  return TRUE;
}
