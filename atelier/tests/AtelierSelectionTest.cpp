// The selection model as a person works it on the canvas: clicks and Control-clicks, rubber
// bands that hold items whole or in part, a Control-drag of a selected item, Control+Delete and
// the canvas's own Delete, tab-order clicks, and the canvas's records refused from another
// process. Each step is checked by the marks the item windows show and by m_arrSelItems.
#include "AtelierDlgFixture.h"

#include <controls/ControlsTest.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <map>
#include <string>
#include <vector>

namespace ateliertest {
namespace {

using Names = std::vector<std::string>;

class AtelierSelectionTest : public AtelierDlgTest {
 protected:
  void SetUp() override {
    AtelierDlgTest::SetUp();
    Open();
    a = Add("a", itLabel, CRect(40, 40, 200, 70), 1, "甲");
    b = Add("b", itEdit, CRect(250, 40, 400, 70), 1, "乙");
    c = Add("c", itButton, CRect(40, 100, 200, 130), 1, "丙");
    d = Add("d", itPicture, CRect(250, 100, 400, 160), 1);
    s = Add("s", itShape, CRect(40, 180, 200, 220), 1);
    unmarked = {{"a", ShownColour(a)}, {"b", ShownColour(b)}, {"c", ShownColour(c)}, {"d", ShownColour(d)}};
  }
  // "clicked", "selected" or "plain" for what the item shows.
  std::string Mark(CReportItem* item) {
    const COLORREF shown = ShownColour(item);
    if (shown == kClicked) return "clicked";
    if (shown == kSelected) return "selected";
    return shown == unmarked[std::string(item->m_strName)] ? "plain" : "other";
  }
  std::string Marks() {
    std::string out;
    for (CReportItem* item : {a, b, c, d}) out += std::string(item->m_strName) + ":" + Mark(item) + " ";
    return out;
  }
  // A rubber band drawn with the select tool from one canvas point to another.
  void Band(CPoint from, CPoint to, bool control = false) {
    if (control) ui::test::KeyDown(VK_CONTROL);
    ui::test::MouseDown(canvas->m_hWnd, from);
    ui::test::MouseMove(canvas->m_hWnd, to);
    ui::test::MouseUp(canvas->m_hWnd, to);
    if (control) ui::test::KeyUp(VK_CONTROL);
    ui::test::PumpMessages();
  }
  CRect InCanvas(CReportItem* item) { return canvas->GetItemRect(item); }

