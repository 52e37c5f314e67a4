// Report files written from rich text item windows: what a template editor saves, read back into
// rich text windows, saves the same bytes again in both forms, and keeps a formatted run.
#include <report/RichTextItemKind.h>
#include <richtext/MyRichEditCtrl.h>

#include <base/Clock.h>
#include <gtest/gtest.h>
#include <report/ReportCtrl.h>
#include <richedit/FontMetrics.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>

#include <testing/Files.h>
#include <testing/TempFolder.h>

namespace {

using suitetest::ReadFile;

// Each test gets its own temporary folder and host window. The canvas is replaced before every
// load, so what a test checks after reading a file cannot be left over from the canvas that saved
// it.
class TextKindFile : public ::testing::Test {
 protected:
  void SetUp() override {
    base::TestClock::Install(100000);
    richedit::SetTestFontMetrics(true);
    InstallRichTextItemKinds();
    // The tests load and save inside this copy, which leaves the fixture folder itself unchanged.
    std::system(("cp " FOLIO_CANVAS_FIXTURES "/* " + folder).c_str());
    // A failure here skips the test body but still runs TearDown, which is why TearDown checks the
    // window handle first.
    ASSERT_TRUE(host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1000, 700), nullptr, 0));
  }
  void TearDown() override {
    // The canvas is a child window of the host, so it goes first.
    CloseCanvas();
    if (host.m_hWnd) host.DestroyWindow();
    ui::test::PumpMessages();
    richedit::SetTestFontMetrics(false);
    base::TestClock::Uninstall();
  }
  // A fresh design-mode canvas, as the template editor opens each file.
  CReportCtrl& OpenCanvas() {
    // This ends the previous canvas, so references from earlier calls and pointers from Rich are
    // invalid afterwards.
    CloseCanvas();
    canvas = std::make_unique<CReportCtrl>();
    canvas->SetDesign(TRUE);
    // EXPECT and not ASSERT, because a fatal assertion needs a function returning void.
    EXPECT_TRUE(
        canvas->Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 700), &host, 100));
    return *canvas;
  }
  void CloseCanvas() {
    if (canvas && canvas->m_hWnd) canvas->DestroyWindow();
    canvas.reset();
  }
  CString Path(const std::string& name) const { return CString((folder + "/" + name).c_str()); }
  // Gives nullptr both when no item has the name and when the item's window is not a rich text
  // one, so a non-null result also proves the window's kind.
  CMyRichEditCtrl* Rich(const char* name) {
    CReportItem* item = nullptr;
    return canvas->GetItem(CString(name), item) ? dynamic_cast<CMyRichEditCtrl*>(item->m_pWnd) : nullptr;
  }

  CWnd host;
  std::unique_ptr<CReportCtrl> canvas;
  suitetest::TempFolder temp{"textkind-file"};
  // Initialised from temp, so it must stay declared after it.
  std::string folder = temp.path();
};

// The first save is compared with the second, not with the fixture, so the fixture's own layout
// need not match what SaveReport writes.
TEST_F(TextKindFile, SavedReportsReadBackToTheSameBytesInBothForms) {
  for (const std::string ext : {".xml", ".xms"}) {
    SCOPED_TRACE(ext);
    ASSERT_EQ(1, OpenCanvas().LoadReport(Path("chest_report.xml"), 1));
    ASSERT_NE(Rich("title"), nullptr);
    ASSERT_EQ(1, canvas->SaveReport(Path("a" + ext), nullptr));
    const std::string first = ReadFile(folder + "/a" + ext);
    EXPECT_NE(std::string::npos, first.find("DEFAULTFONT_0")) << "the title's font came from its window";

    ASSERT_EQ(1, OpenCanvas().LoadReport(Path("a" + ext), 1));
    ASSERT_EQ(1, canvas->SaveReport(Path("b" + ext), nullptr));
    EXPECT_EQ(first, ReadFile(folder + "/b" + ext));
  }
}

