// Printing of the report canvas onto the drawing layer's file printers, paper setup, rotation,
// and the PDF export, with a kind that records what the canvas asks the items to draw.
#include "CanvasFixture.h"
#include "PrintTestPrinters.h"

#include <base/Clock.h>
#include <gdi/CDC.h>
#include <gdi/GdiApi.h>
#include <gdi/Printer.h>
#include <report/ItemWindowKind.h>
#include <pdf/PdfDC.h>
#include <richedit/RichEditMessages.h>
#include <ui/CPrintDialog.h>
#include <ui/CPrintInfo.h>

#include <stratum/CDcmImage.h>
#include <stratum/CxImage.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <testing/Files.h>
#include <testing/TempFolder.h>

using namespace canvastest;
using namespace printtest;
namespace fs = std::filesystem;

namespace {

// What the canvas asked an item to draw.
struct DrawCall {
  std::string how;  // "report", "doc", "pdf", "image"
  UINT ctrlId = 0;
  UINT page = 0;  // the print information's current page (printing protocol)
  CRect rc;
  // The position as it was on entry, copied before Log moves it on, so a test can see where a
  // continued text resumes.
  int posIn = 0;
  // Set for a part that another part follows, clear for the last one.
  BOOL bContinue = FALSE;
  // Kept only to compare addresses.
  void* image = nullptr;
};

// Makes the windows the built-in kind makes and logs every drawing request. A text that runs
// over stops at byte 7.
class RecordingKind : public CItemWindowKind {
 public:
  // The kind that really creates the windows, not owned. Record sets it, and this must happen
  // before an item of the type is added, because CreateWnd calls it unchecked.
  CItemWindowKind* inner = nullptr;
  std::vector<DrawCall> calls;
  // Stays empty unless a test wants the export to fail: text in the PDF log counts as an error,
  // while the font notes below are reported without failing it.
  CString pdfError;  // appended to the PDF log by every PDF drawing
  CString pdfNote;   // appended to the PDF font notes

  CWnd* CreateWnd(ItemWindowRequest& req) override { return inner->CreateWnd(req); }
  // Nothing is drawn on the DC, so these items leave the printed page blank. A missing print
  // information is logged as page 0.
  void PrintReport(CWnd* pWnd, CDC*, CPrintInfo* pInfo, CRect rc, int& nPos, bool bContinue) override {
    Log("report", pWnd, pInfo ? pInfo->m_nCurPage : 0, rc, nPos, bContinue);
  }
  // This path has neither print information nor a continuation flag, so page 0 and FALSE are
  // logged and nPos stays as it was.
  void PrintDoc(CWnd* pWnd, CDC*, CRect rc, const ItemPrintScale&, int& nPos) override {
    Log("doc", pWnd, 0, rc, nPos, FALSE);
  }
  void PrintPDF(CWnd* pWnd, CPdfDC* pdf, CRect rc, float, int& nPos, bool bContinue) override {
    Log("pdf", pWnd, 0, rc, nPos, bContinue);
    pdf->m_strError += pdfError;
    pdf->m_strFontNotes += pdfNote;
  }
  // Logged as "html". The fixed markup lets a test find the item's text in the exported page.
  CString GetHTML(CWnd* pWnd, int& nPos) override {
    calls.push_back(
        DrawCall{"html", pWnd ? (UINT)pWnd->GetDlgCtrlID() : 0u, 0, CRect(), nPos, FALSE, nullptr});
    return "<i>text</i>";
  }
  // A null image is logged too; it is how a picture left without an image shows up.
  void SetPrintImage(CWnd* pWnd, CDcmImage* pImage) override {
    calls.push_back(DrawCall{"image", pWnd ? (UINT)pWnd->GetDlgCtrlID() : 0u, 0, CRect(), 0, FALSE, pImage});
  }
  // One job can mix requests, such as "image" and "report", so tests pick one sort. The order of
  // the calls is kept.
  std::vector<DrawCall> Of(const std::string& how) const {
    std::vector<DrawCall> out;
    for (const DrawCall& c : calls)
      if (c.how == how) out.push_back(c);
    return out;
  }

