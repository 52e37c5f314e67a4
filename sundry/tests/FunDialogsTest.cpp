// The function chooser and the function editor, headless, driven as a person would: the present
// and the clicked function, the type box, adding and changing functions (written at once), a list
// that cannot be written, and the editor's composition of dictionary entries.
#include "FunChooserDlg.h"
#include "FunEditDlg.h"
#include "SundryResources.h"
#include "SundryTestSupport.h"

#include <sys/stat.h>

using sundrytest::ClickButton;
using sundrytest::ClickRow;
using sundrytest::Column;
using sundrytest::TextOf;

namespace {

// The ids run 12, 7, 3, so rows in file order cannot be mistaken for rows sorted by id. The two
// "布局" items stand on either side of the "图像" one, so filtering by type has to skip a row in the
// middle.
const char kList[] =
    "<Item ID=\"12\" Name=\"单幅\" Type=\"布局\" Desc=\"一幅视图\" Funs=\"1,STANDARD\\1,1\"/>"
    "<Item ID=\"7\" Name=\"反相\" Type=\"图像\" Desc=\"图像黑白反相\" Funs=\"11,24\"/>"
    "<Item ID=\"3\" Name=\"四幅\" Type=\"布局\" Desc=\"四幅视图\" Funs=\"1,STANDARD\\2,2\"/>";

// Three entries of two types: the second of a type cannot join the first.
const char kDict[] =
    "<Item ID=\"1\" Name=\"一幅\" Type=\"布局\" Desc=\"一幅视图\" Funs=\"1,STANDARD\\1,1\"/>"
    "<Item ID=\"2\" Name=\"序列\" Type=\"显示\" Desc=\"序列模式\" Funs=\"3,1\"/>"
    "<Item ID=\"3\" Name=\"四幅\" Type=\"布局\" Desc=\"四幅视图\" Funs=\"1,STANDARD\\2,2\"/>";

// Every test writes the files it needs, queues its answers and scripts, and then calls DoModal,
// which returns once a script or the dialog itself has ended it. A script runs while its dialog is
// open, so the checks inside it see live controls. Where the chooser opens the editor, the
// chooser's script is queued first and the editor's second: scripts are handed out in the order
// the dialogs open.
class FunDialogsTest : public sundrytest::SundryTest {
 protected:
  // The function list as the file now holds it.
  CFunCatalog ListFile() {
    // A fresh catalogue sees what is on disk, not what a chooser still holds in memory. The result
    // of Load is not checked here: after a failed load the catalogue stays empty, and the callers'
    // size assertions then fail.
    CFunCatalog file;
    file.Load(Path("VqFunList.xml").c_str());
    return file;
  }
  // Finds the row by the id text in column 0, so that a click does not depend on the row's
  // position. Returns -1 when no row has the id.
  static int RowOfId(CListCtrl& list, const char* id) {
    for (int row = 0; row < list.GetItemCount(); ++row)
      if (list.GetItemText(row, 0) == id) return row;
    return -1;
  }
};

}  // namespace

// The three cases are an id the list holds, no present function (0) with no title, and an id the
// list does not hold (99). The text of the present function is filled only for the first. An empty
// title leaves the caption "VQFUNLIST".
TEST_F(FunDialogsTest, TheChooserShowsThePresentFunctionAndTakesTheClickedOne) {
  WriteList(kList);
  struct {
    int current;
    const char* title;
    const char* caption;
    const char* currentText;
  } cases[] = {{12, "设置快捷键功能", "设置快捷键功能",
                "原功能ID[12]  名称[单幅]\r\n原功能描述:一幅视图\r\n原命令代码:1,STANDARD\\1,1"},
               {0, "", "VQFUNLIST", ""},
               {99, "自定义按钮功能", "自定义按钮功能", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.current);
    CFunChooserDlg chooser;
    chooser.m_nCurrentId = c.current;
    chooser.m_strTitle = c.title;
    ui::test::ScriptDialog([&](CDialog&) {
      EXPECT_EQ(TextOf(chooser), c.caption);
      EXPECT_EQ(std::string(chooser.m_strCurrentText), c.currentText);
      CString shown;
      chooser.GetDlgItemText(IDC_CHOOSER_CURRENT, shown);
      EXPECT_EQ(shown, chooser.m_strCurrentText);
      EXPECT_EQ(Column(chooser.m_list, 0), (std::vector<std::string>{"12", "7", "3"}));
      EXPECT_EQ(chooser.m_list.GetColumnWidth(3), 200);
      // Row 1 is id 7, the second item of the file. The click alone sets m_nChosenId and the
      // description below; OK only closes the dialog with them.
      ClickRow(chooser.m_list, 1);
      EXPECT_EQ(chooser.m_nChosenId, 7);
      chooser.GetDlgItemText(IDC_CHOOSER_CHOSEN, shown);
      EXPECT_EQ(shown, "选择功能ID[7]  名称[反相]\r\n选择功能描述:图像黑白反相\r\n选择命令代码:11,24");
      ClickButton(chooser, IDOK);
    });
    EXPECT_EQ(chooser.DoModal(), IDOK);
    // The chosen id is a member of the dialog object, not a control's text, so it can still be
    // read after the window is gone.
    EXPECT_EQ(chooser.m_nChosenId, 7);
  }
}

