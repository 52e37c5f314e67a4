// What leaves the report dialog: save as PDF, JPG, TIF and to a share (read back with poppler
// and libtiff), printing single, merged and refused jobs to a PDF and a PNG printer, signing with
// its refusals and roll-back, links and their address rules, the report copy and the command
// dispatch.
#include "EditorTestSupport.h"

#include <editor/ExamDocument.h>
#include <editor/ReportFill.h>
#include <shell/PatientInfo.h>

#include <report/ReportCtrl.h>
#include <richtext/MyRichEditCtrl.h>
#include <stratum/CDcmImage.h>
#include <stratum/CDicomWnd.h>

#include <base/CodePage.h>
#include <base/Path.h>
#include <base/Process.h>
#include <base/Clock.h>
#include <controls/Clipboard.h>
#include <controls/DropFiles.h>
#include <gdi/Printer.h>
#include <ui/CPrintDialog.h>
#include <testing/CupsServer.h>
#include <testing/Files.h>
#include <testing/Jpeg.h>
#include <testing/PdfText.h>
#include <testing/TempFolder.h>

#include <tiffio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <vector>

namespace {

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> out;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') out.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

int TiffPages(const std::string& path, int* width = nullptr) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return -1;
  uint32_t w = 0;
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &w);
  if (width) *width = (int)w;
  int n = 0;
  do ++n;
  while (TIFFReadDirectory(t));
  TIFFClose(t);
  return n;
}

const char* kExam =
    "<exam><exam_master exam_no=\"E1\" name=\"张三\" patient_local_id=\"P9\" patient_id=\"PID1\" "
    "exam_date_time=\"2026-03-04 10:11:12\" last_report_u_id=\"U1\" last_report_u_name=\"王医生\" "
    "exam_class=\"CT\"/><exam_report description=\"双肺纹理清晰\" impression=\"未见异常\"/>"
    "<user_cert cert_id=\"C1\" db_user=\"U1\" sign_pic=\"PIC\"/><info CanEdit=\"1\" "
    "CanPrint=\"1\"/>%s</exam>";

class ReportOutputTest : public editortest::EditorTest {
 protected:
  void SetUp() override {
    mkdir((m_folder / "tmp").c_str(), 0700);
    setenv("TMPDIR", (m_folder / "tmp").c_str(), 1);
    EditorTest::SetUp();
    CReportProgram& program = GetReportProgram();
    program.strAppPath = m_folder.path().c_str();
    // The sample template, with its picture slot, is the style of every image count.
    stReportMode mode;
    mode.strLocalDir = base::Utf8ToAnsi(suitetest::ReadFile(SAMPLES_DIR "/report-template/ct_chest.xml"));
    program.arrReportModes = {mode};
    std::vector<uint8_t> rgb(120 * 90 * 3);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = (uint8_t)((i / 3) % 120 * 2);
    suitetest::WriteFile(m_folder / "key.jpg", suitetest::EncodeJpeg(120, 90, rgb, 90));
  }
  void TearDown() override {
    EditorTest::TearDown();
    unsetenv("TMPDIR");
    base::SetShellOpenHandler(nullptr);
  }
  // A page showing kExam with one report image; extra goes into the document.
  void OpenPage(CDlgReport& page, const char* extra = "") {
    MakePage(page, 900, 1100);
    page.SetView(&m_host);
    CString image;
    image.Format("<report_image ImageDir=\"%s\" file_path=\"key.jpg\"/>%s", m_folder.path().c_str(), extra);
    CString text;
    text.Format(kExam, (LPCTSTR)image);
    folio::XML_PARSER xml;
    ASSERT_TRUE(xml.Load_XML(text));
    ASSERT_TRUE(page.OpenExam(xml));
    page.ShowReportImage(nullptr, TRUE, FALSE);
    ASSERT_TRUE(page.GetReportCtrl());
    ASSERT_EQ(page.m_arrReportImages.size(), 1u);
  }
  std::string LastMessage() {
    const auto shown = ui::test::ShownMessageBoxes();
    return shown.empty() ? std::string() : std::string(shown.back().text);
  }
  std::string SignLog() { return suitetest::ReadFile(m_folder / "QuireSignExe.log"); }
  // Two printers writing into folders of the test: a PDF one (the default) and "Film", a PNG one.
  static void UsePrinters(const std::string& pdfName, const std::string& pdfDir, const std::string& pngDir,
                          int pngDpi) {
    mkdir(pdfDir.c_str(), 0700);
    mkdir(pngDir.c_str(), 0700);
    gdi::PrinterConfig pdfPrinter, pngPrinter;
    pdfPrinter.name = pdfName;
    pdfPrinter.folder = pdfDir;
    pngPrinter.name = "Film";
    pngPrinter.kind = gdi::PrinterKind::Png;
    pngPrinter.folder = pngDir;
    pngPrinter.dpi = pngDpi;
    gdi::SetPrinters({pdfPrinter, pngPrinter}, pdfName);
  }

  suitetest::TempFolder m_folder{"report-output"};
};

