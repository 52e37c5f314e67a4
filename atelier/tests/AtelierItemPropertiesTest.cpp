// The item sheet of the property list: the groups and rows each kind of item shows, read from
// the item's record and window, the group summary in the status line, and every write-back with
// a changed, an unchanged and a refused value, read back from the record, the window and the
// saved template. Multi-selections are made by Control-clicks as a person makes them.
#include "AtelierDlgFixture.h"

#include <BCGPCharFormatProp.h>
#include <propgrid/CBCGPFileProp.h>
#include <propgrid/CBCGPFontProp.h>
#include <report/MyButton.h>
#include <report/MyShape.h>
#include <richtext/MyRichEditCtrl.h>
#include <testing/ReportItems.h>
#include <ui/UiTest.h>

#include <fstream>
#include <string>
#include <vector>

namespace ateliertest {
namespace {

using Names = std::vector<std::string>;

const char kSample[] = SUITE_SAMPLES_DIR "/report-template/ct_chest.xml";
const char kPictureA[] = SUITE_SAMPLES_DIR "/report-template/ct_chest.png";
const char kPictureB[] = SUITE_SAMPLES_DIR "/exam/ct_chest_key.png";

// VARIANT_TRUE is -1, not 1. That is why records and saved text below hold -1 after a row was set
// to true.
COleVariant Bool(bool value) { return COleVariant((short)(value ? VARIANT_TRUE : VARIANT_FALSE), VT_BOOL); }

// Reads the property list by the names a person sees and sets rows by the same names. Set and an
// Apply call test one write-back by its return value; Commit sends the list's message and so takes
// the dialog's whole path, including the other selected items.
class AtelierItemPropertiesTest : public AtelierDlgTest {
 protected:
  void SetUp() override {
    AtelierDlgTest::SetUp();
    Open();
    ui::test::ResetModal();
  }
  void TearDown() override {
    // Answers or messages left over from a test are dropped before the dialog is closed.
    ui::test::ResetModal();
    AtelierDlgTest::TearDown();
  }
  // An item added with its group fields set first (the canvas files it under its group then).
  CReportItem* AddGrouped(const char* name, ItemType type, CRect rc, int group, int line) {
    // Unlike Add, the fields are set between making the item and handing it to the canvas; setting
    // them afterwards would leave the canvas's group without it.
    CReportItem* item = suitetest::NewReportItem(name, type, rc);
    item->m_nGroupIndex = group;
    item->m_nGroupLine = line;
    EXPECT_TRUE(canvas->AddItem(item, 1).IsEmpty());
    return item;
  }
  // Names of the top-level groups in list order, so a comparison also checks their order.
  Names Groups() {
    Names names;
    for (int i = 0; i < dlg->m_wndPropList.GetPropertyCount(); ++i)
      names.push_back(std::string(dlg->m_wndPropList.GetProperty(i)->GetName()));
    return names;
  }
  CBCGPProp* Group(const char* name) {
    for (int i = 0; i < dlg->m_wndPropList.GetPropertyCount(); ++i)
      if (CString(dlg->m_wndPropList.GetProperty(i)->GetName()) == name)
        return dlg->m_wndPropList.GetProperty(i);
    return nullptr;
  }
  // An absent group gives an empty list, which then fails the comparison instead of crashing the
  // test.
  Names RowNames(const char* group) {
    Names names;
    if (CBCGPProp* g = Group(group))
      for (int i = 0; i < g->GetSubItemsCount(); ++i)
        names.push_back(std::string(g->GetSubItem(i)->GetName()));
    return names;
  }
  // Gives the first row of that name within the group. The group is needed because names such as
  // "Text", "Font" and "EnableEdit" occur in more than one group.
  CBCGPProp* Row(const char* group, const char* name) {
    if (CBCGPProp* g = Group(group))
      for (int i = 0; i < g->GetSubItemsCount(); ++i)
        if (CString(g->GetSubItem(i)->GetName()) == name) return g->GetSubItem(i);
    return nullptr;
  }
  std::string Status() {
    CString text;
    dlg->GetDlgItem(IDC_EDIT_GROUP)->GetWindowText(text);
    return std::string(text);
  }
  // The row's value as the list would hold it after a person's edit.
  CBCGPProp* Set(const char* group, const char* name, const COleVariant& value) {
    // Only the row changes here. The dialog hears nothing until the test passes the row to an
    // Apply method, so the return value can be checked on its own.
    CBCGPProp* row = Row(group, name);
    EXPECT_NE(nullptr, row) << group << " " << name;
    if (row) row->SetValue(value);
    return row;
  }
  // Cuts one item's text out of the saved template, from its NAME element up to the next
  // "</ITEM_". Fields written before the name are therefore not in it, and an unknown name gives
  // an empty text.
  std::string SavedItem(const char* name) {
    const std::string text = SavedText();
    const std::string open = "<NAME>" + std::string(name) + "</NAME>";
    const size_t at = text.find(open);
    if (at == std::string::npos) return std::string();
    const size_t end = text.find("</ITEM_", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  }
  // Screen coordinates, unlike m_rcPos. Tests compare differences between two such rectangles, not
  // the numbers with the record.
  CRect WindowRect(CReportItem* item) {
    CRect rc;
    item->m_pWnd->GetWindowRect(&rc);
    return rc;
  }
};

// Adds one item of each listed kind and checks the names and the order of its rows. The page group
// and the basic group come first for each of them; the third group depends on the kind.
TEST_F(AtelierItemPropertiesTest, EachKindShowsItsGroupWithItsRowsInOrder) {
  const Names basic = {"Name",     "Border", "TabStop",    "TabIndex",  "Left",           "Top",
                       "Width",    "Height", "GroupIndex", "GroupLine", "GroupMaxBottom", "GroupMinHeight",
                       "PrintItem"};
  const Names text = {"Text",      "TextDefault", "MaxLength",       "ShowDefaultWhenNull", "Font",
                      "TextColor", "Align",       "LineSpacingRule", "LineSpacing",         "DateTimeFormat"};
  // An edit has the 10 text rows and five more. They go in before the last one, so DateTimeFormat
  // stays at the end of 15 rows.
  Names edit = text;
  edit.insert(edit.end() - 1,
              {"EnableEdit", "ConvertDict", "LineCountFontSize", "InitFontName", "PrintVisibleOnly"});
  const Names image = {"FilePath", "ImageText", "ImageType", "QRCodeMode"};
  const struct {
    ItemType type;
    const char* group;
    Names rows;
  } kinds[] = {
      {itLabel, "文本属性", text},
      {itEdit, "文本属性", edit},
      {itPageNumber, "文本属性", text},
      {itImageNote, "文本属性", text},
      {itShape,
       "形状属性",
       {"ShapeType", "LineWidth", "FillStyle", "LineColor", "FillColor", "Text", "Font"}},
      {itPicture, "图片属性", image},
      {itImagePos, "图片属性", image},
      {itCombo, "组合框属性", {"CmbMode", "AutoSort"}},
      {itButton,
       "按钮属性",
       {"BtnType", "Caption", "DiagText", "CheckValue", "BgColor", "BgColorSel", "TextColor", "TextColorSel",
        "Font", "EnableEdit", "SelectLimit"}},
  };
  // Items are 30 high and 40 apart, so they do not overlap: the first stands at 20, the ninth at
  // 340.
  int y = 20;
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.group + std::string(" kind ") + std::to_string(kind.type));
    CReportItem* item = Add(("k" + std::to_string(kind.type)).c_str(), kind.type, CRect(40, y, 200, y + 30));
    y += 40;
    // Called directly, without a click, so the result rests on the item passed in and not on the
    // selection.
    dlg->BuildItemProperties(item);
    EXPECT_EQ((Names{"页面属性", "基本属性", kind.group}), Groups());
    EXPECT_EQ(basic, RowNames("基本属性"));
    EXPECT_EQ(kind.rows, RowNames(kind.group));
  }
}

// Writes values into the record and then builds the sheet, so a row showing them must have read
// the record. Type, text and description are checked together for each row.
TEST_F(AtelierItemPropertiesTest, RowsShowTheRecordWithTheirKindsOptionsAndDescriptions) {
  CReportItem* edit = Add("exam.finding", itEdit, CRect(40, 40, 240, 100), 1, "所见");
  edit->m_nBorderStyle = 2;
  edit->m_nMaxLength = 300;
  edit->m_bShowDefaultWhenNull = 1;
  edit->m_wAlign = 3;
  edit->m_nLineSpacingRule = 4;
  // PrintVisibleOnly has no field of its own: an edit keeps it in m_nCmbMode, where a combo box
  // keeps its drop-down kind.
  edit->m_nCmbMode = 1;  // print visible only
  edit->m_strDTFormat = "yyyy-MM-dd";
  // The current item is set by hand because no click has done it here.
  dlg->m_nCurItemId = (int)edit->m_nCtrlID;
  dlg->BuildItemProperties(edit);

  const struct {
    const char* group;
    const char* row;
    VARTYPE type;
    std::string shown;  // text of the value
    const char* description;
  } rows[] = {
      {"基本属性", "Border", VT_I4, "2", "边框大小,0:没有边框"},
      {"基本属性", "Left", VT_I4, "40", "控件左方到纸张页面左端的距离"},
      {"基本属性", "Width", VT_I4, "200", "控件宽度"},
      {"基本属性", "Height", VT_I4, "60", "控件高度"},
      {"基本属性", "GroupIndex", VT_I4, "-1", "组的序号"},
      {"基本属性", "PrintItem", VT_I4, "1", "是否打印该项目"},
      {"文本属性", "Text", VT_BSTR, "所见", "文本内容"},
      {"文本属性", "MaxLength", VT_I4, "300", "最大输入长度,-1表示不限制"},
      {"文本属性", "ShowDefaultWhenNull", VT_BOOL, "-1", "当给定的值为空值时强制显示默认值"},
      {"文本属性", "Align", VT_BSTR, "居中", "对齐方式"},
      {"文本属性", "LineSpacingRule", VT_BSTR, "固定值B",
       "固定值A:取固定值，但固定值不足单倍行距时按单倍行距算\n固定值B:按实际固定值算\n固定值C:行距=(固定值/"
       "20)倍行高"},
      {"文本属性", "PrintVisibleOnly", VT_BOOL, "-1", "是否只打印可见文本"},
      {"文本属性", "EnableEdit", VT_BOOL, "-1", "是否允许编辑"},
      {"文本属性", "DateTimeFormat", VT_BSTR, "yyyy-MM-dd",
       "日期格式:yyyy或yy表示年\nMM表示月\ndd表示日\nHH或hh表示时(HH=24,hh=12)\nmm表示分\nss表示秒"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.row);
    CBCGPProp* row = Row(r.group, r.row);
    ASSERT_NE(nullptr, row);
    const VARIANT& v = row->GetValue();
    EXPECT_EQ(r.type, v.vt);
    // Brings the three value types to one text form. A true value reads "-1", a number its digits:
    // the width of CRect(40, 40, 240, 100) is 240 - 40 = 200 and the height 100 - 40 = 60.
    const std::string shown = v.vt == VT_BSTR   ? std::string(TextOfValue(v))
                              : v.vt == VT_BOOL ? std::to_string(BooleanOfValue(v))
                                                : std::to_string(IntegerOfValue(v));
    EXPECT_EQ(r.shown, shown);
    EXPECT_STREQ(r.description, row->GetDescription());
  }
  // The list offers fixed choices and cannot be typed into. The record holds a number, not the
  // place in the list: 3 is shown as "居中" above.
  CBCGPProp* align = Row("文本属性", "Align");
  ASSERT_EQ(4, align->GetOptionCount());
  EXPECT_STREQ("左对齐", align->GetOption(0));
  EXPECT_STREQ("PDF按行输出", align->GetOption(3));
  EXPECT_FALSE(align->IsAllowEdit());
  EXPECT_EQ(6, Row("文本属性", "LineSpacingRule")->GetOptionCount());
  EXPECT_NE(nullptr, dynamic_cast<CBCGPCharFormatProp*>(Row("文本属性", "Font")));
  EXPECT_NE(std::string::npos,
            std::string(Row("基本属性", "Name")->GetDescription()).find("{imagebase64}会要求选择图像"));

  CReportItem* button = Add("q", itButton, CRect(40, 200, 200, 230), 1, "是");
  button->m_nBtnType = 2;
  // The limit is given to the canvas's select groups, not written into the record, and the row
  // must still show it.
  canvas->m_SelectGroups.SetSelectLimit(button, "<=1");
  dlg->BuildItemProperties(button);
  EXPECT_EQ("Radio", std::string(TextOfValue(Row("按钮属性", "BtnType")->GetValue())));
  EXPECT_EQ("<=1", std::string(TextOfValue(Row("按钮属性", "SelectLimit")->GetValue())));
  auto* font = dynamic_cast<CBCGPCharFormatProp*>(Row("按钮属性", "Font"));
  ASSERT_NE(nullptr, font);
  EXPECT_EQ(sizeof(CHARFORMAT2), font->GetCharFormat().cbSize);  // the button's own format, cut

  CReportItem* combo = Add("c", itCombo, CRect(40, 260, 200, 290));
  // The row must show DROPDOWNLIST for 7 as well, although choosing that entry stores 1.
  combo->m_nCmbMode = 7;
  dlg->BuildItemProperties(combo);
  EXPECT_EQ("DROPDOWNLIST", std::string(TextOfValue(Row("组合框属性", "CmbMode")->GetValue())));

  CReportItem* picture = Add("p", itPicture, CRect(300, 260, 400, 320));
  dlg->BuildItemProperties(picture);
  EXPECT_NE(nullptr, dynamic_cast<CBCGPFileProp*>(Row("图片属性", "FilePath")));
}

// The shape has its own font structure, while the row holds a LOGFONT. Each value set here must
// come through the conversion unchanged, with the negative height kept negative.
TEST_F(AtelierItemPropertiesTest, AShapeFontRowShowsTheShapeFontThroughAGdiFont) {
  CReportItem* shape = Add("s", itShape, CRect(40, 40, 200, 80));
  CtrlFont font;
  font.strFaceName = "DejaVu Sans";
  font.nHeight = -19;
  font.nWeight = 700;
  font.bItalic = 1;
  dynamic_cast<CMyShape*>(shape->m_pWnd)->SetFont(font);
  dlg->BuildItemProperties(shape);
  auto* row = dynamic_cast<CBCGPFontProp*>(Row("形状属性", "Font"));
  ASSERT_NE(nullptr, row);
  const LOGFONT* lf = row->GetLogFont();
  EXPECT_STREQ("DejaVu Sans", lf->lfFaceName);
  EXPECT_EQ(-19, lf->lfHeight);
  EXPECT_EQ(700, lf->lfWeight);
  EXPECT_EQ(1, lf->lfItalic);
  EXPECT_EQ(0x20, lf->lfPitchAndFamily);
}

// Four items share group 2, and the text in the status line is computed from their lines and
// heights. The other calls cover an item without a group, a group number the dialog cannot look
// up, and no item.
TEST_F(AtelierItemPropertiesTest, TheStatusLineSummarisesTheItemsGroup) {
  CReportItem* a = AddGrouped("a", itEdit, CRect(40, 40, 140, 70), 2, 0);
  AddGrouped("b", itEdit, CRect(150, 40, 250, 110), 2, 0);
  AddGrouped("c", itEdit, CRect(40, 120, 140, 150), 2, 1);
  AddGrouped("d", itEdit, CRect(150, 120, 250, 200), 2, 0);
  CReportItem* alone = Add("alone", itLabel, CRect(300, 40, 400, 70));
  CReportItem* far = AddGrouped("far", itLabel, CRect(300, 100, 400, 130), 40, 0);

  dlg->BuildItemProperties(a);
  // Lines 0, 0, 1, 0 in the group's order are three runs; line 0 has three items, the tallest 80.
  EXPECT_EQ("组ID:2 组控件数:4 组行数:3 当前行:0 行控件数:3 最大高度:80", Status());
  dlg->BuildItemProperties(alone);
  EXPECT_EQ("非分组项目", Status());
  dlg->BuildItemProperties(far);
  EXPECT_EQ("GetGroupItem 异常", Status());
  // Taken before the call with no item, which may change the status line but must leave the groups
  // in place.
  const int groups = dlg->m_wndPropList.GetPropertyCount();
  dlg->BuildItemProperties(nullptr);
  EXPECT_EQ("rptItem==NULL", Status());
  EXPECT_EQ(groups, dlg->m_wndPropList.GetPropertyCount());  // the list stays as it was
}

// Clicking another item rebuilds the list with new group objects, so the closed state has to be
// carried over. The text group was left open and shows that not everything is simply closed.
TEST_F(AtelierItemPropertiesTest, TheBasicGroupKeepsTheOldSecondGroupsExpandedState) {
  CReportItem* a = Add("a", itLabel, CRect(40, 40, 140, 70));
  ClickItem(a);
  Group("基本属性")->Expand(FALSE);
  Group("页面属性")->Expand(FALSE);
  ClickItem(Add("b", itLabel, CRect(200, 40, 300, 70)));
  EXPECT_FALSE(Group("基本属性")->IsExpanded());
  EXPECT_FALSE(Group("页面属性")->IsExpanded());
  EXPECT_TRUE(Group("文本属性")->IsExpanded());
}

// The cases run on one item and build on each other, so the order matters: each expected rectangle
// is the one from the case before with a single change. An unchanged value and a size of 0 or less
// give FALSE and leave the record alone.
TEST_F(AtelierItemPropertiesTest, BasicRowsChangeTheRecordAndSayWhetherToApplyIt) {
  CReportItem* item = Add("a", itEdit, CRect(40, 40, 140, 70));
  ClickItem(item);
  const struct {
    const char* row;
    long value;
    BOOL applied;
    CRect pos;
    int border, groupLine, printItem;
  } cases[] = {
      {"Border", 2, TRUE, CRect(40, 40, 140, 70), 2, 0, 1},
      {"Border", 2, FALSE, CRect(40, 40, 140, 70), 2, 0, 1},
      {"Left", 100, TRUE, CRect(100, 40, 200, 70), 2, 0, 1},
      {"Top", 90, TRUE, CRect(100, 90, 200, 120), 2, 0, 1},
      {"Width", 50, TRUE, CRect(100, 90, 150, 120), 2, 0, 1},
      {"Width", 0, FALSE, CRect(100, 90, 150, 120), 2, 0, 1},
      {"Height", 0, FALSE, CRect(100, 90, 150, 120), 2, 0, 1},
      {"Height", -5, FALSE, CRect(100, 90, 150, 120), 2, 0, 1},
      {"Height", 30, FALSE, CRect(100, 90, 150, 120), 2, 0, 1},
      {"Height", 45, TRUE, CRect(100, 90, 150, 135), 2, 0, 1},
      {"GroupLine", 3, TRUE, CRect(100, 90, 150, 135), 2, 3, 1},
      {"GroupLine", 3, FALSE, CRect(100, 90, 150, 135), 2, 3, 1},
      {"PrintItem", 0, TRUE, CRect(100, 90, 150, 135), 2, 3, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.value));
    CBCGPProp* row = Set("基本属性", c.row, COleVariant(c.value));
    // TRUE tells the caller that the item has to be applied to its window; the call itself has
    // already changed the record.
    const BOOL applied = dlg->ApplyBasicProperty(row, item);
    EXPECT_EQ(c.applied, applied);
    EXPECT_EQ(c.pos, item->m_rcPos);
    // As the list's edit does; saving reads the window back.
    if (applied) canvas->ModifyItem(item, (int)item->m_nCtrlID);
    EXPECT_EQ(c.border, item->m_nBorderStyle);
    EXPECT_EQ(c.groupLine, item->m_nGroupLine);
    EXPECT_EQ(c.printItem, item->m_bPrintItem);
  }
  const std::string saved = SavedItem("a");
  EXPECT_NE(std::string::npos, saved.find("<PRINTITEM>0</PRINTITEM>")) << saved;
  EXPECT_NE(std::string::npos, saved.find("<POSITION>(100,90,150,135)</POSITION>")) << saved;
  EXPECT_NE(std::string::npos, saved.find("<BORDERSTYLE>2</BORDERSTYLE>")) << saved;
  EXPECT_NE(std::string::npos, saved.find("<GROUPLINE>3</GROUPLINE>")) << saved;
}

