// Filling a report canvas (with the report library's own item windows) from an examination and
// collecting it back into the document, for every binding form; the item-text operations; and
// examinations that must leave the open report as it was.
#include "CanvasHost.h"

#include <editor/ExamDocument.h>
#include <editor/ReportFill.h>

#include <base/Clock.h>
#include <grid/MyGridCtrl.h>
#include <report/MyButton.h>
#include <report/ReportCtrl.h>
#include <report/ReportItemKinds.h>
#include <richtext/MyRichEditCtrl.h>
#include <stratum/CDicomWnd.h>
#include <testing/ReportItems.h>
#include <testing/TempFolder.h>
#include <testing/Files.h>
#include <testing/Jpeg.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>
#include <xml/XML_PARSER.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

using folio::XML_PARSER;

// The examination: GBK texts, three examination items, a report whose description holds an
// embedded F document with a key no item binds, and values the host pushes through OnSave.
const char* kExam =
    "<exam>"
    "<exam_master exam_no=\"E100\" name=\"张三\" patient_local_id=\"P7\" patient_id=\"ID9\" sex=\"男\" "
    "date_of_birth=\"1980-05-01\" exam_date_time=\"2025-06-01 08:00:00\" exam_class=\"CT\"/>"
    "<exam_items exam_part=\"胸部\" exam_item=\"胸部平扫\" exam_item_code=\"A01\" quantity=\"2\"/>"
    "<exam_items exam_part=\"腹部\" exam_item=\"腹部平扫\" exam_item_code=\"\" quantity=\"1.0\"/>"
    "<exam_items exam_part=\"\" exam_item=\"\" quantity=\"3\"/>"
    "<exam_report impression=\"未见异常\" "
    "description=\"&lt;F main=&quot;双肺纹理清晰&quot; side=&quot;左侧&quot; "
    "extra=&quot;主机自留&quot;/&gt;\" "
    "is_positive=\"阴性\" measure=\"&lt;F size=&quot;3cm&quot;/&gt;\"/>"
    "<info CanEdit=\"1\" CanPrint=\"2\" RPTModeDir=\"modes\" PrintImg=\"0\"/>"
    "<OnSave exam_report.recommendation=\"随访\"/>"
    "</exam>";

// The cell "size" is left empty to be filled from a binding, "shape" brings its own text. The cell
// names double as attribute names of the embedded F element, so size="3cm" in the examination ends
// up in the first cell.
const char* kTable =
    "<B><T Rows=\"1\" Cols=\"2\" FixRows=\"0\" FixCols=\"0\">"
    "<R><C Name=\"size\"/><C Name=\"shape\" Text=\"圆形\"/></R></T></B>";

// Holds one canvas, one examination and the fill settings for each test. Items are added first,
// Fill brings the values in, the test edits the windows, and CollectReportToExam writes back into
// the same doc.
class ReportFillTest : public editortest::CanvasTest {
 protected:
  void SetUp() override {
    // Items get the report writer's own windows.
    InstallReportItemKinds();
    CanvasTest::SetUp();
    ASSERT_TRUE(doc.Load_XML(kExam));
  }
  // Creates the item without placing it, so that a test can still set a default text, a binding or
  // grid data before Place. Each item is 30 high and the next starts 40 lower, so they do not
  // overlap: 20 to 50, then 60 to 90.
  CReportItem* Add(const char* name, ItemType type = itEdit) {
    CReportItem* item = suitetest::NewReportItem(name, type, CRect(20, m_top, 420, m_top + 30));
    m_top += 40;
    return item;
  }
  CReportItem* Place(CReportItem* item) {
    EXPECT_EQ(CString(), canvas->AddItem(item, 1));
    return item;
  }
  CReportItem* Edit(const char* name) { return Place(Add(name)); }
  CString Text(CReportItem* item) {
    CString text;
    dynamic_cast<CMyRichEditCtrl*>(item->m_pWnd)->GetWindowText(text);
    return text;
  }
  void Type(CReportItem* item, const char* text) {
    dynamic_cast<CMyRichEditCtrl*>(item->m_pWnd)->SetWindowText(text);
  }
  BOOL Fill(BOOL readOnly = FALSE) {
    error.Empty();
    return FillReportFromExam(*canvas, doc, settings, readOnly, itemsText, error);
  }
  CString Value(const char* element, const char* attribute) { return GetExamValue(doc, element, attribute); }
  // Reads the attribute as a small XML document of its own. The two marker texts keep a value that
  // is no XML and an absent key apart from a key with an empty value.
  CString Embedded(const char* element, const char* attribute, const char* key) {
    XML_PARSER f;
    if (!f.Load_XML(Value(element, attribute))) return "<not xml>";
    f.Go_to_Root();
    if (!f.Is_Having_Attribute(key, 0)) return "<missing>";
    return f.Get_Attribute_Value();
  }

