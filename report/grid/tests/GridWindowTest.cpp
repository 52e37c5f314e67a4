// The grid's window: class registration, creation, fonts and default sizes, system colours,
// scroll bars and notifications.
#include "GridTestSupport.h"

#include <gdi/Gdi.h>
#include <ui/SystemMetrics.h>

using gridtest::GridOnHost;
using gridtest::TestFont;

namespace {

// The members stand in the order in which MeasureDefaults fills them: margin, height, width.
struct ExpectedDefaults {
  int margin, height, width;
};

// The default cell size for a font, measured on a device context of our own.
ExpectedDefaults MeasureDefaults(const LOGFONT& lf) {
  HDC dc = ::GetDC(nullptr);
  HFONT font = ::CreateFontIndirect(&lf);
  // The previous font is kept so that it can be selected back before DeleteObject, because a font
  // must not be deleted while a device context still holds it.
  HGDIOBJ old = ::SelectObject(dc, font);
  TEXTMETRIC tm{};
  ::GetTextMetrics(dc, &tm);
  SIZE space{};
  ::GetTextExtentPoint32(dc, " ", 1, &space);
  ::SelectObject(dc, old);
  ::DeleteObject(font);
  ::ReleaseDC(nullptr, dc);
  // The margin is one space, the height is a line with its leading plus a quarter line (integer
  // division), and the width is twice a space plus six average characters. With a space of 4, a
  // height of 16, no leading and an average width of 7 this gives 4, 20 and 2 * (4 + 42) = 92.
  return {space.cx, tm.tmHeight + tm.tmExternalLeading + tm.tmHeight / 4,
          2 * (space.cx + 6 * tm.tmAveCharWidth)};
}

// Puts the system colours back after a case changed them.
class SysColorsSaved {
 public:
  // Must be constructed before the first Set, or the changed colours would be saved as the ones to
  // restore.
  SysColorsSaved() {
    for (int i = 0; i < 4; i++) saved_[i] = GetSysColor(kIndexes[i]);
  }
  // Runs also when a failed ASSERT leaves the test early, so later tests don't inherit the changed
  // colours.
  ~SysColorsSaved() { SetSysColors(4, kIndexes, saved_); }
  // The arguments are matched to kIndexes by position. A failed ASSERT here returns only from Set;
  // the calling test goes on.
  static void Set(COLORREF windowText, COLORREF window, COLORREF shadow, COLORREF face) {
    const COLORREF values[4] = {windowText, window, shadow, face};
    ASSERT_TRUE(SetSysColors(4, kIndexes, values));
  }

 private:
  // Index i names the colour held in saved_[i] and in Set's values[i], so reordering this list
  // means reordering Set's parameters too.
  static constexpr INT kIndexes[4] = {COLOR_WINDOWTEXT, COLOR_WINDOW, COLOR_BTNSHADOW, COLOR_3DFACE};
  COLORREF saved_[4];
};

}  // namespace

TEST(GridWindow, ClassIsRegisteredOnceWithItsStyle) {
  CGridCtrl grid;
  EXPECT_TRUE(grid.RegisterWindowClass());  // already there: TRUE at once
  WNDCLASS wc{};
  ASSERT_TRUE(::GetClassInfo(nullptr, "MFCGridCtrl", &wc));
  EXPECT_EQ(wc.style, (UINT)(CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW));
  EXPECT_EQ(wc.hbrBackground, (HBRUSH)(UINT_PTR)16);
  EXPECT_EQ(wc.cbWndExtra, 0);
  // Handles can be compared because LoadCursor hands out the same shared handle for a system
  // cursor.
  EXPECT_EQ(wc.hCursor, ::LoadCursor(nullptr, IDC_ARROW));
}