// The row belongs to one item's sheet, but committing it reaches the whole selection. Items of
// three kinds with different widths show that the value set is the left edge and not a shift or a
// size.
TEST_F(AtelierItemPropertiesTest, LeftOnThreeControlClickedItemsMovesAllThreeWindows) {
  CReportItem* a = Add("a", itLabel, CRect(40, 40, 140, 70));
  CReportItem* b = Add("b", itEdit, CRect(200, 100, 380, 140));
  CReportItem* c = Add("c", itButton, CRect(300, 200, 360, 230), 1, "是");
  CReportItem* untouched = Add("d", itLabel, CRect(400, 300, 500, 330));
  ClickItem(a);
  ClickItem(b, true);
  ClickItem(c, true);
  ASSERT_EQ((Names{"a", "b", "c"}), Selection());
  // Copied before the commit, because the windows move with it. The unselected item is included as
  // a check that it stays.
  const CRect before[] = {WindowRect(a), WindowRect(b), WindowRect(c), WindowRect(untouched)};
  const int widths[] = {100, 180, 60}, oldLefts[] = {40, 200, 300};

  Commit(Row("基本属性", "Left"), COleVariant(100L));
  CReportItem* items[] = {a, b, c};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(std::string(items[i]->m_strName));
    EXPECT_EQ(100, items[i]->m_rcPos.left);
    EXPECT_EQ(widths[i], items[i]->m_rcPos.Width());
    const CRect now = WindowRect(items[i]);
    // The window must move by as much as the record: "a" by 100 - 40 = 60, "b" by 100 - 200 =
    // -100, "c" by 100 - 300 = -200.
    EXPECT_EQ(before[i].left + 100 - oldLefts[i], now.left);
    EXPECT_EQ(before[i].Width(), now.Width());
    EXPECT_EQ(before[i].top, now.top);
  }
  // All three windows stand at the same x, 60 pixels right of where "a" stood.
  EXPECT_EQ(before[0].left + 60, WindowRect(a).left);
  EXPECT_EQ(WindowRect(a).left, WindowRect(b).left);
  EXPECT_EQ(WindowRect(a).left, WindowRect(c).left);
  EXPECT_EQ(before[3], WindowRect(untouched));
  EXPECT_EQ(CRect(400, 300, 500, 330), untouched->m_rcPos);
}

