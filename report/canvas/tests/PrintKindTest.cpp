// Printing and PDF export of a report whose items are the library's real windows (rich text,
// check box, shape), read back from the printed files with poppler and from PNG pixels.
#include "PrintTestPrinters.h"

#include <report/ReportCtrl.h>
#include <report/ReportItemKinds.h>

#include <base/Clock.h>
#include <base/CodePage.h>
#include <gdi/Printer.h>
#include <gtest/gtest.h>
#include <stratum/CxImage.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include <testing/ReportItems.h>

namespace {

namespace fs = std::filesystem;

using printtest::PdfPageText;

class PrintCanvas : public CReportCtrl {
 public:
  using CReportCtrl::m_nPageCount;
  using CReportCtrl::m_rcGroup;
};

class PrintKindTest : public printtest::KindPrinting {
 protected:
  void SetUp() override {
    KindPrinting::SetUp();
    canvas = std::make_unique<PrintCanvas>();
    ASSERT_TRUE(
        canvas->Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 700), &host, 100));
  }
  void TearDown() override {
    if (canvas && canvas->m_hWnd) canvas->DestroyWindow();
    canvas.reset();
    KindPrinting::TearDown();
  }
  CReportItem* Add(const char* name, ItemType type, CRect rc, const char* text, int page = 1) {
    CReportItem* item = suitetest::NewReportItem(name, type, rc, page, text);
    EXPECT_EQ(CString(), canvas->AddItem(item, 1));
    return item;
  }

  std::unique_ptr<PrintCanvas> canvas;
};

TEST_F(PrintKindTest, PrintedPdfHoldsTheTextsOfEveryPage) {
  canvas->m_nPageCount = 2;
  Add("Title", itLabel, CRect(50, 40, 400, 80), "检查报告");
  Add("Check", itButton, CRect(50, 100, 300, 130), "阳性");
  Add("Second", itLabel, CRect(50, 40, 400, 80), "第二页结论", 2);
  ASSERT_EQ(1, canvas->PrintDoc(0, "Test PDF", "Report"));
  const auto files = gdi::LastPrintedFiles();
  ASSERT_EQ(1u, files.size());
  const CString first = PdfPageText(files[0], 1);
  EXPECT_NE(-1, first.Find("检查报告")) << first.GetString();
  EXPECT_NE(-1, first.Find("阳性"));
  EXPECT_EQ(-1, first.Find("第二页结论"));
  EXPECT_NE(-1, PdfPageText(files[0], 2).Find("第二页结论"));
}

TEST_F(PrintKindTest, APrintedShapeFillsItsPlaceOnThePage) {
  auto* box = new CReportItem;
  box->m_strName = "Box";
  box->m_nType = itShape;
  box->m_rcPos = CRect(383, 556, 766, 1112);
  box->m_nShapeType = 1;  // rectangle
  box->m_nFillStyle = 1;
  box->m_crFill = RGB(255, 0, 0);
  box->m_crLine = RGB(255, 0, 0);
  ASSERT_EQ(CString(), canvas->AddItem(box, 1));
  ASSERT_EQ(1, canvas->PrintDoc(0, "Test PNG", "Shape"));
  const auto files = gdi::LastPrintedFiles();
  ASSERT_EQ(1u, files.size());
  CxImage page;
  ASSERT_TRUE(page.Load(files[0].c_str()));
  const long w = (long)page.GetWidth(), h = (long)page.GetHeight();
  // The lower right quarter of the page is red, the rest white.
  EXPECT_EQ(RGB(255, 0, 0), page.GetPixelColor(w * 3 / 4, h * 3 / 4) & 0xFFFFFF);
  EXPECT_EQ(RGB(255, 255, 255), page.GetPixelColor(w * 3 / 4, h / 4) & 0xFFFFFF);
  EXPECT_EQ(RGB(255, 255, 255), page.GetPixelColor(w / 4, h * 3 / 4) & 0xFFFFFF);

  // The page picture of the same report, at half its size.
  fs::create_directories(dir);
  const std::string png = (dir / "box.png").string();
  ASSERT_EQ(1, canvas->SaveToFile(png.c_str(), 0.5f, 1));
  CxImage picture;
  ASSERT_TRUE(picture.Load(png.c_str()));
  EXPECT_EQ(383u, picture.GetWidth());
  EXPECT_EQ(RGB(255, 0, 0), picture.GetPixelColor(383 * 3 / 4, 556 * 3 / 4) & 0xFFFFFF);
  EXPECT_EQ(RGB(255, 255, 255), picture.GetPixelColor(383 / 4, 556 / 4) & 0xFFFFFF);
}

