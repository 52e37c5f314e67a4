// The select groups of a canvas with the library's check box windows: boxes join when the canvas
// makes their windows and leave with their records; values with edit texts; read-only groups;
// rules kept in the report file.
#include "CanvasFixture.h"

#include <report/MyButton.h>
#include <report/ReportItemKinds.h>
#include <richtext/MyRichEditCtrl.h>

namespace {

using canvastest::CanvasTest;

class SelectGroupCanvasTest : public CanvasTest {
 protected:
  void SetUp() override {
    CanvasTest::SetUp();
    InstallReportItemKinds();
    Open(800, 600, FALSE);
  }
  // The fields are filled before AddItem, because with 1 as its second argument it makes the
  // window at once and the box joins its group with the name and rule it has by then. A null edit
  // leaves the box without an edit field; any other text, even an empty one, turns the field on.
  CReportItem* Box(const char* name, const char* caption, int top, const char* rule = "",
                   const char* edit = nullptr) {
    CReportItem* item = Item(name, itButton, CRect(20, top, 220, top + 30));
    item->m_strText = caption;
    item->m_strSelectLimit = rule;
    if (edit) {
      item->m_bEnableEdit = TRUE;
      item->m_strTextEx = edit;
    }
    EXPECT_EQ(CString(), canvas->AddItem(item, 1));
    return item;
  }
  static CMyButton* ButtonOf(CReportItem* item) { return dynamic_cast<CMyButton*>(item->m_pWnd); }
  CSelectGroupMgr& Groups() { return canvas->m_SelectGroups; }
};

TEST_F(SelectGroupCanvasTest, CheckBoxesJoinWhenTheirWindowsAreMadeAndLeaveWithTheirRecords) {
  CReportItem* a = Box("Q", "甲", 20, ">=1");
  CReportItem* b = Box("q", "乙:", 60, "<=1", "左侧");
  CReportItem* c = Box("Q", "丙", 100);
  Add("Q", itLabel, CRect(300, 20, 400, 40));  // not a check box
  ASSERT_NE(ButtonOf(a), nullptr);
  ASSERT_EQ(Groups().GetSelectGroupCount(), 1);
  CSelectGroupMgr::SSelectGroup* q = Groups().FindSelectGroup(CString("q"));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->m_arrItems.GetSize(), 3);
  // The group keeps the rule of its first box; the "<=1" of the second is not taken over. With no
  // box checked, 0 >= 1 fails and the next line expects 1 for broken.
  EXPECT_EQ(q->m_strSelectLimit, ">=1");
  EXPECT_EQ(Groups().IsSelectLimited(q), 1);

  ButtonOf(a)->SetCheck(1);
  ButtonOf(c)->SetCheck(1);
  int count = 0;
  EXPECT_EQ(Groups().GetValue(q, &count), "甲\t丙");
  EXPECT_EQ(count, 2);
  ButtonOf(b)->SetCheck(1);
  // A checked box with edit text adds caption and text, so "乙:" and "左侧" become one entry, placed
  // by member order and not by the order of checking.
  EXPECT_EQ(Groups().GetValue(CString("Q")), "甲\t乙:左侧\t丙");
  // A value sets the edit text of the entry that names a box.
  Groups().SetValue(CString("Q"), "乙:右侧");
  // The new value does not name 甲, so its box is cleared.
  EXPECT_EQ(ButtonOf(a)->GetCheck(), 0);
  EXPECT_EQ(ButtonOf(b)->GetTextEdit(), "右侧");

  // A record added without its window joins only when the canvas makes the window.
  auto* later = Item("Q", itButton, CRect(20, 140, 220, 170));
  ASSERT_EQ(CString(), canvas->AddItem(later, 0));
  EXPECT_EQ(Groups().FindSelectGroup(later), nullptr);
  canvas->CreateItems(canvas->GetItemCount() - 1);
  EXPECT_EQ(Groups().FindSelectGroup(later), q);

