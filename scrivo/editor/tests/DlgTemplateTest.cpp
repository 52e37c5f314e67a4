// The template panel on the sample template database, headless: the lists and the tree it fills,
// owners, directories, searches (hostile words among them), tooltips, the messages it sends to a
// report page for each way of choosing, the insertions for page scripts and the history paste.
#include "EditorTestSupport.h"

#include <editor/DlgTemplate.h>
#include <editor/TemplateInsert.h>

#include <base/Clock.h>
#include <controls/Clipboard.h>
#include <controls/GlobalMemory.h>
#include <report/ReportCtrl.h>
#include <richtext/MyRichEditCtrl.h>

#include <testing/ReportItems.h>
#include <testing/TempFolder.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Names = std::vector<std::string>;

// A report page stand-in that keeps every 3024 it gets, with a copy of the row.
class Receiver : public CWnd {
 public:
  // Kept in order of arrival, the wParam mode first, so a test can check the sequence of messages
  // as well as their contents.
  std::vector<std::pair<int, stDBRow>> got;
  std::vector<int> Modes() const {
    std::vector<int> m;
    for (const auto& g : got) m.push_back(g.first);
    return m;
  }

 protected:
  // The row is copied while the message is being handled, so the tests can read it later whatever
  // the sender does with its own. Other messages go to CWnd, which keeps this an ordinary child
  // window.
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_INSERT_TEMPLATE) {
      got.emplace_back((int)wParam, *reinterpret_cast<const stDBRow*>(lParam));
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// Every test works on its own copy of the sample database in a temporary folder, with the program
// settings and hooks in place before the panel exists. SetUp does not open the panel, so a test
// can change a setting first and then call Open.
class DlgTemplateTest : public editortest::EditorTest {
 protected:
  // The base class goes first because the receiver is created as a child of m_host. The hooks
  // capture this, so they record into the fixture of the running test.
  void SetUp() override {
    EditorTest::SetUp();
    fs::copy_file(SAMPLE_TEMPLATE_DB, m_db);
    CReportProgram& p = GetReportProgram();
    p.strTemplateDB = m_db.c_str();
    // The ownership checks depend on this user: "li" does not see the private templates of
    // "zhang".
    p.strUserID = "li";
    p.cmdInfo.strExamClass = "超声";
    p.cmdInfo.strExamSubClass = "常规超声";
    p.writeLog = [this](LPCTSTR line) { m_log.push_back(line); };
    // The window handle is tested at each call, so a test that destroys the receiver gets the case
    // of no open report page without changing the hook.
    p.currentReportPage = [this](CWnd*) -> CWnd* { return m_receiver.m_hWnd ? &m_receiver : nullptr; };
    // The form is only recorded and an empty string returned. A test plays the part of the form by
    // calling InsertParaDescImpr afterwards.
    p.showHtmlTemplate = [this](CWnd*, const CString& a, const CString& b, const CString& c,
                                const CString& xml) {
      m_forms.push_back({a, b, c, xml});
      return CString();
    };
    ASSERT_TRUE(m_receiver.Create(nullptr, "page", WS_CHILD, CRect(0, 0, 10, 10), &m_host, 4000));
  }
  // The panel goes before the base class cleans up, since it is a child of m_host. The check
  // covers tests that never open it or have already destroyed it.
  void TearDown() override {
    if (m_dlg.m_hWnd) m_dlg.DestroyWindow();
    EditorTest::TearDown();
  }
  // The fixed size is what LayoutFollowsTheSize calculates with, and the panel has to be visible
  // for simulated clicks and focus to reach its controls.
  void Open() {
    ASSERT_TRUE(m_dlg.Create(&m_host));
    m_dlg.MoveWindow(0, 0, 420, 640);
    m_dlg.ShowWindow(SW_SHOW);
  }
  // Reads one level only, in display order. TVI_ROOT is a pseudo handle and no real item, so the
  // top level starts from GetRootItem instead of GetChildItem.
  Names Labels(HTREEITEM parent = TVI_ROOT) {
    CDragTreeCtrl& tree = m_dlg.GetTree();
    Names out;
    HTREEITEM item = parent == TVI_ROOT ? tree.GetRootItem() : tree.GetChildItem(parent);
    for (; item; item = tree.GetNextSiblingItem(item)) out.push_back(tree.GetItemText(item).GetString());
    return out;
  }
  // Returns the first sibling with this label on one level. If there is none the test is marked as
  // failed but goes on, and the caller gets null.
  HTREEITEM Item(const char* label, HTREEITEM parent = TVI_ROOT) {
    CDragTreeCtrl& tree = m_dlg.GetTree();
    HTREEITEM item = parent == TVI_ROOT ? tree.GetRootItem() : tree.GetChildItem(parent);
    for (; item; item = tree.GetNextSiblingItem(item))
      if (tree.GetItemText(item) == label) return item;
    ADD_FAILURE() << "no item " << label;
    return nullptr;
  }
  static Names ListOf(CComboBox& list) {
    Names out;
    for (int i = 0; i < list.GetCount(); i++) {
      CString t;
      list.GetLBText(i, t);
      out.push_back(t.GetString());
    }
    return out;
  }
  // Messages are pumped before the key press so that the focus change is complete and Return
  // reaches the search box, and again afterwards so that the results are in the tree on return.
  void Search(const char* key) {
    m_dlg.GetSearchBox().SetWindowText(key);
    m_dlg.GetSearchBox().SetFocus();
    ui::test::PumpMessages();
    ui::test::KeyPress(VK_RETURN);
    ui::test::PumpMessages();
  }
  void ClickLabel(HTREEITEM item, bool twice = false) {
    CRect rc;
    // TRUE asks for the rectangle of the text alone, so the click lands on the label and not on
    // the expand button. The call fails for an item inside a collapsed parent, so expand that
    // first.
    ASSERT_TRUE(m_dlg.GetTree().GetItemRect(item, &rc, TRUE));
    if (twice)
      ui::test::DoubleClick(m_dlg.GetTree().m_hWnd, rc.CenterPoint());
    else
      ui::test::Click(m_dlg.GetTree().m_hWnd, rc.CenterPoint());
    ui::test::PumpMessages();
  }
  // Finds the value by column name through the panel's own columns, so the tests do not depend on
  // the column order. "(none)" tells an unknown column from an empty value.
  CString Value(const stDBRow& row, const char* column) {
    const int n = m_dlg.m_arrColumns.FindColumn(column);
    return n >= 0 ? row.szValue[n] : CString("(none)");
  }

  struct Form {
    CString para, desc, impr, xml;
  };
  // Declared first because m_db is built from it. Members are destroyed in reverse order, so the
  // folder outlives the panel and the receiver.
  suitetest::TempFolder m_temp{"editor-templates"};
  std::string m_db = m_temp / "LemLib.Dll";
  std::vector<CString> m_log;
  std::vector<Form> m_forms;
  Receiver m_receiver;
  CDlgTemplate m_dlg;
};

TEST_F(DlgTemplateTest, OpensWithTheClassesTheSubclassesAndTheTopLevelTemplates) {
  Open();
  Names classes = ListOf(m_dlg.GetClassList());
  // Sorted here because the order of the classes is not what is tested. The comparison is by
  // bytes, which puts "CT" before the Chinese names.
  std::sort(classes.begin(), classes.end());
  EXPECT_EQ(classes, (Names{"CT", "超声", "放射"}));  // GBK byte order
  CString cls;
  m_dlg.GetClassList().GetLBText(m_dlg.GetClassList().GetCurSel(), cls);
  EXPECT_STREQ(cls, "超声");
  Names subs = ListOf(m_dlg.GetSubClassList());
  std::sort(subs.begin(), subs.end());
  EXPECT_EQ(subs, (Names{"常规超声", "心脏超声"}));
  EXPECT_STREQ(m_dlg.m_strExamSubClass, "常规超声");
  EXPECT_GE(m_dlg.m_nSubClassIndex, 0);
  EXPECT_EQ(m_dlg.GetPublicCheck().GetCheck(), BST_CHECKED);
  // This order is fixed and compared unsorted: other tests choose a mode by its index, 0 for 添加, 1
  // for 覆盖 and 2 for 编辑.
  EXPECT_EQ(ListOf(m_dlg.GetInsertModeList()), (Names{"添加", "覆盖", "编辑"}));
  EXPECT_EQ(m_dlg.GetInsertModeList().GetCurSel(), 0);

  // Top level only, the user's and the public ones ("01" is not public at the top), by name:
  // ASCII first, then Chinese in pinyin order.
  EXPECT_EQ(Labels(), (Names{"B_超测量", "O'Brien征", "胆囊正常", "肝脏", "颈动脉50%狭窄", "肾脏"}));
  // Kind colours: directory green, package black, description blue.
  CDragTreeCtrl& tree = m_dlg.GetTree();
  EXPECT_EQ(tree.GetItemData(Item("肝脏")), RGB(0, 200, 0));
  EXPECT_EQ(tree.GetItemData(Item("胆囊正常")), RGB(0, 0, 0));
  EXPECT_EQ(tree.GetItemData(Item("B_超测量")), RGB(0, 0, 200));
  EXPECT_EQ(tree.GetItemHeight(), 24);
  // One row for each of the six labels above: the children of the directories are not loaded yet.
  EXPECT_EQ(m_dlg.m_arrRows.size(), 6u);
  EXPECT_TRUE(m_log.size() >= 2 && m_log.front() == "CDlgTemplate::OnInitDialog() Begin");
}

TEST_F(DlgTemplateTest, DirectoriesLoadTheirChildrenOnceWithTheirOwnOwnerRule) {
  Open();
  CDragTreeCtrl& tree = m_dlg.GetTree();
  HTREEITEM liver = Item("肝脏");
  // Selecting the directory is what loads its children; nothing has to be expanded.
  tree.SelectItem(liver);
  // An owner beginning with "0" is public among children; zhang's own is not li's.
  EXPECT_EQ(Labels(liver), (Names{"肝囊肿", "肝血管瘤", "脂肪肝"}));
  // Leaves the directory and comes back. A second load would append the same three children and
  // give six labels.
  tree.SelectItem(Item("肾脏"));
  tree.SelectItem(liver);
  EXPECT_EQ(Labels(liver), (Names{"肝囊肿", "肝血管瘤", "脂肪肝"}));
  // Selecting a template that is no directory adds nothing.
  tree.SelectItem(Item("胆囊正常"));
  EXPECT_TRUE(Labels(Item("胆囊正常")).empty());

  // Unchecked "公共": only what the user owns, here nothing; zhang sees his own.
  GetReportProgram().strUserID = "zhang";
  // The user was changed after Open, so the new name takes effect with the reload that this click
  // causes. The point (3, 3) lies just inside the check box.
  ui::test::Click(m_dlg.GetPublicCheck().m_hWnd, CPoint(3, 3));
  ui::test::PumpMessages();
  EXPECT_EQ(m_dlg.GetPublicCheck().GetCheck(), BST_UNCHECKED);
  EXPECT_EQ(Labels(), (Names{"甲状腺结节"}));
  ui::test::Click(m_dlg.GetPublicCheck().m_hWnd, CPoint(3, 3));
  ui::test::PumpMessages();
  // The six labels that li saw, plus zhang's own 甲状腺结节 in its pinyin place between 肝脏 and
  // 颈动脉50%狭窄.
  EXPECT_EQ(Labels(),
            (Names{"B_超测量", "O'Brien征", "胆囊正常", "肝脏", "甲状腺结节", "颈动脉50%狭窄", "肾脏"}));
  // The item is looked up again because the tree has been refilled since, which makes the handle
  // in liver stale.
  tree.SelectItem(Item("肝脏"));
  EXPECT_EQ(Labels(Item("肝脏")), (Names{"肝囊肿", "肝血管瘤", "肝硬化", "脂肪肝"}));
}

TEST_F(DlgTemplateTest, SearchFindsLiteralWordsAndEnterOnAnEmptyBoxGoesBack) {
  base::ScopedTestClock clock;  // the search box's select-all timer runs when the test says
  Open();
  // The handle is remembered instead of the labels, because a reload of the same subclass would
  // show the same labels again.
  const HTREEITEM first = m_dlg.GetTree().GetRootItem();
  // Nothing searched yet: an empty box does nothing.
  Search("");
  EXPECT_EQ(m_dlg.GetTree().GetRootItem(), first);

  // Percent sign and underscore are wildcards in SQL LIKE and would match far more than one
  // template if passed on as they are. The keys with quotes and comment signs must act as plain
  // text too, so they find nothing.
  const struct {
    const char* key;
    Names found;
  } searches[] = {
      {"肝", {"肝脏"}},  // children are not searched
      {"%", {"颈动脉50%狭窄"}},
      {"_", {"B_超测量"}},
      {"'", {"O'Brien征"}},
      {"胆囊未见", {"胆囊正常"}},  // the impression
      {"室壁", {"心脏正常"}},      // every subclass of the class
      {"' or '1'='1", {}},
      {"%' or 1=1 --", {}},
      {"\"; drop table exam_report_pattern; --", {}},
      {"[肝]", {}},
  };
  for (const auto& s : searches) {
    Search(s.key);
    EXPECT_EQ(Labels(), s.found) << s.key;
    // A search covers the whole class, so no single subclass is current any more and the index
    // becomes -1.
    EXPECT_EQ(m_dlg.m_nSubClassIndex, -1) << s.key;
    int start = -1, end = -1;
    m_dlg.GetSearchBox().GetSel(start, end);
    // The cursor stands behind the key. The test clock has not moved, so the timer that selects
    // the whole text has not run; otherwise start would be 0.
    EXPECT_EQ(start, (int)strlen(s.key)) << s.key;
  }
  // 10 ms after the box takes the focus its whole text is selected.
  m_dlg.GetTree().SetFocus();
  Search("肝脏");
  // Moves the clock past the 10 ms delay; the pump after it lets the timer do its work.
  base::TestClock::Advance(20);
  ui::test::PumpMessages();
  int start = -1, end = -1;
  m_dlg.GetSearchBox().GetSel(start, end);
  EXPECT_EQ(start, 0);
  // Positions count bytes: two Chinese characters of two GBK bytes each make 4.
  EXPECT_EQ(end, 4);
  // The database is as it was.
  Search("");
  // After a search, an empty key restores the list of the subclass, unlike the empty key at the
  // start of this test. The full list also shows that the "drop table" key changed nothing.
  EXPECT_EQ(Labels(), (Names{"B_超测量", "O'Brien征", "胆囊正常", "肝脏", "颈动脉50%狭窄", "肾脏"}));
  EXPECT_GE(m_dlg.m_nSubClassIndex, 0);
}

TEST_F(DlgTemplateTest, SearchByExaminationItemsListsATemplateOncePerItem) {
  Open();
  // The third argument 1 makes the key a list of examination items separated by semicolons. 心脏正常
  // belongs to both items, so it is listed twice; the next list finds a different template for
  // each item.
  EXPECT_TRUE(m_dlg.InitTemplate(-1, "心脏;心脏彩超", 1));
  EXPECT_EQ(Labels(), (Names{"心脏正常", "心脏正常"}));
  CString box;
  m_dlg.GetSearchBox().GetWindowText(box);
  // The item list is also written to the search box, unsplit.
  EXPECT_STREQ(box, "心脏;心脏彩超");
  EXPECT_TRUE(m_dlg.InitTemplate(-1, "胆囊;肝脏", 1));
  EXPECT_EQ(Labels(), (Names{"胆囊正常", "肝脏"}));
  // A search without hits returns false and still clears the previous results from the tree.
  EXPECT_FALSE(m_dlg.InitTemplate(-1, "' or 1=1", 1));
  EXPECT_TRUE(Labels().empty());
  // A directory found by a search looks for its children in the current subclass.
  EXPECT_TRUE(m_dlg.InitTemplate(-1, "肝脏", 1));
  m_dlg.GetTree().SelectItem(Item("肝脏"));
  EXPECT_EQ(Labels(Item("肝脏")).size(), 3u);
}

TEST_F(DlgTemplateTest, ClassesAndSubclassesByName) {
  GetReportProgram().nSimilarExamSubClass = 1;
  Open();
  m_dlg.SetExamClass("CT", TRUE);
  EXPECT_STREQ(m_dlg.m_strExamClass, "CT");
  Names subs = ListOf(m_dlg.GetSubClassList());
  std::sort(subs.begin(), subs.end());
  EXPECT_EQ(subs, (Names{"头部CT", "胸部CT"}));
  // "胸" is the beginning of 胸部CT, so that subclass is chosen and loaded although the name is not
  // complete.
  m_dlg.SelectSubClass("胸", TRUE);
  EXPECT_EQ(Labels(), (Names{"肺结节"}));
  // Both subclasses contain "部CT" and neither begins with it; the tree then shows the templates of
  // 头部CT.
  m_dlg.SelectSubClass("部CT", TRUE);  // not a prefix: the first similar one
  EXPECT_EQ(Labels(), (Names{"脑梗死", "头颅平扫正常"}));
  // FALSE moves the selection only: the list says 胸部CT while the tree still shows the templates of
  // the head.
  m_dlg.SetExamSubClass("胸部CT", FALSE);
  EXPECT_EQ(ListOf(m_dlg.GetSubClassList())[(size_t)m_dlg.GetSubClassList().GetCurSel()], "胸部CT");
  EXPECT_EQ(Labels(), (Names{"脑梗死", "头颅平扫正常"}));  // no reload

  // A class the database lacks is added to the list.
  m_dlg.SetExamClass("内镜", FALSE);
  EXPECT_EQ(ListOf(m_dlg.GetClassList()).back(), "内镜");
  // Set before the unknown subclass is selected. "腹部" is not similar to 头部CT or 胸部CT either, so
  // the similarity rule cannot catch it and it is appended.
  GetReportProgram().nAddNewExamSubClass = 1;
  m_dlg.SetExamClass("CT", TRUE);
  m_dlg.SelectSubClass("腹部", FALSE);
  EXPECT_EQ(ListOf(m_dlg.GetSubClassList()).back(), "腹部");
}

TEST_F(DlgTemplateTest, TooltipsDescribeTheTemplate) {
  Open();
  CString tip;
  // The message carries the tree item in wParam and a CString to fill in lParam; the result is the
  // length of the text.
  const LRESULT length = m_dlg.SendMessage(WM_TEMPLATE_TIP, (WPARAM)Item("胆囊正常"), (LPARAM)&tip);
  EXPECT_EQ(length, tip.GetLength());
  EXPECT_STREQ(
      tip,
      "【模板名称】胆囊正常\r\n【模板类型】套餐模板－【双击加入到报告对应项目】\r\n【输入码】DNZC\r\n"
      "【描述】胆囊大小形态正常，壁光滑，腔内未见异常回声。\r\n【诊断】胆囊未见异常\r\n");
  // The setting is read when the tip is requested, so the open panel follows it: the description
  // template below now speaks of a single click, where the package above asked for a double one.
  GetReportProgram().nEventAddtoReport = 1;
  m_dlg.SendMessage(WM_TEMPLATE_TIP, (WPARAM)Item("肝脏"), (LPARAM)&tip);
  EXPECT_STREQ(tip, "【模板名称】肝脏\r\n【模板类型】模板目录－【单击查看/隐藏子项目】\r\n【输入码】GZ\r\n");
  m_dlg.SendMessage(WM_TEMPLATE_TIP, (WPARAM)Item("B_超测量"), (LPARAM)&tip);
  EXPECT_STREQ(
      tip,
      "【模板名称】B_超测量\r\n【模板类型】描述模板－【单击加入到光标所在位置】\r\n【输入码】B_CCL\r\n"
      "【描述】测量值见下表。\r\n");
  // A null item gives length 0 and also empties the string, so the tip of the previous item does
  // not remain.
  EXPECT_EQ(m_dlg.SendMessage(WM_TEMPLATE_TIP, 0, (LPARAM)&tip), 0);
  EXPECT_STREQ(tip, "");

  // The text comes from the T attribute, of the root or of an element inside it. XML without a T
  // and text that is not XML come back unchanged.
  const struct {
    const char* text;
    const char* plain;
  } plains[] = {{"<TEXT T=\"所见\"/>", "所见"}, {"<R><TEXT T=\"子\"/></R>", "子"},
                {"<R T=\"根\"/>", "根"},        {"<R/>", "<R/>"},
                {"纯文本", "纯文本"},           {"", ""}};
  for (const auto& p : plains) EXPECT_STREQ(CDlgTemplate::GetPlainText(p.text), p.plain) << p.text;
}

TEST_F(DlgTemplateTest, ChoosingSendsTheColumnsThenTheRowInTheInsertionMode) {
  Open();
  // A click announces, a double click inserts (EventAddtoReport 0): a package template is added
  // in mode 添加.
  ClickLabel(Item("胆囊正常"), true);
  // The first click sends the columns (0) and the announcement (4), the double click the columns
  // again (0) and the package to be added (2).
  ASSERT_EQ(m_receiver.Modes(), (std::vector<int>{0, 4, 0, 2}));
  EXPECT_EQ(m_receiver.got[0].second.nCount, m_dlg.m_arrColumns.nCount);
  // The row sent with mode 0 holds the column names as its values, so the receiver can find a
  // field of the next row by name.
  EXPECT_STREQ(m_receiver.got[0].second.szValue[m_dlg.m_arrColumns.FindColumn("desc_name")], "desc_name");
  EXPECT_STREQ(Value(m_receiver.got[3].second, "desc_name"), "胆囊正常");
  m_receiver.got.clear();

  // 覆盖 and 编辑 replace a package that is not structured; the mode is remembered.
  for (int mode : {1, 2}) {
    // SetCurSel sends no selection notice, so the panel has to read the mode from the list when a
    // template is chosen, and stores it in nInsertMode then.
    m_dlg.GetInsertModeList().SetCurSel(mode);
    ClickLabel(Item("胆囊正常"), true);
    EXPECT_EQ(m_receiver.Modes().back(), kInsertReplace) << mode;
    EXPECT_EQ(GetReportProgram().nInsertMode, mode);
    m_receiver.got.clear();
  }
  // A description template goes in at the cursor; a directory sends nothing; Space inserts.
  m_dlg.GetInsertModeList().SetCurSel(0);
  ClickLabel(Item("颈动脉50%狭窄"), true);
  EXPECT_EQ(m_receiver.Modes(), (std::vector<int>{0, 4, 0, 1}));
  m_receiver.got.clear();
  ClickLabel(Item("肝脏"), true);
  EXPECT_EQ(m_receiver.Modes(), (std::vector<int>{0, 4}));
  m_receiver.got.clear();
  // Selecting from code announces nothing: the list below holds only the two messages caused by
  // Space.
  m_dlg.GetTree().SelectItem(Item("胆囊正常"));
  m_dlg.GetTree().SetFocus();
  ui::test::KeyPress(VK_SPACE);
  ui::test::PumpMessages();
  EXPECT_EQ(m_receiver.Modes(), (std::vector<int>{0, 2}));
  m_receiver.got.clear();

  // With EventAddtoReport 1 one click inserts and a double click adds nothing more.
  GetReportProgram().nEventAddtoReport = 1;
  ClickLabel(Item("胆囊正常"));
  // The single click now inserts at once, and no announcement with mode 4 comes before it.
  EXPECT_EQ(m_receiver.Modes(), (std::vector<int>{0, 2}));
  m_receiver.got.clear();
  ClickLabel(Item("B_超测量"), true);
  EXPECT_EQ(m_receiver.Modes(), (std::vector<int>{0, 1}));  // the first click's insertion only

  // Without a report page nothing is sent.
  m_receiver.got.clear();
  // Clears the receiver's m_hWnd, which makes the currentReportPage hook return null from here on.
  m_receiver.DestroyWindow();
  ClickLabel(Item("胆囊正常"));
  EXPECT_TRUE(m_receiver.got.empty());
}

TEST_F(DlgTemplateTest, StructuredTemplatesOpenAsFormsAndComeBackFromThePage) {
  // Set before Open because 甲状腺结节 belongs to zhang and would not be listed for li.
  GetReportProgram().strUserID = "zhang";
  Open();
  m_dlg.GetInsertModeList().SetCurSel(2);  // 编辑
  ClickLabel(Item("甲状腺结节"), true);
  ASSERT_EQ(m_forms.size(), 1u);
  EXPECT_STREQ(m_forms[0].desc, "甲状腺内见低回声结节，边界清。");
  EXPECT_STREQ(m_forms[0].impr, "甲状腺结节");
  EXPECT_EQ(m_receiver.Modes(), (std::vector<int>{0, 4}));  // the first click's announcement only

  // The form hands the row back with its texts: a structured package is always added.
  m_receiver.got.clear();
  // With a null page the message goes to the current report page from the hook. The XML goes back
  // just as the form received it, and the mode is 2 although 编辑 is still selected.
  EXPECT_TRUE(m_dlg.InsertParaDescImpr("参数", "改过的所见", "改过的诊断", m_forms[0].xml, nullptr));
  ASSERT_EQ(m_receiver.Modes(), (std::vector<int>{0, 2}));
  const stDBRow& row = m_receiver.got[1].second;
  EXPECT_STREQ(Value(row, "description"), "改过的所见");
  EXPECT_STREQ(Value(row, "impression"), "改过的诊断");
  EXPECT_STREQ(Value(row, "exam_para"), "参数");
  // The form supplied the three texts above; this field and limits keep the values of the
  // template.
  EXPECT_STREQ(Value(row, "desc_item"), "D01");
  EXPECT_STREQ(Value(row, "limits"), "结构化");
  // The template chosen earlier is not enough: unless the XML leads back to a row, the call
  // returns false.
  EXPECT_FALSE(m_dlg.InsertDescImpr("x", "y", "<R/>", nullptr));
  EXPECT_FALSE(m_dlg.InsertDescImpr("x", "y", "no xml", nullptr));
}

TEST_F(DlgTemplateTest, ScriptInsertionsWithoutColumnsUseTheFourDefaultNames) {
  // Never created, so it has no window and has loaded no columns. The receiver is therefore passed
  // in explicitly.
  CDlgTemplate bare;
  m_receiver.got.clear();
  EXPECT_TRUE(bare.InsertDescImpr("所见", "诊断", "", &m_receiver));
  ASSERT_EQ(m_receiver.Modes(), (std::vector<int>{0, 2}));
  const stDBRow& names = m_receiver.got[0].second;
  ASSERT_EQ(names.nCount, 4);
  EXPECT_STREQ(names.szValue[0], "exam_para");
  EXPECT_STREQ(names.szValue[3], "is_abnormal");
  const stDBRow& row = m_receiver.got[1].second;
  // InsertDescImpr has no argument for exam_para, so that field is sent empty, while is_abnormal
  // is filled with "1".
  EXPECT_STREQ(row.szValue[0], "");
  EXPECT_STREQ(row.szValue[1], "所见");
  EXPECT_STREQ(row.szValue[2], "诊断");
  EXPECT_STREQ(row.szValue[3], "1");
}

TEST_F(DlgTemplateTest, TemplatesByTheirKeysForPageScripts) {
  Open();
  EXPECT_EQ(m_dlg.AddDBTemplate("超声", "常规超声", "A0104", &m_receiver), 1);  // whoever owns it
  ASSERT_EQ(m_receiver.Modes(), (std::vector<int>{0, 2}));
  EXPECT_STREQ(Value(m_receiver.got[1].second, "desc_name"), "肝硬化");
  // The result is 1 for an inserted template and 0 when the keys match none. A failed query gives
  // -1, as the test on the incomplete databases shows.
  EXPECT_EQ(m_dlg.AddDBTemplate("超声", "常规超声", "nothing", &m_receiver), 0);
  EXPECT_EQ(m_dlg.AddDBTemplate("超声' or '1'='1", "常规超声", "A0104", &m_receiver), 0);
  // Still the two messages of the first call, so the lookups without a match sent nothing to the
  // page.
  EXPECT_EQ(m_receiver.got.size(), 2u);
}

// Clipboard data must lie in movable global memory, and CF_TEXT must end with a zero byte, hence
// size + 1: "not xml" takes 8 bytes. The block is not freed here because the system owns it once
// SetClipboardData succeeds.
HGLOBAL Block(const std::string& bytes) {
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes.size() + 1);
  memcpy(GlobalLock(mem), bytes.c_str(), bytes.size() + 1);
  GlobalUnlock(mem);
  return mem;
}