TEST_F(PrintKindTest, ExportedPdfHoldsTheTextsAndAFittingFaceIsNoFailure) {
  canvas->m_nPageCount = 2;
  Add("Title", itLabel, CRect(50, 40, 400, 80), "影像所见");
  Add("Check", itButton, CRect(50, 100, 300, 130), "阴性");
  Add("Second", itLabel, CRect(50, 40, 400, 80), "诊断意见", 2);
  const std::string path = (dir / "export.pdf").string();
  fs::create_directories(dir);
  ASSERT_EQ(1, canvas->SaveToPDF(path.c_str(), 1.0f)) << canvas->GetPdfError().GetString();
  EXPECT_EQ(CString(), canvas->GetPdfError());
  EXPECT_NE(-1, PdfPageText(path, 1).Find("影像所见"));
  EXPECT_NE(-1, PdfPageText(path, 1).Find("阴性"));
  EXPECT_NE(-1, PdfPageText(path, 2).Find("诊断意见"));
  EXPECT_FALSE(fs::exists(path + ".Err.pdf"));
}

}  // namespace

namespace {

TEST_F(PrintKindTest, ATextRunningOverPrintsItsRestOnTheNextPage) {
  canvas->m_nPageCount = 2;
  canvas->m_rcGroup = CRect(0, 100, 766, 1000);
  CReportItem* item = Add("Findings", itEdit, CRect(50, 1000, 500, 1060),
                          "第一行所见\r\n第二行所见\r\n第三行所见\r\n第四行所见\r\n第五行所见\r\n第六行所见");
  item->m_nOverflow = 200;
  ASSERT_EQ(1, canvas->PrintDoc(0, "Test PDF", "Long"));
  const auto files = gdi::LastPrintedFiles();
  ASSERT_EQ(1u, files.size());
  const CString first = PdfPageText(files[0], 1), second = PdfPageText(files[0], 2);
  EXPECT_NE(-1, first.Find("第一行所见")) << first.GetString();
  EXPECT_EQ(-1, first.Find("第六行所见")) << first.GetString();
  EXPECT_NE(-1, second.Find("第六行所见")) << second.GetString();
  EXPECT_EQ(-1, second.Find("第一行所见")) << second.GetString();
  EXPECT_EQ(1, item->m_nPageIndex);
  EXPECT_EQ(CRect(50, 1000, 500, 1060), item->m_rcPos);
  EXPECT_EQ(200, item->m_nOverflow);

  // The PDF export cuts the text the same way and puts it back too.
  const std::string path = (dir / "long.pdf").string();
  ASSERT_EQ(1, canvas->SaveToPDF(path.c_str(), 1.0f)) << canvas->GetPdfError().GetString();
  const CString pdfFirst = PdfPageText(path, 1), pdfSecond = PdfPageText(path, 2);
  EXPECT_NE(-1, pdfFirst.Find("第一行所见")) << pdfFirst.GetString();
  EXPECT_EQ(-1, pdfFirst.Find("第六行所见")) << pdfFirst.GetString();
  EXPECT_NE(-1, pdfSecond.Find("第六行所见")) << pdfSecond.GetString();
  EXPECT_EQ(-1, pdfSecond.Find("第一行所见")) << pdfSecond.GetString();
  EXPECT_EQ(1, item->m_nPageIndex);
  EXPECT_EQ(0, item->m_nPdfPrintPos);
}

}  // namespace

namespace {

// Report text goes into the HTML page as text, never as markup.
TEST_F(PrintKindTest, HtmlExportEscapesTheReportText) {
  Add("Text", itLabel, CRect(50, 40, 400, 80), "<script>x</script> & 'q'");
  fs::create_directories(dir);
  const std::string path = (dir / "page.htm").string();
  ASSERT_EQ(1, canvas->SaveToFile(path.c_str(), 1.0f, 1));
  const std::string html = suitetest::RunCommand("cat '" + path + "'");
  EXPECT_EQ(std::string::npos, html.find("<script>"));
  EXPECT_NE(std::string::npos, html.find("&lt;script&gt;")) << html;
}

}  // namespace

