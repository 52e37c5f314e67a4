// The tool button dialog: the buttons of a tool box file where the viewer reads them, the incoming
// choice, ">>" and "<<", the moves up and down, the counts and "保存".
#include "SundryResources.h"
#include "SundryTestSupport.h"
#include "ToolButtonDlg.h"

using sundrytest::ClickButton;
using sundrytest::ClickRow;
using sundrytest::Column;
using sundrytest::TextOf;

namespace {

// A button file as the viewer keeps one: its buttons in the first tool box.
const char kButtonFile[] =
    "<?xml version=\"1.0\" encoding=\"GBK\"?><VqToolBoxs><VAR/><TB><MBTN ID=\"1\"/>"
    "<BTN Title=\"窗宽窗位\" ToolTip=\"左键拖动调节窗宽窗位\"/><BTN Title=\"缩放\" ToolTip=\"拖动缩放\"/>"
    "<btn title=\"平移\" tooltip=\"拖动平移\"/><BTN Title=\"测量\"/><BTN Title=\"复位\" "
    "ToolTip=\"恢复\"/></TB>"
    "<TB><BTN Title=\"别的工具箱\"/></TB></VqToolBoxs>";

// Fixture that gives each test its own copy of the five-button file and drives the real dialog
// through its lists and buttons, so the checks read what the dialog shows and what it leaves in
// m_strChoice.
class ToolButtonDlgTest : public sundrytest::SundryTest {
 protected:
  std::string file;
  // The base SetUp has to run first: it installs the test clock that ClickRow and ClickButton
  // advance, and clears modal scripts left over from an earlier test.
  void SetUp() override {
    SundryTest::SetUp();
    file = folder.Write("Btns.xml", kButtonFile);
  }
  // Runs the dialog over the file and choice with `act` as the person; its result.
  INT_PTR Run(CToolButtonDlg& dlg, const std::string& choice, const std::function<void()>& act,
              const std::string& path = "") {
    // An empty path stands for the five-button file written in SetUp.
    dlg.m_strToolBoxFile = (path.empty() ? file : path).c_str();
    dlg.m_strChoice = choice.c_str();
    // The script is registered before DoModal because DoModal does not return until the dialog
    // ends. The dialog argument is ignored, since each caller's lambda already captures its own
    // dialog.
    ui::test::ScriptDialog([&](CDialog&) { act(); });
    return dlg.DoModal();
  }
  // The search starts at -1, before the first row, and continues from each hit until a negative
  // result, so the rows come out in ascending order and compare directly with the expected
  // vectors.
  static std::vector<int> Selected(CListCtrl& list) {
    std::vector<int> rows;
    for (int row = list.GetNextItem(-1, LVNI_SELECTED); row >= 0; row = list.GetNextItem(row, LVNI_SELECTED))
      rows.push_back(row);
    return rows;
  }
  // The first click is plain and replaces an earlier selection; the later ones hold Ctrl and add
  // to it. With no rows nothing is clicked, so the selection stays as it was.
  static void Select(CListCtrl& list, const std::vector<int>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) ClickRow(list, rows[i], i > 0);
  }
};

}  // namespace

