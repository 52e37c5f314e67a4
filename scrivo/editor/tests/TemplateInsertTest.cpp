// Template insertion into a report page (message 3024) and the phrase check boxes (message 9000):
// the rules as tables, then on a report page with edit boxes bound to exam_report.
#include "EditorTestSupport.h"

#include <editor/TemplateInsert.h>

#include <report/MyButton.h>
#include <report/ReportCtrl.h>
#include <richtext/MyRichEditCtrl.h>
#include <xml/XML_PARSER.h>

#include <testing/ReportItems.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// Checks template insertion in two layers: the rule functions run over tables of cases, then
// TemplateInsertTest sends WM_INSERT_TEMPLATE to a live report page and reads back its edit boxes,
// abnormal state, events and message boxes. Column names and values travel as two separate rows
// that belong together by position only. So the names must be sent first, with kInsertColumns, and
// each later row must list its values in the same order. RowOf builds both kinds of row, counting
// up from the nCount of a fresh stDBRow.
stDBRow RowOf(std::initializer_list<const char*> values) {
  stDBRow row;
  for (const char* v : values) row.szValue[row.nCount++] = v;
  return row;
}

TEST(TemplateRow, FindColumnToXmlAndFromXml) {
  // The name desc_name stands here twice, at 1 and at 3; the search ignores case and must give the
  // first, 1.
  const stDBRow columns = RowOf({"Exam_Class", "desc_name", "Limits", "desc_name"});
  const struct {
    const char* name;
    int at;
  } finds[] = {{"exam_class", 0}, {"EXAM_CLASS", 0}, {"Desc_Name", 1},
               {"limits", 2},     {"owner", -1},     {"", -1}};
  for (const auto& f : finds) EXPECT_EQ(columns.FindColumn(f.name), f.at) << f.name;
  // Only the first nCount texts count.
  stDBRow shorter = columns;
  shorter.nCount = 1;
  EXPECT_EQ(shorter.FindColumn("desc_name"), -1);

  stDBRow empty;
  EXPECT_STREQ(empty.ToXml(), "");
  // The row holds markup, an ampersand, an apostrophe and an empty text in the middle. The empty
  // text must survive the round trip too: if it were dropped, the values after it would move under
  // the wrong column names.
  const stDBRow row = RowOf({"超声", "<TEXT T=\"a&b\"/>", "", "O'Brien"});
  stDBRow back;
  EXPECT_EQ(back.FromXml(row.ToXml()), 4);
  ASSERT_EQ(back.nCount, 4);
  for (int i = 0; i < 4; i++) EXPECT_STREQ(back.szValue[i], row.szValue[i]) << i;

  stDBRow kept = RowOf({"x"});
  for (const char* bad : {"", "not xml", "<R/>", "<R><J>1</J></R>"}) {
    EXPECT_EQ(kept.FromXml(bad), 0) << bad;
    EXPECT_EQ(kept.nCount, 1) << bad;
    EXPECT_STREQ(kept.szValue[0], "x");
  }
  // At most a hundred values are read.
  std::string many = "<R>";
  for (int i = 0; i < 120; i++) many += "<I>" + std::to_string(i) + "</I>";
  many += "</R>";
  // The row held one value before and now holds 100 of the 120; the last one kept is number 99, at
  // index 99.
  EXPECT_EQ(kept.FromXml(many.c_str()), 100);
  EXPECT_STREQ(kept.szValue[99], "99");
}