TEST_F(DlgTemplateTest, HistoryPasteTakesTheReportOnTheClipboard) {
  Open();
  auto put = [this](const std::string& text) {
    ASSERT_TRUE(OpenClipboard(m_host.m_hWnd));
    // Emptying comes after opening, since it makes the host window the clipboard owner and removes
    // the text of the previous step.
    EmptyClipboard();
    SetClipboardData(CF_TEXT, Block(text));
    CloseClipboard();
  };
  const CString current = "李四";
  put("not xml");
  EXPECT_FALSE(m_dlg.PasteHistory(&m_receiver, &current));
  // The names are in mixed case, EXAM_REPORT and Description among them, and are still recognised
  // below.
  put("<exam><exam_master name=\"张三\"/><EXAM_REPORT Description=\"旧所见\" impression=\"旧诊断\"/></exam>");
  // The answer has to be set before the call, because PasteHistory waits for the message box. With
  // IDNO nothing reaches the page.
  ui::test::AnswerMessageBox(IDNO);
  EXPECT_FALSE(m_dlg.PasteHistory(&m_receiver, &current));
  EXPECT_STREQ(ui::test::ShownMessageBoxes().back().text,
               "历史报告姓名为【张三】与当前报告【李四】不一致，是否继续粘贴?");
  EXPECT_TRUE(m_receiver.got.empty());
  ui::test::AnswerMessageBox(IDYES);
  EXPECT_TRUE(m_dlg.PasteHistory(&m_receiver, &current));
  ASSERT_EQ(m_receiver.Modes(), (std::vector<int>{0, 2}));
  EXPECT_STREQ(Value(m_receiver.got[1].second, "description"), "旧所见");
  EXPECT_STREQ(Value(m_receiver.got[1].second, "impression"), "旧诊断");
  EXPECT_STREQ(Value(m_receiver.got[1].second, "is_abnormal"), "1");
  // Without a name the name is not checked.
  const size_t asked = ui::test::ShownMessageBoxes().size();
  EXPECT_TRUE(m_dlg.PasteHistory(&m_receiver, nullptr));
  EXPECT_EQ(ui::test::ShownMessageBoxes().size(), asked);
  put("<exam><exam_report other=\"x\"/></exam>");
  // A report element with neither a description nor an impression has nothing to paste and is
  // refused.
  EXPECT_FALSE(m_dlg.PasteHistory(&m_receiver, nullptr));
}

