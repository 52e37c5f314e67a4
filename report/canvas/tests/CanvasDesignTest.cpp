// The designer's tools on the canvas: new items, the creation drag and the rubber band, applying
// changed records, item rectangles, roll-back points and the name-value check list.
#include "CanvasFixture.h"

#include <controls/ControlDefs.h>
#include <ui/UiTest.h>

#include <cstring>
#include <string>

using canvastest::CanvasTest;
using canvastest::HostWnd;

namespace {

// A host that also keeps the rubber band rectangles and the roll-back notes it hears.
class DesignHost : public HostWnd {
 public:
  std::vector<CRect> bands;
  int rollBackNotes = 0;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == RM_ITEMRECORD && wParam == 0 && lParam) {
      // The rectangle is copied while the message is handled, since lParam points at the sender's
      // data.
      const MSG* record = reinterpret_cast<const MSG*>(lParam);
      if (record->message == RM_RUBBERBAND) bands.push_back(*reinterpret_cast<const RECT*>(record->lParam));
    }
    if (msg == RM_ROLLBACKLOADED) ++rollBackNotes;
    // The message still goes on to HostWnd, so the base host sees everything as well.
    return HostWnd::WindowProc(msg, wParam, lParam);
  }
};

class DesignTest : public CanvasTest {
 protected:
  // The host comes first because it is the canvas's parent, and design mode is set before Create
  // so that the window already starts in it.
  void OpenDesign(int width = 1000, int height = 700) {
    ASSERT_TRUE(designHost.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, CRect(0, 0, width, height),
                                    nullptr, 0));
    canvas = std::make_unique<canvastest::TestCanvas>();
    canvas->SetDesign(TRUE);
    ASSERT_TRUE(canvas->Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE, CRect(0, 0, width, height),
                               &designHost, 100));
  }
  void TearDown() override {
    // The canvas is a child of the host, so its window goes first and the object after it; the
    // base class cleans up last.
    if (canvas) canvas->DestroyWindow();
    canvas.reset();
    // A test that never called OpenDesign, or failed in it, has no host window to destroy.
    if (designHost.m_hWnd) designHost.DestroyWindow();
    CanvasTest::TearDown();
  }
  // Presses, moves through the midpoint and releases at the end point, so the canvas sees a drag
  // with moves and not just two clicks.
  void Drag(CPoint from, CPoint to) {
    base::TestClock::Advance(2000);  // two presses in a row would make a double-click
    ui::test::MouseDown(canvas->m_hWnd, from);
    ui::test::MouseMove(canvas->m_hWnd, CPoint((from.x + to.x) / 2, (from.y + to.y) / 2));
    ui::test::MouseMove(canvas->m_hWnd, to);
    ui::test::MouseUp(canvas->m_hWnd, to);
  }
  CRect WindowInCanvas(const CReportItem* item) const {
    CRect rc;
    // GetWindowRect gives screen coordinates, frame included; the next step turns them into client
    // coordinates of the canvas.
    item->m_pWnd->GetWindowRect(&rc);
    canvas->ScreenToClient(&rc);
    return rc;
  }
  // Client point of paper point (x, y) of page `page`.
  CPoint OnPage(int x, int y, int page = 1) const {
    // The scroll offset is subtracted because page origins are counted on the unscrolled paper.
    const CPoint org = canvas->GetPageOrigin(page);
    return CPoint(org.x + x - canvas->m_nScrollX, org.y + y - canvas->m_nScrollY);
  }

  DesignHost designHost;
};