TEST_F(ReportOutputTest, SaveAsPdfJpgTifAndShareAreReadBack) {
  CDlgReport page;
  OpenPage(page);
  const int pages = page.GetReportCtrl()->GetPageCount();
  ASSERT_GE(pages, 1);

  const std::string pdf = m_folder / "report.pdf";
  ASSERT_TRUE(page.Saveas(pdf.c_str()));
  EXPECT_NE(std::string(suitetest::PdfText(pdf)).find("胸部CT检查报告单"), std::string::npos);
  EXPECT_EQ(suitetest::PdfPages(pdf), pages);
  // The report image is in the PDF as a picture.
  EXPECT_NE(suitetest::RunCommand("pdfimages -list '" + pdf + "'").find("image"), std::string::npos);
  if (getenv("REPORT_OUTPUT_KEEP")) suitetest::RenderFirstPage(pdf, m_folder.path()), m_folder.Keep();
  // The day log of PDF writes holds an entry for this one.
  const auto logs = FilesIn(m_folder / "tmp/Quire/PDF");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_NE(suitetest::ReadFile(logs[0]).find("SaveToFile("), std::string::npos);

  const std::string tif = m_folder / "report.tif";
  ASSERT_TRUE(page.Saveas(tif.c_str()));
  int width1 = 0, widthHalf = 0;
  EXPECT_EQ(TiffPages(tif, &width1), pages);
  GetReportProgram().strSaveasRatio = "0.5";
  const std::string half = m_folder / "half.tif";
  ASSERT_TRUE(page.Saveas(half.c_str()));
  EXPECT_EQ(TiffPages(half, &widthHalf), pages);
  EXPECT_NEAR(widthHalf * 2, width1, 2);
  GetReportProgram().strSaveasRatio = "0";  // zero means 1.0
  ASSERT_TRUE(page.Saveas((m_folder / "one.tif").c_str()));
  int widthOne = 0;
  TiffPages(m_folder / "one.tif", &widthOne);
  EXPECT_EQ(widthOne, width1);

  mkdir((m_folder / "jpg").c_str(), 0700);
  ASSERT_TRUE(page.Saveas((m_folder / "jpg/report.jpg").c_str()));
  const auto jpgs = FilesIn(m_folder / "jpg");
  ASSERT_FALSE(jpgs.empty());
  CDcmImage first;
  EXPECT_TRUE(first.OpenFile(jpgs[0].c_str()));

  // A share path is written in the staging folder, copied to the share and the staging file removed.
  base::SetSharesRoot(m_folder / "shares");
  // The share itself exists; folders below it are made.
  for (const char* dir : {"shares", "shares/host", "shares/host/reports"})
    mkdir((m_folder / dir).c_str(), 0700);
  ASSERT_TRUE(page.Saveas("\\\\host\\reports\\2026\\E1.pdf"));
  EXPECT_NE(std::string(suitetest::PdfText(m_folder / "shares/host/reports/2026/E1.pdf")).find("胸部CT"),
            std::string::npos);
  for (const std::string& f : FilesIn(m_folder / "tmp/Quire"))
    EXPECT_EQ(f.find("Saveas_"), std::string::npos) << f;
  // A share that is not there: FALSE after the attempts, the staging file removed too.
  EXPECT_FALSE(page.Saveas("\\\\nohost\\reports\\E1.pdf"));
  for (const std::string& f : FilesIn(m_folder / "tmp/Quire"))
    EXPECT_EQ(f.find("Saveas_"), std::string::npos) << f;
  base::SetSharesRoot("/mnt/shares");

  // Cancelling the file dialog writes nothing.
  EXPECT_FALSE(page.Saveas(CString()));
}

TEST_F(ReportOutputTest, PrintsToPdfAndPngPrintersSingleAndMerged) {
  const std::string pdfDir = m_folder / "pdf", pngDir = m_folder / "png";
  UsePrinters("Paper PDF", pdfDir, pngDir, 60);
  std::vector<CString> notices;
  GetReportProgram().cmdInfo.bExamNo = TRUE;
  GetReportProgram().notifyPrinted = [&](CDlgReport*, const CString& examNo, int, const CString&) {
    notices.push_back(examNo);
  };

  CDlgReport page;
  OpenPage(page);
  const int pages = page.GetReportCtrl()->GetPageCount();
  page.m_bAllowPrint = TRUE;
  ASSERT_TRUE(page.PrintReport(1));
  auto pdfs = FilesIn(pdfDir);
  ASSERT_EQ(pdfs.size(), 1u);
  EXPECT_NE(std::string(suitetest::PdfText(pdfs[0])).find("胸部CT检查报告单"), std::string::npos);
  EXPECT_EQ(suitetest::PdfPages(pdfs[0]), pages);
  EXPECT_TRUE(page.m_bPrinted);
  EXPECT_TRUE(page.m_bAllowPrint);  // given back after the print
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "E1");

  // The examination's printer name wins over the settings'; the PNG printer writes each page.
  GetReportProgram().strPrinterName = "Paper PDF";
  GetReportProgram().nSetPrintFlag = 0;
  page.m_strPrinterName = "Film";
  ASSERT_TRUE(page.PrintReport(1));
  const auto pngs = FilesIn(pngDir);
  EXPECT_EQ((int)pngs.size(), pages);
  EXPECT_EQ(notices.size(), 1u);  // SetPrintFlag 0: nothing to the host
  EXPECT_EQ(FilesIn(pdfDir).size(), 1u);

  // Without the print right (as while a print runs) nothing is printed.
  page.m_bAllowPrint = FALSE;
  EXPECT_FALSE(page.PrintReport(1));
  page.m_bAllowPrint = TRUE;

  // Merged: the first report opens the job, the last one ends it; one document of both.
  page.m_strPrinterName.Empty();
  CDlgReport second;
  OpenPage(second);
  second.m_bAllowPrint = TRUE;
  page.m_nMergePrint = 1;
  second.m_nMergePrint = 3;
  ASSERT_TRUE(page.PrintReport(1));
  ASSERT_TRUE(second.PrintReport(1));
  EXPECT_EQ(FilesIn(pdfDir).size(), 2u);
  const auto merged = gdi::LastPrintedFiles();
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(suitetest::PdfPages(merged[0]), 2 * pages);
  // A middle report without a job prints into none.
  second.m_nMergePrint = 2;
  EXPECT_FALSE(second.PrintReport(1));
}

