/*
 * Lays out the whole document at the device's resolution, paints the lines from chrg.cpMin on that
 * fit the rectangle, and returns the position where the next page starts, to be passed back as
 * cpMin.
 */
#include <richedit/DocumentPrinter.h>

#include <richedit/TextLayout.h>

#include <gdi/GdiApi.h>

#include <algorithm>
#include <memory>

namespace richedit {

LONG DocumentPrinter::Format(const TextDocument& doc, PrintRange& range, bool render, bool noWrap) {
  const LONG len = doc.GetTextLength();
  LONG from = std::clamp<LONG>(range.chrg.cpMin, 0, len);
  LONG to = (range.chrg.cpMax < 0 || range.chrg.cpMax > len) ? len : range.chrg.cpMax;
  if (from >= to && len > 0) return to;
  // Line breaks follow the target device's resolution even when painting goes to another hdc.
  HDC measure = range.hdcTarget ? range.hdcTarget : range.hdc;
  int dpiX = measure ? GetDeviceCaps(measure, LOGPIXELSX) : 0;
  int dpiY = measure ? GetDeviceCaps(measure, LOGPIXELSY) : 0;
  if (dpiX <= 0) dpiX = 96;
  if (dpiY <= 0) dpiY = 96;
  auto toX = [&](LONG twips) { return static_cast<int>(static_cast<long long>(twips) * dpiX / 1440); };
  auto toY = [&](LONG twips) { return static_cast<int>(static_cast<long long>(twips) * dpiY / 1440); };
  RECT area{toX(range.rc.left), toY(range.rc.top), toX(range.rc.right), toY(range.rc.bottom)};

  std::unique_ptr<FontMetrics> metrics = CreateFontMetrics();
  TextLayout page(*metrics);
  page.SetDpi(dpiX, dpiY);
  const int width = area.right - area.left;
  // noWrap still passes the width, for alignment.
  page.SetWidth(noWrap ? 0 : width, width);
  page.Build(doc);

  const int first = page.LineFromChar(from);
  int stop = page.FirstLineNotFitting(first, area.bottom - area.top);
  // A line taller than the page is printed all the same; otherwise the next page would start at
  // the same position again.
  if (stop == first) stop = first + 1;
  int last = stop - 1;
  while (last > first && page.LineIndex(last) >= to) --last;
  LONG next = last + 1 < page.LineCount() ? page.LineIndex(last + 1) : len;
  next = std::min(next, to);
  if (render && range.hdc) {
    PaintOptions o;
    o.rect = area;
    o.firstLine = first;
    o.lastLine = last;
    o.fillBackground = false;
    page.Paint(range.hdc, doc, o);
  }
  const int used = page.LineTop(last + 1) - page.LineTop(first);
  // Reports the height used, back in twips: 48 pixels at 96 dpi are 720.
  range.rc.bottom = range.rc.top + static_cast<LONG>(static_cast<long long>(used) * 1440 / dpiY);
  return next;
}

}  // namespace richedit
