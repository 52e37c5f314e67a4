#include <richedit/FixedFontMetrics.h>
#include <richedit/TextLayout.h>

#include <gtest/gtest.h>

using richedit::FixedFontMetrics;
using richedit::TextDocument;
using richedit::TextLayout;

namespace {

// The default 9-point format at 96 dpi is 12 pixels high in the fixed metrics: one-byte
// characters 6 wide, two-byte ones 12 wide, ascent 10, descent 2.
struct Laid {
  TextDocument doc;
  FixedFontMetrics metrics;
  TextLayout layout{metrics};
  Laid(const char* text, int width) {
    doc.SetText(text);
    layout.SetWidth(width);
    layout.Build(doc);
  }
};

void SetPara(TextDocument& d, DWORD mask, WORD align, BYTE rule, LONG spacing) {
  PARAFORMAT2 pf;
  memset(&pf, 0, sizeof pf);
  pf.cbSize = sizeof pf;
  pf.dwMask = mask;
  pf.wAlignment = align;
  pf.bLineSpacingRule = rule;
  pf.dyLineSpacing = spacing;
  d.SetSel(0, -1);
  d.SetParaFormat(&pf);
}

}  // namespace

TEST(TextLayout, WrapsByWordsIdeographsAndLongWords) {
  struct Case {
    const char* text;
    int width;
    std::vector<LONG> starts;
  } cases[] = {
      {"aaaa bbbb cccc", 60, {0, 10}},   // the word that does not fit moves down
      {"aaaa bbbb cccc", 0, {0}},        // no wrapping
      {"xxxxxxxxxxxxxxx", 60, {0, 10}},  // a word longer than the line is cut
      {"\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0", 60, {0, 5}},
      {"ab \xD6\xD0\xD6\xD0\xD6\xD0\xD6\xD0", 60, {0, 6}},  // 18 + 36 fits, the fourth ideograph wraps
      {"a\r\rb", 60, {0, 2, 3}},
      {"a\r", 60, {0, 2}},  // an empty last paragraph is a line of its own
      {"", 60, {0}},
      {"aaaaaaaaaa     b", 60, {0, 15}},  // blanks hang at the line end
  };
  for (const Case& c : cases) {
    Laid t(c.text, c.width);
    std::vector<LONG> starts;
    for (int i = 0; i < t.layout.LineCount(); ++i) starts.push_back(t.layout.LineIndex(i));
    EXPECT_EQ(starts, c.starts) << c.text << " in " << c.width;
  }
}

TEST(TextLayout, LineQueriesAndPositions) {
  Laid t("aaaa bbbb cccc\r\n\xD6\xD0z", 60);
  ASSERT_EQ(t.layout.LineCount(), 3);
  EXPECT_EQ(t.layout.LineLength(0), 10);
  EXPECT_EQ(t.layout.LineLength(1), 4);  // the break is not counted
  EXPECT_EQ(t.layout.LineLength(2), 2);
  EXPECT_EQ(t.layout.LineIndex(3), -1);
  EXPECT_EQ(t.layout.LineFromChar(9), 0);
  EXPECT_EQ(t.layout.LineFromChar(10), 1);
  EXPECT_EQ(t.layout.LineFromChar(14), 1);  // the break belongs to its line
  EXPECT_EQ(t.layout.LineFromChar(15), 2);
  EXPECT_EQ(t.layout.LineFromChar(99), 2);

  POINT p = t.layout.PosFromChar(12);
  EXPECT_EQ(p.x, 12);
  EXPECT_EQ(p.y, 12);
  p = t.layout.PosFromChar(16);  // after the ideograph
  EXPECT_EQ(p.x, 12);
  EXPECT_EQ(p.y, 24);
  p = t.layout.PosFromChar(17);  // the end of the text
  EXPECT_EQ(p.x, 18);
  EXPECT_EQ(t.layout.ContentHeight(), 36);

  EXPECT_EQ(t.layout.CharFromPos(POINT{13, 13}), 12);
  EXPECT_EQ(t.layout.CharFromPos(POINT{16, 13}), 13);   // past the middle of a character
  EXPECT_EQ(t.layout.CharFromPos(POINT{500, 13}), 14);  // right of the line: before its break
  EXPECT_EQ(t.layout.CharFromPos(POINT{-5, 500}), 15);  // below the text: the last line
}