 private:
  // The entry position has to be stored before nPos is changed, because nPos is a reference to the
  // caller's own variable.
  void Log(const char* how, CWnd* pWnd, UINT page, CRect rc, int& nPos, BOOL bContinue) {
    calls.push_back(
        DrawCall{how, pWnd ? (UINT)pWnd->GetDlgCtrlID() : 0u, page, rc, nPos, bContinue, nullptr});
    // Only a part that is to be continued moves the position, so the next part should arrive with
    // posIn 7.
    if (bContinue) nPos = 7;
  }
};

// A canvas whose printing protocol can be made to fail.
class HookCanvas : public TestCanvas {
 public:
  using CReportCtrl::m_nPrintAngle;
  using CReportCtrl::m_nPrintPageFrom;
  using CReportCtrl::m_nPrintPageTo;
  BOOL failBegin = FALSE;
  // Runs after the canvas has drawn a page and receives that page's number. Leave it empty when
  // nothing is to be hooked.
  std::function<void(UINT)> afterPage;
  // On the failing path the base class is not called, so the canvas gets a refusal without any
  // layout having been done.
  int OnBeginPrinting(CDC* pDC, CPrintInfo* pInfo) override {
    return failBegin ? 0 : CReportCtrl::OnBeginPrinting(pDC, pInfo);
  }
  int OnPrint(CDC* pDC, CPrintInfo* pInfo, CRichPrintArray& list) override {
    // The result is taken before the hook runs, so the hook can disturb the surroundings of the
    // job but not the value this page returns.
    const int r = CReportCtrl::OnPrint(pDC, pInfo, list);
    if (afterPage) afterPage(pInfo->m_nCurPage);
    return r;
  }
};

class PrintTest : public CanvasTest {
 protected:
  void SetUp() override {
    CanvasTest::SetUp();
    UseTestPrinters(dir, 30);
  }
  void TearDown() override {
    CanvasTest::TearDown();
    // The registry is shared by all tests and would keep a pointer to this fixture's kind after
    // the fixture is gone. A test that records a further type has to add it to this list.
    for (int type : {itLabel, itPicture, itShape, itImageNote}) SetItemWindowKind(type, nullptr);
  }
  // Stands in for Open when a test needs the hooks, so call one or the other. The canvas pointer
  // owns the object; hook is a second, typed view of it and is valid only as long as canvas holds
  // it.
  void OpenHook(BOOL design = FALSE) {
    ASSERT_TRUE(host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 1000, 700), nullptr, 0));
    hook = new HookCanvas;
    canvas.reset(hook);
    canvas->SetDesign(design);
    ASSERT_TRUE(
        canvas->Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 700), &host, 100));
  }
  // A text item on page 1 whose text runs over by nOverflow, with the group starting at nGroupTop.
  CReportItem* AddLongText(int nGroupTop, int nOverflow) {
    // The second page gives the overflowing text somewhere to go on.
    canvas->m_nPageCount = 2;
    // The rest of the text continues at the group's top with the height of the overflow: a top of
    // 200 and an overflow of 30 give a second part from y 200 to 230, with the left and right
    // edges unchanged.
    canvas->m_rcGroup = CRect(0, nGroupTop, 766, 1000);
    CReportItem* item = Add("Long", itLabel, CRect(50, 900, 400, 1000), 1);
    // Set by hand once the item is added, so the height of the second part is known without
    // measuring a text.
    item->m_nOverflow = nOverflow;
    return item;
  }
  // The current kind must be fetched before it is replaced. Calling this twice for one type would
  // make the recorder its own inner kind, and CreateWnd would then call itself without end.
  void Record(int type) {
    kind.inner = GetItemWindowKind(type);
    SetItemWindowKind(type, &kind);
  }
  // A folder that does not exist counts as empty, so the result also serves for jobs that wrote
  // nothing. Directory order is unspecified; index into the list only when it holds one file.
  std::vector<std::string> Files(const char* sub) const {
    std::vector<std::string> out;
    if (fs::exists(dir / sub))
      for (const auto& e : fs::directory_iterator(dir / sub)) out.push_back(e.path().string());
    return out;
  }

  // The test's name is part of the folder name. It must stay declared above dir, which is
  // initialised from it.
  suitetest::TempFolder temp{std::string("folio-print-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  fs::path dir = temp.path();
  HookCanvas* hook = nullptr;
  RecordingKind kind;
};

// ---- paper text ----

TEST(SetupPrinterTest, ThePaperTextSetsPaperSizeAndOrientation) {
  struct Case {
    const char* text;
    // The paper number already in the DEVMODE, which affects the result when the text gives a
    // size.
    short entryPaper;
    short paper;
    DWORD fields;
    short width, length, orientation;
  };
  // The fields column is the exact mask expected afterwards, built from these three groups.
  const DWORD PS = DM_PAPERSIZE, WL = DM_PAPERWIDTH | DM_PAPERLENGTH, OR = DM_ORIENTATION;
  // The text reads as paper number, size, orientation. Where a size is read, a paper number of 0
  // or one equal to the entry paper ends as 256, and another number stays: "9,2100X2970,横" gives 9
  // from entry paper 1 but 256 from entry paper 9. A third part always sets the orientation field,
  // even when, like "landscape", it does not select 2.
  const Case cases[] = {
      {"9", 1, 9, PS, 0, 0, 1},
      {"9,0,L", 1, 9, PS | OR, 0, 0, 2},
      {"9,,L", 1, 9, PS, 0, 0, 1},  // ",L" is a size without "X"
      {"0,2100X2970", 9, 256, PS | WL, 2100, 2970, 1},
      {",2100X2970", 9, 9, PS, 0, 0, 1},  // the comma at 0 makes it all the paper number
      {"9,2100x2970", 1, 9, PS | WL, 2100, 2970, 1},
      {"9,2100X2970,横", 1, 9, PS | WL | OR, 2100, 2970, 2},
      {"9,2100X2970,横", 9, 256, PS | WL | OR, 2100, 2970, 2},
      {"0,2100X1485", 9, 256, PS | WL, 2100, 1485, 1},
      {"9,0,landscape", 1, 9, PS | OR, 0, 0, 1},
      {"9,0,横向", 1, 9, PS | OR, 0, 0, 2},
  };
  for (const Case& c : cases) {
    DEVMODE dm;
    // Everything starts at zero, so a width or length of 0 afterwards means that no size was
    // written.
    memset(&dm, 0, sizeof dm);
    dm.dmPaperSize = c.entryPaper;
    dm.dmOrientation = 1;
    // All bits are set on entry to show that the mask is replaced and not added to.
    dm.dmFields = 0xFFFF;
    EXPECT_EQ(1, CReportCtrl::SetupPrinter(&dm, c.text)) << c.text;
    EXPECT_EQ(c.paper, dm.dmPaperSize) << c.text;
    EXPECT_EQ(c.fields, dm.dmFields) << c.text;
    EXPECT_EQ(c.width, dm.dmPaperWidth) << c.text;
    EXPECT_EQ(c.length, dm.dmPaperLength) << c.text;
    EXPECT_EQ(c.orientation, dm.dmOrientation) << c.text;
  }
  DEVMODE dm;
  memset(&dm, 0, sizeof dm);
  dm.dmPaperSize = 9;
  // Without a paper text the call succeeds and must leave this arbitrary mask alone; without a
  // DEVMODE it fails.
  dm.dmFields = 0x55;
  EXPECT_EQ(1, CReportCtrl::SetupPrinter(&dm, nullptr));
  EXPECT_EQ(0x55u, dm.dmFields);
  EXPECT_EQ(0, CReportCtrl::SetupPrinter(nullptr, "9"));
}

TEST(SetupPrinterTest, RotationTurnsAboutTheCentre) {
  XFORM x;
  // Angle 0 gives the identity matrix. The return value is the angle itself, so 0 also tells the
  // caller that there is nothing to turn.
  EXPECT_EQ(0, CReportCtrl::GetXForm(0, CPoint(383, 556), x));
  EXPECT_FLOAT_EQ(1, x.eM11);
  EXPECT_FLOAT_EQ(0, x.eM12);
  EXPECT_FLOAT_EQ(0, x.eDx);
  for (int angle : {90, 180, -45}) {
    const CPoint c(383, 556);
    EXPECT_EQ(angle, CReportCtrl::GetXForm(angle, c, x));
    // The centre stays where it is; a point beside it turns by the angle.
    EXPECT_NEAR(c.x, c.x * x.eM11 + c.y * x.eM21 + x.eDx, 0.05);
    EXPECT_NEAR(c.y, c.x * x.eM12 + c.y * x.eM22 + x.eDy, 0.05);
    const double a = angle * 3.1415926 / 180;
    // At 180 degrees, for example, the point 100 to the right of the centre lands 100 to its left,
    // at x = 283. The tolerance absorbs the shortened pi and the float matrix.
    EXPECT_NEAR(c.x + 100 * std::cos(a), (c.x + 100) * x.eM11 + c.y * x.eM21 + x.eDx, 0.05);
  }
  // Put on and taken off again, the DC is back in its graphics mode.
  HDC dc = ::CreateCompatibleDC(nullptr);
  // The -1 puts the rotation on and returns the previous graphics mode; passing that mode back
  // takes it off. The advanced mode is needed because GDI accepts a world transform only there.
  const int old = CReportCtrl::SetDCRotate(dc, 30, CPoint(10, 10), -1);
  EXPECT_EQ(GM_ADVANCED, ::GetGraphicsMode(dc));
  CReportCtrl::SetDCRotate(dc, 30, CPoint(10, 10), old);
  EXPECT_EQ(old, ::GetGraphicsMode(dc));
  ::DeleteDC(dc);
}

// ---- the driven job ----

TEST_F(PrintTest, PrintDocWritesEveryPageToTheNamedPrinter) {
  Open();
  canvas->m_nPageCount = 3;
  EXPECT_EQ(1, canvas->PrintDoc(0, "Test PDF", "Exam 1"));
  const auto files = gdi::LastPrintedFiles();
  // The PDF printer puts a whole job into one file, while the PNG printer used below writes one
  // file per page. The list covers the last job only, hence 3 files there and not 4.
  ASSERT_EQ(1u, files.size());
  EXPECT_NE(std::string::npos, files[0].find("Exam 1.pdf"));
  EXPECT_EQ(3, PdfPages(files[0]));
  // Without a document name the job is "Folio".
  EXPECT_EQ(1, canvas->PrintDoc(0, "Test PNG", nullptr));
  EXPECT_EQ(3u, gdi::LastPrintedFiles().size());
  EXPECT_NE(std::string::npos, gdi::LastPrintedFiles()[0].find("Folio-1.png"));
  EXPECT_EQ(1, canvas->PrintEnd());  // no job open: nothing happens
}

TEST_F(PrintTest, ATemplateNotReadyIsRefusedWithAMessage) {
  Open();
  canvas->m_bReady = 0;
  EXPECT_EQ(0, canvas->PrintDoc(0, "Test PDF", nullptr));
  EXPECT_EQ(0, canvas->PrintReport(0, "Test PDF"));
  const auto boxes = ui::test::ShownMessageBoxes();
  // One message per refused call, and no file: the readiness check comes before any output.
  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ(CString("打印模板初始化未完成，请稍后再打印!"), boxes[0].text);
  EXPECT_TRUE(Files("pdf").empty());
}

// Each failed query costs a wait of 500 ms: three failures take 1500 ms and end in the dialog, two
// take 1000 ms and the third query succeeds. The exact comparisons rely on a tick count that moves
// only with these waits.
TEST_F(PrintTest, TheDefaultPrinterIsAskedThreeTimesBeforeTheDialog) {
  Open();
  gdi::FailDefaultPrinterQueries(3);
  const DWORD start = GetTickCount();
  EXPECT_EQ(0, canvas->PrintDoc(1, "No Such Printer", nullptr));  // dialog cancelled
  EXPECT_EQ(1500u, GetTickCount() - start);
  ASSERT_EQ(1u, ui::test::ShownDialogs().size());
  EXPECT_EQ(CString("print"), ui::test::ShownDialogs()[0].kind);

  // Forgets the first dialog, which would otherwise still be in the list checked at the end.
  ui::test::ResetModal();
  gdi::FailDefaultPrinterQueries(2);
  const DWORD again = GetTickCount();
  EXPECT_EQ(1, canvas->PrintDoc(1, nullptr, nullptr));
  EXPECT_EQ(1000u, GetTickCount() - again);
  EXPECT_TRUE(ui::test::ShownDialogs().empty());
}

TEST_F(PrintTest, ThePagesChosenInTheDialogArePrinted) {
  Open();
  canvas->m_nPageCount = 4;
  ui::test::DialogAnswer answer;
  // With one file per page on this printer, the number of files shows how many pages were printed.
  answer.printer = "Test PNG";
  answer.range = PD_PAGENUMS;
  answer.fromPage = 2;
  answer.toPage = 3;
  // The answer has to be in place before PrintDoc, since the dialog is opened and answered inside
  // that call.
  ui::test::AnswerDialog(answer);
  EXPECT_EQ(1, canvas->PrintDoc(0, nullptr, nullptr));
  EXPECT_EQ(2u, gdi::LastPrintedFiles().size());
  ASSERT_EQ(1u, ui::test::ShownDialogs().size());
  EXPECT_EQ(CString("1-4/1-4"), ui::test::ShownDialogs()[0].text);
  EXPECT_TRUE(ui::test::ShownDialogs()[0].flags & PD_PAGENUMS);
}

TEST_F(PrintTest, TheSelectionPrintsThePageOfTheFocusedItem) {
  OpenHook();
  canvas->m_nPageCount = 3;
  CReportItem* item = Add("Label", itLabel, CRect(10, 10, 100, 40), 2);
  // The selection is found through the control id of the last focused item, and the page printed
  // is that item's page, here 2 of 3.
  canvas->m_nLastFocusID = (int)item->m_nCtrlID;
  ui::test::DialogAnswer answer;
  answer.printer = "Test PNG";
  answer.range = PD_SELECTION;
  ui::test::AnswerDialog(answer);
  std::vector<UINT> pages;
  hook->afterPage = [&](UINT page) { pages.push_back(page); };
  EXPECT_EQ(1, canvas->PrintDoc(0, nullptr, nullptr));
  EXPECT_EQ(std::vector<UINT>{2}, pages);
}

// Three pictures to a page need 10 / 3 rounded up, so 4 pages, and the dialog must offer that
// range although the report itself was not given more pages.
TEST_F(PrintTest, TenImagesOnThreePicturesOfferFourPages) {
  Open(1000, 700, TRUE);  // design mode: picture windows without images
  for (int i = 0; i < 3; ++i)
    Add(("Pic" + std::to_string(i)).c_str(), itPicture, CRect(10, 10 + 60 * i, 60, 60 + 60 * i));
  CPtrArray images;
  static int fake[10];
  for (int& f : fake) images.Add(&f);
  EXPECT_EQ(0, canvas->PrintImage(images, 0, nullptr, nullptr));  // the dialog is cancelled
  ASSERT_EQ(1u, ui::test::ShownDialogs().size());
  EXPECT_EQ(CString("1-4/1-4"), ui::test::ShownDialogs()[0].text);
  // A cancelled job must not keep pointers to images that belong to the caller.
  EXPECT_EQ(0, canvas->m_arrPrintImages.GetSize());
}

TEST_F(PrintTest, ATextRunningOverGoesOnAtTheGroupTopAndIsPutBack) {
  // The recorder goes in before the item is added, so that the item's window is made through it.
  Record(itLabel);
  Open();
  CReportItem* item = AddLongText(200, 30);
  EXPECT_EQ(1, canvas->PrintDoc(0, "Test PDF", nullptr));
  const auto calls = kind.Of("report");
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ(1u, calls[0].page);
  EXPECT_TRUE(calls[0].bContinue);
  EXPECT_EQ(CRect(50, 900, 400, 1000), calls[0].rc);
  EXPECT_EQ(2u, calls[1].page);
  EXPECT_FALSE(calls[1].bContinue);
  EXPECT_EQ(CRect(50, 200, 400, 230), calls[1].rc);
  EXPECT_EQ(7, calls[1].posIn);  // from where the first part stopped
  // Back in place after the job.
  EXPECT_EQ(1, item->m_nPageIndex);
  EXPECT_EQ(CRect(50, 900, 400, 1000), item->m_rcPos);
  EXPECT_EQ(30, item->m_nOverflow);
  // If the position stayed at 7, the next job would start in the middle of the text.
  EXPECT_EQ(0, item->m_nPrintPos);
}

TEST_F(PrintTest, HiddenPicturesAndUnprintedItemsStayOffThePage) {
  Record(itLabel);
  SetItemWindowKind(itImageNote, &kind);  // the same built-in text window
  Open();
  CReportItem* shown = Add("Shown", itLabel, CRect(10, 10, 100, 40));
  CReportItem* off = Add("Off", itLabel, CRect(10, 50, 100, 80));
  // The first of three reasons to be left out: the item's own print flag, then a page the job does
  // not reach, then a hidden window.
  off->m_bPrintItem = 0;
  Add("Page2", itLabel, CRect(10, 90, 100, 120), 2);
  CReportItem* note = Add("Note", itImageNote, CRect(10, 130, 100, 160));
  // The canvas has to look at the window's own visible state. IsWindowVisible would also report
  // FALSE for the label as soon as the host is hidden below.
  note->m_pWnd->ShowWindow(SW_HIDE);
  // Hidden with the whole canvas, the item's own window still counts as shown.
  host.ShowWindow(SW_HIDE);
  EXPECT_EQ(1, canvas->PrintDoc(0, "Test PDF", nullptr));
  const auto calls = kind.Of("report");
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(shown->m_nCtrlID, calls[0].ctrlId);
}

// A StartDoc error is a failed job, not a job id.
TEST_F(PrintTest, ADocumentThatCannotStartFails) {
  Open();
  // A plain file takes the place of the parent folder, so the printer's output folder below it
  // cannot be created. The temporary stream is closed at the end of this statement.
  std::ofstream(dir / "blocker") << "x";
  gdi::PrinterConfig bad;
  bad.name = "Blocked";
  bad.folder = (dir / "blocker" / "sub").string();
  gdi::SetPrinters({bad}, "Blocked");
  EXPECT_EQ(0, canvas->PrintBegin(0, "Blocked", nullptr));
  // A failed begin leaves no job open: printing a page fails, while ending is harmless and returns
  // 1.
  EXPECT_EQ(0, canvas->PrintPage());
  EXPECT_EQ(1, canvas->PrintEnd());
  EXPECT_EQ(0, canvas->PrintDoc(0, "Blocked", nullptr));
}

// A page that cannot be written aborts the job, and PrintDoc says so.
TEST_F(PrintTest, AFailedPageIsReportedAsAFailure) {
  OpenHook();
  canvas->m_nPageCount = 3;
  // The output folder disappears once page 2 has been drawn, so the first page succeeds and the
  // failure comes in the middle of the job.
  hook->afterPage = [&](UINT page) {
    if (page == 2) fs::remove_all(dir / "png");
  };
  EXPECT_EQ(0, canvas->PrintDoc(0, "Test PNG", nullptr));
  // Neither the remaining page nor an attempt to go on may have created files again.
  EXPECT_TRUE(Files("png").empty());
}

// A job whose layout fails is aborted: no document is left behind, the next job works.
TEST_F(PrintTest, AFailedBeginAbortsTheDocument) {
  OpenHook();
  hook->failBegin = TRUE;
  EXPECT_EQ(0, canvas->PrintBegin(0, "Test PDF", "Broken"));
  EXPECT_EQ(0, canvas->PrintPage());
  // The document had already been given a name when the layout failed, and no file may remain
  // under it.
  EXPECT_TRUE(Files("pdf").empty());
  hook->failBegin = FALSE;
  EXPECT_EQ(1, canvas->PrintDoc(0, "Test PDF", "Sound"));
  // A count of one shows that the broken job left nothing behind, even after a later job on the
  // same canvas.
  ASSERT_EQ(1u, Files("pdf").size());
  EXPECT_NE(std::string::npos, Files("pdf")[0].find("Sound.pdf"));
}

TEST_F(PrintTest, BeginPageEndDriveOneJob) {
  OpenHook();
  canvas->m_nPageCount = 2;
  EXPECT_GT(canvas->PrintBegin(0, "Test PDF", "Driven"), 0);
  // Beginning again ends the open job first.
  EXPECT_GT(canvas->PrintBegin(0, "Test PDF", "Second"), 0);
  // Each PrintPage call prints the whole report, so two calls on a two-page report give the four
  // pages expected below.
  EXPECT_EQ(1, canvas->PrintPage());
  EXPECT_EQ(1, canvas->PrintPage());
  EXPECT_EQ(1, canvas->PrintEnd());
  const auto files = gdi::LastPrintedFiles();
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ(4, PdfPages(files[0]));
  // The job that was interrupted by the second begin was ended and kept as a file of its own,
  // while LastPrintedFiles reports only the second.
  EXPECT_EQ(2u, Files("pdf").size());
}

// Images fill the pictures also on a printer chosen without the dialog.
TEST_F(PrintTest, ImagesPrintedOnANamedPrinterFillThePictures) {
  Record(itPicture);
  OpenHook();
  CReportItem* pic = Add("Pic", itPicture, CRect(10, 10, 200, 200));
  // Empty images are enough, since the recorder compares only their addresses.
  CDcmImage images[3];
  CPtrArray list;
  for (CDcmImage& image : images) list.Add(&image);
  EXPECT_EQ(1, canvas->PrintImage(list, 0, "Test PNG", nullptr));
  // One picture and three images make three pages, each showing the next image of the list.
  EXPECT_EQ(3u, gdi::LastPrintedFiles().size());
  const auto shown = kind.Of("image");
  ASSERT_EQ(3u, shown.size());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ((void*)&images[i], shown[i].image);
    EXPECT_EQ(pic->m_nCtrlID, shown[i].ctrlId);
  }
  // Two images per page over two pages: the second page's picture finds the list used up.
  Add("Pic2", itPicture, CRect(10, 210, 200, 400));
  // The log still holds the first job's calls, which would spoil the indexes and counts below.
  kind.calls.clear();
  // Two images on each of two pages make four places for three images. The same list is passed
  // again, and filling must restart at its first image.
  canvas->m_nImagesPerPage = 2;
  canvas->m_nImagePageCount = 2;
  EXPECT_EQ(1, canvas->PrintImage(list, 0, "Test PNG", nullptr));
  const auto perPage = kind.Of("image");
  ASSERT_EQ(4u, perPage.size());
  EXPECT_EQ((void*)&images[0], perPage[0].image);
  EXPECT_EQ((void*)&images[1], perPage[1].image);
  EXPECT_EQ((void*)&images[2], perPage[2].image);
  EXPECT_EQ(nullptr, perPage[3].image);
  EXPECT_EQ(3u, kind.Of("report").size());  // the picture without an image is not printed
}

