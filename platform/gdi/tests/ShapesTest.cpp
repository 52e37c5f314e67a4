/*
 * Draws lines, shapes, edges and regions on small in-memory canvases and checks single pixels
 * against the exact GDI rules, mainly which border pixels belong to a shape. A canvas starts
 * white; a test draws through its dc and reads back with At, which answers CLR_INVALID outside the
 * bitmap or the current clip. Tests that draw under a clip therefore widen it before reading what
 * lies beyond. Pens and brushes a test creates are replaced by stock objects before deletion,
 * since a selected object refuses to be deleted.
 */
#include "TestCanvas.h"

#include <gtest/gtest.h>

#include <vector>

// Points 2 to 9 are drawn and 10 is left out, yet the current position moves to 10. A following
// LineTo would start there, so joined lines do not paint the shared point twice.
TEST(Lines, OnePixelLinesLeaveOutTheLastPoint) {
  TestCanvas c(20, 20);
  MoveToEx(c.dc, 2, 5, nullptr);
  LineTo(c.dc, 10, 5);
  EXPECT_EQ(c.At(2, 5), kBlack);
  EXPECT_EQ(c.At(9, 5), kBlack);
  EXPECT_EQ(c.At(10, 5), kWhite);
  EXPECT_EQ(c.At(5, 4), kWhite);
  EXPECT_EQ(c.At(5, 6), kWhite);
  POINT cur;
  GetCurrentPositionEx(c.dc, &cur);
  EXPECT_EQ(cur.x, 10);
  // A diagonal touches exactly one pixel per column.
  MoveToEx(c.dc, 0, 10, nullptr);
  LineTo(c.dc, 5, 15);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(c.At(i, 10 + i), kBlack) << i;
    EXPECT_EQ(c.At(i, 11 + i), kWhite) << i;
  }
  EXPECT_EQ(c.At(5, 15), kWhite);
}

TEST(Lines, DottedPenAlternatesAndFillsGapsWhenOpaque) {
  TestCanvas c(40, 4);
  HPEN dot = CreatePen(PS_DOT, 1, kRed);
  HGDIOBJ old = SelectObject(c.dc, dot);
  SetBkMode(c.dc, TRANSPARENT);
  MoveToEx(c.dc, 0, 1, nullptr);
  LineTo(c.dc, 40, 1);
  int red = 0, white = 0;
  // The condition picks the counter and the added 0 or 1 ignores other colours. The exact dot
  // pattern is left open: both colours only need more than 10 of the 40 pixels.
  for (int x = 0; x < 40; ++x)
    (c.At(x, 1) == kRed ? red : white) += c.At(x, 1) == kRed || c.At(x, 1) == kWhite;
  EXPECT_GT(red, 10);
  EXPECT_GT(white, 10);
  EXPECT_EQ(c.At(0, 1), kRed);
  // The second line uses row 2, so the dots of row 1 cannot affect it. With an opaque background
  // the gaps take the background colour.
  SetBkMode(c.dc, OPAQUE);
  SetBkColor(c.dc, kBlue);
  MoveToEx(c.dc, 0, 2, nullptr);
  LineTo(c.dc, 40, 2);
  for (int x = 0; x < 40; ++x) EXPECT_TRUE(c.At(x, 2) == kRed || c.At(x, 2) == kBlue) << x;
  SelectObject(c.dc, old);
  DeleteObject(dot);
}

// XOR with white inverts a pixel, so the first line turns white to black and the second turns it
// back.
TEST(Lines, XorPenTwiceRestores) {
  TestCanvas c(10, 10);
  SetROP2(c.dc, R2_XORPEN);
  HPEN white = static_cast<HPEN>(GetStockObject(WHITE_PEN));
  SelectObject(c.dc, white);
  MoveToEx(c.dc, 0, 3, nullptr);
  LineTo(c.dc, 10, 3);
  EXPECT_EQ(c.At(4, 3), kBlack);  // white xor white
  MoveToEx(c.dc, 0, 3, nullptr);
  LineTo(c.dc, 10, 3);
  EXPECT_EQ(c.At(4, 3), kWhite);
  EXPECT_EQ(GetROP2(c.dc), R2_XORPEN);
}