TEST_F(DlgTemplateTest, LayoutFollowsTheSize) {
  Open();
  const CRect tree = editortest::ChildRect(m_dlg.GetTree());
  // Follows from the size set in Open with a margin of 10: right 420 - 10 = 410, bottom 640 - 10 =
  // 630. The search box ends at 91, which leaves a gap of 4 above the tree.
  EXPECT_EQ(tree, CRect(10, 95, 410, 630));
  EXPECT_EQ(editortest::ChildRect(m_dlg.GetSearchBox()), CRect(10, 66, 410, 91));
  const CRect check = editortest::ChildRect(m_dlg.GetPublicCheck());
  EXPECT_EQ(check.right, 410);
  EXPECT_EQ(check.Width(), 50);
  // The check box keeps its width of 50 at the right edge, so it starts at 360 and the class list
  // ends at 355. The row below follows the same rule.
  EXPECT_EQ(editortest::ChildRect(m_dlg.GetClassList()).right, check.left - 5);
  const CRect mode = editortest::ChildRect(m_dlg.GetInsertModeList());
  EXPECT_EQ(mode.right, 410);
  EXPECT_EQ(editortest::ChildRect(m_dlg.GetSubClassList()).right, mode.left - 5);
}

TEST_F(DlgTemplateTest, AMissingDatabaseLeavesThePanelEmpty) {
  GetReportProgram().strTemplateDB = (m_temp / "none.Dll").c_str();
  Open();
  EXPECT_EQ(m_dlg.GetClassList().GetCount(), 0);
  EXPECT_EQ(m_dlg.GetTree().GetCount(), 0u);
  bool logged = false;
  // Only the beginning is compared, because the rest of the line varies with the file.
  for (const CString& line : m_log) logged |= line.Find("读取模板文件失败!Name[") == 0;
  EXPECT_TRUE(logged);
  EXPECT_FALSE(m_dlg.InitTemplate(0, "", 0));
}

