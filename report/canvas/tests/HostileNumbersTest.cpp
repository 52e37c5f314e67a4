// Report files with numbers far outside what a report holds (page counts and page numbers in the
// billions, positions at the ends of int): they load without overflowing anything, and what the
// canvas shows, saves and exports stays within the report's real size.
#include "CanvasFixture.h"
#include "PrintTestPrinters.h"

#include <ui/WindowApi.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <testing/TempFolder.h>

namespace canvastest {
namespace {

namespace fs = std::filesystem;

const std::string kMax = std::to_string(INT_MAX), kMin = std::to_string(INT_MIN);
const std::string kMaxRect = "(" + kMax + "," + kMax + "," + kMax + "," + kMax + ")";
const std::string kMinMaxRect = "(" + kMin + "," + kMin + "," + kMax + "," + kMax + ")";

// An element-form report: PAPER with the attributes and rectangle given, then two items: a
// grouped edit box and a label with the child elements given, and a shape.
std::string Report(const std::string& paperAttrs, const std::string& paperRect,
                   const std::string& itemElems) {
  return "<REPORT NAME=\"n\"><EME>(0,0,10,10)</EME><MARGIN>(0,0,0,0)</MARGIN><PAPER " + paperAttrs + ">" +
         paperRect + "</PAPER><ITEMCOUNT>3</ITEMCOUNT>" +
         "<ITEM_0><NAME>a</NAME><TYPE>2</TYPE><POSITION>(10,100,300,150)</POSITION>" + itemElems +
         "<GROUPINDEX>0</GROUPINDEX><GROUPLINE>0</GROUPLINE><TEXT>甲</TEXT></ITEM_0>"
         "<ITEM_1><NAME>b</NAME><TYPE>1</TYPE><POSITION>(10,160,300,190)</POSITION><GROUPINDEX>0</GROUPINDEX>"
         "<GROUPLINE>1</GROUPLINE>" +
         itemElems +
         "<TEXT>乙</TEXT></ITEM_1>"
         "<ITEM_2><NAME>c</NAME><TYPE>3</TYPE><POSITION>(10,200,300,210)</POSITION>" +
         itemElems + "<SHAPETYPE>1</SHAPETYPE></ITEM_2></REPORT>";
}

class HostileNumbersTest : public CanvasTest {
 protected:
  void SetUp() override { CanvasTest::SetUp(); }
  void Close() {
    canvas->DestroyWindow();
    canvas.reset();
    host.DestroyWindow();
  }
  suitetest::TempFolder temp{"folio-numbers"};
  fs::path dir = temp.path();
};

TEST_F(HostileNumbersTest, HugeNumbersLoadShowSaveAndExportWithinBounds) {
  const std::string paper = "COUNT=\"2\" DEFAULT_COUNT=\"1\" MAX_COUNT=\"3\" GROUP_RECT=\"(0,100,766,1000)\"";
  const std::string sheet = "(0,0,766,1112)";
  const struct {
    const char* what;
    std::string doc;
  } cases[] = {
      {"page counts",
       Report("COUNT=\"2000000000\" DEFAULT_COUNT=\"" + kMax + "\" MAX_COUNT=\"" + kMax + "\"", sheet, "")},
      {"negative page counts",
       Report("COUNT=\"" + kMin + "\" DEFAULT_COUNT=\"" + kMin + "\" MAX_COUNT=\"" + kMin + "\"", sheet, "")},
      {"page numbers", Report(paper, sheet, "<PAGEINDEX>2000000</PAGEINDEX>")},
      {"page numbers at the ends", Report(paper, sheet, "<PAGEINDEX>" + kMin + "</PAGEINDEX>")},
      {"positions at the ends", Report(paper, sheet, "<POSITION>" + kMinMaxRect + "</POSITION>")},
      {"positions near the top", Report(paper, sheet, "<POSITION>" + kMaxRect + "</POSITION>")},
      {"paper and group", Report("COUNT=\"3\" BORDER=\"" + kMax + "\" GROUP_BORDER=\"" + kMax +
                                     "\" GROUP_RECT=\"" + kMinMaxRect + "\"",
                                 kMaxRect, "")},
      {"paper from the lowest",
       Report("COUNT=\"3\" BORDER=\"" + kMin + "\" GROUP_BORDER=\"" + kMin + "\"", kMinMaxRect, "")},
      {"group fields", Report(paper, sheet,
                              "<GROUPLINE>" + kMax + "</GROUPLINE><GROUPMAXBOTTOM>" + kMax +
                                  "</GROUPMAXBOTTOM><GROUPMINHEIGHT>" + kMax + "</GROUPMINHEIGHT>")},
      {"group fields from the lowest",
       Report(paper, sheet,
              "<GROUPLINE>" + kMin + "</GROUPLINE><GROUPMAXBOTTOM>" + kMin +
                  "</GROUPMAXBOTTOM><GROUPMINHEIGHT>" + kMin + "</GROUPMINHEIGHT>")},
      {"other numbers",
       Report(paper, sheet,
              "<TABINDEX>" + kMax + "</TABINDEX><BORDERSTYLE>" + kMax + "</BORDERSTYLE><MAXLENGTH>" + kMax +
                  "</MAXLENGTH><DEFAULTFONTID>" + kMax + "</DEFAULTFONTID><LINESPACING>" + kMax +
                  "</LINESPACING><LINESPACINGRULE>" + kMax + "</LINESPACINGRULE><LINEWIDTH>" + kMax +
                  "</LINEWIDTH><CMBMODE>" + kMax + "</CMBMODE>")},
      {"other numbers from the lowest",
       Report(paper, sheet,
              "<TABINDEX>" + kMin + "</TABINDEX><BORDERSTYLE>" + kMin + "</BORDERSTYLE><MAXLENGTH>" + kMin +
                  "</MAXLENGTH><DEFAULTFONTID>" + kMin + "</DEFAULTFONTID><LINESPACING>" + kMin +
                  "</LINESPACING><LINESPACINGRULE>" + kMin + "</LINESPACINGRULE><LINEWIDTH>" + kMin +
                  "</LINEWIDTH><CMBMODE>" + kMin + "</CMBMODE>")},
  };
  for (const auto& c : cases) {
    // The same numbers in the attribute form, as a design-mode save of the element form.
    Open(1000, 700, TRUE);
    ASSERT_EQ(1, canvas->LoadReport(c.doc.c_str(), 0)) << c.what;
    CString attributeForm;
    ASSERT_EQ(1, canvas->SaveReportXMS(CString(), &attributeForm)) << c.what;
    Close();
    for (const BOOL design : {FALSE, TRUE}) {
      for (const BOOL xms : {FALSE, TRUE}) {
        SCOPED_TRACE(std::string(c.what) + (design ? ", design mode" : "") + (xms ? ", attribute form" : ""));
        Open(1000, 700, design);
        ASSERT_EQ(1, canvas->LoadReport(xms ? attributeForm : CString(c.doc.c_str()), xms));
        EXPECT_GE(canvas->GetPageCount(), 1);
        EXPECT_LE(canvas->GetPageCount(), 1000);
        // Show the last page and the first, lay the group out again, save.
        canvas->Scroll(SB_BOTTOM);
        ui::UpdateWindowTree(canvas->m_hWnd);
        canvas->Scroll(SB_TOP);
        ui::UpdateWindowTree(canvas->m_hWnd);
        CReportItem* a = nullptr;
        ASSERT_TRUE(canvas->GetItem(CString("a"), a));
        canvas->MoveGroupLine(a, 1, a->m_nPageIndex, nullptr, 1);
        CString saved;
        EXPECT_EQ(1, canvas->SaveReport(CString(), &saved));
        EXPECT_LT(saved.GetLength(), 100000);

        // Every export is as large as the report's pages and items make it, no larger.
        const std::string html = (dir / "r.htm").string(), pdf = (dir / "r.pdf").string(),
                          png = (dir / "r.png").string();
        EXPECT_EQ(1, canvas->SaveToFile(html.c_str(), 1.0f, 1));
        EXPECT_LT(fs::file_size(html), 200u * 1024);
        if (canvas->SaveToPDF(pdf.c_str(), 1.0f)) {
          EXPECT_LE(suitetest::PdfPages(pdf), 1000);
          EXPECT_LT(fs::file_size(pdf), 2u * 1024 * 1024);
        }
        // The page pictures are held at once: beyond their pixel budget the export is refused.
        const double pixels =
            (double)canvas->m_rcPaper.Width() * canvas->m_rcPaper.Height() * canvas->GetPageCount();
        const int pictures = canvas->SaveToFile(png.c_str(), 1.0f, 1);
        if (pixels > (1 << 28)) {
          EXPECT_EQ(0, pictures);
        }
        int files = 0;
        for (const auto& f : fs::directory_iterator(dir))
          if (f.path().extension() == ".png") {
            ++files;
            EXPECT_LT(f.file_size(), 1u * 1024 * 1024);
          }
        EXPECT_LE(files, canvas->GetPageCount());
        fs::remove_all(dir);
        fs::create_directories(dir);
        Close();
      }
    }
  }
}

}  // namespace
}  // namespace canvastest