TEST_F(FunDialogsTest, OkWithoutAClickedFunctionAsksAgainAndCancelChoosesNothing) {
  WriteList(kList);
  CFunChooserDlg chooser;
  // The answer has to be queued before DoModal, because the first OK opens its message box from
  // inside the script.
  ui::test::AnswerMessageBox(IDOK);
  ui::test::ScriptDialog([&](CDialog&) {
    ClickButton(chooser, IDOK);
    // With no row clicked, OK reports the problem and leaves the dialog open, so the script can go
    // on with the same window.
    EXPECT_TRUE(::IsWindow(chooser.m_hWnd));
    ClickRow(chooser.m_list, 0);
    ClickButton(chooser, IDCANCEL);
  });
  EXPECT_EQ(chooser.DoModal(), IDCANCEL);
  const auto boxes = ui::test::ShownMessageBoxes();
  // One box for the whole run: the row click and Cancel after it bring up no second one.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "功能无效，请重新选择");
}

TEST_F(FunDialogsTest, TheTypeBoxListsTheTypesAndFiltersTheList) {
  WriteList(kList);
  CFunChooserDlg chooser;
  ui::test::ScriptDialog([&](CDialog&) {
    // The three entries are "全部" and the two types of the list, in the order the file first names
    // them; that makes entry 1 "布局".
    ASSERT_EQ(chooser.m_comboType.GetCount(), 3);
    EXPECT_EQ(chooser.m_comboType.GetCurSel(), 0);
    CString type;
    chooser.m_comboType.GetLBText(1, type);
    EXPECT_EQ(type, "布局");
    chooser.m_comboType.SetCurSel(1);
    // SetCurSel changes the selection without notifying the parent, so the test sends the
    // CBN_SELCHANGE that a person's choice would cause. Without it the list would not be filled
    // anew.
    chooser.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_TYPE, CBN_SELCHANGE),
                        (LPARAM)chooser.m_comboType.m_hWnd);
    EXPECT_EQ(Column(chooser.m_list, 0), (std::vector<std::string>{"12", "3"}));
    // Entry 0 stands for every type, so the row of id 7 comes back in its old place.
    chooser.m_comboType.SetCurSel(0);
    chooser.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHOOSER_TYPE, CBN_SELCHANGE),
                        (LPARAM)chooser.m_comboType.m_hWnd);
    EXPECT_EQ(Column(chooser.m_list, 0), (std::vector<std::string>{"12", "7", "3"}));
  });
  chooser.DoModal();
}

