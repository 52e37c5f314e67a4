/*
 * Paints a laid-out document character by character, taking positions from the layout and formats
 * from the document. Each visible line gets its cell backgrounds first, then text or embedded
 * objects standing on the line's baseline, with selection colours winning over the format's own.
 * The device context is saved at the start and restored at the end, so clipping, font and colours
 * do not leak to the caller. The result is the first line not painted, from which a caller can go
 * on.
 */
#include <richedit/TextLayout.h>

#include <richedit/FontCache.h>

#include <gdi/GdiApi.h>

#include <algorithm>

namespace richedit {

namespace {

void Fill(HDC hdc, const RECT& rc, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(hdc, &rc, brush);
  DeleteObject(brush);
}

// Built on first use and kept until the program ends, so paint calls share its fonts.
FontCache& PaintFonts() {
  static FontCache fonts;
  return fonts;
}

}  // namespace

int TextLayout::Paint(HDC hdc, const TextDocument& doc, const PaintOptions& o) const {
  if (!hdc) return o.firstLine;
  const int saved = SaveDC(hdc);
  IntersectClipRect(hdc, o.rect.left, o.rect.top, o.rect.right, o.rect.bottom);
  if (o.fillBackground) Fill(hdc, o.rect, o.background);
  SetBkMode(hdc, TRANSPARENT);
  SetTextAlign(hdc, TA_LEFT | TA_TOP);
  const int originX = o.rect.left - o.scrollX;
  // Line tops count from the top of the document: with a first line at 60 and a rectangle at 10
  // the origin is -50, which puts that line at 10.
  const int originY = o.rect.top - LineTop(o.firstLine);
  const COLORREF windowText = GetSysColor(COLOR_WINDOWTEXT);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF highlightText = GetSysColor(COLOR_HIGHLIGHTTEXT);
  int line = std::max(o.firstLine, 0);
  const int last = o.lastLine >= 0 ? std::min(o.lastLine, LineCount() - 1) : LineCount() - 1;
  for (; line <= last; ++line) {
    const LayoutLine& l = lines_[line];
    const int top = originY + l.top;
    if (top >= o.rect.bottom) break;
    // A line that would be cut at the bottom is left out, and its index is returned.
    if (o.wholeLinesOnly && top + l.height > o.rect.bottom) break;
    const int baseline = top + l.height - l.descent;
    for (LONG k = l.start; k < l.start + l.length; ++k) {
      const TextChar& c = doc.At(k);
      if (c.code == kParagraphBreak) continue;
      const CHARFORMAT2& cf = doc.CharFormatAt(k);
      const int x = originX + x_[k];
      const bool selected = o.selection.cpMin <= k && k < o.selection.cpMax;
      RECT cell{x, top, x + w_[k], top + l.height};
      if (selected)
        Fill(hdc, cell, highlight);
      else if (!(cf.dwEffects & CFE_AUTOBACKCOLOR))
        Fill(hdc, cell, cf.crBackColor);
      if (c.obj) {
        if (const EmbeddedObject* obj = doc.Object(c.obj)) {
          SIZE e = obj->Extent();
          // Extents count 96 units to the inch, so a width of 50 covers 100 pixels at 192 dpi.
          RECT rc{x, baseline - e.cy * dpiY_ / 96, x + e.cx * dpiX_ / 96, baseline};
          obj->Draw(hdc, rc);
        }
        continue;
      }
      if (c.code == ' ' || c.code == '\t') continue;
      int ascent, descent;
      metrics_.Vertical(cf, dpiY_, ascent, descent);
      SelectObject(hdc, PaintFonts().Get(cf, dpiY_));
      COLORREF color = (cf.dwEffects & CFE_AUTOCOLOR) ? windowText : cf.crTextColor;
      SetTextColor(hdc, selected ? highlightText : color);
      char text[2];
      int n = 0;
      // Codes above 0xFF are double-byte characters and go out lead byte first: 0xB0A1 becomes B0,
      // A1.
      if (c.code > 0xFF) text[n++] = static_cast<char>(c.code >> 8);
      text[n++] = static_cast<char>(c.code & 0xFF);
      // yOffset is in twips, 1440 to the inch: 120 at 96 dpi raises the text by 8 pixels.
      int y = baseline - ascent - static_cast<int>(static_cast<long>(cf.yOffset) * dpiY_ / 1440);
      TextOut(hdc, x, y, text, n);
    }
  }
  RestoreDC(hdc, saved);
  return line;
}

}  // namespace richedit