// Buttons of one name form one select group. Two names give two groups at first; the shared name
// must merge them, which requires taking each button out of its old group.
TEST_F(AtelierItemPropertiesTest, NameOnTwoCheckBoxesRegroupsThem) {
  CReportItem* yes = Add("q1", itButton, CRect(40, 40, 140, 70), 1, "是");
  CReportItem* no = Add("q2", itButton, CRect(200, 40, 300, 70), 1, "否");
  ASSERT_EQ(2, canvas->m_SelectGroups.GetSelectGroupCount());
  ClickItem(yes);
  ClickItem(no, true);
  Commit(Row("基本属性", "Name"), COleVariant("exam.answer"));
  EXPECT_EQ("exam.answer", std::string(yes->m_strName));
  EXPECT_EQ("exam.answer", std::string(no->m_strName));
  ASSERT_EQ(1, canvas->m_SelectGroups.GetSelectGroupCount());
  CSelectGroupMgr::SSelectGroup* group = canvas->m_SelectGroups.FindSelectGroup(CString("exam.answer"));
  ASSERT_NE(nullptr, group);
  EXPECT_EQ(2, group->m_arrItems.GetSize());
  EXPECT_EQ(2, Occurrences(SavedText(), "<NAME>exam.answer</NAME>"));
  EXPECT_TRUE(ui::test::ShownMessageBoxes().empty());
}