TEST_F(PrintTest, TheOneCallPrintDrawsEveryPageScaled) {
  Record(itLabel);
  Open();
  canvas->m_nPageCount = 2;
  // 383 by 556 is half the report page of 766 by 1112 in each direction.
  Add("A", itLabel, CRect(0, 0, 383, 556), 1);
  Add("B", itLabel, CRect(0, 0, 383, 556), 2);
  EXPECT_EQ(1, canvas->PrintReport(0, "Test PDF"));
  const auto files = gdi::LastPrintedFiles();
  ASSERT_EQ(1u, files.size());
  EXPECT_EQ(2, PdfPages(files[0]));
  // This way of printing asks items through PrintDoc of the kind and not through PrintReport, so
  // the calls are logged as "doc".
  ASSERT_EQ(2u, kind.Of("doc").size());
  // Half the page, in the DC's logical units (thousandths of an inch, y up).
  const CRect rc = kind.Of("doc")[0].rc;
  EXPECT_GT(rc.Width(), 0);
  // With y pointing up from the top of the page, positions down the page are negative.
  EXPECT_LT(rc.bottom, 0);
}

// ---- PDF export ----

TEST_F(PrintTest, SaveToPdfWritesOnePagePerReportPage) {
  Record(itLabel);
  Open();
  CReportItem* item = AddLongText(100, 40);
  const std::string path = (dir / "report.pdf").string();
  // A font note, not an error: it should appear in the error text at the end without making the
  // export fail.
  kind.pdfNote = "FindFont==NULL FontName:Nope\r\n";
  EXPECT_EQ(1, canvas->SaveToPDF(path.c_str(), 0.5f));
  EXPECT_EQ(2, PdfPages(path));
  const auto calls = kind.Of("pdf");
  ASSERT_EQ(2u, calls.size());
  // The item's rectangle times 0.5. The second part starts at the group top of 100 and is 40 high,
  // so it becomes 50 to 70.
  EXPECT_EQ(CRect(25, 450, 200, 500), calls[0].rc);
  EXPECT_TRUE(calls[0].bContinue);
  EXPECT_EQ(CRect(25, 50, 200, 70), calls[1].rc);
  EXPECT_EQ(7, calls[1].posIn);
  EXPECT_EQ(1, item->m_nPageIndex);
  // The PDF export keeps its own text position, apart from the one used for printing, and must
  // reset it as well.
  EXPECT_EQ(0, item->m_nPdfPrintPos);
  // A face that fell back is told, but is no failure.
  EXPECT_NE(-1, canvas->GetPdfError().Find("FontName:Nope"));
  EXPECT_FALSE(fs::exists(path + ".Err.pdf"));
}

