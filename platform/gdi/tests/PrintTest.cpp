/*
 * Prints to files through the GDI printer calls and reads the results back. The fixture registers
 * two printers that write into a temporary folder: one makes a PDF per document, the other a PNG
 * per page. Its helper starts a document and draws the pages but leaves the document open, so the
 * printing tests decide whether to end it, abort it or drop the DC. They then take the paths from
 * gdi::LastPrintedFiles() and check them with pdfinfo, pdftotext or cairo. Further tests cover the
 * printer queries, DEVMODE paper sizes, the settings file and the resolution of screen DCs.
 */
#include <gdi/Gdi.h>
#include <gtest/gtest.h>

#include <cairo.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include <testing/LoopbackServer.h>
#include <testing/PdfText.h>
#include <testing/TempFolder.h>

namespace fs = std::filesystem;

namespace {

// Width and height from a PNG file's header.
std::pair<int, int> PngSize(const std::string& path) {
  // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of chunk type, then
  // width at 16 and height at 20.
  unsigned char h[24] = {};
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {0, 0};
  size_t n = std::fread(h, 1, sizeof h, f);
  std::fclose(f);
  // The signature starts with a byte that is not text, so the letters are compared from index 1. A
  // short or foreign file gives {0, 0}, like one that cannot be opened.
  if (n < sizeof h || std::memcmp(h + 1, "PNG", 3) != 0) return {0, 0};
  // PNG stores numbers with the high byte first, so 00 00 01 23 becomes 0x123 = 291 on any
  // machine.
  auto be = [&](int at) { return (h[at] << 24) | (h[at + 1] << 16) | (h[at + 2] << 8) | h[at + 3]; };
  return {be(16), be(20)};
}

// Each test gets a new fixture object, and with it a new temporary folder and a newly set printer
// list, so file names such as "Report 7 (2).pdf" do not depend on other tests.
class Printing : public ::testing::Test {
 protected:
  void SetUp() override {
    gdi::PrinterConfig pdf;
    pdf.name = "Office PDF";
    pdf.folder = (dir / "pdf").string();
    pdf.dpi = 200;
    gdi::PrinterConfig png;
    png.name = "Film";
    png.kind = gdi::PrinterKind::Png;
    png.folder = (dir / "png").string();
    png.dpi = 50;
    png.paper = DMPAPER_A5;
    // Paper sizes and the margin are in tenths of a millimetre: 1480 x 2100 is A5, 148 x 210 mm,
    // and the margin of 50 is 5 mm.
    png.paperWidth = 1480;
    png.paperLength = 2100;
    png.margin = 50;
    png.color = false;
    gdi::SetPrinters({pdf, png}, "Office PDF");
    // No print server: the list is the file printers alone, on any machine.
    setenv("CUPS_SERVER", ("127.0.0.1:" + std::to_string(suitetest::FreeLoopbackPort())).c_str(), 1);
  }
  void TearDown() override {
    // The variable goes first, so that the refresh no longer runs with the test's server address.
    unsetenv("CUPS_SERVER");
    gdi::RefreshPrinters();
  }

