/*
 * Runs dialogs built from in-memory templates and checks their data exchange, keyboard movement,
 * modal state and painting. The fixture registers the measurement template, so MeasureDialog finds
 * it by id. Modal tests queue a lambda with ScriptDialog before DoModal, which runs it while the
 * dialog is open; modeless tests call CreateIndirect and destroy the window themselves. Painting
 * tests call UpdateWindowTree before they read pixels, so that pending paints are done.
 */
#include "ControlsTestSupport.h"

#include <controls/CDialog.h>
#include <controls/ControlsTest.h>
#include <ui/MessageLoop.h>

#include <cstdio>
#include <fstream>

using namespace controlstest;

namespace {

// The first radio button also has the number 1009. The two do not clash: this one selects a
// template, the other a control inside the dialog.
const UINT kMeasureDialog = 1009;

// A dialog in the shape of a measurement entry: a name, a minimum, an option, a choice.
DialogTemplate MeasureTemplate() {
  DialogTemplate t;
  t.cx = 200;
  t.cy = 130;
  t.caption = "添加测量值";
  t.fontFace = "宋体";
  // The order of the Add calls is the tab order. WS_GROUP on 1009 opens the radio group and
  // WS_GROUP on 1032 closes it, so arrow keys stay between 1009 and 1010. Positions and sizes are
  // in dialog units, not pixels.
  t.Add(WC_STATIC, "名称:", 0xFFFF, 7, 9, 40, 10)
      .Add(WC_EDIT, "", 1030, 50, 7, 140, 14, WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL)
      .Add(WC_EDIT, "", 1031, 50, 25, 60, 14, WS_VISIBLE | WS_BORDER | WS_TABSTOP)
      .Add(WC_BUTTON, "单选一", 1009, 7, 45, 60, 12, WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON)
      .Add(WC_BUTTON, "单选二", 1010, 70, 45, 60, 12, WS_VISIBLE | BS_AUTORADIOBUTTON)
      .Add(WC_BUTTON, "选项", 1032, 7, 62, 60, 12, WS_VISIBLE | WS_GROUP | WS_TABSTOP | BS_AUTOCHECKBOX)
      .Add(WC_COMBOBOX, "", 1033, 70, 62, 120, 60, WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL)
      .Add(WC_LISTBOX, "", 1034, 7, 80, 80, 30, WS_VISIBLE | WS_BORDER | WS_TABSTOP | LBS_NOTIFY)
      .Add(WC_BUTTON, "确定", IDOK, 90, 110, 50, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON)
      .Add(WC_BUTTON, "取消", IDCANCEL, 145, 110, 50, 14, WS_VISIBLE | WS_TABSTOP);
  return t;
}

// The public members are the dialog's data: DoDataExchange copies them into the controls when the
// dialog opens and back when it is accepted. Tests read them after DoModal, when the window no
// longer exists.
class MeasureDialog : public CDialog {
 public:
  MeasureDialog(CWnd* parent) : CDialog(kMeasureDialog, parent) {}
  CString m_name = "长径";
  int m_min = 5;
  // Zero-based position in the group that starts at 1009, so 1 means button 1010.
  int m_radio = 1;
  int m_check = 0;
  // Index into the strings DoDataExchange adds to the combo, so 2 is "ml".
  int m_choice = 2;
  CComboBox m_combo;
  bool initialised = false;