TEST_F(ReportOutputTest, ThePrintedNoticeNamesThePageWithTheExaminationAndAnotherShowModeStopsIt) {
  UsePrinters("Paper PDF", m_folder / "pdf", m_folder / "png", 60);
  struct Notice {
    CDlgReport* page;
    CString examNo, xml;
    int count;
  };
  std::vector<Notice> notices;
  GetReportProgram().cmdInfo.bExamNo = TRUE;
  GetReportProgram().notifyPrinted = [&](CDlgReport* page, const CString& examNo, int n, const CString& xml) {
    notices.push_back({page, examNo, xml, n});
  };
  CDlgReport first, second;
  OpenPage(first);
  OpenPage(second);
  first.m_bAllowPrint = second.m_bAllowPrint = TRUE;
  ASSERT_TRUE(second.PrintReport(1));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].page, &second);
  EXPECT_EQ(notices[0].examNo, "E1");
  EXPECT_EQ(notices[0].count, 1);
  folio::XML_PARSER sent;
  ASSERT_TRUE(sent.Load_XML(notices[0].xml));
  EXPECT_EQ(GetExamValue(sent, "exam_master", "patient_id"), "PID1");
  EXPECT_EQ(GetExamValue(sent, "exam_report", "impression"), "未见异常");

  // Shown in another mode the page prints and tells nobody; the other page still tells.
  second.SetShowMode(1);
  ASSERT_TRUE(second.PrintReport(1));
  second.SetShowMode(2);
  ASSERT_TRUE(second.PrintReport(1));
  EXPECT_EQ(notices.size(), 1u);
  EXPECT_TRUE(second.m_bPrinted);
  ASSERT_TRUE(first.PrintReport(1));
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[1].page, &first);
}

TEST_F(ReportOutputTest, APatientInformationHookTakesTheCommandInsteadOfTheLookup) {
  CReportProgram& program = GetReportProgram();
  program.cmdInfo.bExamNo = TRUE;
  std::vector<std::string> sent;
  program.sendPatientInfo = [&](const CString& id) -> long {
    sent.push_back("lookup " + std::string(id));
    return 1;
  };
  CDlgReport page;
  OpenPage(page);
  page.SendMessage(WM_COMMAND, IDC_BTN_PATINFO, 0);
  EXPECT_EQ(sent, (std::vector<std::string>{"lookup PID1"}));

  base::SetShellOpenHandler([&](const CString&, const CString& file, const CString&) {
    sent.push_back("open " + std::string(file));
    return true;
  });
  program.strPatInfoURL = "http://127.0.0.1/p";
  CDlgReport* from = nullptr;
  program.extraInfo = [&](CDlgReport* p, const CString& examNo, const CString& patientId) {
    from = p;
    sent.push_back("hook " + std::string(examNo) + " " + std::string(patientId));
  };
  page.SendMessage(WM_COMMAND, IDC_BTN_PATINFO, 0);
  EXPECT_EQ(from, &page);
  // Neither the configured address nor the host lookup runs.
  EXPECT_EQ(sent, (std::vector<std::string>{"lookup PID1", "hook E1 PID1"}));
}

