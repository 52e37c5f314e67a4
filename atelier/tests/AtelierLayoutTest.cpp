// The main dialog as it starts and lays itself out: its controls and system menu, the property
// area's width from the profile (Config/LeftWidth), the steps of 100 pixels and their bounds,
// and the four areas OnSize places.
#include "AtelierDlgFixture.h"

#include <controls/CButton.h>
#include <controls/ControlsTest.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <string>

namespace ateliertest {
namespace {

// The screen rectangle is turned into the dialog's client coordinates, so results compare directly
// with GetClientRect and with each other. An id with no control gives back the untouched default
// rectangle instead of failing the test.
CRect PlaceOf(CWnd* dialog, UINT id) {
  CRect rc;
  CWnd* w = dialog->GetDlgItem((int)id);
  if (!w) return rc;
  w->GetWindowRect(&rc);
  dialog->ScreenToClient(&rc);
  return rc;
}

// The same conversion for windows held as members of the dialog, so that the property list and the
// report can be compared with the frames that mark their places.
CRect PlaceOf(CWnd* dialog, CWnd& w) {
  CRect rc;
  w.GetWindowRect(&rc);
  dialog->ScreenToClient(&rc);
  return rc;
}

// Needs Open to have run before any helper that reads the dialog, since they all go through dlg.
class AtelierLayoutTest : public AtelierDlgTest {
 protected:
  // A failed ASSERT in a helper leaves only the helper; the calling test is marked as failed but
  // runs on.
  void Stored(int width) { ASSERT_TRUE(profile->WriteProfileInt("Config", "LeftWidth", width)); }
  // The default of -7 is a value no test stores, so getting it back means the key is absent. That
  // keeps "nothing written" apart from a stored 0.
  int StoredWidth() { return (int)profile->GetProfileInt("Config", "LeftWidth", -7); }
  int ClientWidth() {
    CRect client;
    dlg->GetClientRect(&client);
    return client.Width();
  }
  // The four areas as OnSize places them for the dialog's present width of the property area.
  void ExpectAreasFor(UINT width) {
    // Every rectangle is read afresh here, so call this after the width has changed and not
    // before.
    CRect client;
    dlg->GetClientRect(&client);
    const CRect group = PlaceOf(dlg.get(), IDC_PROPERTY_GROUP);
    const CRect frame = PlaceOf(dlg.get(), IDC_PROPERTY_FRAME);
    const CRect edit = PlaceOf(dlg.get(), IDC_EDIT_GROUP);
    const CRect report = PlaceOf(dlg.get(), IDC_REPORT_FRAME);
    // The split lies 10 pixels right of the group box. With the group at left 10 and a width of
    // 260, the group ends at 270, the split is 280, the property frame ends at 260, the edit group
    // starts at 280 and the report at 290.
    const int split = group.left + (int)width + 10;
    EXPECT_EQ((int)width, group.Width());
    EXPECT_EQ(client.Height() - 10, group.bottom);
    EXPECT_EQ(split - 20, frame.right);
    EXPECT_EQ(client.Height() - 20, frame.bottom);
    EXPECT_EQ(split, edit.left);
    EXPECT_EQ(client.Width() - 10, edit.right);
    EXPECT_EQ(split + 10, report.left);
    EXPECT_EQ(client.Width() - 20, report.right);
    EXPECT_EQ(client.Height() - 20, report.bottom);
    // Both child windows must cover their frame controls exactly; a frame that moves without its
    // window fails here.
    EXPECT_EQ(frame, PlaceOf(dlg.get(), dlg->m_wndPropList));
    EXPECT_EQ(report, PlaceOf(dlg.get(), dlg->m_wndReport));
  }
};

TEST_F(AtelierLayoutTest, TheDialogStartsWithItsControlsTheCanvasInDesignModeAndThePageGroup) {
  Open();
  EXPECT_EQ(CString("Atelier"), [&] {
    CString t;
    dlg->GetWindowText(t);
    return t;
  }());
  const struct {
    UINT id;
    const char* text;
  } controls[] = {{IDC_TOOLS_GROUP, "操作"},
                  {IDC_TYPE_MOVE, "移动"},
                  {IDC_TYPE_LABEL, "标签"},
                  {IDC_TYPE_EDIT, "编辑框"},
                  {IDC_TYPE_SHAPE, "形状"},
                  {IDC_TYPE_PICTURE, "图片"},
                  {IDC_TYPE_COMBO, "组合框"},
                  {IDC_TYPE_BUTTON, "按钮"},
                  {IDC_TYPE_PAGENUMBER, "页码"},
                  {IDC_TYPE_IMAGENOTE, "Image Note"},
                  {IDC_TYPE_IMAGEPOS, "Image Pos"},
                  {IDC_TYPE_TABLE, "表格"},
                  {IDC_LOAD, "读取"},
                  {IDC_SAVE, "保存"},
                  {IDC_COPY_PAGE_ITEMS, "拷贝"},
                  {IDC_DELETE_PAGE_ITEMS, "删除"},
                  {IDC_PREVIEW, "预览"},
                  {IDC_ALIGN_LEFT, "左对齐"},
                  {IDC_ALIGN_RIGHT, "右对齐"},
                  {IDC_ALIGN_TOP, "上对齐"},
                  {IDC_ALIGN_BOTTOM, "下对齐"},
                  {IDC_CHAIN_HORZ, "横排列"},
                  {IDC_CHAIN_VERT, "竖排列"},
                  {IDC_SAME_WIDTH, "同宽"},
                  {IDC_SAME_HEIGHT, "同高"},
                  {IDC_SAME_SIZE, "同大小"},
                  {IDC_SAME_FONT, "同字体"},
                  {IDC_CENTER_ON_PAGE, "页面居中"},
                  {IDC_PROPERTY_GROUP, "属性"},
                  {IDC_EDIT_GROUP, "编辑区"}};
  for (const auto& c : controls) {
    CWnd* w = dlg->GetDlgItem((int)c.id);
    // The ASSERT ends the test before a missing control is dereferenced in the lines below.
    ASSERT_NE(nullptr, w) << c.id;
    CString text;
    w->GetWindowText(text);
    EXPECT_EQ(CString(c.text), text) << c.id;
  }
  // The two frames only mark positions: they stay hidden while the property list and the report
  // are laid over them.
  EXPECT_FALSE(dlg->GetDlgItem(IDC_PROPERTY_FRAME)->IsWindowVisible());
  EXPECT_FALSE(dlg->GetDlgItem(IDC_REPORT_FRAME)->IsWindowVisible());
  // The checked button and m_nCurType have to agree from the start: the move button goes with type
  // 0.
  EXPECT_EQ(BST_CHECKED, ((CButton*)dlg->GetDlgItem(IDC_TYPE_MOVE))->GetCheck());
  EXPECT_EQ(0, dlg->m_nCurType);
  EXPECT_EQ(IDC_REPORTCTRL, dlg->m_wndReport.GetDlgCtrlID());
  EXPECT_EQ(IDC_PROPLIST, dlg->m_wndPropList.GetDlgCtrlID());
  EXPECT_TRUE(dlg->m_wndReport.GetDesign());
  CString name;
  dlg->m_wndReport.GetWindowText(name);
  EXPECT_EQ(CString("ReportCtrl"), name);
  EXPECT_EQ(PlaceOf(dlg.get(), IDC_REPORT_FRAME), PlaceOf(dlg.get(), dlg->m_wndReport));
  EXPECT_EQ(PlaceOf(dlg.get(), IDC_PROPERTY_FRAME), PlaceOf(dlg.get(), dlg->m_wndPropList));
  // An ASSERT, because the next line reads property 0 and needs it to exist.
  ASSERT_EQ(1, dlg->m_wndPropList.GetPropertyCount());
  EXPECT_STREQ("页面属性", dlg->m_wndPropList.GetProperty(0)->GetName());
  // The test dialog is made hidden.
  ASSERT_TRUE(dlg->m_dlgTest.m_hWnd);
  EXPECT_FALSE(dlg->m_dlgTest.IsWindowVisible());
  EXPECT_EQ(1, dlg->m_nNextTabIndex);
  EXPECT_TRUE(dlg->m_bTabStop);
  EXPECT_FALSE(dlg->m_bTabOrderMode);
  EXPECT_TRUE(dlg->m_strFilePath.IsEmpty());
  EXPECT_EQ(nullptr, dlg->m_hHostWnd);
  EXPECT_TRUE(dlg->m_strHostTemplate.IsEmpty());
}

TEST_F(AtelierLayoutTest, TheSystemMenuHoldsTheEditorsCommandsInOrder) {
  Open();
  // FALSE returns the window's own copy of the system menu with its changes; TRUE would reset it
  // to the default menu.
  CMenu* menu = dlg->GetSystemMenu(FALSE);
  ASSERT_NE(nullptr, menu);
  const struct {
    UINT id;  // 0: a separator
    const char* text;
  } expected[] = {{0, ""},
                  {IDM_ABOUTBOX, "关于 Atelier(&A)..."},
                  {0, ""},
                  {IDM_WIDEN_PROPERTIES, "扩大属性区域"},
                  {IDM_NARROW_PROPERTIES, "缩小属性区域"},
                  {0, ""},
                  {IDM_TABORDER_START, "设置Tab顺序"},
                  {IDM_TABORDER_STOP, "停止Tab设置"},
                  {0, ""},
                  {IDM_SAVE_HTML, "保存为HTML模版"},
                  {IDM_ROLLBACK, "返回上一个状态"},
                  {IDM_ROLLBACK_SWITCH, "开启或关闭回退功能"},
                  {IDM_MOVE_FOCUS, "移动当前项目"},
                  {IDM_PAGE_SIZE, "页面大小计算"}};
  // The counts must match before the loop, which runs to the menu's count and would read past the
  // table if the menu were longer.
  ASSERT_EQ((int)(sizeof expected / sizeof expected[0]), menu->GetMenuItemCount());
  for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
    EXPECT_EQ(expected[i].id, menu->GetMenuItemID(i)) << i;
    CString text;
    menu->GetMenuString((UINT)i, text, MF_BYPOSITION);
    EXPECT_EQ(CString(expected[i].text), text) << i;
  }
}

TEST_F(AtelierLayoutTest, WithoutAStoredWidthTheResourceLayoutStays) {
  Open();
  const CRect group = PlaceOf(dlg.get(), IDC_PROPERTY_GROUP);
  const CRect report = PlaceOf(dlg.get(), IDC_REPORT_FRAME);
  // No INI file at all.
  dlg->SendMessage(WM_TIMER, ATELIER_TIMER_LEFT_WIDTH, 0);
  // A width of 0 means that none has been set, so OnSize keeps the resource's horizontal layout.
  EXPECT_EQ(0u, dlg->m_nLeftWidth);
  EXPECT_EQ(group, PlaceOf(dlg.get(), IDC_PROPERTY_GROUP));
  EXPECT_EQ(report, PlaceOf(dlg.get(), IDC_REPORT_FRAME));
  // Still the default, so a tick without a stored width must not write one either.
  EXPECT_EQ(-7, StoredWidth());
  // A stored 0 counts as none.
  Stored(0);
  dlg->SetLeftWidth(0);
  EXPECT_EQ(0u, dlg->m_nLeftWidth);
  EXPECT_EQ(group, PlaceOf(dlg.get(), IDC_PROPERTY_GROUP));
  // The 0 is left as it is and not raised to the lower bound of 100, unlike a stored 40.
  EXPECT_EQ(0, StoredWidth());
}

TEST_F(AtelierLayoutTest, TheTimerAppliesTheStoredWidthOnce) {
  // The width has to be in the profile before the dialog opens. This profile object is released
  // first, so the 260 seen later comes from what was stored and not from the object.
  profile = std::make_unique<base::AppProfile>(CString(), "atelier");
  Stored(260);
  profile.reset();
  Open();
  EXPECT_EQ(0u, dlg->m_nLeftWidth);  // the resource layout until the timer's first tick
  dlg->SendMessage(WM_TIMER, ATELIER_TIMER_LEFT_WIDTH, 0);
  EXPECT_EQ(260u, dlg->m_nLeftWidth);
  ExpectAreasFor(260);
  // The timer is gone: a later change of the profile is not applied by it.
  Stored(300);
  // Lets queued messages through; a timer still running could bring in the 300 here.
  ui::test::PumpMessages();
  EXPECT_EQ(260u, dlg->m_nLeftWidth);
}

TEST_F(AtelierLayoutTest, StepsOfAHundredPixelsKeepBothBounds) {
  Open();
  // Measured before the first step, because afterwards the group box no longer has its resource
  // width.
  const int resourceWidth = [&] {
    CRect rc;
    dlg->GetDlgItem(IDC_PROPERTY_GROUP)->GetClientRect(&rc);
    return rc.Width();
  }();
  const int most = ClientWidth() - 100;
  // Keeps room between the bounds, so that the last step from 100 to 200 is not cut off by the
  // upper one.
  ASSERT_GT(most, 300);
  // The first step starts from the group box's client width.
  dlg->SendMessage(WM_SYSCOMMAND, IDM_WIDEN_PROPERTIES, 0);
  EXPECT_EQ((UINT)(resourceWidth + 100), dlg->m_nLeftWidth);
  EXPECT_EQ(resourceWidth + 100, StoredWidth());
  ExpectAreasFor(dlg->m_nLeftWidth);
  // Widening stops at the client width less 100.
  for (int i = 0; i < 20; ++i) dlg->SendMessage(WM_SYSCOMMAND, IDM_WIDEN_PROPERTIES, 0);
  EXPECT_EQ((UINT)most, dlg->m_nLeftWidth);
  EXPECT_EQ(most, StoredWidth());
  ExpectAreasFor((UINT)most);
  // Narrowing stops at 100.
  for (int i = 0; i < 20; ++i) dlg->SendMessage(WM_SYSCOMMAND, IDM_NARROW_PROPERTIES, 0);
  EXPECT_EQ(100u, dlg->m_nLeftWidth);
  EXPECT_EQ(100, StoredWidth());
  ExpectAreasFor(100);
  // The surplus steps leave no debt: one step up from the bound gives 200 at once.
  dlg->SendMessage(WM_SYSCOMMAND, IDM_WIDEN_PROPERTIES, 0);
  EXPECT_EQ(200u, dlg->m_nLeftWidth);
}

TEST_F(AtelierLayoutTest, AStoredWidthOutsideTheBoundsIsBroughtInside) {
  Open();
  const int most = ClientWidth() - 100;
  // Both bounds, a value inside them and one beyond each. As a 32-bit unsigned number, -5 is
  // 4294967291, so it meets the upper bound and not the lower one.
  const struct {
    int stored;
    int expected;
  } cases[] = {{40, 100}, {100, 100}, {250, 250}, {5000, most}, {-5, most}};  // unsigned: -5 is huge
  for (const auto& c : cases) {
    Stored(c.stored);
    // An argument of 0 asks for the stored width, so each case replaces the width left by the one
    // before.
    dlg->SetLeftWidth(0);
    EXPECT_EQ((UINT)c.expected, dlg->m_nLeftWidth) << c.stored;
    // The bounded width is also written back: after a stored 40 the profile holds 100.
    EXPECT_EQ(c.expected, StoredWidth()) << c.stored;
    ExpectAreasFor((UINT)c.expected);
  }
}

TEST_F(AtelierLayoutTest, ResizingTheDialogMovesTheAreasWithItsEdges) {
  Open();
  // The size is that of the whole window, so the client area is read afterwards instead of being
  // taken as 1200 by 800.
  dlg->SetWindowPos(nullptr, 0, 0, 1200, 800, SWP_NOZORDER | SWP_NOMOVE);
  CRect client;
  dlg->GetClientRect(&client);
  const CRect group = PlaceOf(dlg.get(), IDC_PROPERTY_GROUP);
  const CRect report = PlaceOf(dlg.get(), IDC_REPORT_FRAME);
  EXPECT_EQ(client.Height() - 10, group.bottom);
  EXPECT_EQ(client.Width() - 20, report.right);
  EXPECT_EQ(client.Height() - 20, report.bottom);
  EXPECT_EQ(report, PlaceOf(dlg.get(), dlg->m_wndReport));
  // Without a width of its own the property area keeps the resource's left and right.
  const CRect resourceEdit = PlaceOf(dlg.get(), IDC_EDIT_GROUP);
  dlg->SetWindowPos(nullptr, 0, 0, 1000, 700, SWP_NOZORDER | SWP_NOMOVE);
  EXPECT_EQ(resourceEdit.left, PlaceOf(dlg.get(), IDC_EDIT_GROUP).left);
  EXPECT_EQ(group.Width(), PlaceOf(dlg.get(), IDC_PROPERTY_GROUP).Width());
  // Minimised, nothing moves.
  const CRect before = PlaceOf(dlg.get(), IDC_REPORT_FRAME);
  // The message carries a client size of 0 by 0; areas placed from that would end at 0 - 20 = -20.
  dlg->SendMessage(WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(0, 0));
  EXPECT_EQ(before, PlaceOf(dlg.get(), IDC_REPORT_FRAME));
}

}  // namespace
}  // namespace ateliertest
