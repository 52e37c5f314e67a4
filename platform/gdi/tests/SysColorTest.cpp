/*
 * Changes system colours through SetSysColors and checks the effect on GetSysColor and on the
 * shared system brushes. The colours are state of the whole process, so a test that changes them
 * holds a SysColorRestore for each index.
 */
#include <gdi/Gdi.h>

#include <gtest/gtest.h>

namespace {

// Puts the changed colours back so later cases in the process see the defaults.
struct SysColorRestore {
  INT index;
  COLORREF saved;
  explicit SysColorRestore(INT i) : index(i), saved(GetSysColor(i)) {}
  ~SysColorRestore() { SetSysColors(1, &index, &saved); }
};

COLORREF BrushColor(HBRUSH brush) {
  LOGBRUSH lb{};
  // GetObject returns the number of bytes it filled in, so a full LOGBRUSH proves that the handle
  // is a live brush.
  EXPECT_EQ(GetObject(brush, sizeof lb, &lb), (int)sizeof lb);
  return lb.lbColor;
}

}  // namespace

TEST(SysColors, SetChangesColourAndItsStockBrush) {
  SysColorRestore keepWindow(COLOR_WINDOW), keepText(COLOR_WINDOWTEXT);
  HBRUSH brush = GetSysColorBrush(COLOR_WINDOW);
  ASSERT_NE(brush, nullptr);
  const INT which[] = {COLOR_WINDOW, COLOR_WINDOWTEXT};
  const COLORREF colours[] = {RGB(1, 2, 3), RGB(4, 5, 6)};
  ASSERT_TRUE(SetSysColors(2, which, colours));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), RGB(1, 2, 3));
  EXPECT_EQ(GetSysColor(COLOR_WINDOWTEXT), RGB(4, 5, 6));
  // The handle stays the same while its colour changes, so code that kept the brush paints in the
  // new colour.
  EXPECT_EQ(GetSysColorBrush(COLOR_WINDOW), brush);
  EXPECT_EQ(BrushColor(brush), RGB(1, 2, 3));
}

TEST(SysColors, BadIndexChangesNothing) {
  const COLORREF before = GetSysColor(COLOR_BTNFACE);
  // The good index comes first, so a call that applied entries before checking them all would be
  // caught.
  const INT which[] = {COLOR_BTNFACE, 999};
  const COLORREF colours[] = {RGB(9, 9, 9), RGB(9, 9, 9)};
  EXPECT_FALSE(SetSysColors(2, which, colours));
  EXPECT_FALSE(SetSysColors(1, nullptr, colours));
  EXPECT_EQ(GetSysColor(COLOR_BTNFACE), before);
}