TEST(TemplateRules, SexLimitQuestion) {
  // The question is due only when the limit names the other sex alone. Limits naming both sexes,
  // with or without a comma, an empty limit, an unknown patient sex and the structured-template
  // mark all pass without asking.
  const struct {
    const char* limit;
    const char* sex;
    bool ask;
  } cases[] = {
      {"女", "男", true},     {"男", "女", true}, {"女", "女", false}, {"男女", "男", false},
      {"男,女", "女", false}, {"", "男", false},  {"女", "", false},   {"结构化", "男", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NeedSexLimitQuestion(c.limit, c.sex), c.ask) << c.limit << "/" << c.sex;

  // A "Limits" column in the first position is not the limit.
  EXPECT_STREQ(GetTemplateLimit(RowOf({"limits", "x"}), RowOf({"女", "1"})), "");
  EXPECT_STREQ(GetTemplateLimit(RowOf({"x", "LIMITS"}), RowOf({"1", "女"})), "女");
}

TEST(TemplateRules, AbnormalStateAfterAPackageTemplate) {
  // Replacing takes the template's state n as it is, even 0. Appending lets 1 win over 2 from
  // either side: current 1 with n 2 stays 1, and current 2 with n 1 becomes 1. Appending with n 0
  // leaves the current state alone.
  const struct {
    int current, n, mode, result;
  } cases[] = {
      {1, 2, kInsertAppend, 1}, {1, 2, kInsertReplace, 2}, {0, 2, kInsertAppend, 2}, {2, 1, kInsertAppend, 1},
      {2, 0, kInsertAppend, 2}, {1, 0, kInsertReplace, 0}, {0, 0, kInsertAppend, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(MergeAbnormalState(c.current, c.n, c.mode), c.result)
        << c.current << " " << c.n << " " << c.mode;
}

TEST(TemplateRules, PhraseBoxesInTheImpression) {
  // Each phrase is a line of its own. Checking adds a line at the end, or takes the place of the
  // default text; unchecking removes the line equal to the phrase, and when nothing is left the
  // default comes back. Lines parted by a bare line feed are recognised too, and the empty end of
  // such a text is not kept as a line.
  const struct {
    const char* impression;
    const char* phrase;
    const char* deflt;
    bool checking;
    const char* result;
  } cases[] = {
      {"未见异常", "肝囊肿", "未见异常", true, "肝囊肿"},          // the default text gives way
      {"肝囊肿", "肝囊肿", "未见异常", false, "未见异常"},         // the only phrase: the default again
      {"肝囊肿", "肾结石", "未见异常", true, "肝囊肿\r\n肾结石"},  // click order
      {"肝囊肿\r\n肾结石", "肝囊肿", "", false, "肾结石"},
      {"肝囊肿\n备注\n", "肝囊肿", "", false, "备注"},
      {"", "肝囊肿", "", true, "肝囊肿"},
      {" 肝囊肿", "肝囊肿", "", false, " 肝囊肿"},  // lines are compared as they are
      {"", "肝囊肿", "", false, ""},
  };
  for (const auto& c : cases)
    EXPECT_STREQ(TogglePhrase(c.impression, c.phrase, c.deflt, c.checking), c.result) << c.impression;
}

TEST(TemplateRules, DocumentForAnHtmlReportPage) {
  // The description holds an angle bracket and both kinds of quotes, so it comes back whole only
  // if the builder escapes it for an attribute. The columns are given in mixed case and read back
  // by lower-case names.
  folio::XML_PARSER doc;
  ASSERT_TRUE(
      doc.Load_XML(BuildTemplatePageXml(RowOf({"Description", "IS_ABNORMAL"}), RowOf({"所见 <\"'>", "1"}))));
  doc.Go_to_Root();
  EXPECT_STREQ(doc.Get_CurrentName(), "Template");
  EXPECT_STREQ(doc.GetAttributeValue("description", CString("?"), 0), "所见 <\"'>");
  EXPECT_STREQ(doc.GetAttributeValue("is_abnormal", CString("?"), 0), "1");
}

// A report page with a canvas of edit boxes, recording what it tells the panels and the page.
class RecordingPage : public CDlgReport {
 public:
  std::vector<std::pair<CString, CString>> events;
  std::vector<std::pair<CString, int>> pageTemplates;
  // Keeps name and parameter in the order of firing and answers TRUE without calling the base
  // class, so the tests can compare events by index.
  BOOL FireEvent(const CString& e, const CString& p) override {
    events.emplace_back(e, p);
    return TRUE;
  }
  // Takes the place of the page's own handling, so a test sees the finished document and the mode
  // without a real HTML page.
  void OnTemplate(const CString& xml, int mode) override { pageTemplates.emplace_back(xml, mode); }
};

// Each test gets a fresh page with four edit boxes and the column names already sent. The hook in
// the shared report program records requests for a structured report in srModes instead of opening
// one.
class TemplateInsertTest : public editortest::EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    GetReportProgram().arrReportModes.resize(1);
    GetReportProgram().cmdInfo.bExamNo = TRUE;
    GetReportProgram().nAbnormalPosition = 0;
    GetReportProgram().showSRMode = [this](CDlgReport*, const CString& name, const CString& dir) {
      srModes.emplace_back(name, dir);
      return TRUE;
    };
    MakePage(page);
    ASSERT_TRUE(page.GetReportCtrl());
    // An item name is element and field, bound without regard to case. The part after > in the
    // third name picks the size attribute out of the XML held in exam_para. The fourth box has a
    // field of the same name in another element, to show that a template does not reach it.
    desc = AddEdit("exam_report.description", 20);
    impr = AddEdit("EXAM_REPORT.Impression", 80);
    keyed = AddEdit("exam_report.exam_para>size", 140);
    other = AddEdit("exam_master.description", 200);
    page.SendMessage(WM_INSERT_TEMPLATE, kInsertColumns, (LPARAM)&columns);
  }
  CMyRichEditCtrl* AddEdit(const char* name, int top) {
    CReportItem* item = suitetest::NewReportItem(name, itEdit, CRect(20, top, 400, top + 50));
    // AddItem answers with an error text, empty on success, and the control is found in m_pWnd
    // only afterwards. EXPECT is used because ASSERT cannot stand in a function that returns a
    // value; a failed cast gives null, which the first test checks for.
    EXPECT_STREQ(page.GetReportCtrl()->AddItem(item, TRUE), "");
    return dynamic_cast<CMyRichEditCtrl*>(item->m_pWnd);
  }
  static CString Text(CWnd* w) {
    CString t;
    w->GetWindowText(t);
    // The pair must be replaced before the single carriage return; the other way round, one line
    // break would turn into two line feeds.
    t.Replace("\r\n", "\n");
    t.Replace("\r", "\n");
    return t;
  }
  void Insert(int mode, const stDBRow& row) {
    // SendMessage returns only after the page has handled the message, so the row behind the
    // pointer need only live for this call and the result can be checked at once.
    page.SendMessage(WM_INSERT_TEMPLATE, (WPARAM)mode, (LPARAM)&row);
  }

  // Package below follows this order, and tests rely on the indexes: exam_para is 5, Limits 7 and
  // desc_name 8.
  const stDBRow columns = RowOf({"exam_class", "exam_sub_class", "desc_item", "description", "impression",
                                 "exam_para", "flag_abnormal", "Limits", "desc_name"});
  RecordingPage page;
  CMyRichEditCtrl *desc = nullptr, *impr = nullptr, *keyed = nullptr, *other = nullptr;
  std::vector<std::pair<CString, CString>> srModes;
};

stDBRow Package(const char* description, const char* impression, const char* flag = "",
                const char* limit = "") {
  // The values stand in the order of the fixture's columns. The embedded XML is the same in each
  // package, which is why the keyed box is expected to show 3cm.
  return RowOf(
      {"超声", "常规超声", "A01", description, impression, "<R><F size=\"3cm\"/></R>", flag, limit, "肝"});
}

TEST_F(TemplateInsertTest, AppendAndReplaceMergeIntoTheBoundItems) {
  ASSERT_TRUE(desc && impr && keyed && other);
  desc->SetWindowText("A");
  other->SetWindowText("kept");
  Insert(kInsertAppend, Package("B", ""));
  EXPECT_STREQ(Text(desc), "A\nB");
  EXPECT_STREQ(Text(impr), " ");  // an empty value leaves one blank
  EXPECT_STREQ(Text(keyed), "3cm");
  EXPECT_STREQ(Text(other), "kept");  // another element
  EXPECT_TRUE(page.GetModified());

  // Into an item of white space only the template goes without a line break.
  impr->SetWindowText("  \n ");
  Insert(kInsertAppend, Package("C", "诊断"));
  EXPECT_STREQ(Text(desc), "A\nB\nC");
  EXPECT_STREQ(Text(impr), "诊断");

  Insert(kInsertReplace, Package("D", ""));
  EXPECT_STREQ(Text(desc), "D");
  EXPECT_STREQ(Text(impr), " ");
  EXPECT_STREQ(Text(other), "kept");

  // An embedded value that is no XML gives one blank; a row without a column leaves its item.
  stDBRow noXml = Package("E", "F");
  noXml.szValue[5] = "3cm";
  Insert(kInsertReplace, noXml);
  EXPECT_STREQ(Text(keyed), " ");
  // The new names replace the earlier nine, so the one-value row after it fills the description
  // only and the impression keeps the F of the insertion before.
  const stDBRow narrow = RowOf({"description"});
  page.SendMessage(WM_INSERT_TEMPLATE, kInsertColumns, (LPARAM)&narrow);
  Insert(kInsertReplace, RowOf({"G"}));
  EXPECT_STREQ(Text(desc), "G");
  EXPECT_STREQ(Text(impr), "F");
}

TEST_F(TemplateInsertTest, FlagEventsAndTheColumnsMessage) {
  CDlgAbnormalBar& bar = page.GetAbnormalBar();
  bar.SetAbnormal(1);
  Insert(kInsertAppend, Package("x", "y", "2"));
  EXPECT_EQ(bar.GetAbnormal(), 1);  // a positive report stays positive
  Insert(kInsertReplace, Package("x", "y", "2"));
  EXPECT_EQ(bar.GetAbnormal(), 2);
  // The state is 2 from the replacement before; a positive template appended to it raises the
  // report to 1.
  Insert(kInsertAppend, Package("x", "y", "1"));
  EXPECT_EQ(bar.GetAbnormal(), 1);
  // Each of the three insertions fired one event, whether it appended or replaced. Its parameter
  // is the first three columns joined by commas: class, sub-class and item code.
  ASSERT_EQ(page.events.size(), 3u);
  EXPECT_STREQ(page.events[0].first, "AddTemplate");
  EXPECT_STREQ(page.events[0].second, "超声,常规超声,A01");

  Insert(kInsertAnnounce, Package("x", "y"));
  ASSERT_EQ(page.events.size(), 4u);
  EXPECT_STREQ(page.events[3].first, "SelTemplate");
  EXPECT_STREQ(Text(desc), "x\nx");  // announcing inserts nothing

  // Read-only: nothing goes in, but the column names are still taken.
  page.m_bReadOnly = TRUE;
  ui::test::ShownMessageBoxes();
  Insert(kInsertReplace, Package("z", "z"));
  EXPECT_STREQ(Text(desc), "x\nx");
  ASSERT_FALSE(ui::test::ShownMessageBoxes().empty());
  EXPECT_STREQ(ui::test::ShownMessageBoxes().back().text, "该报告处于只读状态，不能加入内容！");
  const stDBRow renamed = RowOf({"impression"});
  page.SendMessage(WM_INSERT_TEMPLATE, kInsertColumns, (LPARAM)&renamed);
  EXPECT_EQ(page.m_arrColumns.nCount, 1);
  EXPECT_STREQ(page.m_arrColumns.szValue[0], "impression");
  // Modes beyond 4 do nothing.
  page.m_bReadOnly = FALSE;
  // The only column is now the impression, so if this mode inserted anything, the q would show up
  // in that box.
  Insert(7, RowOf({"q"}));
  EXPECT_STREQ(Text(impr), "y\ny");
}

TEST_F(TemplateInsertTest, SexLimitAsksAndStructuredTemplatesOpenAsPages) {
  page.m_strPatSex = "男";
  // The answer is set before the insertion because the question is asked inside the message call.
  // With No, the template must leave the description empty.
  ui::test::AnswerMessageBox(IDNO);
  Insert(kInsertReplace, Package("女性模板", "", "", "女"));
  EXPECT_STREQ(Text(desc), "");
  std::vector<ui::test::ShownMessageBox> shown = ui::test::ShownMessageBoxes();
  ASSERT_FALSE(shown.empty());
  EXPECT_STREQ(shown.back().text, "当前受检人员性别是：男\n而将使用的模版限制是：女\n是否继续使用?");
  EXPECT_STREQ(shown.back().caption, "询问");
  // The low four bits hold the button set; the mask drops the icon and other flags of the type.
  EXPECT_EQ(shown.back().type & 0xF, (UINT)MB_YESNO);

  ui::test::AnswerMessageBox(IDYES);
  Insert(kInsertReplace, Package("女性模板", "", "", "女"));
  EXPECT_STREQ(Text(desc), "女性模板");
  const size_t asked = ui::test::ShownMessageBoxes().size();
  Insert(kInsertReplace, Package("两性", "", "", "男女"));  // not checked at all
  EXPECT_EQ(ui::test::ShownMessageBoxes().size(), asked);
  EXPECT_STREQ(Text(desc), "两性");

  // The limit text marks a structured template: its name comes from desc_name and its directory
  // from exam_para, and no text goes into the boxes although the mode is append.
  Insert(kInsertAppend, Package("结构", "", "", "结构化"));
  ASSERT_EQ(srModes.size(), 1u);
  EXPECT_STREQ(srModes[0].first, "肝");
  EXPECT_STREQ(srModes[0].second, "<R><F size=\"3cm\"/></R>");
  EXPECT_STREQ(Text(desc), "两性");
}

TEST_F(TemplateInsertTest, DescriptionGoesToTheMemoOrTheCurrentItem) {
  // Nothing focused yet: the user is asked where.
  const size_t before = ui::test::ShownMessageBoxes().size();
  Insert(kInsertDescription, Package("所见", ""));
  std::vector<ui::test::ShownMessageBox> shown = ui::test::ShownMessageBoxes();
  ASSERT_EQ(shown.size(), before + 1);
  EXPECT_STREQ(shown.back().text, "请指定你想插入模板的光标位置！");

  impr->SetWindowText("诊断：");
  impr->SetFocus();
  ui::test::PumpMessages();
  impr->SetSel(100, 100);  // past the end: the caret at the end
  // This mode goes by the focused place and not by the binding: the description text lands at the
  // caret of the impression box, and the description box stays empty.
  Insert(kInsertDescription, Package("所见", ""));
  EXPECT_STREQ(Text(impr), "诊断：所见");
  EXPECT_STREQ(Text(desc), "");
  EXPECT_TRUE(page.GetModified());

  // After a press on the memo it takes the text; a memo of blanks is replaced whole.
  CMyRichEditCtrl& memo = page.GetAbnormalBar().m_editMemo;
  memo.SetWindowText("  ");
  ui::test::Click(memo.m_hWnd, CPoint(3, 3));
  Insert(kInsertDescription, Package("备注", ""));
  EXPECT_STREQ(Text(&memo), "备注");
  EXPECT_STREQ(Text(impr), "诊断：所见");
}

TEST_F(TemplateInsertTest, HtmlReportPageGetsTheTemplateDocument) {
  CReportCtrl* canvas = page.m_pReportCtrl;
  CDialog stand;  // stands for the HTML report page
  page.m_pReportCtrl = nullptr;
  page.m_pHtmlView = &stand;
  // Without a canvas the page hands the row over as an XML document with its mode. The second
  // call, for the description alone, hands over nothing, so one document is expected below.
  Insert(kInsertReplace, Package("页", "面", "1"));
  Insert(kInsertDescription, Package("不", "进"));
  // Both pointers are put back before the first ASSERT, which would leave the test on failure. The
  // dialog is a local and is gone before the fixture's page is destroyed, so the page must not
  // still point to it.
  page.m_pReportCtrl = canvas;
  page.m_pHtmlView = nullptr;
  ASSERT_EQ(page.pageTemplates.size(), 1u);
  EXPECT_EQ(page.pageTemplates[0].second, kInsertReplace);
  folio::XML_PARSER doc;
  ASSERT_TRUE(doc.Load_XML(page.pageTemplates[0].first));
  doc.Go_to_Root();
  EXPECT_STREQ(doc.GetAttributeValue("description", CString(), 0), "页");
  EXPECT_STREQ(doc.GetAttributeValue("limits", CString("?"), 0), "");
  EXPECT_TRUE(page.events.empty());  // no flag and no event on that road
  EXPECT_STREQ(Text(desc), "");
}

TEST_F(TemplateInsertTest, PhraseCheckBoxesWriteTheImpression) {
  CReportItem* deflt = nullptr;
  ASSERT_TRUE(page.GetReportCtrl()->GetItem(CString("EXAM_REPORT.Impression"), deflt));
  deflt->m_strTextDefault = "未见明显异常";
  deflt->m_bShowDefaultWhenNull = TRUE;
  impr->SetWindowText("未见明显异常");
  std::vector<CMyButton*> boxes;
  // The first phrase ends in a blank, yet the impression is expected without it: the box's text is
  // trimmed before it is written.
  for (const char* phrase : {"肝囊肿 ", "肾结石"}) {
    CReportItem* item = suitetest::NewReportItem(
        "phrase", itButton, CRect(420, 20 + 40 * (int)boxes.size(), 520, 50 + 40 * (int)boxes.size()));
    item->m_strTextDefault = phrase;
    ASSERT_STREQ(page.GetReportCtrl()->AddItem(item, TRUE), "");
    boxes.push_back(dynamic_cast<CMyButton*>(item->m_pWnd));
    ASSERT_TRUE(boxes.back());
  }
  // On the box itself: the box's own edit field lies right of its caption.
  auto click = [](CWnd* w) {
    CRect rc;
    w->GetClientRect(&rc);
    ui::test::Click(w->m_hWnd, CPoint(6, rc.Height() / 2));
    ui::test::PumpMessages();
  };
  // The four clicks go through the phrase rules on real controls: the default gives way to the
  // first phrase, the second is added below it, unchecking the first leaves the second, and
  // unchecking that one brings the default back.
  click(boxes[0]);
  EXPECT_STREQ(Text(impr), "肝囊肿");
  click(boxes[1]);
  EXPECT_STREQ(Text(impr), "肝囊肿\n肾结石");
  click(boxes[0]);
  EXPECT_STREQ(Text(impr), "肾结石");
  click(boxes[1]);
  EXPECT_STREQ(Text(impr), "未见明显异常");

  // Read-only reports keep their impression.
  page.m_bReadOnly = TRUE;
  click(boxes[0]);
  EXPECT_STREQ(Text(impr), "未见明显异常");
}

TEST_F(TemplateInsertTest, KeyInAnItemMarksTheReportModified) {
  // Building the page and sending the column names must not set the flag, otherwise the check
  // after the key press would prove nothing.
  EXPECT_FALSE(page.GetModified());
  desc->SetFocus();
  ui::test::PumpMessages();
  ui::test::KeyPress('A');
  ui::test::PumpMessages();
  EXPECT_TRUE(page.GetModified());
}

}  // namespace

