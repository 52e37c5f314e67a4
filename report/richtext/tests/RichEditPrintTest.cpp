// Printing the item: into memory DCs that record every character drawn, and onto PDF pages read
// back with poppler.
#include "RichItemTestSupport.h"

#include <base/CodePage.h>
#include <gdi/CBitmap.h>
#include <gdi/CFont.h>
#include <gdi/Printer.h>
#include <pdf/PdfDC.h>
#include <stratum/CxImage.h>
#include <ui/CPrintInfo.h>

#include <cstdio>
#include <filesystem>

#include <testing/PdfText.h>
#include <testing/TempFolder.h>

using namespace richtest;

namespace {

// One TextOut call: the position as it was passed, the height of the text in the device's font,
// and the font and colour set at that moment.
struct Drawn {
  int x, y, h;
  std::string text;
  LOGFONT lf;
  COLORREF color;
};

// A memory DC that records what is drawn, with the font and colour of the moment.
class RecordingDC : public CDC {
 public:
  // The bitmap is filled with white, so tests can tell by GetPixel where something was painted.
  RecordingDC() {
    CreateCompatibleDC(nullptr);
    bmp.CreateCompatibleBitmap(this, 400, 400);
    old = CDC::SelectObject(&bmp);
    FillSolidRect(0, 0, 400, 400, RGB(255, 255, 255));
  }
  // The old bitmap goes back in before the member bmp is destroyed, because GDI does not delete a
  // bitmap that is still selected into a DC.
  ~RecordingDC() override { CDC::SelectObject(old); }
  // Keeps the description of each font selected; a null font leaves the last one. The using
  // declaration below is needed because this override would otherwise hide the other overloads,
  // such as the one for bitmaps.
  CFont* SelectObject(CFont* font) override {
    if (font) font->GetLogFont(&current);
    return CDC::SelectObject(font);
  }
  using CDC::SelectObject;
  COLORREF SetTextColor(COLORREF c) override {
    color = c;
    return CDC::SetTextColor(c);
  }
  // Records the call and still draws it, so a test can check both the calls and the pixels.
  BOOL TextOut(int x, int y, LPCSTR text, int count) override {
    drawn.push_back(
        {x, y, static_cast<int>(GetTextExtent(text, count).cy), std::string(text, count), current, color});
    return CDC::TextOut(x, y, text, count);
  }
  std::string Text() const {
    std::string out;
    for (const Drawn& d : drawn) out += d.text;
    return out;
  }
  std::vector<Drawn> drawn;
  LOGFONT current{};
  COLORREF color = 0;
  CBitmap bmp;
  CBitmap* old = nullptr;
};

// Tests print either into a RecordingDC or through PdfOf, which saves a one-page PDF and returns
// its text. PdfOf also remembers the file in lastPdf, and Render turns that file into an image, so
// Render must come after the PdfOf call it is about.
class RichPrint : public RichItem {
 protected:
  void SetUp() override {
    RichItem::SetUp();
    setenv("SUITE_PROFILE_DIR", folder.c_str(), 1);
    profile = new base::AppProfile("LemSoft", "RichPrintTest");
    base::SetCurrentAppProfile(profile);
  }
  void TearDown() override {
    base::SetCurrentAppProfile(nullptr);
    delete profile;
    RichItem::TearDown();
  }
  void Style(long a, long b, const char* face, int points, COLORREF color = 0, DWORD effects = 0) {
    // Points become twips, 12 points being 240. Bold is always in the mask, so leaving out
    // CFE_BOLD switches it off. Format clears the structure, so a face name cut to fit still ends
    // in a zero.
    CHARFORMAT2 cf = Format(CFM_FACE | CFM_SIZE | CFM_COLOR | CFM_BOLD, effects, points * 20);
    strncpy(cf.szFaceName, face, sizeof cf.szFaceName - 1);
    cf.crTextColor = color;
    ApplyControl(a, b, cf);
  }
  // Ten lines "l0" to "l9" in a window showing about four.
  void TenLines() {
    // Replaces the fixture's item; TearDown deletes whichever one item points to.
    delete item;
    item = MakeItem(ES_MULTILINE, 9202, 300, 50);
    item->CWnd::SetWindowText("l0\r\nl1\r\nl2\r\nl3\r\nl4\r\nl5\r\nl6\r\nl7\r\nl8\r\nl9");
    Style(0, -1, "Arial", 9);
  }
  // Draws page by page into a new PDF and returns its text.
  std::string PdfOf(const std::function<void(CPdfDC&)>& draw, const char* name = "t.pdf") {
    CPdfDC pdf;
    pdf.AddPage(400, 400);
    draw(pdf);
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(pdf.SaveToFile(path.c_str()));
    lastPdf = path;
    return suitetest::PdfText(path).GetString();
  }
  bool Render(CxImage& page) { return page.Load(suitetest::RenderFirstPage(lastPdf, folder).c_str()); }
  // The text without blanks; the full-width forms the Chinese PDF fonts give Latin letters as
  // the letters themselves.
  static std::string Squash(std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      // In GB2312 the full-width form of an ASCII character is 0xA3 followed by its code plus
      // 0x80: A3 C1 becomes 0x41, "A".
      if (c == 0xA3 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0xA1) {
        out += static_cast<char>(static_cast<unsigned char>(s[++i]) - 0x80);
      } else if (c >= 0x80 && i + 1 < s.size()) {
        // Other two-byte characters are copied whole, so their second byte is never taken for the
        // start of a character.
        out += s.substr(i++, 2);
      } else if (c != '\n' && c != ' ' && c != '\f') {
        out += static_cast<char>(c);
      }
    }
    return out;
  }

