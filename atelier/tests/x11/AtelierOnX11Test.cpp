// The template editor's dialogs on the test's own X server, used through XTest as a person does:
// the paper calculator typed into, and the test dialog over the sample template with an export
// whose message box is answered by a key. The screenshots (atelier-*.png in the working folder)
// are for a person to look at.
#include <AtelierDialogs.h>
#include <TemplateTestDlg.h>

#include <testing/X11TestSupport.h>

#include <report/ReportItemKinds.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <testing/PdfText.h>
#include <testing/TempFolder.h>

namespace {

using namespace x11test;

const std::string kSampleTemplate = std::string(SUITE_SAMPLES_DIR) + "/report-template/ct_chest.xml";

POINT CentreOf(CWnd* w) {
  CRect r;
  w->GetWindowRect(&r);
  return POINT{r.CenterPoint().x, r.CenterPoint().y};
}

class AtelierOnX11 : public X11Test {
 protected:
  void SetUp() override {
    X11Test::SetUp();
    if (HasFatalFailure()) return;
    InstallReportItemKinds();
    ui::test::ResetModal();
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Atelier", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                               CRect(20, 20, 1260, 1000), nullptr, 0));
    ASSERT_TRUE(PumpUntil([&] { return ShownOnDisplay(owner.m_hWnd); }));
  }
  void TearDown() override {
    if (owner.m_hWnd) owner.DestroyWindow();
    PumpFor(50);
  }
  CWnd owner;
};

TEST_F(AtelierOnX11, ThePaperCalculatorFollowsWhatIsTyped) {
  CPageSizeDlg dlg(&owner);
  CString width, height;
  Person person;
  person.Then([&] { return dlg.m_hWnd && ShownOnDisplay(dlg.m_hWnd) && ShowsItsPicture(dlg.m_hWnd); })
      .Do([&] { ClickAt(CentreOf(dlg.GetDlgItem(IDC_PAGESIZE_PHYS_WIDTH))); })
      .Wait(100)
      // A pause after each field: keys that follow a Tab at once can still reach the field left.
      .Do([&] { TypeKeys("210"); })
      .Wait(150)
      .Do([&] { Key(XK_Tab); })
      .Wait(150)
      .Do([&] { TypeKeys("297"); })
      .Wait(150)
      .Do([&] { Key(XK_Tab); })  // into the display width, its text selected
      .Then([&] { return TextOf(*dlg.GetDlgItem(IDC_PAGESIZE_DISP_HEIGHT)) == "1112"; })
      .Do([&] { TypeKeys("383"); })
      .Wait(150)
      .Do([&] { Key(XK_Tab); })
      .Then([&] { return TextOf(*dlg.GetDlgItem(IDC_PAGESIZE_DISP_HEIGHT)) == "556"; })
      .Do([&] { ShowsItsPicture(dlg.m_hWnd, "atelier-page-size.png"); })
      .Do([&] {
        width = TextOf(*dlg.GetDlgItem(IDC_PAGESIZE_DISP_WIDTH));
        height = TextOf(*dlg.GetDlgItem(IDC_PAGESIZE_DISP_HEIGHT));
        ClickAt(CentreOf(dlg.GetDlgItem(IDCANCEL)));
      });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_TRUE(person.Finished());
  EXPECT_STREQ("383", width);
  EXPECT_STREQ("556", height);
}

TEST_F(AtelierOnX11, TheTestDialogShowsTheTemplateAndTellsWhereItsPdfWent) {
  suitetest::TempFolder temp("atelier-x11");
  const char* old = getenv("TMPDIR");
  const std::string oldTmp = old ? old : "";
  setenv("TMPDIR", temp.path().c_str(), 1);

  CTemplateTestDlg dlg(&owner);
  ASSERT_TRUE(dlg.Create(IDD_TEMPLATE_TEST, &owner));
  ASSERT_EQ(1, dlg.m_wndPreview.LoadReport(kSampleTemplate.c_str(), 1));
  dlg.SetWindowPos(nullptr, 40, 40, 1180, 900, SWP_NOZORDER);
  dlg.ShowWindow(SW_SHOW);
  ASSERT_TRUE(PumpUntil([&] { return ShownOnDisplay(dlg.m_hWnd); }));
  EXPECT_TRUE(ShowsItsPicture(dlg.m_hWnd, "atelier-test-dialog.png"));

  HWND box = nullptr;
  Person person;
  person.Then([&] { return (box = ShownWindowOfClass("SuiteMessageBox")) != nullptr; })
      .Then([&] { return ShowsItsPicture(box, "atelier-test-dialog-saved.png"); })
      .Do([] { Key(XK_Return); });
  ClickAt(CentreOf(dlg.GetDlgItem(IDC_TEST_TRUEPDF)));
  EXPECT_TRUE(PumpUntil([&] { return person.Finished(); }, 15000));
  EXPECT_TRUE(PumpUntil([&] { return ShownWindowOfClass("SuiteMessageBox") == nullptr; }));
  const std::string pdf = temp / "TestTrue.pdf";
  ASSERT_TRUE(std::filesystem::exists(pdf));
  EXPECT_EQ(2, suitetest::PdfPages(pdf));
  dlg.DestroyWindow();
  if (old)
    setenv("TMPDIR", oldTmp.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

}  // namespace