 protected:
  BOOL OnInitDialog() override {
    initialised = true;
    // The base method runs the loading pass of DoDataExchange; without this call the controls
    // would open empty.
    return CDialog::OnInitDialog();
  }
  void DoDataExchange(CDataExchange* dx) override {
    // The combo has to be attached before it can be filled, and filled before DDX_CBIndex at the
    // end selects an entry: in an empty list index 2 does not exist.
    DDX_Control(dx, 1033, m_combo);
    // Only the loading pass fills the list, and the count check keeps a second load from adding
    // the four strings again.
    if (!dx->m_bSaveAndValidate && m_combo.GetCount() == 0)
      for (const char* s : {"mm", "cm", "ml", "g"}) m_combo.AddString(s);
    DDX_Text(dx, 1030, m_name);
    // A DDV check directly follows the DDX call of its field, because a failed check returns the
    // focus to the control exchanged last.
    DDV_MaxChars(dx, m_name, 8);
    DDX_Text(dx, 1031, m_min);
    DDV_MinMaxInt(dx, m_min, 0, 100);
    DDX_Radio(dx, 1009, m_radio);
    DDX_Check(dx, 1032, m_check);
    DDX_CBIndex(dx, 1033, m_choice);
  }
};

class DialogTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    ui::test::ResetControls();
    // Registered after ResetControls, so the reset cannot undo it.
    ui::RegisterDialogTemplate(kMeasureDialog, MeasureTemplate());
  }
  void TearDown() override {
    ui::test::ResetControls();
    ControlsTest::TearDown();
  }
  // Gives the bare handle, which can be compared with GetFocus and passed to Click.
  static HWND Item(CDialog& d, int id) { return ::GetDlgItem(d.m_hWnd, id); }
};

TEST_F(DialogTest, ModalDialogLoadsDataAndSavesWhatTheUserChangedOnOk) {
  MeasureDialog dlg(&host);
  bool ownerDisabled = false;
  // The lambda runs inside DoModal, so what it captures by reference can be checked once DoModal
  // has returned.
  ui::test::ScriptDialog([&](CDialog& d) {
    ownerDisabled = !host.IsWindowEnabled();
    EXPECT_STREQ("长径", TextOf(*d.GetDlgItem(1030)));
    EXPECT_EQ(BST_CHECKED, d.IsDlgButtonChecked(1010));
    EXPECT_EQ(Item(d, 1030), ::GetFocus());  // the first tab stop, its text selected
    // Items nobody wrapped come back as objects of their control class.
    EXPECT_NE(nullptr, dynamic_cast<CEdit*>(d.GetDlgItem(1030)));
    EXPECT_NE(nullptr, dynamic_cast<CButton*>(d.GetDlgItem(IDOK)));
    ui::test::Type("短径");
    ui::test::KeyPress(VK_TAB);
    // Tab selected the old text of 1031, so "42" replaces the 5 instead of being joined to it.
    ui::test::Type("42");
    // Checking 1009 unchecks 1010, so the group is saved as index 0.
    ui::test::Click(Item(d, 1009), CPoint(3, 3));
    ui::test::Click(Item(d, 1032), CPoint(3, 3));
    ui::test::Click(Item(d, IDOK), CPoint(5, 5));
  });
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_TRUE(dlg.initialised);
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(host.IsWindowEnabled());
  EXPECT_EQ(nullptr, dlg.m_hWnd);
  EXPECT_STREQ("短径", dlg.m_name);
  EXPECT_EQ(42, dlg.m_min);
  EXPECT_EQ(0, dlg.m_radio);
  EXPECT_EQ(1, dlg.m_check);
  // The combo was not touched, so its index must survive loading and saving unchanged.
  EXPECT_EQ(2, dlg.m_choice);
  ASSERT_EQ(1u, ui::test::ShownModalDialogs().size());
  EXPECT_STREQ("添加测量值", ui::test::ShownModalDialogs()[0].caption);
}

TEST_F(DialogTest, InvalidNumberKeepsTheDialogOpenWithAMessage) {
  MeasureDialog dlg(&host);
  ui::test::AnswerMessageBox(IDOK);
  bool stayedOpen = false;
  ui::test::ScriptDialog([&](CDialog& d) {
    d.SetDlgItemText(1031, "abc");
    // "abc" already fails in DDX_Text, before the range check. The save stops there and the focus
    // goes back to the faulty field.
    ui::test::Click(Item(d, IDOK), CPoint(5, 5));
    stayedOpen = ::IsWindowVisible(d.m_hWnd) != FALSE;
    EXPECT_EQ(Item(d, 1031), ::GetFocus());
    // A valid number this time, but one above the limit of 100, so DDV_MinMaxInt refuses it.
    d.SetDlgItemText(1031, "101");
    ui::test::Click(Item(d, IDOK), CPoint(5, 5));
    d.SetDlgItemText(1031, "7");
    ui::test::KeyPress(VK_RETURN);  // the default button
  });
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(7, dlg.m_min);
  // One message for "abc" and one for "101"; the 7 passes without any.
  EXPECT_EQ(2u, ui::test::ShownMessageBoxes().size());
}