TEST_F(ToolButtonDlgTest, TheButtonsAndTheIncomingChoiceAreListed) {
  // The third case also shows that numbers match as written: "01" is dropped although button 1
  // exists, and the empty piece between two commas yields no row.
  struct {
    const char* choice;
    std::vector<std::string> chosen;
  } cases[] = {{"3,1", {"3", "1"}},
               {"1,1,9,,4,-1,01", {"1", "1", "4"}},  // twice kept, unknown numbers dropped
               {"", {}},
               {",2,", {"2"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.choice);
    CToolButtonDlg dlg;
    Run(dlg, c.choice, [&] {
      EXPECT_EQ(TextOf(dlg), "自定义工具栏按钮");
      // A button's number is its zero-based place among the buttons of the first tool box. The
      // MBTN takes no number, the lower-case btn counts as number 2, and the second tool box adds
      // nothing.
      EXPECT_EQ(Column(dlg.m_listAll, 0), (std::vector<std::string>{"0", "1", "2", "3", "4"}));
      EXPECT_EQ(Column(dlg.m_listAll, 1),
                (std::vector<std::string>{"窗宽窗位", "缩放", "平移", "测量", "复位"}));
      EXPECT_EQ(Column(dlg.m_listAll, 2)[2], "拖动平移");
      // Button 3 has no ToolTip attribute, so its cell is blank.
      EXPECT_EQ(Column(dlg.m_listAll, 2)[3], "");
      EXPECT_EQ(Column(dlg.m_listChosen, 0), c.chosen);
      EXPECT_EQ(dlg.m_listChosen.GetColumnWidth(2), 185);
      EXPECT_EQ(TextOf(dlg.m_groupAll), "按钮功能列表:共5项");
      // The count is of rows, not of distinct buttons: "1", "1", "4" makes 3.
      EXPECT_EQ(TextOf(dlg.m_groupChosen), "已选按钮功能:共" + std::to_string(c.chosen.size()) + "项");
      ClickButton(dlg, IDOK);
    });
    // OK writes the rows back joined by single commas, so ",2," comes back as "2".
    std::string joined;
    for (const std::string& n : c.chosen) joined += (joined.empty() ? "" : ",") + n;
    EXPECT_EQ(std::string(dlg.m_strChoice), joined);
  }
}

TEST_F(ToolButtonDlgTest, ButtonsOfTheRootAreReadWhenThereIsNoToolBox) {
  const std::string plain =
      folder.Write("plain.xml", "<Buttons><BTN Title=\"a\"/><BTN Title=\"b\"/></Buttons>");
  CToolButtonDlg dlg;
  Run(
      dlg, "1",
      [&] {
        EXPECT_EQ(Column(dlg.m_listAll, 1), (std::vector<std::string>{"a", "b"}));
      },
      plain);
}

TEST_F(ToolButtonDlgTest, AFileThatDoesNotLoadGivesEmptyListsAndAnEmptyChoice) {
  // The BTN element is never closed, so the text is not well-formed XML; the second path names a
  // file that was never written.
  const std::string bad = folder.Write("bad.xml", "<TB><BTN Title=\"a\"></TB>");
  for (const std::string& path : {bad, Path("missing.xml")}) {
    CToolButtonDlg dlg;
    EXPECT_EQ(Run(
                  dlg, "0,1",
                  [&] {
                    EXPECT_EQ(dlg.m_listAll.GetItemCount(), 0);
                    EXPECT_EQ(dlg.m_listChosen.GetItemCount(), 0);
                    // Without a loaded file the captions carry no count at all, not a count of 0.
                    EXPECT_EQ(TextOf(dlg.m_groupAll), "按钮功能列表");
                    EXPECT_EQ(TextOf(dlg.m_groupChosen), "已选按钮功能");
                    ClickButton(dlg, IDOK);
                  },
                  path),
              IDOK);
    // OK replaces the incoming "0,1" even here, because the result is built from the empty chosen
    // list.
    EXPECT_EQ(dlg.m_strChoice, "");
  }
}

// A move gathers the selected rows into one block, in their order, one step beyond the foremost of
// them. Rows 1 and 3 going up land on 0 and 1; rows 0 and 2 going down land on 2 and 3. A
// selection already touching the edge stays there, and the moved rows remain selected.
TEST_F(ToolButtonDlgTest, TheMovesUpAndDownCloseRanks) {
  struct {
    const char* what;
    std::vector<int> selected;
    int button;
    std::vector<std::string> order;
    std::vector<int> after;
  } cases[] = {
      {"top row up", {0}, IDC_TOOLBTN_UP, {"0", "1", "2", "3", "4"}, {0}},
      {"bottom row down", {4}, IDC_TOOLBTN_DOWN, {"0", "1", "2", "3", "4"}, {4}},
      {"one row up", {2}, IDC_TOOLBTN_UP, {"0", "2", "1", "3", "4"}, {1}},
      {"two apart up", {1, 3}, IDC_TOOLBTN_UP, {"1", "3", "0", "2", "4"}, {0, 1}},
      {"two apart down", {0, 2}, IDC_TOOLBTN_DOWN, {"1", "3", "0", "2", "4"}, {2, 3}},
      {"a block down", {1, 2}, IDC_TOOLBTN_DOWN, {"0", "3", "1", "2", "4"}, {2, 3}},
      {"a block with the top up", {0, 1}, IDC_TOOLBTN_UP, {"0", "1", "2", "3", "4"}, {0, 1}},
      {"nothing selected", {}, IDC_TOOLBTN_DOWN, {"0", "1", "2", "3", "4"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CToolButtonDlg dlg;
    Run(dlg, "0,1,2,3,4", [&] {
      Select(dlg.m_listChosen, c.selected);
      ClickButton(dlg, c.button);
      EXPECT_EQ(Column(dlg.m_listChosen, 0), c.order);
      EXPECT_EQ(Selected(dlg.m_listChosen), c.after);
      EXPECT_EQ(Column(dlg.m_listChosen, 1).size(), 5u);
      ClickButton(dlg, IDOK);
    });
    std::string joined;
    for (const std::string& n : c.order) joined += (joined.empty() ? "" : ",") + n;
    EXPECT_EQ(std::string(dlg.m_strChoice), joined);
  }
  // Twice the same button: the rows move as rows, each copy where it is.
  CToolButtonDlg twice;
  // Only row 2 is selected, so 0 passes the second copy of 2 and the first stays on top.
  Run(twice, "2,2,0", [&] {
    Select(twice.m_listChosen, {2});
    ClickButton(twice, IDC_TOOLBTN_UP);
    EXPECT_EQ(Column(twice.m_listChosen, 0), (std::vector<std::string>{"2", "0", "2"}));
    ClickButton(twice, IDOK);
  });
  EXPECT_EQ(twice.m_strChoice, "2,0,2");
}

TEST_F(ToolButtonDlgTest, AddingNeverCopiesAButtonAndRemovingTakesTheSelectedRows) {
  CToolButtonDlg dlg;
  Run(dlg, "3", [&] {
    // Button 3 is already chosen and is skipped; 1 and 4 are appended below it in list order.
    Select(dlg.m_listAll, {1, 3, 4});
    ClickButton(dlg, IDC_TOOLBTN_ADD);
    EXPECT_EQ(Column(dlg.m_listChosen, 0), (std::vector<std::string>{"3", "1", "4"}));
    EXPECT_EQ(Column(dlg.m_listChosen, 1), (std::vector<std::string>{"测量", "缩放", "复位"}));
    EXPECT_EQ(TextOf(dlg.m_groupChosen), "已选按钮功能:共3项");
    ClickButton(dlg, IDC_TOOLBTN_ADD);
    EXPECT_EQ(dlg.m_listChosen.GetItemCount(), 3);
    // Rows 0 and 2 hold 3 and 4, so both must go in one press, leaving 1.
    Select(dlg.m_listChosen, {0, 2});
    ClickButton(dlg, IDC_TOOLBTN_REMOVE);
    EXPECT_EQ(Column(dlg.m_listChosen, 0), (std::vector<std::string>{"1"}));
    EXPECT_EQ(TextOf(dlg.m_groupChosen), "已选按钮功能:共1项");
    Select(dlg.m_listChosen, {0});
    ClickButton(dlg, IDC_TOOLBTN_REMOVE);
    ClickButton(dlg, IDOK);
  });
  EXPECT_EQ(dlg.m_strChoice, "");
}

TEST_F(ToolButtonDlgTest, CancelKeepsTheCallersChoice) {
  CToolButtonDlg dlg;
  EXPECT_EQ(Run(dlg, "4,0",
                [&] {
                  Select(dlg.m_listChosen, {0});
                  ClickButton(dlg, IDC_TOOLBTN_REMOVE);
                  ClickButton(dlg, IDCANCEL);
                }),
            IDCANCEL);
  // The removal changed only the dialog's list; m_strChoice keeps its incoming text unless OK is
  // pressed.
  EXPECT_EQ(dlg.m_strChoice, "4,0");
}