namespace {

// The boxes of the words of one PDF page (from 1), from poppler's word list.
std::vector<CRect> PdfWordBoxes(const std::string& pdf, int page) {
  const std::string html = suitetest::RunCommand("pdftotext -q -bbox -f " + std::to_string(page) + " -l " +
                                                 std::to_string(page) + " '" + pdf + "' -");
  std::vector<CRect> boxes;
  for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    double l = 0, t = 0, r = 0, b = 0;
    if (std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &l, &t,
                    &r, &b) == 4)
      boxes.emplace_back((int)(l * 10), (int)(t * 10), (int)(r * 10), (int)(b * 10));  // tenths of a point
  }
  return boxes;
}

// How many pairs of the boxes overlap by more than a point.
int Overlaps(const std::vector<CRect>& boxes) {
  int n = 0;
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      CRect both;
      n += both.IntersectRect(boxes[i], boxes[j]) && both.Width() > 10 && both.Height() > 10;
    }
  return n;
}

// A findings box of the fixture template that grows to near the foot of page 1 pushes the
// signature block and the lines after it onto page 2; there they keep their order and the gaps of
// the group, on screen (where the page pictures take the places from), in the PDF and in print.
TEST_F(PrintKindTest, LinesPushedOntoTheNextPageKeepTheirOrderAndGaps) {
  // A copy, as the canvas keeps the settings file of its edit boxes beside the template.
  fs::create_directories(dir);
  fs::copy_file(FOLIO_CANVAS_FIXTURES "/group_findings.xml", dir / "group_findings.xml");
  ASSERT_EQ(1, canvas->LoadReport((dir / "group_findings.xml").string().c_str(), 1));
  CReportItem* finding = nullptr;
  ASSERT_TRUE(canvas->GetItem(CString("Exam>Finding"), finding));
  CString text;
  for (int i = 1; i <= 60; ++i) text.AppendFormat(i < 60 ? "第%d行所见\r\n" : "第%d行所见", i);
  finding->m_strText = text;
  finding->Updatedata(0);
  ui::test::PumpMessages();
  ASSERT_EQ(1, finding->m_nPageIndex);
  ASSERT_EQ(0, finding->m_nOverflow);
  EXPECT_EQ(2, canvas->GetPageCount());

  // The signature block has no room left on page 1: it starts page 2's group, and the lines
  // after it follow it there in their order, with the gaps of the group.
  const char* lines[] = {"signLabel", "Exam>Doctor", "dateLabel", "Exam>Date"};
  int top = canvas->m_rcGroup.top;
  for (const char* name : lines) {
    CReportItem* item = nullptr;
    ASSERT_TRUE(canvas->GetItem(CString(name), item));
    SCOPED_TRACE(name);
    EXPECT_EQ(2, item->m_nPageIndex);
    EXPECT_EQ(top, item->m_rcPos.top);
    top = item->m_rcPos.bottom + 5;
  }

  // The exported and the printed PDF: no word lies over another, and page 2 holds the four
  // lines one below the other.
  const std::string pdf = (dir / "findings.pdf").string();
  ASSERT_EQ(1, canvas->SaveToPDF(pdf.c_str(), 1.0f)) << canvas->GetPdfError().GetString();
  ASSERT_EQ(1, canvas->PrintDoc(0, "Test PDF", "Findings"));
  const auto printed = gdi::LastPrintedFiles();
  ASSERT_EQ(1u, printed.size());
  for (const std::string& file : {pdf, printed[0]}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(0, Overlaps(PdfWordBoxes(file, 1)));
    const std::vector<CRect> words = PdfWordBoxes(file, 2);
    EXPECT_EQ(0, Overlaps(words));
    std::set<int> rows;
    for (const CRect& w : words) rows.insert(w.top / 10);
    EXPECT_EQ(4u, rows.size());
  }
}

}  // namespace