// The number in a default name is the item's place in the list, not a count of its kind: the
// button after a label and a page number is Item3. Two page number items may carry the same name.
TEST_F(DesignTest, NewItemsGetNamesTabIndexesAndDefaultsByKind) {
  OpenDesign();
  EXPECT_EQ(CString("控件类型不对"), canvas->AddNewItem(itNone, CRect(10, 10, 50, 50)));
  EXPECT_EQ(CString("控件类型不对"), canvas->AddNewItem((ItemType)11, CRect(10, 10, 50, 50)));
  // A refused type must leave nothing in the list.
  EXPECT_EQ(0, canvas->GetItemCount());

  struct Case {
    ItemType type;
    const char* name;
    const char* text;
  } cases[] = {{itLabel, "Item1", ""},
               {itPageNumber, "PageIndex/PageCount", "第%d页 共%d页"},
               {itButton, "Item3", "复选框"},
               {itPageNumber, "PageIndex/PageCount", "第%d页 共%d页"},
               {itEdit, "Item5", ""}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    // Steps of 50 with a height of 30 keep the items from overlapping.
    const CPoint at = OnPage(40, 40 + 50 * n);
    const CRect rc(at, CSize(120, 30));
    ASSERT_EQ(CString(), canvas->AddNewItem(c.type, rc));
    CReportItem* item = nullptr;
    ASSERT_TRUE(canvas->GetItemByIndex(n, item));
    // Before this step n is the list index, after it the tab index counted from 1, which is why
    // the rectangle below uses n - 1.
    ++n;
    EXPECT_EQ(CString(c.name), item->m_strName);
    EXPECT_EQ(n, item->m_nTabIndex);
    EXPECT_EQ(c.type, item->m_nType);
    EXPECT_EQ(CString(c.text), item->m_strText);
    // Only a page number item also stores its text as the default text.
    EXPECT_EQ(c.type == itPageNumber ? CString("第%d页 共%d页") : CString(), item->m_strTextDefault);
    EXPECT_EQ(0, item->m_nBorderStyle);
    ASSERT_NE(nullptr, item->m_pWnd);
    EXPECT_EQ(rc, WindowInCanvas(item));
    // For the first item: left 40, top 40, right 40 + 120 = 160, bottom 40 + 30 = 70, all in paper
    // coordinates.
    EXPECT_EQ(CRect(40, 40 + 50 * (n - 1), 160, 70 + 50 * (n - 1)), item->m_rcPos);
    EXPECT_EQ(1, item->m_nPageIndex);
  }
}

TEST_F(DesignTest, ANewItemOnTheSecondPageIsPlacedRelativeToThatPage) {
  OpenDesign();
  // Gives the report two pages, so that a point on page 2 exists.
  canvas->ModifyPaper(CRect(), CRect(0, 0, 766, 1112), 2, RGB(255, 255, 255), RGB(138, 138, 138));
  const CPoint at = OnPage(30, 60, 2);
  ASSERT_EQ(CString(), canvas->AddNewItem(itLabel, CRect(at, CSize(100, 20))));
  CReportItem* item = nullptr;
  ASSERT_TRUE(canvas->GetItemByIndex(0, item));
  EXPECT_EQ(2, item->m_nPageIndex);
  // The stored rectangle counts from the page's own origin: 30 + 100 = 130 and 60 + 20 = 80.
  // Measured from the first page, the top would be far larger.
  EXPECT_EQ(CRect(30, 60, 130, 80), item->m_rcPos);
}

// The canvas object is never given a window here. The call reports an error, yet the record has
// already been added and stays in the list, so callers must not take an error text to mean that
// nothing changed.
TEST_F(CanvasTest, ANewItemWithoutACanvasWindowStaysWithoutAWindow) {
  canvas = std::make_unique<canvastest::TestCanvas>();
  canvas->SetDesign(TRUE);
  EXPECT_EQ(CString("创建失败!"), canvas->AddNewItem(itLabel, CRect(10, 10, 100, 40)));
  ASSERT_EQ(1, canvas->GetItemCount());
  CReportItem* item = nullptr;
  ASSERT_TRUE(canvas->GetItemByIndex(0, item));
  EXPECT_EQ(nullptr, item->m_pWnd);
}