TEST_F(ReportOutputTest, AReportPrintedToAPrintQueueChosenInThePrintDialogArrivesThere) {
  if (!suitetest::CupsServer::Unavailable().empty()) GTEST_SKIP() << suitetest::CupsServer::Unavailable();
  UsePrinters("Paper PDF", m_folder / "pdf", m_folder / "png", 60);
  suitetest::CupsServer cups;
  ASSERT_TRUE(cups.Start()) << cups.Error();
  const char* queue = "报告打印机";  // GBK here, UTF-8 on the server
  const std::string out = m_folder / "queue.pdf";
  ASSERT_TRUE(cups.AddFileQueue(base::AnsiToUtf8(CString(queue)), out)) << cups.Error();
  setenv("CUPS_SERVER", cups.ServerAddress().c_str(), 1);

  CDlgReport page;
  OpenPage(page);
  const int pages = page.GetReportCtrl()->GetPageCount();
  ASSERT_GE(pages, 2);
  // The findings the doctor typed.
  CReportItemArray edits;
  ASSERT_TRUE(page.GetReportCtrl()->GetTypeItem(itEdit, edits));
  ASSERT_GT(edits.GetSize(), 0);
  ASSERT_TRUE(edits[0]->m_pWnd);
  edits[0]->m_pWnd->SetWindowText("双肺纹理清晰，未见占位");
  page.m_bAllowPrint = TRUE;
  // The user picks the queue in the print dialog.
  ui::test::DialogAnswer answer;
  answer.printer = queue;
  ui::test::AnswerDialog(answer);
  ASSERT_TRUE(page.PrintReport(0));
  ASSERT_EQ(ui::test::ShownDialogs().size(), 1u);
  EXPECT_EQ(ui::test::ShownDialogs()[0].kind, "print");
  ASSERT_TRUE(cups.WaitIdle(base::AnsiToUtf8(CString(queue)))) << cups.Error();
  EXPECT_EQ(suitetest::PdfPages(out), pages);
  const std::string text(suitetest::PdfText(out));
  EXPECT_NE(text.find("胸部CT检查报告单"), std::string::npos) << text;
  EXPECT_NE(text.find("双肺纹理清晰，未见占位"), std::string::npos) << text;
  EXPECT_TRUE(page.m_bPrinted);
  EXPECT_TRUE(FilesIn(m_folder / "pdf").empty());  // nothing went to the file printer
  const std::string secondPage(suitetest::PdfText(out, 2));
  if (getenv("REPORT_OUTPUT_KEEP")) suitetest::RenderFirstPage(out, m_folder.path()), m_folder.Keep();

  // A range chosen in the dialog: the report prints only that page, and the job carries no range
  // that the queue would cut again.
  answer.range = PD_PAGENUMS;
  answer.fromPage = answer.toPage = 2;
  ui::test::AnswerDialog(answer);
  ASSERT_TRUE(page.PrintReport(0));
  ASSERT_TRUE(cups.WaitIdle(base::AnsiToUtf8(CString(queue)))) << cups.Error();
  EXPECT_EQ(suitetest::PdfPages(out), 1);
  EXPECT_EQ(std::string(suitetest::PdfText(out, 1)), secondPage);
  const auto jobs = cups.Jobs(base::AnsiToUtf8(CString(queue)));
  ASSERT_EQ(jobs.size(), 2u);
  EXPECT_EQ(jobs[1].format, "application/pdf");
  EXPECT_EQ(jobs[1].pageRanges, "");
  EXPECT_EQ(jobs[1].state, "completed");
  if (HasFailure()) std::fprintf(stderr, "cupsd log:\n%s\n", cups.Log().c_str());
  unsetenv("CUPS_SERVER");
  gdi::RefreshPrinters();
}

// A page that records the events it tells the plug-in panels of.
class EventPage : public CDlgReport {
 public:
  BOOL FireEvent(const CString& strEvent, const CString& strParam) override {
    events.push_back(std::string(strEvent) + "(" + std::string(strParam) + ")");
    return strEvent == "BeforePrint" ? beforePrintAnswer : TRUE;
  }
  std::vector<std::string> events;
  BOOL beforePrintAnswer = TRUE;
};

TEST_F(ReportOutputTest, PrintAndSaveTellThePanelsBeforeAndAfter) {
  const std::string pdfDir = m_folder / "pdf";
  UsePrinters("Paper PDF", pdfDir, m_folder / "png", 60);
  EventPage page;
  OpenPage(page);
  page.m_bAllowPrint = TRUE;
  using Events = std::vector<std::string>;

  // A panel that objects stops the print before anything is printed.
  page.beforePrintAnswer = FALSE;
  EXPECT_FALSE(page.PrintReport(1));
  EXPECT_EQ(page.events, (Events{"BeforePrint()"}));
  EXPECT_TRUE(FilesIn(pdfDir).empty());
  EXPECT_TRUE(page.m_bAllowPrint);
  page.beforePrintAnswer = TRUE;
  page.events.clear();
  ASSERT_TRUE(page.PrintReport(1));
  EXPECT_EQ(page.events, (Events{"BeforePrint()", "AfterPrint()"}));
  EXPECT_EQ(FilesIn(pdfDir).size(), 1u);
  // A print that fails (a middle report without a job) is no print for the panels.
  page.events.clear();
  page.m_nMergePrint = 2;
  EXPECT_FALSE(page.PrintReport(1));
  EXPECT_EQ(page.events, (Events{"BeforePrint()"}));
  page.m_nMergePrint = 0;

  // Only a save that the host took tells them.
  CReportProgram& program = GetReportProgram();
  program.cmdInfo.bExamNo = TRUE;
  program.nShowAffirmTip = 0;
  int result = 0;
  program.saveExam = [&](CDlgReport*) { return result; };
  page.m_bAutoSign = FALSE;
  page.events.clear();
  page.SendMessage(WM_COMMAND, IDC_BTN_SAVE, 0);
  result = 1;  // stopped
  page.SendMessage(WM_COMMAND, IDC_BTN_SAVE, 0);
  EXPECT_TRUE(page.events.empty());
  result = 2;
  page.SendMessage(WM_COMMAND, IDC_BTN_SAVE, 0);
  EXPECT_EQ(page.events, (Events{"AfterSaveExam()"}));
}

TEST_F(ReportOutputTest, EditStylePrintsAndSavesThroughTheHiddenCopy) {
  struct Call {
    int type, noAsk;
    std::string printer, file;
  };
  std::vector<Call> calls;
  int answer = 1;
  GetReportProgram().printPreview = [&](CDlgReport*, int type, int noAsk, const CString& printer,
                                        const CString& file) {
    calls.push_back({type, noAsk, std::string(printer), std::string(file)});
    return answer;
  };
  GetReportProgram().strPrinterName = "Ward";
  EventPage page;
  OpenPage(page);
  page.m_bEditStyle = TRUE;
  page.m_bAllowPrint = TRUE;
  ASSERT_TRUE(page.PrintReport(0));
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].type, 0);
  EXPECT_EQ(calls[0].printer, "Ward");
  EXPECT_TRUE(page.m_bPrinted);
  EXPECT_EQ(page.events.back(), "AfterPrint()");
  const std::string pdf = m_folder / "edit.pdf";
  EXPECT_TRUE(page.Saveas(pdf.c_str()));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].type, 2);
  EXPECT_EQ(calls[1].file, pdf);
  answer = 0;
  EXPECT_FALSE(page.PrintReport(0));
  EXPECT_FALSE(page.Saveas((m_folder / "edit.jpg").c_str()));
  // Without the frame there is nothing to print with.
  GetReportProgram().printPreview = nullptr;
  EXPECT_FALSE(page.PrintReport(0));
}

