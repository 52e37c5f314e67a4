#include "Ruler.h"

#include "OutlinedText.h"

#include <cmath>

#include <gdi/Gdi.h>

namespace radix {

namespace {

const COLORREF kRulerColour = RGB(255, 255, 0);
const COLORREF kOutlineColour = RGB(0, 0, 0);
const int kMinorTick = 4, kMajorTick = 8;  // pixels, to the left of the line
const double kMinTickGap = 4;              // closer ticks would run together

// Whether a is a whole multiple of b (both millimetres from the tables below).
bool Divides(double b, double a) {
  const double q = a / b;
  return std::fabs(q - std::round(q)) < 1e-9;
}

}  // namespace

Ruler ChooseRuler(double mmPerPixel, double room) {
  Ruler r;
  if (!(mmPerPixel > 0) || !std::isfinite(mmPerPixel) || !(room > 0)) return r;
  // Round lengths from a millimetre to ten metres; the longest that fits.
  static const double kLengths[] = {1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000};
  for (double mm : kLengths)
    if (mm / mmPerPixel <= room) r.lengthMm = mm;
  if (r.lengthMm == 0) return r;
  r.pixels = r.lengthMm / mmPerPixel;
  // Centimetre ticks (millimetres on a ruler shorter than a centimetre), coarser where they crowd.
  static const double kTicks[] = {1, 10, 50, 100, 500, 1000, 5000};
  r.tickMm = r.lengthMm;
  for (double tick : kTicks) {
    if (tick < 10 && r.lengthMm >= 10) continue;
    if (Divides(tick, r.lengthMm) && tick / mmPerPixel >= kMinTickGap) {
      r.tickMm = tick;
      break;
    }
  }
  r.label.Format("%g cm", r.lengthMm / 10);
  return r;
}

void DrawRuler(CDC* pDC, const Ruler& ruler, int x, int centreY) {
  if (ruler.lengthMm <= 0 || !pDC) return;
  const int length = int(std::lround(ruler.pixels));
  const int top = centreY - length / 2, bottom = top + length;
  const int ticks = int(std::lround(ruler.lengthMm / ruler.tickMm));
  // Ticks from the top; every fifth and both ends long.
  auto tickRow = [&](int i) { return top + int(std::lround(i * ruler.pixels / ticks)); };
  auto tickWidth = [&](int i) { return i == 0 || i == ticks || i % 5 == 0 ? kMajorTick : kMinorTick; };
  // Filled rectangles rather than pen lines: whole pixels, the same on every device.
  for (int pass = 0; pass < 2; ++pass) {
    const int grow = pass == 0 ? 1 : 0;
    const COLORREF colour = pass == 0 ? kOutlineColour : kRulerColour;
    pDC->FillSolidRect(x - grow, top - grow, 1 + 2 * grow, length + 1 + 2 * grow, colour);
    for (int i = 0; i <= ticks; ++i) {
      const int w = tickWidth(i);
      pDC->FillSolidRect(x - w - grow, tickRow(i) - grow, w + 2 * grow, 1 + 2 * grow, colour);
    }
  }
  CFont font;
  font.CreateFont(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                  DEFAULT_QUALITY, FF_SWISS, "Arial");
  CFont* oldFont = pDC->SelectObject(&font);
  const CSize size = pDC->GetTextExtent(ruler.label);
  DrawOutlinedText(pDC, x - kMajorTick - 4 - size.cx, bottom - size.cy / 2, ruler.label, kRulerColour);
  pDC->SelectObject(oldFont);
}

}  // namespace radix
