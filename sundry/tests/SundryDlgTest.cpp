// The selector window in this process: the request texts, codes 100 and 200 with their dialogs
// answered by scripts, the result in edit 2000, the test button and the About box.
#include "FunChooserDlg.h"
#include "SundryDlg.h"
#include "SundryResources.h"
#include "SundryTestSupport.h"
#include "ToolButtonDlg.h"

#include <ui/Desktop.h>

using sundrytest::ClickButton;
using sundrytest::ClickRow;
using sundrytest::TextOf;

namespace {

// The window is created modeless in this process and asked through real WM_COPYDATA messages.
// SendMessage returns only when the request is answered, with any dialog opened and closed in
// between, so a dialog's script must be queued before the request is sent.
class SundryDlgTest : public sundrytest::SundryTest {
 protected:
  CSundryDlg dlg;
  void SetUp() override {
    SundryTest::SetUp();
    WriteList(
        "<Item ID=\"12\" Name=\"单幅\" Type=\"布局\" Desc=\"一幅视图\" Funs=\"1,STANDARD\\1,1\"/>"
        "<Item ID=\"7\" Name=\"反相\" Type=\"图像\" Desc=\"图像黑白反相\" Funs=\"11,24\"/>");
    // The root itself is the "TB" element here, and its buttons are numbered 0, 1 and 2.
    folder.Write("Btns.xml", "<TB><BTN Title=\"a\"/><BTN Title=\"b\"/><BTN Title=\"c\"/></TB>");
    ASSERT_TRUE(dlg.Create(IDD_SUNDRY_DIALOG));
  }
  void TearDown() override {
    // The window goes before the base fixture is torn down, the reverse of the order in SetUp.
    dlg.DestroyWindow();
    SundryTest::TearDown();
  }
  // Sends the text without a closing zero: the size counts the characters alone, so the receiver
  // has to go by it. The pointer need only hold during the call. The return value is the window's
  // answer.
  LRESULT Send(ULONG_PTR code, const std::string& text) {
    COPYDATASTRUCT cds{code, (DWORD)text.size(), (PVOID)text.data()};
    return ::SendMessage(dlg.m_hWnd, WM_COPYDATA, 0, (LPARAM)&cds);
  }
  bool TopMost() const { return (::GetWindowLong(dlg.m_hWnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; }
  CString Result() const {
    CString text;
    dlg.GetDlgItemText(IDC_SUNDRY_RESULT, text);
    return text;
  }
  // The chooser's person: checks the title and the present function, then clicks the function of
  // `id` and OK, or cancels when id is 0.
  void ChooseWith(const char* title, bool currentShown, const char* id) {
    // Captures by copy, because the script runs after this method has returned. `title` and `id`
    // are copied as pointers, so their texts must outlive the request, as string literals do.
    ui::test::ScriptDialog([=](CDialog& d) {
      auto& chooser = static_cast<CFunChooserDlg&>(d);
      EXPECT_TRUE(TopMost());
      EXPECT_EQ(TextOf(chooser), title);
      EXPECT_EQ(chooser.m_strCurrentText.IsEmpty(), !currentShown);
      // An empty `id` text means cancel.
      if (!*id) {
        ClickButton(chooser, IDCANCEL);
        return;
      }
      for (int row = 0; row < chooser.m_list.GetItemCount(); ++row)
        if (chooser.m_list.GetItemText(row, 0) == id) ClickRow(chooser.m_list, row);
      ClickButton(chooser, IDOK);
    });
  }
};

}  // namespace

TEST(SundryRequests, TheTextsOfTheRequestsAreSplitAtTheFirstComma) {
  struct {
    const char* text;
    int id;
    const char* title;
  } selects[] = {{"12,自定义按钮功能", 12, "自定义按钮功能"},
                 {"12", 12, ""},
                 {",abc", 0, "abc"},
                 {"abc,x", 0, "x"},
                 {"", 0, ""},
                 {" 7,a,b", 7, "a,b"},
                 {"12abc,t", 12, "t"},
                 {"-3,t", -3, "t"}};
  // The id is read as a leading number: spaces before it are skipped, "12abc" gives 12, and a text
  // without digits gives 0. Only the first comma splits, so " 7,a,b" gives 7 and the title "a,b".
  for (const auto& s : selects) {
    const SelectRequest r = ParseSelectRequest(s.text);
    EXPECT_EQ(r.currentId, s.id) << s.text;
    EXPECT_EQ(std::string(r.title), s.title) << s.text;
  }
  struct {
    const char* text;
    bool ok;
    const char* file;
    const char* choice;
  } customises[] = {{"C:\\Lumen\\ToolBoxs\\Btns.xml,0,3,2", true, "C:\\Lumen\\ToolBoxs\\Btns.xml", "0,3,2"},
                    {"Btns.xml,", true, "Btns.xml", ""},
                    {",0,1", false, "", ""},
                    {"Btns.xml", false, "", ""},
                    {"", false, "", ""}};
  // A request needs a comma and a file name before it; the choice after it may be empty and keeps
  // its own commas. A refused request leaves both outputs empty.
  for (const auto& c : customises) {
    CString file, choice;
    EXPECT_EQ(ParseCustomiseRequest(c.text, file, choice), c.ok) << c.text;
    EXPECT_EQ(std::string(file), c.file) << c.text;
    EXPECT_EQ(std::string(choice), c.choice) << c.text;
  }
}

TEST(SundryRequests, APayloadIsReadToItsSizeOrToAZeroByte) {
  const char bytes[] = {'1', '2', ',', 'a', 'b', 'X', 'Y'};
  // Five of the seven bytes count, so "XY" must not show up. The array has no closing zero, so
  // reading past the size would run on beyond it.
  COPYDATASTRUCT cds{100, 5, (PVOID)bytes};
  EXPECT_EQ(CopyDataText(&cds), "12,ab");
  const char zero[] = {'7', 0, 'x'};
  // Here the zero byte comes before the end of the size, and the text stops there.
  cds = COPYDATASTRUCT{100, 3, (PVOID)zero};
  EXPECT_EQ(CopyDataText(&cds), "7");
  cds = COPYDATASTRUCT{100, 9, nullptr};
  EXPECT_EQ(CopyDataText(&cds), "");
  EXPECT_EQ(CopyDataText(nullptr), "");
}

TEST_F(SundryDlgTest, TheWindowIsFoundByItsTitle) {
  EXPECT_EQ(TextOf(dlg), SUNDRY_WINDOW_TITLE);
  // The null class name makes the title alone decide, which is how another program can find the
  // window without knowing its class.
  EXPECT_EQ(::FindWindow(nullptr, SUNDRY_WINDOW_TITLE), dlg.m_hWnd);
  EXPECT_NE(::GetDlgItem(dlg.m_hWnd, IDC_SUNDRY_RESULT), nullptr);
  EXPECT_NE(dlg.m_hIcon, nullptr);
  ASSERT_NE(dlg.GetSystemMenu(FALSE), nullptr);
  CString item;
  dlg.GetSystemMenu(FALSE)->GetMenuString(IDM_SUNDRY_ABOUTBOX, item, MF_BYCOMMAND);
  EXPECT_EQ(item, SUNDRY_ABOUT_ITEM_TEXT);
}

TEST_F(SundryDlgTest, CodeHundredAnswersTheChosenFunctionWhileTheWindowIsTopMost) {
  ChooseWith("自定义按钮功能", true, "7");
  EXPECT_EQ(Send(CDS_SUNDRY_SELECT_FUNCTION, "12,自定义按钮功能"), 7);
  // The window is topmost while the chooser is open, as the script checks, and gives that up again
  // before the request returns.
  EXPECT_FALSE(TopMost());
  ChooseWith("自定义按钮功能", true, "");
  EXPECT_EQ(Send(CDS_SUNDRY_SELECT_FUNCTION, "12,自定义按钮功能"), 0);
  // An id alone keeps the chooser's own title; a text that is no number has no present function.
  ChooseWith("VQFUNLIST", true, "12");
  // Id 7 is the present function here and 12 the one clicked, so the answer is the choice, not the
  // id that was sent.
  EXPECT_EQ(Send(CDS_SUNDRY_SELECT_FUNCTION, "7"), 12);
  ChooseWith("x", false, "7");
  EXPECT_EQ(Send(CDS_SUNDRY_SELECT_FUNCTION, "none,x"), 7);
  EXPECT_FALSE(TopMost());
}

TEST_F(SundryDlgTest, CodeTwoHundredPutsTheSavedChoiceIntoEditTwoThousand) {
  const std::string file = Path("Btns.xml");
  ui::test::ScriptDialog([&](CDialog& d) {
    auto& buttons = static_cast<CToolButtonDlg&>(d);
    // The rows follow the request's order "2,0", not the button numbers. Moving row 1, button 0,
    // up gives "0,2".
    EXPECT_EQ(sundrytest::Column(buttons.m_listChosen, 0), (std::vector<std::string>{"2", "0"}));
    ClickRow(buttons.m_listChosen, 1);
    ClickButton(buttons, IDC_TOOLBTN_UP);
    ClickButton(buttons, IDOK);
  });
  EXPECT_EQ(Send(CDS_SUNDRY_CUSTOMISE_TOOLBAR, file + ",2,0"), 1);
  EXPECT_EQ(Result(), "0,2");
  // Cancelled: the result stays as it was.
  ui::test::ScriptDialog([&](CDialog& d) { ClickButton(static_cast<CDialog&>(d), IDCANCEL); });
  // The answer 0 tells the sender that edit 2000 still holds an earlier result.
  EXPECT_EQ(Send(CDS_SUNDRY_CUSTOMISE_TOOLBAR, file + ",1"), 0);
  EXPECT_EQ(Result(), "0,2");
  // Nothing after the ",": an empty choice to start from.
  ui::test::ScriptDialog([&](CDialog& d) {
    auto& buttons = static_cast<CToolButtonDlg&>(d);
    EXPECT_EQ(buttons.m_listChosen.GetItemCount(), 0);
    ClickRow(buttons.m_listAll, 1);
    ClickButton(buttons, IDC_TOOLBTN_ADD);
    ClickButton(buttons, IDOK);
  });
  EXPECT_EQ(Send(CDS_SUNDRY_CUSTOMISE_TOOLBAR, file + ","), 1);
  EXPECT_EQ(Result(), "1");
  EXPECT_EQ(ui::test::ShownModalDialogs().size(), 3u);
}

TEST_F(SundryDlgTest, RequestsWithoutAFileOrWithOtherCodesShowNothing) {
  EXPECT_EQ(Send(CDS_SUNDRY_CUSTOMISE_TOOLBAR, ",0,1"), 0);
  EXPECT_EQ(Send(CDS_SUNDRY_CUSTOMISE_TOOLBAR, "Btns.xml"), 0);
  EXPECT_EQ(Send(CDS_SUNDRY_CUSTOMISE_TOOLBAR, ""), 0);
  EXPECT_EQ(Send(300, "12,x"), 0);
  // A request with neither data nor size is answered like an empty text.
  COPYDATASTRUCT none{CDS_SUNDRY_CUSTOMISE_TOOLBAR, 0, nullptr};
  EXPECT_EQ(::SendMessage(dlg.m_hWnd, WM_COPYDATA, 0, (LPARAM)&none), 0);
  EXPECT_TRUE(ui::test::ShownModalDialogs().empty());
  EXPECT_EQ(Result(), "");
}

TEST_F(SundryDlgTest, TheTestButtonTriesTheChooserAndTellsTheId) {
  ChooseWith("测试", false, "7");
  ui::test::AnswerMessageBox(IDOK);
  // OK on this window runs the trial and does not close it, as the last two checks confirm.
  ClickButton(dlg, IDOK);
  const auto boxes = ui::test::ShownMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "ID=7");
  EXPECT_TRUE(::IsWindow(dlg.m_hWnd));
  EXPECT_TRUE(::IsWindowVisible(dlg.m_hWnd));
}

TEST_F(SundryDlgTest, SystemCommandsSixteenToThirtyOneShowTheAboutBox) {
  // Windows uses the low four bits of a WM_SYSCOMMAND code itself, so such codes are compared
  // after masking with 0xFFF0. That turns 16 to 31 into 16, while 15 becomes 0 and 32 stays 32;
  // the four values are the two edges of that range.
  for (UINT command : {15u, 16u, 31u, 32u}) {
    ui::test::ResetControls();
    ui::test::ScriptDialog([](CDialog& d) { ClickButton(d, IDOK); });
    dlg.SendMessage(WM_SYSCOMMAND, command, 0);
    const auto shown = ui::test::ShownModalDialogs();
    const bool about = command >= 16 && command <= 31;
    // Stops the test on a wrong count, so that shown[0] below is read only when it exists.
    ASSERT_EQ(shown.size(), about ? 1u : 0u) << command;
    if (about) {
      EXPECT_EQ(shown[0].caption, "关于 Sundry");
      EXPECT_EQ(shown[0].result, IDOK);
    }
  }
}