namespace {

TEST_F(TemplateInsertTest, ASelectGroupBeyondItsLimitIsWarnedAboutAndStopsTheSave) {
  // Two boxes of one group that allows at most one choice; the name's sub-name is shown.
  std::vector<CMyButton*> boxes;
  for (const char* caption : {"轻", "重"}) {
    // The two boxes form one group because they carry the same item name; only the caption and the
    // place differ.
    CReportItem* item =
        suitetest::NewReportItem("exam_report.flags>疼痛程度", itButton,
                                 CRect(420, 300 + 40 * (int)boxes.size(), 520, 330 + 40 * (int)boxes.size()));
    item->m_strText = caption;
    item->m_strSelectLimit = "<=1";
    ASSERT_STREQ(page.GetReportCtrl()->AddItem(item, TRUE), "");
    boxes.push_back(dynamic_cast<CMyButton*>(item->m_pWnd));
    ASSERT_TRUE(boxes.back());
  }
  // Presses a box, then pumps messages until the warning is there or gone as expected, for at most
  // 100 rounds of 10 ms, about one second. The loop runs on while emptiness equals expectWarning,
  // so it ends as soon as the expected state is reached.
  auto clickAndWait = [&](CWnd* w, bool expectWarning) {
    CRect rc;
    w->GetClientRect(&rc);
    ui::test::Click(w->m_hWnd, CPoint(6, rc.Height() / 2));
    // Timer 300 runs 100 ms after the press.
    for (int i = 0; i < 100 && page.m_strSelectLimitWarning.IsEmpty() == expectWarning; ++i) {
      ui::test::PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  clickAndWait(boxes[0], false);
  EXPECT_STREQ(page.m_strSelectLimitWarning, "");
  clickAndWait(boxes[1], true);
  // The warning is put together from the sub-name after > and the limit text as it was given.
  EXPECT_STREQ(page.m_strSelectLimitWarning, "选项[疼痛程度]选择数量必须<=1");
  // The members show it.
  for (CMyButton* box : boxes) EXPECT_EQ(box->GetBGColor(), CSelectGroupMgr::kLimitColor);

  // The save stops with the warning; nothing reaches the host.
  int saves = 0;
  // The comma expression counts the call and then answers 2, so any save that got through would
  // show in the counter.
  GetReportProgram().saveExam = [&](CDlgReport*) { return ++saves, 2; };
  const size_t before = ui::test::ShownMessageBoxes().size();
  page.OnSaveCommand();
  ASSERT_EQ(ui::test::ShownMessageBoxes().size(), before + 1);
  EXPECT_STREQ(ui::test::ShownMessageBoxes().back().text, "选项[疼痛程度]选择数量必须<=1");
  EXPECT_EQ(saves, 0);

  // Back within the limit: no warning and no colour.
  boxes[1]->SetCheck(0);
  // The check mark was changed by code and not by a press, so the limits are checked by a direct
  // call instead of waiting for the timer. The same call takes the colour off the members.
  EXPECT_STREQ(page.CheckSelectLimits(), "");
  for (CMyButton* box : boxes) EXPECT_NE(box->GetBGColor(), CSelectGroupMgr::kLimitColor);
}

}  // namespace
