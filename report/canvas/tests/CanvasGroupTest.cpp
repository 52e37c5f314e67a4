// Group lines on the canvas with plain item windows: ordering and blocks, lines pushed down and
// onto the next page by a growing item (directly, by a size request and by a size change), the
// page count that follows the content, and the last visible line.
#include "CanvasFixture.h"

#include <richedit/RichEditMessages.h>

#include <string>
#include <vector>

using canvastest::CanvasTest;
using canvastest::TestCanvas;

namespace {

// The group rectangle is (0,100)-(766,400) of each page; pages 1 to 3 are allowed.
class GroupTest : public CanvasTest {
 protected:
  void OpenGroups(int height = 700, BOOL design = FALSE) {
    Open(1000, height, design);
    canvas->m_rcGroup = CRect(0, 100, 766, 400);
    canvas->m_nMaxPageCount = 3;
  }
  CReportItem* AddInGroup(const char* name, ItemType type, int line, CRect rc, int page = 1) {
    CReportItem* item = Item(name, type, rc, page);
    item->m_nGroupIndex = 0;
    item->m_nGroupLine = line;
    item->m_nTabIndex = ++tab;
    EXPECT_EQ(CString(), canvas->AddItem(item, 1));
    return item;
  }
  // Three lines: an edit box, a label and an edit box, 5 pixels apart.
  void ThreeLines() {
    a = AddInGroup("a", itEdit, 0, CRect(50, 100, 350, 150));
    b = AddInGroup("b", itLabel, 1, CRect(50, 155, 350, 185));
    c = AddInGroup("c", itEdit, 2, CRect(50, 190, 350, 220));
    canvas->OrderGroupItems();
  }
  void SetHeight(CReportItem* item, int h) {
    CRect rc = canvas->GetItemRect(item);
    item->m_pWnd->SetWindowPos(nullptr, rc.left, rc.top, rc.Width(), h, SWP_NOZORDER);
  }
  // What an edit box sends when its text needs the height h.
  LRESULT RequestHeight(CReportItem* item, int h) {
    REQRESIZE rq{};
    rq.nmhdr.hwndFrom = item->m_pWnd->m_hWnd;
    rq.nmhdr.idFrom = item->m_nCtrlID;
    rq.nmhdr.code = EN_REQUESTRESIZE;
    const CRect rc = canvas->GetItemRect(item);
    rq.rc = CRect(rc.left, rc.top, rc.right, rc.top + h);
    return canvas->SendMessage(WM_NOTIFY, item->m_nCtrlID, (LPARAM)&rq);
  }

