// The small dialogs as a person uses them: typed numbers exchanged (and refused), the direction
// list, the paper calculator stepping when a field is left and on "计算", the about box.
#include <AtelierDialogs.h>

#include <controls/CComboBox.h>
#include <controls/ControlsTest.h>
#include <gtest/gtest.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <string>
#include <vector>

namespace {

// Opens each dialog over a visible host window. A test hands ScriptDialog a function that works
// the dialog while DoModal runs; the function has to end it by OK or Cancel, and the checks on the
// dialog's members follow once DoModal has returned.
class AtelierDialogs : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lists of shown dialogs and message boxes are shared by the whole process. Without the
    // resets, counts and lookups of entry 0 would see those of earlier tests.
    ui::test::ResetModal();
    ui::test::ResetInput();
    ui::test::ResetControls();
    ASSERT_TRUE(
        host.CreateEx(0, nullptr, "Atelier", WS_POPUP | WS_VISIBLE, CRect(0, 0, 800, 600), nullptr, 0));
  }
  void TearDown() override {
    host.DestroyWindow();
    ui::test::PumpMessages();
  }
  static HWND Item(CDialog& d, int id) { return ::GetDlgItem(d.m_hWnd, id); }
  static std::string TextOf(CDialog& d, int id) {
    CString text;
    d.GetDlgItemText(id, text);
    return text.GetString();
  }
  // Clicks into the edit, replaces its text by typing and leaves it with Tab, as a person does.
  static void TypeInto(CDialog& d, int id, const char* text) {
    // The old text is selected and deleted before typing, so an empty text clears the field. The
    // focus is still in the edit on return: a test that needs the field to be left presses Tab or
    // clicks another control.
    ui::test::Click(Item(d, id), CPoint(3, 3));
    ::SendMessage(Item(d, id), EM_SETSEL, 0, -1);
    ui::test::KeyPress(VK_DELETE);
    ui::test::Type(text);
  }
  static void Click(CDialog& d, int id) { ui::test::Click(Item(d, id), CPoint(5, 5)); }

  CWnd host;
};

TEST_F(AtelierDialogs, PageInformationShowsWhatTheCallerSetAndTakesTheTypedNumbers) {
  CPageInfoDlg dlg(&host);
  EXPECT_STREQ("操作内容", dlg.m_strDescription);
  dlg.m_strDescription = "你将进行控件Tab顺序设置操作!";
  dlg.m_strFirstLabel = "是否允许Tab键：";
  dlg.m_strSecondLabel = "起始Tab键顺序：";
  // The members set here must appear in the edits when the dialog opens; after OK the typed 0 and
  // 12 must come back in the same members.
  dlg.m_nFirstNumber = 1;
  dlg.m_nSecondNumber = 1;
  ui::test::ScriptDialog([&](CDialog& d) {
    EXPECT_EQ("你将进行控件Tab顺序设置操作!", TextOf(d, IDC_PAGEINFO_DESCRIPTION));
    EXPECT_EQ("是否允许Tab键：", TextOf(d, IDC_PAGEINFO_FIRST_LABEL));
    EXPECT_EQ("起始Tab键顺序：", TextOf(d, IDC_PAGEINFO_SECOND_LABEL));
    EXPECT_EQ("1", TextOf(d, IDC_PAGEINFO_FIRST));
    EXPECT_EQ("1", TextOf(d, IDC_PAGEINFO_SECOND));
    TypeInto(d, IDC_PAGEINFO_FIRST, "0");
    TypeInto(d, IDC_PAGEINFO_SECOND, "12");
    Click(d, IDOK);
  });
  ASSERT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ(0u, dlg.m_nFirstNumber);
  EXPECT_EQ(12u, dlg.m_nSecondNumber);
  ASSERT_EQ(1u, ui::test::ShownModalDialogs().size());
  EXPECT_STREQ("页面信息", ui::test::ShownModalDialogs()[0].caption);
  EXPECT_EQ((UINT)IDD_PAGE_INFO, dlg.GetTemplateId());
}