// "添加" on a first use: no list yet, the editor composes a function from the dictionary, and the
// file holds it as soon as the editor closes, whatever the chooser does afterwards.
TEST_F(FunDialogsTest, AddingAFunctionWritesTheListAtOnce) {
  // Only the dictionary is written. The missing list file gives an empty chooser, not an error.
  WriteDict(kDict);
  CFunChooserDlg chooser;
  ui::test::ScriptDialog([&](CDialog&) {
    EXPECT_EQ(chooser.m_list.GetItemCount(), 0);
    // This call returns after the editor has closed: the second script below runs inside it. The
    // next lines therefore already see the new row.
    ClickButton(chooser, IDC_CHOOSER_ADD);
    EXPECT_EQ(Column(chooser.m_list, 0), (std::vector<std::string>{"1"}));
    EXPECT_EQ(Column(chooser.m_list, 3), (std::vector<std::string>{"一幅视图+序列模式"}));
    ClickButton(chooser, IDCANCEL);
  });
  ui::test::ScriptDialog([&](CDialog& d) {
    // The chooser creates this editor itself, so the script reaches it through its argument. The
    // cast holds only while the editor is the second dialog to open.
    auto& editor = static_cast<CFunEditDlg&>(d);
    EXPECT_EQ(TextOf(editor), "新增");
    EXPECT_EQ(editor.m_list.GetColumnWidth(0), 0);
    EXPECT_EQ(editor.m_list.GetColumnWidth(1), 0);
    EXPECT_EQ(Column(editor.m_list, 3), (std::vector<std::string>{"一幅视图", "序列模式", "四幅视图"}));
    ClickRow(editor.m_list, 0);
    // The last argument clicks with Ctrl held, which adds row 1 to the selection instead of
    // replacing row 0.
    ClickRow(editor.m_list, 1, true);
    // Two entries: the name and the type are the person's.
    editor.SetDlgItemText(IDC_EDIT_NAME, "序列单幅");
    editor.SetDlgItemText(IDC_EDIT_TYPE, "布局");
    ClickButton(editor, IDOK);
  });
  EXPECT_EQ(chooser.DoModal(), IDCANCEL);
  CFunCatalog file = ListFile();
  ASSERT_EQ(file.m_arrItems.GetSize(), 1);
  const CFunItem& item = file.m_arrItems[0];
  EXPECT_EQ(item.m_strId, "1");
  EXPECT_EQ(item.m_strName, "序列单幅");
  EXPECT_EQ(item.m_strType, "布局");
  EXPECT_EQ(item.m_strDesc, "一幅视图+序列模式");
  // Commands are joined by ";" and descriptions by "+", both in row order: "1,STANDARD\1,1" and
  // "3,1" become "1,STANDARD\1,1;3,1".
  EXPECT_EQ(item.m_strFuns, "1,STANDARD\\1,1;3,1");
}

TEST_F(FunDialogsTest, ChangingAFunctionKeepsItsIdAndANewTypeJoinsTheTypes) {
  WriteList(kList);
  WriteDict(kDict);
  CFunChooserDlg chooser;
  ui::test::ScriptDialog([&](CDialog&) {
    ClickButton(chooser, IDC_CHOOSER_MODIFY);  // nothing selected: nothing happens
    // The click before opened no editor, so the editor's script is still waiting for the next one.
    ClickRow(chooser.m_list, RowOfId(chooser.m_list, "7"));
    ClickButton(chooser, IDC_CHOOSER_MODIFY);
    EXPECT_EQ(Column(chooser.m_list, 0), (std::vector<std::string>{"12", "7", "3"}));
    EXPECT_EQ(Column(chooser.m_list, 2), (std::vector<std::string>{"布局", "组合", "布局"}));
    // No row is clicked again after the change, yet OK is accepted and the chosen id is still 7.
    ClickButton(chooser, IDOK);
  });
  ui::test::ScriptDialog([&](CDialog& d) {
    auto& editor = static_cast<CFunEditDlg&>(d);
    EXPECT_EQ(TextOf(editor), "修改");
    CString text;
    editor.GetDlgItemText(IDC_EDIT_ID, text);
    EXPECT_EQ(text, "7");
    editor.GetDlgItemText(IDC_EDIT_NAME, text);
    EXPECT_EQ(text, "反相");
    editor.GetDlgItemText(IDC_EDIT_TYPE, text);
    EXPECT_EQ(text, "图像");
    editor.GetDlgItemText(IDC_EDIT_FUNS, text);
    EXPECT_EQ(text, "11,24");
    // Two entries: "全部" is not offered here, and the types of the list and the dictionary are not
    // merged, which would make three.
    EXPECT_EQ(editor.m_comboType.GetCount(), 2);
    // The type box takes typed text, so a type that is not among its entries can be given.
    editor.SetDlgItemText(IDC_EDIT_TYPE, "组合");
    ClickButton(editor, IDOK);
  });
  EXPECT_EQ(chooser.DoModal(), IDOK);
  EXPECT_EQ(chooser.m_nChosenId, 7);
  CFunCatalog file = ListFile();
  ASSERT_EQ(file.m_arrItems.GetSize(), 3);
  EXPECT_EQ(file.m_arrItems[1].m_strId, "7");
  EXPECT_EQ(file.m_arrItems[1].m_strType, "组合");
  // No dictionary row was clicked, so nothing was composed and the old command is kept.
  EXPECT_EQ(file.m_arrItems[1].m_strFuns, "11,24");
  // The types in memory only grow: "图像" stays although its one item has just become "组合", and the
  // new type goes to the end. 2 + 1 gives 3.
  EXPECT_EQ(chooser.m_catalog.m_arrTypes.GetSize(), 3);
  EXPECT_EQ(chooser.m_catalog.m_arrTypes[2], "组合");
}

