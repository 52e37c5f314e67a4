// CPdfDC: real PDFs written through libharu, read back with poppler (pdftotext, pdftoppm,
// pdffonts, pdfinfo), and the error log lines.
#include <pdf/PdfDC.h>

#include <base/AppProfile.h>
#include <base/CodePage.h>
#include <base/Environment.h>
#include <base/Registry.h>
#include <stratum/CxImage.h>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <testing/Files.h>
#include <testing/PdfText.h>
#include <testing/SmallDisk.h>
#include <testing/TempFolder.h>

namespace {

const char kFontsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";

std::string FontName(HPDF_Page page) {
  HPDF_Font f = HPDF_Page_GetCurrentFont(page);
  return f ? HPDF_Font_GetFontName(f) : "";
}

std::string FontsFolder() {
  char folder[MAX_PATH] = {};
  SHGetSpecialFolderPath(nullptr, folder, CSIDL_FONTS, FALSE);
  return folder;
}

class PdfDCTest : public ::testing::Test {
 protected:
  std::string Path(const char* name) const { return m_folder + "/" + name; }
  // The PDF's text as GBK, the form the report's texts have.
  static CString PdfText(const std::string& pdf) { return suitetest::PdfText(pdf); }
  // The first page rendered at 72 dpi, one pixel per point.
  bool Render(const std::string& pdf, CxImage& page) const {
    return page.Load(suitetest::RenderFirstPage(pdf, m_folder).c_str());
  }
  suitetest::TempFolder m_temp{"pdfdc-test"};
  std::string m_folder = m_temp.path();
};

TEST_F(PdfDCTest, WithoutAPageEveryDrawingOperationRefuses) {
  CPdfDC pdf;
  ASSERT_NE(pdf.m_hDoc, nullptr);
  ASSERT_NE(pdf.m_hDefaultFont, nullptr);
  EXPECT_EQ(pdf.FlipY(100), 100);
  EXPECT_EQ(pdf.ToPdfRect(1, 2, 3, 4), CRect(1, 2, 3, 4));
  EXPECT_EQ(pdf.DrawRect(CRect(0, 0, 10, 10), RGB(1, 2, 3), RGB(4, 5, 6), 1), 0);
  EXPECT_EQ(pdf.DrawEllipse(CRect(0, 0, 10, 10), RGB(1, 2, 3), (COLORREF)-1, 1), 0);
  EXPECT_EQ(pdf.MoveTo(1, 1), 0);
  EXPECT_EQ(pdf.LineTo(2, 2), 0);
  EXPECT_EQ(pdf.SetFillColor(RGB(1, 2, 3)), (COLORREF)-1);
  EXPECT_EQ(pdf.SetStrokeColor(RGB(1, 2, 3)), (COLORREF)-1);
  EXPECT_EQ(pdf.SetTextRenderingMode(0), -1);
  EXPECT_EQ(pdf.SetLineWidth(1.0f), -1.0f);
  EXPECT_EQ(pdf.SelectFont("宋体", 10), 0);
  EXPECT_EQ(pdf.TextRect(CRect(0, 0, 10, 10), "x", 1), 0);
  EXPECT_EQ(pdf.BeginText(), 0);
  EXPECT_EQ(pdf.MoveTextPos(1, 1), 0);
  EXPECT_EQ(pdf.ShowText(""), 1);
  EXPECT_EQ(pdf.ShowText(nullptr), 1);
  CxImage picture;
  ASSERT_TRUE(picture.Create(4, 4));
  EXPECT_EQ(pdf.DrawImage(&picture, 0, 0, 4, 4, 1.0f), 0);
  EXPECT_EQ(pdf.m_strError, "");

  pdf.FreeDoc();
  EXPECT_EQ(pdf.AddPage(100, 100), 0);
  EXPECT_EQ(pdf.FindFont("宋体"), nullptr);
  EXPECT_EQ(pdf.SaveToFile(Path("none.pdf").c_str()), 0);
  EXPECT_EQ(pdf.NewDoc(), 1);
  EXPECT_EQ(pdf.AddPage(100, 100), 1);
}

TEST_F(PdfDCTest, PageCoordinatesTurnAtThePageHeight) {
  CPdfDC pdf;
  ASSERT_EQ(pdf.AddPage(200, 300), 1);
  EXPECT_EQ(HPDF_Page_GetWidth(pdf.m_hPage), 200.0f);
  EXPECT_EQ(pdf.FlipY(100), 200);
  EXPECT_EQ(pdf.FlipY(-5), 305);
  EXPECT_EQ(pdf.ToPdfRect(10, 20, 30, 40), CRect(10, 280, 30, 260));
  // A new page is drawn in "宋体" at 10.
  EXPECT_EQ(FontName(pdf.m_hPage), "SimSun");
  EXPECT_EQ(HPDF_Page_GetCurrentFontSize(pdf.m_hPage), 10.0f);
  EXPECT_EQ(pdf.SetFlipY(1), 0);
  EXPECT_EQ(pdf.SetFlipY(0), 1);
}

TEST_F(PdfDCTest, ColoursGoBothWaysAndMinusOneChangesNothing) {
  CPdfDC pdf;
  ASSERT_EQ(pdf.AddPage(100, 100), 1);
  HPDF_Page_SetRGBFill(pdf.m_hPage, 1.0f, 0.5f, 0.0f);
  EXPECT_EQ(pdf.SetFillColor((COLORREF)-1), (COLORREF)-1);
  EXPECT_EQ(pdf.SetFillColor(RGB(0, 0, 255)), RGB(255, 127, 0));
  const HPDF_RGBColor fill = HPDF_Page_GetRGBFill(pdf.m_hPage);
  EXPECT_FLOAT_EQ(fill.r, 0.0f);
  EXPECT_FLOAT_EQ(fill.b, 1.0f);
  HPDF_Page_SetRGBStroke(pdf.m_hPage, 0.0f, 1.0f, 0.2f);
  EXPECT_EQ(pdf.SetStrokeColor(RGB(51, 0, 0)), RGB(0, 255, 51));
  EXPECT_FLOAT_EQ(HPDF_Page_GetRGBStroke(pdf.m_hPage).r, 51.0f / 255.0f);
}

TEST_F(PdfDCTest, RenderingModeAndLineWidthRefuseOutOfRangeValues) {
  CPdfDC pdf;
  ASSERT_EQ(pdf.AddPage(100, 100), 1);
  EXPECT_EQ(pdf.SetTextRenderingMode(9), -1);
  EXPECT_EQ(pdf.SetTextRenderingMode(-1), -1);
  EXPECT_EQ(pdf.SetTextRenderingMode(2), 0);
  EXPECT_EQ(pdf.SetTextRenderingMode(0), 2);
  EXPECT_EQ(pdf.SetLineWidth(-1.0f), -1.0f);
  EXPECT_EQ(pdf.SetLineWidth(2.5f), 1.0f);
  // Both colours -1: nothing is drawn, the width is set and set back.
  EXPECT_EQ(pdf.DrawRect(0, 0, 10, 10, (COLORREF)-1, (COLORREF)-1, 7), 1);
  EXPECT_EQ(HPDF_Page_GetLineWidth(pdf.m_hPage), 2.5f);
  EXPECT_EQ(pdf.m_strError, "");
}

TEST_F(PdfDCTest, SelectFontTakesTheDefaultFaceAndTheSizesMagnitude) {
  CPdfDC pdf;
  ASSERT_EQ(pdf.AddPage(100, 100), 1);
  EXPECT_EQ(pdf.SelectFont("黑体", 14), 1);
  EXPECT_EQ(FontName(pdf.m_hPage), "SimHei");
  EXPECT_EQ(pdf.SelectFont("", 12), 1);
  EXPECT_EQ(FontName(pdf.m_hPage), "SimSun");
  EXPECT_EQ(pdf.SelectFont("黑体", -12), 1);
  EXPECT_EQ(HPDF_Page_GetCurrentFontSize(pdf.m_hPage), 12.0f);
  EXPECT_EQ(pdf.SelectFont("宋体", 0), 0);
  EXPECT_EQ(FontName(pdf.m_hPage), "SimHei");
  // Built-in faces are cached under the name as asked, in the order found.
  ASSERT_EQ(pdf.m_arrFonts.GetSize(), 2);
  EXPECT_EQ(pdf.m_arrFonts[0].strName, "宋体");
  EXPECT_EQ(pdf.m_arrFonts[1].strName, "黑体");
  EXPECT_EQ(std::string(HPDF_Font_GetEncodingName(pdf.m_arrFonts[1].hFont)), "GBK-EUC-H");
  EXPECT_EQ(pdf.m_strError, "");
}

// "Arial" is in the font list as "Arial (TrueType)"; its file is loaded from the fonts folder
// without an encoding, and the second lookup comes from the cache.
TEST_F(PdfDCTest, ListedFaceLoadsItsFileFromTheFontsFolder) {
  CString value, file;
  ASSERT_EQ(CPdfDC::GetFontFile("arial", value, file), 1);
  EXPECT_EQ(value, "Arial (TrueType)");
  ASSERT_TRUE(std::filesystem::exists(FontsFolder() + "/" + file.GetString()));

  CPdfDC pdf;
  ASSERT_EQ(pdf.AddPage(300, 100), 1);
  HPDF_Font arial = pdf.FindFont("Arial");
  ASSERT_NE(arial, nullptr);
  EXPECT_EQ(pdf.FindFont("Arial"), arial);
  EXPECT_EQ(pdf.FindFont("arial") == nullptr, false);  // another name, another lookup
  ASSERT_EQ(pdf.m_arrFonts.GetSize(), 3);              // 宋体 from AddPage, Arial, arial
  EXPECT_EQ(pdf.m_arrFonts[1].strName, "Arial");
  ASSERT_EQ(pdf.SelectFont("Arial", 20), 1);
  ASSERT_EQ(pdf.TextRect(CRect(10, 10, 290, 40), "Latin text", 1), 1);
  EXPECT_EQ(pdf.m_strError, "");
  ASSERT_EQ(pdf.SaveToFile(Path("arial.pdf").c_str()), 1);
  EXPECT_NE(PdfText(Path("arial.pdf")).Find("Latin text"), -1);
  const std::string fonts = suitetest::RunCommand("pdffonts " + Path("arial.pdf"));
  EXPECT_NE(fonts.find("DejaVuSans"), std::string::npos) << fonts;
  EXPECT_NE(fonts.find("WinAnsi"), std::string::npos) << fonts;
}

// A Chinese face of the list is a collection here; it gets the GBK encoding, and its text
// comes back out of the PDF.
TEST_F(PdfDCTest, ListedChineseFaceIsLoadedWithTheGbkEncoding) {
  CPdfDC pdf;
  ASSERT_EQ(pdf.AddPage(300, 100), 1);
  ASSERT_EQ(pdf.SelectFont("微软雅黑", 16), 1);
  EXPECT_EQ(FontName(pdf.m_hPage), "WenQuanYiMicroHei");
  ASSERT_EQ(pdf.TextRect(CRect(10, 10, 290, 40), "诊断报告", 1), 1);
  EXPECT_EQ(pdf.m_strError, "");
  EXPECT_EQ(pdf.m_strFontNotes, "");
  ASSERT_EQ(pdf.SaveToFile(Path("yahei.pdf").c_str()), 1);
  EXPECT_NE(PdfText(Path("yahei.pdf")).Find("诊断报告"), -1);
  const std::string fonts = suitetest::RunCommand("pdffonts " + Path("yahei.pdf"));
  EXPECT_NE(fonts.find("CID TrueType"), std::string::npos) << fonts;
}

// A face found only through its pinyin or a shortened form.
TEST_F(PdfDCTest, PinyinAndShortenedNamesFindListedFonts) {
  base::SetRegistryString(HKEY_LOCAL_MACHINE, kFontsKey, "FangZhengKai (TrueType)", "DejaVuSerif.ttf");
  struct Case {
    const char* face;
  } cases[] = {{"方正楷"}, {"方正楷_GBK"}, {"微软方正楷"}};
  for (const Case& c : cases) {
    CPdfDC pdf;
    ASSERT_EQ(pdf.AddPage(100, 100), 1);
    HPDF_Font font = pdf.FindFont(c.face);
    ASSERT_NE(font, nullptr) << c.face;
    EXPECT_EQ(std::string(HPDF_Font_GetFontName(font)).rfind("DejaVuSerif", 0), 0u) << c.face;
    // A Chinese face name means GBK text.
    EXPECT_EQ(std::string(HPDF_Font_GetEncodingName(font)), "GBK-EUC-H") << c.face;
    EXPECT_EQ(pdf.m_strError, "") << c.face;
  }
  base::SetRegistryString(HKEY_LOCAL_MACHINE, kFontsKey, "FangZhengKai (TrueType)", nullptr);
}

// Every name tried is logged, in the order tried, then the library's own names.
TEST_F(PdfDCTest, UnresolvedFaceLogsEveryNameTried) {
  struct Case {
    const char* face;
    const char* lines;
  } cases[] = {
      {"无此字体",
       "FindFont(无此字体) GetFontFile Error FontName:无此字体 \r\n"
       "FindFont(无此字体) GetFontFile Error FontName:WuCiZiTi \r\n"
       "FindFont(无此字体) HPDF_GetFont FontName:无此字体 Encoding:\r\n"
       "FindFont(无此字体) HPDF_GetFont FontName:无此字体 Encoding:GBK-EUC-H\r\n"},
      {"无此_X",
       "FindFont(无此_X) GetFontFile Error FontName:无此_X \r\n"
       "FindFont(无此_X) GetFontFile Error FontName:WuCi_X \r\n"
       "FindFont(无此_X) GetFontFile Error FontName:无此 \r\n"
       "FindFont(无此_X) GetFontFile Error FontName:WuCi \r\n"
       "FindFont(无此_X) HPDF_GetFont FontName:无此_X Encoding:\r\n"
       "FindFont(无此_X) HPDF_GetFont FontName:无此_X Encoding:GBK-EUC-H\r\n"},
      {"微软无此",
       "FindFont(微软无此) GetFontFile Error FontName:微软无此 \r\n"
       "FindFont(微软无此) GetFontFile Error FontName:WeiRuanWuCi \r\n"
       "FindFont(微软无此) GetFontFile Error FontName:无此 \r\n"
       "FindFont(微软无此) GetFontFile Error FontName:WuCi \r\n"
       "FindFont(微软无此) HPDF_GetFont FontName:微软无此 Encoding:\r\n"
       "FindFont(微软无此) HPDF_GetFont FontName:微软无此 Encoding:GBK-EUC-H\r\n"},
      {"NoSuchFace",
       "FindFont(NoSuchFace) GetFontFile Error FontName:NoSuchFace \r\n"
       "FindFont(NoSuchFace) GetFontFile Error FontName:NoSuchFace \r\n"
       "FindFont(NoSuchFace) HPDF_GetFont FontName:NoSuchFace Encoding:\r\n"
       "FindFont(NoSuchFace) HPDF_GetFont FontName:NoSuchFace Encoding:GBK-EUC-H\r\n"},
  };
  for (const Case& c : cases) {
    CPdfDC pdf;
    EXPECT_EQ(pdf.FindFont(c.face), nullptr) << c.face;
    EXPECT_EQ(pdf.m_strError, c.lines) << c.face;
    EXPECT_EQ(pdf.m_arrFonts.GetSize(), 0) << c.face;
  }
  // The library's own names are found without the list.
  CPdfDC pdf;
  EXPECT_NE(pdf.FindFont("Courier-Bold"), nullptr);
}

// A listed file that is neither .ttf nor .ttc gets ".ttf", and a file named "宋体" is the
// collection SIMSUN.TTC; when the load fails the library's names are tried with the listed name.
TEST_F(PdfDCTest, ListedFileThatDoesNotLoadFallsThroughToLibraryNames) {
  const std::string folder = FontsFolder();
  struct Case {
    const char* face;
    const char* data;
    std::string lines;
  } cases[] = {
      {"Zzbitmap", "zzbitmap.fon",
       "FindFont(Zzbitmap) HPDF_LoadTTFontFromFile FontName:zzbitmap.fon.ttf Path:" + folder +
           "\\zzbitmap.fon.ttf\r\n"
           "FindFont(Zzbitmap) HPDF_GetFont FontName:zzbitmap.fon Encoding:\r\n"
           "FindFont(Zzbitmap) HPDF_GetFont FontName:zzbitmap.fon Encoding:GBK-EUC-H\r\n"},
      {"Zzsong", "宋体",
       "FindFont(Zzsong) HPDF_LoadTTFontFromFile2 FontName:SIMSUN.TTC Path:" + folder +
           "\\SIMSUN.TTC Index:0\r\n"
           "FindFont(Zzsong) HPDF_GetFont FontName:宋体 Encoding:\r\n"
           "FindFont(Zzsong) HPDF_GetFont FontName:宋体 Encoding:GBK-EUC-H\r\n"},
  };
  for (const Case& c : cases) {
    const std::string value = std::string(c.face) + " (Raster)";
    base::SetRegistryString(HKEY_LOCAL_MACHINE, kFontsKey, value.c_str(), c.data);
    CPdfDC pdf;
    EXPECT_EQ(pdf.FindFont(c.face), nullptr) << c.face;
    EXPECT_EQ(pdf.m_strError, CString(c.lines.c_str())) << c.face;
    base::SetRegistryString(HKEY_LOCAL_MACHINE, kFontsKey, value.c_str(), nullptr);
  }
}

// A face that falls back to "宋体" still writes its text; the lookup is kept as a note, not as a
// failure, and is not repeated.
TEST_F(PdfDCTest, FallbackToSongTiIsANoteNotAFailure) {
  CPdfDC pdf;
  ASSERT_EQ(pdf.AddPage(300, 100), 1);
  ASSERT_EQ(pdf.SelectFont("无此字体", 12), 1);
  EXPECT_EQ(FontName(pdf.m_hPage), "SimSun");
  EXPECT_EQ(pdf.m_strError, "");
  EXPECT_NE(pdf.m_strFontNotes.Find("FindFont(无此字体) GetFontFile Error FontName:WuCiZiTi \r\n"), -1);
  EXPECT_NE(pdf.m_strFontNotes.Find("FindFont==NULL FontName:无此字体\r\n"), -1);
  const int noteLength = pdf.m_strFontNotes.GetLength();
  ASSERT_EQ(pdf.SelectFont("无此字体", 14), 1);
  EXPECT_EQ(pdf.m_strFontNotes.GetLength(), noteLength);
  ASSERT_EQ(pdf.TextRect(CRect(10, 10, 290, 40), "替代字体", 1), 1);
  ASSERT_EQ(pdf.SaveToFile(Path("fallback.pdf").c_str()), 1);
  EXPECT_NE(PdfText(Path("fallback.pdf")).Find("替代字体"), -1);
  EXPECT_EQ(pdf.m_strError, "");
  // Asked directly, the face is still not found, and that is a failure of the caller's.
  EXPECT_EQ(pdf.FindFont("无此字体"), nullptr);
  EXPECT_NE(pdf.m_strError.Find("FindFont(无此字体) HPDF_GetFont FontName:无此字体 Encoding:GBK-EUC-H\r\n"),
            -1);
}

// Failing library calls are logged with the caller's arguments, and the document stays usable.
TEST_F(PdfDCTest, FailedCallsAreLoggedAndTheDocumentGoesOn) {
  CPdfDC pdf;
  ASSERT_EQ(pdf.AddPage(200, 100), 1);
  pdf.SetFlipY(1);
  ASSERT_EQ(pdf.BeginText(), 1);
  // Paths are not allowed inside a text object.
  EXPECT_EQ(pdf.BeginText(), 0);
  EXPECT_EQ(pdf.DrawRect(1, 2, 3, 4, RGB(0, 0, 0), (COLORREF)-1, 1), 1);
  EXPECT_EQ(pdf.DrawEllipse(CRect(5, 6, 7, 8), (COLORREF)-1, RGB(0, 0, 0), 1), 1);
  EXPECT_EQ(pdf.MoveTo(5, 10), 0);
  EXPECT_EQ(pdf.EndText(), 1);
  EXPECT_EQ(pdf.ShowText("abc"), 0);  // outside a text object
  const CString log = pdf.m_strError;
  EXPECT_NE(log.Find("HPDF_Page_BeginText Code:"), -1) << log.GetString();
  EXPECT_NE(log.Find(" Rect(1,2,3,4)\r\n"), -1) << log.GetString();
  EXPECT_EQ(log.Find("HPDF_Page_BeginText Code:"), 0) << log.GetString();
  EXPECT_NE(log.Find("HPDF_Page_RectangleLine Code:"), -1) << log.GetString();
  EXPECT_NE(log.Find("HPDF_Page_EllipseBG Code:"), -1) << log.GetString();
  EXPECT_NE(log.Find(" Rect(5,6,7,8)\r\n"), -1) << log.GetString();
  EXPECT_NE(log.Find(" x:5 y:90\r\n"), -1) << log.GetString();  // y as turned
  EXPECT_NE(log.Find("HPDF_Page_ShowText Code:"), -1) << log.GetString();
  EXPECT_NE(log.Find(" str=abc\r\n"), -1) << log.GetString();
  // A code is four hexadecimal digits.
  const int at = log.Find("HPDF_Page_ShowText Code:") + (int)strlen("HPDF_Page_ShowText Code:");
  EXPECT_EQ(log.Mid(at, 4).SpanIncluding("0123456789ABCDEF").GetLength(), 4);
  // Later calls still work.
  EXPECT_EQ(pdf.MoveTo(0, 0), 1);
  EXPECT_EQ(pdf.LineTo(10, 10), 1);
  EXPECT_EQ(pdf.SaveToFile(Path("after-failures.pdf").c_str()), 1);
}

// Shapes, text and a picture land where the top-down coordinates say.
TEST_F(PdfDCTest, DrawingLandsWhereThePageCoordinatesSay) {
  CPdfDC pdf;
  ASSERT_EQ(pdf.AddPage(300, 200), 1);
  EXPECT_EQ(pdf.DrawRect(CRect(10, 10, 60, 40), (COLORREF)-1, RGB(255, 0, 0), 1), 1);
  EXPECT_EQ(pdf.DrawEllipse(CRect(100, 10, 160, 50), RGB(0, 0, 0), RGB(0, 255, 0), 1), 1);
  // Under the picture's near-white half: the red shows through it.
  EXPECT_EQ(pdf.DrawRect(CRect(20, 60, 300, 160), (COLORREF)-1, RGB(255, 0, 0), 1), 1);
  // 100 x 50 pixels, left half blue, right half near-white, drawn at scale 2: 200 x 100 points
  // from the rectangle's lower-left corner, whatever its right and top say.
  CxImage picture;
  ASSERT_TRUE(picture.Create(100, 50));
  for (DWORD y = 0; y < 50; ++y) {
    BYTE* row = picture.GetBits(y);
    for (DWORD x = 0; x < 100; ++x) {
      const bool blue = x < 50;
      row[x * 3] = blue ? 255 : 252;
      row[x * 3 + 1] = blue ? 0 : 252;
      row[x * 3 + 2] = blue ? 0 : 252;
    }
  }
  EXPECT_EQ(pdf.DrawImage(&picture, 20, 159, 21, 160, 2.0f), 1);
  pdf.SetFlipY(1);
  EXPECT_EQ(pdf.MoveTo(0, 190), 1);
  EXPECT_EQ(pdf.LineTo(300, 190), 1);
  EXPECT_EQ(pdf.SelectFont("宋体", 12), 1);
  EXPECT_EQ(pdf.TextRect(CRect(170, 10, 290, 40), "检查所见 CT", 3), 1);
  EXPECT_EQ(pdf.BeginText(), 1);
  EXPECT_EQ(pdf.MoveTextPos(170, 180), 1);
  EXPECT_EQ(pdf.ShowText("印象"), 1);
  EXPECT_EQ(pdf.EndText(), 1);
  EXPECT_EQ(pdf.m_strError, "");
  ASSERT_EQ(pdf.SaveToFile(Path("drawing.pdf").c_str()), 1);

  const CString text = PdfText(Path("drawing.pdf"));
  EXPECT_NE(text.Find("检查所见"), -1) << text.GetString();
  EXPECT_NE(text.Find("印象"), -1) << text.GetString();
  CxImage page;
  ASSERT_TRUE(Render(Path("drawing.pdf"), page));
  ASSERT_EQ(page.GetWidth(), 300u);
  ASSERT_EQ(page.GetHeight(), 200u);
  EXPECT_EQ(page.GetPixelColor(35, 25), RGB(255, 0, 0));       // the filled rectangle
  EXPECT_EQ(page.GetPixelColor(130, 30), RGB(0, 255, 0));      // inside the ellipse
  EXPECT_EQ(page.GetPixelColor(102, 12), RGB(255, 255, 255));  // a corner outside it
  EXPECT_EQ(page.GetPixelColor(60, 100), RGB(0, 0, 255));      // picture, blue half
  EXPECT_EQ(page.GetPixelColor(200, 100), RGB(255, 0, 0));     // near-white half: transparent
  EXPECT_EQ(page.GetPixelColor(250, 100), RGB(255, 0, 0));     // the red beyond the picture
  EXPECT_EQ(page.GetPixelColor(60, 55), RGB(255, 255, 255));   // above the picture
  EXPECT_EQ(page.GetPixelColor(10, 190), RGB(0, 0, 0));        // the line, top-down
}

// ASCII in a Chinese face goes out in the face's Latin font, so that it reads back as ASCII and
// takes that font's widths; text rectangles align the mixed lines by the widths of both fonts.
TEST_F(PdfDCTest, AsciiInAChineseFaceReadsBackAsAscii) {
  CPdfDC pdf;
  ASSERT_EQ(pdf.AddPage(400, 200), 1);
  ASSERT_EQ(pdf.SelectFont("宋体", 12), 1);
  ASSERT_EQ(pdf.BeginText(), 1);
  EXPECT_EQ(pdf.MoveTextPos(10, 30), 1);
  EXPECT_EQ(pdf.ShowText("CT 8mm磨玻璃"), 1);
  EXPECT_EQ(pdf.TextOut(10, 50, "MR 3mm结节"), 1);
  ASSERT_EQ(pdf.EndText(), 1);
  EXPECT_EQ(FontName(pdf.m_hPage), "SimSun");  // set back after the Latin runs
  const struct { int nAlign, top; } rects[] = {{1, 70}, {2, 100}, {3, 130}};
  for (const auto& r : rects)
    EXPECT_EQ(pdf.TextRect(CRect(10, r.top, 390, r.top + 20), "左 CT 8mm", r.nAlign), 1);
  // Too long for one line: the words wrap whole.
  EXPECT_EQ(pdf.TextRect(CRect(10, 160, 90, 200), "结节 8mm CT 随访", 1), 1);
  EXPECT_EQ(pdf.m_strError, "");
  ASSERT_EQ(pdf.SaveToFile(Path("ascii.pdf").c_str()), 1);

  const CString text = PdfText(Path("ascii.pdf"));
  EXPECT_NE(text.Find("CT 8mm磨玻璃"), -1) << text.GetString();
  EXPECT_NE(text.Find("MR 3mm结节"), -1) << text.GetString();
  const std::string fonts = suitetest::RunCommand("pdffonts " + Path("ascii.pdf"));
  EXPECT_NE(fonts.find("WinAnsi"), std::string::npos) << fonts;
  const std::vector<suitetest::PdfWord> words = suitetest::PdfWords(Path("ascii.pdf"));
  // The words whose middle lies within 12 points under top.
  auto lineOf = [&words](double top) {
    std::vector<suitetest::PdfWord> line;
    for (const auto& w : words)
      if ((w.top + w.bottom) / 2 >= top && (w.top + w.bottom) / 2 < top + 12) line.push_back(w);
    return line;
  };
  for (const auto& r : rects) {
    SCOPED_TRACE(r.nAlign);
    const auto line = lineOf(r.top);
    ASSERT_EQ(line.size(), 3u);
    EXPECT_EQ(line[0].text, "左");
    EXPECT_EQ(line[2].text, "8mm");
    const double left = line.front().left, right = line.back().right;
    if (r.nAlign == 1) {
      EXPECT_NEAR(left, 10, 0.5);
    }
    if (r.nAlign == 2) {
      EXPECT_NEAR(right, 390, 0.5);
    }
    if (r.nAlign == 3) {
      EXPECT_NEAR((left + right) / 2, 200, 0.5);
    }
  }
  const auto wrapped = lineOf(160), second = lineOf(172);
  ASSERT_EQ(wrapped.size(), 3u);
  EXPECT_EQ(wrapped.back().text, "CT");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second.front().text, "随访");
  EXPECT_NEAR(second.front().left, 10, 0.5);
}