TEST_F(DlgTemplateTest, AnUnreachableWebServiceIsReported) {
  // A loopback port nobody listens on.
  GetReportProgram().strWebDB = "http://127.0.0.1:9/VqWebDB.asp";
  const size_t before = ui::test::ShownMessageBoxes().size();
  Open();
  std::vector<ui::test::ShownMessageBox> shown = ui::test::ShownMessageBoxes();
  // Must stop the test on failure, because back() on an empty vector is undefined.
  ASSERT_EQ(shown.size(), before + 1);
  EXPECT_STREQ(shown.back().text, "OpenWebDB读取模板文件失败!http://127.0.0.1:9/VqWebDB.asp");
  EXPECT_EQ(m_dlg.GetTree().GetCount(), 0u);
  EXPECT_FALSE(m_dlg.InitTemplate(-1, "", 0));  // a later load tries again, quietly
  EXPECT_EQ(ui::test::ShownMessageBoxes().size(), before + 1);
}

TEST_F(DlgTemplateTest, DatabasesWithoutTheTableOrTheNameColumnLoadNothing) {
  // Small databases of their own, written by Python's sqlite3 as the sample is (ASCII texts: the
  // script is written in the tests' GBK).
  const std::string noTable = m_temp / "NoTable.Dll", noName = m_temp / "NoName.Dll";
  const std::string script =
      "import sqlite3,sys\n"
      "sqlite3.connect(sys.argv[1]).execute('create table other (a text)')\n"
      "c=sqlite3.connect(sys.argv[2])\n"
      "c.execute('create table exam_report_pattern (exam_class text, exam_sub_class text, "
      "desc_item text, item_index text, owner text)')\n"
      "c.execute(\"insert into exam_report_pattern values ('US','R','A','A','0')\")\n"
      "c.commit()\n";
  const std::string py = m_temp.Write("make.py", script);
  // Needs python3 on the search path. A nonzero exit code ends the test here, before a panel is
  // opened on files that may not exist.
  ASSERT_EQ(std::system(("python3 " + py + " " + noTable + " " + noName).c_str()), 0);

  GetReportProgram().strTemplateDB = noTable.c_str();
  ui::test::AnswerMessageBox(IDOK);
  Open();
  EXPECT_EQ(m_dlg.GetClassList().GetCount(), 0);
  EXPECT_EQ(m_dlg.GetTree().GetCount(), 0u);
  bool logged = false;
  for (const CString& line : m_log) logged |= line.Find("CDlgTemplate::InitTemplate::RunSQL Err:") == 0;
  EXPECT_TRUE(logged);
  m_dlg.DestroyWindow();

  GetReportProgram().strTemplateDB = noName.c_str();
  CDlgTemplate other;
  ASSERT_TRUE(other.Create(&m_host));
  // The class list needs only the exam_class column, so "US" is there, while the tree cannot be
  // filled without the names.
  EXPECT_EQ(other.GetClassList().GetCount(), 1);
  EXPECT_EQ(other.GetTree().GetCount(), 0u);
  EXPECT_FALSE(other.InitTemplate(0, "", 0));
  EXPECT_EQ(other.AddDBTemplate("US", "R", "A", &m_receiver), -1);
  EXPECT_TRUE(m_receiver.got.empty());
}