  // Prints pages of text on a printer DC; returns the job id or the failing result.
  int PrintPages(HDC dc, const char* doc, const std::vector<std::string>& pages) {
    // EndDoc is left to the caller: the abort test needs a document that is still open after its
    // pages are done.
    DOCINFO di{};
    di.cbSize = sizeof di;
    di.lpszDocName = doc;
    int job = StartDoc(dc, &di);
    if (job <= 0) return job;
    // A negative height asks for the character height without internal leading. 12 points give 12
    // * 200 / 72 = 33 pixels on the PDF printer and 12 * 50 / 72 = 8 on the PNG one.
    HFONT f = CreateFont(-MulDivLike(12, GetDeviceCaps(dc, LOGPIXELSY), 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                         DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
    HGDIOBJ old = SelectObject(dc, f);
    for (const std::string& text : pages) {
      EXPECT_GT(StartPage(dc), 0);
      TextOut(dc, 100, 100, text.c_str(), static_cast<int>(text.size()));
      // On the 50 dpi printer the right edge at 400 lies beyond the 271 printable pixels, so these
      // pages also draw past the paper.
      Rectangle(dc, 50, 50, 400, 300);
      EXPECT_GT(EndPage(dc), 0);
    }
    // The font must leave the DC before it is deleted, because a selected object cannot be
    // deleted.
    SelectObject(dc, old);
    DeleteObject(f);
    return job;
  }
  // Multiplies before dividing to keep precision, and cuts the fraction off where the Win32 MulDiv
  // would round.
  static int MulDivLike(int a, int b, int c) { return a * b / c; }

  // Must stay declared before dir: members are initialised in declaration order, and dir is built
  // from folder.path().
  suitetest::TempFolder folder{"gdi-print"};
  fs::path dir = folder.path();
};

}  // namespace

// One DC carries two documents in turn. The second has the same title, so it must get a numbered
// name, and LastPrintedFiles() must then report the new file alone at its front.
TEST_F(Printing, TwoPagePdfReadsBack) {
  HDC dc = CreateDC("WINSPOOL", "Office PDF", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_GT(PrintPages(dc, "Report 7", {"First page text", "Second page text"}), 0);
  EXPECT_GT(EndDoc(dc), 0);
  std::vector<std::string> files = gdi::LastPrintedFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], (dir / "pdf" / "Report 7.pdf").string());
  // The path is put in single quotes for the shell because the document name contains a space.
  const std::string info = suitetest::RunCommand("pdfinfo '" + files[0] + "'");
  EXPECT_EQ(suitetest::PdfPages(files[0]), 2) << info;
  EXPECT_NE(info.find("595.276 x 841.89"), std::string::npos) << info;  // A4 in points
  std::string p1 = suitetest::RunCommand("pdftotext -f 1 -l 1 '" + files[0] + "' -");
  std::string p2 = suitetest::RunCommand("pdftotext -f 2 -l 2 '" + files[0] + "' -");
  EXPECT_NE(p1.find("First page text"), std::string::npos) << p1;
  EXPECT_NE(p2.find("Second page text"), std::string::npos) << p2;
  // A second document of the same name does not replace the first.
  EXPECT_GT(PrintPages(dc, "Report 7", {"Again"}), 0);
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_EQ(gdi::LastPrintedFiles().at(0), (dir / "pdf" / "Report 7 (2).pdf").string());
  EXPECT_TRUE(fs::exists(dir / "pdf" / "Report 7.pdf"));
  DeleteDC(dc);
}

TEST_F(Printing, ChineseTextGoesIntoThePdf) {
  HDC dc = CreateDC(nullptr, "office pdf", nullptr, nullptr);  // names compare without case
  ASSERT_NE(dc, nullptr);
  PrintPages(dc, "检查报告", {"检查结果正常"});
  EndDoc(dc);
  std::string file = gdi::LastPrintedFiles().at(0);
  // The title is compared as UTF-8 bytes, three for each character. The dot after \x8A ends the
  // escape; a hex digit in that place would be read as part of it.
  EXPECT_EQ(fs::path(file).filename().string(), "\xE6\xA3\x80\xE6\x9F\xA5\xE6\x8A\xA5\xE5\x91\x8A.pdf");
  std::string text = suitetest::RunCommand("pdftotext '" + file + "' -");
  EXPECT_NE(text.find("\xE6\xA3\x80\xE6\x9F\xA5\xE7\xBB\x93\xE6\x9E\x9C"), std::string::npos)
      << text;  // 检查结果
  DeleteDC(dc);
}

// First prints a PDF to serve as input, then hands that file to the printer under a new title. The
// second copy shows that the numbering of repeated names applies here too.
TEST_F(Printing, APdfMadeElsewhereGoesToAPdfPrinterUnderItsDocumentName) {
  HDC dc = CreateDC(nullptr, "Office PDF", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  PrintPages(dc, "Made elsewhere", {"Engine page"});
  EndDoc(dc);
  DeleteDC(dc);
  // Keeps a copy of the path, since the next print replaces what LastPrintedFiles() reports.
  std::string made = gdi::LastPrintedFiles().at(0);
  ASSERT_TRUE(gdi::PrintPdfFile("office pdf", "Copy", made));
  EXPECT_EQ(gdi::LastPrintedFiles(), std::vector<std::string>{(dir / "pdf" / "Copy.pdf").string()});
  ASSERT_TRUE(gdi::PrintPdfFile("Office PDF", "Copy", made));
  EXPECT_EQ(gdi::LastPrintedFiles(), std::vector<std::string>{(dir / "pdf" / "Copy (2).pdf").string()});
  EXPECT_NE(suitetest::RunCommand("pdftotext '" + gdi::LastPrintedFiles()[0] + "' -").find("Engine page"),
            std::string::npos);
  // A PNG printer, an unknown printer, a missing file and a file that is no PDF: refused, nothing left.
  std::string notPdf = folder.Write("note.txt", "plain text");
  EXPECT_FALSE(gdi::PrintPdfFile("Film", "Copy", made));
  EXPECT_FALSE(gdi::PrintPdfFile("Nobody", "Copy", made));
  EXPECT_FALSE(gdi::PrintPdfFile("Office PDF", "Missing", (dir / "none.pdf").string()));
  EXPECT_FALSE(gdi::PrintPdfFile("Office PDF", "Text", notPdf));
  EXPECT_FALSE(fs::exists(dir / "pdf" / "Text.pdf"));
  // The PNG folder does not exist even now: setting up the printer does not create it, and neither
  // does the refused call for "Film".
  EXPECT_FALSE(fs::exists(dir / "png"));
}

// Checks the device numbers of a DC with margins, then the files. 148 mm at 50 dpi is 291.3 pixels
// and 210 mm is 413.4, both cut to whole pixels; 5 mm is 9.8, rounded to 10.
TEST_F(Printing, PngPrinterWritesOnePicturePerPage) {
  HDC dc = CreateDC("WINSPOOL", "Film", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  // A5 at 50 dpi: 291 x 413 pixels, 10 of them unprintable on each side.
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 291);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 413);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALOFFSETX), 10);
  // The printable width is 291 - 2 * 10 = 271 pixels, which is 148 - 2 * 5 = 138 mm in HORZSIZE
  // below.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 271);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 50);
  // Two colours follow from color = false in the printer's settings.
  EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 2);
  EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 138);
  EXPECT_GT(PrintPages(dc, "film/../../escape", {"one", "two", "three"}), 0);
  EXPECT_GT(EndDoc(dc), 0);
  std::vector<std::string> files = gdi::LastPrintedFiles();
  ASSERT_EQ(files.size(), 3u);
  for (const std::string& f : files) {
    EXPECT_EQ(fs::path(f).parent_path(), dir / "png");  // the document name cannot leave the folder
    ASSERT_TRUE(fs::exists(f)) << f;
    // The picture covers the whole paper, 291 x 413, not only the printable 271 pixels of width.
    EXPECT_EQ(PngSize(f), std::make_pair(291, 413)) << f;
  }
  // Slashes become underscores while dots stay, and the page number is counted from 1, so files[2]
  // ends in -3.
  EXPECT_EQ(fs::path(files[2]).filename().string(), "film_.._.._escape-3.png");
  DeleteDC(dc);
}