  suitetest::TempFolder temp{"richprint"};
  std::string folder = temp.path(), lastPdf;
  base::AppProfile* profile = nullptr;
  CPrintInfo info;
};

TEST_F(RichPrint, AFittingTextPrintsWholeWhereTheWindowShowsIt) {
  item->CWnd::SetWindowText("ab中");
  Style(0, -1, "Arial", 10, RGB(0, 0, 200));
  RecordingDC dc;
  int pos = 0;
  item->PrintReport(&dc, &info, CRect(20, 30, 320, 130), 0, pos, FALSE);
  // pos counts bytes and 中 has two, so the end is 4 although only three characters are drawn.
  EXPECT_EQ(pos, 4);
  ASSERT_EQ(dc.drawn.size(), 3u);
  EXPECT_EQ(dc.Text(), "ab中");
  for (size_t i = 0; i < 3; ++i) {
    const CPoint p = item->GetCharPos(i == 2 ? 2 : static_cast<long>(i));
    // Window positions are moved by the rectangle's left edge, here 20.
    EXPECT_EQ(dc.drawn[i].x, 20 + p.x);
    EXPECT_EQ(dc.drawn[i].color, RGB(0, 0, 200));
  }
  // Null device or print information: nothing happens.
  pos = 0;
  item->PrintReport(nullptr, &info, CRect(), 0, pos, FALSE);
  item->PrintReport(&dc, nullptr, CRect(), 0, pos, FALSE);
  // pos must stay untouched, as a caller uses it to go on printing.
  EXPECT_EQ(pos, 0);

  RecordingDC doc;
  pos = 0;
  item->PrintDoc(&doc, CRect(10, 10, 300, 100), 2.0f, 3.0f, TRUE, pos, 1.0f);
  EXPECT_EQ(pos, 4);
  ASSERT_EQ(doc.drawn.size(), 3u);
  const CPoint p1 = item->GetCharPos(1);
  // PrintDoc scales the window position first and adds the rectangle's corner afterwards, so the
  // margin is not scaled. Here x is doubled and y tripled.
  EXPECT_EQ(doc.drawn[1].x, p1.x * 2 + 10);
  EXPECT_EQ(doc.drawn[1].y, p1.y * 3 + 10);
  // 10 points are 200 twips, and 200 x 0.7 is 140.
  EXPECT_EQ(doc.drawn[1].lf.lfHeight, 140) << "printer font: twips x 0.7";
}