TEST(Shapes, RectangleOutlineFillAndNullPenRule) {
  TestCanvas c(30, 30);
  HBRUSH blue = CreateSolidBrush(kBlue);
  SelectObject(c.dc, blue);
  // The right and bottom bounds are exclusive: 2 to 10 covers pixels 2 to 9, outline included.
  Rectangle(c.dc, 2, 2, 10, 10);
  EXPECT_EQ(c.At(2, 2), kBlack);  // pen on the first and last pixel rows/columns
  EXPECT_EQ(c.At(9, 9), kBlack);
  EXPECT_EQ(c.At(5, 5), kBlue);
  EXPECT_EQ(c.At(10, 5), kWhite);
  // Without a pen the fill is one pixel smaller on the right and the bottom.
  SelectObject(c.dc, GetStockObject(NULL_PEN));
  // With the null pen, 12 to 20 fills pixels 12 to 18 only; the same bounds with a pen would reach
  // 19.
  Rectangle(c.dc, 12, 12, 20, 20);
  EXPECT_EQ(c.At(12, 12), kBlue);
  EXPECT_EQ(c.At(18, 18), kBlue);
  EXPECT_EQ(c.At(19, 19), kWhite);
  // A hollow brush leaves the inside alone.
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  SelectObject(c.dc, GetStockObject(HOLLOW_BRUSH));
  Rectangle(c.dc, 20, 2, 28, 10);
  EXPECT_EQ(c.At(20, 2), kBlack);
  EXPECT_EQ(c.At(24, 6), kWhite);
  // Puts a stock brush in place, so that no DC holds the blue one when it is deleted.
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(blue);
}

// The 3-pixel outline grows inwards from the bounds: 5, 6 and 7 on the left, 22 to 24 on the
// right. Pixels 4 and 25 stay white, and the inside starts at 8.
TEST(Shapes, WidePenStaysInsideTheRectangle) {
  TestCanvas c(30, 30);
  HPEN wide = CreatePen(PS_SOLID, 3, kRed);
  SelectObject(c.dc, wide);
  Rectangle(c.dc, 5, 5, 25, 25);
  EXPECT_EQ(c.At(5, 5), kRed);
  EXPECT_EQ(c.At(7, 15), kRed);
  EXPECT_EQ(c.At(8, 15), kWhite);
  EXPECT_EQ(c.At(4, 15), kWhite);
  EXPECT_EQ(c.At(24, 24), kRed);
  EXPECT_EQ(c.At(25, 24), kWhite);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  DeleteObject(wide);
}

TEST(Shapes, EllipseAndPolygonFillInside) {
  TestCanvas c(40, 40);
  HBRUSH red = CreateSolidBrush(kRed);
  SelectObject(c.dc, red);
  Ellipse(c.dc, 0, 0, 20, 20);
  EXPECT_EQ(c.At(10, 10), kRed);
  // The centre is near (10, 10) with radius 10; (1, 1) is about 12.7 away.
  EXPECT_EQ(c.At(1, 1), kWhite);   // corner outside the circle
  EXPECT_EQ(c.At(10, 0), kBlack);  // outline at the top
  POINT tri[3] = {{20, 20}, {39, 20}, {20, 39}};
  // The polygon closes itself from the last point to the first. Its long side is x + y = 59, so
  // (24, 24) with 48 is inside and (36, 36) with 72 is outside.
  Polygon(c.dc, tri, 3);
  EXPECT_EQ(c.At(24, 24), kRed);
  EXPECT_EQ(c.At(36, 36), kWhite);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(red);
}