  // The group has four members by now, so one removal leaves three. q may be used only while a
  // member is left, since the group goes with the last one.
  EXPECT_EQ(CString(), canvas->RemoveItem(a->m_nCtrlID));
  EXPECT_EQ(q->m_arrItems.GetSize(), 3);
  // The cast picks the overload that finds the record by its window instead of its control id.
  EXPECT_EQ(CString(), canvas->RemoveItem((void*)b->m_pWnd));
  EXPECT_EQ(CString(), canvas->RemoveItem(c->m_nCtrlID));
  EXPECT_EQ(Groups().GetSelectGroupCount(), 1);
  EXPECT_EQ(CString(), canvas->RemoveItem(later->m_nCtrlID));
  EXPECT_EQ(Groups().GetSelectGroupCount(), 0);

  Box("R", "一", 20);
  Box("S", "二", 60);
  EXPECT_EQ(Groups().GetSelectGroupCount(), 2);
  canvas->RemoveAllItem();
  EXPECT_EQ(Groups().GetSelectGroupCount(), 0);
}

TEST_F(SelectGroupCanvasTest, ReadOnlyByNameOrIndexDisablesBoxesAndEditFields) {
  CReportItem* a = Box("side", "左", 20, "", "说明");
  CReportItem* b = Box("SIDE", "右", 60, "", "说明");
  CReportItem* other = Box("pain", "痛", 100);
  ASSERT_NE(ButtonOf(a)->m_pEdit, nullptr);

  Groups().SetReadOnly(CString("Side"), TRUE);
  for (CReportItem* item : {a, b}) {
    EXPECT_FALSE(ButtonOf(item)->IsWindowEnabled());
    EXPECT_TRUE(ButtonOf(item)->m_pEdit->m_bReadOnly);
  }
  EXPECT_TRUE(ButtonOf(other)->IsWindowEnabled());

  // Indexes follow the order in which the groups came up: 0 is "side", 1 is "pain".
  Groups().SetReadOnly(0, FALSE);
  EXPECT_TRUE(ButtonOf(a)->IsWindowEnabled());
  EXPECT_TRUE(ButtonOf(b)->IsWindowEnabled());
  Groups().SetReadOnly(1, TRUE);
  EXPECT_FALSE(ButtonOf(other)->IsWindowEnabled());
  Groups().SetReadOnly(2, TRUE);  // out of range: nothing
  Groups().SetReadOnly(CString("none"), TRUE);
  EXPECT_TRUE(ButtonOf(a)->IsWindowEnabled());
}

TEST_F(SelectGroupCanvasTest, MarkingColoursTheWindowsAndTheRuleSurvivesTheReportFile) {
  CReportItem* a = Box("q", "甲", 20, ">=1");
  CReportItem* b = Box("q", "乙", 60);
  // This is the colour a box must return to once its group keeps the rule; the marking check takes
  // it from the record.
  a->m_crBack = b->m_crBack = RGB(10, 20, 30);
  CString name, rule;
  EXPECT_EQ(Groups().IsSelectLimited(name, rule, TRUE), 1);
  EXPECT_EQ(ButtonOf(b)->GetBGColor(), CSelectGroupMgr::kLimitColor);
  ButtonOf(b)->SetCheck(1);
  EXPECT_EQ(Groups().IsSelectLimited(name, rule, TRUE), 0);
  EXPECT_EQ(ButtonOf(b)->GetBGColorSel(), RGB(10, 20, 30));

  // Set through the second box, the rule must reach the group and both records, as the load
  // rebuilds the group from the saved records.
  ASSERT_TRUE(Groups().SetSelectLimit(b, "=2"));
  CString text;
  // With an empty path the report goes into the string, and 0 makes LoadReport read its first
  // argument as report text instead of a path.
  ASSERT_EQ(canvas->SaveReport("", &text), 1);
  ASSERT_EQ(canvas->LoadReport(text, 0), 1);
  // The load made new records and windows; the groups hold only those.
  ASSERT_EQ(Groups().GetSelectGroupCount(), 1);
  CSelectGroupMgr::SSelectGroup* q = Groups().FindSelectGroup(CString("q"));
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->m_strSelectLimit, "=2");
  ASSERT_EQ(q->m_arrItems.GetSize(), 2);
  EXPECT_EQ(q->m_arrItems[1]->m_strSelectLimit, "=2");
  EXPECT_NE(ButtonOf(q->m_arrItems[0]), nullptr);
}

}  // namespace
