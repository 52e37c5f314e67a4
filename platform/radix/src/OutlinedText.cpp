/*
 * Draws the text in black at the eight neighbouring pixels, then in its colour on top, and
 * restores the DC's text colour and background mode.
 */
#include "OutlinedText.h"

#include <gdi/Gdi.h>

namespace radix {

void DrawOutlinedText(CDC* pDC, int x, int y, const CString& text, COLORREF colour) {
  const int oldMode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF oldColour = pDC->SetTextColor(RGB(0, 0, 0));
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (dx || dy) pDC->TextOut(x + dx, y + dy, text);
  pDC->SetTextColor(colour);
  pDC->TextOut(x, y, text);
  pDC->SetTextColor(oldColour);
  pDC->SetBkMode(oldMode);
}

}  // namespace radix
