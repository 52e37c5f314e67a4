// Lines of a document wrapped to a width by font metrics, with the position queries of the
// control and painting into a device context. Units are device pixels of the layout's dpi;
// x counts from the formatting rectangle's left edge, y from the top of the first line.
#pragma once

#include <richedit/FontMetrics.h>
#include <richedit/TextDocument.h>

#include <vector>

namespace richedit {

struct LayoutLine {
  LONG start = 0;   // first character
  LONG length = 0;  // characters, the closing paragraph break included
  int top = 0;
  int height = 0;
  int descent = 0;  // baseline = top + height - descent
  int width = 0;    // of the visible characters
  bool closedByBreak = false;
};

struct PaintOptions {
  RECT rect{0, 0, 0, 0};  // formatting rectangle in the device context's units
  int firstLine = 0;      // line shown at rect.top
  int scrollX = 0;
  bool fillBackground = true;
  COLORREF background = RGB(255, 255, 255);
  CHARRANGE selection{0, 0};    // highlighted when not empty
  int lastLine = -1;            // last line to draw, -1 for as many as fit in rect
  bool wholeLinesOnly = false;  // skip a line whose bottom would pass rect.bottom
};

class TextLayout {
 public:
  explicit TextLayout(FontMetrics& metrics) : metrics_(metrics) {}

  void SetDpi(int dpiX, int dpiY);
  // Wrap width in pixels; 0 or less keeps every paragraph on one line. alignWidth is the width
  // that right and centred lines are aligned in (the wrap width when 0).
  void SetWidth(int wrapWidth, int alignWidth = 0);
  void Build(const TextDocument& doc);

  int LineCount() const { return static_cast<int>(lines_.size()); }
  const LayoutLine& Line(int i) const { return lines_[i]; }
  int LineFromChar(LONG pos) const;
  LONG LineIndex(int line) const;   // first character of the line, -1 outside
  LONG LineLength(int line) const;  // characters without the paragraph break
  // Top left of the character (the end of the text: after the last character).
  POINT PosFromChar(LONG pos) const;
  LONG CharFromPos(POINT pt) const;
  int LineTop(int line) const;
  int ContentHeight() const;
  int ContentWidth() const;
  // The first line at or after `line` whose bottom lies below top + height (the first that does
  // not fit completely), LineCount() when all fit.
  int FirstLineNotFitting(int line, int height) const;

  // Draws lines into hdc; returns the line after the last one drawn.
  int Paint(HDC hdc, const TextDocument& doc, const PaintOptions& options) const;

 private:
  int CharWidth(const TextDocument& doc, LONG i, int x) const;
  // pf: the format of the paragraph the line belongs to.
  void AddLine(const TextDocument& doc, LONG start, LONG end, int top, const PARAFORMAT2& pf);
  int AlignOffset(const PARAFORMAT2& pf, const LayoutLine& line) const;

  FontMetrics& metrics_;
  int dpiX_ = 96, dpiY_ = 96;
  int wrapWidth_ = 0, alignWidth_ = 0;
  std::vector<LayoutLine> lines_;
  std::vector<int> x_, w_;  // per character
  LONG length_ = 0;
};

}  // namespace richedit