TEST_F(RichPrint, ALongTextStopsAtTheWindowAndTheNextPageGoesOnShiftedUp) {
  TenLines();
  CRect client;
  item->GetClientRect(&client);
  // Without whole, a line is printed if its top is inside the window; with whole, its bottom must
  // be inside too.
  for (BOOL whole : {FALSE, TRUE}) {
    RecordingDC first;
    int pos = 0;
    item->PrintReport(&first, &info, CRect(0, 0, 300, 300), 0, pos, whole);
    ASSERT_GT(pos, 0);
    // 29 is the length of the whole text: ten lines of two characters and nine breaks.
    ASSERT_LT(pos, 29);
    EXPECT_EQ(pos % 3, 0) << "a line start";  // "lN" and a break of one byte
    const long lastLineShown = pos / 3 - 1;
    for (const Drawn& d : first.drawn) {
      EXPECT_LT(d.y, client.bottom);
      if (whole) {
        EXPECT_LE(d.y + d.h, client.bottom);
      }
    }
    EXPECT_EQ(first.Text().substr(first.Text().size() - 2), "l" + std::to_string(lastLineShown));

    RecordingDC next;
    const int kept = pos;
    item->PrintReport(&next, &info, CRect(0, 0, 300, 300), 0, pos, whole);
    // The last page leaves pos at the start it was given, so an unchanged pos after a continued
    // page means that the text is finished.
    EXPECT_EQ(pos, kept);
    ASSERT_FALSE(next.drawn.empty());
    EXPECT_EQ(next.drawn[0].text, "l");
    // The next page is moved up by one window height: with a client height of 50, a line at 52 in
    // the window is drawn at 2.
    EXPECT_EQ(next.drawn[0].y, item->GetCharPos(kept).y - client.Height());
    EXPECT_EQ(next.Text().substr(next.Text().size() - 2), "l9");
  }
  // PrintDoc pages the same way.
  RecordingDC doc;
  int pos = 0;
  item->PrintDoc(&doc, CRect(0, 0, 300, 300), 1.0f, 1.0f, FALSE, pos, 1.0f);
  EXPECT_GT(pos, 0);
  EXPECT_LT(pos, 29);
}

TEST_F(RichPrint, CharactersStandOnTheTallestOfTheirLineOnlyInPrintReport) {
  item->CWnd::SetWindowText("aB");
  Style(0, 1, "Arial", 9);
  Style(1, 2, "Arial", 18);
  RecordingDC dc;
  int pos = 0;
  item->PrintReport(&dc, &info, CRect(0, 0, 300, 100), 0, pos, FALSE);
  ASSERT_EQ(dc.drawn.size(), 2u);
  EXPECT_LT(dc.drawn[0].h, dc.drawn[1].h);
  // Equal bottoms, not equal tops: the small character is moved down until it stands level with
  // the tall one.
  EXPECT_EQ(dc.drawn[0].y + dc.drawn[0].h, dc.drawn[1].y + dc.drawn[1].h);

  RecordingDC doc;
  pos = 0;
  item->PrintDoc(&doc, CRect(0, 0, 300, 100), 1.0f, 1.0f, FALSE, pos, 1.0f);
  ASSERT_EQ(doc.drawn.size(), 2u);
  // PrintDoc makes no such move and uses the window's own y for each character.
  EXPECT_EQ(doc.drawn[0].y, item->GetCharPos(0).y);
  EXPECT_EQ(doc.drawn[1].y, item->GetCharPos(1).y);
}