TEST_F(ReportOutputTest, PdfPrinterOutputIsTakenAndOnlyItIsRemoved) {
  const std::string pdfDir = m_folder / "pdfprinter", pngDir = m_folder / "png";
  UsePrinters("Report PDF", pdfDir, pngDir, 40);
  CReportProgram& program = GetReportProgram();
  CDlgReport page;
  OpenPage(page);
  // The document name; no temporary folder's name can hold it.
  page.m_strExamNo = "Exam-Nine";
  const std::string dayLog = m_folder / "tmp/Quire/PDF";

  // The printer writes "Exam-Nine.pdf" into its folder; the file moves to the target.
  program.strPDFPrinterName = "Report PDF";
  const std::string target = m_folder / "printed.pdf";
  ASSERT_TRUE(page.Saveas(target.c_str()));
  EXPECT_NE(std::string(suitetest::PdfText(target)).find("胸部CT检查报告单"), std::string::npos);
  EXPECT_TRUE(FilesIn(pdfDir).empty());
  EXPECT_TRUE(FilesIn(dayLog).empty());  // the report library wrote nothing

  // A printer program that lists its output on the clipboard: only the listed file whose path
  // holds the document name is taken and removed; the rest of the list and the clipboard stay.
  program.strPDFPrinterName = "Film";
  const std::string listed = m_folder / "out_Exam-Nine.pdf", other = m_folder / "keep.pdf";
  suitetest::WriteFile(listed, suitetest::ReadFile(target));
  suitetest::WriteFile(other, "other");
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_HDROP, ui::MakeDropList({other, listed}));
  CloseClipboard();
  const std::string fromClipboard = m_folder / "clip.pdf";
  ASSERT_TRUE(page.Saveas(fromClipboard.c_str()));
  EXPECT_EQ(suitetest::ReadFile(fromClipboard), suitetest::ReadFile(target));
  EXPECT_NE(access(listed.c_str(), F_OK), 0);
  EXPECT_EQ(suitetest::ReadFile(other), "other");
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
  ui::ResetClipboard();

  // Nothing comes within the five seconds: the report library writes the PDF itself.
  const std::string fallback = m_folder / "fallback.pdf";
  {
    base::ScopedTestClock clock;
    ASSERT_TRUE(page.Saveas(fallback.c_str()));
  }
  EXPECT_NE(std::string(suitetest::PdfText(fallback)).find("胸部CT检查报告单"), std::string::npos);
  EXPECT_EQ(FilesIn(dayLog).size(), 1u);
}

TEST_F(ReportOutputTest, HospitalInformationItemsCallThePluginWithThePatient) {
  CReportProgram& program = GetReportProgram();
  std::vector<int> items;
  CString patient, answer;
  program.showHisInfo = [&](int item, CPatientInfo& info) {
    items.push_back(item);
    patient = info.m_strExamNo + "|" + info.m_strPatId + "|" + info.m_strPatientId + "|" + info.m_strName;
    return answer;
  };
  std::vector<std::string> sent;
  program.sendApplyCommand = [&](const CString& examNo, int kind) {
    sent.push_back(std::string(examNo) + "," + std::to_string(kind));
  };
  program.sendPatientInfo = [&](const CString& id) -> long {
    sent.push_back("patient " + std::string(id));
    return 1;
  };
  CDlgReport page;
  OpenPage(page);
  for (const char* word : {"CmdApply", "CmdApplyScan", "CmdApplyDB", "ZELKPatientInfo", "other"}) {
    answer = word;
    page.SendMessage(WM_COMMAND, 4000, 0);
  }
  page.SendMessage(WM_COMMAND, 4999, 0);
  EXPECT_EQ(items, (std::vector<int>{0, 0, 0, 0, 0, 999}));
  EXPECT_EQ(patient, "E1|P9|PID1|张三");
  EXPECT_EQ(sent, (std::vector<std::string>{"E1,0", "E1,1", "E1,2", "patient PID1"}));
  // Without the plug-in nothing happens.
  program.showHisInfo = nullptr;
  page.SendMessage(WM_COMMAND, 4001, 0);
  EXPECT_EQ(items.size(), 6u);
}