// Opens of one file, seen by the kernel (inotify) from the watch on.
class FileOpens {
 public:
  explicit FileOpens(const std::string& path) : m_fd(inotify_init1(IN_NONBLOCK)) {
    if (m_fd >= 0) inotify_add_watch(m_fd, path.c_str(), IN_OPEN);
  }
  ~FileOpens() {
    if (m_fd >= 0) close(m_fd);
  }
  bool Watching() const { return m_fd >= 0; }
  int Take() {  // the opens since the last call (events not read yet fold into one)
    int opens = 0;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t n; (n = read(m_fd, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + n; p += sizeof(inotify_event) + ((inotify_event*)p)->len)
        if (((inotify_event*)p)->mask & IN_OPEN) ++opens;
    return opens;
  }

 private:
  int m_fd;
};

// A font file is parsed once in the process, not for every document: one document after another
// takes the parsed font, each PDF still carries the font and its text; a document made while
// another holds it reads the file itself; a changed file is read again.
TEST_F(PdfDCTest, AFontFileIsReadOnceForTheDocumentsOfTheProcess) {
  const std::string fonts = m_folder + "/fonts";
  std::filesystem::create_directories(fonts);
  const std::string file = fonts + "/zzshared.ttf";
  const std::string system = FontsFolder();
  std::filesystem::copy_file(system + "/DejaVuSans.ttf", file);
  const char* const oldFonts = getenv("SUITE_FONTS_DIR");
  const std::string keep = oldFonts ? oldFonts : "";
  setenv("SUITE_FONTS_DIR", fonts.c_str(), 1);
  base::SetRegistryString(HKEY_LOCAL_MACHINE, kFontsKey, "Zzshared (TrueType)", "zzshared.ttf");
  FileOpens opens(file);
  ASSERT_TRUE(opens.Watching());

  // Writes a PDF in the face; its text and fonts as poppler reads them.
  auto write = [&](CPdfDC& pdf, const char* name, const char* text) {
    EXPECT_EQ(pdf.AddPage(300, 100), 1);
    EXPECT_EQ(pdf.SelectFont("Zzshared", 14), 1);
    EXPECT_EQ(pdf.TextRect(CRect(10, 10, 290, 40), text, 1), 1);
    EXPECT_EQ(pdf.SaveToFile(Path(name).c_str()), 1);
    EXPECT_EQ(pdf.m_strError, "") << name;
    EXPECT_EQ(pdf.m_strFontNotes, "") << name;
  };
  auto fontsOf = [&](const char* name) { return suitetest::RunCommand("pdffonts " + Path(name)); };
  // Read after each document: the kernel folds opens not read yet into one.
  int read = 0;
  for (const char* name : {"first.pdf", "second.pdf", "third.pdf"}) {
    CPdfDC pdf;
    write(pdf, name, name);
    read += opens.Take();
  }
  EXPECT_EQ(read, 1);  // the first document read it
  for (const char* name : {"first.pdf", "second.pdf", "third.pdf"}) {
    EXPECT_NE(PdfText(Path(name)).Find(name), -1) << name;
    EXPECT_NE(fontsOf(name).find("DejaVuSans"), std::string::npos) << fontsOf(name);
  }
  {
    CPdfDC holder, other;
    write(holder, "holder.pdf", "held");
    EXPECT_EQ(opens.Take(), 0);
    write(other, "other.pdf", "alongside");
    EXPECT_EQ(opens.Take(), 1);  // the one made alongside read it itself
  }
  EXPECT_NE(PdfText(Path("holder.pdf")).Find("held"), -1);
  EXPECT_NE(PdfText(Path("other.pdf")).Find("alongside"), -1);
  EXPECT_NE(fontsOf("other.pdf").find("DejaVuSans"), std::string::npos);

  std::filesystem::copy_file(system + "/DejaVuSerif.ttf", file + ".new");
  std::filesystem::rename(file + ".new", file);
  opens.Take();
  FileOpens changed(file);
  {
    CPdfDC pdf;
    write(pdf, "changed.pdf", "changed");
  }
  EXPECT_EQ(changed.Take(), 1);
  EXPECT_NE(fontsOf("changed.pdf").find("DejaVuSerif"), std::string::npos) << fontsOf("changed.pdf");

  base::SetRegistryString(HKEY_LOCAL_MACHINE, kFontsKey, "Zzshared (TrueType)", nullptr);
  if (oldFonts)
    setenv("SUITE_FONTS_DIR", keep.c_str(), 1);
  else
    unsetenv("SUITE_FONTS_DIR");
}

// A PDF that does not fit on the disk: the save fails with the reason in the log, and the file
// written before is still there whole, with no temporary file beside it.
TEST_F(PdfDCTest, APdfThatDoesNotFitLeavesTheOldFileWhole) {
  SUITE_RUN_WITH_PRIVATE_MOUNTS();
  suitetest::SmallDisk disk(m_folder + "/disk", 64 * 1024);
  ASSERT_TRUE(disk.Mounted()) << disk.Reason();
  const std::string path = m_folder + "/disk/report.pdf";
  {
    CPdfDC small;
    ASSERT_EQ(small.AddPage(100, 100), 1);
    ASSERT_EQ(small.SaveToFile(path.c_str()), 1);
  }
  const std::string before = suitetest::ReadFile(path);
  // Noise does not compress: about 190 KB of picture.
  CxImage noise;
  ASSERT_TRUE(noise.Create(256, 256, 24));
  unsigned seed = 7;
  for (DWORD y = 0; y < 256; ++y)
    for (DWORD i = 0; i < 256 * 3; ++i) {
      seed = seed * 1103515245u + 12345u;
      noise.GetBits(y)[i] = (BYTE)(seed >> 24);
    }
  CPdfDC big;
  ASSERT_EQ(big.AddPage(300, 300), 1);
  ASSERT_EQ(big.DrawImage(&noise, 0, 0, 256, 256, 1.0f), 1);
  EXPECT_EQ(big.SaveToFile(path.c_str()), 0);
  EXPECT_EQ(big.m_strError.Find("HPDF_SaveToFile Code:"), 0) << big.m_strError.GetString();
  EXPECT_NE(big.m_strError.Find("No space"), -1) << big.m_strError.GetString();
  EXPECT_TRUE(suitetest::ReadFile(path) == before);
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(m_folder + "/disk"))
    files += entry.is_regular_file();
  EXPECT_EQ(files, 1);
}