// The order of the dialog's own list decides, not the place in the name: "x/y(z" is reported for
// "(", although "/" comes earlier. Brackets, braces, "?" and ":" pass, as the name syntax uses
// them, and so does an empty name.
TEST_F(AtelierItemPropertiesTest, TheNameCheckNamesTheFirstListedCharacter) {
  const struct {
    const char* name;
    const char* character;  // nullptr: no warning
  } cases[] = {
      {"exam.name", nullptr},  {"a\\b", "\\"}, {"a(b", "("}, {"a)b", ")"},
      {"a（b", "（"},          {"a）b", "）"}, {"a/b", "/"}, {"a,b", ","},
      {"a。b", "。"},          {"a!b", "!"},   {"a<b", "<"}, {"x/y(z", "("},
      {"a[b]{c}?:d", nullptr}, {"", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message(CAtelierDlg::CheckItemName(c.name));
    if (!c.character) {
      EXPECT_EQ("", message);
      continue;
    }
    EXPECT_EQ("项目名称【" + std::string(c.name) + "】包含字符【" + c.character +
                  "】，可能导致报告XML异常，请确认！！！",
              message);
  }
}

// The message is only a warning. The name still goes into the record and into the saved template,
// and the first listed character alone is named, though the closing bracket is there too.
TEST_F(AtelierItemPropertiesTest, AWarnedItemNameIsStillStored) {
  CReportItem* item = Add("a", itEdit, CRect(40, 40, 140, 70));
  ClickItem(item);
  Commit(Row("基本属性", "Name"), COleVariant("exam.（name）"));
  const auto boxes = ui::test::ShownMessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("项目名称【exam.（name）】包含字符【（】，可能导致报告XML异常，请确认！！！",
            std::string(boxes[0].text));
  EXPECT_EQ("exam.（name）", std::string(item->m_strName));
  EXPECT_NE(std::string::npos, SavedText().find("<NAME>exam.（name）</NAME>"));
}

// Each {imagebase64} in a new name opens its own file dialog and is replaced by that picture's
// text; what stands around the tokens must stay.
TEST_F(AtelierItemPropertiesTest, ImageTokensAskForOnePictureEach) {
  CReportItem* item = Add("a", itLabel, CRect(40, 40, 140, 70));
  ClickItem(item);
  // The expected texts come from the same encoder as the dialog uses. They must differ from empty,
  // or the comparison below would pass with nothing inserted.
  const CString a = CReportCtrl::EncodeImage(kPictureA), b = CReportCtrl::EncodeImage(kPictureB);
  ASSERT_FALSE(a.IsEmpty());
  ASSERT_FALSE(b.IsEmpty());

  ui::test::DialogAnswer first, second;
  first.path = kPictureA;
  second.path = kPictureB;
  // Answers are used up in the order they were queued, so the first token gets picture A and the
  // second picture B.
  ui::test::AnswerDialog(first);
  ui::test::AnswerDialog(second);
  Commit(Row("基本属性", "Name"), COleVariant("exam.[facility=本院1?:{imagebase64}|{imagebase64}]"));
  EXPECT_EQ("exam.[facility=本院1?:" + std::string(a) + "|" + std::string(b) + "]",
            std::string(item->m_strName));
  const auto dialogs = ui::test::ShownDialogs();
  ASSERT_EQ(2u, dialogs.size());
  EXPECT_EQ("file open", std::string(dialogs[0].kind));
  EXPECT_EQ("图像(*.jpg;*.png)|*.jpg;*.png|", std::string(dialogs[0].text));

  // A second dialog cancelled leaves the name as it was.
  const CString old = item->m_strName;
  // Clears the two dialogs counted so far; the count of 2 below is then for this commit alone.
  ui::test::ResetModal();
  ui::test::AnswerDialog(first);
  ui::test::DialogAnswer cancel;
  cancel.result = IDCANCEL;
  ui::test::AnswerDialog(cancel);
  // The first picture is chosen and the second refused. The name must not be stored half replaced.
  Commit(Row("基本属性", "Name"), COleVariant("x{imagebase64}{imagebase64}"));
  EXPECT_EQ(2u, ui::test::ShownDialogs().size());
  EXPECT_EQ(old, item->m_strName);
}

// The limit is 200 * 1024 = 204800 bytes, and a file of exactly that size is already too big. One
// byte less must pass, so the two files pin the edge from both sides.
TEST_F(AtelierItemPropertiesTest, APictureOf204800BytesIsRefusedWithAMessage) {
  CReportItem* item = Add("a", itLabel, CRect(40, 40, 140, 70));
  ClickItem(item);
  const std::string big = temp / "big.png", fits = temp / "fits.png";
  std::ofstream(big, std::ios::binary) << std::string(204800, 'x');
  std::ofstream(fits, std::ios::binary) << std::string(204799, 'x');

  ui::test::DialogAnswer answer;
  answer.path = big.c_str();
  ui::test::AnswerDialog(answer);
  Commit(Row("基本属性", "Name"), COleVariant("img{imagebase64}"));
  EXPECT_EQ("a", std::string(item->m_strName));
  auto boxes = ui::test::ShownMessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("图像转Base64错误，请确保文件大小小于200K", std::string(boxes[0].text));

  ui::test::ResetModal();
  answer.path = fits.c_str();
  ui::test::AnswerDialog(answer);
  Commit(Row("基本属性", "Name"), COleVariant("img{imagebase64}"));
  // "img" is 3 characters, and Base64 makes 4 out of every started group of 3 bytes: (204799 + 2)
  // / 3 = 68267 groups, 273068 characters, 273071 with the prefix.
  EXPECT_EQ(3 + (204799 + 2) / 3 * 4, item->m_strName.GetLength());
  EXPECT_TRUE(ui::test::ShownMessageBoxes().empty());
}

// A FALSE result has two meanings here: the value was unchanged, as in the second "Text" case, or
// it was stored but the item need not be applied again, as for "ConvertDict" or "Align". The
// checks on the record after the loop tell these apart.
TEST_F(AtelierItemPropertiesTest, TextRowsChangeTheRecordOrTheWindow) {
  CReportItem* item = Add("e", itEdit, CRect(40, 40, 240, 100), 1, "旧");
  // Set so that the change of the text has something to clear: a new plain text must drop the
  // extended one.
  item->m_strTextEx = "<link>";
  ClickItem(item);
  const struct {
    const char* row;
    COleVariant value;
    BOOL applied;
  } cases[] = {
      {"Text", COleVariant("新文本"), TRUE},
      {"Text", COleVariant("新文本"), FALSE},
      {"TextDefault", COleVariant("未见异常"), TRUE},
      {"MaxLength", COleVariant(20L), TRUE},
      {"MaxLength", COleVariant(20L), FALSE},
      {"ShowDefaultWhenNull", Bool(true), TRUE},
      {"EnableEdit", Bool(false), TRUE},
      {"EnableEdit", Bool(true), TRUE},
      {"PrintVisibleOnly", Bool(true), TRUE},
      {"PrintVisibleOnly", Bool(true), FALSE},
      {"ConvertDict", COleVariant("1:是;0:否"), FALSE},
      {"LineCountFontSize", COleVariant("1:12"), FALSE},
      {"InitFontName", COleVariant("宋体"), FALSE},
      {"DateTimeFormat", COleVariant("yyyy-MM-dd"), FALSE},
      {"Align", COleVariant("居中"), FALSE},
      {"LineSpacingRule", COleVariant("2倍行距"), FALSE},
      {"LineSpacing", COleVariant(300L), FALSE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(c.applied, dlg->ApplyTextProperty(Set("文本属性", c.row, c.value), item));
  }
  EXPECT_EQ("新文本", std::string(item->m_strText));
  EXPECT_EQ("", std::string(item->m_strTextEx));
  EXPECT_EQ("未见异常", std::string(item->m_strTextDefault));
  EXPECT_EQ(20, item->m_nMaxLength);
  EXPECT_EQ(-1, item->m_bShowDefaultWhenNull);
  EXPECT_EQ(-1, item->m_bEnableEdit);
  // The PrintVisibleOnly row writes this field, and as 1, not as the -1 that the other switches
  // store.
  EXPECT_EQ(1, item->m_nCmbMode);
  EXPECT_EQ("1:是;0:否", std::string(item->m_strConvertDict));
  EXPECT_EQ("1:12", std::string(item->m_strLineFont));
  EXPECT_EQ("yyyy-MM-dd", std::string(item->m_strDTFormat));
  // The chosen texts are turned into the record's numbers: "居中" becomes 3 and "2倍行距" becomes 2.
  EXPECT_EQ(3, item->m_wAlign);
  EXPECT_EQ(2, item->m_nLineSpacingRule);
  EXPECT_EQ(300, item->m_nLineSpacing);

  const std::string saved = SavedItem("e");
  for (const char* field : {"<SHOWDEFAULTWHENNULL>-1</SHOWDEFAULTWHENNULL>", "<ENABLEEDIT>-1</ENABLEEDIT>",
                            "<CMBMODE>1</CMBMODE>", "<ALIGN>3</ALIGN>", "<MAXLENGTH>20</MAXLENGTH>"})
    EXPECT_NE(std::string::npos, saved.find(field)) << field << " in " << saved;

  // Through the list: a changed text reaches the window.
  Commit(Row("文本属性", "Text"), COleVariant("窗口文本"));
  // Text is read from the window itself, since the record alone would not show that the commit was
  // applied.
  CString shown;
  item->m_pWnd->GetWindowText(shown);
  EXPECT_EQ("窗口文本", std::string(shown));
  // Texts match no option fall back to left alignment and single spacing.
  EXPECT_FALSE(dlg->ApplyTextProperty(Set("文本属性", "Align", COleVariant("斜")), item));
  EXPECT_EQ(1, item->m_wAlign);
  dlg->ApplyTextProperty(Set("文本属性", "LineSpacingRule", COleVariant("?")), item);
  // 0 here replaces the 2 stored before, so an unknown text is not ignored but resets the rule.
  EXPECT_EQ(0, item->m_nLineSpacingRule);
}

// The colour lives in the windows, so it is read from there. The selection mixes a label, an edit
// and a button; the unselected label must keep its colour.
TEST_F(AtelierItemPropertiesTest, TextColourGoesToTheSelectedTextItemsOnly) {
  CReportItem* a = Add("a", itLabel, CRect(40, 40, 140, 70), 1, "甲");
  CReportItem* b = Add("b", itEdit, CRect(200, 40, 300, 70), 1, "乙");
  CReportItem* other = Add("c", itLabel, CRect(40, 200, 140, 230), 1, "丙");
  CReportItem* button = Add("d", itButton, CRect(200, 200, 300, 230), 1, "丁");
  ClickItem(a);
  ClickItem(b, true);
  ClickItem(button, true);
  // The button was clicked last and its sheet has no text group. A further Control-click on the
  // label brings the text rows back while the selection still takes the change.
  ClickItem(a, true);
  const auto colourOf = [](CReportItem* item) {
    CHARFORMAT cf{};
    // The size must be filled in before the call, as it tells the control which form of the
    // structure it is given.
    cf.cbSize = sizeof cf;
    dynamic_cast<CMyRichEditCtrl*>(item->m_pWnd)->GetDefaultCharFormat(cf);
    return cf.crTextColor;
  };
  const COLORREF otherBefore = colourOf(other);
  Commit(Row("文本属性", "TextColor"), COleVariant((long)RGB(200, 0, 0)));
  EXPECT_EQ(RGB(200, 0, 0), colourOf(a));
  EXPECT_EQ(RGB(200, 0, 0), colourOf(b));
  EXPECT_EQ(otherBefore, colourOf(other));
}

// Does the same for fonts in two rounds: text items first, then buttons. In each round an
// unselected item of the same kind is compared with its state from before.
TEST_F(AtelierItemPropertiesTest, FontRowsGoToTheSelectedItemsOfTheirKind) {
  CReportItem* a = Add("a", itLabel, CRect(40, 40, 140, 70), 1, "甲");
  CReportItem* b = Add("b", itEdit, CRect(200, 40, 300, 70), 1, "乙");
  CReportItem* other = Add("c", itLabel, CRect(40, 200, 140, 230), 1, "丙");
  CReportItem* q1 = Add("q1", itButton, CRect(40, 100, 140, 130), 1, "是");
  CReportItem* q2 = Add("q2", itButton, CRect(200, 100, 300, 130), 1, "否");
  CReportItem* q3 = Add("q3", itButton, CRect(400, 100, 500, 130), 1, "未");
  ClickItem(a);
  ClickItem(b, true);
  ClickItem(q1, true);
  ClickItem(a, true);
  const auto formatOf = [](CReportItem* item) {
    CHARFORMAT cf{};
    cf.cbSize = sizeof cf;
    dynamic_cast<CMyRichEditCtrl*>(item->m_pWnd)->GetDefaultCharFormat(cf);
    return cf;
  };
  const CHARFORMAT otherBefore = formatOf(other);
  auto* textFont = dynamic_cast<CBCGPCharFormatProp*>(Row("文本属性", "Font"));
  ASSERT_NE(nullptr, textFont);
  // The row's button runs the font dialog; its answer is the row's new format.
  ui::test::DialogAnswer answer;
  // Answers for the font dialog that the row's button opens; the height is in pixels and the
  // weight 700 is bold.
  strcpy(answer.font.lfFaceName, "DejaVu Serif");
  answer.font.lfHeight = -27;
  answer.font.lfWeight = 700;
  ui::test::AnswerDialog(answer);
  textFont->OnClickButton(CPoint());
  // The row has converted the dialog's font to a character format, with yHeight in another unit
  // than lfHeight. Comparing with the row's own format avoids repeating that conversion here.
  const CHARFORMAT wanted = textFont->GetCharFormat();
  ASSERT_STREQ("DejaVu Serif", wanted.szFaceName);
  // Commit is not used because the row already holds the new format; only the message is still to
  // be sent.
  dlg->SendMessage(WM_ATELIER_PROPCHANGED, (WPARAM)textFont, (LPARAM)textFont);
  for (CReportItem* item : {a, b}) {
    SCOPED_TRACE(std::string(item->m_strName));
    const CHARFORMAT cf = formatOf(item);
    EXPECT_STREQ("DejaVu Serif", cf.szFaceName);
    EXPECT_EQ(wanted.yHeight, cf.yHeight);
    // The mask limits the comparison to bold, as other effect bits may differ between the row and
    // the window.
    EXPECT_EQ(wanted.dwEffects & CFE_BOLD, cf.dwEffects & CFE_BOLD);
  }
  EXPECT_STREQ(otherBefore.szFaceName, formatOf(other).szFaceName);
  EXPECT_EQ(otherBefore.yHeight, formatOf(other).yHeight);

  // The button font: the two selected buttons take it, the third keeps its own.
  ClickItem(q1);
  ClickItem(q2, true);
  auto* buttonFont = dynamic_cast<CBCGPCharFormatProp*>(Row("按钮属性", "Font"));
  ASSERT_NE(nullptr, buttonFont);
  CHARFORMAT2 before3{};
  dynamic_cast<CMyButton*>(q3->m_pWnd)->GetFont(before3);
  // Only the face changes; height and weight stay from the first round, because the same answer is
  // used again.
  strcpy(answer.font.lfFaceName, "DejaVu Sans");
  ui::test::AnswerDialog(answer);
  buttonFont->OnClickButton(CPoint());
  ASSERT_STREQ("DejaVu Sans", buttonFont->GetCharFormat().szFaceName);
  // Called for "q2", yet "q1" must take the font too: the method works through the selected
  // buttons. It gives FALSE although the windows have changed.
  EXPECT_FALSE(dlg->ApplyButtonProperty(buttonFont, q2));
  for (CReportItem* item : {q1, q2}) {
    CHARFORMAT2 cf{};
    ASSERT_TRUE(dynamic_cast<CMyButton*>(item->m_pWnd)->GetFont(cf));
    EXPECT_STREQ("DejaVu Sans", cf.szFaceName) << std::string(item->m_strName);
    EXPECT_EQ(buttonFont->GetCharFormat().yHeight, cf.yHeight);
  }
  CHARFORMAT2 after3{};
  dynamic_cast<CMyButton*>(q3->m_pWnd)->GetFont(after3);
  EXPECT_STREQ(before3.szFaceName, after3.szFaceName);
  EXPECT_EQ(before3.yHeight, after3.yHeight);
}

// A text item is selected between the two shapes. It must be passed over without ending the loop,
// so that "s2" after it still gets the font.
TEST_F(AtelierItemPropertiesTest, AShapeFontChangesTheSelectedShapesOnly) {
  CReportItem* s1 = Add("s1", itShape, CRect(40, 40, 140, 70));
  CReportItem* s2 = Add("s2", itShape, CRect(200, 40, 300, 70));
  CReportItem* text = Add("t", itLabel, CRect(40, 100, 140, 130), 1, "字");
  CReportItem* s3 = Add("s3", itShape, CRect(200, 100, 300, 130));
  ClickItem(s1);
  ClickItem(text, true);
  ClickItem(s2, true);
  ClickItem(s1, true);
  CHARFORMAT before{};
  before.cbSize = sizeof before;
  dynamic_cast<CMyRichEditCtrl*>(text->m_pWnd)->GetDefaultCharFormat(before);

  auto* row = dynamic_cast<CBCGPFontProp*>(Row("形状属性", "Font"));
  ASSERT_NE(nullptr, row);
  // Points at the row's own font, so the lines below edit the row in place, as its dialog would,
  // and the message then commits it.
  LOGFONT* lf = row->GetLogFont();
  strcpy(lf->lfFaceName, "DejaVu Serif");
  lf->lfHeight = -24;
  lf->lfWeight = 700;
  lf->lfUnderline = 1;
  dlg->SendMessage(WM_ATELIER_PROPCHANGED, (WPARAM)row, (LPARAM)row);
  for (CReportItem* shape : {s1, s2}) {
    const CtrlFont font = dynamic_cast<CMyShape*>(shape->m_pWnd)->GetFont();
    EXPECT_EQ("DejaVu Serif", std::string(font.strFaceName));
    EXPECT_EQ(-24, font.nHeight);
    EXPECT_EQ(700, font.nWeight);
    EXPECT_EQ(1, font.bUnderline);
  }
  // The unselected shape still has the height of a new shape, not -24.
  EXPECT_EQ(14, dynamic_cast<CMyShape*>(s3->m_pWnd)->GetFont().nHeight);
  CHARFORMAT after{};
  after.cbSize = sizeof after;
  dynamic_cast<CMyRichEditCtrl*>(text->m_pWnd)->GetDefaultCharFormat(after);
  // Both structures start as zeros, so comparing all their bytes is not upset by unused ones.
  EXPECT_EQ(0, memcmp(&before, &after, sizeof before));
}

// Three kinds of item go through one table, each with its own Apply method. Some rows give TRUE
// again for an unchanged value, namely FilePath and the accepted CmbMode texts, while others then
// give FALSE.
TEST_F(AtelierItemPropertiesTest, ShapePictureAndComboRowsChangeTheRecord) {
  CReportItem* shape = Add("s", itShape, CRect(40, 40, 140, 70));
  CReportItem* picture = Add("p", itPicture, CRect(200, 40, 300, 140));
  CReportItem* combo = Add("c", itCombo, CRect(40, 200, 140, 230));
  struct Case {
    CReportItem* item;
    const char* group;
    const char* row;
    COleVariant value;
    BOOL applied;
  };
  const Case cases[] = {
      {shape, "形状属性", "ShapeType", COleVariant(1L), TRUE},
      {shape, "形状属性", "ShapeType", COleVariant(1L), FALSE},
      {shape, "形状属性", "LineWidth", COleVariant(4L), TRUE},
      {shape, "形状属性", "FillStyle", COleVariant(0L), TRUE},
      {shape, "形状属性", "LineColor", COleVariant((long)RGB(0, 0, 255)), TRUE},
      {shape, "形状属性", "FillColor", COleVariant((long)RGB(0, 255, 0)), TRUE},
      {shape, "形状属性", "Text", COleVariant("注"), TRUE},
      {shape, "形状属性", "Text", COleVariant("注"), FALSE},
      {picture, "图片属性", "FilePath", COleVariant(kPictureA), TRUE},
      {picture, "图片属性", "FilePath", COleVariant(kPictureA), TRUE},
      {picture, "图片属性", "ImageText", COleVariant("abc"), TRUE},
      {picture, "图片属性", "ImageType", COleVariant(2L), TRUE},
      {picture, "图片属性", "ImageType", COleVariant(2L), FALSE},
      {picture, "图片属性", "QRCodeMode", COleVariant(3L), TRUE},
      {combo, "组合框属性", "CmbMode", COleVariant("DROPDOWNLIST"), TRUE},
      {combo, "组合框属性", "CmbMode", COleVariant("DROPDOWNLIST"), TRUE},
      {combo, "组合框属性", "CmbMode", COleVariant("dropdown"), TRUE},
      {combo, "组合框属性", "CmbMode", COleVariant("LIST"), FALSE},
      {combo, "组合框属性", "AutoSort", Bool(true), TRUE},
      {combo, "组合框属性", "AutoSort", Bool(true), FALSE},
  };
  CReportItem* built = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row));
    // The sheet is built anew only when the item changes. The cases of one item must therefore
    // stand together, and a repeated case finds the row as the last one left it.
    if (built != c.item) dlg->BuildItemProperties(built = c.item);
    CBCGPProp* row = Set(c.group, c.row, c.value);
    const BOOL applied = c.item == shape     ? dlg->ApplyShapeProperty(row, c.item)
                         : c.item == picture ? dlg->ApplyImageProperty(row, c.item)
                                             : dlg->ApplyComboProperty(row, c.item);
    EXPECT_EQ(c.applied, applied);
  }
  EXPECT_EQ(1, shape->m_nShapeType);
  EXPECT_EQ(4, shape->m_nLineWidth);
  EXPECT_EQ(0, shape->m_nFillStyle);
  EXPECT_EQ(RGB(0, 0, 255), shape->m_crLine);
  EXPECT_EQ(RGB(0, 255, 0), shape->m_crFill);
  EXPECT_EQ("注", std::string(shape->m_strText));
  EXPECT_EQ(kPictureA, std::string(picture->m_strImagePath));
  EXPECT_EQ("abc", std::string(picture->m_strImageText));
  EXPECT_EQ(2, picture->m_nImageType);
  EXPECT_EQ(3, picture->m_nQRCodeMode);
  // DROPDOWNLIST was stored first, then "dropdown" in small letters set 0, and the unknown "LIST"
  // left that as it was.
  EXPECT_EQ(0, combo->m_nCmbMode);
  EXPECT_EQ(-1, combo->m_bAutoSort);
  EXPECT_NE(std::string::npos, SavedItem("s").find("<LINEWIDTH>4</LINEWIDTH>"));
  EXPECT_NE(std::string::npos, SavedItem("p").find("<IMAGETYPE>2</IMAGETYPE>"));
}