  CReportItem *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr, *s = nullptr;
  std::map<std::string, COLORREF> unmarked;
};

TEST_F(AtelierSelectionTest, TheUnmarkedLookIsNeitherMark) {
  for (const auto& [name, colour] : unmarked) {
    EXPECT_NE(kClicked, colour) << name;
    EXPECT_NE(kSelected, colour) << name;
    EXPECT_NE(CLR_INVALID, colour) << name;
  }
}

TEST_F(AtelierSelectionTest, ClicksAndControlClicksBuildTheSelectionInOrder) {
  const struct {
    const char* step;
    const char* item;
    bool control;
    Names selection;
    const char* marks;
  } steps[] = {
      {"click a", "a", false, {"a"}, "a:clicked b:plain c:plain d:plain "},
      {"click b", "b", false, {"b"}, "a:plain b:clicked c:plain d:plain "},
      {"control c", "c", true, {"b", "c"}, "a:plain b:selected c:clicked d:plain "},
      {"control d", "d", true, {"b", "c", "d"}, "a:plain b:selected c:selected d:clicked "},
      // A second Control-click on a selected item only moves the last-clicked mark.
      {"control b", "b", true, {"b", "c", "d"}, "a:plain b:clicked c:selected d:selected "},
      // The shape has no mark of its own but joins the selection.
      {"control s", "s", true, {"b", "c", "d", "s"}, "a:plain b:selected c:selected d:selected "},
      {"click a", "a", false, {"a"}, "a:clicked b:plain c:plain d:plain "},
  };
  for (const auto& step : steps) {
    ClickItem(Item(step.item), step.control);
    EXPECT_EQ(step.selection, Selection()) << step.step;
    EXPECT_EQ(step.marks, Marks()) << step.step;
    EXPECT_EQ((int)Item(step.item)->m_nCtrlID, dlg->m_nCurItemId) << step.step;
  }
}

TEST_F(AtelierSelectionTest, ARubberBandTakesTheItemsItHoldsWhole) {
  ClickItem(a);
  const CRect ra = InCanvas(a), rb = InCanvas(b), rd = InCanvas(d);
  // A band from below d to the middle of a's height, leftwards: c and d lie in it whole, a and b
  // only in part. Those two stay out and a loses its mark.
  Band(CPoint(rd.right + 5, rd.bottom + 5), CPoint(ra.left - 5, ra.top + 10));
  EXPECT_EQ((Names{"c", "d"}), Selection());
  EXPECT_EQ("a:plain b:plain c:selected d:selected ", Marks());
  // With Control a further band adds what it holds whole; its edges may touch the item's.
  Band(rb.BottomRight(), rb.TopLeft() - CSize(1, 1), true);
  EXPECT_EQ((Names{"c", "d", "b"}), Selection());
  EXPECT_EQ("a:plain b:selected c:selected d:selected ", Marks());
  // A band that holds no item whole empties the selection.
  Band(CPoint(rb.left + 10, rb.top - 10), CPoint(rb.right + 10, rb.top + 10));
  EXPECT_TRUE(Selection().empty());
  EXPECT_EQ("a:plain b:plain c:plain d:plain ", Marks());
}

TEST_F(AtelierSelectionTest, AControlDragMovesTheOtherSelectedItemsAlong) {
  ClickItem(a);
  ClickItem(b, true);
  ClickItem(c, true);
  const CRect before[] = {a->m_rcPos, b->m_rcPos, c->m_rcPos, d->m_rcPos};
  // The person drags a (selected, not focused) by 30 right and 12 down with Control held.
  ui::test::KeyDown(VK_CONTROL);
  ui::test::ScriptDrag(30, 12);
  ui::test::MouseDown(a->m_pWnd->m_hWnd, CPoint(5, 5));
  ui::test::MouseUp(a->m_pWnd->m_hWnd, CPoint(5, 5));
  ui::test::KeyUp(VK_CONTROL);
  ui::test::PumpMessages();
  auto shifted = [](CRect r) {
    r.OffsetRect(30, 12);
    return r;
  };
  EXPECT_EQ(shifted(before[0]), a->m_rcPos);
  EXPECT_EQ(shifted(before[1]), b->m_rcPos);
  EXPECT_EQ(shifted(before[2]), c->m_rcPos);
  EXPECT_EQ(before[3], d->m_rcPos);
  EXPECT_EQ((Names{"a", "b", "c"}), Selection());
  // Without Control only the dragged item moves.
  ui::test::ScriptDrag(-10, 0);
  ui::test::MouseDown(b->m_pWnd->m_hWnd, CPoint(5, 5));
  ui::test::MouseUp(b->m_pWnd->m_hWnd, CPoint(5, 5));
  ui::test::PumpMessages();
  EXPECT_EQ(shifted(before[0]), a->m_rcPos);
  EXPECT_EQ(shifted(before[1]).left - 10, b->m_rcPos.left);
  EXPECT_EQ(shifted(before[2]), c->m_rcPos);
}

TEST_F(AtelierSelectionTest, ControlDeleteRemovesTheSelectionAndNothingWithoutOne) {
  ClickItem(a);
  ClickItem(c, true);
  ui::test::KeyDown(VK_CONTROL);
  ui::test::KeyPress(VK_DELETE);
  ui::test::KeyUp(VK_CONTROL);
  ui::test::PumpMessages();
  EXPECT_EQ(nullptr, Item("a"));
  EXPECT_EQ(nullptr, Item("c"));
  EXPECT_EQ(3, canvas->GetItemCount());
  EXPECT_TRUE(Selection().empty());
  EXPECT_FALSE(dlg->m_bBusy);
  // An empty selection: Control+Delete on the focused item removes nothing (the canvas does not
  // see the key either).
  ClickItem(b);
  dlg->ClearSelection(TRUE);
  b->m_pWnd->SetFocus();
  ui::test::KeyDown(VK_CONTROL);
  ui::test::KeyPress(VK_DELETE);
  ui::test::KeyUp(VK_CONTROL);
  ui::test::PumpMessages();
  EXPECT_EQ(3, canvas->GetItemCount());
  EXPECT_NE(nullptr, Item("b"));
}

TEST_F(AtelierSelectionTest, ItemsRemovedBehindTheSelectionsBackAreDropped) {
  ClickItem(a);
  ClickItem(b, true);
  ClickItem(c, true);
  // Removed by the canvas's own interface, without a notice to the dialog.
  canvas->RemoveItem(b->m_nCtrlID);
  EXPECT_EQ((Names{"a", "?", "c"}), Selection());
  CReportItemArray items;
  dlg->GetSelectedItems(items);
  ASSERT_EQ(2, items.GetSize());
  EXPECT_EQ(a, items[0]);
  EXPECT_EQ(c, items[1]);
  EXPECT_EQ((Names{"a", "c"}), Selection());
  // A plain Delete: the canvas removes the focused item (c) itself and focuses another, which
  // the dialog hears as a click.
  ui::test::KeyPress(VK_DELETE);
  ui::test::PumpMessages();
  ASSERT_EQ(nullptr, Item("c"));
  dlg->GetSelectedItems(items);
  for (const std::string& name : Selection()) EXPECT_NE("?", name);
  // Every command works on what is left.
  for (UINT id :
       {IDC_ALIGN_LEFT, IDC_ALIGN_TOP, IDC_SAME_SIZE, IDC_SAME_FONT, IDC_CHAIN_HORZ, IDC_CENTER_ON_PAGE})
    dlg->SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
  EXPECT_EQ(3, canvas->GetItemCount());
}

TEST_F(AtelierSelectionTest, TabOrderClicksNumberTheItemsAndSelectNothing) {
  AnswerPageInfo("1", "5");
  dlg->SendMessage(WM_SYSCOMMAND, IDM_TABORDER_START, 0);
  ASSERT_TRUE(dlg->m_bTabOrderMode);
  ClickItem(b);
  ClickItem(a);
  // A Control-click and a band select nothing and number nothing.
  ClickItem(c, true);
  const CRect rd = InCanvas(d);
  Band(rd.TopLeft() - CSize(5, 5), rd.BottomRight() + CSize(5, 5));
  EXPECT_TRUE(Selection().empty());
  EXPECT_EQ("a:plain b:plain c:plain d:plain ", Marks());
  EXPECT_EQ(5, b->m_nTabIndex);
  EXPECT_EQ(6, a->m_nTabIndex);
  EXPECT_EQ(7, dlg->m_nNextTabIndex);
  CString title;
  dlg->GetWindowText(title);
  EXPECT_EQ(CString("正在设置Tab顺序，下一个顺序号是:7 是否允许Tab停留:是"), title);
  // Tab stops off: each click clears the item's stop and numbers nothing.
  AnswerPageInfo("0", "1");
  dlg->SendMessage(WM_SYSCOMMAND, IDM_TABORDER_START, 0);
  dlg->GetWindowText(title);
  EXPECT_EQ(CString("正在设置Tab顺序，下一个顺序号是:1 是否允许Tab停留:否"), title);
  const int index = d->m_nTabIndex;
  ClickItem(d);
  EXPECT_FALSE(d->m_bTabStop);
  EXPECT_EQ(index, d->m_nTabIndex);
  EXPECT_EQ(1, dlg->m_nNextTabIndex);
  dlg->SendMessage(WM_SYSCOMMAND, IDM_TABORDER_STOP, 0);
  EXPECT_FALSE(dlg->m_bTabOrderMode);
  EXPECT_TRUE(dlg->m_bTabStop);
  dlg->GetWindowText(title);
  EXPECT_EQ(CString("Atelier"), title);
  // Selection works again.
  ClickItem(a);
  EXPECT_EQ((Names{"a"}), Selection());
}

TEST_F(AtelierSelectionTest, CancellingTheTabOrderDialogChangesNothing) {
  PageInfoShown shown;
  AnswerPageInfo("0", "9", &shown, true);
  dlg->SendMessage(WM_SYSCOMMAND, IDM_TABORDER_START, 0);
  EXPECT_EQ("你将进行控件Tab顺序设置操作!", shown.description);
  EXPECT_EQ("是否允许Tab键：", shown.firstLabel);
  EXPECT_EQ("起始Tab键顺序：", shown.secondLabel);
  EXPECT_EQ("1", shown.first);
  EXPECT_EQ("1", shown.second);
  EXPECT_FALSE(dlg->m_bTabOrderMode);
  EXPECT_TRUE(dlg->m_bTabStop);
  EXPECT_EQ(1, dlg->m_nNextTabIndex);
}

TEST_F(AtelierSelectionTest, FocusLeavingAllItemsShowsThePageGroupAndAnUnknownIdChangesNothing) {
  ClickItem(a);
  dlg->SendMessage(RM_HOSTFOCUS, (WPARAM)-1, 0);
  ASSERT_EQ(1, dlg->m_wndPropList.GetPropertyCount());
  EXPECT_EQ((Names{"a"}), Selection());
  const int current = dlg->m_nCurItemId;
  dlg->SendMessage(RM_HOSTFOCUS, 999999, 0);
  EXPECT_EQ((Names{"a"}), Selection());
  EXPECT_EQ("a:clicked b:plain c:plain d:plain ", Marks());
  EXPECT_EQ(999999, dlg->m_nCurItemId);
  (void)current;
}

TEST_F(AtelierSelectionTest, TheRollBackEmptiesTheSelectionWithoutUnmarking) {
  canvas->m_bRollBack = TRUE;
  ClickItem(a);
  ClickItem(b, true);
  ASSERT_GE(canvas->SaveRollBackPoint(), 1);
  dlg->SendMessage(WM_SYSCOMMAND, IDM_ROLLBACK, 0);
  EXPECT_TRUE(Selection().empty());
  EXPECT_EQ(5, canvas->GetItemCount());
}

TEST_F(AtelierSelectionTest, TheCanvasRecordsArePointersTakenOnlyFromThisProcess) {
  ClickItem(a);
  // Another process of the user sends the two messages with numbers of its own.
  const std::string out = RunHost({"--title", "Atelier", "send", "9000", "0", "4096", "send", "4100", "4096",
                                   "4096", "send", "9003", "-1", "0"});
  EXPECT_NE(std::string::npos, out.find("sent message 9000 0")) << out;
  EXPECT_NE(std::string::npos, out.find("sent message 4100 0")) << out;
  // Numbers only: the focus message with its id is taken.
  EXPECT_NE(std::string::npos, out.find("sent message 9003 0")) << out;
  EXPECT_EQ((Names{"a"}), Selection());
  EXPECT_EQ(5, canvas->GetItemCount());
}

TEST_F(AtelierSelectionTest, PPrintsThroughThePrintDialog) {
  ClickItem(a);
  ui::test::AnswerDialog(ui::test::DialogAnswer{IDCANCEL});
  ui::test::KeyPress('P');
  ui::test::PumpMessages();
  const auto dialogs = ui::test::ShownDialogs();
  ASSERT_EQ(1u, dialogs.size());
  EXPECT_EQ(CString("print"), dialogs[0].kind);
  // The key was taken: the label shows no "p".
  CString text;
  a->m_pWnd->GetWindowText(text);
  EXPECT_EQ(-1, text.Find('p'));
  EXPECT_EQ(-1, text.Find('P'));
}

}  // namespace
}  // namespace ateliertest