TEST_F(FunDialogsTest, WithoutADictionaryTheEditorClosesAsCancelled) {
  WriteList(kList);
  const std::string before = suitetest::ReadFile(Path("VqFunList.xml"));
  CFunChooserDlg chooser;
  // No script is queued for the editor, since without a dictionary it ends by itself.
  ui::test::ScriptDialog([&](CDialog&) {
    ClickButton(chooser, IDC_CHOOSER_ADD);
    ClickRow(chooser.m_list, 0);
    ClickButton(chooser, IDC_CHOOSER_MODIFY);
    ClickButton(chooser, IDCANCEL);
  });
  chooser.DoModal();
  const auto shown = ui::test::ShownModalDialogs();
  // Two editors and the chooser. The editor comes first although the chooser opened before it, so
  // the record follows the order in which the dialogs close.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].templateId, (UINT)IDD_FUN_EDIT);
  EXPECT_EQ(shown[0].result, IDCANCEL);
  EXPECT_EQ(shown[1].result, IDCANCEL);
  EXPECT_EQ(suitetest::ReadFile(Path("VqFunList.xml")), before);
}

// A list that cannot be written: the user is told, and the chooser shows what the file holds.
TEST_F(FunDialogsTest, AChangeThatCannotBeSavedIsToldAndNotShown) {
  WriteDict(kDict);
  // A folder under the list's name makes both loading and saving fail, whatever rights the test
  // runs with, which a write-protected file would not do for root.
  ASSERT_EQ(mkdir(Path("VqFunList.xml").c_str(), 0700), 0);  // a folder where the list should be
  CFunChooserDlg chooser;
  ui::test::AnswerMessageBox(IDOK);
  ui::test::ScriptDialog([&](CDialog&) {
    ClickButton(chooser, IDC_CHOOSER_ADD);
    // The added function is taken back after the failed save, along with its id: the largest id is
    // 0 again, so the next new function would get 1, not 2.
    EXPECT_EQ(chooser.m_list.GetItemCount(), 0);
    EXPECT_EQ(chooser.m_catalog.m_arrItems.GetSize(), 0);
    EXPECT_EQ(chooser.m_catalog.m_nMaxId, 0);
    ClickButton(chooser, IDCANCEL);
  });
  ui::test::ScriptDialog([&](CDialog& d) {
    auto& editor = static_cast<CFunEditDlg&>(d);
    // Clicking a single entry also fills in the name and the type, which OK insists on.
    ClickRow(editor.m_list, 1);
    ClickButton(editor, IDOK);
  });
  chooser.DoModal();
  const auto boxes = ui::test::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(std::string(boxes[0].text).find("功能列表无法保存"), std::string::npos) << boxes[0].text;
}