// Choosing the same entry again must still be applied, unlike an unchanged number. The roll-back
// points make this visible, since the record looks the same after both commits.
TEST_F(AtelierItemPropertiesTest, DropDownListTwiceAppliesTheRecordTwice) {
  CReportItem* combo = Add("c", itCombo, CRect(40, 40, 140, 70));
  dlg->m_nCurItemId = (int)combo->m_nCtrlID;
  dlg->BuildItemProperties(combo);
  canvas->m_bRollBack = TRUE;
  // Taking a point returns a running number. The two commits add one each and the closing call
  // below a third, hence points + 3; if the second commit were skipped, it would be points + 2.
  const int points = canvas->SaveRollBackPoint();
  Commit(Row("组合框属性", "CmbMode"), COleVariant("DROPDOWNLIST"));
  EXPECT_EQ(1, combo->m_nCmbMode);
  Commit(Row("组合框属性", "CmbMode"), COleVariant("DROPDOWNLIST"));
  EXPECT_EQ(1, combo->m_nCmbMode);
  // Each edit took its roll-back point.
  EXPECT_EQ(points + 3, canvas->SaveRollBackPoint());
  // The combo window must exist after being applied twice.
  EXPECT_TRUE(::IsWindow(combo->m_pWnd->m_hWnd));
  EXPECT_NE(std::string::npos, SavedItem("c").find("<CMBMODE>1</CMBMODE>"));
}