TEST_F(TextKindFile, AFormattedRunTravelsAsRichTextAndComesBackIntoTheWindow) {
  for (const std::string ext : {".xml", ".xms"}) {
    SCOPED_TRACE(ext);
    ASSERT_EQ(1, OpenCanvas().LoadReport(Path("chest_report.xml"), 1));
    CMyRichEditCtrl* finding = Rich("Exam>Finding");
    ASSERT_NE(finding, nullptr);
    // The first two characters bold, the rest as the default format.
    CHARFORMAT2 bold{};
    bold.cbSize = sizeof bold;
    // The mask limits the change to bold; the run's other attributes stay as they are.
    bold.dwMask = CFM_BOLD;
    bold.dwEffects = CFE_BOLD;
    // The end position is exclusive: 0 to 2 selects characters 0 and 1.
    finding->CRichEditCtrl::SetSel(0, 2);
    finding->SetSelectionCharFormat(bold);
    ASSERT_EQ(1, canvas->SaveReport(Path("bold" + ext), nullptr));
    EXPECT_NE(std::string::npos, ReadFile(folder + "/bold" + ext).find("\\b")) << "TEXTEX holds the bold run";

    ASSERT_EQ(1, OpenCanvas().LoadReport(Path("bold" + ext), 1));
    finding = Rich("Exam>Finding");
    ASSERT_NE(finding, nullptr);
    CString text;
    finding->GetWindowText(text);
    EXPECT_STREQ(text.GetString(), "双肺纹理清晰");
    // The text has six characters, so these positions test both sides of the boundary between 1
    // and 2, and the last character.
    for (const auto& at : {std::pair<long, bool>{0, true}, {1, true}, {2, false}, {5, false}}) {
      finding->CRichEditCtrl::SetSel(at.first, at.first + 1);
      CHARFORMAT2 cf{};
      cf.cbSize = sizeof cf;
      finding->GetSelectionCharFormat(cf);
      EXPECT_EQ(at.second, (cf.dwEffects & CFE_BOLD) != 0) << "character " << at.first;
    }
  }
}

TEST_F(TextKindFile, ChoiceLinksTravelAsLinkMarkupThroughTheReportFiles) {
  const std::string path = folder + "/links.xml";
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // LoadReport opens it.
  std::ofstream(path, std::ios::binary)
      << "<?xml version=\"1.0\" encoding=\"GBK\"?><REPORT NAME=\"t\"><PAPER>(0,0,766,1112)</PAPER>"
         "<ITEMCOUNT>1</ITEMCOUNT><ITEM_0><NAME>size</NAME><TYPE>2</TYPE><POSITION>(10,10,300,60)</POSITION>"
         "<TEXT>&lt;TEXT T=\"大小正常\"&gt;&lt;I T=\"正常\" S=\"4\" E=\"8\"&gt;&lt;C&gt;正常&lt;/C&gt;"
         "&lt;C&gt;异常&lt;/C&gt;&lt;/I&gt;&lt;/TEXT&gt;</TEXT></ITEM_0></REPORT>";
  for (const std::string ext : {".xml", ".xms"}) {
    SCOPED_TRACE(ext);
    ASSERT_EQ(1, OpenCanvas().LoadReport(Path("links.xml"), 1));
    CMyRichEditCtrl* size = Rich("size");
    ASSERT_NE(size, nullptr);
    ASSERT_EQ(size->GetLinkCount(), 1);
    CString plain;
    // FALSE asks for the visible text; the call with TRUE below gets the link markup.
    size->GetWindowText(plain, FALSE);
    EXPECT_STREQ(plain.GetString(), "大小正常");

    ASSERT_EQ(1, canvas->SaveReport(Path("saved" + ext), nullptr));
    ASSERT_EQ(1, OpenCanvas().LoadReport(Path("saved" + ext), 1));
    size = Rich("size");
    ASSERT_NE(size, nullptr);
    EXPECT_EQ(size->GetLinkCount(), 1) << "the link came back from the saved file";
    CString markup;
    size->GetWindowText(markup, TRUE);
    EXPECT_EQ(0, markup.Find("<TEXT T=\"大小正常\">")) << markup.GetString();
    // Find gives -1 when nothing matches, and position 0 belongs to the TEXT tag. This choice is
    // not in the visible text, so finding it shows that the list of choices was saved too.
    EXPECT_GT(markup.Find("<C>异常</C>"), 0) << markup.GetString();
  }
}

}  // namespace
