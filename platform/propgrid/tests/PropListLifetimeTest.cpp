// Who frees the rows, and when: once, by RemoveAll or with the list; and a handler that empties or
// rebuilds the list from inside OnPropertyChanged, or while a row's menu or dialog is open, must
// leave the list touching no freed row (the sanitizer build catches any use).
#include "PropGridTestSupport.h"

#include <memory>

namespace {

using propgridtest::ListTest;
using propgridtest::Sheet;
using propgridtest::Text;

// A row that counts how often rows of its kind were freed.
class CountedProp : public CBCGPProp {
 public:
  // One counter serves all rows of this class. It is returned by reference so that SetUp can reset
  // it and the destructor can raise it.
  static int& Freed() {
    static int freed = 0;
    return freed;
  }
  CountedProp(const char* name, long value) : CBCGPProp(name, COleVariant(value)) {}
  // The list deletes rows through CBCGPProp pointers; the count is right only because the base
  // destructor is virtual.
  ~CountedProp() override { ++Freed(); }
};

class PropListLifetime : public ListTest {
 protected:
  // The counter outlives each test, so frees from an earlier test's teardown must be wiped before
  // counting starts.
  void SetUp() override {
    ListTest::SetUp();
    CountedProp::Freed() = 0;
  }
  // A page group of three counted rows.
  CBCGPProp* AddCounted() {
    // The group is a plain row and is not counted, so freeing the whole group adds 3, not 4.
    auto* group = new CBCGPProp("页面属性");
    for (const char* name : {"Width", "Height", "PrintAngle"}) group->AddSubItem(new CountedProp(name, 7));
    list.AddProperty(group);
    return group;
  }
  // What the editor does: every commit empties the list and builds it again.
  void RebuildOnEveryCommit() {
    // RemoveAll makes the pointers in s stale, so s is filled again before the handler returns.
    // The next step then finds the new rows.
    list.onChanged = [this](CBCGPProp*) {
      list.RemoveAll();
      s = propgridtest::AddSheet(list);
      ++rebuilds;
    };
  }
  // Borrowed pointers: the list owns the rows, and they are good only until the next RemoveAll.
  Sheet s;
  int rebuilds = 0;
};

TEST_F(PropListLifetime, RowsAreFreedOnceByRemoveAllOrWithTheList) {
  AddCounted();
  list.RemoveAll();
  EXPECT_EQ(3, CountedProp::Freed());
  EXPECT_EQ(0, list.GetPropertyCount());
  // Emptying an empty list frees nothing more; a second free would push the count past 3.
  list.RemoveAll();
  EXPECT_EQ(3, CountedProp::Freed());
  {
    propgridtest::RecordingList other;
    auto* group = new CBCGPProp("组");
    group->AddSubItem(new CountedProp("A", 1));
    other.AddProperty(group);
    EXPECT_EQ(3, CountedProp::Freed());
  }
  EXPECT_EQ(4, CountedProp::Freed()) << "a list without a window frees its rows too";
  // These three rows are still owned by the list object after its window goes, so the count stays
  // at 4 until the fixture is destroyed.
  AddCounted();
  list.DestroyWindow();
  EXPECT_EQ(4, CountedProp::Freed()) << "the window going does not free the rows";
}

TEST_F(PropListLifetime, RemoveAllDiscardsAnOpenEditor) {
  CBCGPProp* group = AddCounted();
  // Leaves 99 typed and uncommitted in Height, with the editor's window open over a row about to
  // be removed.
  TypeInto(group->GetSubItem(1), "99", 0);
  list.RemoveAll();
  EXPECT_EQ(3, CountedProp::Freed());
  EXPECT_TRUE(list.commits.empty()) << "the typed text went with its row";
  EXPECT_EQ(&list, CWnd::GetFocus()) << "the focus stays with the list";
  // Keys sent to the empty list must not reach for the removed row through an old selection or
  // editor.
  ui::test::KeyPress(VK_RETURN);
  ui::test::KeyPress(VK_DOWN);
  EXPECT_EQ(nullptr, list.GetCurSel());
}

TEST_F(PropListLifetime, AHandlerEmptiesTheListInsideOnPropertyChanged) {
  CBCGPProp* group = AddCounted();
  // Return in the editor commits, which calls this handler from inside the list's own code.
  // RemoveAll takes the rows out at once but holds back freeing them until that code has finished.
  list.onChanged = [this](CBCGPProp* changed) {
    EXPECT_STREQ("Height", changed->GetName());
    list.RemoveAll();
    EXPECT_EQ(0, CountedProp::Freed()) << "the list's own call is still running";
    EXPECT_STREQ("Height", changed->GetName()) << "the row is still readable by the handler";
  };
  TypeInto(group->GetSubItem(1), "8", VK_RETURN);
  // By the time the key has been handled the held-back rows are freed, each exactly once.
  EXPECT_EQ(3, CountedProp::Freed());
  ASSERT_EQ(1u, list.commits.size());
  EXPECT_EQ(0, list.GetPropertyCount());
  EXPECT_EQ(nullptr, list.GetCurSel());
}

TEST_F(PropListLifetime, EveryKindOfCommitSurvivesARebuildByItsHandler) {
  RebuildOnEveryCommit();
  s = propgridtest::AddSheet(list);
  // Each way a person commits, one after the other on the rebuilt sheet.
  const std::vector<std::pair<const char*, std::function<void()>>> commits = {
      {"Enter in the editor", [&] { TypeInto(s.text, "甲"); }},
      {"the editor left by a click",
       [&] {
         TypeInto(s.integer, "3", 0);
         // The click makes the open editor commit, so the rebuild happens while the list is still
         // handling that click.
         ClickName(s.text);
       }},
      {"Down in the editor", [&] { TypeInto(s.text, "乙", VK_DOWN); }},
      {"an option by arrow",
       [&] {
         ClickValue(s.option);
         ui::test::KeyPress(VK_DOWN);
       }},
      {"an option from the menu",
       [&] {
         // The menu runs inside the click, so its answer has to be set up beforehand.
         ui::test::ChooseMenuItem(3);
         ClickButton(s.option);
       }},
      {"a boolean by double click", [&] { ui::test::DoubleClick(list.m_hWnd, NamePoint(s.boolean)); }},
      {"a spin arrow", [&] { ClickButton(s.spin, +1); }},
      {"a spin key",
       [&] {
         ClickValue(s.spin);
         ui::test::KeyPress(VK_UP);
       }},
      {"a colour from the menu",
       [&] {
         ui::test::ChooseMenuItem(CBCGPColorProp::kColorCommand);
         ClickButton(s.color);
       }},
      {"a colour from the dialog",
       [&] {
         ui::test::DialogAnswer answer;
         answer.color = RGB(9, 9, 9);
         ui::test::AnswerDialog(answer);
         // This menu entry leads on to the dialog, so both answers must be waiting before the
         // single click.
         ui::test::ChooseMenuItem(CBCGPColorProp::kOtherCommand);
         ClickButton(s.color);
       }},
      {"a font from the dialog",
       [&] {
         ui::test::DialogAnswer answer;
         answer.font = propgridtest::SongFont();
         ui::test::AnswerDialog(answer);
         ClickButton(s.font);
       }},
      {"a file from the dialog",
       [&] {
         ui::test::DialogAnswer answer;
         answer.path = "/tmp/x.dcm";
         ui::test::AnswerDialog(answer);
         ClickButton(s.file);
       }},
  };
  for (size_t i = 0; i < commits.size(); ++i) {
    commits[i].second();
    // One rebuild per step: after the third entry, i is 2 and the total must be 3. A commit
    // reported twice would throw off this check and all later ones.
    EXPECT_EQ((int)i + 1, rebuilds) << commits[i].first;
    EXPECT_EQ(2, list.GetPropertyCount()) << commits[i].first;
    // The new sheet works: its rows show and take input.
    EXPECT_FALSE(s.text->GetRect().IsRectEmpty()) << commits[i].first;
  }
  EXPECT_EQ(commits.size(), list.commits.size());
  // Escape drops the typed text, so the row still shows the text AddSheet gave it in the last
  // rebuild.
  TypeInto(s.text, "丙", VK_ESCAPE);
  EXPECT_EQ("胸部CT", Text(s.text));
}

TEST_F(PropListLifetime, AHandlerEmptiesTheListWhileTheFontDialogIsOpen) {
  s = propgridtest::AddSheet(list);
  bool ran = false;
  // This runs inside ClickButton while the dialog is up. The sheet is replaced, and then the
  // dialog is still answered with OK for a row no longer in the list.
  ui::test::AnswerDialog([&](const ui::test::ShownDialog& shown) {
    EXPECT_EQ("font", std::string(shown.kind));
    EXPECT_TRUE(s.font->IsInPlaceEditing()) << "the row's editor is open while its dialog runs";
    list.RemoveAll();
    s = propgridtest::AddSheet(list);
    ran = true;
    ui::test::DialogAnswer ok;
    ok.font = propgridtest::SongFont();
    strcpy(ok.font.lfFaceName, "黑体");
    return ok;
  });
  // The callback overwrites s, so this keeps the old row's pointer for the click; it must not be
  // used afterwards.
  CBCGPFontProp* font = s.font;
  ClickButton(font);
  ASSERT_TRUE(ran);
  EXPECT_TRUE(list.commits.empty()) << "the row that opened the dialog is gone: nothing to report";
  // The answer named 黑体. Still seeing 宋体 shows that it was not passed on to the row now in the
  // same place.
  EXPECT_STREQ("宋体", s.font->GetLogFont()->lfFaceName) << "the new sheet's row is untouched";
  EXPECT_FALSE(s.font->IsInPlaceEditing());
  // The list goes on working.
  TypeInto(s.text, "丁");
  EXPECT_EQ(1u, list.commits.size());
}

TEST_F(PropListLifetime, AHandlerEmptiesTheListWhileTheFileDialogOrAMenuIsOpen) {
  s = propgridtest::AddSheet(list);
  ui::test::AnswerDialog([&](const ui::test::ShownDialog&) {
    list.RemoveAll();
    ui::test::DialogAnswer ok;
    ok.path = "/tmp/gone.dcm";
    return ok;
  });
  ClickButton(s.file);
  EXPECT_EQ(0, list.GetPropertyCount());
  // Each callback leaves the list empty, so every step needs a fresh sheet to click on.
  s = propgridtest::AddSheet(list);
  ui::test::ChooseMenuItem([&](const ui::test::ShownMenu&) {
    list.RemoveAll();
    // The choice comes back after its row was removed, so it must be dropped, neither stored nor
    // reported.
    return (UINT)CBCGPColorProp::kColorCommand + 1;
  });
  ClickButton(s.color);
  s = propgridtest::AddSheet(list);
  ui::test::ChooseMenuItem([&](const ui::test::ShownMenu&) {
    list.RemoveAll();
    return (UINT)2;
  });
  ClickButton(s.option);
  ui::test::ChooseMenuItem([&](const ui::test::ShownMenu&) {
    list.RemoveAll();
    return (UINT)CBCGPColorProp::kOtherCommand;
  });
  s = propgridtest::AddSheet(list);
  ClickButton(s.color);
  EXPECT_TRUE(list.commits.empty());
  EXPECT_EQ(0, list.GetPropertyCount());
  // The one dialog counted is the file dialog from the start of the test.
  EXPECT_TRUE(ui::test::ShownDialogs().size() == 1) << "the colour dialog of a row gone is not opened";
}

TEST_F(PropListLifetime, TheListDestroyedWhileEditingCommitsNothing) {
  // Held by pointer so that the window and the list object can be ended separately, in that order.
  auto own = std::make_unique<propgridtest::RecordingList>();
  ASSERT_TRUE(own->Create(WS_VISIBLE, CRect(0, 0, 300, 300), &host, 4001));
  auto* group = new CBCGPProp("组");
  auto* row = new CountedProp("A", 1);
  group->AddSubItem(row);
  own->AddProperty(group);
  ASSERT_TRUE(own->EditItem(row));
  ui::test::Type("5");
  own->DestroyWindow();
  EXPECT_TRUE(own->commits.empty());
  // The row can still be read here because only the window is gone; reset then frees it with the
  // list.
  EXPECT_FALSE(row->IsInPlaceEditing());
  own.reset();
  EXPECT_EQ(1, CountedProp::Freed());
}

}  // namespace