TEST_F(PrintTest, ALoggedFailureWritesTheErrorPdf) {
  Record(itLabel);
  Open();
  canvas->m_nPageCount = 3;
  Add("A", itLabel, CRect(10, 10, 100, 40), 1);
  Add("B", itLabel, CRect(10, 10, 100, 40), 2);
  // Any text in the PDF log makes the export fail, even though the page itself was built.
  kind.pdfError = "HPDF_Page_TextRect Code:1051 Rect(1,2,3,4) Text:x\r\n";
  const std::string path = (dir / "bad.pdf").string();
  EXPECT_EQ(0, canvas->SaveToPDF(path.c_str(), 1.0f));
  // The caller's target must not hold a half-finished report, so what was drawn goes to a file
  // beside it.
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(path + ".Err.pdf"));
  EXPECT_EQ(1, PdfPages(path + ".Err.pdf"));  // the export stops after the failing page
  // Item B on page 2 is never asked to draw.
  EXPECT_EQ(1u, kind.Of("pdf").size());
  EXPECT_NE(-1, canvas->GetPdfError().Find("HPDF_Page_TextRect"));
}

TEST_F(PrintTest, AnEmptyReportGivesAPdfWithoutPages) {
  Open();
  canvas->m_nPageCount = 0;
  const std::string path = (dir / "empty.pdf").string();
  const int result = canvas->SaveToPDF(path.c_str(), 1.0f);
  // Either outcome is accepted for a document without pages, but the result and the file have to
  // agree: 1 with a file, 0 without. An error text may appear only with a failure.
  EXPECT_EQ(result, fs::exists(path) ? 1 : 0);
  EXPECT_TRUE(canvas->GetPdfError().IsEmpty() || result == 0);
}

