#include <richedit/DocumentPrinter.h>
#include <richedit/DocumentStream.h>
#include <richedit/RichEditOle.h>
#include <richedit/FixedFontMetrics.h>
#include <richedit/GdiFontMetrics.h>
#include <richedit/TextLayout.h>

#include "../TestBitmap.h"

#include <gdi/Gdi.h>
#include <gtest/gtest.h>

#include <string>

using richedit::DocumentPrinter;
using richedit::PrintRange;
using richedit::TextDocument;

namespace {

// Known metrics: each 9-point line is 12 pixels high at the surface's 96 dpi.
class FixedMetrics : public ::testing::Test {
 protected:
  void SetUp() override { richedit::SetTestFontMetrics(true); }
  void TearDown() override { richedit::SetTestFontMetrics(false); }
};

std::string TenLines() {
  std::string text;
  for (int i = 0; i < 10; ++i) text += "line " + std::to_string(i) + "\r\n";
  text.resize(text.size() - 2);
  return text;
}

// Counts pixels of the band that are not white.
int InkIn(const gdi::Surface& s, int top, int bottom) {
  int ink = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < s.Width(); ++x) ink += s.GetPixel(x, y) != RGB(255, 255, 255);
  return ink;
}

}  // namespace

TEST_F(FixedMetrics, PrintingContinuesWhereTheFirstRectangleStopped) {
  TextDocument doc;
  doc.SetText(TenLines());  // lines start at 0, 7, 14, ... (6 characters and a break each)
  gdi::Surface page(200, 200);
  HDC hdc = gdi::CreateSurfaceDC(&page, POINT{0, 0}, RECT{0, 0, 200, 200});
  ASSERT_NE(hdc, nullptr);

  PrintRange first;
  first.hdc = hdc;
  first.rc = RECT{0, 0, 2880, 720};  // 192 x 48 pixels: four lines
  first.chrg = CHARRANGE{0, -1};
  LONG next = DocumentPrinter::Format(doc, first, true);
  EXPECT_EQ(next, 28);
  EXPECT_EQ(first.rc.bottom, 720);

  PrintRange second = first;
  second.rc = RECT{0, 1440, 2880, 2160};  // the second rectangle, 96 pixels down
  second.chrg = CHARRANGE{next, -1};
  next = DocumentPrinter::Format(doc, second, true);
  EXPECT_EQ(next, 56);

  PrintRange rest = second;
  rest.rc = RECT{0, 2160, 2880, 2880};
  rest.chrg = CHARRANGE{next, -1};
  EXPECT_EQ(DocumentPrinter::Format(doc, rest, false), doc.GetTextLength());
  EXPECT_EQ(rest.rc.bottom, 2160 + 2 * 12 * 15);  // the two lines left

  // The first rectangle and the second got text; the gap between them stayed blank.
  EXPECT_GT(InkIn(page, 0, 48), 0);
  EXPECT_EQ(InkIn(page, 48, 96), 0);
  EXPECT_GT(InkIn(page, 96, 144), 0);
  EXPECT_EQ(InkIn(page, 144, 200), 0);  // measured only
  gdi::ReleaseSurfaceDC(hdc);
}

TEST_F(FixedMetrics, PrintingARangeStopsAtItsEndAndALineTallerThanThePageStillGoesOut) {
  TextDocument doc;
  doc.SetText(TenLines());
  gdi::Surface page(100, 100);
  HDC hdc = gdi::CreateSurfaceDC(&page, POINT{0, 0}, RECT{0, 0, 100, 100});
  PrintRange r;
  r.hdc = hdc;
  r.rc = RECT{0, 0, 1440, 1440};
  r.chrg = CHARRANGE{7, 20};
  EXPECT_EQ(DocumentPrinter::Format(doc, r, false), 20);
  r.rc = RECT{0, 0, 1440, 60};  // 4 pixels: less than a line
  r.chrg = CHARRANGE{0, -1};
  EXPECT_EQ(DocumentPrinter::Format(doc, r, false), 7);
  gdi::ReleaseSurfaceDC(hdc);
}

