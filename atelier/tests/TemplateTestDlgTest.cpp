// The template test dialog over the sample template and over templates made here with a table
// and check-box groups: the preview's place, the PDF exports read back with pdftotext, printing
// through the print dialog and step by step, the table samples, the select-group check and the
// split of a group's name.
#include <TemplateTestDlg.h>

#include <grid/MyGridCtrl.h>
#include <report/MyButton.h>
#include <report/ReportItemKinds.h>

#include <base/FileSystem.h>
#include <controls/ControlsTest.h>
#include <gdi/Printer.h>
#include <gtest/gtest.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <testing/PdfText.h>
#include <testing/ReportItems.h>
#include <testing/TempFolder.h>

namespace {

namespace fs = std::filesystem;

// The tests rely on this template having two pages, with the report title on the first and the
// doctor's name on the second, and on its holding no table.
const std::string kSampleTemplate = std::string(SUITE_SAMPLES_DIR) + "/report-template/ct_chest.xml";

// A head row and a Body row whose cells are named as the table samples name them.
const char* const kTableData =
    "<B><T Rows=\"2\" Cols=\"2\" FixRows=\"0\" FixCols=\"0\" Lines=\"3\">"
    "<R Height=\"30\"><C Width=\"80\" Text=\"序号\"/><C Width=\"160\" Text=\"姓名\"/></R>"
    "<R RowType=\"Body\" Height=\"30\"><C Name=\"xh\" Text=\"0\"/><C Name=\"xm\"/></R></T></B>";

// Sets up a host window, the dialog as its modeless child, a printer that writes PDF files and a
// temporary folder of its own, so that what a button does can be read from the message boxes and
// from the files left behind.
class TemplateTestDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallReportItemKinds();
    ui::test::ResetModal();
    ui::test::ResetInput();
    ui::test::ResetControls();
    fs::create_directories(temp.path() + "/tmp");
    fs::create_directories(temp.path() + "/pdf");
    const char* old = getenv("TMPDIR");
    // The value is copied before setenv, which may make the pointer from getenv invalid. hadTmp
    // keeps an unset variable apart from an empty one, so TearDown can restore either.
    if (old) oldTmp = old;
    hadTmp = old != nullptr;
    setenv("TMPDIR", (temp.path() + "/tmp").c_str(), 1);
    gdi::PrinterConfig pdf;
    pdf.name = "Test PDF";
    pdf.kind = gdi::PrinterKind::Pdf;
    // Printed documents go to a folder apart from the exports in tmp, so that Printed counts print
    // jobs and not saved PDFs.
    pdf.folder = temp.path() + "/pdf";
    pdf.dpi = 72;
    gdi::SetPrinters({pdf}, "Test PDF");
    ASSERT_TRUE(
        host.CreateEx(0, nullptr, "Atelier", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1300, 800), nullptr, 0));
    ASSERT_TRUE(dlg.Create(IDD_TEMPLATE_TEST, &host));
    dlg.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    // The dialog and the design canvas go before the host that is their parent. The handles are
    // tested because TearDown also runs when an assertion in SetUp has stopped it half way, and
    // the canvas exists only in tests that call LoadMade.
    if (dlg.m_hWnd) dlg.DestroyWindow();
    if (designer && designer->m_hWnd) designer->DestroyWindow();
    designer.reset();
    host.DestroyWindow();
    ui::test::PumpMessages();
    if (hadTmp)
      setenv("TMPDIR", oldTmp.c_str(), 1);
    else
      unsetenv("TMPDIR");
  }

  // Clicks the dialog's button as a person does.
  void Press(UINT id) {
    CWnd* button = dlg.GetDlgItem((int)id);
    // A failed ASSERT here leaves Press, not the test that called it, so the id is printed to tell
    // which button was not found.
    ASSERT_NE(nullptr, button) << id;
    ui::test::ResetInput();
    ui::test::Click(button->m_hWnd, CPoint(5, 5));
  }
  // The documents the test printer wrote.
  int Printed() const {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(temp.path() + "/pdf"))
      n += entry.is_regular_file() ? 1 : 0;
    return n;
  }
  CString LastBox() {
    auto boxes = ui::test::ShownMessageBoxes();
    return boxes.empty() ? CString("<none>") : boxes.back().text;
  }
  // Saves a template made on a design canvas with the items given and loads it into the preview.
  void LoadMade(const std::function<void(CReportCtrl&)>& fill) {
    // The template goes through a file, from design canvas to preview, so the preview gets what a
    // saved template holds and not the designer's own items. The canvas stays alive until
    // TearDown.
    designer = std::make_unique<CReportCtrl>();
    designer->SetDesign(TRUE);
    ASSERT_TRUE(designer->Create(nullptr, "ReportCtrl", WS_CHILD, CRect(0, 0, 900, 700), &host, 4001));
    fill(*designer);
    const std::string path = temp / "made.xml";
    ASSERT_EQ(1, designer->SaveReport(path.c_str(), nullptr));
    ASSERT_EQ(1, dlg.m_wndPreview.LoadReport(path.c_str(), 1));
  }
  static void AddTable(CReportCtrl& canvas) {
    CReportItem* item = suitetest::NewReportItem("Persons", itTable, CRect(40, 60, 280, 200));
    item->m_strGridData = kTableData;
    // AddItem answers with an empty string when the item was accepted; any other text is a reason
    // and fails the test with it.
    EXPECT_EQ(CString(), canvas.AddItem(item, 1));
  }
  // Boxes given the same name form one group, and the caption tells its members apart. The rule is
  // the group's limit, such as ">=1"; the default empty text sets none.
  static void AddBox(CReportCtrl& canvas, const char* name, const char* caption, int top,
                     const char* rule = "") {
    CReportItem* item = suitetest::NewReportItem(name, itButton, CRect(300, top, 460, top + 26));
    item->m_strText = caption;
    item->m_strSelectLimit = rule;
    EXPECT_EQ(CString(), canvas.AddItem(item, 1));
  }
  CMyButton* PreviewBox(const char* caption) {
    // Searches by caption because the members of a group share their name, and in the preview
    // because a check set on the designer's box would not reach the dialog. Null when no box has
    // the caption.
    for (int i = 0; i < dlg.m_wndPreview.GetItemCount(); ++i) {
      CReportItem* item = nullptr;
      if (dlg.m_wndPreview.GetItemByIndex(i, item) && item->m_nType == itButton && item->m_strText == caption)
        return dynamic_cast<CMyButton*>(item->m_pWnd);
    }
    return nullptr;
  }

  // Members are destroyed in reverse order, so the folder outlives the windows declared after it,
  // and host has to stand before dlg, which is given its address.
  suitetest::TempFolder temp{"atelier-testdlg"};
  std::string oldTmp;
  bool hadTmp = false;
  CWnd host;
  CTemplateTestDlg dlg{&host};
  std::unique_ptr<CReportCtrl> designer;
};

