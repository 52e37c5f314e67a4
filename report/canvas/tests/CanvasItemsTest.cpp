// Adding, removing and finding items; creating their windows.
#include <report/ItemWindowKind.h>
#include <richedit/RichEditMessages.h>

#include "CanvasFixture.h"

#include <functional>
#include <random>
#include <utility>
#include <vector>

namespace canvastest {
namespace {

// Exercises a canvas through its record list and checks that the list, the kind and group lists
// and the child windows stay in step. Tests call Open first, then Add, or Item followed by AddItem
// where a field must be set before the record goes in. AddItem and RemoveItem answer with an empty
// CString on success and a message otherwise. Clearing m_bReady imitates a running load, during
// which records join without windows. Later tests compare the tab order with a reference model and
// make window creation fail.
TEST_F(CanvasTest, AddItemRefusesMissingRecordsAndNames) {
  Open();
  EXPECT_EQ(CString("参数错误"), canvas->AddItem(nullptr, 1));
  CReportItem unnamed;
  EXPECT_EQ(CString("变量名不能为空"), canvas->AddItem(&unnamed, 1));
  // The refused record is a local that dies before the canvas does, so the list must not have kept
  // its address.
  EXPECT_EQ(0, canvas->GetItemCount());
  EXPECT_EQ(nullptr, unnamed.m_pWnd);
}

TEST_F(CanvasTest, ControlIdsNeverRepeat) {
  Open();
  CReportItem* a = Add("a", itEdit);
  CReportItem* b = Add("b", itEdit);
  Add("c", itEdit);
  EXPECT_EQ(9200u, a->m_nCtrlID);
  EXPECT_EQ(9201u, b->m_nCtrlID);
  EXPECT_EQ(CString(), canvas->RemoveItem(9201u));
  // c took 9202, so the next id is 9203: the counter neither refills the gap left by 9201 nor
  // follows the item count.
  CReportItem* d = Add("d", itEdit);
  EXPECT_EQ(9203u, d->m_nCtrlID);
  ASSERT_NE(nullptr, d->m_pWnd);
  EXPECT_EQ(9203, d->m_pWnd->GetDlgCtrlID());
  EXPECT_EQ(canvas.get(), d->m_pWnd->GetParent());
}

TEST_F(CanvasTest, AddedWindowsJoinTheirKindAndGroupLists) {
  Open();
  CReportItem* label = Add("title", itLabel);
  CReportItem* grouped = Item("g", itEdit, CRect(10, 10, 100, 40));
  grouped->m_nGroupIndex = 3;
  canvas->AddItem(grouped, 1);
  CReportItem* stray = Item("stray", itEdit, CRect(10, 50, 100, 80));
  // Group lists exist for 0 to 10. A record of group 12 still joins its kind list, but no group
  // list may hold it.
  stray->m_nGroupIndex = 12;
  canvas->AddItem(stray, 1);

  CReportItemArray list;
  ASSERT_TRUE(canvas->GetTypeItem(itLabel, list));
  ASSERT_EQ(1, list.GetSize());
  EXPECT_EQ(label, list[0]);
  ASSERT_TRUE(canvas->GetTypeItem(itEdit, list));
  // The array still held the label, so a size of 2 also shows that a lookup replaces the old
  // contents and does not append to them.
  EXPECT_EQ(2, list.GetSize());
  ASSERT_TRUE(canvas->GetGroupItem(3, list));
  ASSERT_EQ(1, list.GetSize());
  EXPECT_EQ(grouped, list[0]);
  EXPECT_FALSE(canvas->GetGroupItem(11, list));
  EXPECT_FALSE(canvas->GetGroupItem(-1, list));
  for (int g = 0; g <= 10; ++g) {
    canvas->GetGroupItem(g, list);
    for (INT_PTR i = 0; i < list.GetSize(); ++i) EXPECT_NE(stray, list[i]);
  }
}

TEST_F(CanvasTest, RemovingByEachKeyDeletesTheRecordAndItsWindow) {
  Open();
  CReportItem* a = Add("a", itEdit);
  CReportItem* b = Add("b", itEdit);
  CReportItem* c = Add("c", itLabel);
  // The handles are copied now because removal takes the record away; b->m_pWnd could not be read
  // afterwards to ask whether the window is gone.
  const HWND hb = b->m_pWnd->m_hWnd;
  const HWND hc = c->m_pWnd->m_hWnd;
  // The overloads search by different keys: a pointer is compared with the items' windows, a
  // CString with names, an unsigned number with control ids. The cast picks the first.
  EXPECT_EQ(CString(), canvas->RemoveItem((void*)b->m_pWnd));
  EXPECT_FALSE(IsWindow(hb));
  EXPECT_EQ(CString(), canvas->RemoveItem(CString("c")));
  EXPECT_FALSE(IsWindow(hc));
  EXPECT_EQ(1, canvas->GetItemCount());
  CReportItemArray list;
  canvas->GetTypeItem(itLabel, list);
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_EQ(CString("未找到控件"), canvas->RemoveItem(CString("c")));
  EXPECT_EQ(CString("未找到控件"), canvas->RemoveItem(9999u));
  EXPECT_EQ(CString("未找到控件"), canvas->RemoveItem((void*)&list));
  EXPECT_FALSE(canvas->m_bBusy);
  CReportItem* left = nullptr;
  ASSERT_TRUE(canvas->GetItemByIndex(0, left));
  EXPECT_EQ(a, left);
}

TEST_F(CanvasTest, SameNamesAreKeptAndRemovedFirstFirst) {
  Open();
  CReportItem* first = Add("twin", itEdit);
  CReportItem* second = Add("twin", itEdit);
  CReportItem* found = nullptr;
  EXPECT_EQ(0, canvas->GetItemIndex("twin", found));
  EXPECT_EQ(first, found);
  EXPECT_EQ(CString(), canvas->RemoveItem(CString("twin")));
  // Index 0 again: removing the first twin moved the second up into its place.
  EXPECT_EQ(0, canvas->GetItemIndex("twin", found));
  EXPECT_EQ(second, found);
}

// Group 11 has no list to be taken out of. Removal by id then shows one message box, yet it still
// returns the empty string for success.
TEST_F(CanvasTest, RemovingByIdAGroupAboveTenWarns) {
  Open();
  CReportItem* stray = Item("stray", itEdit, CRect(10, 50, 100, 80));
  stray->m_nGroupIndex = 11;
  canvas->AddItem(stray, 1);
  EXPECT_EQ(CString(), canvas->RemoveItem(stray->m_nCtrlID));
  const auto shown = ui::test::ShownMessageBoxes();
  ASSERT_EQ(1u, shown.size());
  EXPECT_EQ(CString("Error"), shown[0].text);
}

TEST_F(CanvasTest, RemoveAllItemReportsAnEmptyCanvasAndEmptiesTheFonts) {
  Open();
  CHARFORMAT cf{};
  cf.cbSize = sizeof(cf);
  canvas->m_arrDefaultFonts.Add(cf);
  // An empty canvas gives the not-found message, but the default fonts have to be cleared on this
  // path too, so the check for items must not return before that.
  EXPECT_EQ(CString("未找到控件"), canvas->RemoveAllItem());
  EXPECT_EQ(0, canvas->m_arrDefaultFonts.GetSize());
  CReportItem* a = Add("a", itEdit);
  const HWND ha = a->m_pWnd->m_hWnd;
  Add("b", itShape);
  EXPECT_EQ(CString(), canvas->RemoveAllItem());
  EXPECT_FALSE(IsWindow(ha));
  EXPECT_EQ(0, canvas->GetItemCount());
  CReportItemArray list;
  canvas->GetTypeItem(itShape, list);
  EXPECT_TRUE(list.IsEmpty());
}

// On a ready canvas a label's m_bTabStop becomes 0 on adding and its window gets no WS_TABSTOP; a
// label added during a load keeps its 1.
TEST_F(CanvasTest, LabelsLoseTheirTabStopOnlyAfterALoad) {
  Open();
  CReportItem* later = Add("later", itLabel);
  EXPECT_EQ(0, later->m_bTabStop);
  EXPECT_EQ(0u, later->m_pWnd->GetStyle() & WS_TABSTOP);
  canvas->m_bReady = 0;  // a load is running
  CReportItem* loaded = Item("loaded", itLabel, CRect(0, 0, 10, 10));
  canvas->AddItem(loaded, 0);
  EXPECT_EQ(1, loaded->m_bTabStop);
  EXPECT_EQ(nullptr, loaded->m_pWnd);
  canvas->m_bReady = 1;
}

TEST_F(CanvasTest, AFocusItemTakesTheKeyboardFocusWhenAdded) {
  Open();
  CReportItem* item = Item("f", itEdit, CRect(10, 10, 100, 40));
  item->m_bFocus = 1;
  canvas->AddItem(item, 1);
  EXPECT_EQ(item->m_pWnd, CWnd::GetFocus());
  EXPECT_EQ((int)item->m_nCtrlID, canvas->m_nFocusID);
}

TEST_F(CanvasTest, LookupsFindByIdIndexFocusPageAndKind) {
  Open();
  CReportItem* a = Add("a", itEdit, CRect(10, 10, 100, 40), 1);
  CReportItem* b = Add("b", itLabel, CRect(10, 10, 100, 40), 2);
  CReportItem* c = Add("c", itEdit, CRect(10, 60, 100, 90), 2);
  CReportItem* found = nullptr;
  EXPECT_TRUE(canvas->GetItem(b->m_nCtrlID, found));
  EXPECT_EQ(b, found);
  EXPECT_FALSE(canvas->GetItem(1u, found));
  EXPECT_FALSE(canvas->GetItemByIndex(3, found));
  EXPECT_FALSE(canvas->GetItemByIndex(-1, found));
  EXPECT_EQ(-1, canvas->GetItemIndex("none", found));
  EXPECT_FALSE(canvas->GetItem(CString("none"), found));
  EXPECT_TRUE(canvas->GetItem(CString("c"), found));
  EXPECT_EQ(c, found);

  CReportItemArray page;
  EXPECT_TRUE(canvas->GetPageItem(2, page));
  ASSERT_EQ(2, page.GetSize());
  EXPECT_EQ(b, page[0]);
  EXPECT_EQ(c, page[1]);
  EXPECT_FALSE(canvas->GetPageItem(3, page));

  CReportItemArray edits;
  canvas->GetTypeItem(itEdit, edits);
  EXPECT_EQ(c, canvas->GetItem(itEdit, "c", edits));
  // edits does contain an item named c, so the null result shows that the kind is compared as well
  // as the name.
  EXPECT_EQ(nullptr, canvas->GetItem(itLabel, "c", edits));
  EXPECT_FALSE(canvas->GetTypeItem((ItemType)11, edits));

  // The last focused item stays findable after it lost the focus.
  c->m_pWnd->SetFocus();
  // Focus goes to c, then a, then nowhere. m_nFocusID falls to -1, but GetItem with only an output
  // argument still answers a, the last item that had it.
  a->m_pWnd->SetFocus();
  SetFocus(nullptr);
  EXPECT_EQ(-1, canvas->m_nFocusID);
  EXPECT_TRUE(canvas->GetItem(found));
  EXPECT_EQ(a, found);
}

TEST_F(CanvasTest, SetItemReplacesOnlyTheListEntry) {
  Open();
  CReportItem* a = Add("a", itEdit);
  CReportItem other;
  EXPECT_FALSE(canvas->SetItem(a->m_nCtrlID, nullptr));
  // The local record is offered under an unknown id and refused, so the list never holds an
  // address that ends with this test.
  EXPECT_FALSE(canvas->SetItem(1u, &other));
  EXPECT_TRUE(canvas->SetItem(a->m_nCtrlID, a));
  CReportItem* found = nullptr;
  canvas->GetItemByIndex(0, found);
  EXPECT_EQ(a, found);
}

TEST_F(CanvasTest, HitTestFindsVisibleWindowsOfTheKind) {
  Open();
  CReportItem* a = Add("a", itEdit, CRect(100, 50, 300, 80));
  CRect rc;
  a->m_pWnd->GetWindowRect(&rc);
  EXPECT_EQ(a, canvas->HitTest(rc.CenterPoint(), itEdit));
  EXPECT_EQ(nullptr, canvas->HitTest(rc.CenterPoint(), itLabel));
  EXPECT_EQ(nullptr, canvas->HitTest(CPoint(rc.right + 5, rc.top), itEdit));
  a->m_pWnd->ShowWindow(SW_HIDE);
  EXPECT_EQ(nullptr, canvas->HitTest(rc.CenterPoint(), itEdit));
}

// Updatedata(0) copies m_strText to the window and Updatedata(1) copies the window text back. A
// shape is no text item: its record says kept, but its window text stays empty.
TEST_F(CanvasTest, UpdatedataMovesTextBetweenTextItemsAndTheirWindows) {
  Open();
  CReportItem* edit = Add("e", itEdit);
  CReportItem* shape = Add("s", itShape);
  edit->m_strText = "甲状腺";
  edit->Updatedata(0);
  CString text;
  edit->m_pWnd->GetWindowText(text);
  EXPECT_EQ(CString("甲状腺"), text);
  edit->m_pWnd->SetWindowText("typed");
  edit->Updatedata(1);
  EXPECT_EQ(CString("typed"), edit->m_strText);
  shape->m_strText = "kept";
  shape->Updatedata(0);
  shape->m_pWnd->GetWindowText(text);
  EXPECT_EQ(CString(""), text);
}

TEST_F(CanvasTest, WindowStylesFollowTheRecord) {
  Open();
  const struct {
    ItemType type;
    int border;
    int group;
    // Every bit of present must be set in the window style and no bit of absent may be; a mask of
    // 0 checks nothing on its side.
    DWORD present;
    DWORD absent;
  } cases[] = {
      {itEdit, 1, -1, WS_BORDER | WS_TABSTOP | WS_VISIBLE | WS_CHILD, 0},
      {itEdit, 0, 2, ES_MULTILINE | ES_AUTOVSCROLL | WS_TABSTOP, WS_BORDER},
      {itLabel, 0, -1, ES_MULTILINE, WS_TABSTOP | WS_BORDER},
      {itImageNote, 0, -1, 0, WS_TABSTOP},
      {itShape, 1, -1, WS_BORDER, WS_TABSTOP},  // added after a load: no tab stop
      {itCombo, 0, -1, WS_VSCROLL | WS_TABSTOP, 0},
      {itTable, 1, -1, WS_BORDER | WS_TABSTOP, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    CString name;
    // n is raised here already, so failure messages count rows from 1: the row whose item is named
    // i0 reports 1.
    name.Format("i%d", n++);
    CReportItem* item = Item(name, c.type, CRect(10, 10, 100, 100));
    item->m_nBorderStyle = c.border;
    item->m_nGroupIndex = c.group;
    canvas->AddItem(item, 1);
    ASSERT_NE(nullptr, item->m_pWnd) << n;
    const DWORD style = item->m_pWnd->GetStyle();
    EXPECT_EQ(c.present, style & c.present) << n;
    EXPECT_EQ(0u, style & c.absent) << n;
  }
}

TEST_F(CanvasTest, ComboBoxesGetRoomForTheirList) {
  Open();
  CReportItem* low = Add("low", itCombo, CRect(10, 10, 110, 30));
  CReportItem* tall = Add("tall", itCombo, CRect(10, 100, 110, 180));
  // Adding rewrites m_rcPos itself: the combo 20 high has its bottom moved from 30 to 230, while
  // the one 80 high is left alone.
  EXPECT_EQ(CRect(10, 10, 110, 230), low->m_rcPos);
  EXPECT_EQ(CRect(10, 100, 110, 180), tall->m_rcPos);
}

TEST_F(CanvasTest, PictureWindowsNameLongItemsByIndexAndCountImages) {
  Open();
  // Seven edits take the indexes 0 to 6, so the picture gets index 7. Its name of 60 characters is
  // not used as window text; Item_7 stands there instead.
  for (int i = 0; i < 7; ++i) {
    CString name;
    name.Format("e%d", i);
    Add(name, itEdit);
  }
  const std::string longName(60, 'p');
  CReportItem* picture = Add(longName.c_str(), itPicture, CRect(10, 10, 110, 110));
  CString text;
  picture->m_pWnd->GetWindowText(text);
  EXPECT_EQ(CString("Item_7"), text);
  Add("img1", itPicture, CRect(10, 200, 110, 300));
  Add("Img2", itPicture, CRect(10, 300, 110, 400));
  // Three pictures exist but one counts: img1 does, while Img2 with its capital and the name of p
  // letters do not.
  EXPECT_EQ(1, canvas->GetImgItemCount());
}

TEST_F(CanvasTest, DesignModeCountsNoImages) {
  Open(1000, 700, TRUE);
  CReportItem* picture = Add("img1", itPicture, CRect(10, 10, 110, 110));
  EXPECT_EQ(0, canvas->GetImgItemCount());
  CString text;
  picture->m_pWnd->GetWindowText(text);
  EXPECT_EQ(CString("img1"), text);
}

TEST_F(CanvasTest, TabOrderMovesLowerTabIndexesOfEarlierPagesForward) {
  Open();
  canvas->m_bReady = 0;
  const struct {
    const char* name;
    int page;
    int tab;
  } rows[] = {{"p2t5", 2, 5}, {"p1t3", 1, 3}, {"p1t1", 1, 1}, {"p2t1", 2, 1}};
  for (const auto& r : rows) {
    CReportItem* item = Item(r.name, itEdit, CRect(0, 0, 10, 10), r.page);
    item->m_nTabIndex = r.tab;
    canvas->AddItem(item, 0);
  }
  canvas->m_bReady = 1;
  canvas->OrderItems();
  // From p2t5, p1t3, p1t1, p2t1 the first place takes p1t3 and then p1t1, the second goes from
  // p2t5 to p1t3, and the last pair is swapped because 1 is below 5.
  const char* expected[] = {"p1t1", "p1t3", "p2t1", "p2t5"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(CString(expected[i]), canvas->m_arrItems[i]->m_strName) << i;
}

// The tab order as records have always been exchanged: for each place in turn, every later record
// of a page not greater and with a smaller tab index than the one there takes its place.
std::vector<int> ExchangedOrder(const std::vector<std::pair<int, int>>& pageAndTab) {
  std::vector<int> order;
  for (int i = 0; i < (int)pageAndTab.size(); ++i) order.push_back(i);
  // Written as k + 1 < size because size() - 1 would wrap round to a huge value for an empty
  // table.
  for (size_t k = 0; k + 1 < order.size(); ++k)
    for (size_t j = k + 1; j < order.size(); ++j) {
      const auto& p = pageAndTab[(size_t)order[k]];
      const auto& r = pageAndTab[(size_t)order[j]];
      // Both conditions must hold, so this is no ordinary sort by page and tab. Page 1 tab 9
      // behind page 2 tab 3 stays behind, as 9 is not below 3. Nor is it stable: tab indexes 2a,
      // 2b, 1 on one page become 1, 2b, 2a, since the swap throws 2a to the far place. A library
      // sort would therefore give other results.
      if (r.first <= p.first && r.second < p.second) std::swap(order[k], order[j]);
    }
  return order;
}

struct TabTableCase {
  const char* what;
  std::function<std::pair<int, int>(int index, std::mt19937& random)> record;  // page, tab index
};

TEST_F(CanvasTest, TabOrderIsTheExchangeOfTheRecordsForEveryShapeOfTable) {
  const int kRecords = 240;
  const TabTableCase cases[] = {
      {"one tab index for all", [](int i, std::mt19937&) { return std::make_pair(1 + i % 3, 0); }},
      {"saved in order", [](int i, std::mt19937&) { return std::make_pair(1 + i / 80, i); }},
      {"pages falling, tab indexes rising",
       [](int i, std::mt19937&) { return std::make_pair(3 - i / 80, i); }},
      {"distinct tab indexes shuffled, pages rising with them",
       [](int i, std::mt19937&) {
         const int tab = (i * 97) % kRecords;  // 97 is prime to 240: each tab index once
         return std::make_pair(1 + tab / 80, tab);
       }},
      {"distinct tab indexes, pages at random",
       [](int i, std::mt19937& random) {
         return std::make_pair(1 + (int)(random() % 3), (i * 97) % kRecords);
       }},
      {"repeated tab indexes at random, one page",
       [](int, std::mt19937& random) { return std::make_pair(1, (int)(random() % 20)); }},
      {"repeated tab indexes and pages at random",
       [](int, std::mt19937& random) {
         // 4 pages times 30 tab indexes make 120 pairs for 240 records, so full duplicates are
         // certain and the order of equal records is tested too.
         return std::make_pair(1 + (int)(random() % 4), (int)(random() % 30));
       }},
      {"rising tab indexes with one out of place",
       [](int i, std::mt19937&) { return std::make_pair(1, i == 200 ? 5 : i * 2); }},
  };
  Open();
  for (const TabTableCase& c : cases) {
    canvas->RemoveAllItem();
    canvas->m_bReady = 0;
    // Seeding inside the loop makes each table the same in every run and independent of the rows
    // before it.
    std::mt19937 random(2024);
    std::vector<std::pair<int, int>> records;
    for (int i = 0; i < kRecords; ++i) {
      records.push_back(c.record(i, random));
      CString name;
      name.Format("r%d", i);
      CReportItem* item = Item(name, itEdit, CRect(0, 0, 10, 10), records.back().first);
      item->m_nTabIndex = records.back().second;
      ASSERT_EQ(CString(), canvas->AddItem(item, 0)) << c.what;
    }
    canvas->m_bReady = 1;
    canvas->OrderItems();
    const std::vector<int> expected = ExchangedOrder(records);
    ASSERT_EQ((INT_PTR)kRecords, canvas->m_arrItems.GetSize()) << c.what;
    for (int i = 0; i < kRecords; ++i) {
      CString name;
      name.Format("r%d", expected[(size_t)i]);
      ASSERT_EQ(name, canvas->m_arrItems[i]->m_strName) << c.what << ", place " << i;
    }
  }
}

// A kind whose windows cannot be made.
class FailingKind : public CItemWindowKind {
 public:
  CWnd* CreateWnd(ItemWindowRequest&) override { return nullptr; }
};

struct FailureCase {
  ItemType type;
  BOOL design;
  const char* message;
};

TEST_F(CanvasTest, AWindowThatCannotBeMadeStopsTheCreation) {
  const FailureCase cases[] = {
      {itEdit, FALSE, "创建CMyRichEditCtrl异常,name=bad"}, {itShape, FALSE, "创建CMyShape异常,name=bad"},
      {itPicture, TRUE, "创建CMyImage异常,name=bad"},      {itImagePos, FALSE, "创建CDicomWnd异常,name=bad"},
      {itCombo, FALSE, "创建CMyComboBox异常,name=bad"},    {itButton, FALSE, "创建CMyButton异常,name=bad"},
      {itTable, FALSE, "创建CMyGridCtrl异常,name=bad"},
  };
  FailingKind failing;
  for (const FailureCase& c : cases) {
    Open(1000, 700, c.design);
    ui::test::ResetModal();
    canvas->m_bReady = 0;
    canvas->AddItem(Item("good", itLabel, CRect(0, 0, 10, 10)), 0);
    canvas->AddItem(Item("bad", c.type, CRect(0, 20, 10, 30)), 0);
    canvas->AddItem(Item("after", itLabel, CRect(0, 40, 10, 50)), 0);
    canvas->m_bReady = 1;
    CItemWindowKind* old = SetItemWindowKind(c.type, &failing);
    canvas->CreateItems(-1);
    // The old kind is put back before the checks, because a failed ASSERT leaves the function and
    // the local failing would then stay registered after its end.
    SetItemWindowKind(c.type, old);
    const auto shown = ui::test::ShownMessageBoxes();
    ASSERT_EQ(1u, shown.size()) << c.message;
    EXPECT_EQ(CString(c.message), shown[0].text);
    EXPECT_NE(nullptr, canvas->m_arrItems[0]->m_pWnd);
    EXPECT_EQ(nullptr, canvas->m_arrItems[2]->m_pWnd);
    EXPECT_FALSE(canvas->m_bItemsCreated);
    // Each row opens its own canvas and host, so both are taken down here, child before parent,
    // before the next Open.
    canvas->DestroyWindow();
    canvas.reset();
    host.DestroyWindow();
  }
}

TEST_F(CanvasTest, ItemsAddedBeforeTheWindowGetWindowsWhenItIsCreated) {
  ASSERT_TRUE(host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 600), nullptr, 0));
  canvas = std::make_unique<TestCanvas>();
  CReportItem* early = Item("early", itEdit, CRect(10, 10, 100, 40));
  // No canvas window exists yet to be the parent, so the record is accepted but its m_pWnd stays
  // null even with 1 as second argument.
  canvas->AddItem(early, 1);
  EXPECT_EQ(nullptr, early->m_pWnd);
  ASSERT_TRUE(
      canvas->Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), &host, 100));
  EXPECT_NE(nullptr, early->m_pWnd);
  EXPECT_TRUE(canvas->m_bItemsCreated);
}