TEST_F(ReportOutputTest, CollectWritesWhatChangedIntoInfo) {
  CReportProgram& program = GetReportProgram();
  program.cmdInfo.bExamNo = TRUE;
  program.nShowAffirmTip = 0;
  program.saveExam = [](CDlgReport*) { return 2; };
  CDlgReport page;
  OpenPage(page);
  page.m_bAutoSign = FALSE;
  auto flags = [&] {
    EXPECT_TRUE(page.SaveReportToXml(nullptr));
    std::string out;
    for (const char* name : {"Verified", "Affirmed", "ChangeImage", "ChangeReport", "TempSave"})
      out += std::string(name) + "=" + (LPCTSTR)GetExamValue(page.m_xmlExam, "info", name) + " ";
    return out;
  };
  EXPECT_EQ(flags(), "Verified=0 Affirmed=0 ChangeImage=0 ChangeReport=0 TempSave= ");
  // A removed image and a changed text; the verify box checked.
  page.OnRemoveImages(ID_IMAGE_REMOVE_ALL, page.FindImageWindow(page.m_arrReportImages[0].pImage.get()));
  SetReportItemText(*page.GetReportCtrl(), "exam_report.description", "双肺多发结节", 0);
  page.m_bModified = TRUE;
  page.GetButtonBar().CheckDlgButton(IDC_BTN_VERIFY, BST_CHECKED);
  EXPECT_EQ(flags(), "Verified=1 Affirmed=0 ChangeImage=1 ChangeReport=1 TempSave= ");
  page.m_bTempSave = TRUE;
  EXPECT_EQ(flags(), "Verified=1 Affirmed=0 ChangeImage=1 ChangeReport=1 TempSave=1 ");
  page.m_bTempSave = FALSE;
  // Saved: nothing counts as changed any more.
  page.SendMessage(WM_COMMAND, IDC_BTN_SAVE, 0);
  EXPECT_NE(flags().find("ChangeImage=0 ChangeReport=0 TempSave= "), std::string::npos);
}

TEST_F(ReportOutputTest, SigningRefusesInOrderAndLeavesTheDocument) {
  struct Case {
    const char* edit;  // XPath-free: element, attribute, value ("" removes the element)
    const char* attribute;
    const char* value;
    const char* message;
  } cases[] = {
      {"exam_report", nullptr, nullptr, "没有报告内容，不能进行签名"},
      {"exam_master", nullptr, nullptr, "没有报告内容，不能进行签名"},
      {"user_cert", nullptr, nullptr, "没有用户数字证书，无法进行签名"},
      {"user_cert", "cert_id", "", "用户数字证书错误，无法进行签名"},
      {"user_cert", "db_user", "U2", "最后编辑本报告的医师是【王医生(U1)】,您不能进行签名！"},
  };
  int hostCalls = 0;
  GetReportProgram().saveSign = [&](CDlgReport*, const CString&, CString&) -> long { return ++hostCalls; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    CDlgReport page;
    OpenPage(page);
    folio::XML_PARSER& xml = page.m_xmlExam;
    xml.Go_to_Root();
    ASSERT_TRUE(xml.Go_to_Child(c.edit, 0));
    if (c.attribute)
      xml.Set_Attribute(c.attribute, c.value);
    else
      xml.Remove();
    const CString before = xml.Get_XML();
    EXPECT_FALSE(page.DoSign(0));
    EXPECT_EQ(LastMessage(), c.message);
    EXPECT_EQ(xml.Get_XML(), before);
    EXPECT_NE(SignLog().find(std::string("DoSign:")), std::string::npos);
  }
  // Unsaved changes refuse first.
  CDlgReport page;
  OpenPage(page);
  page.m_xmlExam.Go_to_Root();
  page.m_xmlExam.Go_to_Child("exam_report", 0);
  page.m_xmlExam.Set_Attribute("description", "改过");
  page.m_bModified = TRUE;
  EXPECT_FALSE(page.DoSign(0));
  EXPECT_EQ(LastMessage(), "请先保存报告！");
  EXPECT_EQ(hostCalls, 0);
  const std::string log = SignLog();
  EXPECT_NE(log.find(" DoSign:请先保存报告！\r\n"), std::string::npos);
  // Every line starts with the local date and time.
  EXPECT_TRUE(log.size() > 20 && log[4] == '-' && log[7] == '-' && log[10] == ' ' && log[13] == ':');
}