  XML_PARSER doc;
  ReportFillSettings settings;
  CString itemsText, error;
  int m_top = 20;
};

TEST_F(ReportFillTest, FillsEveryBindingFormAndCollectsItBack) {
  // The mixed case shows that element and attribute are found whatever the case of the binding.
  CReportItem* name = Edit("Exam_Master.Name");
  CReportItem* shown = Edit("exam_master.patient_id|");
  CReportItem* title = Edit("exam_master.[sex=男?先生:女士]");
  CReportItem* birth = Edit("exam_master.date_of_birth");
  CReportItem* parts = Edit("exam_items.exam_part");
  CReportItem* items = Edit("exam_items.exam_item");
  CReportItem* main = Edit("exam_report.description>main");
  CReportItem* side = Edit("exam_report.description>side");
  CReportItem* impression = Edit("exam_report.impression");
  CReportItem* recommendation = Edit("exam_report.recommendation");
  CReportItem* missing = Add("exam_extra.note");
  // Shown because the examination has no exam_extra element. Collecting later writes this text as
  // its note, so the element comes into being through the default.
  missing->m_strTextDefault = "无";
  Place(missing);
  CReportItem* unbound = Edit("备注");
  Type(unbound, "手写");
  // Two buttons share one binding: the one whose own text equals the value is checked at filling,
  // and at collecting the text of the checked one becomes the value.
  CReportItem* yes = Add("exam_report.is_positive", itButton);
  yes->m_strText = "阳性";
  Place(yes);
  CReportItem* no = Add("exam_report.is_positive", itButton);
  no->m_strText = "阴性";
  Place(no);
  CReportItem* table = Add("表格", itTable);
  table->m_strGridData = kTable;
  table->m_strBindField = "exam_report.measure";
  Place(table);
  CReportItem* keyedTable = Add("表格2", itTable);
  keyedTable->m_strGridData = kTable;
  // Here the grid's values sit one level deeper, as the text of the key "table" inside the F
  // element of the description.
  keyedTable->m_strBindField = "exam_report.description>table";
  Place(keyedTable);

  ASSERT_TRUE(Fill()) << error;
  EXPECT_EQ(Text(name), "张三");
  EXPECT_EQ(Text(shown), "*ID9*");
  EXPECT_EQ(Text(title), "先生");
  // From 1980-05-01 to the examination on 2025-06-01 are 45 full years.
  EXPECT_EQ(Text(birth), "45岁");
  // Quantity 2 adds ×2, "1.0" counts as one and adds nothing, and the third item is left out
  // because its texts are empty, although its quantity is 3.
  EXPECT_EQ(Text(parts), "胸部×2;腹部");
  EXPECT_EQ(Text(items), "胸部平扫×2;腹部平扫");
  EXPECT_EQ(itemsText, "胸部平扫×2;腹部平扫");
  EXPECT_EQ(Text(main), "双肺纹理清晰");
  EXPECT_EQ(Text(side), "左侧");
  EXPECT_EQ(Text(impression), "未见异常");
  // The OnSave value has no effect at filling; it comes in only when the report is collected.
  EXPECT_EQ(Text(recommendation), "");
  EXPECT_EQ(Text(missing), "无");
  EXPECT_EQ(Text(unbound), "手写");
  EXPECT_EQ(dynamic_cast<CMyButton*>(no->m_pWnd)->GetCheck(), 1);
  EXPECT_EQ(dynamic_cast<CMyButton*>(yes->m_pWnd)->GetCheck(), 0);
  CMyGridCtrl* grid = dynamic_cast<CMyGridCtrl*>(table->m_pWnd);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(CString(grid->GetCellByName("size")->GetText()), "3cm");
  // EDITOR_SNAPSHOT=file.png writes the filled report for a person to look at.
  if (const char* snapshot = getenv("EDITOR_SNAPSHOT")) {
    ui::test::PumpMessages();
    host.UpdateWindow();
    EXPECT_TRUE(ui::WriteWindowPng(host.m_hWnd, snapshot));
  }

  // The user edits; then the report is collected.
  Type(name, "李四");
  // The texts typed into the display-only, conditional and exam_items fields are there to be
  // ignored; the checks after the collection find the old values.
  Type(shown, "改过");
  Type(title, "女士");
  Type(birth, "40岁");
  Type(parts, "改过");
  Type(main, "右肺结节");
  Type(side, "");
  Type(impression, "结节\r\n建议复查");
  dynamic_cast<CMyButton*>(yes->m_pWnd)->SetCheck(1);
  dynamic_cast<CMyButton*>(no->m_pWnd)->SetCheck(0);
  grid->GetCellByName("size")->SetText("5cm");
  CMyGridCtrl* keyedGrid = dynamic_cast<CMyGridCtrl*>(keyedTable->m_pWnd);
  keyedGrid->GetCellByName("size")->SetText("1mm");

  ASSERT_TRUE(CollectReportToExam(*canvas, doc, ReportCollectOptions()));
  EXPECT_EQ(Value("exam_master", "name"), "李四");
  EXPECT_EQ(Value("exam_master", "patient_id"), "ID9") << "display only";
  EXPECT_EQ(Value("exam_master", "sex"), "男");
  // 40 years before the examination date of 2025-06-01 give 1985-6-1, written without leading
  // zeros.
  EXPECT_EQ(Value("exam_master", "date_of_birth"), "1985-6-1") << "an age is stored as the birth date";
  EXPECT_EQ(Value("exam_items", "exam_part"), "胸部") << "exam_items is never written";
  EXPECT_EQ(Embedded("exam_report", "description", "main"), "右肺结节");
  EXPECT_EQ(Embedded("exam_report", "description", "side"), "<missing>") << "an emptied key goes";
  EXPECT_EQ(Embedded("exam_report", "description", "extra"), "主机自留") << "an unbound key stays";
  EXPECT_EQ(Value("exam_report", "impression"), "结节\r\n建议复查");
  EXPECT_EQ(Value("exam_report", "recommendation"), "随访") << "OnSave replaced the item's text";
  // The replaced value goes back to the window too, so canvas and document agree.
  EXPECT_EQ(Text(recommendation), "随访");
  EXPECT_EQ(Value("exam_extra", "note"), "无");
  EXPECT_EQ(Value("exam_report", "is_positive"), "阳性");
  EXPECT_EQ(Embedded("exam_report", "measure", "size"), "5cm");
  XML_PARSER inner;
  // The value of "table" is itself XML in text form, so it takes a second parser after Embedded
  // has opened the description.
  ASSERT_TRUE(inner.Load_XML(Embedded("exam_report", "description", "table")));
  inner.Go_to_Root();
  EXPECT_EQ(inner.GetAttributeValue("size", CString(), 0), "1mm");
  // Attributes nobody binds are kept as they were.
  EXPECT_EQ(Value("exam_master", "exam_class"), "CT");
  EXPECT_EQ(Value("info", "RPTModeDir"), "modes");

  // An emptied date of birth leaves the stored one.
  Type(birth, "");
  ASSERT_TRUE(CollectReportToExam(*canvas, doc, ReportCollectOptions()));
  EXPECT_EQ(Value("exam_master", "date_of_birth"), "1985-6-1");
  // A typed date is stored as typed; text that is neither date nor age leaves it too.
  Type(birth, "1990-01-02");
  ASSERT_TRUE(CollectReportToExam(*canvas, doc, ReportCollectOptions()));
  EXPECT_EQ(Value("exam_master", "date_of_birth"), "1990-01-02");
  Type(birth, "不详");
  ASSERT_TRUE(CollectReportToExam(*canvas, doc, ReportCollectOptions()));
  EXPECT_EQ(Value("exam_master", "date_of_birth"), "1990-01-02");
}