TEST_F(DialogTest, EscapeCancelsAndWithoutAScriptTheDialogIsCancelled) {
  MeasureDialog first(&host);
  ui::test::ScriptDialog([&](CDialog& d) {
    d.SetDlgItemText(1030, "changed");
    ui::test::KeyPress(VK_ESCAPE);
  });
  EXPECT_EQ(IDCANCEL, first.DoModal());
  // Cancelling skips the saving pass, so the typed text never reaches the member.
  EXPECT_STREQ("长径", first.m_name);
  std::vector<CString> logged;
  ui::SetModalLog([&](const CString& line) { logged.push_back(line); });
  MeasureDialog second(&host);
  EXPECT_EQ(IDCANCEL, second.DoModal());
  // The log callback holds a reference to the local vector, so it is removed before the assertion
  // below can leave the test early.
  ui::SetModalLog(nullptr);
  ASSERT_EQ(1u, logged.size()) << "the unanswered dialog is in the program's log, the scripted one is not";
  EXPECT_NE(-1, logged[0].Find("添加测量值")) << (const char*)logged[0];
  CDialog missing(4242, &host);
  // No template is registered under 4242, so there is no window to run and DoModal reports -1
  // instead of a button id.
  EXPECT_EQ(-1, missing.DoModal());
}

TEST_F(DialogTest, DialogUnitsFollowTheTemplateFont) {
  MeasureDialog dlg(&host);
  ui::test::ScriptDialog([&](CDialog& d) {
    // A horizontal dialog unit is a quarter of the font's average character width and a vertical
    // one an eighth of its height. A 4 by 8 rectangle therefore maps to one character cell.
    CRect dlu(0, 0, 4, 8);
    d.MapDialogRect(&dlu);
    TEXTMETRIC tm{};
    CClientDC dc(&d);
    // Without this the metrics would describe the device context's default font, not the dialog's.
    dc.SelectObject(d.GetFont());
    dc.GetTextMetrics(&tm);
    EXPECT_EQ(tm.tmHeight, dlu.Height());
    EXPECT_GT(dlu.Width(), 3);
    CRect client, edit;
    d.GetClientRect(&client);
    CRect expected(0, 0, 200, 130);
    d.MapDialogRect(&expected);
    EXPECT_EQ(expected.Size(), client.Size());
    d.GetDlgItem(1030)->GetWindowRect(&edit);
    d.ScreenToClient(&edit);
    // The name field's template entry as edges: 50 + 140 = 190 and 7 + 14 = 21.
    CRect want(50, 7, 190, 21);
    d.MapDialogRect(&want);
    EXPECT_EQ(want, edit);
  });
  dlg.DoModal();
}