  int tab = 0;
  CReportItem* a = nullptr;
  CReportItem* b = nullptr;
  CReportItem* c = nullptr;
};

TEST(GroupOrder, LinesThenTabIndexesAndBlocksOfLabelsWithAMinimumHeight) {
  struct Rec {
    const char* name;
    ItemType type;
    int line;
    int tab;
    int minHeight;
    int block;  // expected
  } recs[] = {
      {"E6", itEdit, 4, 1, 0, -1},   // after the second block's lines: untouched
      {"E5", itEdit, 3, 2, 0, 2},    // line after the second label
      {"L4", itLabel, 2, 6, 10, 2},  // starts the second block
      {"E3", itEdit, 2, 4, 0, -1},   // line 2 before L4 by tab index: not in a block
      {"E2", itEdit, 1, 3, 0, 1},    // the line after the first label
      {"L1", itLabel, 0, 2, 0, 1},   // a label without a minimum height starts nothing
      {"L0", itLabel, 0, 1, 30, 1},  // starts the first block
      {"E1", itEdit, 0, 5, 0, 1},
  };
  TestCanvas canvas;
  std::vector<CReportItem> items(std::size(recs));
  for (size_t i = 0; i < items.size(); ++i) {
    items[i].m_strName = recs[i].name;
    items[i].m_nType = recs[i].type;
    items[i].m_nGroupLine = recs[i].line;
    items[i].m_nTabIndex = recs[i].tab;
    items[i].m_nGroupMinHeight = recs[i].minHeight;
    canvas.m_arrGroupItems[3].Add(&items[i]);
  }
  canvas.OrderGroupItems();
  const char* order[] = {"L0", "L1", "E1", "E2", "E3", "L4", "E5", "E6"};
  ASSERT_EQ((INT_PTR)std::size(order), canvas.m_arrGroupItems[3].GetSize());
  for (size_t i = 0; i < std::size(order); ++i)
    EXPECT_EQ(CString(order[i]), canvas.m_arrGroupItems[3][i]->m_strName);
  for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(recs[i].block, items[i].m_nBlock) << recs[i].name;
  canvas.m_arrGroupItems[3].RemoveAll();
}

TEST_F(GroupTest, AGrownLinePushesTheLinesBelowIt) {
  OpenGroups();
  ThreeLines();
  SetHeight(a, 100);
  int pages = 0;
  canvas->MoveGroupLine(a, 1, 1, &pages, 1);
  EXPECT_EQ(1, pages);
  EXPECT_EQ(CRect(50, 205, 350, 235), b->m_rcPos);
  EXPECT_EQ(CRect(50, 240, 350, 270), c->m_rcPos);
  EXPECT_EQ(1, c->m_nPageIndex);
  EXPECT_FALSE(canvas->m_bLayoutBusy);

  // Shrinking back pulls them up again.
  SetHeight(a, 50);
  canvas->MoveGroupLine(a, 0, 1, &pages, 1);
  EXPECT_EQ(CRect(50, 155, 350, 185), b->m_rcPos);
  EXPECT_EQ(CRect(50, 190, 350, 220), c->m_rcPos);
}

TEST_F(GroupTest, ALineWithoutRoomGoesToTheTopOfTheNextPagesGroup) {
  OpenGroups();
  ThreeLines();
  SetHeight(a, 290);  // to 5 pixels above the group bottom
  int pages = 0;
  canvas->MoveGroupLine(a, 1, 1, &pages, 1);
  EXPECT_EQ(2, b->m_nPageIndex);
  EXPECT_EQ(CRect(50, 100, 350, 130), b->m_rcPos);
  EXPECT_EQ(2, c->m_nPageIndex);
  EXPECT_EQ(CRect(50, 135, 350, 165), c->m_rcPos);
  EXPECT_EQ(2, pages);
  EXPECT_EQ(2, canvas->GetPageCount());
}

// A block (a label and an item that needs more room than the foot of the page has) goes to
// the top of the next page's group; the lines after it follow it there, below it.
TEST_F(GroupTest, LinesAfterABlockMovedToTheNextPageFollowIt) {
  OpenGroups();
  a = AddInGroup("a", itEdit, 0, CRect(50, 100, 350, 150));
  CReportItem* label = AddInGroup("label", itLabel, 1, CRect(50, 155, 350, 180));
  label->m_nGroupMinHeight = 25;
  CReportItem* block = AddInGroup("block", itEdit, 2, CRect(50, 185, 350, 215));
  block->m_nGroupMinHeight = 30;
  CReportItem* e = AddInGroup("e", itEdit, 3, CRect(50, 220, 350, 250));
  CReportItem* f = AddInGroup("f", itLabel, 4, CRect(50, 255, 350, 285));
  canvas->OrderGroupItems();
  SetHeight(a, 250);  // the label still fits on page 1, the item after it does not
  int pages = 0;
  canvas->MoveGroupLine(a, 1, 1, &pages, 1);
  EXPECT_EQ(2, pages);
  const struct {
    CReportItem* item;
    CRect rc;
  } expected[] = {{label, CRect(50, 100, 350, 125)},
                  {block, CRect(50, 130, 350, 160)},
                  {e, CRect(50, 165, 350, 195)},
                  {f, CRect(50, 200, 350, 230)}};
  for (const auto& x : expected) {
    SCOPED_TRACE(x.item->m_strName.GetString());
    EXPECT_EQ(2, x.item->m_nPageIndex);
    EXPECT_EQ(x.rc, x.item->m_rcPos);
  }
}

TEST_F(GroupTest, AnOverflowingLastLineKeepsItsPageWhenTheGroupIsRelaid) {
  OpenGroups();
  a = AddInGroup("a", itEdit, 0, CRect(50, 100, 350, 150));
  b = AddInGroup("b", itEdit, 1, CRect(50, 155, 350, 185));
  canvas->OrderGroupItems();
  RequestHeight(b, 400);
  EXPECT_EQ(155, b->m_nOverflow);
  EXPECT_EQ(2, canvas->GetPageCount());
  // A size change of the last line relays from there; the last entry of the group still counts,
  // or the text that runs onto page 2 would be neither shown nor printed.
  canvas->SendMessage(RM_ITEMSIZE, b->m_nCtrlID, 0);
  EXPECT_EQ(2, canvas->GetPageCount());
}

TEST_F(GroupTest, SizeRequestsGrowTheItemAndMoveTheLinesBelow) {
  OpenGroups();
  ThreeLines();
  RequestHeight(a, 100);
  EXPECT_EQ(100, canvas->GetItemRect(a).Height());
  EXPECT_EQ(CRect(50, 205, 350, 235), b->m_rcPos);
  EXPECT_EQ(CRect(50, 240, 350, 270), c->m_rcPos);

  // Within 2 pixels of the present height nothing moves: the requests settle.
  RequestHeight(a, 102);
  EXPECT_EQ(100, canvas->GetItemRect(a).Height());
  EXPECT_EQ(CRect(50, 205, 350, 235), b->m_rcPos);

  // While a layout runs, requests are not heard.
  canvas->m_bLayoutBusy = TRUE;
  RequestHeight(a, 150);
  canvas->m_bLayoutBusy = FALSE;
  EXPECT_EQ(100, canvas->GetItemRect(a).Height());
}

TEST_F(GroupTest, ARequestBeyondTheGroupBottomOverflowsOntoTheNextPage) {
  OpenGroups();
  ThreeLines();
  RequestHeight(a, 400);
  // The window ends at the group bottom; the rest is the overflow the next page continues.
  EXPECT_EQ(300, canvas->GetItemRect(a).Height());
  EXPECT_EQ(100, a->m_nOverflow);
  EXPECT_EQ(2, b->m_nPageIndex);
  EXPECT_EQ(CRect(50, 200, 350, 230), b->m_rcPos);
  EXPECT_EQ(2, canvas->GetPageCount());

  // The text fits again: the overflow goes and so does the page.
  RequestHeight(a, 50);
  EXPECT_EQ(0, a->m_nOverflow);
  EXPECT_EQ(1, b->m_nPageIndex);
  EXPECT_EQ(CRect(50, 155, 350, 185), b->m_rcPos);
  EXPECT_EQ(1, canvas->GetPageCount());
}

TEST_F(GroupTest, AGrowingItemBelowTheViewIsScrolledIntoViewByTimer2) {
  OpenGroups(300);
  ThreeLines();
  RequestHeight(a, 250);  // bottom at client 360, below the client bottom 300
  EXPECT_EQ(60, canvas->m_nScrollTarget);
  EXPECT_EQ(0, canvas->m_nScrollY);
  base::TestClock::Advance(10);
  ui::test::PumpMessages();
  EXPECT_EQ(60, canvas->m_nScrollY);
}

TEST_F(GroupTest, ASizeChangeOfAGroupedItemRelaysItsGroup) {
  OpenGroups();
  ThreeLines();
  SetHeight(a, 100);
  canvas->SendMessage(RM_ITEMSIZE, a->m_nCtrlID, 0);
  EXPECT_EQ(CRect(50, 205, 350, 235), b->m_rcPos);
}

TEST_F(GroupTest, InDesignModeASizeChangeIsReadBackAndReported) {
  OpenGroups(700, TRUE);
  ThreeLines();
  SetHeight(a, 100);
  canvas->SendMessage(RM_ITEMSIZE, a->m_nCtrlID, 0);
  EXPECT_EQ(CRect(50, 100, 350, 200), a->m_rcPos);
  EXPECT_EQ(CRect(50, 155, 350, 185), b->m_rcPos);  // no layout in design mode
  ASSERT_EQ(1u, host.Of(RM_HOSTFOCUS).size());
  EXPECT_EQ((WPARAM)a->m_nCtrlID, host.Of(RM_HOSTFOCUS)[0].wParam);
}

TEST_F(GroupTest, TheLastShownLineIsTheOneWithNothingShownBelow) {
  OpenGroups();
  ThreeLines();
  EXPECT_TRUE(canvas->IsLastShowGroupLine(nullptr));
  EXPECT_FALSE(canvas->IsLastShowGroupLine(a));
  EXPECT_TRUE(canvas->IsLastShowGroupLine(c));
  c->m_pWnd->ShowWindow(SW_HIDE);
  EXPECT_TRUE(canvas->IsLastShowGroupLine(b));
  AddInGroup("shape", itShape, 3, CRect(50, 230, 350, 240));
  canvas->OrderGroupItems();
  EXPECT_FALSE(canvas->IsLastShowGroupLine(b));  // other kinds count shown or not
  CReportItem loose;
  EXPECT_TRUE(canvas->IsLastShowGroupLine(&loose));
}

TEST_F(GroupTest, ALineWithNothingAboveItStaysWhereItIs) {
  OpenGroups();
  CReportItem* picture = AddInGroup("pic", itPicture, 0, CRect(50, 100, 350, 190));  // holds no image
  a = AddInGroup("a", itEdit, 1, CRect(50, 200, 350, 230));
  b = AddInGroup("b", itEdit, 2, CRect(50, 300, 350, 330));
  canvas->OrderGroupItems();
  int pages = 0;
  canvas->SetImgGroupLine(b, &pages);  // relays from the group's first line, the picture's
  EXPECT_EQ(CRect(50, 200, 350, 230), a->m_rcPos);
  EXPECT_EQ(1, a->m_nPageIndex);
  EXPECT_EQ(CRect(50, 235, 350, 265), b->m_rcPos);
  EXPECT_EQ(1, pages);
  EXPECT_EQ(CRect(50, 100, 350, 190), picture->m_rcPos);
}

// ---- the page count ----

TEST(GroupPageCount, ThePagesTheGroupContentReaches) {
  struct Entry {
    int page;
    CRect rc;
    int overflow;
  };
  struct Case {
    const char* what;
    std::vector<Entry> entries;
    int minPages;
    int expected;
  } cases[] = {
      {"nothing beyond page 1", {{1, CRect(0, 100, 50, 150), 0}, {1, CRect(0, 160, 50, 200), 0}}, 0, 1},
      {"a single entry counts", {{2, CRect(0, 100, 50, 150), 0}}, 0, 2},
      {"the last entry counts", {{1, CRect(0, 100, 50, 150), 0}, {3, CRect(0, 100, 50, 150), 0}}, 0, 3},
      {"an overflow counts the next page", {{2, CRect(0, 100, 50, 400), 40}}, 0, 3},
      {"outside the group by more than a pixel", {{2, CRect(0, 100, 50, 401), 0}}, 0, 1},
      {"on the grown edge", {{2, CRect(-1, 99, 50, 400), 0}}, 0, 2},
      {"beyond the largest count", {{4, CRect(0, 100, 50, 150), 0}}, 0, 1},
      {"the least count asked for", {{1, CRect(0, 100, 50, 150), 0}}, 2, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestCanvas canvas;
    canvas.m_rcGroup = CRect(0, 100, 766, 400);
    canvas.m_nMaxPageCount = 3;
    std::vector<CReportItem> items(c.entries.size());
    for (size_t i = 0; i < items.size(); ++i) {
      items[i].m_nType = itEdit;
      items[i].m_nPageIndex = c.entries[i].page;
      items[i].m_rcPos = c.entries[i].rc;
      items[i].m_nOverflow = c.entries[i].overflow;
      canvas.m_arrGroupItems[1].Add(&items[i]);
    }
    canvas.RefreshPageCount(c.minPages);
    EXPECT_EQ(c.expected, canvas.GetPageCount());
    canvas.m_arrGroupItems[1].RemoveAll();
  }
}

TEST_F(GroupTest, ShownPicturesNamedImgCountTheirPage) {
  OpenGroups();
  CReportItem* shot = Add("img1", itPicture, CRect(10, 10, 100, 100), 3);
  Add("Img2", itPicture, CRect(10, 10, 100, 100), 2);
  canvas->RefreshPageCount(1);
  EXPECT_EQ(3, canvas->GetPageCount());
  shot->m_pWnd->ShowWindow(SW_HIDE);
  canvas->RefreshPageCount(1);
  EXPECT_EQ(1, canvas->GetPageCount());  // a capital I does not count
}

TEST_F(GroupTest, ANewLastPageTakesTheTextsOfTheOldLastPage) {
  OpenGroups();
  CReportItem* head1 = Add("head", itLabel, CRect(10, 10, 300, 40), 1);
  CReportItem* head2 = Add("head", itLabel, CRect(10, 10, 300, 40), 2);
  head1->m_pWnd->SetWindowText("患者 张三");
  head1->m_strTextEx = "rich";
  AddInGroup("a", itEdit, 0, CRect(50, 100, 350, 150), 1);
  AddInGroup("b", itEdit, 1, CRect(50, 100, 350, 150), 2);
  canvas->OrderGroupItems();
  canvas->RefreshPageCount(0);
  ASSERT_EQ(2, canvas->GetPageCount());
  EXPECT_EQ(CString("患者 张三"), head2->m_strText);
  EXPECT_EQ(CString("rich"), head2->m_strTextEx);
  CString shown;
  head2->m_pWnd->GetWindowText(shown);
  EXPECT_EQ(CString("患者 张三"), shown);
}

}  // namespace