TEST_F(AtelierDialogs, PageInformationRefusesTextThatIsNoUnsignedNumberAndStaysOpen) {
  // 4294967295 is the largest 32-bit unsigned value and is taken; 4294967296 is one more and is
  // refused instead of wrapping to 0. Blanks around the number are allowed, but a sign, a letter
  // on either side or an empty field is not.
  const struct {
    const char* typed;
    bool taken;
    UINT value;
  } cases[] = {
      {"x1", false, 0},
      {"1x", false, 0},
      {"", false, 0},
      {"-1", false, 0},
      {"4294967296", false, 0},
      {" 8 ", true, 8},
      {"4294967295", true, 4294967295u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // Cleared for each case, so that boxes counts the messages of this case alone.
    ui::test::ResetModal();
    CPageInfoDlg dlg(&host);
    dlg.m_nFirstNumber = 3;
    size_t boxes = 0;
    ui::test::ScriptDialog([&](CDialog& d) {
      TypeInto(d, IDC_PAGEINFO_FIRST, c.typed);
      Click(d, IDOK);
      boxes = ui::test::ShownMessageBoxes().size();
      // A message box means that the text was refused. Typing 5 then lets OK close the dialog, so
      // DoModal returns IDOK for both kinds of case.
      if (boxes) {
        // Still open, the refused field has the focus: a number typed now is taken.
        EXPECT_EQ(Item(d, IDC_PAGEINFO_FIRST), ::GetFocus());
        // The refused text did not reach the member, which still holds the 3 set above.
        EXPECT_EQ(3u, dlg.m_nFirstNumber);
        TypeInto(d, IDC_PAGEINFO_FIRST, "5");
        Click(d, IDOK);
      }
    });
    EXPECT_EQ(IDOK, dlg.DoModal());
    EXPECT_EQ(c.taken ? 0u : 1u, boxes);
    EXPECT_EQ(c.taken ? c.value : 5u, dlg.m_nFirstNumber);
    if (!c.taken && boxes) {
      EXPECT_STREQ("请输入一个整数。", ui::test::ShownMessageBoxes()[0].text);
    }
  }
}

TEST_F(AtelierDialogs, MoveFocusOffersTheFourDirectionsAndStartsWithNone) {
  CMoveFocusDlg dlg(&host);
  EXPECT_EQ(-1, dlg.m_nDirection);
  EXPECT_EQ(0, dlg.m_nLength);
  std::vector<std::string> entries;
  ui::test::ScriptDialog([&](CDialog& d) {
    auto* list = dynamic_cast<CComboBox*>(d.GetDlgItem(IDC_MOVEFOCUS_DIRECTION));
    ASSERT_NE(nullptr, list);
    for (int i = 0; i < list->GetCount(); ++i) {
      CString text;
      list->GetLBText(i, text);
      entries.push_back(text.GetString());
    }
    // -1 is the combo box's index for no selection and matches the member's starting value.
    EXPECT_EQ(-1, list->GetCurSel());
    EXPECT_EQ("0", TextOf(d, IDC_MOVEFOCUS_LENGTH));
    Click(d, IDOK);
  });
  ASSERT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ((std::vector<std::string>{"左", "上", "右", "下"}), entries);
  // OK is accepted without a choice, so a caller has to expect -1 as well as the indexes 0 to 3.
  EXPECT_EQ(-1, dlg.m_nDirection) << "no direction chosen";
  EXPECT_EQ(0, dlg.m_nLength);
  EXPECT_STREQ("移动焦点控件", ui::test::ShownModalDialogs()[0].caption);
}

TEST_F(AtelierDialogs, MoveFocusTakesTheChosenDirectionAndASignedLength) {
  CMoveFocusDlg dlg(&host);
  ui::test::ScriptDialog([&](CDialog& d) {
    auto* list = (CComboBox*)d.GetDlgItem(IDC_MOVEFOCUS_DIRECTION);
    list->SetFocus();
    ui::test::KeyPress(VK_DOWN);  // 左
    ui::test::KeyPress(VK_DOWN);  // 上
    ui::test::KeyPress(VK_DOWN);  // 右
    TypeInto(d, IDC_MOVEFOCUS_LENGTH, "-15");
    Click(d, IDOK);
  });
  ASSERT_EQ(IDOK, dlg.DoModal());
  // The index is zero-based: three presses of Down from no selection go through 0 and 1 to 2, the
  // entry 右.
  EXPECT_EQ(2, dlg.m_nDirection);
  EXPECT_EQ(-15, dlg.m_nLength);

  CMoveFocusDlg refused(&host);
  ui::test::ResetModal();
  ui::test::ScriptDialog([&](CDialog& d) {
    // The refused "abc" leaves the dialog open after OK, so Cancel is needed to end it, and
    // exactly one message box was shown.
    TypeInto(d, IDC_MOVEFOCUS_LENGTH, "abc");
    Click(d, IDOK);
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, refused.DoModal());
  EXPECT_EQ(1u, ui::test::ShownMessageBoxes().size());
}

TEST_F(AtelierDialogs, TheCalculatorTurnsA4IntoTheDefaultPageAndFollowsADisplayWidth) {
  CPageSizeDlg dlg(&host);
  std::vector<std::string> seen;
  auto display = [&](CDialog& d) {
    return TextOf(d, IDC_PAGESIZE_DISP_WIDTH) + "x" + TextOf(d, IDC_PAGESIZE_DISP_HEIGHT);
  };
  ui::test::ScriptDialog([&](CDialog& d) {
    // The loop relies on the four size edits having consecutive ids from the physical width to the
    // display height.
    for (int id = IDC_PAGESIZE_PHYS_WIDTH; id <= IDC_PAGESIZE_DISP_HEIGHT; ++id) EXPECT_EQ("", TextOf(d, id));
    TypeInto(d, IDC_PAGESIZE_PHYS_WIDTH, "210");
    TypeInto(d, IDC_PAGESIZE_PHYS_HEIGHT, "297");  // leaving the width ran the step once
    // The height was typed but its edit has not been left, so the display height is still the 0
    // worked out from the empty field.
    seen.push_back(display(d));
    ui::test::KeyPress(VK_TAB);  // leaves the height
    seen.push_back(display(d));
    // Half of 766, so the height follows in proportion: 1112 * 383 / 766 = 556. The physical sizes
    // stay at 210 and 297.
    TypeInto(d, IDC_PAGESIZE_DISP_WIDTH, "383");
    ui::test::KeyPress(VK_TAB);
    seen.push_back(display(d));
    // "计算" steps without closing; the physical sizes win over the display ones again.
    Click(d, IDOK);
    EXPECT_TRUE(::IsWindowVisible(d.m_hWnd));
    seen.push_back(display(d));
    // The same proportion the other way round: 766 * 556 / 1112 = 383.
    TypeInto(d, IDC_PAGESIZE_DISP_HEIGHT, "556");
    ui::test::KeyPress(VK_TAB);
    seen.push_back(display(d));
    Click(d, IDCANCEL);
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  // In order: after the physical width, after the physical height, after the display width, after
  // "计算" and after the display height.
  EXPECT_EQ((std::vector<std::string>{"766x0", "766x1112", "383x556", "766x1112", "383x556"}), seen);
  EXPECT_STREQ("页面大小计算", ui::test::ShownModalDialogs()[0].caption);
}

TEST_F(AtelierDialogs, TheCalculatorLeavesASideWithoutAPositivePhysicalSize) {
  // Each side is judged alone: "-210" leaves the width at 500 while 297 still turns the height
  // into 1112. Text without a number counts as 0, for the display sides too, hence "0x0". "148.5"
  // is read as 148 and gives 554, where the full value would give 556. Results too large for int
  // stop at 2147483647.
  const struct {
    const char *physWidth, *physHeight, *dispWidth, *dispHeight;
    const char* shown;  // after "计算"
  } cases[] = {
      {"0", "0", "500", "700", "500x700"},
      {"-210", "297", "500", "700", "500x1112"},
      {"abc", "abc", "500", "700", "500x700"},
      {"", "", "", "", "0x0"},
      {"abc", "", "x", "y", "0x0"},
      {"105", "148.5", "", "", "383x554"},                            // decimals are cut at the point
      {"4000000000", "4000000000", "", "", "2147483647x2147483647"},  // held within int, no overflow
      {"2147483647", "", "", "", "2147483647x0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.physWidth) + " " + c.physHeight + " " + c.dispWidth + " " + c.dispHeight);
    ui::test::ResetModal();
    CPageSizeDlg dlg(&host);
    // The sizes are set as members before the dialog opens instead of typed, so no field is left
    // on the way and "计算" runs the only step.
    dlg.m_strPhysWidth = c.physWidth;
    dlg.m_strPhysHeight = c.physHeight;
    dlg.m_strDispWidth = c.dispWidth;
    dlg.m_strDispHeight = c.dispHeight;
    std::string shown;
    ui::test::ScriptDialog([&](CDialog& d) {
      Click(d, IDOK);
      shown = TextOf(d, IDC_PAGESIZE_DISP_WIDTH) + "x" + TextOf(d, IDC_PAGESIZE_DISP_HEIGHT);
      // "计算" is the dialog's OK button and does not close it, so Cancel has to.
      Click(d, IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ(c.shown, shown);
  }
}

TEST_F(AtelierDialogs, TheCalculatorIgnoresADisplaySideBelowOne) {
  CPageSizeDlg dlg(&host);
  std::string shown;
  ui::test::ScriptDialog([&](CDialog& d) {
    TypeInto(d, IDC_PAGESIZE_PHYS_WIDTH, "210");
    TypeInto(d, IDC_PAGESIZE_PHYS_HEIGHT, "297");
    // A display side of 0 gives no proportion to follow. On leaving the edit, the 0 is replaced by
    // the 766 that belongs to the physical 210, and the height stays at 1112. The -5 typed as the
    // height below ends the same way.
    TypeInto(d, IDC_PAGESIZE_DISP_WIDTH, "0");
    ui::test::KeyPress(VK_TAB);
    shown = TextOf(d, IDC_PAGESIZE_DISP_WIDTH) + "x" + TextOf(d, IDC_PAGESIZE_DISP_HEIGHT);
    TypeInto(d, IDC_PAGESIZE_DISP_HEIGHT, "-5");
    ui::test::KeyPress(VK_TAB);
    shown += " " + TextOf(d, IDC_PAGESIZE_DISP_WIDTH) + "x" + TextOf(d, IDC_PAGESIZE_DISP_HEIGHT);
    Click(d, IDCANCEL);
  });
  dlg.DoModal();
  EXPECT_EQ("766x1112 766x1112", shown);
}

TEST_F(AtelierDialogs, TheAboutBoxNamesTheProgram) {
  CAboutDlg dlg(&host);
  // Enter presses the default button, so the box ends with IDOK without any click.
  ui::test::ScriptDialog([&](CDialog&) { ui::test::KeyPress(VK_RETURN); });
  EXPECT_EQ(IDOK, dlg.DoModal());
  ASSERT_EQ(1u, ui::test::ShownModalDialogs().size());
  EXPECT_STREQ("关于 Atelier", ui::test::ShownModalDialogs()[0].caption);
  EXPECT_STREQ("关于 Atelier(&A)...", ATELIER_ABOUT_ITEM_TEXT);
}

}  // namespace