TEST_F(ReportOutputTest, SigningStoresTheHostIdOrRollsBack) {
  GetReportProgram().getServerTime = [] { return CString("2026-05-06 07:08:09"); };
  GetReportProgram().strSaveasFileExt = "";
  CString sent;
  long answer = 77;
  CString hostError;
  GetReportProgram().saveSign = [&](CDlgReport*, const CString& xml, CString& error) -> long {
    sent = xml;
    error = hostError;
    return answer;
  };
  {
    CDlgReport page;
    OpenPage(page);
    EXPECT_TRUE(page.DoSign(0));
    EXPECT_EQ(page.m_strSignId, "77");
    EXPECT_EQ(GetExamValue(page.m_xmlExam, "exam_report", "sign_id"), "77");
    EXPECT_EQ(GetExamValue(page.m_xmlExam, "report_sign", "sign_pic"), "PIC");
    EXPECT_EQ(GetExamValue(page.m_xmlExam, "report_sign", "sign_date_time"), "2026-05-06 07:08:09");
    EXPECT_EQ(GetExamValue(page.m_xmlExam, "info", "SignMode"), "0");
    const CString local = GetExamValue(page.m_xmlExam, "report_sign", "local_file");
    EXPECT_EQ(local.Right(4), ".pdf");
    EXPECT_NE(std::string(suitetest::PdfText(base::MapPath(local))).find("胸部CT"), std::string::npos);
    // The host got the document with the signature and the report file, before the id.
    EXPECT_GE(sent.Find("report_sign"), 0);
    EXPECT_LT(sent.Find("sign_id="), 0);
    EXPECT_NE(SignLog().find("DoSign:Ret=1 Msg:\r\n"), std::string::npos);
  }
  {
    // Stage 2 writes the first signature.
    CDlgReport page;
    OpenPage(page);
    page.m_xmlExam.Go_to_Root();
    page.m_xmlExam.Go_to_Child("info", 0);
    page.m_xmlExam.Set_Attribute("MultiSign", 2);
    page.m_nMultiSign = 2;
    EXPECT_EQ(page.GetMultiSignMode(), 2);
    EXPECT_TRUE(page.DoSign(page.GetMultiSignMode()));
    EXPECT_EQ(GetExamValue(page.m_xmlExam, "exam_report", "sign_id_first"), "77");
    EXPECT_EQ(GetExamValue(page.m_xmlExam, "report_sign_first", "sign_pic"), "PIC");
  }
  {
    // The host refuses: the previous signature is shown again, SignMode stays, the error is told.
    answer = 0;
    hostError = "证书已过期";
    CDlgReport page;
    OpenPage(page, "<report_sign sign_pic=\"OLD\" sign_date_time=\"2020-01-01 00:00:00\"/>");
    EXPECT_FALSE(page.DoSign(0));
    EXPECT_EQ(LastMessage(), "保存签名报告失败:DoSaveSign Error:证书已过期");
    EXPECT_EQ(GetExamValue(page.m_xmlExam, "report_sign", "sign_pic"), "OLD");
    EXPECT_EQ(GetExamValue(page.m_xmlExam, "report_sign", "sign_date_time"), "2020-01-01 00:00:00");
    EXPECT_EQ(GetExamValue(page.m_xmlExam, "info", "SignMode"), "0");
    EXPECT_FALSE(GetExamValue(page.m_xmlExam, "report_sign", "local_file").IsEmpty());
    EXPECT_TRUE(GetExamValue(page.m_xmlExam, "exam_report", "sign_id").IsEmpty());
    EXPECT_EQ(GetExamValue(page.m_xmlExam, "exam_report", "description"), "双肺纹理清晰");
    EXPECT_NE(SignLog().find("DoSign:Ret=0 Msg:DoSaveSign Error:证书已过期"), std::string::npos);
  }
  {
    // A signature element made for the refused attempt does not stay in the document.
    CDlgReport page;
    OpenPage(page);
    EXPECT_FALSE(page.DoSign(1));
    page.m_xmlExam.Go_to_Root();
    EXPECT_FALSE(page.m_xmlExam.Go_to_Child("report_sign_second", 0));
    EXPECT_EQ(GetExamValue(page.m_xmlExam, "info", "SignMode"), "1");
  }
}

TEST_F(ReportOutputTest, LinksOpenOnlyCheckedAddresses) {
  std::vector<CString> opened;
  base::SetShellOpenHandler([&](const CString&, const CString& file, const CString&) {
    opened.push_back(file);
    return true;
  });
  suitetest::WriteFile(m_folder / "page.html", "<p/>");
  const std::string existing = "file://" + m_folder.path() + "/page.html";
  struct Case {
    std::string url;
    bool ok;
  } cases[] = {
      {"http://his.local/report?exam=E1", true},
      {"HTTPS://his.local/a", true},
      {existing, true},
      {"file://localhost" + m_folder.path() + "/page%2Ehtml", true},
      {"file://" + m_folder.path() + "/missing.html", false},
      {"file://" + m_folder.path(), false},  // a folder
      {"ftp://his.local/a", false},
      {"javascript:alert(1)", false},
      {"ls", false},
      {"-oProxyCommand=x", false},
      {"http:///etc/passwd", false},
      {"http://a\nb", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    opened.clear();
    EXPECT_EQ(CDlgReport::OpenLink(c.url.c_str(), "") != 0, c.ok);
    EXPECT_EQ(opened.size(), c.ok ? 1u : 0u);
  }

  // A program named by the settings gets "-URL" and the address as two arguments.
  const std::string args = m_folder / "args.txt";
  const std::string app = m_folder / "viewer.sh";
  suitetest::WriteFile(app, "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '" + args + "'\n");
  chmod(app.c_str(), 0700);
  opened.clear();
  EXPECT_TRUE(CDlgReport::OpenLink("http://his.local/x?a=1 b", app.c_str()));
  for (int i = 0; i < 200 && suitetest::ReadFile(args).empty(); ++i) usleep(10000);
  EXPECT_EQ(suitetest::ReadFile(args), "[-URL]\n[http://his.local/x?a=1 b]\n");
  EXPECT_TRUE(opened.empty());
  // A program that cannot be started: the address is opened by the desktop instead.
  EXPECT_TRUE(CDlgReport::OpenLink("http://his.local/y", (m_folder / "none").c_str()));
  ASSERT_EQ(opened.size(), 1u);

  // The report history: the URL with the examination value in place of its %s.
  CReportProgram& program = GetReportProgram();
  program.cmdInfo.bExamNo = TRUE;
  program.strHistoryURL = "http://his.local/history?no=%s";
  CDlgReport page;
  OpenPage(page);
  opened.clear();
  page.OpenReportHistory();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], "http://his.local/history?no=E1");
  // A value that would make another kind of address is not opened.
  program.strHistoryURL = "%s";
  opened.clear();
  page.OpenReportHistory();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(LastMessage(), "打开连接失败");
  program.strHistoryURL.Empty();
  page.OpenReportHistory();
  EXPECT_EQ(LastMessage(), "无效URL");
  program.strHistoryParam = "exam_master.none";
  program.strHistoryURL = "http://x/%s";
  page.OpenReportHistory();
  EXPECT_EQ(LastMessage(), "无法获取参数[exam_master.none]对应的值");
}