TEST_F(DesignTest, TheCreationToolMakesItemsOnlyByDraggingRightAndDown) {
  OpenDesign();
  canvas->SetCurType(itEdit);
  // The cursor is read from the window class, where the tool change puts it.
  EXPECT_EQ((ULONG_PTR)LoadCursor(nullptr, IDC_CROSS), GetClassLongPtr(canvas->m_hWnd, GCL_HCURSOR));

  // Each of the three drags misses one condition: a width of -50, a height of -50, and no size at
  // all.
  Drag(CPoint(300, 200), CPoint(250, 260));  // leftwards
  Drag(CPoint(300, 200), CPoint(360, 150));  // upwards
  Drag(CPoint(300, 200), CPoint(300, 200));  // a click
  EXPECT_EQ(0, canvas->GetItemCount());
  // (-1, -1) is the idle value; a refused drag has to return to it as well.
  EXPECT_EQ(CPoint(-1, -1), canvas->m_ptDown);

  Drag(CPoint(300, 200), CPoint(420, 240));
  ASSERT_EQ(1, canvas->GetItemCount());
  CReportItem* item = nullptr;
  ASSERT_TRUE(canvas->GetItemByIndex(0, item));
  EXPECT_EQ(itEdit, item->m_nType);
  // 120 by 40 pixels, exactly from the press to the release point.
  EXPECT_EQ(CRect(300, 200, 420, 240), WindowInCanvas(item));
  // With a creation tool set, the drag makes an item and no band is sent to the host.
  EXPECT_TRUE(designHost.bands.empty());
  EXPECT_TRUE(canvas->m_Tracker.m_rect.IsRectEmpty());

  // Leaving the tool must bring the arrow back.
  canvas->SetCurType(itNone);
  EXPECT_EQ((ULONG_PTR)LoadCursor(nullptr, IDC_ARROW), GetClassLongPtr(canvas->m_hWnd, GCL_HCURSOR));
}

// The drag runs left and up on purpose: the rectangle must come out with its left below its right,
// whatever the direction.
TEST_F(DesignTest, TheSelectToolHandsTheRubberBandToTheHost) {
  OpenDesign();
  ui::test::MouseDown(canvas->m_hWnd, CPoint(400, 300));
  ui::test::MouseMove(canvas->m_hWnd, CPoint(250, 200));
  EXPECT_EQ(CRect(250, 200, 400, 300), canvas->m_Tracker.m_rect);
  ui::test::MouseUp(canvas->m_hWnd, CPoint(200, 180));
  ASSERT_EQ(1u, designHost.bands.size());
  // The release point decides, not the last move: 200 and 180 replace the 250 and 200 seen while
  // moving.
  EXPECT_EQ(CRect(200, 180, 400, 300), designHost.bands[0]);
  EXPECT_EQ(0, canvas->GetItemCount());
  EXPECT_TRUE(canvas->m_Tracker.m_rect.IsRectEmpty());
  EXPECT_EQ(CPoint(-1, -1), canvas->m_ptDown);
}

TEST_F(CanvasTest, OutsideDesignModeTheMouseDrawsAndSendsNothing) {
  Open();
  ui::test::MouseDown(canvas->m_hWnd, CPoint(400, 300));
  ui::test::MouseUp(canvas->m_hWnd, CPoint(200, 180));
  // The press must not even be remembered, or a later move could start a band.
  EXPECT_EQ(CPoint(-1, -1), canvas->m_ptDown);
  EXPECT_TRUE(host.Of(RM_ITEMRECORD, RM_RUBBERBAND).empty());
}