// Uses one typed text for both kinds of save: a temporary save keeps it in the document, the
// normal save after it replaces it with the OnSave value.
TEST_F(ReportFillTest, OnSaveValuesOverrideOnlyAtANormalSave) {
  CReportItem* recommendation = Edit("exam_report.recommendation");
  ASSERT_TRUE(Fill());
  Type(recommendation, "医生写的");
  ReportCollectOptions temp;
  temp.bTempSave = TRUE;
  ASSERT_TRUE(CollectReportToExam(*canvas, doc, temp));
  EXPECT_EQ(Value("exam_report", "recommendation"), "医生写的");
  ASSERT_TRUE(CollectReportToExam(*canvas, doc, ReportCollectOptions()));
  EXPECT_EQ(Value("exam_report", "recommendation"), "随访");
}

// The examination has no findings at first, so both keys are put into a new F element; the second
// must join the first instead of replacing it.
TEST_F(ReportFillTest, TwoKeysOfOneAttributeMakeOneFElement) {
  CReportItem* a = Edit("exam_report.findings>a");
  CReportItem* b = Edit("exam_report.findings>b");
  ASSERT_TRUE(Fill());
  Type(a, "甲");
  Type(b, "乙");
  ASSERT_TRUE(CollectReportToExam(*canvas, doc, ReportCollectOptions()));
  EXPECT_EQ(Value("exam_report", "findings"), "<F a=\"甲\" b=\"乙\"/>");
}

