// Text items in the PDF export beside their page pictures: every character stands where the page
// picture draws it, whatever the line's alignment, and the PDF's text layer keeps ASCII as ASCII.
#include "CanvasFixture.h"

#include <report/RichTextItemKind.h>

#include <stratum/CxImage.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include <testing/PdfText.h>
#include <testing/TempFolder.h>

namespace {

namespace fs = std::filesystem;

// Where a picture has dark pixels inside a rectangle.
struct Ink {
  int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
  bool Any() const { return right >= 0; }
};

Ink InkIn(CxImage& picture, const CRect& rc) {
  Ink ink;
  for (int y = rc.top; y < rc.bottom; ++y)
    for (int x = rc.left; x < rc.right; ++x) {
      if (GetRValue(picture.GetPixelColor(x, y)) >= 128) continue;
      ink.left = std::min(ink.left, x);
      ink.right = std::max(ink.right, x);
      ink.top = std::min(ink.top, y);
      ink.bottom = std::max(ink.bottom, y);
    }
  return ink;
}

class PdfTextKindTest : public canvastest::CanvasTest {
 protected:
  void SetUp() override {
    CanvasTest::SetUp();
    InstallRichTextItemKinds();
    Open(900, 700);
  }
  void TearDown() override {
    CanvasTest::TearDown();
    if (getenv("FOLIO_KEEP_PRINTS")) temp.Keep();
  }
  // A framed edit box with the text in the alignment (1 left, 2 right, 3 centred).
  CReportItem* Add(const char* name, CRect rc, const char* text, WORD wAlign = 1) {
    CReportItem* item = Item(name, itEdit, rc);
    item->m_nBorderStyle = 1;
    item->m_wAlign = wAlign;
    item->m_strText = text;
    EXPECT_EQ(CString(), canvas->AddItem(item, 1));
    return item;
  }
  // The report's page picture and its PDF rendered at the same size.
  void Export(float fScale, CxImage& picture, CxImage& pdfPage) {
    const std::string png = (dir / "picture.png").string(), pdf = (dir / "page.pdf").string();
    ASSERT_EQ(1, canvas->SaveToFile(png.c_str(), fScale, 1));
    ASSERT_TRUE(picture.Load(png.c_str()));
    ASSERT_EQ(1, canvas->SaveToPDF(pdf.c_str(), fScale)) << canvas->GetPdfError().GetString();
    ASSERT_TRUE(pdfPage.Load(suitetest::RenderFirstPage(pdf, dir.string()).c_str()));
    ASSERT_EQ(picture.GetWidth(), pdfPage.GetWidth());
    ASSERT_EQ(picture.GetHeight(), pdfPage.GetHeight());
  }

  suitetest::TempFolder temp{std::string("folio-pdftext-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  fs::path dir = temp.path();
};

TEST_F(PdfTextKindTest, AsciiInChineseTextStaysAsciiInTheTextLayer) {
  Add("Finding", CRect(50, 40, 500, 80), "CT 8mm磨玻璃结节");
  const std::string path = (dir / "ascii.pdf").string();
  ASSERT_EQ(1, canvas->SaveToPDF(path.c_str(), 1.0f)) << canvas->GetPdfError().GetString();
  const CString text = suitetest::PdfText(path);
  EXPECT_NE(-1, text.Find("CT 8mm磨玻璃结节")) << text.GetString();
}

// Left, right and centred lines of Chinese with Latin letters, framed: the PDF's ink starts and
// ends where the page picture's does, at two scales. Like the screen, the PDF keeps the text inside
// the frame by the window's border; the page pictures draw the text from the frame's edge.
TEST_F(PdfTextKindTest, CharactersStandWhereThePagePictureDrawsThem) {
  const struct {
    WORD wAlign;
    CRect rc;
  } lines[] = {{1, CRect(50, 40, 500, 80)}, {2, CRect(50, 100, 500, 140)}, {3, CRect(50, 160, 500, 200)}};
  CReportItem* item = nullptr;
  for (const auto& line : lines)
    item = Add("Line", line.rc, "右肺上叶见一约8mm磨玻璃结节(CT值-620HU)", line.wAlign);
  CRect window;
  item->m_pWnd->GetWindowRect(&window);
  CPoint client(0, 0);
  item->m_pWnd->ClientToScreen(&client);
  const CPoint border(client.x - window.left, client.y - window.top);
  ASSERT_GT(border.x, 0);
  for (const float scale : {1.0f, 1.5f}) {
    CxImage picture, pdfPage;
    Export(scale, picture, pdfPage);
    if (HasFatalFailure()) return;
    for (const auto& line : lines) {
      // Inside the frame.
      const CRect band((int)(line.rc.left * scale) + 1, (int)(line.rc.top * scale) + 1,
                       (int)(line.rc.right * scale) - 1, (int)(line.rc.bottom * scale) - 1);
      const Ink drawn = InkIn(picture, band), pdf = InkIn(pdfPage, band);
      SCOPED_TRACE(testing::Message() << "alignment " << line.wAlign << " scale " << scale);
      ASSERT_TRUE(drawn.Any());
      ASSERT_TRUE(pdf.Any());
      const float dx = border.x * scale, dy = border.y * scale;
      EXPECT_NEAR(drawn.left + dx, pdf.left, 1);
      EXPECT_NEAR(drawn.right + dx, pdf.right, 2);
      EXPECT_NEAR(drawn.top + dy, pdf.top, 2);
      EXPECT_NEAR(drawn.bottom + dy, pdf.bottom, 2);
      EXPECT_GT(pdf.left, band.left);  // off the frame
    }
  }
}

}  // namespace