TEST_F(ReportOutputTest, CommandsDispatchByIdAndCopyWithHistoryPrefixes) {
  CReportProgram& program = GetReportProgram();
  program.cmdInfo.bExamNo = TRUE;
  stReportMode mode;
  mode.strLocalDir =
      "<REPORT NAME=\"命令\"><PAPER BORDER=\"10\" COUNT=\"1\" DEFAULT_COUNT=\"1\" "
      "MAX_COUNT=\"1\">(0,0,766,1112)"
      "</PAPER><ITEMCOUNT>3</ITEMCOUNT><ITEM_0><NAME>img1</NAME><TYPE>4</TYPE><PAGEINDEX>1</PAGEINDEX>"
      "<POSITION>(40,40,300,240)</POSITION></ITEM_0><ITEM_1><NAME>exam_report.description</NAME><TYPE>2</"
      "TYPE>"
      "<PAGEINDEX>1</PAGEINDEX><POSITION>(40,300,400,400)</POSITION></ITEM_1><ITEM_2>"
      "<NAME>exam_report.impression</NAME><TYPE>2</TYPE><PAGEINDEX>1</PAGEINDEX><POSITION>(40,420,400,500)"
      "</POSITION></ITEM_2></REPORT>";
  program.arrReportModes = {mode};
  program.strSpecialChars = "± ↑";
  CDlgReport page;
  OpenPage(page);
  CMyRichEditCtrl::SaveToClipboard("before", 1);
  // A notification code other than 0 performs nothing.
  page.SendMessage(WM_COMMAND, MAKEWPARAM(ID_REPORT_COPY, 1), 0);
  EXPECT_EQ(CMyRichEditCtrl::GetClipboardText(1), "before");
  page.SendMessage(WM_COMMAND, MAKEWPARAM(ID_REPORT_COPY, 0), 0);
  CString copied = CMyRichEditCtrl::GetClipboardText(1);
  EXPECT_GE(copied.Find("exam_class=\"CT\""), 0);

  // History copy: the date of exam_date_time between the parentheses, then CR LF.
  page.SendMessage(WM_COMMAND, ID_REPORT_COPY_HISTORY, 0);
  folio::XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML(CMyRichEditCtrl::GetClipboardText(1)));
  const CString desc = GetExamValue(xml, "exam_report", "description");
  EXPECT_EQ(desc, "对比前片(2026-03-04):\r\n双肺纹理清晰") << (LPCTSTR)desc;
  EXPECT_EQ(GetExamValue(xml, "exam_report", "impression"), "未见异常");  // no impression prefix

  // Auto-sign toggles with its check mark.
  const BOOL autoSign = page.m_bAutoSign;
  page.SendMessage(WM_COMMAND, ID_REPORT_AUTOSIGN, 0);
  EXPECT_NE(page.m_bAutoSign, autoSign);

  // Saving through the frame: a failed save says so, a saved one clears the modified flag.
  int saves = 0, result = 0;
  program.saveExam = [&](CDlgReport*) {
    ++saves;
    return result;
  };
  program.nShowAffirmTip = 0;
  page.m_bModified = TRUE;
  page.SendMessage(WM_COMMAND, IDC_BTN_SAVE, 0);
  EXPECT_EQ(LastMessage(), "保存失败!");
  result = 2;
  page.m_bAutoSign = FALSE;
  page.SendMessage(WM_COMMAND, IDC_BTN_SAVE, 0);
  EXPECT_EQ(saves, 2);
  EXPECT_FALSE(page.m_bModified);
  EXPECT_NE(SignLog().find("无自动签名,CertAutoSign=0 m_btnAffirm=0"), std::string::npos);
  page.m_bReadOnly = TRUE;
  page.SendMessage(WM_COMMAND, IDC_BTN_SAVE, 0);
  EXPECT_EQ(LastMessage(), "该报告处于只读状态，不能保存");
  EXPECT_EQ(saves, 2);

  // Special characters go into the memo after a press on it and mark the report modified;
  // a read-only report takes none.
  CRichEditCtrl& memo = page.GetAbnormalBar().m_editMemo;
  ASSERT_TRUE(memo.m_hWnd);
  page.GetAbnormalBar().m_bMemoTarget = TRUE;
  page.SendMessage(WM_COMMAND, 5002, 0);
  CString memoText;
  memo.GetWindowText(memoText);
  EXPECT_EQ(memoText, "");
  page.m_bReadOnly = FALSE;
  page.m_bModified = FALSE;
  page.SendMessage(WM_COMMAND, 5002, 0);
  memo.GetWindowText(memoText);
  EXPECT_EQ(memoText, "↑");
  EXPECT_TRUE(page.m_bModified);

  // 5000 in print-image mode drops the forced image count before the settings dialog.
  page.m_nPrintImg = 1;
  page.m_nForcedImageCount = 4;
  page.SendMessage(WM_COMMAND, 5000, 0);
  EXPECT_EQ(page.m_nForcedImageCount, -1);
  page.SendMessage(WM_COMMAND, 5003, 0);
  EXPECT_EQ(page.m_nForcedImageCount, 2);
}

}  // namespace