// Changes the record first and then asks the canvas to bring the window into line, for a combo box
// by its id and for a label through the focus.
TEST_F(DesignTest, ModifyItemAppliesTheRecordToTheWindow) {
  OpenDesign();
  CReportItem* combo = Add("combo", itCombo, CRect(50, 50, 200, 80));
  CReportItem* label = Add("label", itLabel, CRect(50, 100, 200, 130));
  // Makes the label the last focused item, which the call with id -1 below relies on.
  canvas->SendMessage(RM_ITEMFOCUS, label->m_nCtrlID, 0);

  combo->m_nCmbMode = 1;
  combo->m_bAutoSort = TRUE;
  combo->m_nBorderStyle = 1;
  ASSERT_TRUE(canvas->ModifyItem(combo, (int)combo->m_nCtrlID));
  // CBS_DROPDOWNLIST is made of the bits of CBS_SIMPLE and CBS_DROPDOWN, so masking with it and
  // comparing the whole value tells the three styles apart.
  EXPECT_EQ((DWORD)CBS_DROPDOWNLIST, combo->m_pWnd->GetStyle() & CBS_DROPDOWNLIST);
  EXPECT_NE(0u, combo->m_pWnd->GetStyle() & CBS_SORT);
  EXPECT_NE(0u, combo->m_pWnd->GetStyle() & WS_BORDER);
  // The way back matters too: the styles have to be taken off again, not only added.
  combo->m_nCmbMode = 0;
  combo->m_bAutoSort = FALSE;
  ASSERT_TRUE(canvas->ModifyItem(combo, (int)combo->m_nCtrlID));
  EXPECT_EQ((DWORD)CBS_DROPDOWN, combo->m_pWnd->GetStyle() & CBS_DROPDOWNLIST);
  EXPECT_EQ(0u, combo->m_pWnd->GetStyle() & CBS_SORT);

  // Without an id the last focused item is meant; the record's rectangle places the window.
  label->m_strText = "新文字";
  label->m_bMultiLine = FALSE;
  label->m_rcPos = CRect(60, 140, 260, 170);
  ASSERT_TRUE(canvas->ModifyItem(label, -1));
  CString text;
  label->m_pWnd->GetWindowText(text);
  EXPECT_EQ(CString("新文字"), text);
  EXPECT_EQ(0u, label->m_pWnd->GetStyle() & ES_MULTILINE);
  // Only the corner is compared; the size is not part of this check.
  EXPECT_EQ(OnPage(60, 140), WindowInCanvas(label).TopLeft());

  CReportItem stray;
  EXPECT_FALSE(canvas->ModifyItem(nullptr, -1));
  EXPECT_FALSE(canvas->ModifyItem(&stray, -1));  // no window
  // Borrowing the label's window gets the record past the window test, so the unknown id alone
  // causes the refusal.
  stray.m_pWnd = label->m_pWnd;
  EXPECT_FALSE(canvas->ModifyItem(&stray, 12345));  // no item with that id
}

TEST_F(CanvasTest, ModifyItemDoesNothingOutsideDesignMode) {
  Open();
  CReportItem* label = Add("label", itLabel);
  label->m_strText = "x";
  // Record and id are both valid here, so the refusal can come only from the mode.
  EXPECT_FALSE(canvas->ModifyItem(label, (int)label->m_nCtrlID));
}

TEST_F(CanvasTest, ModifyItemIndexReplacesOnlyAnEntryInsideTheList) {
  Open();
  CReportItem* a = Add("a", itLabel);
  CReportItem replacement = *a;
  EXPECT_FALSE(canvas->ModifyItemIndex(nullptr, 0));
  // The list holds one entry, so 1 is the first index beyond it.
  EXPECT_FALSE(canvas->ModifyItemIndex(&replacement, 1));
  EXPECT_FALSE(canvas->ModifyItemIndex(&replacement, -1));
  EXPECT_TRUE(canvas->ModifyItemIndex(&replacement, 0));
  CReportItem* now = nullptr;
  ASSERT_TRUE(canvas->GetItemByIndex(0, now));
  // The list keeps the pointer it was given, not a copy. The replacement lives on this test's
  // stack, so it has to be out of the list again before the test ends.
  EXPECT_EQ(&replacement, now);
  EXPECT_TRUE(canvas->ModifyItemIndex(a, 0));  // the canvas owns a again
}