TEST_F(Printing, PngPagesHoldWhatWasDrawnFromThePrintableCorner) {
  HDC dc = CreateDC("WINSPOOL", "Film", nullptr, nullptr);
  DOCINFO di{sizeof(DOCINFO), "picture", nullptr, nullptr, 0};
  ASSERT_GT(StartDoc(dc, &di), 0);
  ASSERT_GT(StartPage(dc), 0);
  // A 2 x 2 red picture stretched to 20 x 20 device pixels at device (5, 5).
  HDC mem = CreateCompatibleDC(dc);
  EXPECT_EQ(GetDeviceCaps(mem, LOGPIXELSX), 50);  // compatible with the printer
  // The bitmap is made compatible with the printer DC, not with mem: in GDI a new memory DC holds
  // a 1 x 1 monochrome bitmap, and a bitmap compatible with that would have no colour.
  HBITMAP bmp = CreateCompatibleBitmap(dc, 2, 2);
  HGDIOBJ old = SelectObject(mem, bmp);
  RECT all{0, 0, 2, 2};
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(mem, &all, red);
  EXPECT_TRUE(StretchBlt(dc, 5, 5, 20, 20, mem, 0, 0, 2, 2, SRCCOPY));
  EXPECT_GT(EndPage(dc), 0);
  EXPECT_GT(EndDoc(dc), 0);
  cairo_surface_t* page = cairo_image_surface_create_from_png(gdi::LastPrintedFiles().at(0).c_str());
  ASSERT_EQ(cairo_surface_status(page), CAIRO_STATUS_SUCCESS);
  // Reads one pixel as a 32-bit word. The stride is in bytes, so the row is found through a byte
  // pointer before the cast; the mask drops the top byte, which holds alpha or nothing.
  auto at = [&](int x, int y) {
    cairo_surface_flush(page);
    const unsigned char* row = cairo_image_surface_get_data(page) + y * cairo_image_surface_get_stride(page);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFFu;
  };
  EXPECT_EQ(at(15, 15), 0xFF0000u);  // device (5, 5) is paper (15, 15): 10 pixels unprintable
  // The 20 pixels run from 15 to 34 on paper, so 34 is the last red one and 35 is white again.
  EXPECT_EQ(at(34, 34), 0xFF0000u);
  EXPECT_EQ(at(14, 15), 0xFFFFFFu);
  EXPECT_EQ(at(35, 35), 0xFFFFFFu);
  cairo_surface_destroy(page);
  SelectObject(mem, old);
  DeleteObject(bmp);
  DeleteObject(red);
  DeleteDC(mem);
  DeleteDC(dc);
}