TEST(TextLayout, AlignmentAndLineSpacing) {
  Laid t("ab", 60);
  SetPara(t.doc, PFM_ALIGNMENT, PFA_CENTER, 0, 0);
  t.layout.Build(t.doc);
  EXPECT_EQ(t.layout.PosFromChar(0).x, 24);
  SetPara(t.doc, PFM_ALIGNMENT, PFA_RIGHT, 0, 0);
  t.layout.Build(t.doc);
  EXPECT_EQ(t.layout.PosFromChar(1).x, 54);

  struct Case {
    BYTE rule;
    LONG spacing;
    int height;
  } cases[] = {{0, 0, 12}, {1, 0, 18}, {2, 0, 24}, {3, 300, 20}, {3, 60, 12}, {4, 150, 10}, {5, 30, 18}};
  for (const Case& c : cases) {
    SetPara(t.doc, PFM_LINESPACING, 0, c.rule, c.spacing);
    t.layout.Build(t.doc);
    EXPECT_EQ(t.layout.Line(0).height, c.height) << int(c.rule) << " " << c.spacing;
  }
}

TEST(TextLayout, TallerCharactersRaiseTheirLine) {
  Laid t("ab\r\ncd", 0);
  CHARFORMAT2 big;
  memset(&big, 0, sizeof big);
  big.cbSize = sizeof big;
  big.dwMask = CFM_SIZE;
  big.yHeight = 360;  // 24 pixels
  t.doc.SetSel(1, 2);
  t.doc.SetCharFormat(SCF_SELECTION, &big);
  t.layout.Build(t.doc);
  EXPECT_EQ(t.layout.Line(0).height, 24);
  EXPECT_EQ(t.layout.Line(1).top, 24);
  EXPECT_EQ(t.layout.PosFromChar(2).x, 18);  // 6 + 12
  EXPECT_EQ(t.layout.FirstLineNotFitting(0, 30), 1);
  EXPECT_EQ(t.layout.FirstLineNotFitting(0, 36), 2);
  EXPECT_EQ(t.layout.FirstLineNotFitting(1, 11), 1);
}

TEST(TextLayout, EachParagraphAlignsAllOfItsLinesByItsOwnFormat) {
  Laid t("aaaa bbbb cccc\rdd\ree", 60);
  const struct {
    LONG from, to;
    WORD align;
  } paras[] = {{0, 14, PFA_CENTER}, {15, 17, PFA_RIGHT}, {18, 20, PFA_LEFT}};
  for (const auto& p : paras) {
    PARAFORMAT2 pf;
    memset(&pf, 0, sizeof pf);
    pf.cbSize = sizeof pf;
    pf.dwMask = PFM_ALIGNMENT;
    pf.wAlignment = p.align;
    t.doc.SetSel(p.from, p.to);
    t.doc.SetParaFormat(&pf);
  }
  t.layout.Build(t.doc);
  ASSERT_EQ(t.layout.LineCount(), 4);
  EXPECT_EQ(t.layout.PosFromChar(0).x, 3);    // "aaaa bbbb" centred, its blank hanging
  EXPECT_EQ(t.layout.PosFromChar(10).x, 18);  // "cccc", the wrapped line, centred too
  EXPECT_EQ(t.layout.PosFromChar(15).x, 48);  // "dd" to the right
  EXPECT_EQ(t.layout.PosFromChar(18).x, 0);   // "ee" to the left
  EXPECT_EQ(t.layout.PosFromChar(20).x, 12);  // the end of the text after it
}