// Composing from three entries of two types, selected in several ways. Each click composes anew:
// the first click, of one entry, names the function; the later ones with more entries leave the
// name and the type as they were.
TEST_F(FunDialogsTest, TheEditorTakesOneEntryPerType) {
  WriteDict(kDict);
  struct {
    const char* what;
    std::vector<int> clicks;  // rows clicked, the first alone, the others with Ctrl
    // The rows still selected after composing. Rows 0 and 2 are both "布局", so of {0, 1, 2} the
    // later one, row 2, loses its selection.
    std::vector<int> selected;
    const char* desc;
    const char* funs;
    // The name is taken from the entry's description, not from its own name: row 0 gives "一幅视图",
    // not "一幅".
    const char* name;
    const char* type;
  } cases[] = {
      {"all three", {0, 1, 2}, {0, 1}, "一幅视图+序列模式", "1,STANDARD\\1,1;3,1", "一幅视图", "布局"},
      {"one", {2}, {2}, "四幅视图", "1,STANDARD\\2,2", "四幅视图", "布局"},
      {"two of one type", {0, 2}, {0}, "一幅视图", "1,STANDARD\\1,1", "一幅视图", "布局"},
      {"two types", {1, 2}, {1, 2}, "序列模式+四幅视图", "3,1;1,STANDARD\\2,2", "序列模式", "显示"},
      {"three at once", {}, {0, 1}, "一幅视图+序列模式", "1,STANDARD\\1,1;3,1", "旧名", "旧类"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CFunEditDlg editor;
    editor.m_strName = "旧名";
    editor.m_strType = "旧类";
    ui::test::ScriptDialog([&](CDialog&) {
      for (size_t i = 0; i < c.clicks.size(); ++i) ClickRow(editor.m_list, c.clicks[i], i > 0);
      if (c.clicks.empty()) {
        // Selected by Shift and a click on the last: one composition over all three.
        ClickRow(editor.m_list, 0);
        // The click on row 0 has just replaced both texts. They are put back so that the Shift
        // click shows whether composing from several rows touches them.
        editor.SetDlgItemText(IDC_EDIT_NAME, "旧名");
        editor.SetDlgItemText(IDC_EDIT_TYPE, "旧类");
        // Moves the test clock on by a second, so the next click stands apart from the one before
        // and is not taken for a double click.
        base::TestClock::Advance(1000);
        ui::test::KeyDown(VK_SHIFT);
        CRect rc;
        // Code 0 asks for the bounds of the whole row. The click lands 10 pixels from its left
        // edge, at half height.
        editor.m_list.GetItemRect(2, &rc, 0);
        ui::test::Click(editor.m_list.m_hWnd, CPoint(rc.left + 10, rc.CenterPoint().y));
        ui::test::KeyUp(VK_SHIFT);
      }
      std::vector<int> selected;
      for (int row = editor.m_list.GetNextItem(-1, LVNI_SELECTED); row >= 0;
           row = editor.m_list.GetNextItem(row, LVNI_SELECTED))
        selected.push_back(row);
      EXPECT_EQ(selected, c.selected);
      CString text;
      editor.GetDlgItemText(IDC_EDIT_DESC, text);
      EXPECT_EQ(std::string(text), c.desc);
      editor.GetDlgItemText(IDC_EDIT_FUNS, text);
      EXPECT_EQ(std::string(text), c.funs);
      ClickButton(editor, IDOK);
    });
    ASSERT_EQ(editor.DoModal(), IDOK);
    EXPECT_EQ(std::string(editor.m_strDesc), c.desc);
    EXPECT_EQ(std::string(editor.m_strFuns), c.funs);
    EXPECT_EQ(std::string(editor.m_strName), c.name);
    EXPECT_EQ(std::string(editor.m_strType), c.type);
  }
}

TEST_F(FunDialogsTest, TheEditorNeedsANameAndAType) {
  // The dictionary is needed even though no entry is clicked: without one the editor would close
  // as cancelled.
  WriteDict(kDict);
  struct {
    const char* name;
    const char* type;
    // When both texts are empty, the name is asked for first, and only one box is shown.
    const char* told;
  } cases[] = {{"", "布局", "请输入名称"}, {"单幅", "", "请输入类型"}, {"", "", "请输入名称"}};
  for (const auto& c : cases) {
    // Clears the boxes recorded for the case before, so that each case counts exactly one.
    ui::test::ResetModal();
    CFunEditDlg editor;
    ui::test::AnswerMessageBox(IDOK);
    ui::test::ScriptDialog([&](CDialog&) {
      editor.SetDlgItemText(IDC_EDIT_NAME, c.name);
      editor.SetDlgItemText(IDC_EDIT_TYPE, c.type);
      ClickButton(editor, IDOK);
      EXPECT_TRUE(::IsWindow(editor.m_hWnd));
      // The second try runs in the same dialog and gives both texts, the type being one the
      // dictionary does not have.
      editor.SetDlgItemText(IDC_EDIT_NAME, "单幅");
      editor.SetDlgItemText(IDC_EDIT_TYPE, "新类型");
      ClickButton(editor, IDOK);
    });
    EXPECT_EQ(editor.DoModal(), IDOK) << c.told;
    const auto boxes = ui::test::ShownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u) << c.told;
    EXPECT_EQ(std::string(boxes[0].text), c.told);
    EXPECT_EQ(editor.m_strType, "新类型");
  }
}