// Rows of one button in three places: the record, the window and the canvas's select group. FALSE
// again does not mean that nothing was stored, as the selected colours, EnableEdit and SelectLimit
// show further down.
TEST_F(AtelierItemPropertiesTest, ButtonRowsChangeTheRecordTheWindowAndTheSelectGroup) {
  CReportItem* button = Add("q", itButton, CRect(40, 40, 140, 70), 1, "是");
  ClickItem(button);
  auto* window = dynamic_cast<CMyButton*>(button->m_pWnd);
  ASSERT_NE(nullptr, window);
  const struct {
    const char* row;
    COleVariant value;
    BOOL applied;
  } cases[] = {
      {"BtnType", COleVariant("Radio"), TRUE},
      {"BtnType", COleVariant("Radio"), FALSE},
      {"BtnType", COleVariant("Other"), FALSE},
      {"Caption", COleVariant("否"), TRUE},
      {"Caption", COleVariant(""), FALSE},
      {"DiagText", COleVariant("诊断"), TRUE},
      {"CheckValue", COleVariant(1L), TRUE},
      {"BgColor", COleVariant((long)RGB(1, 2, 3)), TRUE},
      {"TextColor", COleVariant((long)RGB(4, 5, 6)), TRUE},
      {"BgColorSel", COleVariant((long)RGB(7, 8, 9)), FALSE},
      {"TextColorSel", COleVariant((long)RGB(10, 11, 12)), FALSE},
      {"EnableEdit", Bool(false), FALSE},
      {"SelectLimit", COleVariant(">=1"), FALSE},
  };
  // The order counts: "Radio" is repeated to test an unchanged value, and the empty caption comes
  // after "否" so that the row has a text to return to.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(c.applied, dlg->ApplyButtonProperty(Set("按钮属性", c.row, c.value), button));
  }
  // Still the number for "Radio": the unknown "Other" was refused and did not reset the type.
  EXPECT_EQ(2, button->m_nBtnType);
  EXPECT_EQ("否", std::string(button->m_strText));
  // The refused empty caption shows the current one again.
  EXPECT_EQ("否", std::string(TextOfValue(Row("按钮属性", "Caption")->GetValue())));
  EXPECT_EQ("诊断", std::string(button->m_strTextDefault));
  EXPECT_EQ(1, button->m_nCheck);
  EXPECT_EQ(RGB(1, 2, 3), button->m_crBack);
  EXPECT_EQ(RGB(4, 5, 6), button->m_crText);
  EXPECT_EQ(RGB(7, 8, 9), button->m_crBackSel);
  EXPECT_EQ(RGB(10, 11, 12), button->m_crTextSel);
  EXPECT_EQ(0, button->m_bEnableEdit);
  EXPECT_EQ(">=1", std::string(button->m_strSelectLimit));
  // The limit has to be in the record, from which it is saved, and with the group, which is asked
  // for it here.
  EXPECT_EQ(">=1", std::string(canvas->m_SelectGroups.GetSelectLimit(button)));
  // Done here by hand, as the list's edit would do it for a TRUE result; saving reads back from
  // the window.
  canvas->ModifyItem(button, (int)button->m_nCtrlID);
  const std::string saved = SavedItem("q");
  EXPECT_NE(std::string::npos, saved.find("<BTNTYPE>2</BTNTYPE>")) << saved;
  EXPECT_NE(std::string::npos, saved.find("<TEXT>否</TEXT>")) << saved;

  // Switching editing back on also gives FALSE, but the record changes from 0 to -1.
  EXPECT_TRUE(dlg->ApplyButtonProperty(Set("按钮属性", "EnableEdit", Bool(true)), button) == FALSE);
  EXPECT_EQ(-1, button->m_bEnableEdit);
}

