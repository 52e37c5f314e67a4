// Printing the grid: whole documents on PDF printers read back with poppler, and single cells
// printed into memory and printer DCs.
#include "GridTestSupport.h"

#include <gdi/CBitmap.h>
#include <gdi/CDC.h>
#include <gdi/Printer.h>
#include <pdf/PdfDC.h>
#include <ui/CPrintInfo.h>
#include <ui/MessageBox.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>

#include <testing/PdfText.h>
#include <testing/TempFolder.h>

using namespace gridtest;

namespace {

namespace fs = std::filesystem;

using suitetest::PdfPages;

// The page's text as poppler lays it out (UTF-8).
std::string PageText(const std::string& file, int page) {
  // The same number goes to -f and -l, so pdftotext reads just that page, counting from 1. The
  // final "-" sends the text to standard output, which becomes the result. The file name is
  // wrapped in single quotes, so a path with a space works but one with a single quote would not.
  const std::string p = std::to_string(page);
  return suitetest::RunCommand("pdftotext -layout -f " + p + " -l " + p + " '" + file + "' -");
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Gives a test two printers writing into its own temporary folder, a titled host window and room
// for one grid. A test calls Make once, fills the grid, then prints through PrintOk or prints
// single cells itself.
class GridPrint : public ::testing::Test {
 protected:
  void SetUp() override {
    gdi::PrinterConfig pdf;
    pdf.name = "Ward PDF";
    pdf.folder = (dir / "pdf").string();
    pdf.dpi = 150;
    // This one writes PNG images at 50 dpi without colour. The grey-text test opens it by its
    // name, so the name here and the one given to CreateDC must agree.
    gdi::PrinterConfig mono;
    mono.name = "Film";
    mono.kind = gdi::PrinterKind::Png;
    mono.folder = (dir / "png").string();
    mono.dpi = 50;
    mono.color = false;
    // The second argument picks the default printer. PrintOk accepts the dialog without choosing a
    // printer, so its jobs land there and can be read back as PDF.
    gdi::SetPrinters({pdf, mono}, "Ward PDF");
    ui::SetAppName("Folio");
    // The header shows the text of the nearest titled window above the grid.
    ASSERT_TRUE(host.CreateEx(0, nullptr, "检查登记表", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 480, nullptr,
                              nullptr));
  }
  // The grid is a child window on the heap, so its window is destroyed and the object deleted
  // before the host window goes. A test that stops before Make leaves the pointer null, and that
  // part is skipped.
  void TearDown() override {
    if (grid) {
      grid->DestroyWindow();
      delete grid;
    }
    host.DestroyWindow();
    ui::test::ResetModal();
  }
  // The pointer is kept for TearDown to delete. A second call in one test would overwrite it and
  // leak the first grid.
  CGridCtrl* Make(int rows, int cols, int fixedRows, int fixedCols) {
    grid = new CGridCtrl(rows, cols, fixedRows, fixedCols);
    EXPECT_TRUE(grid->Create(CRect(0, 0, 400, 300), &host, 7, WS_CHILD | WS_VISIBLE));
    return grid;
  }
  // Prints through the dialog, answered OK on the default printer; the PDF written.
  std::string PrintOk() {
    // The answer has to be set before Print is called, because the dialog runs inside that call.
    // If nothing was written the result is an empty string, which callers assert against before
    // they open the file.
    ui::test::DialogAnswer answer;
    ui::test::AnswerDialog(answer);
    grid->Print();
    const auto files = gdi::LastPrintedFiles();
    return files.empty() ? std::string() : files[0];
  }
  suitetest::TempFolder temp{"grid-print"};
  // Members are initialised in declaration order, so the temporary folder must stay declared above
  // this path, which is taken from it.
  fs::path dir = temp.path();
  HostWnd host;
  CGridCtrl* grid = nullptr;
};

}  // namespace

TEST_F(GridPrint, PagesCarryHeaderHeadingsBodyAndFooter) {
  // One heading row and 40 body rows. At a height of 60 they need more than one page, which the
  // assertion on the page count confirms before the first and last pages are compared.
  Make(41, 3, 1, 1);
  grid->SetItemText(0, 1, "姓名");
  grid->SetItemText(0, 2, "检查项目");
  for (int r = 1; r < 41; r++) {
    grid->SetRowHeight(r, 60);
    grid->SetItemText(r, 0, std::to_string(r).c_str());
    grid->SetItemText(r, 1, ("患者" + std::to_string(r)).c_str());
    grid->SetItemText(r, 2, "CT");
  }
  const std::string file = PrintOk();
  ASSERT_FALSE(file.empty());
  const int pages = PdfPages(file);
  ASSERT_GT(pages, 1);
  const std::string first = PageText(file, 1), last = PageText(file, pages);
  EXPECT_TRUE(Has(first, u8"检查登记表")) << first;
  EXPECT_TRUE(Has(first, "Folio"));
  EXPECT_TRUE(Has(first, "Page 1 of " + std::to_string(pages)));
  EXPECT_TRUE(Has(first, u8"患者1"));
  // Every page repeats the column headings.
  EXPECT_TRUE(Has(last, u8"检查项目")) << last;
  // Has looks for a substring, and the rows are numbered 1 to 40, so this text can come from the
  // last row alone. Finding it on the last page but not on the first shows that the body was
  // split.
  EXPECT_TRUE(Has(last, u8"患者40"));
  EXPECT_TRUE(Has(last, "Page " + std::to_string(pages) + " of " + std::to_string(pages)));
  EXPECT_FALSE(Has(first, u8"患者40"));
  // The variable holds the path to copy the PDF to, for looking at it by eye. Overwriting lets
  // repeated runs use the same path.
  if (getenv("GRID_KEEP_PDF"))
    fs::copy_file(file, getenv("GRID_KEEP_PDF"), fs::copy_options::overwrite_existing);
}

TEST_F(GridPrint, AWideGridPrintsOnePageAcross) {
  // 31 columns of 100 make a grid 3100 wide. In the default mode that still has to give one page,
  // with the last column present in both the heading and the body.
  Make(4, 31, 1, 1);
  for (int c = 0; c < 31; c++) grid->SetColumnWidth(c, 100);
  grid->SetItemText(0, 30, "LASTCOL");
  grid->SetItemText(3, 30, "far");
  const std::string file = PrintOk();
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(1, PdfPages(file));
  const std::string text = PageText(file, 1);
  EXPECT_TRUE(Has(text, "LASTCOL")) << text;
  EXPECT_TRUE(Has(text, "far"));
}

TEST_F(GridPrint, WysiwygPrintingRunsPagesAcrossThenDown) {
  // With just four rows the page count comes from the width: 41 columns of 100 are 4100 wide.
  // Column 1 must be on the first page and column 40 on the last, not squeezed together as in the
  // default mode.
  Make(4, 41, 1, 1);
  grid->EnableWysiwygPrinting(TRUE);
  for (int c = 0; c < 41; c++) grid->SetColumnWidth(c, 100);
  grid->SetItemText(1, 1, "FIRSTCOL");
  grid->SetItemText(1, 40, "LASTCOL");
  const std::string file = PrintOk();
  ASSERT_FALSE(file.empty());
  const int pages = PdfPages(file);
  ASSERT_GT(pages, 1);
  const std::string first = PageText(file, 1), last = PageText(file, pages);
  EXPECT_TRUE(Has(first, "FIRSTCOL"));
  EXPECT_FALSE(Has(first, "LASTCOL"));
  EXPECT_TRUE(Has(last, "LASTCOL")) << last;
  EXPECT_TRUE(Has(last, "Page " + std::to_string(pages) + " of " + std::to_string(pages)));
}

TEST_F(GridPrint, OnlyFixedRowsGiveOnePageWithoutBodyOrFooter) {
  // The single row is a fixed one, so there are no body rows to page through. The heading still
  // gets its page, but no page number is printed.
  Make(1, 2, 1, 0);
  grid->SetItemText(0, 0, "HEAD");
  const std::string file = PrintOk();
  ASSERT_FALSE(file.empty());
  EXPECT_EQ(1, PdfPages(file));
  const std::string text = PageText(file, 1);
  EXPECT_TRUE(Has(text, "HEAD"));
  EXPECT_FALSE(Has(text, "Page 1 of")) << text;
}

TEST_F(GridPrint, CancelledDialogPrintsNothingAndNullArgumentsAreRefused) {
  Make(3, 3, 1, 1);
  ui::test::DialogAnswer cancel;
  cancel.result = IDCANCEL;
  ui::test::AnswerDialog(cancel);
  grid->Print();
  // The fixture names this folder but doesn't create it, so its absence shows that no job wrote
  // there.
  EXPECT_FALSE(fs::exists(dir / "pdf"));
  CPrintInfo info;
  grid->OnBeginPrinting(nullptr, &info);
  grid->OnPrint(nullptr, &info);
  // CPrintInfo starts with a maximum page of 0xFFFF. Finding it unchanged shows that
  // OnBeginPrinting returned on the null DC before it set a page count.
  EXPECT_EQ(0xFFFFu, info.GetMaxPage());
}

TEST_F(GridPrint, MarginSettingsIgnoreNegativeValues) {
  Make(2, 2, 0, 0);
  // The second, fourth and sixth values are negative and keep their defaults 2, 4 and 1. Zero is
  // not negative, so the fifth value is stored, which gives 3, 2, 5, 4, 0, 1, 2.
  grid->SetPrintMarginInfo(3, -1, 5, -1, 0, -1, 2);
  int v[7];
  grid->GetPrintMarginInfo(v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
  EXPECT_EQ((std::vector<int>{3, 2, 5, 4, 0, 1, 2}), std::vector<int>(v, v + 7));
}

// ---- cells ----

namespace {

// A white memory DC of 100 x 40 pixels.
class PaperDC : public CDC {
 public:
  PaperDC() {
    CreateCompatibleDC(nullptr);
    bmp.CreateCompatibleBitmap(this, 100, 40);
    old = SelectObject(&bmp);
    FillSolidRect(0, 0, 100, 40, RGB(255, 255, 255));
  }
  // The bitmap member is destroyed after this body has run, so it must be taken out of the DC here
  // first.
  ~PaperDC() override { SelectObject(old); }
  // Counts exact matches, so pixels blended at the edge of a letter belong to neither the text
  // colour nor the background.
  int Count(COLORREF c) const {
    int n = 0;
    for (int y = 0; y < 40; y++)
      for (int x = 0; x < 100; x++) n += GetPixel(x, y) == c;
    return n;
  }
  CBitmap bmp;
  CBitmap* old = nullptr;
};

}  // namespace

TEST_F(GridPrint, CellsPrintBlackOnWhiteUnlessShaded) {
  Make(2, 2, 1, 1);
  LOGFONT lf = TestFont(-14);
  grid->SetItemFont(1, 1, &lf);
  grid->SetItemText(1, 1, "MMMM");
  grid->SetItemBkColour(1, 1, RGB(255, 0, 0));
  grid->SetItemFgColour(1, 1, RGB(0, 0, 255));
  CGridCellBase* cell = grid->GetCell(1, 1);

  // Without shading both of the cell's own colours must disappear: no red background, no blue
  // text, and black ink instead.
  grid->SetShadedPrintOut(FALSE);
  {
    PaperDC dc;
    ASSERT_TRUE(cell->PrintCell(&dc, 1, 1, CRect(0, 0, 99, 39)));
    EXPECT_EQ(0, dc.Count(RGB(255, 0, 0)));
    EXPECT_EQ(0, dc.Count(RGB(0, 0, 255)));
    EXPECT_GT(dc.Count(RGB(0, 0, 0)), 0);
  }
  grid->SetShadedPrintOut(TRUE);
  {
    PaperDC dc;
    ASSERT_TRUE(cell->PrintCell(&dc, 1, 1, CRect(0, 0, 99, 39)));
    // The paper has 4000 pixels and the cell rectangle covers 99 x 39 = 3861 of them. More than
    // 3000 red ones means the background was filled, with room left for the letters.
    EXPECT_GT(dc.Count(RGB(255, 0, 0)), 3000);
    EXPECT_GT(dc.Count(RGB(0, 0, 255)), 0);
  }
  // A covered cell prints nothing and clears the rectangle it reports.
  cell->SetRowSpan(0);
  // Starts with a real rectangle so that the clearing can be seen.
  CRect drawn(5, 5, 9, 9);
  PaperDC dc;
  EXPECT_FALSE(cell->PrintCell(&dc, 1, 1, CRect(0, 0, 99, 39), &drawn));
  EXPECT_TRUE(drawn.IsRectNull());
}

TEST_F(GridPrint, TwoColourPrintersGetGreyText) {
  Make(2, 2, 0, 0);
  LOGFONT lf = TestFont(-40);
  grid->SetItemFont(0, 0, &lf);
  grid->SetItemText(0, 0, "MM");
  grid->SetItemFgColour(0, 0, RGB(255, 0, 0));
  CDC dc;
  ASSERT_TRUE(dc.CreateDC("WINSPOOL", "Film", nullptr, nullptr));
  // The rest of the test has meaning only on a device that reports two colours, so this is checked
  // first.
  ASSERT_EQ(2, dc.GetDeviceCaps(NUMCOLORS));
  ASSERT_GT(dc.StartDoc("mono"), 0);
  dc.StartPage();
  // With the page white beforehand, a pixel of another colour must come from the cell.
  dc.FillSolidRect(0, 0, 200, 100, RGB(255, 255, 255));
  ASSERT_TRUE(grid->GetCell(0, 0)->PrintCell(&dc, 0, 0, CRect(0, 0, 199, 99)));
  int inked = 0, coloured = 0;
  for (int y = 0; y < 100; y++)
    for (int x = 0; x < 200; x++) {
      const COLORREF c = dc.GetPixel(x, y);
      // CLR_INVALID differs from white, so a point that can't be read would otherwise count as
      // ink.
      if (c == CLR_INVALID) continue;
      if (c != RGB(255, 255, 255)) inked++;
      // Grey has equal red, green and blue parts, and black passes too. The cell's text colour is
      // pure red, so red that got through would be counted here.
      if (GetRValue(c) != GetGValue(c) || GetGValue(c) != GetBValue(c)) coloured++;
    }
  dc.EndPage();
  dc.EndDoc();
  EXPECT_GT(inked, 0);
  EXPECT_EQ(0, coloured);
}

TEST_F(GridPrint, CellsPrintIntoPdfPagesAndMergedAreasMapToThePage) {
  Make(3, 3, 1, 0);
  SetUniformSizes(*grid, 100, 40);
  LOGFONT lf = TestFont(-16);
  strcpy(lf.lfFaceName, "宋体");  // a face with Chinese glyphs in the PDF
  grid->SetItemFont(1, 0, &lf);
  grid->SetItemText(1, 0, "超声检查");
  grid->SetItemFormat(1, 0, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  grid->SetItemText(0, 1, "标题");
  CPdfDC pdf;
  ASSERT_TRUE(pdf.AddPage(595, 842));
  ASSERT_TRUE(grid->GetCell(1, 0)->PrintCellPDF(&pdf, 1, 0, CRect(100, 100, 200, 140), nullptr, 1.0f));
  ASSERT_TRUE(grid->GetCell(0, 1)->PrintCellPDF(&pdf, 0, 1, CRect(300, 100, 400, 140), nullptr, 1.0f));

  // A merged anchor prints over its whole area, mapped onto the page by the origin rectangle.
  CGridCellBase* anchor = grid->GetCell(2, 0);
  anchor->SetColSpan(2);
  anchor->SetText("合并");
  CRect spanned;
  ASSERT_TRUE(grid->GetCellRectSpan(2, 0, 1, 2, &spanned));
  // This rectangle works both ways: it goes in as the place on the page and comes back as the area
  // printed. The check below therefore repeats the original numbers, and the 10 x 10 rectangle
  // passed beside it plays no part in the expected result.
  CRect drawn(50, 300, 550, 800);
  ASSERT_TRUE(anchor->PrintCellPDF(&pdf, 2, 0, CRect(0, 0, 10, 10), &drawn, 0.5f));
  EXPECT_EQ(CGridCellBase::ToPDFRect(spanned, CRect(50, 300, 550, 800), 0.5f), drawn);
  // A span of 0 marks the cell as covered, so it refuses to print. Its text is already on the page
  // from the call above and is still found at the end.
  anchor->SetColSpan(0);
  EXPECT_FALSE(anchor->PrintCellPDF(&pdf, 2, 0, CRect(0, 0, 10, 10), &drawn, 1.0f));
  EXPECT_TRUE(drawn.IsRectNull());

  const std::string file = (dir / "cells.pdf").string();
  fs::create_directories(dir);
  ASSERT_TRUE(pdf.SaveToFile(file.c_str()));
  const std::string text = PageText(file, 1);
  EXPECT_TRUE(Has(text, u8"超声检查")) << text;
  EXPECT_TRUE(Has(text, u8"标题"));
  EXPECT_TRUE(Has(text, u8"合并"));
}