// Every character of a text of one- and two-byte characters over several lines is drawn once,
// in order, where the window has it (byte positions: 中a文 / bc / d字 with one byte per break).
TEST_F(RichPrint, MixedDoubleByteLinesDrawEachCharacterWhereTheWindowHasIt) {
  delete item;
  item = MakeItem(ES_MULTILINE, 9202, 300, 200);
  item->CWnd::SetWindowText("中a文\r\nbc\r\nd字");
  Style(0, -1, "Arial", 9);
  // Control positions count every character and break as one, so 字 is 8 here, while its byte
  // position below is 10.
  Style(8, 9, "Arial", 18);  // 字, in control positions
  const std::vector<std::string> texts = {"中", "a", "文", "b", "c", "d", "字"};
  // The two-byte characters and the one-byte breaks give the gaps: 文 at 3 takes two bytes, the
  // break is at 5, and "b" follows at 6.
  const long bytes[] = {0, 2, 3, 6, 7, 9, 10};
  RecordingDC dc;
  int pos = 0;
  item->PrintReport(&dc, &info, CRect(20, 30, 320, 230), 0, pos, FALSE);
  EXPECT_EQ(pos, 12);
  ASSERT_EQ(dc.drawn.size(), texts.size());
  // A two-byte character must arrive in a single call; split in two it would be unreadable.
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(dc.drawn[i].text, texts[i]) << i;
    EXPECT_EQ(dc.drawn[i].x, 20 + item->GetCharPos(bytes[i]).x) << i;
  }
  // Entries 0, 3 and 5 are the first characters of the three lines.
  EXPECT_LT(dc.drawn[0].y, dc.drawn[3].y);
  EXPECT_LT(dc.drawn[3].y, dc.drawn[5].y);
  EXPECT_LT(dc.drawn[5].h, dc.drawn[6].h);
  EXPECT_EQ(dc.drawn[5].y + dc.drawn[5].h, dc.drawn[6].y + dc.drawn[6].h);  // d stands on 字's line

  RecordingDC doc;
  pos = 0;
  item->PrintDoc(&doc, CRect(20, 30, 320, 230), 1.0f, 1.0f, FALSE, pos, 1.0f);
  EXPECT_EQ(pos, 12);
  ASSERT_EQ(doc.drawn.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(doc.drawn[i].text, texts[i]) << i;
    EXPECT_EQ(doc.drawn[i].x, 20 + item->GetCharPos(bytes[i]).x) << i;
    EXPECT_EQ(doc.drawn[i].y, 30 + item->GetCharPos(bytes[i]).y) << i;
  }
}

TEST_F(RichPrint, ChangeCharsetMapsHighCharacterSetsToGb2312) {
  item->CWnd::SetWindowText("a");
  CHARFORMAT2 cf = Format(CFM_CHARSET, 0);
  cf.bCharSet = 161;
  ApplyControl(0, 1, cf);
  // With the setting at 1 the character set is replaced by GB2312; with 0 it goes to the printer
  // unchanged.
  const struct {
    int setting;
    BYTE want;
  } cases[] = {{1, GB2312_CHARSET}, {0, 161}};
  for (const auto& c : cases) {
    profile->WriteProfileInt("Print", "ChangeCharset", c.setting);
    RecordingDC dc;
    int pos = 0;
    item->PrintReport(&dc, &info, CRect(0, 0, 300, 100), 0, pos, FALSE);
    ASSERT_EQ(dc.drawn.size(), 1u);
    EXPECT_EQ(dc.drawn[0].lf.lfCharSet, c.want) << c.setting;
  }
  // A null value removes the entry, so the next print has to fall back on the default.
  profile->WriteProfileString("Print", "ChangeCharset", nullptr);
  RecordingDC dc;
  int pos = 0;
  item->PrintDoc(&dc, CRect(0, 0, 300, 100), 1.0f, 1.0f, FALSE, pos, 1.0f);
  EXPECT_EQ(dc.drawn.at(0).lf.lfCharSet, GB2312_CHARSET) << "default 1";
  // The fallback of -1 would show if the entry were still missing, so 1 must have been stored.
  EXPECT_EQ(profile->GetProfileInt("Print", "ChangeCharset", -1), 1u) << "written back";
}

