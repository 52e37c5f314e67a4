// The select groups on check box objects that have no window: membership, values and the
// select-limit rule language.
#include <report/MyButton.h>
#include <report/ReportItem.h>
#include <report/SelectGroupMgr.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr COLORREF kRed = CSelectGroupMgr::kLimitColor;

class SelectGroupTest : public ::testing::Test {
 protected:
  // A check box record with its (windowless) button, already in its group.
  CReportItem* Box(const char* name, const char* caption, int check = 0, const char* rule = "") {
    // Held through unique_ptr, the buttons and records keep their addresses when the vectors grow,
    // which the raw pointers in the records, the groups and the tests rely on.
    buttons.push_back(std::make_unique<CMyButton>());
    CMyButton* button = buttons.back().get();
    button->SetText(caption);
    button->SetCheck(check);
    items.push_back(std::make_unique<CReportItem>());
    CReportItem* item = items.back().get();
    item->m_nType = itButton;
    item->m_strName = name;
    item->m_strText = caption;
    item->m_strSelectLimit = rule;
    item->m_pWnd = button;
    // Comes last, since a group takes its name and rule from the box that founds it.
    EXPECT_EQ(groups.AddSelectGroup(item), 1);
    return item;
  }
  static CMyButton* ButtonOf(CReportItem* item) { return static_cast<CMyButton*>(item->m_pWnd); }
  static void Check(CReportItem* item, int check) { ButtonOf(item)->SetCheck(check); }
  // Gives 1 for a broken rule and 0 for a kept one. A name without a group also gives 0, so a
  // misspelt name looks like a kept rule.
  int Broken(const char* name) { return groups.IsSelectLimited(groups.FindSelectGroup(CString(name))); }

  std::vector<std::unique_ptr<CMyButton>> buttons;
  std::vector<std::unique_ptr<CReportItem>> items;
  // Declared last and so destroyed first, while the records it points to still exist.
  CSelectGroupMgr groups;
};

TEST_F(SelectGroupTest, BoxesNamedAlikeInAnyCaseFormOneGroupWithTheFirstRule) {
  CReportItem* a = Box("Pain", "轻", 0, ">=1");
  CReportItem* b = Box("PAIN", "中", 0, "<=1");
  CReportItem* c = Box("pain", "重");
  CReportItem* other = Box("Side", "左");
  EXPECT_EQ(groups.AddSelectGroup(nullptr), 0);
  EXPECT_EQ(groups.AddSelectGroup(b), 1);  // a member already: not a second time

  ASSERT_EQ(groups.GetSelectGroupCount(), 2);
  EXPECT_EQ(groups.GetName(0), "Pain");
  EXPECT_EQ(groups.GetName(1), "Side");
  EXPECT_EQ(groups.GetName(2), "");
  EXPECT_EQ(groups.GetName(-1), "");
  CSelectGroupMgr::SSelectGroup* pain = groups.FindSelectGroup(CString("pAiN"));
  ASSERT_NE(pain, nullptr);
  EXPECT_EQ(pain->m_strSelectLimit, ">=1");
  ASSERT_EQ(pain->m_arrItems.GetSize(), 3);
  EXPECT_EQ(pain->m_arrItems[0], a);
  EXPECT_EQ(pain->m_arrItems[2], c);
  EXPECT_EQ(groups.FindSelectGroup(c), pain);
  EXPECT_EQ(groups.FindSelectGroup(other), groups.FindSelectGroup(CString("side")));
  EXPECT_EQ(groups.FindSelectGroup(CString("none")), nullptr);
  EXPECT_EQ(groups.FindSelectGroup(static_cast<CReportItem*>(nullptr)), nullptr);

  // Leaving: the group goes with its last member, the later ones move up.
  EXPECT_EQ(groups.DelSelectGroup(a), 0);
  // Two members are left, so the group stays. DelSelectGroup gives 0 here and also for a record in
  // no group, so its result does not tell the two apart.
  EXPECT_EQ(groups.FindSelectGroup(a), nullptr);
  EXPECT_EQ(groups.GetSelectGroupCount(), 2);
  groups.DelSelectGroup(b);
  groups.DelSelectGroup(c);
  EXPECT_EQ(groups.GetSelectGroupCount(), 1);
  EXPECT_EQ(groups.GetName(0), "Side");
  EXPECT_EQ(groups.DelSelectGroup(a), 0);  // in no group: nothing
  groups.RemoveAll();
  EXPECT_EQ(groups.GetSelectGroupCount(), 0);
}