TEST_F(Printing, AbortAndDeleteLeaveNoFiles) {
  HDC dc = CreateDC("WINSPOOL", "Film", nullptr, nullptr);
  PrintPages(dc, "aborted", {"one"});
  // The page's file is there before the document ends, so aborting has to remove finished pages as
  // well.
  EXPECT_TRUE(fs::exists(dir / "png" / "aborted-1.png"));
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_FALSE(fs::exists(dir / "png" / "aborted-1.png"));
  EXPECT_EQ(EndDoc(dc), SP_ERROR);  // no document any more
  HDC pdf = CreateDC("WINSPOOL", "Office PDF", nullptr, nullptr);
  PrintPages(pdf, "left open", {"one"});
  // Deleting the DC with its document still open counts as giving it up: no PDF may remain.
  DeleteDC(pdf);
  EXPECT_FALSE(fs::exists(dir / "pdf" / "left open.pdf"));
  // Pages need a document, and drawing outside a page goes nowhere.
  EXPECT_EQ(StartPage(dc), SP_ERROR);
  // Drawing without a page reports success although nothing is printed.
  EXPECT_TRUE(TextOut(dc, 0, 0, "x", 1));
  HDC info = CreateIC("WINSPOOL", "Film", nullptr, nullptr);
  DOCINFO di{sizeof(DOCINFO), "x", nullptr, nullptr, 0};
  EXPECT_EQ(StartDoc(info, &di), SP_ERROR);  // an information DC prints nothing
  DeleteDC(info);
  DeleteDC(dc);
  EXPECT_EQ(CreateDC("WINSPOOL", "No Such Printer", nullptr, nullptr), nullptr);
}

TEST_F(Printing, DevmodeSetsPaperAndOrientation) {
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinter("Office PDF", &h, nullptr));
  // Mode 0 with no buffers only asks for the size of the DEVMODE; the second call fills a block of
  // that size.
  LONG size = DocumentProperties(nullptr, h, "Office PDF", nullptr, nullptr, 0);
  EXPECT_EQ(size, static_cast<LONG>(sizeof(DEVMODE)));
  std::vector<unsigned char> block(static_cast<size_t>(size));
  auto* dm = reinterpret_cast<DEVMODE*>(block.data());
  EXPECT_EQ(DocumentProperties(nullptr, h, "Office PDF", dm, nullptr, DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(dm->dmPaperSize, DMPAPER_A4);
  EXPECT_STREQ(reinterpret_cast<char*>(dm->dmDeviceName), "Office PDF");
  // User-defined paper of 100 x 150 mm, landscape.
  dm->dmFields = DM_PAPERSIZE | DM_PAPERWIDTH | DM_PAPERLENGTH | DM_ORIENTATION;
  // The user size is in tenths of a millimetre, 1000 x 1500. Landscape swaps the sides: 150 mm at
  // 200 dpi is 1181 pixels across, and 100 mm is 787 down.
  dm->dmPaperSize = DMPAPER_USER;
  dm->dmPaperWidth = 1000;
  dm->dmPaperLength = 1500;
  dm->dmOrientation = DMORIENT_LANDSCAPE;
  std::vector<unsigned char> buf(32768);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinter(h, 2, buf.data(), static_cast<DWORD>(buf.size()), &needed));
  auto* pi = reinterpret_cast<PRINTER_INFO_2*>(buf.data());
  EXPECT_STREQ(pi->pPrinterName, "Office PDF");
  ASSERT_NE(pi->pPortName, nullptr);
  EXPECT_TRUE(pi->Attributes & PRINTER_ATTRIBUTE_DEFAULT);
  // pi still points into buf, and its port name is used for CreateDC below, so the refused call
  // must leave the buffer's contents alone.
  EXPECT_FALSE(GetPrinter(h, 2, buf.data(), 16, &needed));  // too small: the size needed comes back
  EXPECT_GT(needed, 16u);
  HDC dc = CreateDC("WINSPOOL", "Office PDF", pi->pPortName, dm);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 1181);  // 150 mm at 200 dpi across
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 787);
  // HORZSIZE equals the full paper width, so this printer takes no margin off, unlike "Film".
  EXPECT_EQ(GetDeviceCaps(dc, HORZSIZE), 150);
  PrintPages(dc, "landscape", {"wide"});
  EndDoc(dc);
  std::string info = suitetest::RunCommand("pdfinfo '" + gdi::LastPrintedFiles().at(0) + "'");
  EXPECT_NE(info.find("425.197 x 283.465"), std::string::npos) << info;  // 150 x 100 mm
  DeleteDC(dc);
  EXPECT_TRUE(ClosePrinter(h));
  EXPECT_FALSE(ClosePrinter(h));
  EXPECT_FALSE(OpenPrinter("Nobody", &h, nullptr));
  // h still held the closed handle before this call, so null here shows that a failed open
  // overwrites it.
  EXPECT_EQ(h, nullptr);
  EXPECT_LT(DocumentProperties(nullptr, nullptr, "Nobody", nullptr, nullptr, 0), 0);
}