// The same canvas is filled twice, since the read-only state must also be taken back from windows
// that already have it.
TEST_F(ReportFillTest, ReadOnlyReportsAndBackgrounds) {
  CReportItem* name = Edit("exam_master.name");
  CReportItem* table = Add("t", itTable);
  table->m_strGridData = kTable;
  table->m_strBindField = "exam_report.measure";
  Place(table);
  ASSERT_TRUE(Fill(TRUE));
  EXPECT_TRUE(dynamic_cast<CMyRichEditCtrl*>(name->m_pWnd)->m_bReadOnly);
  EXPECT_TRUE(dynamic_cast<CMyGridCtrl*>(table->m_pWnd)->GetIsReadOnly());
  ASSERT_TRUE(Fill(FALSE));
  EXPECT_FALSE(dynamic_cast<CMyRichEditCtrl*>(name->m_pWnd)->m_bReadOnly);
  EXPECT_FALSE(dynamic_cast<CMyGridCtrl*>(table->m_pWnd)->GetIsReadOnly());
}

TEST_F(ReportFillTest, ShortNamesFromTheDictionary) {
  suitetest::TempFolder folder("editor-dict");
  // The element name is ITEM_CODE followed by the item's code: A01 finds ITEM_CODEA01 and becomes
  // 胸片. The second item has an empty code and keeps its full name; quantities are added as before.
  std::string dict = folder.Write("short.xml", "<dict><ITEM_CODEA01>胸片</ITEM_CODEA01></dict>");
  settings.strReportExamItemShortDict = dict.c_str();
  CReportItem* items = Edit("exam_items.exam_item");
  ASSERT_TRUE(Fill());
  EXPECT_EQ(Text(items), "胸片×2;腹部平扫");

  settings.strReportExamItemShortDict = "/no/such/dict.xml";
  settings.bReportUseExamItemShort = TRUE;
  GoToExamElement(doc, "exam_items");
  // Only the first item gets a short name; the second has none and drops out of the text instead
  // of falling back to its full name.
  doc.Set_Attribute("exam_item_short", "胸");
  ASSERT_TRUE(Fill());
  EXPECT_EQ(Text(items), "胸×2");
}

TEST_F(ReportFillTest, AValueLongerThanItsItemLeavesTheReportAsItWas) {
  // Placed before the limited item and given a new value along with it, so its unchanged text
  // shows that one refused value keeps the earlier items untouched as well.
  CReportItem* name = Edit("exam_master.name");
  CReportItem* impression = Add("exam_report.impression");
  impression->m_nMaxLength = 8;
  Place(impression);
  ASSERT_TRUE(Fill());
  EXPECT_EQ(Text(impression), "未见异常");

  GoToExamElement(doc, "exam_report");
  doc.Set_Attribute("impression", "这段诊断意见超过了八个字");
  GoToExamElement(doc, "exam_master");
  doc.Set_Attribute("name", "王五");
  EXPECT_FALSE(Fill());
  EXPECT_NE(error.Find("exam_report.impression"), -1) << error;
  EXPECT_EQ(Text(name), "张三") << "nothing of the new examination reached the canvas";
  EXPECT_EQ(Text(impression), "未见异常");

  // Shown only, it may be longer: it is never written back.
  impression->m_strName = "exam_report.impression|";
  EXPECT_TRUE(Fill()) << error;
}

