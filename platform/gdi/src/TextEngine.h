// Pango text for the DCs: fonts from LOGFONTs, layouts, metrics. All text work holds one lock,
// because the font map is not thread safe.
#pragma once

#include "DcState.h"
#include "Gbk.h"

#include <mutex>
#include <pango/pangocairo.h>

namespace gdi {

std::mutex& TextLock();
PangoFontMap* TheFontMap();

// Device-pixel metrics of a font as Windows reports them.
struct FontMetrics {
  int ascent = 0, descent = 0, height = 0, internalLeading = 0, aveCharWidth = 0, maxCharWidth = 0;
};

// The pango description of the DC's font at its device size.
PangoFontDescription* DescribeFont(const LOGFONT& lf, double scaleY);
FontMetrics MeasureFont(const LOGFONT& lf, double scaleY);

// A single-line layout of UTF-8 text in the DC's font (no wrapping), on the measuring context
// or on a cairo context for drawing.
PangoLayout* MakeLayout(const LOGFONT& lf, double scaleY, const std::string& utf8, cairo_t* cr = nullptr);
// Device width of the layout's text in pixels.
int LayoutWidth(PangoLayout* layout);
// x offsets (device pixels) where each character of the text starts, one more for the end.
std::vector<int> CharPositions(PangoLayout* layout, const GbkText& text);

// What the measuring context gives for a text in a font: the font's metrics, CharPositions and
// LayoutWidth. Kept for the texts seen last (text is often drawn a character a call); the
// reference holds until the next call. TextLock held.
struct MeasuredText {
  FontMetrics fm;
  std::vector<int> pos;
  int width = 0;
};
const MeasuredText& MeasureText(const LOGFONT& lf, double scaleY, const GbkText& t);
// MakeLayout(..., cr) for drawing, kept like MeasureText; the caller unrefs it. TextLock held.
PangoLayout* DrawLayout(const LOGFONT& lf, double scaleY, const std::string& utf8, cairo_t* cr);

// The font of the DC with its scale.
struct DcFont {
  LOGFONT lf;
  double scaleX, scaleY;
};
DcFont FontOf(DcObject& dc);

}  // namespace gdi

namespace gdi {

// Draws a run of GBK text with the DC's font, colours, background mode and alignment.
// opaque / clip are logical rectangles (ExtTextOut's), dx per-byte advances or null.
// Returns the advance in logical units.
int PaintText(DcObject& dc, int x, int y, const char* text, int len, const RECT* opaque, const RECT* clip,
              const INT* dx);

// Logical width of GBK text in the DC's font (the lock must not be held).
int TextWidth(DcObject& dc, const char* text, int len);

}  // namespace gdi