// No window exists here, so the margin, width and height are the constructor's values, before
// Create measures a font.
TEST(GridWindow, MembersStartWithTheirDefaults) {
  CGridCtrl grid;
  EXPECT_EQ(grid.GetTextColor(), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(grid.GetTextBkColor(), GetSysColor(COLOR_WINDOW));
  EXPECT_EQ(grid.GetBkColor(), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(grid.GetFixedTextColor(), GetSysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(grid.GetFixedBkColor(), GetSysColor(COLOR_3DFACE));
  EXPECT_EQ(grid.GetGridColor(), RGB(192, 192, 192));
  EXPECT_EQ(grid.GetTitleTipBackClr(), CLR_DEFAULT);
  EXPECT_EQ(grid.GetGridLines(), GVL_BOTH);
  EXPECT_TRUE(grid.IsEditable());
  EXPECT_TRUE(grid.IsSelectable());
  EXPECT_FALSE(grid.GetListMode());
  EXPECT_FALSE(grid.GetDragAndDrop());
  EXPECT_TRUE(grid.GetHeaderSort());
  EXPECT_TRUE(grid.GetDoubleBuffering());
  EXPECT_TRUE(grid.GetTitleTips());
  EXPECT_TRUE(grid.GetShadedPrintOut());
  EXPECT_FALSE(grid.GetIsReadOnly());
  EXPECT_EQ(grid.GetDefCellMargin(), 0);
  EXPECT_EQ(grid.GetDefCellWidth(), 30);
  EXPECT_EQ(grid.GetDefCellHeight(), 10);
  EXPECT_EQ(grid.GetMouseScrollLines(), 3);
  EXPECT_EQ(grid.GetFocusCell(), CCellID(-1, -1));
  // The cells' font is the system's message font.
  NONCLIENTMETRICS ncm{};
  ncm.cbSize = sizeof ncm;
  ASSERT_TRUE(SystemParametersInfo(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
  // Compares the whole structure byte for byte, including what follows the terminator in the face
  // name.
  EXPECT_EQ(memcmp(grid.GetGridLogFont(), &ncm.lfMessageFont, sizeof(LOGFONT)), 0);
}

TEST_F(GridOnHost, CreateReplacesEarlierSizesWithTheFontDefaults) {
  // Built by hand instead of with MakeGrid, so that sizes can be set before the window exists;
  // TearDown still deletes it.
  grid = new CGridCtrl(3, 2, 1, 1);
  ASSERT_TRUE(grid->SetRowHeight(0, 40));
  ASSERT_TRUE(grid->SetColumnWidth(1, 99));
  ASSERT_TRUE(grid->Create(CRect(0, 0, 300, 200), &host, 77));

  char cls[32] = {};
  ::GetClassName(grid->GetSafeHwnd(), cls, sizeof cls);
  EXPECT_STREQ(cls, "MFCGridCtrl");
  EXPECT_EQ(grid->GetDlgCtrlID(), 77);

  // Measured from the grid's own font, so the expectation holds whatever message font the system
  // has.
  const ExpectedDefaults want = MeasureDefaults(*grid->GetGridLogFont());
  EXPECT_EQ(grid->GetDefCellMargin(), want.margin);
  EXPECT_EQ(grid->GetDefCellHeight(), want.height);
  EXPECT_EQ(grid->GetDefCellWidth(), want.width);
  for (int r = 0; r < 3; r++) EXPECT_EQ(grid->GetRowHeight(r), want.height) << r;
  for (int c = 0; c < 2; c++) EXPECT_EQ(grid->GetColumnWidth(c), want.width) << c;
  EXPECT_NE(grid->SendMessage(WM_GETFONT), 0);
}

TEST_F(GridOnHost, SetFontChangesDefaultsAndCellFontsButNotExistingSizes) {
  MakeGrid(2, 2, 1, 1);
  // Taken before SetFont, since the row must keep the height it got from the creation font.
  const int heightBefore = grid->GetRowHeight(1);

  // A negative height asks for a character height rather than a cell height, and it comes back
  // unchanged in the lfHeight checks below.
  const LOGFONT small = TestFont(-12), large = TestFont(-24);
  CFont font;
  ASSERT_TRUE(font.CreateFontIndirect(&large));
  grid->SetFont(&font);

  const ExpectedDefaults want = MeasureDefaults(large);
  EXPECT_EQ(grid->GetDefCellMargin(), want.margin);
  EXPECT_EQ(grid->GetDefCellHeight(), want.height);
  EXPECT_EQ(grid->GetDefCellWidth(), want.width);
  EXPECT_GT(want.height, MeasureDefaults(small).height);
  EXPECT_EQ(grid->GetRowHeight(1), heightBefore);
  EXPECT_EQ(grid->GetItemFont(1, 1)->lfHeight, -24);
  EXPECT_STREQ(grid->GetItemFont(0, 0)->lfFaceName, gdi::kTestFontFace);

  // WM_GETFONT hands out the grid's own font, made from the same LOGFONT.
  HFONT own = (HFONT)grid->SendMessage(WM_GETFONT);
  ASSERT_NE(own, nullptr);
  // The handles differ, so the local CFont can delete its font when the test ends, before TearDown
  // deletes the grid.
  EXPECT_NE(own, (HFONT)font.GetSafeHandle());
  LOGFONT got{};
  ASSERT_EQ(::GetObject(own, sizeof got, &got), (int)sizeof got);
  EXPECT_EQ(got.lfHeight, -24);

  // New rows take the new default height.
  grid->SetRowCount(3);
  EXPECT_EQ(grid->GetRowHeight(2), want.height);

  // A handle that is no font changes no font but still measures the grid's own.
  grid->SendMessage(WM_SETFONT, (WPARAM)0x1234, 0);
  EXPECT_EQ(grid->GetItemFont(1, 1)->lfHeight, -24);
  EXPECT_EQ(grid->GetDefCellHeight(), want.height);
}

// Unlike Create, attaching to an existing window measures the default sizes but leaves the sizes
// already set alone: column 0 stays 55 wide.
TEST_F(GridOnHost, SubclassedWindowKeepsItsSizes) {
  grid = new CGridCtrl(2, 2, 0, 0);  // registers the class
  HWND hwnd = ::CreateWindowEx(0, "MFCGridCtrl", "", WS_CHILD | WS_VISIBLE, 0, 0, 200, 100,
                               host.GetSafeHwnd(), (HMENU)5, nullptr, nullptr);
  ASSERT_NE(hwnd, nullptr);
  ASSERT_TRUE(grid->SetColumnWidth(0, 55));
  ASSERT_TRUE(grid->SubclassWindow(hwnd));
  EXPECT_EQ(grid->GetColumnWidth(0), 55);
  EXPECT_EQ(grid->GetDefCellHeight(), MeasureDefaults(*grid->GetGridLogFont()).height);
  EXPECT_EQ(CWnd::FromHandlePermanent(hwnd), grid);
}

TEST_F(GridOnHost, DeletingTheGridDestroysItsWindow) {
  MakeGrid(2, 2, 0, 0);
  // The handle is copied because the object can't be asked for it after the delete.
  HWND hwnd = grid->GetSafeHwnd();
  ASSERT_TRUE(::IsWindow(hwnd));
  delete grid;
  // Without this TearDown would delete the grid a second time.
  grid = nullptr;
  EXPECT_FALSE(::IsWindow(hwnd));
}

TEST_F(GridOnHost, ColoursStillTakenFromTheSystemFollowItsChanges) {
  // Declared ahead of every colour change, so that it holds the original colours.
  SysColorsSaved restore;
  // The grid is created under the original colours, so the ones it took from the system differ
  // from those set below.
  MakeGrid(2, 2, 1, 1);
  grid->SetTextColor(RGB(200, 0, 0));  // chosen by the program: stays

  SysColorsSaved::Set(RGB(1, 1, 1), RGB(2, 2, 2), RGB(3, 3, 3), RGB(4, 4, 4));
  grid->SendMessage(WM_SYSCOLORCHANGE);
  EXPECT_EQ(grid->GetTextColor(), RGB(200, 0, 0));
  EXPECT_EQ(grid->GetTextBkColor(), RGB(2, 2, 2));
  EXPECT_EQ(grid->GetBkColor(), RGB(3, 3, 3));
  EXPECT_EQ(grid->GetFixedTextColor(), RGB(1, 1, 1));
  EXPECT_EQ(grid->GetFixedBkColor(), RGB(4, 4, 4));

  // The new system colours are remembered: a second change is followed too.
  SysColorsSaved::Set(RGB(5, 5, 5), RGB(6, 6, 6), RGB(7, 7, 7), RGB(8, 8, 8));
  grid->SendMessage(WM_SYSCOLORCHANGE);
  EXPECT_EQ(grid->GetFixedBkColor(), RGB(8, 8, 8));
  EXPECT_EQ(grid->GetTextColor(), RGB(200, 0, 0));

  // Setting changes are not followed through the message; the colours stay.
  SysColorsSaved::Set(RGB(9, 9, 9), RGB(6, 6, 6), RGB(7, 7, 7), RGB(8, 8, 8));
  grid->SendMessage(WM_SETTINGCHANGE);
  // The system's window text is 9,9,9 by now, but the grid keeps the 5,5,5 it took at the last
  // WM_SYSCOLORCHANGE.
  EXPECT_EQ(grid->GetFixedTextColor(), RGB(5, 5, 5));
}

TEST_F(GridOnHost, ScrollBarsStayHidden) {
  grid = new CGridCtrl(30, 30, 1, 1);
  // The scroll styles are asked for explicitly, and the grid must still end up without them.
  ASSERT_TRUE(grid->Create(CRect(0, 0, 100, 100), &host, 1, WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL));
  // Adding rows after creation must not bring the bars back either.
  grid->SetRowCount(40);
  EXPECT_FALSE(grid->GetStyle() & (WS_VSCROLL | WS_HSCROLL));
  EXPECT_EQ(grid->GetScrollPos(SB_VERT), 0);
  EXPECT_EQ(grid->GetScrollPos(SB_HORZ), 0);
}

TEST_F(GridOnHost, FocusChangesAreNotifiedToTheParent) {
  MakeGrid(4, 4, 1, 1, 321);
  grid->SetFocusCell(1, 1);
  grid->SetFocusCell(2, 1);
  // Two moves give three notes: the first has no old cell and sends only CHANGED for row 1, the
  // second sends CHANGING for the old row 1 and then CHANGED for row 2. MakeGrid has already
  // cleared any notes from creation.
  ASSERT_EQ(host.notes.size(), 3u);
  EXPECT_EQ(host.notes[0].code, (UINT)LVN_ITEMCHANGED);
  EXPECT_EQ(host.notes[0].row, 1);
  EXPECT_EQ(host.notes[1].code, (UINT)LVN_ITEMCHANGING);
  EXPECT_EQ(host.notes[1].row, 1);
  EXPECT_EQ(host.notes[2].code, (UINT)LVN_ITEMCHANGED);
  EXPECT_EQ(host.notes[2].row, 2);
  EXPECT_EQ(host.notes[2].col, 1);
  EXPECT_EQ(host.notes[2].id, (UINT_PTR)321);

  // Clearing the focus tells only that the old cell lost it.
  host.notes.clear();
  // Deleting the items takes the focus from cell (2, 1) and puts it on no new cell, so no CHANGED
  // follows.
  grid->DeleteAllItems();
  ASSERT_EQ(host.notes.size(), 1u);
  EXPECT_EQ(host.notes[0].code, (UINT)LVN_ITEMCHANGING);
  EXPECT_EQ(host.notes[0].row, 2);
}

TEST(GridWindow, WithoutAWindowNothingIsSent) {
  CGridCtrl grid(3, 3, 1, 1);
  EXPECT_EQ(grid.SendMessageToParent(1, 1, -101), 0);
  grid.SetFocusCell(1, 1);
  // The focus cell is state of the grid itself and moves even though nobody can be notified.
  EXPECT_EQ(grid.GetFocusCell(), CCellID(1, 1));
  // The calls from here to Refresh have no expectations of their own; they only have to return
  // without a window.
  grid.SetGridLines(GVL_NONE);
  grid.SetRedraw(FALSE, TRUE);
  grid.SetRedraw(TRUE);
  grid.Refresh();
  EXPECT_EQ(grid.SendMessage(WM_GETFONT), 0);
}