TEST_F(CanvasTest, ItemRectanglesGrowByTheirFramesAndGroupLimitsFollowThePage) {
  Open();
  CReportItem* plain = Add("plain", itLabel, CRect(100, 50, 300, 80));
  CReportItem* framed = Add("framed", itLabel, CRect(100, 100, 300, 140));
  // The frame is added after creation, so the record knows nothing of it and only the window can
  // show it.
  framed->m_pWnd->ModifyStyle(0, WS_BORDER | WS_THICKFRAME, SWP_FRAMECHANGED);
  CRect window;
  framed->m_pWnd->GetWindowRect(&window);
  canvas->ScreenToClient(&window);
  CRect client;
  framed->m_pWnd->GetClientRect(&client);
  framed->m_pWnd->MapWindowPoints(canvas.get(), &client);
  CRect grown = client;
  // A framed item is expected as its client area grown by 4 on each side, while the plain one
  // below is simply its record's rectangle moved by the page origin.
  grown.InflateRect(4, 4);
  EXPECT_EQ(grown, canvas->GetItemRect(framed));
  const CPoint org = canvas->GetPageOrigin(1);
  EXPECT_EQ(CRect(org.x + 100, org.y + 50, org.x + 300, org.y + 80), canvas->GetItemRect(plain));

  CReportItem none;
  // An item without a window and a null item both give an empty rectangle instead of failing.
  EXPECT_EQ(CRect(0, 0, 0, 0), canvas->GetItemRect(&none));
  EXPECT_EQ(CRect(0, 0, 0, 0), canvas->GetItemRect(nullptr));

  canvas->m_rcGroup = CRect(10, 100, 700, 900);
  // Page 0 is treated as page 1.
  EXPECT_EQ(canvas->GetGroupLimit(1, nullptr), canvas->GetGroupLimit(0, nullptr));
  EXPECT_EQ(CRect(org.x + 10, org.y + 100, org.x + 700, org.y + 900), canvas->GetGroupLimit(1, nullptr));
  // A rectangle passed in takes the place of m_rcGroup and is moved to the origin of the page
  // asked for.
  CRect other(0, 0, 50, 60);
  const CPoint org3 = canvas->GetPageOrigin(3);
  EXPECT_EQ(CRect(org3.x, org3.y, org3.x + 50, org3.y + 60), canvas->GetGroupLimit(3, &other));
}

// ---- roll-back points ----

TEST_F(DesignTest, RollBackPointsKeepTheNewestHundred) {
  OpenDesign();
  Add("first", itLabel);
  EXPECT_EQ(0, canvas->SaveRollBackPoint());  // m_bRollBack clear
  canvas->m_bRollBack = TRUE;
  // Makes 101 points: the count climbs to 100 at i = 99 and stays there at i = 100, when R0 drops
  // out.
  for (int i = 0; i <= 100; ++i) {
    canvas->m_strReportName.Format("R%d", i);
    EXPECT_EQ(std::min(i + 1, 100), canvas->SaveRollBackPoint());
  }
  ASSERT_EQ(100, (int)canvas->m_arrRollBack.GetSize());
  // The quotes belong to the search, since a bare R1 would also be found in R10 or R100.
  EXPECT_NE(-1, canvas->m_arrRollBack[0].Find("\"R1\""));
  EXPECT_NE(-1, canvas->m_arrRollBack[99].Find("\"R100\""));
}

TEST_F(DesignTest, LoadingARollBackPointRestoresTheReportAndTellsTheHost) {
  OpenDesign();
  canvas->m_bRollBack = TRUE;
  // With nothing saved the call returns 0 and the host hears nothing.
  EXPECT_EQ(0, canvas->LoadRollBackPoint());
  EXPECT_EQ(0, designHost.rollBackNotes);

  Add("kept", itLabel, CRect(100, 50, 300, 80));
  EXPECT_EQ(1, canvas->SaveRollBackPoint());
  ASSERT_EQ(CString(), canvas->AddNewItem(itEdit, CRect(OnPage(100, 200), CSize(100, 30))));
  ASSERT_EQ(2, canvas->GetItemCount());

  // Loading uses the point up, so the count goes back to 0.
  EXPECT_EQ(0, canvas->LoadRollBackPoint());
  EXPECT_EQ(1, designHost.rollBackNotes);
  ASSERT_EQ(1, canvas->GetItemCount());
  CReportItem* item = nullptr;
  // The item is looked up by name again, because the pointer from before the load may no longer be
  // good.
  ASSERT_TRUE(canvas->GetItem(CString("kept"), item));
  ASSERT_NE(nullptr, item->m_pWnd);
  EXPECT_EQ(CRect(100, 50, 300, 80), item->m_rcPos);
}