// ---- pictures and HTML ----

TEST_F(PrintTest, PicturesAreWrittenOnePerPageOrAsOneTiff) {
  Record(itLabel);
  Open();
  canvas->m_nPageCount = 3;
  Add("A", itLabel, CRect(100, 100, 300, 200), 2);
  EXPECT_EQ(1, canvas->SaveToFile((dir / "a.jpg").string().c_str(), 0.5f, 1));
  for (int i = 0; i < 3; ++i) {
    CxImage page;
    // The page number goes in front of the extension and counts from 0, so three pages give a_0 to
    // a_2.
    ASSERT_TRUE(page.Load((dir / ("a_" + std::to_string(i) + ".jpg")).string().c_str())) << i;
    // The page of 766 by 1112 times 0.5.
    EXPECT_EQ(383u, page.GetWidth());
    EXPECT_EQ(556u, page.GetHeight());
  }
  // Only page 2 has an item. The other two pages are written all the same, as blank pictures.
  ASSERT_EQ(1u, kind.Of("doc").size());
  EXPECT_EQ(CRect(50, 50, 150, 100), kind.Of("doc")[0].rc);  // scaled, from the page's origin

  // No extension: one multi-page TIFF.
  EXPECT_EQ(1, canvas->SaveToFile((dir / "report").string().c_str(), 0.25f, 1));
  CxImage tiff;
  ASSERT_TRUE(tiff.Load((dir / "report.tif").string().c_str()));
  EXPECT_EQ(3, tiff.GetNumFrames());

  // One page: the file itself; an extension without a picture type fails.
  canvas->m_nPageCount = 1;
  EXPECT_EQ(1, canvas->SaveToFile((dir / "one.png").string().c_str(), 0.25f, 1));
  EXPECT_TRUE(fs::exists(dir / "one.png"));
  EXPECT_EQ(0, canvas->SaveToFile((dir / "one.xyz").string().c_str(), 0.25f, 1));
  // More pages than the pictures held at once: refused, nothing written.
  canvas->m_nPageCount = 1001;
  EXPECT_EQ(0, canvas->SaveToFile((dir / "many.png").string().c_str(), 0.25f, 1));
  EXPECT_FALSE(fs::exists(dir / "many_0.png"));
}

