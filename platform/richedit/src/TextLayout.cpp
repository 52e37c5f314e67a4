/*
 * Breaks a document into lines and keeps the left edge and width of its characters in pixels.
 * SetDpi and SetWidth must come before Build, as they decide the breaks. Build goes paragraph by
 * paragraph, measuring with CharWidth, closing lines with AddLine and then shifting them by
 * AlignOffset. PosFromChar and CharFromPos read what Build left and not the document, so Build has
 * to run again after a change to the text or the settings.
 */
#include <richedit/TextLayout.h>

#include <algorithm>

namespace richedit {

namespace {
constexpr int kTabTwips = 720;

// Adding half the divisor rounds to the nearest pixel: 240 twips at 96 dpi give 16.
int TwipsToPixels(LONG twips, int dpi) {
  return static_cast<int>((static_cast<long>(twips) * dpi + 720) / 1440);
}
}  // namespace

void TextLayout::SetDpi(int dpiX, int dpiY) {
  dpiX_ = dpiX > 0 ? dpiX : 96;
  dpiY_ = dpiY > 0 ? dpiY : 96;
}

void TextLayout::SetWidth(int wrapWidth, int alignWidth) {
  // A wrap width of 0 or less turns wrapping off; alignment then needs an alignWidth of its own.
  wrapWidth_ = wrapWidth;
  alignWidth_ = alignWidth > 0 ? alignWidth : std::max(wrapWidth, 0);
}

int TextLayout::CharWidth(const TextDocument& doc, LONG i, int x) const {
  const TextChar& c = doc.At(i);
  if (c.code == kParagraphBreak) return 0;
  if (c.obj) {
    const EmbeddedObject* o = doc.Object(c.obj);
    return o ? o->Extent().cx * dpiX_ / 96 : 0;
  }
  if (c.code == '\t') {
    int tab = std::max(1, TwipsToPixels(kTabTwips, dpiX_));
    // x counts from the line's left edge. With tabs 48 pixels apart, a tab at x = 50 runs to 96
    // and is 46 wide.
    return (x / tab + 1) * tab - x;
  }
  return metrics_.Width(doc.CharFormatAt(i), dpiX_, c.code);
}

void TextLayout::Build(const TextDocument& doc) {
  lines_.clear();
  length_ = doc.GetTextLength();
  x_.assign(length_, 0);
  w_.assign(length_, 0);
  int top = 0;
  LONG pos = 0;
  const bool wrap = wrapWidth_ > 0;
  while (pos < length_) {
    const LONG paraEnd = doc.ParagraphEnd(pos);
    // Looked up once per paragraph: asking per line walks to the paragraph's end each time.
    const PARAFORMAT2& pf = doc.ParaFormatAt(paraEnd);
    const size_t firstLine = lines_.size();
    LONG i = pos;
    // Runs at least once, so an empty paragraph still gets a line for its break.
    do {
      const LONG lineStart = i;
      int x = 0;
      LONG wordBreak = -1;  // where the line may end after the last blank
      while (i < paraEnd) {
        const uint16_t code = doc.At(i).code;
        int w = CharWidth(doc, i, x);
        // i > lineStart lets the first character through however narrow the width, so the loop
        // moves on. With 10-pixel characters and a width of 40, "ab cd" overflows at d, goes back
        // to wordBreak 3 and puts "cd" on the next line, where x_ and w_ of c are written again.
        if (wrap && i > lineStart && x + w > wrapWidth_ && code != ' ') {
          // Ideographs break anywhere; a word goes whole to the next line when it can.
          if (code <= 0xFF && wordBreak > lineStart) i = wordBreak;
          break;
        }
        x_[i] = x;
        w_[i] = w;
        x += w;
        ++i;
        if (code == ' ' || code == '\t' || code > 0xFF) wordBreak = i;
      }
      LONG end = i;
      if (i == paraEnd && paraEnd < length_) {
        x_[paraEnd] = x;  // the break closes the line
        end = paraEnd + 1;
      }
      AddLine(doc, lineStart, end, top, pf);
      top += lines_.back().height;
      i = end;
    } while (i < paraEnd);
    // Alignment waits until the lines are built: AddLine takes the width from x_ counted from the
    // left edge, and an earlier offset would spoil it.
    for (size_t n = firstLine; n < lines_.size(); ++n) {
      const LayoutLine& line = lines_[n];
      const int offset = AlignOffset(pf, line);
      for (LONG k = line.start; k < line.start + line.length; ++k) x_[k] += offset;
    }
    pos = (paraEnd < length_) ? paraEnd + 1 : length_;
  }
  // The empty text, and the empty last paragraph after a final break, still make a line.
  if (length_ == 0 || doc.At(length_ - 1).code == kParagraphBreak)
    AddLine(doc, length_, length_, top, doc.ParaFormatAt(length_));
}

void TextLayout::AddLine(const TextDocument& doc, LONG start, LONG end, int top, const PARAFORMAT2& pf) {
  LayoutLine line;
  line.start = start;
  line.length = end - start;
  line.top = top;
  int ascent = 0, descent = 0;
  auto take = [&](const CHARFORMAT2& cf) {
    int a, d;
    metrics_.Vertical(cf, dpiY_, a, d);
    ascent = std::max(ascent, a);
    descent = std::max(descent, d);
  };
  int width = 0;
  for (LONG k = start; k < end; ++k) {
    const TextChar& c = doc.At(k);
    if (c.obj) {
      const EmbeddedObject* o = doc.Object(c.obj);
      if (o) ascent = std::max(ascent, o->Extent().cy * dpiY_ / 96);
    } else {
      take(doc.CharFormatAt(k));
    }
    // Spaces at the end of the line stay out of the width, so alignment goes by the last other
    // character.
    if (c.code != kParagraphBreak && c.code != ' ') width = x_[k] + w_[k];
  }
  if (start == end)
    take(doc.Formats().Char(start < doc.GetTextLength() ? doc.At(start).cf : doc.EndMark().cf));
  line.width = width;
  line.closedByBreak = end > start && doc.At(end - 1).code == kParagraphBreak;
  int natural = ascent + descent;
  int h = natural;
  // Rule 3 sets a minimum, rule 4 an exact height that may be less than the natural one, and rule
  // 5 counts in twentieths of a line: 30 with a natural height of 16 gives 24.
  switch (pf.bLineSpacingRule) {
    case 1:
      h = natural * 3 / 2;
      break;
    case 2:
      h = natural * 2;
      break;
    case 3:
      h = std::max(natural, TwipsToPixels(pf.dyLineSpacing, dpiY_));
      break;
    case 4:
      h = pf.dyLineSpacing > 0 ? TwipsToPixels(pf.dyLineSpacing, dpiY_) : natural;
      break;
    case 5:
      h = pf.dyLineSpacing > 0 ? natural * pf.dyLineSpacing / 20 : natural;
      break;
    default:
      break;
  }
  line.height = std::max(h, 1);
  line.descent = std::min(descent, line.height);
  lines_.push_back(line);
}

int TextLayout::AlignOffset(const PARAFORMAT2& pf, const LayoutLine& line) const {
  if (alignWidth_ <= 0) return 0;
  int room = std::max(0, alignWidth_ - line.width);
  switch (pf.wAlignment) {
    case PFA_RIGHT:
      return room;
    case PFA_CENTER:
      return room / 2;
    default:
      return 0;
  }
}

int TextLayout::LineFromChar(LONG pos) const {
  if (lines_.empty()) return 0;
  if (pos < 0) pos = 0;
  // The line whose range holds pos; the end of the text belongs to the last line.
  auto it = std::upper_bound(lines_.begin(), lines_.end(), pos,
                             [](LONG p, const LayoutLine& l) { return p < l.start; });
  int line = static_cast<int>(it - lines_.begin()) - 1;
  return std::clamp(line, 0, LineCount() - 1);
}

LONG TextLayout::LineIndex(int line) const {
  if (line < 0 || line >= LineCount()) return -1;
  return lines_[line].start;
}

LONG TextLayout::LineLength(int line) const {
  if (line < 0 || line >= LineCount()) return 0;
  const LayoutLine& l = lines_[line];
  return l.closedByBreak ? l.length - 1 : l.length;
}

// Needs a finished Build, which leaves at least one line. At the end of a line that holds text it
// answers with the right edge of the last character.
POINT TextLayout::PosFromChar(LONG pos) const {
  pos = std::clamp<LONG>(pos, 0, length_);
  int line = LineFromChar(pos);
  const LayoutLine& l = lines_[line];
  LONG x;
  if (pos < length_ && pos < l.start + l.length) {
    x = x_[pos];
  } else if (l.length > 0) {
    LONG last = l.start + l.length - 1;
    x = x_[last] + w_[last];
  } else {
    x = 0;
  }
  return POINT{x, l.top};
}

// A point above the text counts for the first line, one below it for the last. The left half of a
// character gives its own position, the right half the next.
LONG TextLayout::CharFromPos(POINT pt) const {
  if (lines_.empty()) return 0;
  int line = 0;
  while (line + 1 < LineCount() && pt.y >= lines_[line].top + lines_[line].height) ++line;
  const LayoutLine& l = lines_[line];
  LONG end = l.start + l.length;
  if (l.closedByBreak) end -= 1;  // the caret cannot stand after the break
  for (LONG k = l.start; k < end; ++k)
    if (pt.x < x_[k] + w_[k] / 2) return k;
  return end;
}

int TextLayout::LineTop(int line) const {
  if (lines_.empty() || line <= 0) return 0;
  if (line >= LineCount()) return ContentHeight();
  return lines_[line].top;
}

int TextLayout::ContentHeight() const {
  if (lines_.empty()) return 0;
  return lines_.back().top + lines_.back().height;
}

int TextLayout::ContentWidth() const {
  int w = 0;
  for (const LayoutLine& l : lines_) w = std::max(w, l.width);
  return w;
}

// Returns `line` itself when even that one is too tall, so a caller that pages through the text
// must still take one line.
int TextLayout::FirstLineNotFitting(int line, int height) const {
  int top = LineTop(line);
  for (int i = std::max(line, 0); i < LineCount(); ++i)
    if (lines_[i].top + lines_[i].height - top > height) return i;
  return LineCount();
}

}  // namespace richedit
