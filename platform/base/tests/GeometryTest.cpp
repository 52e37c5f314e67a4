/*
 * Checks rectangle, point and size arithmetic through both the free functions and the class
 * operators, and the macros that pack words and colours. The rule behind the expected numbers is
 * that left and top belong to a rectangle while right and bottom do not, so width is right minus
 * left. The intersection and union cases are tables run by one loop, while the in-place tests
 * change a single rectangle step by step, each result feeding the next.
 */
#include <base/Geometry.h>

#include <gtest/gtest.h>

namespace {

TEST(Rect, PtInRectExcludesRightAndBottomEdges) {
  const CRect rc(10, 20, 30, 40);
  EXPECT_TRUE(rc.PtInRect(CPoint(10, 20)));
  EXPECT_TRUE(rc.PtInRect(CPoint(29, 39)));
  EXPECT_FALSE(rc.PtInRect(CPoint(30, 39)));
  EXPECT_FALSE(rc.PtInRect(CPoint(29, 40)));
  EXPECT_FALSE(rc.PtInRect(CPoint(9, 25)));
  EXPECT_FALSE(PtInRect(nullptr, POINT{0, 0}));
}

TEST(Rect, EmptyAndNullAreDifferent) {
  EXPECT_TRUE(CRect().IsRectNull());
  EXPECT_TRUE(CRect().IsRectEmpty());
  EXPECT_TRUE(CRect(5, 5, 5, 10).IsRectEmpty());  // zero width
  EXPECT_TRUE(CRect(5, 5, 10, 4).IsRectEmpty());  // negative height
  EXPECT_FALSE(CRect(5, 5, 5, 10).IsRectNull());
  EXPECT_FALSE(CRect(0, 0, 1, 1).IsRectEmpty());
}

TEST(Rect, IntersectTable) {
  struct Case {
    RECT a, b;
    BOOL ok;
    RECT out;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 15}, TRUE, {5, 5, 10, 10}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, FALSE, {0, 0, 0, 0}},  // touching edges share no pixel
      {{0, 0, 10, 10}, {2, 2, 4, 4}, TRUE, {2, 2, 4, 4}},
      {{0, 0, 10, 10}, {3, 3, 3, 8}, FALSE, {0, 0, 0, 0}},  // empty input
      {{0, 0, 10, 10}, {20, 20, 30, 30}, FALSE, {0, 0, 0, 0}},
  };
  // The result starts as 1, 2, 3, 4 so that a FALSE case also shows it being cleared to zeros, not
  // merely left alone. The & operator has to agree.
  for (const Case& c : cases) {
    CRect out(1, 2, 3, 4);
    EXPECT_EQ(out.IntersectRect(&c.a, &c.b), c.ok);
    EXPECT_EQ(out, CRect(c.out));
    EXPECT_EQ(CRect(c.a) & c.b, CRect(c.out));
  }
}

TEST(Rect, UnionIgnoresEmptyInputs) {
  struct Case {
    RECT a, b;
    BOOL ok;
    RECT out;
  } cases[] = {
      {{0, 0, 10, 10}, {5, 5, 15, 20}, TRUE, {0, 0, 15, 20}},
      {{0, 0, 0, 0}, {5, 5, 15, 20}, TRUE, {5, 5, 15, 20}},
      {{-50, -50, -50, 100}, {5, 5, 15, 20}, TRUE, {5, 5, 15, 20}},
      {{3, 3, 3, 3}, {7, 7, 6, 9}, FALSE, {0, 0, 0, 0}},
  };
  // In the third case the first rectangle is 150 high but has no width. Were it counted, the left
  // edge would come out as -50 and not 5.
  for (const Case& c : cases) {
    RECT out{9, 9, 9, 9};
    EXPECT_EQ(UnionRect(&out, &c.a, &c.b), c.ok);
    EXPECT_TRUE(EqualRect(&out, &c.out));
  }
}

TEST(Rect, IntersectInPlaceMayAliasAnInput) {
  CRect rc(0, 0, 10, 10);
  rc &= CRect(5, -5, 20, 5);
  EXPECT_EQ(rc, CRect(5, 0, 10, 5));
  rc |= CRect(0, 0, 1, 1);
  EXPECT_EQ(rc, CRect(0, 0, 10, 5));
}

TEST(Rect, NormalizeInflateDeflateOffset) {
  CRect rc(30, 40, 10, 20);
  EXPECT_EQ(rc.Width(), -20);
  rc.NormalizeRect();
  EXPECT_EQ(rc, CRect(10, 20, 30, 40));
  // The amounts apply to both sides: 10 - 2 = 8 and 30 + 2 = 32 across, 20 - 3 = 17 and 40 + 3 =
  // 43 down.
  rc.InflateRect(2, 3);
  EXPECT_EQ(rc, CRect(8, 17, 32, 43));
  // Four amounts go left, top, right, bottom: 8 + 1, 17 + 2, 32 - 3, 43 - 4.
  rc.DeflateRect(1, 2, 3, 4);
  EXPECT_EQ(rc, CRect(9, 19, 29, 39));
  const RECT border{1, 1, 1, 1};
  rc.InflateRect(&border);
  EXPECT_EQ(rc, CRect(8, 18, 30, 40));
  rc.OffsetRect(CPoint(-8, -18));
  EXPECT_EQ(rc, CRect(0, 0, 22, 22));
  EXPECT_EQ(rc + CSize(1, 1), CRect(1, 1, 23, 23));
  EXPECT_EQ(rc.CenterPoint(), CPoint(11, 11));
  EXPECT_EQ(rc.Size(), CSize(22, 22));
}

TEST(Rect, CornersAreReferencesIntoTheRect) {
  CRect rc(1, 2, 3, 4);
  rc.TopLeft() = CPoint(-1, -2);
  rc.BottomRight().Offset(10, 10);
  EXPECT_EQ(rc, CRect(-1, -2, 13, 14));
  EXPECT_EQ(rc.TopLeft(), CPoint(-1, -2));
}

TEST(Point, ArithmeticAndPackedParam) {
  CPoint p(3, 4);
  p += CSize(1, 1);
  EXPECT_EQ(p, CPoint(4, 5));
  EXPECT_EQ(p - CPoint(1, 2), CSize(3, 3));
  EXPECT_EQ(-p, CPoint(-4, -5));
  // Coordinates in a packed lParam are signed 16-bit values.
  const CPoint packed((DWORD)MAKELONG(-5, 7));
  // The low word holds 0xFFFB; taken as unsigned it would give 65531.
  EXPECT_EQ(packed, CPoint(-5, 7));
}

TEST(WinTypes, WordAndColourMacros) {
  EXPECT_EQ(LOWORD(0x12345678u), 0x5678);
  EXPECT_EQ(HIWORD(0x12345678u), 0x1234);
  EXPECT_EQ(LOBYTE(0x1234), 0x34);
  EXPECT_EQ(HIBYTE(0x1234), 0x12);
  EXPECT_EQ((DWORD)MAKELONG(0xFFFF, 0x8000), 0x8000FFFFu);
  const COLORREF c = RGB(0x11, 0x22, 0x33);
  EXPECT_EQ(c, 0x00332211u);
  EXPECT_EQ(GetRValue(c), 0x11);
  EXPECT_EQ(GetGValue(c), 0x22);
  EXPECT_EQ(GetBValue(c), 0x33);
}

}  // namespace
