// DrawText: lines, word breaks, alignment, ellipsis and DT_CALCRECT.
#include "TextEngine.h"

#include <gdi/GdiApi.h>

#include <cmath>
#include <cstring>

namespace gdi {
namespace {

// Positions are counted in characters, not bytes: `text.gbkStart` leads from a character to its
// first byte, and `x[b] - x[a]` is the width of characters a to b - 1.
struct Measured {
  GbkText text;
  std::string bytes;
  std::vector<int> x;  // logical x of each character start, one more for the end
};

// Turns the engine's device positions into logical ones and adds the DC's extra spacing once per
// preceding character. A device position of 30 at scale 1.5 for character 3 with `charExtra` 2
// gives 20 + 6 = 26. DrawText calls this only while holding TextLock.
Measured Measure(DcObject& dc, const DcFont& f, const std::string& bytes) {
  Measured m;
  m.bytes = bytes;
  m.text = DecodeGbk(bytes.data(), static_cast<int>(bytes.size()));
  // The engine keeps the positions of the texts seen last: a repaint measures them once.
  const std::vector<int>& dev = MeasureText(f.lf, f.scaleY, m.text).pos;
  for (size_t i = 0; i < dev.size(); ++i)
    m.x.push_back(static_cast<int>(std::lround(dev[i] / f.scaleX)) + dc.a.charExtra * static_cast<int>(i));
  return m;
}

bool IsSpace(const Measured& m, int i) {
  return !m.text.IsWide(i) && (m.bytes[m.text.gbkStart[i]] == ' ' || m.bytes[m.text.gbkStart[i]] == '\t');
}

// A line may break before character p (0 < p < n).
bool Breakable(const Measured& m, int p) {
  return IsSpace(m, p - 1) || IsSpace(m, p) || m.text.IsWide(p) || m.text.IsWide(p - 1);
}

// Stops at `start`, so a stretch of blanks alone shrinks to nothing and has width 0.
int TrimEnd(const Measured& m, int start, int end) {
  while (end > start && IsSpace(m, end - 1)) --end;
  return end;
}

// Cuts on character bounds, so a two-byte character is never split. `b` may equal the character
// count, which needs an end entry in `gbkStart`.
std::string Slice(const Measured& m, int a, int b) {
  return m.bytes.substr(m.text.gbkStart[a], m.text.gbkStart[b] - m.text.gbkStart[a]);
}

// Splits one paragraph into lines no wider than `width` where the words allow.
void Wrap(const Measured& m, int width, bool breakWords, std::vector<std::string>& lines) {
  int n = m.text.Chars();
  int start = 0;
  // An empty paragraph still makes one line, which keeps blank lines in the height.
  if (n == 0) {
    lines.emplace_back();
    return;
  }
  // Greedy search: `best` is the last break whose text fits, with the blanks before the break left
  // out of the width. For "ab cd" at 10 per character and width 30, breaks 2 and 3 both measure 20
  // and the end measures 50, so the line is "ab" and the next starts at "cd".
  while (start < n) {
    int best = -1;
    for (int p = start + 1; p <= n; ++p) {
      if (p < n && !Breakable(m, p)) continue;
      int e = TrimEnd(m, start, p);
      if (m.x[e] - m.x[start] <= width)
        best = p;
      else if (e > start)
        break;
    }
    // Not even the first word fits. Both branches take at least one character, so the loop moves
    // on even at width 0.
    if (best < 0) {
      if (breakWords) {
        best = start + 1;
        while (best < n && m.x[best + 1] - m.x[start] <= width) ++best;
      } else {
        // A word longer than the line stays whole, as Windows draws it.
        best = start + 1;
        while (best < n && !Breakable(m, best)) ++best;
      }
    }
    lines.push_back(Slice(m, start, TrimEnd(m, start, best)));
    // Blanks at the break belong to neither line; the next one starts with a visible character.
    start = best;
    while (start < n && IsSpace(m, start)) ++start;
  }
}

// Drops single ampersands and halves double ones: "Sa&ve" gives "Save" and "A&&B" gives "A&B". A
// GBK lead byte takes its second byte along, so that one is not mistaken for a new lead byte.
std::string StripPrefixes(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < s.size()) {
      out += s[i];
      out += s[++i];
    } else if (c == '&') {
      if (i + 1 < s.size() && s[i + 1] == '&') out += s[++i];
    } else {
      out += s[i];
    }
  }
  return out;
}

// A tab always adds at least one space and goes on to the next multiple of 8 bytes: after "ab" it
// adds six, after eight characters another eight. A two-byte character fills two columns.
std::string ExpandTabs(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '\t') {
      do out += ' ';
      while (out.size() % 8);
    } else {
      out += c;
    }
  }
  return out;
}