TEST_F(RichPrint, AnOutOfRangeItemPrintsOnItsMarkColour) {
  item->CWnd::SetWindowText("7");
  item->m_crRangeMark = RGB(255, 0, 0);
  RecordingDC dc;
  int pos = 0;
  item->PrintDoc(&dc, CRect(50, 50, 150, 100), 1.0f, 1.0f, FALSE, pos, 1.0f);
  // The first point is inside the rectangle but away from the digit, and the second is 10 pixels
  // past its right edge: the colour fills the rectangle and stops there.
  EXPECT_EQ(dc.GetPixel(140, 95), RGB(255, 0, 0));
  EXPECT_EQ(dc.GetPixel(160, 95), RGB(255, 255, 255));

  // The returned text is not needed; the call is made for the file that Render reads.
  PdfOf([&](CPdfDC& pdf) {
    int line = 0;
    item->PrintPDF(&pdf, CRect(50, 50, 150, 100), line, 1.0f, FALSE);
  });
  CxImage page;
  ASSERT_TRUE(Render(page));
  EXPECT_EQ(page.GetPixelColor(140, 95), RGB(255, 0, 0));
  EXPECT_EQ(page.GetPixelColor(160, 95), RGB(255, 255, 255));
}

TEST_F(RichPrint, PdfLinesGoOutWholeAndContinueOnTheNextPage) {
  TenLines();
  // PrintPDF counts lines where PrintReport and PrintDoc count bytes. It starts at this value and
  // leaves the next line to print in it.
  int line = 0;
  const std::string first =
      PdfOf([&](CPdfDC& pdf) { item->PrintPDF(&pdf, CRect(10, 10, 300, 390), line, 1.0f, FALSE); });
  ASSERT_GT(line, 0);
  ASSERT_LT(line, 10);
  std::string want;
  for (int i = 0; i < line; ++i) want += "l" + std::to_string(i);
  EXPECT_EQ(Squash(first), want);
  const int kept = line;
  const std::string next =
      PdfOf([&](CPdfDC& pdf) { item->PrintPDF(&pdf, CRect(10, 10, 300, 390), line, 1.0f, FALSE); }, "n.pdf");
  // After the last page the counter stands at the number of lines, unlike pos in PrintReport,
  // which stays at the page's start.
  EXPECT_EQ(line, 10);
  want.clear();
  for (int i = kept; i < 10; ++i) want += "l" + std::to_string(i);
  EXPECT_EQ(Squash(next), want);
}

// The PDF draws a line where the window lays it out: from the left, centred or against the right.
TEST_F(RichPrint, PdfTextStandsWhereTheWindowAlignsIt) {
  item->CWnd::SetWindowText("WWWW");
  // Large, bold and black, so that the first column of the text is dark enough for the pixel
  // search below.
  Style(0, -1, "Arial", 12, RGB(0, 0, 0), CFE_BOLD);
  for (WORD align : {PFA_LEFT, PFA_CENTER, PFA_RIGHT}) {
    item->SetParaAlign(align, TRUE);
    int line = 0;
    const std::string text =
        PdfOf([&](CPdfDC& pdf) { item->PrintPDF(&pdf, CRect(0, 0, 400, 100), line, 1.0f, FALSE); });
    EXPECT_EQ(Squash(text), "WWWW");
    EXPECT_EQ(line, 1);
    CxImage page;
    ASSERT_TRUE(Render(page));
    // Goes through the columns from the left and stops at the first with a dark pixel, which is
    // the left edge of the text as drawn.
    int leftmost = -1;
    for (int x = 0; x < 400 && leftmost < 0; ++x)
      for (int y = 0; y < 40; ++y)
        if (GetRValue(page.GetPixelColor(x, y)) < 128) {
          leftmost = x;
          break;
        }
    ASSERT_GE(leftmost, 0);
    const int start = item->GetCharPos(0).x;
    EXPECT_NEAR(leftmost, start, 3) << "align " << align;
    // Without this the comparison above could pass with the text at the left in every case; it
    // shows that the window really moved it.
    if (align != PFA_LEFT) {
      EXPECT_GT(start, 60) << "align " << align;
    }
  }
}

