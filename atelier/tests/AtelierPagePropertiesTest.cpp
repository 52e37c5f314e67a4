// The page group of the property list: its seventeen rows read from the canvas, the expanded
// state carried over a rebuild, and every row written back as the list commits it, read from
// the canvas and from the saved template, with a roll-back point for every edit. Rows are
// committed in the list as a person does (typed and Enter) and as the list reports them
// (message 0x1004), which another process may not send.
#include "AtelierDlgFixture.h"

#include <controls/ControlsTest.h>
#include <propgrid/CBCGPColorProp.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <string>

namespace ateliertest {
namespace {

const char kSample[] = SUITE_SAMPLES_DIR "/report-template/ct_chest.xml";

class AtelierPagePropertiesTest : public AtelierDlgTest {
 protected:
  void SetUp() override {
    AtelierDlgTest::SetUp();
    Open();
    ASSERT_EQ(1, canvas->LoadReport(kSample, 1));
    dlg->BuildPageProperties(nullptr);
    canvas->m_bRollBack = TRUE;
  }
  int IntOf(const char* row) { return (int)PageRow(row)->GetValue().lVal; }
  std::string TextOf(const char* row) {
    const VARIANT& v = PageRow(row)->GetValue();
    return std::string(TextOfValue(v));
  }
  void CommitInt(const char* row, long value) { Commit(PageRow(row), COleVariant(value)); }
  void CommitText(const char* row, const char* value) { Commit(PageRow(row), COleVariant(value)); }
  void CommitBool(const char* row, bool value) {
    Commit(PageRow(row), COleVariant((short)(value ? VARIANT_TRUE : VARIANT_FALSE), VT_BOOL));
  }
};

TEST_F(AtelierPagePropertiesTest, TheGroupShowsTheCanvasPageSettingsInSeventeenRows) {
  canvas->m_strHeaderFiles = "head.xml";
  canvas->m_strPaperSize = "9,2100X2970,P";
  canvas->m_rcMargin = CRect(11, 12, 13, 14);
  canvas->m_rcGroup = CRect(0, 30, 766, 900);
  canvas->m_nGroupBorder = 7;
  canvas->m_nPrintAngle = 90;
  canvas->SetRefLine(0, 1);
  dlg->BuildPageProperties(nullptr);
  ASSERT_EQ(1, dlg->m_wndPropList.GetPropertyCount());
  CBCGPProp* group = dlg->m_wndPropList.GetProperty(0);
  EXPECT_STREQ("页面属性", group->GetName());
  EXPECT_TRUE(group->IsGroup());
  const struct {
    const char* name;
    const char* description;
    VARTYPE type;
  } rows[] = {
      {"HeaderFiles", "页眉文件", VT_BSTR},
      {"ReportName", "报告模板名称", VT_BSTR},
      {"PaperCount", "纸张的数量,范围1-25", VT_I4},
      {"MaxPaperCount", "最大纸张的数量,范围1-25", VT_I4},
      {"Height", "纸张高度", VT_I4},
      {"Width", "纸张宽度", VT_I4},
      {"Margin_Left", "页面边距－左", VT_I4},
      {"Margin_Top", "页面边距－上", VT_I4},
      {"PaperSize",
       "打印纸张\n格式:PaperSize,WidthXHeight,Orientation(LANDSCAPE|横向|L|PORTRAIT|纵向|P)"
       "\nPaperSize值详细参考Paper."
       "txt\nWidthXHeight:单位是mm/10,即800=80mm",
       VT_BSTR},
      {"PaperColor", "纸张的颜色", VT_I4},
      {"BgColor", "纸张外颜色", VT_I4},
      {"RefLineHorz", "是否显示水平参考线", VT_BOOL},
      {"RefLineVert", "是否显示垂直参考线", VT_BOOL},
      {"GroupTop", "组限制最高点", VT_I4},
      {"GroupBottom", "组限制最低点", VT_I4},
      {"GroupBorder", "组项目边框", VT_I4},
      {"PrintAngle", "打印旋转角度", VT_I4},
  };
  ASSERT_EQ(17, group->GetSubItemsCount());
  for (int i = 0; i < 17; ++i) {
    CBCGPProp* row = group->GetSubItem(i);
    EXPECT_STREQ(rows[i].name, row->GetName()) << i;
    EXPECT_STREQ(rows[i].description, row->GetDescription()) << i;
    EXPECT_EQ(rows[i].type, row->GetValue().vt) << rows[i].name;
    EXPECT_EQ(group, row->GetParent());
  }
  EXPECT_EQ("head.xml", TextOf("HeaderFiles"));
  EXPECT_EQ("胸部CT检查报告", TextOf("ReportName"));
  EXPECT_EQ(2, IntOf("PaperCount"));
  EXPECT_EQ(2, IntOf("MaxPaperCount"));
  EXPECT_EQ(1112, IntOf("Height"));
  EXPECT_EQ(766, IntOf("Width"));
  EXPECT_EQ(11, IntOf("Margin_Left"));
  EXPECT_EQ(12, IntOf("Margin_Top"));
  EXPECT_EQ("9,2100X2970,P", TextOf("PaperSize"));
  EXPECT_EQ(16777215, IntOf("PaperColor"));
  EXPECT_EQ(9079434, IntOf("BgColor"));
  EXPECT_EQ(VARIANT_FALSE, PageRow("RefLineHorz")->GetValue().boolVal);
  EXPECT_EQ(VARIANT_TRUE, PageRow("RefLineVert")->GetValue().boolVal);
  EXPECT_EQ(30, IntOf("GroupTop"));
  EXPECT_EQ(900, IntOf("GroupBottom"));
  EXPECT_EQ(7, IntOf("GroupBorder"));
  EXPECT_EQ(90, IntOf("PrintAngle"));
  // The colour rows offer the colour dialog and, as "Default", the colour they were built with.
  auto* paper = dynamic_cast<CBCGPColorProp*>(PageRow("PaperColor"));
  auto* outside = dynamic_cast<CBCGPColorProp*>(PageRow("BgColor"));
  ASSERT_NE(nullptr, paper);
  ASSERT_NE(nullptr, outside);
  EXPECT_EQ((COLORREF)16777215, paper->GetAutomaticColor());
  EXPECT_EQ((COLORREF)9079434, outside->GetAutomaticColor());
}

TEST_F(AtelierPagePropertiesTest, TheExpandedStateOfThePageGroupIsCarriedOver) {
  dlg->m_wndPropList.GetProperty(0)->Expand(FALSE);
  EXPECT_TRUE(dlg->BuildPageProperties(nullptr));  // no second group: counts as expanded
  EXPECT_FALSE(dlg->m_wndPropList.GetProperty(0)->IsExpanded());
  // Clicking an item rebuilds the list: the page group stays collapsed.
  CReportItem* title = Item("title");
  ASSERT_NE(nullptr, title);
  ClickItem(title);
  ASSERT_GE(dlg->m_wndPropList.GetPropertyCount(), 1);
  EXPECT_FALSE(dlg->m_wndPropList.GetProperty(0)->IsExpanded());
  dlg->m_wndPropList.GetProperty(0)->Expand(TRUE);
  dlg->SendMessage(RM_HOSTFOCUS, (WPARAM)-1, 0);
  EXPECT_TRUE(dlg->m_wndPropList.GetProperty(0)->IsExpanded());
  // Only a list with a third group hands its state on.
  int third = 42;
  dlg->BuildPageProperties(&third);
  EXPECT_EQ(42, third);
  dlg->m_wndPropList.AddProperty(new CBCGPProp(CString("基本属性")));
  auto* kind = new CBCGPProp(CString("文本属性"));
  kind->Expand(FALSE);
  dlg->m_wndPropList.AddProperty(kind);
  dlg->m_wndPropList.GetProperty(1)->Expand(FALSE);
  EXPECT_FALSE(dlg->BuildPageProperties(&third));
  EXPECT_EQ(FALSE, third);
  EXPECT_EQ(1, dlg->m_wndPropList.GetPropertyCount());
}

TEST_F(AtelierPagePropertiesTest, PaperCountLaysTheCanvasOutAgainAndEveryEditTakesARollBackPoint) {
  ASSERT_TRUE(
      canvas->ModifyPaper(canvas->m_rcMargin, canvas->m_rcPaper, 3, canvas->m_crPaper, canvas->m_crDesk));
  dlg->BuildPageProperties(nullptr);
  const int points = canvas->GetRollBackCount();
  CommitInt("PaperCount", 2);
  EXPECT_EQ(2, canvas->m_nPageCount);
  EXPECT_EQ(points + 1, canvas->GetRollBackCount());
  EXPECT_FALSE(dlg->m_bBusy);
  // The scroll range follows two pages.
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_RANGE;
  canvas->GetScrollInfo(SB_VERT, &info);
  const int twoPages = info.nMax;
  EXPECT_NE(std::string::npos, SavedText().find("COUNT=\"2\""));
  // The same count again: nothing changes, but a roll-back point is taken.
  CommitInt("PaperCount", 2);
  EXPECT_EQ(2, canvas->m_nPageCount);
  EXPECT_EQ(points + 2, canvas->GetRollBackCount());
  canvas->GetScrollInfo(SB_VERT, &info);
  EXPECT_EQ(twoPages, info.nMax);
  // 0 is taken to the canvas, which keeps its count.
  CommitInt("PaperCount", 0);
  EXPECT_EQ(2, canvas->m_nPageCount);
  // A count above the spin range goes as it is.
  CommitInt("PaperCount", 30);
  EXPECT_EQ(30, canvas->m_nPageCount);
  // "返回上一个状态" undoes the last edit.
  dlg->SendMessage(WM_SYSCOMMAND, IDM_ROLLBACK, 0);
  EXPECT_EQ(2, canvas->m_nPageCount);
}

TEST_F(AtelierPagePropertiesTest, EveryRowIsWrittenBackAndSaved) {
  CommitText("HeaderFiles", "a.xml;b.xml");
  CommitText("ReportName", "新的报告");
  CommitInt("MaxPaperCount", 9);
  CommitInt("Height", 1000);
  CommitInt("Width", 700);
  CommitInt("Margin_Left", 15);
  CommitInt("Margin_Top", 25);
  CommitText("PaperSize", "9,2100X2970,L");
  CommitInt("PaperColor", 0x00E0F0FF);
  CommitInt("BgColor", 0x00404040);
  CommitInt("GroupTop", 40);
  CommitInt("GroupBottom", 950);
  CommitInt("GroupBorder", 3);
  CommitInt("PrintAngle", 180);
  EXPECT_EQ(CString("a.xml;b.xml"), canvas->m_strHeaderFiles);
  EXPECT_EQ(CString("新的报告"), canvas->m_strReportName);
  EXPECT_EQ(9, canvas->m_nMaxPageCount);
  EXPECT_EQ(CRect(0, 0, 700, 1000), canvas->m_rcPaper);
  EXPECT_EQ(15, canvas->m_rcMargin.left);
  EXPECT_EQ(25, canvas->m_rcMargin.top);
  EXPECT_EQ(CString("9,2100X2970,L"), canvas->m_strPaperSize);
  EXPECT_EQ((COLORREF)0x00E0F0FF, canvas->m_crPaper);
  EXPECT_EQ((COLORREF)0x00404040, canvas->m_crDesk);
  EXPECT_EQ(40, canvas->m_rcGroup.top);
  EXPECT_EQ(950, canvas->m_rcGroup.bottom);
  EXPECT_EQ(3, canvas->m_nGroupBorder);
  EXPECT_EQ(180, canvas->m_nPrintAngle);
  EXPECT_EQ(2, canvas->m_nPageCount);
  const std::string saved = SavedText();
  for (const char* part :
       {"NAME=\"新的报告\"", "HEADERFILES=\"a.xml;b.xml\"", "PAPERSIZE=\"9,2100X2970,L\"", "MAX_COUNT=\"9\"",
        "(0,0,700,1000)</PAPER>", "<MARGIN>(15,25,", "PRINTANGLE=\"180\"", "GROUP_BORDER=\"3\"",
        "BGCOLOR=\"14741759\"", "BORDERCOLOR=\"4210752\"", "(0,40,"})
    EXPECT_NE(std::string::npos, saved.find(part)) << part << "\n" << saved;
  EXPECT_EQ(14, canvas->GetRollBackCount());
}

TEST_F(AtelierPagePropertiesTest, RowNamesAreMatchedWithoutCaseAndGroupNamesExactly) {
  auto* group = new CBCGPProp(CString("页面属性"));
  auto* shouting = new CBCGPProp("MARGIN_TOP", COleVariant((long)33), "");
  group->AddSubItem(shouting);
  dlg->m_wndPropList.AddProperty(group);
  Commit(shouting, COleVariant((long)33));
  EXPECT_EQ(33, canvas->m_rcMargin.top);
  // The same row in a group of another name is no page row.
  auto* other = new CBCGPProp(CString("页面属性 "));
  auto* row = new CBCGPProp("Margin_Top", COleVariant((long)44), "");
  other->AddSubItem(row);
  dlg->m_wndPropList.AddProperty(other);
  Commit(row, COleVariant((long)44));
  EXPECT_EQ(33, canvas->m_rcMargin.top);
}

TEST_F(AtelierPagePropertiesTest, TheReferenceLinesStoreMinusOneAndAlwaysRedraw) {
  CommitBool("RefLineVert", true);
  EXPECT_EQ(-1, canvas->GetRefLineVert());
  EXPECT_EQ(0, canvas->GetRefLineHorz());
  CommitBool("RefLineHorz", true);
  EXPECT_EQ(-1, canvas->GetRefLineHorz());
  EXPECT_EQ(-1, canvas->GetRefLineVert());
  // Off again, and the same value once more: the page is redrawn each time.
  CommitBool("RefLineVert", false);
  EXPECT_EQ(0, canvas->GetRefLineVert());
  ui::UpdateWindowTree(dlg->m_hWnd);
  CRect update;
  CommitBool("RefLineVert", false);
  EXPECT_TRUE(::GetUpdateRect(canvas->m_hWnd, &update, FALSE));
  EXPECT_EQ(4, canvas->GetRollBackCount());
}

TEST_F(AtelierPagePropertiesTest, TheDefaultColourIsThePaperColourTheListWasBuiltWith) {
  auto* paper = dynamic_cast<CBCGPColorProp*>(PageRow("PaperColor"));
  ASSERT_NE(nullptr, paper);
  Commit(paper, COleVariant((long)0x00C0C0FF));
  EXPECT_EQ((COLORREF)0x00C0C0FF, canvas->m_crPaper);
  // The person picks "Default" in the row's menu.
  ui::test::ChooseMenuItem(CBCGPColorProp::kAutomaticCommand);
  paper->OnClickButton(paper->GetRect().BottomRight() - CSize(3, 3));
  ui::test::PumpMessages();
  EXPECT_EQ((COLORREF)16777215, canvas->m_crPaper);
}

TEST_F(AtelierPagePropertiesTest, ATypedNameReachesTheTemplateAndTheListIsNotRebuilt) {
  CBCGPProp* name = PageRow("ReportName");
  dlg->m_wndPropList.SetCurSel(name);
  ASSERT_TRUE(dlg->m_wndPropList.EditItem(name));
  HWND edit = ::GetFocus();
  ASSERT_NE(nullptr, edit);
  ::SendMessage(edit, EM_SETSEL, 0, -1);
  ui::test::KeyPress(VK_DELETE);
  ui::test::Type("肺部报告");
  ui::test::KeyPress(VK_RETURN);
  ui::test::PumpMessages();
  EXPECT_EQ(CString("肺部报告"), canvas->m_strReportName);
  // The row the person edited is still the list's.
  EXPECT_EQ(name, PageRow("ReportName"));
  EXPECT_TRUE(dlg->IsWindowVisible());
}

TEST_F(AtelierPagePropertiesTest, RowsAreTakenOnlyWhenTheListHoldsThemAndOnlyFromThisProcess) {
  CBCGPProp* count = PageRow("PaperCount");
  // A row the list does not hold, and a message without a row.
  CBCGPProp stray("PaperCount", COleVariant((long)5), "");
  auto* lonely = new CBCGPProp("PaperCount", COleVariant((long)6), "");
  dlg->SendMessage(WM_ATELIER_PROPCHANGED, (WPARAM)&stray, (LPARAM)&stray);
  dlg->SendMessage(WM_ATELIER_PROPCHANGED, 0, (LPARAM)count);
  dlg->SendMessage(WM_ATELIER_PROPCHANGED, (WPARAM)count, 0);
  dlg->SendMessage(WM_ATELIER_PROPCHANGED, (WPARAM)lonely, (LPARAM)lonely);
  delete lonely;
  EXPECT_EQ(2, canvas->m_nPageCount);
  EXPECT_EQ(0, canvas->GetRollBackCount());
  // Another process of the user sends the right number: it is never followed.
  count->SetValue(COleVariant((long)3));
  const std::string number = std::to_string((long long)(intptr_t)count);
  const std::string out = RunHost({"--title", "Atelier", "send", "4100", number, number});
  EXPECT_NE(std::string::npos, out.find("sent message 4100 0")) << out;
  EXPECT_EQ(2, canvas->m_nPageCount);
  EXPECT_EQ(0, canvas->GetRollBackCount());
  // The list's own message is taken.
  dlg->SendMessage(WM_ATELIER_PROPCHANGED, (WPARAM)count, (LPARAM)count);
  EXPECT_EQ(3, canvas->m_nPageCount);
}

TEST(AtelierValues, ConversionsOfTheWriteBack) {
  EXPECT_EQ(CString("文字"), TextOfValue(COleVariant("文字")));
  EXPECT_EQ(CString(), TextOfValue(COleVariant()));
  EXPECT_EQ(-5, IntegerOfValue(COleVariant((long)-5)));
  EXPECT_EQ(0, IntegerOfValue(COleVariant()));
  EXPECT_EQ(-1, BooleanOfValue(COleVariant((short)VARIANT_TRUE, VT_BOOL)));
  EXPECT_EQ(0, BooleanOfValue(COleVariant((short)VARIANT_FALSE, VT_BOOL)));
  EXPECT_EQ(0, BooleanOfValue(COleVariant()));
}

}  // namespace
}  // namespace ateliertest