TEST_F(SelectGroupTest, ValueJoinsTheCheckedCaptionsWithTabsAndCollectsDefaults) {
  // A closing colon, plain or full-width, is left out of the value when the box has no edit text.
  CReportItem* first = Box("q", "甲:", 1);
  CReportItem* second = Box("q", "乙");
  CReportItem* third = Box("q", "丙：", 1);
  first->m_strTextDefault = "默认甲";
  second->m_strTextDefault = "默认乙";  // not checked: not collected
  CReportItem* windowless = Box("q", "丁", 1);
  windowless->m_pWnd = nullptr;  // passed over
  (void)third;

  CSelectGroupMgr::SSelectGroup* q = groups.FindSelectGroup(CString("Q"));
  int count = 0;
  // Defaults are appended to what the string holds, each with a line end after it. The third box
  // is checked but has no default text and adds nothing.
  CString defaults = "前\r\n";
  EXPECT_EQ(groups.GetValue(q, &count, &defaults), "甲\t丙");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(defaults, "前\r\n默认甲\r\n");
  EXPECT_EQ(groups.GetValue(CString("q")), "甲\t丙");
  EXPECT_EQ(groups.GetValue(0), "甲\t丙");

  Check(first, 0);
  Check(third, 0);
  EXPECT_EQ(groups.GetValue(q, &count), "");
  EXPECT_EQ(count, 0);
  // A count of -1 means no group, while 0 means a group with nothing checked.
  EXPECT_EQ(groups.GetValue(nullptr, &count), "");
  EXPECT_EQ(count, -1);
  EXPECT_EQ(groups.GetValue(CString("missing")), "");
  EXPECT_EQ(groups.GetValue(7), "");
}

TEST_F(SelectGroupTest, SetValueChecksTheBoxesItsEntriesName) {
  CReportItem* a = Box("q", "甲", 1);
  CReportItem* b = Box("q", "乙:");
  CReportItem* c = Box("q", "丙");
  // Entries are split at tabs and compared with the captions less their closing colon, so "乙"
  // finds "乙:". Boxes not named are cleared, so the value replaces the old choice.
  groups.SetValue(CString("Q"), "乙\t丙");
  EXPECT_EQ(ButtonOf(a)->GetCheck(), 0);
  EXPECT_EQ(ButtonOf(b)->GetCheck(), 1);
  EXPECT_EQ(ButtonOf(c)->GetCheck(), 1);
  EXPECT_EQ(groups.GetValue(0), "乙\t丙");
  groups.SetValue(0, "甲");
  EXPECT_EQ(groups.GetValue(0), "甲");
  // Missing groups change nothing.
  groups.SetValue(1, "");
  groups.SetValue(CString("other"), "");
  groups.SetValue(nullptr, "");
  EXPECT_EQ(groups.GetValue(0), "甲");
}