TEST_F(PdfDCTest, PictureThatCannotBeConvertedIsRefused) {
  CPdfDC pdf;
  ASSERT_EQ(pdf.AddPage(100, 100), 1);
  CxImage empty;
  EXPECT_EQ(pdf.DrawImage(nullptr, 0, 0, 10, 10, 1.0f), 0);
  EXPECT_EQ(pdf.DrawImage(&empty, 0, 0, 10, 10, 1.0f), 0);
  CxImage tiny;
  ASSERT_TRUE(tiny.Create(2, 2));
  EXPECT_EQ(pdf.DrawImage(&tiny, 0, 0, 10, 10, 0.1f), 0);  // resampled to nothing
  EXPECT_EQ(pdf.m_strError, "");
}

class PdfPasswordTest : public PdfDCTest {
 protected:
  void SetUp() override {
    PdfDCTest::SetUp();
    setenv("SUITE_PROFILE_DIR", m_folder.c_str(), 1);
    m_profile = new base::AppProfile("PdfTest", "PdfTest");
    base::SetCurrentAppProfile(m_profile);
  }
  void TearDown() override {
    base::SetCurrentAppProfile(nullptr);
    delete m_profile;
    unsetenv("SUITE_PROFILE_DIR");
    PdfDCTest::TearDown();
  }
  // pdfinfo's "Encrypted:" line, without the label.
  std::string SaveAndTellEncryption(const char* name) {
    CPdfDC pdf;
    EXPECT_EQ(pdf.AddPage(100, 100), 1);
    EXPECT_EQ(pdf.SaveToFile(Path(name).c_str()), 1);
    const std::string info = suitetest::RunCommand("pdfinfo " + Path(name));
    const size_t at = info.find("Encrypted:");
    if (at == std::string::npos) return info;
    const size_t start = info.find_first_not_of(' ', at + 10);
    return info.substr(start, info.find('\n', start) - start);
  }
  base::AppProfile* m_profile = nullptr;
};