TEST_F(ReportFillTest, MalformedOrMasterlessExaminationsLeaveTheOpenOne) {
  CString error;
  // Three ways to fail: XML cut off in the middle, XML without exam_master, and a text that is no
  // XML and is taken for a file path. The same doc is used throughout, so each failure must leave
  // 张三 in it.
  const struct {
    const char* xml;
    const char* error;
  } cases[] = {
      {"<exam><exam_master name=\"x\"", "读取XmlDoc错误"},
      {"<exam><info CanEdit=\"1\"/></exam>", "读取exam_master失败"},
      {"/no/such/file.xml", "读取XmlFile错误"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(LoadExamDocument(c.xml, doc, error)) << c.xml;
    EXPECT_EQ(error, CString(c.error));
    EXPECT_EQ(GetExamValue(doc, "exam_master", "name"), "张三") << "the open document stays";
  }
  EXPECT_TRUE(LoadExamDocument("  <exam><exam_master name=\"新\"/></exam>", doc, error));
  EXPECT_EQ(GetExamValue(doc, "exam_master", "name"), "新");
}

TEST_F(ReportFillTest, ACanvasWithoutEditBoxesIsNoReport) {
  // The label has a valid binding, but it is no edit box, so filling and collecting both refuse
  // the canvas.
  Place(Add("exam_master.name", itLabel));
  EXPECT_FALSE(Fill());
  EXPECT_FALSE(CollectReportToExam(*canvas, doc, ReportCollectOptions()));
}

TEST_F(ReportFillTest, ImagePositionItemsShowThePictureTheirValueNames) {
  suitetest::TempFolder folder("editor-pos");
  std::string picture =
      folder.Write("body.jpg", suitetest::EncodeJpeg(8, 8, std::vector<uint8_t>(8 * 8 * 3, 200), 90));
  GoToExamElement(doc, "exam_master");
  doc.Set_Attribute("body_picture", CString(picture.c_str()));
  // This edit box is needed although nothing checks its text: a canvas without one is refused, as
  // the test before this one shows.
  Edit("exam_master.name");
  CReportItem* pos = Place(Add("exam_master.body_picture", itImagePos));
  // The examination has no exam_none element, so this window stays without a picture, but it is
  // disabled like the other.
  CReportItem* none = Place(Add("exam_none.picture", itImagePos));
  ASSERT_TRUE(Fill()) << error;
  CDicomWnd* wnd = dynamic_cast<CDicomWnd*>(pos->m_pWnd);
  ASSERT_NE(wnd, nullptr);
  EXPECT_NE(wnd->GetDCMImage(), nullptr);
  EXPECT_FALSE(wnd->IsWindowEnabled());
  EXPECT_EQ(dynamic_cast<CDicomWnd*>(none->m_pWnd)->GetDCMImage(), nullptr);
  EXPECT_FALSE(none->m_pWnd->IsWindowEnabled());
}

TEST_F(ReportFillTest, MammographyLinksTakeTheValue) {
  settings.strAppName = "MG";
  CReportItem* item = Add("exam_master.name");
  // In GBK the label 姓名: takes 5 bytes and 某某 takes 4, so the link covers bytes 5 to 9. Filling
  // replaces the link's text only and keeps the label, giving 姓名:张三.
  item->m_strTextDefault = "<TEXT T=\"姓名:某某\"><I T=\"某某\" S=\"5\" E=\"9\"><C>某某</C></I></TEXT>";
  Place(item);
  ASSERT_TRUE(Fill());
  CMyRichEditCtrl* rich = dynamic_cast<CMyRichEditCtrl*>(item->m_pWnd);
  EXPECT_EQ(rich->GetLinkCount(), 1);
  EXPECT_EQ(Text(item), "姓名:张三");
  ASSERT_TRUE(Fill(TRUE));
  EXPECT_EQ(Text(item), "张三") << "a read-only report shows the plain value";
}

// The two items differ only in case and both answer to DESC as well as desc, so the setter returns
// 2, the number of items changed. Mode 0 replaces and mode 1 appends; mode 2 or an empty name
// changes nothing and returns 0.
TEST_F(ReportFillTest, ItemTextOperationsOfTheScripts) {
  CReportItem* a = Edit("Desc");
  CReportItem* b = Edit("desc");
  Edit("other");
  EXPECT_EQ(SetReportItemText(*canvas, "DESC", "第一行\r\n第二行", 0), 2);
  EXPECT_EQ(SetReportItemText(*canvas, "desc", "尾", 1), 2);
  EXPECT_EQ(SetReportItemText(*canvas, "desc", "x", 2), 0);
  EXPECT_EQ(SetReportItemText(*canvas, "", "x", 0), 0);
  EXPECT_EQ(GetReportItemText(*canvas, "desc", FALSE), "第一行\r\n第二行尾");
  EXPECT_EQ(Text(b), "第一行\r\n第二行尾");
  EXPECT_EQ(GetReportItemText(*canvas, "none", FALSE), "");
  // The break counts as one character.
  EXPECT_EQ(SetReportItemSel(*canvas, "desc", "第二行"), 7);
  long start = 0, end = 0;
  dynamic_cast<CMyRichEditCtrl*>(a->m_pWnd)->GetSel(start, end);
  EXPECT_EQ(start, 7);
  EXPECT_EQ(end, 13);
  EXPECT_EQ(SetReportItemSel(*canvas, "desc", "没有"), 0);
}

TEST(ExamDocumentTest, RightsKeptValuesCaptionAndFlags) {
  XML_PARSER doc;
  ASSERT_TRUE(doc.Load_XML(
      "<exam><exam_master name=\"张三\" patient_local_id=\"P7\" result_status=\"3\" emergent=\"0\" "
      "emergency=\"1\" "
      "is_ticket_print=\"1\"/><exam_report sign_id=\"12\"/>"
      "<info CanEdit=\"1\" CanPrint=\"abc\" CanVerify=\"2\" PrintImg=\"1\" RPTModeDir=\"&lt;REPORT/&gt;\" "
      "AppName=\"MG\" TempSave=\"1\"/><user_cert cert_id=\"c\"/></exam>"));
  // CanEdit 1 makes the report editable, and CanVerify 2 shows that a number other than 1 also
  // grants a right.
  ExamRights rights = LoadExamRights(doc);
  EXPECT_FALSE(rights.bReadOnly);
  EXPECT_FALSE(rights.bCanPrint) << "a word without digits";
  EXPECT_TRUE(rights.bCanVerify);
  EXPECT_TRUE(rights.bHasCert);

  ExamReadSettings settings;
  settings.nLimitPrint = 4;
  ExamKeptValues v = ReadExamKeptValues(doc, settings);
  EXPECT_TRUE(v.bEmergency) << "emergent 0 with emergency 1";
  EXPECT_TRUE(v.bPrinted);
  EXPECT_EQ(v.nPrintByStatus, 0) << "result_status 3 below LimitPrint 4";
  EXPECT_TRUE(v.bHasAppName);
  EXPECT_EQ(v.strRptModeDir, "<REPORT/>") << "an inline style gets no PrintImg folder";
  EXPECT_EQ(GetReportCaption(v), "张三(P7)[签][图]");

  ExamInfoFlags flags;
  flags.bVerified = TRUE;
  // Of the flags left unset, ChangeReport is written as "0" while TempSave loses its attribute,
  // even though the examination came with TempSave="1".
  WriteExamInfoFlags(doc, flags);
  EXPECT_EQ(GetExamValue(doc, "info", "Verified"), "1");
  EXPECT_EQ(GetExamValue(doc, "info", "ChangeReport"), "0");
  GoToExamElement(doc, "info");
  EXPECT_FALSE(doc.Is_Having_Attribute("TempSave", 1));

  // Without info: read-only, no rights; the first collect inserts info as the first child.
  XML_PARSER bare;
  ASSERT_TRUE(bare.Load_XML("<exam><exam_master name=\"x\"/></exam>"));
  EXPECT_TRUE(LoadExamRights(bare).bReadOnly);
  flags.bTempSave = TRUE;
  WriteExamInfoFlags(bare, flags);
  bare.Go_to_Root();
  bare.Go_to_Child(nullptr, 0);
  EXPECT_EQ(bare.Get_CurrentName(), "info");
  EXPECT_EQ(GetExamValue(bare, "info", "TempSave"), "1");

  // The exam_items elements are split by another element, so the search must go over all children
  // instead of stopping at the first gap. Without a quantity no × is added.
  XML_PARSER items;
  ASSERT_TRUE(
      items.Load_XML("<exam><exam_master/><exam_items exam_item=\"甲\"/><x/><exam_items exam_item=\"乙\"/>"
                     "<exam_items exam_item=\"丙\"/></exam>"));
  EXPECT_EQ(GetExamItemsText(items), "甲;乙;丙");
}

}  // namespace