TEST_F(Printing, DefaultPrinterQueryCanFailAndEnumListsAll) {
  char name[1024];
  DWORD size = sizeof name;
  // Makes the next two queries fail; the third must succeed without any other reset.
  gdi::FailDefaultPrinterQueries(2);
  EXPECT_FALSE(GetDefaultPrinter(name, &size));
  EXPECT_FALSE(GetDefaultPrinter(name, &size));
  // The size is both input and output, so it is set again after the failed calls.
  size = sizeof name;
  ASSERT_TRUE(GetDefaultPrinter(name, &size));
  EXPECT_STREQ(name, "Office PDF");
  // Ten characters of "Office PDF" plus the closing null. The same count comes back when the
  // buffer is too small.
  EXPECT_EQ(size, 11u);
  DWORD small = 3;
  EXPECT_FALSE(GetDefaultPrinter(name, &small));
  EXPECT_EQ(small, 11u);
  DWORD needed = 0, count = 0;
  // With no buffer the call fails but reports the bytes needed, which then size the buffer.
  EXPECT_FALSE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 4, nullptr, 0, &needed, &count));
  std::vector<unsigned char> buf(needed);
  ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_LOCAL, nullptr, 4, buf.data(), needed, &needed, &count));
  ASSERT_EQ(count, 2u);
  auto* list = reinterpret_cast<PRINTER_INFO_4*>(buf.data());
  EXPECT_STREQ(list[0].pPrinterName, "Office PDF");
  EXPECT_STREQ(list[1].pPrinterName, "Film");
  // Reuses the buffer sized for two entries; list still points at its start and now shows the
  // default printer's entry first.
  ASSERT_TRUE(EnumPrinters(PRINTER_ENUM_DEFAULT, nullptr, 4, buf.data(), needed, &needed, &count));
  EXPECT_EQ(count, 1u);
  EXPECT_STREQ(list[0].pPrinterName, "Office PDF");
}

TEST_F(Printing, SettingsFileListsPrinters) {
  // The folder must exist before fopen, which creates files but not folders.
  fs::create_directories(dir);
  std::string path = (dir / "printers.conf").string();
  FILE* f = std::fopen(path.c_str(), "w");
  std::fputs(
      "# printers\ndefault=Two\nprinter=One|pdf|/tmp/one\nprinter=Two|png|/tmp/two|150|8|mono\n"
      "printer=Broken|fax|/tmp\nprinter=|pdf|/tmp\n",
      f);
  std::fclose(f);
  ASSERT_TRUE(gdi::LoadPrinterSettings(path));
  std::vector<gdi::PrinterConfig> list = gdi::Printers();
  // Four printer lines give two printers: the unknown kind "fax" and the empty name are skipped
  // without failing the load. "One" names no resolution and gets 300.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[1].kind, gdi::PrinterKind::Png);
  EXPECT_EQ(list[1].dpi, 150);
  // The paper field 8 is DMPAPER_A3, whose length of 420 mm is 4200 tenths.
  EXPECT_EQ(list[1].paper, DMPAPER_A3);
  EXPECT_EQ(list[1].paperLength, 4200);
  EXPECT_FALSE(list[1].color);
  EXPECT_EQ(list[0].dpi, 300);
  EXPECT_EQ(gdi::DefaultPrinterName(), "Two");
  EXPECT_FALSE(gdi::LoadPrinterSettings((dir / "missing.conf").string()));
  EXPECT_EQ(gdi::Printers().size(), 2u);  // unchanged
}

// Uses no fixture, since screen DCs do not depend on the printer list.
TEST(ScreenCaps, ScreenDcsAnswerNinetySixDpi) {
  HDC mem = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(mem, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(mem, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(mem, TECHNOLOGY), DT_RASDISPLAY);
  HDC disp = CreateDC("DISPLAY", nullptr, nullptr, nullptr);
  EXPECT_EQ(GetDeviceCaps(disp, HORZRES), gdi::ScreenSize().cx);
  DeleteDC(disp);
  DeleteDC(mem);
}