TEST_F(PdfPasswordTest, OwnerPasswordIsASettingWithTheOldDefault) {
  EXPECT_EQ(CPdfDC::GetOwnerPassword(), "Qmbruz.7418");
  EXPECT_EQ(SaveAndTellEncryption("default.pdf").rfind("yes (print:yes copy:yes change:no addNotes:no", 0),
            0u);

  m_profile->WriteProfileString("PDF", "OwnerPassword", "another");
  EXPECT_EQ(CPdfDC::GetOwnerPassword(), "another");
  EXPECT_EQ(SaveAndTellEncryption("another.pdf").rfind("yes", 0), 0u);

  // An empty setting writes the document without protection.
  m_profile->WriteProfileString("PDF", "OwnerPassword", "");
  EXPECT_EQ(SaveAndTellEncryption("open.pdf"), "no");
}

// A report without pages still makes a file.
TEST_F(PdfDCTest, DocumentWithoutPagesIsWritten) {
  CPdfDC pdf;
  EXPECT_EQ(pdf.SaveToFile(Path("empty.pdf").c_str()), 1);
  FILE* f = fopen(Path("empty.pdf").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char head[6] = {};
  EXPECT_EQ(fread(head, 1, 5, f), 5u);
  fclose(f);
  EXPECT_STREQ(head, "%PDF-");
}

TEST_F(PdfDCTest, SaveTakesWindowsPathsAndLogsAWriteFailure) {
  CPdfDC pdf;
  ASSERT_EQ(pdf.AddPage(100, 100), 1);
  const CString windowsPath = CString(m_folder.c_str()) + "\\report.pdf";
  ASSERT_EQ(pdf.SaveToFile(windowsPath), 1);
  EXPECT_TRUE(std::filesystem::exists(Path("report.pdf")));
  const CString missing = CString(m_folder.c_str()) + "\\no-folder\\report.pdf";
  EXPECT_EQ(pdf.SaveToFile(missing), 0);
  EXPECT_EQ(pdf.m_strError.Find("HPDF_SaveToFile Code:"), 0);
  EXPECT_NE(pdf.m_strError.Find(" Path:" + missing + "\r\n"), -1) << pdf.m_strError.GetString();
}

}  // namespace