// A file per page is written from one picture kept from export to export: exports at another
// scale in between leave the next export's pages as they were the first time.
TEST_F(PrintTest, PagePicturesOfOneExportAfterAnotherAreTheSame) {
  Record(itLabel);
  Open();
  canvas->m_nPageCount = 2;
  Add("A", itLabel, CRect(100, 100, 300, 200), 2);
  // A file that cannot be opened reads as an empty string. The check for emptiness below is
  // therefore needed, or two missing files would compare as equal.
  const auto bytes = [&](const std::string& name) {
    std::ifstream in(dir / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  ASSERT_EQ(1, canvas->SaveToFile((dir / "first.png").string().c_str(), 0.5f, 1));
  // Needs a smaller picture than the export before it, so the kept one cannot simply be reused as
  // it is.
  ASSERT_EQ(1, canvas->SaveToFile((dir / "small.png").string().c_str(), 0.25f, 1));
  ASSERT_EQ(1, canvas->SaveToFile((dir / "again.png").string().c_str(), 0.5f, 1));
  for (int i = 0; i < 2; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_FALSE(bytes("first_" + n + ".png").empty());
    EXPECT_EQ(bytes("first_" + n + ".png"), bytes("again_" + n + ".png")) << "page " << i;
    CxImage small;
    ASSERT_TRUE(small.Load((dir / ("small_" + n + ".png")).string().c_str()));
    // 766 * 0.25 is 191.5, and the fraction is cut off.
    EXPECT_EQ(191u, small.GetWidth());
    EXPECT_EQ(278u, small.GetHeight());
  }
}

TEST_F(PrintTest, APdfTargetFallsBackToPagePictures) {
  Record(itLabel);
  Open();
  canvas->m_nPageCount = 2;
  Add("A", itLabel, CRect(10, 10, 100, 40), 1);
  // Makes the drawn PDF fail, so SaveToFile has to build the target from page pictures instead. It
  // still returns 1, and the failed attempt stays beside the target as the error PDF.
  kind.pdfError = "HPDF_Page_ShowText Code:1051 str=x\r\n";
  const std::string path = (dir / "out.pdf").string();
  EXPECT_EQ(1, canvas->SaveToFile(path.c_str(), 0.5f, 1));
  EXPECT_EQ(2, PdfPages(path));
  EXPECT_TRUE(fs::exists(path + ".Err.pdf"));
  // Without the drawn PDF the pictures are taken at once.
  const std::string pictures = (dir / "pictures.pdf").string();
  // The last argument of 0 skips the drawn PDF. The recorder would still report its error, so the
  // absence of an error PDF proves that nothing was drawn that way.
  EXPECT_EQ(1, canvas->SaveToFile(pictures.c_str(), 0.5f, 0));
  EXPECT_EQ(2, PdfPages(pictures));
  EXPECT_FALSE(fs::exists(pictures + ".Err.pdf"));
}

using suitetest::ReadFile;

TEST_F(PrintTest, HtmlPlacesPagesAndItemsAbsolutely) {
  Record(itLabel);
  Open();
  canvas->m_nPageCount = 3;
  CReportItem* label = Add("A", itLabel, CRect(100, 100, 300, 200), 2);
  label->m_wAlign = 3;
  CReportItem* line = Add("L", itShape, CRect(10, 300, 400, 302), 2);
  line->m_nShapeType = 12;
  line->m_nLineWidth = 2;
  line->m_crLine = RGB(255, 0, 0);
  Add("Box", itShape, CRect(10, 400, 50, 450), 2)->m_nShapeType = 1;
  // The extension is matched without regard to case, and both spellings give the same page.
  for (const char* target : {"a.HTM", "b.html"}) {
    ASSERT_EQ(1, canvas->SaveToFile((dir / target).string().c_str(), 1.0f, 1)) << target;
    const std::string html = ReadFile(dir / target);
    EXPECT_EQ(
        0u, html.find(
                "<html>\r\n<head>\r\n<meta http-equiv=Content-Type content='text/html;charset=gb2312'>\r\n"));
    // Pages are stacked 1122 apart, the page height of 1112 plus a gap of 10.
    for (int top : {0, 1122, 2244})
      EXPECT_NE(std::string::npos,
                html.find("z-index:0;left:0;top:" + std::to_string(top) + ";width:766;height:1112;'>"));
    // The text box is 4 larger on every side than its item: 100 - 4 = 96, 200 + 8 = 208, 100 + 8 =
    // 108. The top is counted from the item's own page, not from the start of the document. The
    // z-index follows the order in which the items were added.
    EXPECT_NE(
        std::string::npos,
        html.find("z-index:1;left:96;top:96;width:208;height:108;text-align:center;'><i>text</i></div>"));
    // A shape of type 12 becomes the top border of its div, with the line width in points and the
    // colour written red first.
    EXPECT_NE(
        std::string::npos,
        html.find("<div style='border-top:2pt solid #ff0000;position:absolute;z-index:2;left:10;top:300;"));
    EXPECT_NE(
        std::string::npos,
        html.find("<div style='position:absolute;z-index:3;left:10;top:400;width:40;height:50;'></div>"));
    EXPECT_NE(std::string::npos, html.find("</body>\r\n</html>\r\n"));
  }
  // The export does not create the target's folder; a missing one makes it fail.
  EXPECT_EQ(0, canvas->SaveToHTML((dir / "missing" / "x.htm").string().c_str(), 1));
}

// Item names become picture file names inside the export folder, and are escaped in the page.
TEST_F(PrintTest, HtmlPicturesStayInTheirFolder) {
  // At 40 by 20 the picture is wider than its square box, so it is scaled by 2.5 to 100 by 50, as
  // the img tag below shows.
  CxImage picture;
  ASSERT_TRUE(picture.Create(40, 20));
  const std::string png = (dir / "pic.png").string();
  ASSERT_TRUE(picture.Save(png.c_str(), CXIMAGE_FORMAT_PNG));
  Open();
  auto* item = Item("../../o'ut", itPicture, CRect(10, 10, 110, 110));
  item->m_strImagePath = png.c_str();
  // An empty string means the item was added. The name contains slashes, which CheckItemName
  // refuses, so the export cannot count on names being fit for a file.
  ASSERT_EQ(CString(), canvas->AddItem(item, 1));
  fs::create_directories(dir / "html");
  ASSERT_EQ(1, canvas->SaveToHTML((dir / "html" / "r.htm").string().c_str(), 1));
  std::vector<std::string> written;
  // The search starts two levels above the picture folder. A name used as it stands would climb
  // exactly that far, so a stray picture would still be found. The source is a PNG and is not
  // counted.
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().extension() == ".jpg") written.push_back(e.path().string());
  ASSERT_EQ(1u, written.size());
  EXPECT_EQ((dir / "html" / "r.files").string(), fs::path(written[0]).parent_path().string());
  const std::string html = ReadFile(dir / "html" / "r.htm");
  EXPECT_NE(std::string::npos, html.find("<img src='r.files/_.._.._o&#39;ut.jpg' width='100' height='50'>"))
      << html;
}

// A picture window shown or hidden tells the target with code 1799 and its client rectangle.
TEST_F(PrintTest, TheImageShownNoticeCarriesTheClientRectangle) {
  class NotifyTarget : public CWnd {
   public:
    // Code and rectangle are copied out, because the notice need only be valid while the message
    // is being handled.
    std::vector<std::pair<UINT, RECT>> seen;

   protected:
    BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT*) override {
      // The header comes first, so the pointer passed with the notification can be read as this
      // larger record. The layout must match what the canvas sends.
      struct Notice {
        NMHDR hdr;
        RECT rc;
      };
      const auto* n = reinterpret_cast<const Notice*>(lParam);
      seen.push_back({n->hdr.code, n->rc});
      return TRUE;
    }
  };
  Open();
  NotifyTarget target;
  ASSERT_TRUE(target.CreateEx(0, nullptr, "Target", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  // A label is enough: the notice depends on the window and not on the item being a picture.
  CReportItem* pic = Add("P", itLabel, CRect(10, 10, 60, 40));
  canvas->SendMessage(RM_SHOWIMAGE, (WPARAM)pic->m_pWnd, (LPARAM)&target);
  pic->m_pWnd->ShowWindow(SW_HIDE);
  canvas->SendMessage(RM_SHOWIMAGE, (WPARAM)pic->m_pWnd, (LPARAM)&target);
  EXPECT_EQ(0, canvas->SendMessage(RM_SHOWIMAGE, 0, (LPARAM)&target));
  // Three messages but two notices: without a window the canvas returns 0 and tells the target
  // nothing.
  ASSERT_EQ(2u, target.seen.size());
  EXPECT_EQ(1799u, target.seen[0].first);
  // The item's 50 by 30 rectangle moved to the origin. For the hidden window the rectangle is
  // empty, which is how the target tells the two cases apart.
  EXPECT_EQ(CRect(0, 0, 50, 30), CRect(target.seen[0].second));
  EXPECT_EQ(CRect(), CRect(target.seen[1].second));
  // The target is a local object, so its window is destroyed before the object goes.
  target.DestroyWindow();
}

}  // namespace