TEST_F(RichPrint, PrintDocReachesAPdfPrinter) {
  gdi::PrinterConfig printer;
  printer.name = "Test PDF";
  printer.folder = folder;
  printer.dpi = 96;
  gdi::SetPrinters({printer}, printer.name);
  item->CWnd::SetWindowText("Hello 中文");
  Style(0, -1, "宋体", 12);
  CDC dc;
  ASSERT_TRUE(dc.CreateDC("WINSPOOL", printer.name.c_str(), nullptr, nullptr));
  DOCINFO doc;
  // Clears the optional fields, so that only the size and the document name are set.
  memset(&doc, 0, sizeof doc);
  doc.cbSize = sizeof doc;
  doc.lpszDocName = "richprint";
  ASSERT_GT(dc.StartDoc(&doc), 0);
  dc.StartPage();
  int pos = 0;
  item->PrintDoc(&dc, CRect(100, 100, 600, 300), 1.0f, 1.0f, FALSE, pos, 1.0f);
  dc.EndPage();
  dc.EndDoc();
  // The list is read after EndDoc, when the document is finished.
  const auto files = gdi::LastPrintedFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string text = suitetest::PdfText(files[0]).GetString();
  EXPECT_EQ(Squash(text), "Hello中文");
  // "Hello" is 5 bytes, the blank 1 and the two Chinese characters 4. The blank counts here
  // although Squash drops it from the text.
  EXPECT_EQ(pos, 10);
}

}  // namespace

namespace {

// Chinese characters of a line in a Latin face go out in "宋体", so they come back as text.
TEST_F(RichPrint, ChineseInALatinFacedLineComesBackFromThePdf) {
  // One Latin face and one Chinese face must give the same text.
  for (const char* face : {"Arial", "黑体"}) {
    item->CWnd::SetWindowText("a诊断b");
    Style(0, -1, face, 12);
    int line = 0;
    const std::string text =
        PdfOf([&](CPdfDC& pdf) { item->PrintPDF(&pdf, CRect(0, 0, 400, 100), line, 1.0f, FALSE); });
    EXPECT_EQ(Squash(text), "a诊断b") << face;
    EXPECT_EQ(line, 1);
  }
}

// A whole-line PDF page takes only the lines whose full height fits its rectangle.
TEST_F(RichPrint, WholeLinePdfStopsAtTheFirstLineThatDoesNotFit) {
  TenLines();
  int whole = 0, part = 0;
  PdfOf([&](CPdfDC& pdf) { item->PrintPDF(&pdf, CRect(0, 0, 300, 20), whole, 1.0f, TRUE); });
  PdfOf([&](CPdfDC& pdf) { item->PrintPDF(&pdf, CRect(0, 0, 300, 20), part, 1.0f, FALSE); }, "p.pdf");
  // The rectangle is 20 high, enough for one full line of 9-point text but not for two.
  EXPECT_EQ(whole, 1);
  EXPECT_GT(part, whole) << "without it the window decides";
}

// A bordered item gets a black frame, and its text moves in by one pixel.
TEST_F(RichPrint, ABorderIsFramedAndTheTextMovesInsideIt) {
  delete item;
  item = MakeItem(ES_MULTILINE | WS_BORDER, 9204);
  item->CWnd::SetWindowText("a");
  RecordingDC dc;
  int pos = 0;
  item->PrintReport(&dc, &info, CRect(20, 20, 200, 80), 0, pos, FALSE);
  // This point is on the rectangle's left edge, where the frame runs; the next one is well inside
  // and must stay white.
  EXPECT_EQ(dc.GetPixel(20, 50), RGB(0, 0, 0));
  EXPECT_EQ(dc.GetPixel(100, 50), RGB(255, 255, 255)) << "not filled";
  ASSERT_EQ(dc.drawn.size(), 1u);
  // 21 is the rectangle's left edge, 20, and the one pixel for the frame.
  EXPECT_EQ(dc.drawn[0].x, 21 + item->GetCharPos(0).x);
  EXPECT_EQ(dc.drawn[0].y, 21 + item->GetCharPos(0).y);
}

}  // namespace