TEST_F(SelectGroupTest, LimitsCountTheCheckedBoxes) {
  struct Case {
    const char* rule;
    int checked;  // of three boxes
    int broken;
  };
  // A number that is missing or unreadable counts as 0: "=" with one box checked compares 1 with 0
  // and breaks, while ">=" and ">=x" hold at 0. A rule that does not begin with an operator, such
  // as "2" or " >=1", sets no limit. In ">==2" the extra "=" is skipped, so 1 >= 2 fails. The
  // oversized number still comes out above 3.
  const Case cases[] = {
      {">=1", 0, 1}, {">=1", 1, 0}, {"<=2", 3, 1},  {"<=2", 2, 0},  {"=1", 0, 1},
      {"=1", 2, 1},  {"=1", 1, 0},  {">1", 1, 1},   {">1", 2, 0},   {"<1", 1, 1},
      {"<1", 0, 0},  {"2", 0, 0},   {"2", 3, 0},    {"", 0, 0},     {">=", 0, 0},
      {"=", 1, 1},   {">=x", 0, 0}, {" >=1", 0, 0}, {">==2", 1, 1}, {">=99999999999", 3, 1},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.rule);
    // Without this the boxes of the next case would join the old "g", which keeps its first rule
    // and its earlier members.
    groups.RemoveAll();
    for (int i = 0; i < 3; ++i) Box("g", i == 0 ? "一" : i == 1 ? "二" : "三", i < t.checked ? 1 : 0, t.rule);
    EXPECT_EQ(Broken("g"), t.broken);
  }
  EXPECT_EQ(groups.IsSelectLimited(nullptr), 0);
}

TEST_F(SelectGroupTest, ConditionsOnOtherGroupsChooseTheLimit) {
  CReportItem* yes = Box("A", "有");
  Box("A", "无");
  CReportItem* detail = Box("B", "x:");
  Box("B", "y");
  // With no box checked here, ">=1" breaks whenever it is the limit chosen, while "<1" and "=0"
  // hold. The result therefore shows which part of a rule was applied.
  Box("g", "一", 0);  // the group under test; no box checked
  struct Case {
    const char* rule;
    bool aYes;  // A holds "有"
    bool bX;    // B holds "x"
    int broken;
  };
  // A rule reads condition, "?", limit and an optional ":" with the limit for a false condition.
  // In "A==有?>=1:<1" with 有 unchecked, A's value is empty, the condition is false, "<1" applies
  // and 0 < 1 holds. "@NULL" matches the empty value, so "A=@NULL?>=1" then picks ">=1" and
  // breaks. Pieces around "||" are alternatives, one true piece being enough.
  const Case cases[] = {
      {"A=有?>=1", true, false, 1},
      {"A=有?>=1", false, false, 0},      // false list, no ":" part: no limit
      {"A==有?>=1:<1", false, false, 0},  // else-limit
      {"A==有?<1:>=1", false, false, 1},
      {"a=有?>=1", true, false, 1},  // group names without case
      {"A!=有?>=1", false, false, 1},
      {"A!=有?>=1", true, false, 0},
      {"A=@NULL?>=1", false, false, 1},
      {"A==@NULL?>=1", true, false, 0},
      {"A!=@NULL?>=1", true, false, 1},
      {"Nobody=@NULL?>=1", false, false, 1},  // a missing group has an empty value
      {"Nobody!=@NULL?>=1", true, false, 0},
      {"A in (无,有)?>=1", true, false, 1},
      {"A in (无, 有)?>=1", true, false, 0},  // elements are not trimmed
      {"A in (有, 无)?>=1", true, false, 1},
      {"A in (,无)?>=1", false, false, 1},  // an empty element matches an empty value
      {"A in (有))?>=1", true, false, 1},   // all closing brackets go
      {"B.Find(x)?>=1", false, true, 1},
      {"B.Find(y)?>=1", false, true, 0},
      {"A=无||B.Find(x)?>=1", false, true, 1},
      {"A=无||B.Find(x)?>=1", false, false, 0},
      {"A=无|| A=有?>=1", true, false, 0},  // pieces are not trimmed
      {"A有?>=1:=0", true, false, 0},       // no operator: false
      {"=@NULL?>=1", false, false, 0},      // an operator at the start does not count
      {"?>=1", false, false, 0},            // a leading "?" makes no condition
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.rule);
    Check(yes, t.aYes);
    Check(detail, t.bX);
    // Replaces the rule in the standing group, so A, B and g are built once and each case only
    // resets two boxes and the rule.
    groups.SetSelectLimit(groups.FindSelectGroup(CString("g"))->m_arrItems[0], t.rule);
    EXPECT_EQ(Broken("g"), t.broken);
  }
}