TEST_F(TemplateTestDlgTest, ThePreviewFillsTheDialogBelowTheRowOfButtons) {
  EXPECT_EQ((UINT)IDD_TEMPLATE_TEST, dlg.GetTemplateId());
  CString caption;
  dlg.GetWindowText(caption);
  EXPECT_STREQ("预览", caption);
  EXPECT_TRUE(dlg.GetStyle() & WS_THICKFRAME) << "resizable";
  ASSERT_NE(nullptr, dlg.m_wndPreview.m_hWnd);
  // The control id must lead to the member object itself, not to some other wrapper of the same
  // window, so that commands and layout work on one preview.
  EXPECT_EQ(dlg.GetDlgItem(IDC_TEST_PREVIEW), &dlg.m_wndPreview);
  CString name;
  dlg.m_wndPreview.GetWindowText(name);
  EXPECT_STREQ("ReportPreview", name);
  EXPECT_FALSE(dlg.m_wndPreview.GetDesign());
  EXPECT_STREQ("", dlg.m_strFirst);
  EXPECT_STREQ("", dlg.m_strSecond);

  auto expectPlaced = [&] {
    CRect client, preview;
    dlg.GetClientRect(&client);
    dlg.m_wndPreview.GetWindowRect(&preview);
    dlg.ScreenToClient(&preview);
    // Margins are 10 on three sides and 40 at the top for the buttons: a client area of 600 by 400
    // gives a preview from (10, 40) to (590, 390). The check is repeated after a resize, since the
    // place must follow the window.
    EXPECT_EQ(CRect(client.left + 10, client.top + 40, client.right - 10, client.bottom - 10), preview);
  };
  expectPlaced();
  dlg.SetWindowPos(nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
  expectPlaced();

  const struct {
    UINT id;
    // The ids are written as numbers, so a renumbered resource fails here even if its names still
    // match.
    const char* text;
  } buttons[] = {{1029, "Print"},     {1030, "SavePDF"},  {1031, "Buttons"}, {1032, "PrintBegin"},
                 {1033, "PrintPage"}, {1034, "PrintEnd"}, {1035, "AddRows"}, {1036, "DelRows"},
                 {1037, "GetValue"},  {1038, "TruePDF"},  {1039, "SaveExam"}};
  CRect previous;
  for (const auto& b : buttons) {
    CWnd* w = dlg.GetDlgItem((int)b.id);
    ASSERT_NE(nullptr, w) << b.id;
    CString text;
    w->GetWindowText(text);
    EXPECT_STREQ(b.text, text);
    CRect r;
    w->GetWindowRect(&r);
    dlg.ScreenToClient(&r);
    EXPECT_LE(r.bottom, 40) << b.text << " sits above the preview";
    if (b.id != 1029) {
      EXPECT_EQ(previous.top, r.top) << "one row";
      // Neighbours may touch but not overlap: if the previous button ends at 80, a left edge of 80
      // passes and 79 fails.
      EXPECT_GT(r.left, previous.right - 1);
    }
    previous = r;
  }
}

TEST_F(TemplateTestDlgTest, SavePdfWritesThePagesAsPicturesIntoTheTemporaryFolder) {
  ASSERT_EQ(1, dlg.m_wndPreview.LoadReport(kSampleTemplate.c_str(), 1));
  Press(IDC_TEST_SAVEPDF);
  const std::string path = temp.path() + "/tmp/TestB.pdf";
  EXPECT_STREQ(("保存路径:" + path).c_str(), LastBox());
  EXPECT_EQ(-1, LastBox().Find('\\'));
  ASSERT_TRUE(fs::exists(path));
  EXPECT_EQ(2, suitetest::PdfPages(path));
  CString text = suitetest::PdfText(path);
  // pdftotext ends a page with a form feed, so even a document without text gives some characters;
  // they are removed before the comparison with an empty string.
  text.Remove('\f');
  text.Trim();
  EXPECT_STREQ("", text) << "pictures hold no text";
}

TEST_F(TemplateTestDlgTest, TruePdfWritesTheTemplatesTextsAndTellsWhereAndTheControlsMessage) {
  ASSERT_EQ(1, dlg.m_wndPreview.LoadReport(kSampleTemplate.c_str(), 1));
  Press(IDC_TEST_TRUEPDF);
  const std::string path = temp.path() + "/tmp/TestTrue.pdf";
  // The control's message is appended after the path on success as well, so it is read from the
  // preview after the press and not assumed to be empty.
  const CString expected = CString(("保存路径:" + path + "\n").c_str()) + dlg.m_wndPreview.GetPdfError();
  EXPECT_STREQ(expected, LastBox());
  ASSERT_TRUE(fs::exists(path));
  ASSERT_EQ(2, suitetest::PdfPages(path));
  CString first = suitetest::PdfText(path, 1), second = suitetest::PdfText(path, 2);
  // Text extraction may put spaces between pieces of a line, so they are taken out before
  // searching for whole phrases.
  first.Remove(' ');
  second.Remove(' ');
  EXPECT_NE(-1, first.Find("胸部CT检查报告单")) << first.GetString();
  EXPECT_NE(-1, first.Find("检查所见："));
  EXPECT_NE(-1, first.Find("诊断意见："));
  EXPECT_NE(-1, second.Find("王医生")) << second.GetString();
  EXPECT_EQ(-1, first.Find("王医生"));
}

TEST_F(TemplateTestDlgTest, AnExportThatCannotBeWrittenSaysSo) {
  ASSERT_EQ(1, dlg.m_wndPreview.LoadReport(kSampleTemplate.c_str(), 1));
  // Folders stand where the files go: nobody, root included, can write them there.
  const std::string blocked = temp.path() + "/blocked";
  fs::create_directories(blocked + "/TestB.pdf");
  fs::create_directories(blocked + "/TestTrue.pdf");
  // The parent folder stays writable for its owner, so the export fails because of the folder
  // standing under the file's name and not because of access rights.
  fs::permissions(blocked, fs::perms::owner_all);
  // Changed after the dialog was created, so this also needs the dialog to look up the temporary
  // folder at the time of the press. TearDown puts the variable back.
  setenv("TMPDIR", blocked.c_str(), 1);
  for (UINT id : {IDC_TEST_SAVEPDF, IDC_TEST_TRUEPDF}) {
    Press(id);
    // Position 0 means that the box begins with the failure text; finding it further on would not
    // do.
    EXPECT_EQ(0, LastBox().Find("保存失败:")) << LastBox().GetString();
    EXPECT_STREQ(CString("保存失败:") + dlg.m_wndPreview.GetPdfError(), LastBox());
  }
  EXPECT_TRUE(fs::is_directory(blocked + "/TestB.pdf"));
}

TEST_F(TemplateTestDlgTest, PrintRunsThePrintDialogThenEveryPage) {
  ASSERT_EQ(1, dlg.m_wndPreview.LoadReport(kSampleTemplate.c_str(), 1));
  ui::test::DialogAnswer cancel;
  cancel.result = IDCANCEL;
  // The answer is queued before the press, because the print dialog is modal and the click does
  // not return until it has been answered.
  ui::test::AnswerDialog(cancel);
  Press(IDC_TEST_PRINT);
  EXPECT_EQ(0, Printed()) << "cancelled in the print dialog";

  ui::test::DialogAnswer answer;
  answer.printer = "Test PDF";
  ui::test::AnswerDialog(answer);
  Press(IDC_TEST_PRINT);
  ASSERT_EQ("print", std::string(ui::test::ShownDialogs().back().kind));
  EXPECT_EQ(1, Printed());
  const auto files = gdi::LastPrintedFiles();
  // One file with two pages: the whole template is a single job, not a job per page.
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ(2, suitetest::PdfPages(files[0]));
  CString first = suitetest::PdfText(files[0], 1);
  first.Remove(' ');
  EXPECT_NE(-1, first.Find("胸部CT检查报告单"));
}

TEST_F(TemplateTestDlgTest, AJobIsDrivenOneStepPerButton) {
  ASSERT_EQ(1, dlg.m_wndPreview.LoadReport(kSampleTemplate.c_str(), 1));
  // Without a job the step is handed on as it is: nothing is printed.
  Press(IDC_TEST_PRINTPAGE);
  Press(IDC_TEST_PRINTEND);
  // The two presses without a job must also leave nothing behind, since the count after the real
  // job below is expected to be exactly 1.
  EXPECT_EQ(0, Printed());

  ui::test::DialogAnswer answer;
  answer.printer = "Test PDF";
  ui::test::AnswerDialog(answer);
  Press(IDC_TEST_PRINTBEGIN);
  EXPECT_EQ(1u, ui::test::ShownDialogs().size()) << "the print dialog";
  // A single press of the page button is enough for both pages of the document checked below; the
  // file is looked for after the end step.
  Press(IDC_TEST_PRINTPAGE);
  Press(IDC_TEST_PRINTEND);
  EXPECT_EQ(1, Printed());
  const auto files = gdi::LastPrintedFiles();
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ(2, suitetest::PdfPages(files[0]));
  CString second = suitetest::PdfText(files[0], 2);
  second.Remove(' ');
  EXPECT_NE(-1, second.Find("王医生"));
  EXPECT_TRUE(ui::test::ShownMessageBoxes().empty());
}

TEST_F(TemplateTestDlgTest, AddRowsFillsTheFirstTableAndDelRowsEmptiesIt) {
  LoadMade([](CReportCtrl& canvas) { AddTable(canvas); });
  CReportItem* item = nullptr;
  ASSERT_TRUE(dlg.m_wndPreview.GetItem(CString("Persons"), item));
  auto* table = dynamic_cast<CMyGridCtrl*>(item->m_pWnd);
  ASSERT_NE(nullptr, table);

  Press(IDC_TEST_ADDROWS);
  // The template has a head row and one Body row. Filling four records uses the existing Body row
  // and adds three, so 2 + 3 = 5.
  EXPECT_EQ(5, table->GetRowCount()) << "the head row and four Body rows";
  EXPECT_STREQ("张三", table->GetItemText(1, 1));
  EXPECT_STREQ("赵六", table->GetItemText(4, 1));
  // The suffixes become the cells' background colours; the texts come back without them.
  EXPECT_STREQ("1", table->GetItemText(1, 0));
  EXPECT_EQ(RGB(0, 255, 0), table->GetItemBkColour(1, 0));
  const COLORREF second = table->GetItemBkColour(2, 0);
  const COLORREF third = table->GetItemBkColour(3, 0), fourth = table->GetItemBkColour(4, 0);
  EXPECT_TRUE(second != RGB(0, 255, 0) && second != third && second != fourth) << "row 2 keeps its colour";
  // The last two rows must show cyan and yellow, one each, in either order: both are tested
  // against the pair and then against each other.
  EXPECT_TRUE(third == RGB(0, 255, 255) || third == RGB(255, 255, 0)) << std::hex << third;
  EXPECT_TRUE(fourth == RGB(0, 255, 255) || fourth == RGB(255, 255, 0)) << std::hex << fourth;
  EXPECT_NE(third, fourth);
  Press(IDC_TEST_GETVALUE);
  const std::string shown = LastBox().GetString();
  EXPECT_EQ(
      "<F><I xh=\"1\" xm=\"张三\"/><I xh=\"2\" xm=\"李四\"/><I xh=\"3\" xm=\"王五\"/>"
      "<I xh=\"4\" xm=\"赵六\"/></F>",
      shown.substr(0, shown.find_last_not_of("\r\n") + 1));

  Press(IDC_TEST_DELROWS);
  EXPECT_EQ(2, table->GetRowCount()) << "the block keeps its one Body row";
  Press(IDC_TEST_GETVALUE);
  // The Body row that is kept must be emptied too, or the first record would still be in the
  // values.
  EXPECT_EQ(std::string::npos, std::string(LastBox().GetString()).find("张三"));
  EXPECT_EQ(std::string::npos, std::string(LastBox().GetString()).find("[BG="));
}

TEST_F(TemplateTestDlgTest, TheTableCommandsDoNothingWithoutATable) {
  ASSERT_EQ(1, dlg.m_wndPreview.LoadReport(kSampleTemplate.c_str(), 1));
  // The count shows that the commands do not add a table of their own when they find none.
  const int items = dlg.m_wndPreview.GetItemCount();
  for (UINT id : {IDC_TEST_ADDROWS, IDC_TEST_DELROWS, IDC_TEST_GETVALUE, IDC_TEST_SAVEEXAM}) Press(id);
  EXPECT_TRUE(ui::test::ShownMessageBoxes().empty());
  EXPECT_EQ(items, dlg.m_wndPreview.GetItemCount());
}

TEST_F(TemplateTestDlgTest, AGroupThatBreaksItsLimitIsNamedByItsLabel) {
  LoadMade([](CReportCtrl& canvas) {
    // Spaces around the name, the mixed case and the text after ">" are part of the case: the
    // message must name the trimmed label alone. With no box checked the group has 0 choices,
    // which breaks ">=1".
    AddBox(canvas, " Exam.Pain>疼痛程度 ", "轻", 40, ">=1");
    AddBox(canvas, " Exam.Pain>疼痛程度 ", "重", 70, ">=1");
  });
  Press(IDC_TEST_BUTTONS);
  EXPECT_STREQ("选项[疼痛程度]选择数量必须>=1", LastBox());
  // Marked: the members take the limit colour.
  CReportItem* item = nullptr;
  ASSERT_TRUE(dlg.m_wndPreview.GetItemByIndex(0, item));
  // One check meets the limit, and the same button then lists the choices instead of the
  // complaint.
  PreviewBox("轻")->SetCheck(1);
  Press(IDC_TEST_BUTTONS);
  EXPECT_STREQ("疼痛程度:轻\r\n", LastBox());
}

TEST_F(TemplateTestDlgTest, AGroupWithoutALabelIsNamedAsItIs) {
  LoadMade([](CReportCtrl& canvas) {
    // Unchecked, "urgent" has 0 choices and breaks "=1", while 0 satisfies "<=1", so the box names
    // the first group. Having no label, it appears under its full name.
    AddBox(canvas, "urgent", "危急值", 40, "=1");
    AddBox(canvas, "Exam.Cough", "有", 70, "<=1");
  });
  Press(IDC_TEST_BUTTONS);
  EXPECT_STREQ("选项[urgent]选择数量必须=1", LastBox());
  PreviewBox("危急值")->SetCheck(1);
  PreviewBox("有")->SetCheck(1);
  Press(IDC_TEST_BUTTONS);
  // "urgent" does not split; "exam.cough" splits with an empty label.
  EXPECT_STREQ(":有\r\n", LastBox());
}

TEST_F(TemplateTestDlgTest, WithoutBrokenGroupsEveryGroupThatSplitsGivesALine) {
  LoadMade([](CReportCtrl& canvas) {
    AddTable(canvas);
    AddBox(canvas, "Exam.Pain>疼痛程度", "轻", 40);
    AddBox(canvas, "Exam.Pain>疼痛程度", "重", 70);
    AddBox(canvas, "Exam.Cough>咳嗽|", "有", 100);
    AddBox(canvas, "urgent", "危急值", 130);
  });
  PreviewBox("轻")->SetCheck(1);
  PreviewBox("重")->SetCheck(1);
  PreviewBox("危急值")->SetCheck(1);
  Press(IDC_TEST_BUTTONS);
  // Checked captions of a group are joined by a tab. The cough group has nothing checked and still
  // gives its line, with the "|" gone from its label; "urgent" is checked but has no dot to split
  // at, so it gives no line, and the table adds none.
  EXPECT_STREQ("疼痛程度:轻\t重\r\n咳嗽:\r\n", LastBox());
}

TEST_F(TemplateTestDlgTest, WithoutCheckBoxGroupsTheBoxIsEmpty) {
  LoadMade([](CReportCtrl& canvas) { AddTable(canvas); });
  Press(IDC_TEST_BUTTONS);
  // Counted first because the text alone is not enough: the box must appear, and be empty.
  ASSERT_EQ(1u, ui::test::ShownMessageBoxes().size());
  EXPECT_STREQ("", LastBox());
}

TEST(GroupNameSplit, TableFieldLabelAndTheHiddenMark) {
  // The expected parts follow from these steps: trim, take off a final "|" as the hidden mark,
  // lower the case, split at the first dot, then split the field at its first ">" unless that
  // comes first. So "  EXAM.Pain>Level|  " gives exam, pain, level and hidden. Without a dot the
  // split fails, yet the mark is still reported, as "urgent|" shows.
  const struct {
    const char* name;
    BOOL split;
    const char *table, *field, *label;
    BOOL hidden;
  } cases[] = {
      {"Exam.Pain>疼痛程度", TRUE, "exam", "pain", "疼痛程度", FALSE},
      {"  EXAM.Pain>Level|  ", TRUE, "exam", "pain", "level", TRUE},
      {"exam.pain", TRUE, "exam", "pain", "", FALSE},
      {"exam.pain|", TRUE, "exam", "pain", "", TRUE},
      {"exam.>label", TRUE, "exam", ">label", "", FALSE},  // ">" first in the field: no label
      {"exam.a>b>c", TRUE, "exam", "a", "b>c", FALSE},
      {"exam.a.b", TRUE, "exam", "a.b", "", FALSE},
      {".field", TRUE, "", "field", "", FALSE},
      {"exam.", TRUE, "exam", "", "", FALSE},
      {"urgent", FALSE, "", "", "", FALSE},
      {"urgent|", FALSE, "", "", "", TRUE},
      {"", FALSE, "", "", "", FALSE},
      {"|", FALSE, "", "", "", TRUE},
      {"exam.pain| ", TRUE, "exam", "pain", "", TRUE},  // trimmed before the mark is looked for
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The outputs start with values no case expects, so one that SplitGroupName leaves unset is
    // caught, also when it returns FALSE.
    CString table = "x", field = "x", label = "x";
    BOOL hidden = 2;
    EXPECT_EQ(c.split, SplitGroupName(c.name, table, field, label, hidden));
    EXPECT_STREQ(c.table, table);
    EXPECT_STREQ(c.field, field);
    EXPECT_STREQ(c.label, label);
    EXPECT_EQ(c.hidden, hidden);
  }
}

}  // namespace