TEST(Shapes, FillRectFrameRectAndSystemColourBrushes) {
  TestCanvas c(20, 20);
  RECT r{2, 2, 12, 12};
  // GDI accepts a system colour number plus one in place of a brush handle; the one keeps colour 0
  // apart from a null handle.
  FillRect(c.dc, &r, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1)));
  EXPECT_EQ(c.At(2, 2), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(c.At(11, 11), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(c.At(12, 12), kWhite);
  HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  // The frame is one pixel thick and lies inside the rectangle, at 2 and 11, so pixel 3 keeps the
  // fill.
  FrameRect(c.dc, &r, black);
  EXPECT_EQ(c.At(2, 7), kBlack);
  EXPECT_EQ(c.At(11, 7), kBlack);
  EXPECT_EQ(c.At(3, 7), GetSysColor(COLOR_BTNFACE));
  // FillRect copies the brush whatever the ROP2.
  SetROP2(c.dc, R2_XORPEN);
  // XOR with black would leave the button colour unchanged, so a black pixel shows that the mode
  // was not applied.
  FillRect(c.dc, &r, black);
  EXPECT_EQ(c.At(5, 5), kBlack);
}

TEST(Shapes, InvertAndFocusRectUndoThemselves) {
  TestCanvas c(20, 20);
  RECT r{0, 0, 10, 10};
  InvertRect(c.dc, &r);
  EXPECT_EQ(c.At(5, 5), kBlack);
  EXPECT_EQ(c.At(10, 5), kWhite);
  InvertRect(c.dc, &r);
  EXPECT_EQ(c.At(5, 5), kWhite);
  RECT f{2, 2, 18, 18};
  DrawFocusRect(c.dc, &f);
  int dark = 0;
  for (int x = 2; x < 18; ++x) dark += c.At(x, 2) == kBlack;
  // The top side has 16 pixels, 2 to 17, and half of them are dark. Drawing the same frame again
  // clears them, because it inverts pixels.
  EXPECT_EQ(dark, 8);  // every other pixel
  DrawFocusRect(c.dc, &f);
  for (int x = 2; x < 18; ++x) EXPECT_EQ(c.At(x, 2), kWhite);
}

TEST(Shapes, DrawEdgeUsesSystemColoursAndAdjusts) {
  TestCanvas c(20, 20);
  RECT r{0, 0, 20, 20};
  // A sunken edge has two rings of one pixel, shadow and highlight outside, dark shadow and light
  // inside. BF_ADJUST shrinks r by both, so left goes from 0 to 2 and bottom from 20 to 18.
  DrawEdge(c.dc, &r, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  EXPECT_EQ(c.At(0, 5), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(c.At(19, 5), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(c.At(1, 5), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(c.At(18, 5), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.bottom, 18);
  RECT s{4, 4, 8, 8};
  // With only the inner ring asked for, it is drawn at the rectangle's own border, without room
  // for an outer one.
  DrawEdge(c.dc, &s, BDR_SUNKENINNER, BF_RECT);
  EXPECT_EQ(c.At(4, 5), GetSysColor(COLOR_3DDKSHADOW));
}

TEST(Shapes, FrameControlCheckBoxShowsItsState) {
  TestCanvas c(26, 13);
  RECT off{0, 0, 13, 13}, on{13, 0, 26, 13};
  DrawFrameControl(c.dc, &off, DFC_BUTTON, DFCS_BUTTONCHECK);
  DrawFrameControl(c.dc, &on, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED);
  int markOff = 0, markOn = 0;
  // The loops skip two pixels on each side so that the box's edge is not counted as a check mark.
  // The second box is read 13 pixels to the right.
  for (int y = 2; y < 11; ++y)
    for (int x = 2; x < 11; ++x) {
      markOff += c.At(x, y) == kBlack;
      markOn += c.At(13 + x, y) == kBlack;
    }
  EXPECT_EQ(markOff, 0);
  EXPECT_GT(markOn, 5);
  EXPECT_EQ(c.At(6, 6), GetSysColor(COLOR_WINDOW));
}

TEST(Pixels, SetAndGetPixelWithClipping) {
  TestCanvas c(10, 10);
  EXPECT_EQ(SetPixel(c.dc, 3, 4, kRed), kRed);
  EXPECT_EQ(c.At(3, 4), kRed);
  EXPECT_EQ(c.At(10, 4), CLR_INVALID);
  EXPECT_EQ(IntersectClipRect(c.dc, 0, 0, 5, 5), SIMPLEREGION);
  SetPixel(c.dc, 7, 7, kRed);
  // The clip is removed before reading: inside it (7, 7) would answer CLR_INVALID and tell nothing
  // about the pixel.
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(c.At(7, 7), kWhite);
}

TEST(Clipping, RegionsCombineAndClipDrawing) {
  TestCanvas c(20, 20);
  // CombineRgn writes into an existing region, so both is created empty first.
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), both = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(both, a, b, RGN_OR), COMPLEXREGION);
  EXPECT_TRUE(PtInRegion(both, 12, 12));
  // (12, 2) is within the bounding box of the union but in neither square, so the test must use
  // the real shape.
  EXPECT_FALSE(PtInRegion(both, 12, 2));
  RECT box;
  GetRgnBox(both, &box);
  EXPECT_EQ(box.right, 15);
  EXPECT_EQ(CombineRgn(both, a, b, RGN_AND), SIMPLEREGION);
  EXPECT_EQ(CombineRgn(both, a, a, RGN_DIFF), NULLREGION);
  HRGN ell = CreateEllipticRgn(0, 0, 20, 20);
  EXPECT_TRUE(PtInRegion(ell, 10, 10));
  EXPECT_FALSE(PtInRegion(ell, 0, 0));
  SelectClipRgn(c.dc, b);
  RECT all{0, 0, 20, 20};
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(c.At(7, 7), kBlack);
  EXPECT_EQ(c.At(2, 2), CLR_INVALID);  // GetPixel answers only inside the clip, as Windows
  // Saves the clip so that the pixel outside it can be read, then gets it back for the next step.
  SaveDC(c.dc);
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(c.At(2, 2), kWhite);
  RestoreDC(c.dc, -1);
  // Takes pixels 5 to 7 out of the clip. The white fill then covers the rest of square b, and (6,
  // 6) keeps its black.
  ExcludeClipRect(c.dc, 5, 5, 8, 8);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SelectClipRgn(c.dc, nullptr);
  EXPECT_EQ(c.At(6, 6), kBlack);  // excluded
  EXPECT_EQ(c.At(10, 10), kWhite);
  for (HRGN r : {a, b, both, ell}) DeleteObject(r);
}

TEST(SaveRestore, BringsBackAttributesObjectsAndClip) {
  TestCanvas c(10, 10);
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  int level = SaveDC(c.dc);
  EXPECT_EQ(level, 1);
  SelectObject(c.dc, red);
  SetTextColor(c.dc, kBlue);
  SetMapMode(c.dc, MM_LOMETRIC);
  // In this mode y grows upwards, so the bottom is -1. One unit is a tenth of a millimetre, less
  // than a pixel, so (8, 8) is well outside this clip.
  IntersectClipRect(c.dc, 0, 0, 1, -1);
  SaveDC(c.dc);
  SetBkMode(c.dc, TRANSPARENT);
  // -1 undoes only the latest save, while the saved level number below goes back to the state
  // before the first changes and uses up that save.
  EXPECT_TRUE(RestoreDC(c.dc, -1));
  EXPECT_EQ(GetBkMode(c.dc), OPAQUE);
  EXPECT_TRUE(RestoreDC(c.dc, level));
  EXPECT_EQ(GetTextColor(c.dc), kBlack);
  EXPECT_EQ(GetMapMode(c.dc), MM_TEXT);
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_FALSE(RestoreDC(c.dc, 1));  // nothing saved any more
  SetPixel(c.dc, 8, 8, kRed);
  EXPECT_EQ(c.At(8, 8), kRed);  // the clip went with the restore
  // Possible because the restore put the stock pen back into the DC.
  DeleteObject(red);
}

TEST(Objects, HandlesAreSmallIdsAndStockObjectsSurviveDelete) {
  HPEN pen = CreatePen(PS_SOLID, 2, kRed);
  EXPECT_LT(reinterpret_cast<uintptr_t>(pen), 0x80000000u);
  LOGPEN lp{};
  EXPECT_EQ(GetObject(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnWidth.x, 2);
  EXPECT_EQ(lp.lopnColor, kRed);
  EXPECT_TRUE(DeleteObject(pen));
  // A handle that was already deleted is refused, and GetObject answers 0 for it.
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_EQ(GetObject(pen, sizeof lp, &lp), 0);
  HGDIOBJ stock = GetStockObject(BLACK_BRUSH);
  // Deleting a stock object reports success but has no effect, so code may delete without asking
  // where a handle came from.
  EXPECT_TRUE(DeleteObject(stock));
  EXPECT_EQ(GetObjectType(stock), static_cast<DWORD>(OBJ_BRUSH));
  LOGFONT sys{};
  GetObject(GetStockObject(SYSTEM_FONT), sizeof sys, &sys);
  EXPECT_STREQ(sys.lfFaceName, "System");
  // A selected object cannot be deleted (as in Windows): drawing goes on with it.
  TestCanvas c(4, 4);
  HBRUSH b = CreateSolidBrush(kRed);
  SelectObject(c.dc, b);
  EXPECT_FALSE(DeleteObject(b));
  EXPECT_TRUE(Rectangle(c.dc, 0, 0, 4, 4));
  EXPECT_EQ(c.At(2, 2), kRed);
  SelectObject(c.dc, GetStockObject(WHITE_BRUSH));
  EXPECT_TRUE(DeleteObject(b));
  // An unknown handle gives null.
  EXPECT_EQ(SelectObject(c.dc, reinterpret_cast<HGDIOBJ>(static_cast<uintptr_t>(0x7FFFFFF0))), nullptr);
}

TEST(Lines, HugeCoordinatesCostOnlyTheVisiblePart) {
  TestCanvas c(20, 20);
  HPEN dot = CreatePen(PS_DOT, 1, kRed);
  SelectObject(c.dc, dot);
  MoveToEx(c.dc, -2000000000, 10, nullptr);
  // The length of 4,000,000,000 does not fit a signed 32-bit integer, so the difference of the
  // ends needs a wider type as well as clipping.
  LineTo(c.dc, 2000000000, 10);  // must not walk four billion pixels
  EXPECT_TRUE(c.At(5, 10) == kRed || c.At(5, 10) == kWhite);
  MoveToEx(c.dc, -1000000, -1000000, nullptr);
  SelectObject(c.dc, GetStockObject(BLACK_PEN));
  LineTo(c.dc, 1000000, 1000000);
  EXPECT_EQ(c.At(7, 7), kBlack);
  EXPECT_EQ(c.At(7, 8), kWhite);
  RECT big{-100000000, -100000000, 100000000, 100000000};
  // All sides of this frame are far outside the canvas, so it changes no visible pixel; the
  // inversion after it covers them all.
  DrawFocusRect(c.dc, &big);
  InvertRect(c.dc, &big);
  EXPECT_EQ(c.At(5, 3), kBlack);  // white, inverted
  EXPECT_EQ(c.At(3, 3), kWhite);  // on the diagonal line, inverted
  TestCanvas src(4, 4);
  EXPECT_TRUE(StretchBlt(c.dc, -100000000, -100000000, 200000000, 200000000, src.dc, 0, 0, 4, 4, SRCINVERT));
  // The dotted pen left the DC when the black pen was selected, so it can be deleted.
  DeleteObject(dot);
}

TEST(Shapes, FrameControlScrollArrowPointsTheWayAsked) {
  // Which half of a 30 x 30 button holds more arrow pixels tells the direction it points.
  struct Case {
    // way is the button state passed to DrawFrameControl; the two flags give the axis and the end
    // at which the arrow's point is expected.
    UINT way;
    bool vertical, towardsEnd;  // end: down or right
  } cases[] = {{DFCS_SCROLLUP, true, false},
               {DFCS_SCROLLDOWN, true, true},
               {DFCS_SCROLLLEFT, false, false},
               {DFCS_SCROLLRIGHT, false, true}};
  const COLORREF mark = GetSysColor(COLOR_BTNTEXT);
  for (const Case& k : cases) {
    TestCanvas c(30, 30);
    RECT r{0, 0, 30, 30};
    ASSERT_TRUE(DrawFrameControl(c.dc, &r, DFC_SCROLL, k.way | DFCS_FLAT));
    int first = 0, second = 0, widthAtFirst = 0, widthAtSecond = 0;
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 30; ++x) {
        if (c.At(x, y) != mark) continue;
        int along = k.vertical ? y : x;
        (along < 15 ? first : second)++;
        // 11 and 18 mirror each other in 0 to 29 (29 - 11 = 18), so the two widths can be compared
        // fairly. An arrow pointing down has its wide base above, so row 11 is wider than row 18.
        if (along == 11) widthAtFirst++;
        if (along == 18) widthAtSecond++;
      }
    // The two halves are only added up, to make sure an arrow was drawn at all; the direction
    // comes from the widths.
    EXPECT_GT(first + second, 20) << k.way;
    // The base of the triangle is wide, its point narrow: the point lies the way it shows.
    if (k.towardsEnd)
      EXPECT_GT(widthAtFirst, widthAtSecond) << k.way;
    else
      EXPECT_GT(widthAtSecond, widthAtFirst) << k.way;
    EXPECT_EQ(c.At(15, 2), GetSysColor(COLOR_BTNFACE));
  }
}