TEST_F(SelectGroupTest, CheckingAllGroupsNamesTheFirstBrokenAndMarksEveryGroup) {
  CReportItem* fine = Box("fine", "a", 1, ">=1");
  CReportItem* first = Box("first", "b", 1, ">=1");
  CReportItem* second = Box("second", "c", 1, "=1");
  CReportItem* mended = Box("mended", "d", 0, ">=1");
  for (CReportItem* item : {fine, first, second, mended}) item->m_crBack = RGB(1, 2, 3);

  CString name = "old", rule;
  // Only the last group breaks, with 0 checked against ">=1". The check must pass over three kept
  // groups and overwrite the old name.
  EXPECT_EQ(groups.IsSelectLimited(name, rule, TRUE), 1);
  EXPECT_EQ(name, "mended");
  EXPECT_EQ(rule, ">=1");
  EXPECT_EQ(ButtonOf(mended)->GetBGColor(), kRed);
  EXPECT_EQ(ButtonOf(first)->GetBGColor(), RGB(1, 2, 3));

  // "mended" is put right while earlier groups break: its red must go on the next check, and
  // every group after the first broken one is marked by its own result.
  Check(mended, 1);
  Check(first, 0);
  Check(second, 0);
  // Two groups break now; the name and rule reported are those of the one created earlier.
  EXPECT_EQ(groups.IsSelectLimited(name, rule, TRUE), 1);
  EXPECT_EQ(name, "first");
  EXPECT_EQ(rule, ">=1");
  EXPECT_EQ(ButtonOf(fine)->GetBGColor(), RGB(1, 2, 3));
  EXPECT_EQ(ButtonOf(fine)->GetBGColorSel(), RGB(1, 2, 3));
  EXPECT_EQ(ButtonOf(first)->GetBGColor(), kRed);
  EXPECT_EQ(ButtonOf(first)->GetBGColorSel(), kRed);
  // 0 checked breaks "=1" as well: a broken group after the reported one turns red too.
  EXPECT_EQ(ButtonOf(second)->GetBGColor(), kRed);
  EXPECT_EQ(ButtonOf(mended)->GetBGColor(), RGB(1, 2, 3));
  EXPECT_EQ(ButtonOf(mended)->GetBGColorSel(), RGB(1, 2, 3));

  // Without marking, colours stay; with nothing broken the name is emptied.
  Check(first, 1);
  Check(second, 1);
  EXPECT_EQ(groups.IsSelectLimited(name, rule, FALSE), 0);
  EXPECT_EQ(name, "");
  // The rule is kept again, but a check with FALSE does not repaint; the red goes only with the
  // next marking check.
  EXPECT_EQ(ButtonOf(first)->GetBGColor(), kRed);
  EXPECT_EQ(groups.IsSelectLimited(name, rule, TRUE), 0);
  EXPECT_EQ(ButtonOf(first)->GetBGColor(), RGB(1, 2, 3));
  EXPECT_EQ(ButtonOf(second)->GetBGColorSel(), RGB(1, 2, 3));
}

TEST_F(SelectGroupTest, SetSelectLimitReachesEveryMemberRecord) {
  CReportItem* a = Box("q", "甲", 0, ">=1");
  CReportItem* b = Box("q", "乙", 0, "");
  CReportItem* loose = items.emplace_back(std::make_unique<CReportItem>()).get();
  // The answer is the group's rule, not the record's own, which is still empty for this box.
  EXPECT_EQ(groups.GetSelectLimit(b), ">=1");
  EXPECT_TRUE(groups.SetSelectLimit(b, "<=1"));
  EXPECT_EQ(groups.GetSelectLimit(a), "<=1");
  EXPECT_EQ(a->m_strSelectLimit, "<=1");
  EXPECT_EQ(b->m_strSelectLimit, "<=1");
  // Without a group the call fails and leaves the record's rule as it was.
  EXPECT_FALSE(groups.SetSelectLimit(loose, "=1"));
  EXPECT_EQ(loose->m_strSelectLimit, "");
  EXPECT_EQ(groups.GetSelectLimit(loose), "");
  EXPECT_EQ(groups.GetSelectLimit(nullptr), "");
}

}  // namespace