TEST_F(FixedMetrics, PaintsFormatsAndSelectionIntoAnyDc) {
  TextDocument doc;
  doc.SetText("WWWW WWWW");
  CHARFORMAT2 cf;
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_COLOR | CFM_BACKCOLOR | CFM_SIZE;
  cf.crTextColor = RGB(255, 0, 0);
  cf.crBackColor = RGB(255, 255, 0);
  cf.yHeight = 360;  // 24 pixels
  doc.SetSel(0, 4);
  doc.SetCharFormat(SCF_SELECTION, &cf);

  richedit::FixedFontMetrics metrics;
  richedit::TextLayout layout(metrics);
  layout.SetWidth(400);
  layout.Build(doc);
  gdi::Surface s(200, 40);
  HDC hdc = gdi::CreateSurfaceDC(&s, POINT{0, 0}, RECT{0, 0, 200, 40});
  richedit::PaintOptions o;
  o.rect = RECT{0, 0, 200, 40};
  o.background = RGB(235, 235, 235);
  o.selection = CHARRANGE{5, 7};
  layout.Paint(hdc, doc, o);
  gdi::ReleaseSurfaceDC(hdc);

  EXPECT_EQ(s.GetPixel(1, 1), RGB(255, 255, 0));       // back colour of the first run
  EXPECT_EQ(s.GetPixel(199, 39), RGB(235, 235, 235));  // the control's background
  // Red ink lies in the first run, the selection's highlight behind the selected characters.
  int red = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 48; ++x) {
      COLORREF c = s.GetPixel(x, y);
      red += GetRValue(c) > 200 && GetGValue(c) < 100 && GetBValue(c) < 100;
    }
  EXPECT_GT(red, 0);
  POINT sel = layout.PosFromChar(5);
  EXPECT_EQ(s.GetPixel(sel.x + 1, 23), GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_TRUE(s.WritePng("richedit_paint.png"));
}

TEST(GdiFontMetrics, MeasuresWithTheDrawingLayersFonts) {
  richedit::GdiFontMetrics metrics;
  CHARFORMAT2 cf = richedit::FormatTable::InitialChar();
  cf.yHeight = 240;  // 16 pixels at 96 dpi
  int ascent = 0, descent = 0;
  metrics.Vertical(cf, 96, ascent, descent);
  EXPECT_GT(ascent, descent);
  EXPECT_GE(ascent + descent, 14);
  EXPECT_LE(ascent + descent, 24);
  int narrow = metrics.Width(cf, 96, 'i');
  int wide = metrics.Width(cf, 96, 'W');
  int ideograph = metrics.Width(cf, 96, 0xD6D0);
  EXPECT_GT(narrow, 0);
  EXPECT_GE(wide, narrow);
  EXPECT_GE(ideograph, 12);
  // At printer resolution everything scales with the dots per inch.
  EXPECT_GT(metrics.Width(cf, 600, 0xD6D0), ideograph * 5);
}

TEST(PictureObject, PicturesTravelThroughRtf) {
  richedit::EnablePictureStreaming();
  // Red, then blue.
  HBITMAP bitmap =
      MakeTestBitmap(3, 2, {0x00FF0000, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF, 0x000000FF});
  ASSERT_NE(bitmap, nullptr);

  TextDocument doc;
  doc.SetText("ab");
  doc.SetSel(1, 1);
  ASSERT_NE(doc.InsertObject(std::make_shared<richedit::PictureObject>(bitmap)), 0u);
  std::string rtf = richedit::DocumentStream::Save(doc, SF_RTF);
  EXPECT_NE(rtf.find("\\pict\\dibitmap0\\picw3\\pich2"), std::string::npos);

  TextDocument back;
  ASSERT_EQ(richedit::DocumentStream::Load(back, SF_RTF, rtf), 3);
  ASSERT_NE(back.At(1).obj, 0u);
  const richedit::EmbeddedObject* picture = back.Object(back.At(1).obj);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Extent().cx, 3);
  EXPECT_EQ(picture->Extent().cy, 2);
  gdi::Surface s(3, 2);
  HDC hdc = gdi::CreateSurfaceDC(&s, POINT{0, 0}, RECT{0, 0, 3, 2});
  picture->Draw(hdc, RECT{0, 0, 3, 2});
  gdi::ReleaseSurfaceDC(hdc);
  EXPECT_EQ(s.GetPixel(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(s.GetPixel(2, 1), RGB(0, 0, 255));

  // Damaged picture data gives no object and no crash; the text around it stays.
  std::string cut = rtf;
  size_t at = cut.find("\\pich2");
  cut.erase(at + 40, 60);
  TextDocument damaged;
  EXPECT_GE(richedit::DocumentStream::Load(damaged, SF_RTF, cut), 0);
  EXPECT_EQ(damaged.GetText(), "ab");
}