TEST_F(DialogTest, TabAndArrowKeysMoveThroughTabStopsAndRadioGroups) {
  MeasureDialog dlg(&host);
  ui::test::ScriptDialog([&](CDialog& d) {
    ui::test::KeyPress(VK_TAB);
    EXPECT_EQ(Item(d, 1031), ::GetFocus());
    ui::test::KeyPress(VK_TAB);
    // Button 1010 is the checked one, but only 1009 has WS_TABSTOP, so Tab stops here.
    EXPECT_EQ(Item(d, 1009), ::GetFocus());
    ui::test::KeyPress(VK_RIGHT);  // within the radio group: moves and checks
    EXPECT_EQ(Item(d, 1010), ::GetFocus());
    EXPECT_EQ(BST_CHECKED, d.IsDlgButtonChecked(1010));
    EXPECT_EQ(BST_UNCHECKED, d.IsDlgButtonChecked(1009));
    KeyWith(VK_SHIFT, VK_TAB);  // the previous tab stop: the group's first button
    EXPECT_EQ(Item(d, 1009), ::GetFocus());
    KeyWith(VK_SHIFT, VK_TAB);
    EXPECT_EQ(Item(d, 1031), ::GetFocus());
    // Ends the dialog with this result directly, without the saving pass that the OK button would
    // run.
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(IDOK, dlg.DoModal());
}

TEST_F(DialogTest, ModelessDialogLivesUntilDestroyed) {
  DialogTemplate t = MeasureTemplate();
  // CreateIndirect does not show the window by itself, so the template has to ask for it.
  t.style |= WS_VISIBLE;
  MeasureDialog dlg(&host);
  ASSERT_TRUE(dlg.CreateIndirect(t, &host));
  EXPECT_TRUE(dlg.IsWindowVisible());
  EXPECT_TRUE(host.IsWindowEnabled());
  // Nothing waits for a result here, so Cancel only hides the dialog; the window lives on until
  // DestroyWindow.
  ui::test::Click(Item(dlg, IDCANCEL), CPoint(5, 5));
  EXPECT_FALSE(dlg.IsWindowVisible());
  EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
  dlg.DestroyWindow();
  EXPECT_TRUE(ui::test::ShownModalDialogs().empty());
}

// The picture of a dialog holding several controls, for a person to look at.
TEST_F(DialogTest, PaintsADialogOfControlsIntoAPng) {
  MeasureDialog dlg(&host);
  std::string path = ::testing::TempDir() + "controls_dialog.png";
  ui::test::ScriptDialog([&](CDialog& d) {
    ui::test::Type("测量");
    // The cast relies on GetDlgItem returning an object of the control's own class even for items
    // nobody wrapped.
    CListBox* list = static_cast<CListBox*>(d.GetDlgItem(1034));
    for (const char* s : {"左心室", "右心室", "主动脉"}) list->AddString(s);
    list->SetCurSel(1);
    ui::UpdateWindowTree(d.m_hWnd);
    ASSERT_TRUE(ui::WriteWindowPng(d.m_hWnd, path.c_str()));
    CRect rc;
    ::GetWindowRect(Item(d, IDOK), &rc);
    d.ScreenToClient(&rc);
    CRect outer;
    d.GetWindowRect(&outer);
    CPoint client(0, 0);
    d.ClientToScreen(&client);
    // The distance from the window's outer corner to its client area. Pixels are addressed from
    // the outer corner, while rc is in client coordinates, so both offsets are added.
    int ox = client.x - outer.left, oy = client.y - outer.top;
    // The dialog face, and the default button's dark frame.
    EXPECT_EQ(GetSysColor(COLOR_3DFACE), ui::GetWindowPixel(d.m_hWnd, ox + 2, oy + rc.bottom + 3));
    EXPECT_EQ(RGB(0, 0, 0), ui::GetWindowPixel(d.m_hWnd, ox + rc.left, oy + rc.top + 5));
  });
  dlg.DoModal();
  std::ifstream png(path, std::ios::binary);
  char magic[4] = {};
  png.read(magic, 4);
  // Explicit lengths, because magic has no terminating zero.
  EXPECT_EQ(std::string("\x89PNG", 4), std::string(magic, 4));
  printf("dialog picture: %s\n", path.c_str());
}

// A group box comes before the controls it frames in a template; painting it again must not
// cover them.
TEST_F(DialogTest, AGroupBoxPaintsItsFrameAndNotTheControlsInside) {
  DialogTemplate t;
  t.style |= WS_VISIBLE;
  t.cx = 160;
  t.cy = 60;
  t.caption = "纸张";
  t.Add("Button", "纸张物理大小", 0xFFFF, 5, 5, 150, 50, WS_VISIBLE | BS_GROUPBOX)
      .Add("Edit", "", 1031, 20, 25, 60, 14, WS_VISIBLE | WS_BORDER);
  CDialog dlg;
  ASSERT_TRUE(dlg.CreateIndirect(t, &host));
  // The group box was added first, so it is the first child.
  HWND group = ::GetWindow(dlg.m_hWnd, GW_CHILD);
  ASSERT_NE(nullptr, group);
  // This pass paints everything. Only the group box is then invalidated, so the second pass shows
  // what repainting it alone does to the edit.
  ui::UpdateWindowTree(dlg.m_hWnd);
  ::InvalidateRect(group, nullptr, TRUE);
  ui::UpdateWindowTree(dlg.m_hWnd);
  CRect edit;
  ::GetWindowRect(Item(dlg, 1031), &edit);
  CRect outer;
  dlg.GetWindowRect(&outer);
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), ui::GetWindowPixel(dlg.m_hWnd, edit.CenterPoint().x - outer.left,
                                                          edit.CenterPoint().y - outer.top));
  dlg.DestroyWindow();
}