// In single-line mode the line breaks vanish and the text around them is joined. Otherwise CR, LF
// and the pair CR LF each end one paragraph.
std::vector<std::string> Paragraphs(const std::string& s, bool single) {
  std::vector<std::string> out;
  if (single) {
    std::string one;
    for (char c : s)
      if (c != '\r' && c != '\n') one += c;
    out.push_back(one);
    return out;
  }
  std::string cur;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '\r' || c == '\n') {
      out.push_back(cur);
      cur.clear();
      if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ++i;
    } else {
      cur += c;
    }
  }
  out.push_back(cur);
  return out;
}

// The measured line cut to fit `width` with "..." after it (the line is wider than that).
std::string WithEllipsis(DcObject& dc, const DcFont& f, const Measured& m, int width) {
  // With dots 12 wide and a width of 50, the longest start of at most 38 is kept. If no character
  // fits, "..." alone remains, even when it is wider than `width`.
  int n = m.text.Chars();
  int dots = Measure(dc, f, "...").x.back();
  int k = n;
  while (k > 0 && m.x[k] + dots > width) --k;
  return Slice(m, 0, k) + "...";
}

}  // namespace
}  // namespace gdi

using namespace gdi;

int DrawText(HDC hdc, LPCSTR text, int count, LPRECT rc, UINT format) {
  DcObject* dc = FindDc(hdc);
  if (!dc || !rc || (!text && count != 0)) return 0;
  if (count < 0) count = static_cast<int>(std::strlen(text));
  std::string s(text ? text : "", static_cast<size_t>(count));
  // Prefixes go before tabs are expanded, so a removed ampersand takes up no column.
  if (!(format & DT_NOPREFIX)) s = StripPrefixes(s);
  if (format & DT_EXPANDTABS) s = ExpandTabs(s);
  bool single = (format & DT_SINGLELINE) != 0;
  // y grows downwards in the logical space unless the mapping turns it upwards.
  int dir = static_cast<double>(dc->a.viewportExt.cy) / dc->a.windowExt.cy < 0 ? -1 : 1;
  int width = static_cast<int>(rc->right - rc->left);

  TEXTMETRIC tm;
  GetTextMetrics(hdc, &tm);
  int lineH = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);

  std::vector<std::string> lines;
  std::vector<int> widths;
  {
    // The lock covers all measuring of lines and is released before the painting below.
    std::lock_guard<std::mutex> g(TextLock());
    DcFont f = FontOf(*dc);
    for (const std::string& p : Paragraphs(s, single)) {
      if ((format & DT_WORDBREAK) && !single)
        Wrap(Measure(*dc, f, p), width, (format & DT_EDITCONTROL) != 0, lines);
      else
        lines.push_back(p);
    }
    for (std::string& l : lines) {
      // One measure serves both the ellipsis test and the width of a line that fits.
      Measured m = Measure(*dc, f, l);
      if ((format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) && m.x.back() > width) {
        // The line itself is replaced and measured again, so `widths` matches what is painted or
        // reported.
        l = WithEllipsis(*dc, f, m, width);
        m = Measure(*dc, f, l);
      }
      widths.push_back(m.x.back());
    }
  }
  // Paragraphs returns one empty paragraph even for empty text; clearing it makes the height 0.
  if (count == 0) lines.clear(), widths.clear();
  int total = lineH * static_cast<int>(lines.size());

  // Only measures: left and top stay, and nothing is painted. Two lines of 16 from top 10 give
  // bottom 42, or -22 when y grows upwards.
  if (format & DT_CALCRECT) {
    int maxW = 0;
    for (int w : widths) maxW = std::max(maxW, w);
    rc->right = rc->left + maxW;
    rc->bottom = rc->top + dir * total;
    return total;
  }

  int height = std::abs(static_cast<int>(rc->bottom - rc->top));
  int y = rc->top;
  if (single && (format & DT_VCENTER))
    y = rc->top + dir * ((height - lineH) / 2);
  else if (single && (format & DT_BOTTOM))
    y = rc->bottom - dir * lineH;

  UINT oldAlign = dc->a.textAlign;
  // The x and y worked out below are each line's top left corner, so the DC's own alignment is set
  // aside for the loop and must be put back after it.
  dc->a.textAlign = oldAlign & TA_RTLREADING;
  const RECT* clip = (format & DT_NOCLIP) ? nullptr : rc;
  for (size_t i = 0; i < lines.size(); ++i) {
    int x = rc->left;
    if (format & DT_CENTER)
      x = rc->left + (width - widths[i]) / 2;
    else if (format & DT_RIGHT)
      x = rc->right - widths[i];
    int ly = y + dir * lineH * static_cast<int>(i);
    PaintText(*dc, x, ly, lines[i].data(), static_cast<int>(lines[i].size()), nullptr, clip, nullptr);
  }
  dc->a.textAlign = oldAlign;
  // The result reaches from the rectangle's top to the text's bottom: a line of 16 centred in 40
  // starts at 12 and returns 28.
  if (single && (format & (DT_VCENTER | DT_BOTTOM))) return std::abs(y - static_cast<int>(rc->top)) + lineH;
  return total;
}