TEST_F(CanvasTest, DestroyingTheCanvasRemovesItemsAndTheSharedWindow) {
  Open();
  auto* shared = new CWnd;
  ASSERT_TRUE(shared->CreateEx(0, nullptr, "shared", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  const HWND hShared = shared->m_hWnd;
  canvas->m_pSharedWnd = shared;
  CReportItem* a = Add("a", itEdit);
  const HWND ha = a->m_pWnd->m_hWnd;
  canvas->DestroyWindow();
  EXPECT_FALSE(IsWindow(ha));
  EXPECT_FALSE(IsWindow(hShared));
  EXPECT_EQ(nullptr, canvas->m_pSharedWnd);
  EXPECT_EQ(0, canvas->GetItemCount());
  // The canvas destroys the shared window and clears its pointer, but leaves the CWnd object to
  // the test, which frees it here.
  delete shared;
}

TEST_F(CanvasTest, AnAutoDeletingCanvasFreesItselfWithItsWindow) {
  ASSERT_TRUE(host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 600), nullptr, 0));
  // Kept out of the fixture's canvas pointer: with m_bAutoDelete set the object deletes itself
  // when its window goes, and a second owner would free it twice.
  auto* owned = new CReportCtrl;
  owned->m_bAutoDelete = 1;
  ASSERT_TRUE(owned->Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE, CRect(0, 0, 800, 600), &host, 100));
  CReportItem* item = new CReportItem;
  item->m_strName = "a";
  owned->AddItem(item, 1);
  host.DestroyWindow();  // the sanitizer reports a leak or a double free if this goes wrong
}

}  // namespace
}  // namespace canvastest