TEST_F(DlgTemplateTest, AReportPageTakesAChosenTemplate) {
  GetReportProgram().arrReportModes.resize(1);
  CDlgReport page;
  MakePage(page, 560, 500);
  // The panel is 420 wide, so at 430 the page does not cover the tree that is clicked below.
  page.MoveWindow(430, 0, 560, 500);  // beside the panel
  CReportItem* item = suitetest::NewReportItem("exam_report.description", itEdit, CRect(20, 20, 400, 80));
  ASSERT_STREQ(page.GetReportCtrl()->AddItem(item, TRUE), "");
  item->m_pWnd->SetWindowText("原有所见");
  // Replaces the hook from SetUp, so the panel's messages go to a real report page and not to the
  // recording receiver.
  GetReportProgram().currentReportPage = [&page](CWnd*) -> CWnd* { return &page; };
  Open();
  m_dlg.GetTree().SelectItem(Item("肝脏"));
  // Selecting loads the children and expanding makes them visible; without it ClickLabel would get
  // no rectangle for 脂肪肝.
  m_dlg.GetTree().Expand(Item("肝脏"), TVE_EXPAND);
  ClickLabel(Item("脂肪肝", Item("肝脏")), true);
  CString text;
  item->m_pWnd->GetWindowText(text);
  // The pair is replaced first; replacing the single "\r" first would turn one line break into
  // two.
  text.Replace("\r\n", "\n");
  text.Replace("\r", "\n");
  // The default mode 添加 keeps the text that was there and puts the template's description on a new
  // line after it.
  EXPECT_STREQ(text, "原有所见\n肝脏形态饱满，包膜光滑，实质回声细密增强，后方回声衰减。");
  EXPECT_TRUE(page.GetModified());
}

}  // namespace