TEST_F(DialogTest, PaintsATreeAndAListViewIntoAPng) {
  DialogTemplate t;
  t.style |= WS_VISIBLE;
  t.cx = 300;
  t.cy = 120;
  t.caption = "多选项目";
  t.Add(WC_TREEVIEW, "", 1028, 5, 5, 120, 110,
        WS_VISIBLE | WS_BORDER | TVS_CHECKBOXES | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT |
            TVS_SHOWSELALWAYS)
      .Add(WC_LISTVIEW, "", 1018, 130, 5, 165, 90, WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS)
      .Add("msctls_progress32", "", 1040, 130, 100, 165, 10, WS_VISIBLE);
  CDialog dlg;
  ASSERT_TRUE(dlg.CreateIndirect(t, &host));
  CTreeCtrl tree;
  // Ties the C++ object to the control that the template has already created.
  ASSERT_TRUE(tree.SubclassDlgItem(1028, &dlg));
  HTREEITEM heart = tree.InsertItem("心脏");
  tree.InsertItem("左心室", heart);
  tree.InsertItem("右心室", heart);
  tree.SetCheck(tree.InsertItem("肺"));
  // Expanded only after its children are in, since an item without children has nothing to open.
  tree.Expand(heart, TVE_EXPAND);
  tree.SelectItem(heart);
  CListCtrl view;
  ASSERT_TRUE(view.SubclassDlgItem(1018, &dlg));
  view.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  view.InsertColumn(0, "输入码", LVCFMT_LEFT, 60);
  view.InsertColumn(1, "名称", LVCFMT_LEFT, 120);
  view.InsertItem(0, "gxy");
  view.SetItemText(0, 1, "高血压");
  view.InsertItem(1, "fy");
  view.SetItemText(1, 1, "肺炎");
  view.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  ::SendMessage(::GetDlgItem(dlg.m_hWnd, 1040), PBM_SETPOS, 60, 0);
  std::string path = ::testing::TempDir() + "controls_tree_list.png";
  ui::UpdateWindowTree(dlg.m_hWnd);
  EXPECT_TRUE(ui::WriteWindowPng(dlg.m_hWnd, path.c_str()));
  printf("tree and list picture: %s\n", path.c_str());
  CRect row;
  view.GetItemRect(1, &row, 0);
  // The first column is 60 wide and the second 120, so x = 150 lies in the second. Highlight there
  // shows that the selection covers the full row, not just the first column.
  EXPECT_EQ(GetSysColor(COLOR_HIGHLIGHT), ui::GetWindowPixel(view.m_hWnd, row.left + 150, row.top + 1));
  // Both objects let go of their controls before DestroyWindow takes the windows away.
  tree.UnsubclassWindow();
  view.UnsubclassWindow();
  dlg.DestroyWindow();
}

}  // namespace