TEST_F(CanvasTest, NoRollBackPointsOutsideDesignMode) {
  Open();
  canvas->m_bRollBack = TRUE;
  Add("a", itLabel);
  // m_bRollBack is set, so the zero comes from the mode and not from the switch.
  EXPECT_EQ(0, canvas->SaveRollBackPoint());
  EXPECT_EQ(0, canvas->GetRollBackCount());
}

TEST_F(DesignTest, ACreationDragTakesARollBackPointFirst) {
  OpenDesign();
  canvas->m_bRollBack = TRUE;
  canvas->SetCurType(itLabel);
  Drag(CPoint(300, 200), CPoint(420, 240));
  EXPECT_EQ(1, canvas->GetItemCount());
  // One point for one drag, taken before the item is added: loading it leaves an empty canvas. A
  // point taken afterwards would bring the label back.
  EXPECT_EQ(1, canvas->GetRollBackCount());
  canvas->LoadRollBackPoint();
  EXPECT_EQ(0, canvas->GetItemCount());
}

// ---- default fonts ----

TEST(DefaultFontList, EqualFontsShareAnEntryAndUnknownIdsLeaveTheRecord) {
  // The font list works without a window, so a bare canvas object is enough.
  CReportCtrl canvas;
  CHARFORMAT song{}, arial{}, arialUpper{};
  for (CHARFORMAT* cf : {&song, &arial, &arialUpper}) {
    cf->cbSize = sizeof *cf;
    cf->dwMask = CFM_FACE | CFM_SIZE;
    cf->yHeight = 240;
  }
  strcpy(song.szFaceName, "宋体");
  strcpy(arial.szFaceName, "Arial");
  strcpy(arialUpper.szFaceName, "ARIAL");
  EXPECT_EQ(0, canvas.GetDefaultFontID(song));
  EXPECT_EQ(1, canvas.GetDefaultFontID(arial));
  // Face names compare without case. The entry keeps the spelling that came first, which is why id
  // 1 gives "Arial" below.
  EXPECT_EQ(1, canvas.GetDefaultFontID(arialUpper));
  EXPECT_EQ(0, canvas.GetDefaultFontID(song));
  CHARFORMAT out{};
  ASSERT_TRUE(canvas.GetDefaultFontByID(1, out));
  EXPECT_STREQ("Arial", out.szFaceName);
  // A marker value: it must survive both failed calls, which shows that an unknown id does not
  // touch the caller's record.
  out.yHeight = 77;
  EXPECT_FALSE(canvas.GetDefaultFontByID(2, out));
  EXPECT_FALSE(canvas.GetDefaultFontByID(-1, out));
  EXPECT_EQ(77, out.yHeight);
}

// ---- check list ----

TEST(CheckItemList, KnownNamesCountAndSwapValuesNewNamesAreAppended) {
  CReportCtrl canvas;
  CReportCtrl::SCheckItemArray list;
  // The steps share one list and build on each other, so their order matters: the third expects
  // the "1" that the first one stored, and the last expects the "3" left by the third.
  struct Step {
    const char* name;
    const char* value;
    int count;
    const char* valueAfter;  // the caller's value after the call
    const char* stored;      // the entry's value after the call
  } steps[] = {
      {"a", "1", 1, "1", "1"},                           // new: appended, the caller keeps the value
      {"b", "2", 1, "2", "2"}, {"a", "3", 2, "1", "3"},  // known: the values change places
      {"A", "4", 1, "4", "4"},                           // names compare with case
      {"a", "5", 3, "3", "5"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.name) + s.value);
    CString value = s.value;
    EXPECT_EQ(s.count, canvas.CheckItem(list, s.name, value));
    EXPECT_EQ(CString(s.valueAfter), value);
    bool found = false;
    for (INT_PTR i = 0; i < list.GetSize(); ++i) {
      // CString's == minds case, so "a" and "A" are found as separate entries.
      if (list[i].strItemName == s.name) {
        EXPECT_EQ(CString(s.stored), list[i].strItemValue);
        EXPECT_EQ(s.count, list[i].nCheckCount);
        found = true;
      }
    }
    EXPECT_TRUE(found);
  }
  // Five calls leave three entries: a, b and A.
  EXPECT_EQ(3, (int)list.GetSize());
}

}  // namespace