// Here the values come from a loaded file and not from fields set in code, so the path from the
// template through the record to the row is checked as a whole.
TEST_F(AtelierItemPropertiesTest, TheSampleTemplatesItemsShowTheirFileValues) {
  ASSERT_EQ(1, canvas->LoadReport(kSample, 1));
  const struct {
    const char* item;
    const char* group;
    const char* row;
    std::string value;
  } cases[] = {
      {"title", "文本属性", "Align", "右对齐"},
      {"title", "基本属性", "Width", "300"},
      {"title", "基本属性", "TabStop", "0"},
      {"line1", "形状属性", "ShapeType", "2"},
      {"line1", "形状属性", "LineWidth", "2"},
      {"img1", "基本属性", "Border", "1"},
      {"Exam>Finding", "文本属性", "TextDefault", "未见异常"},
      {"urgent", "基本属性", "Name", "urgent"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " " + c.row);
    // Looked up by the name in the file; "Exam>Finding" shows that a name with ">" is found as
    // well.
    CReportItem* item = Item(c.item);
    ASSERT_NE(nullptr, item);
    dlg->BuildItemProperties(item);
    CBCGPProp* row = Row(c.group, c.row);
    ASSERT_NE(nullptr, row);
    const VARIANT& v = row->GetValue();
    // Rows with a text value are compared as they are, the others as whole numbers, so that one
    // table can hold both.
    EXPECT_EQ(c.value, v.vt == VT_BSTR ? std::string(TextOfValue(v)) : std::to_string(IntegerOfValue(v)));
  }
}

}  // namespace
}  // namespace ateliertest
