// What the image window loads and how it draws into a DC (PrintDoc), without a window.
#include <stratum/CDcmImage.h>
#include <stratum/CDicomWnd.h>

#include <gdi/Gdi.h>
#include <gtest/gtest.h>

#include "CodeReader.h"
#include <stratum/CxImage.h>
#include "TestImages.h"

using namespace stratum_test;

namespace {

// Gives each test an image window without an HWND and a memory surface to draw on, whose pixels
// are then read back. A test that needs another size calls Open again.
class CDicomWndPrint : public ::testing::Test {
 protected:
  void Open(int w, int h) {
    m_surface.Resize(w, h);
    // The constructor's own call finds no DC yet; later calls give back the old one before making
    // its successor, so one DC at most is held.
    if (m_hdc) gdi::ReleaseSurfaceDC(m_hdc);
    m_hdc = gdi::CreateSurfaceDC(&m_surface, POINT{0, 0}, RECT{0, 0, w, h});
  }
  CDicomWndPrint() { Open(300, 300); }
  // Runs before the members are destroyed, so the DC is released while the surface it draws on
  // still exists.
  ~CDicomWndPrint() override { gdi::ReleaseSurfaceDC(m_hdc); }
  CDC* Dc() { return CDC::FromHandle(m_hdc); }
  COLORREF At(int x, int y) const { return m_surface.GetPixel(x, y); }
  // The returned function reads the surface at the time it is called, so it must not outlive the
  // fixture. Red alone decides, which is enough for black modules on white.
  std::function<bool(int, int)> Dark() const {
    return [this](int x, int y) { return GetRValue(m_surface.GetPixel(x, y)) < 128; };
  }
  gdi::Surface m_surface;
  HDC m_hdc = nullptr;
  CDicomWnd m_wnd;
};

const char kText[] = "检查号:20260101-0042 https://example.org/r?id=42";

}  // namespace

TEST_F(CDicomWndPrint, QrCodeAtItsOwnSizeReadsBackModuleForModule) {
  // Kind 3 makes a code from the text itself. SetQRCodeMode then chooses the form: 0 and 1 are a
  // QR code at its own size or fitted to the box, 2 and 3 a Data Matrix in the same two ways.
  ASSERT_EQ(m_wnd.SetImage(kText, 3), 1);
  m_wnd.SetQRCodeMode(0);
  ASSERT_TRUE(m_wnd.PrintDoc(Dc(), CRect(0, 0, 300, 300), 1.0f));
  const Modules expected = QrModules(kText);
  // The smallest QR code has 21 modules a side. Without this check an empty reference could match
  // an empty drawing.
  ASSERT_GT(expected.width, 20);
  const Box box = DarkBox(300, 300, Dark());
  // Own size: four pixels a module, centred.
  EXPECT_EQ(box.Width(), expected.width * CDicomWnd::kCodeModulePixels);
  EXPECT_EQ(box.Height(), expected.width * CDicomWnd::kCodeModulePixels);
  // The left margin is compared with the right one; an odd number of spare pixels may leave them
  // one apart.
  EXPECT_NEAR(box.left, 300 - box.right, 1);
  const Modules drawn = SampleModules(300, 300, Dark(), expected.width, expected.height);
  EXPECT_EQ(drawn.dark, expected.dark);
}

TEST_F(CDicomWndPrint, QrCodeScaledToTheBoxAndByThePrintScale) {
  ASSERT_EQ(m_wnd.SetImage(kText, 3), 1);
  m_wnd.SetQRCodeMode(1);
  Open(400, 250);
  ASSERT_TRUE(m_wnd.PrintDoc(Dc(), CRect(0, 0, 400, 250), 1.0f));
  const Modules expected = QrModules(kText);
  const Box box = DarkBox(400, 250, Dark());
  // Fitted to the height with the quiet zone of four modules on each side.
  EXPECT_NEAR(box.Height(), 250.0 * expected.width / (expected.width + 8), 2);
  EXPECT_EQ(SampleModules(400, 250, Dark(), expected.width, expected.height).dark, expected.dark);

  // At its own size with print scale 2 the modules are eight pixels.
  m_wnd.SetQRCodeMode(0);
  // A module is 4 * 2 = 8 pixels here, so the surface has to grow: 400 pixels hold up to 50
  // modules. The text is not set again, as the window keeps it when the mode changes.
  Open(400, 400);
  ASSERT_TRUE(m_wnd.PrintDoc(Dc(), CRect(0, 0, 400, 400), 2.0f));
  EXPECT_EQ(DarkBox(400, 400, Dark()).Width(), expected.width * 8);
  EXPECT_EQ(SampleModules(400, 400, Dark(), expected.width, expected.height).dark, expected.dark);
}

TEST_F(CDicomWndPrint, DataMatrixStandsUprightWithItsFinderEdges) {
  ASSERT_EQ(m_wnd.SetImage(kText, 3), 1);
  for (int mode : {2, 3}) {
    m_wnd.SetQRCodeMode(mode);
    ASSERT_NE(m_wnd.GetDCMImage(), nullptr) << mode;
    Open(300, 300);
    ASSERT_TRUE(m_wnd.PrintDoc(Dc(), CRect(0, 0, 300, 300), 1.0f));
    const Box box = DarkBox(300, 300, Dark());
    ASSERT_GT(box.Width(), 0);
    EXPECT_EQ(box.Width(), box.Height()) << mode;
    // The symbol's size in modules: the number of dark runs on its top edge (timing pattern)
    // is half of it.
    int runs = 0;
    bool last = false;
    // One row inside the symbol, still within its first row of modules, which is at least two
    // pixels high.
    const int y = box.top + 1;
    for (int x = box.left; x < box.right; ++x) {
      const bool d = Dark()(x, y);
      if (d && !last) ++runs;
      last = d;
    }
    // The top edge alternates from a dark module at the left to a light one at the right, so ten
    // dark runs, for example, mean 20 modules.
    const int n = runs * 2;
    // The smallest square Data Matrix is 10 by 10; fewer means that the runs were not a timing
    // pattern.
    ASSERT_GE(n, 10) << mode;
    const Modules m = SampleModules(300, 300, Dark(), n, n);
    // An upright symbol has solid left and bottom edges and alternating top and right ones. The
    // four rules agree at the corners because n is even: the top right module is light, the bottom
    // right dark. A turned or mirrored symbol breaks at least one of them.
    for (int i = 0; i < n; ++i) {
      EXPECT_TRUE(m.At(0, i)) << "left edge " << i;
      EXPECT_TRUE(m.At(i, n - 1)) << "bottom edge " << i;
      EXPECT_EQ(m.At(i, 0), i % 2 == 0) << "top edge " << i;
      EXPECT_EQ(m.At(n - 1, i), i % 2 == 1) << "right edge " << i;
    }
    if (mode == 2)
      EXPECT_EQ(box.Width(), n * CDicomWnd::kCodeModulePixels);
    else
      EXPECT_GT(box.Width(), 200);
  }
}

TEST_F(CDicomWndPrint, CodesThatCannotBeMadeLeaveNoImage) {
  EXPECT_EQ(m_wnd.SetImage("", 3), 0);
  EXPECT_EQ(m_wnd.GetDCMImage(), nullptr);
  // Lower-case letters need a QR code's byte mode, which ends at 2953 bytes even in the largest
  // symbol.
  EXPECT_EQ(m_wnd.SetImage(CString(std::string(8000, 'x')), 3), 0);
  EXPECT_EQ(m_wnd.GetDCMImage(), nullptr);
  EXPECT_FALSE(m_wnd.PrintDoc(Dc(), CRect(0, 0, 100, 100), 1.0f));
  // Changing the mode makes the code anew from the kept text, so this is a second attempt and not
  // just a look at the earlier failure.
  m_wnd.SetQRCodeMode(2);  // still too long for a Data Matrix
  EXPECT_EQ(m_wnd.GetDCMImage(), nullptr);
}

TEST_F(CDicomWndPrint, Base64PicturesPathsAndFailures) {
  TempFolder dir;
  const Bytes png = PngOfPattern(20, 10);
  // Kind 2 takes the picture as Base64 text. Such a picture comes from no file, so the file name
  // stays empty.
  ASSERT_EQ(m_wnd.SetImage(Base64(png).c_str(), 2), 1);
  ASSERT_NE(m_wnd.GetDCMImage(), nullptr);
  EXPECT_EQ(m_wnd.GetDCMImage()->GetWidth(), 20);
  EXPECT_EQ(std::string(m_wnd.GetDCMFileName()), "");

  // Mode 2 also takes a file; mode 0 a file only.
  WriteFile(dir / "p.png", png);
  ASSERT_EQ(m_wnd.SetImage((dir / "p.png").c_str(), 2), 1);
  EXPECT_EQ(std::string(m_wnd.GetDCMFileName()), dir / "p.png");
  ASSERT_EQ(m_wnd.SetImage((dir / "p.png").c_str(), 0), 1);

  // Failures leave no image, whatever was shown before.
  EXPECT_EQ(m_wnd.SetImage(Base64(png).c_str(), 0), 0);
  EXPECT_EQ(m_wnd.GetDCMImage(), nullptr);
  // Loads a picture again so that the next failure has something to clear.
  ASSERT_EQ(m_wnd.SetImage((dir / "p.png").c_str(), 0), 1);
  EXPECT_EQ(m_wnd.SetImage("@@not base64@@", 2), 0);
  EXPECT_EQ(m_wnd.GetDCMImage(), nullptr);
  const std::string text = Base64(Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'});
  EXPECT_EQ(m_wnd.SetImage(text.c_str(), 2), 0);  // Base64, but of no picture
  // Proper Base64 of the first half of a PNG: the signature is right but the picture data end
  // early, and no partly filled image may be kept.
  EXPECT_EQ(m_wnd.SetImage(Base64(Bytes(png.begin(), png.begin() + png.size() / 2)).c_str(), 2), 0);
  EXPECT_EQ(m_wnd.SetImage("", 0), 0);
}

TEST_F(CDicomWndPrint, PrintDrawsOnTheBackColourWithTheMark) {
  const Bytes png = PngOfPattern(100, 50);
  ASSERT_EQ(m_wnd.SetImage(Base64(png).c_str(), 2), 1);
  m_wnd.SetBGColor(RGB(0, 0, 80));
  // The mark is held in thousandths, so this is the picture's centre. The 100 x 50 picture is
  // doubled to 200 x 100 and fills rows 100 to 199 of the rectangle, which puts the mark at 150,
  // 150.
  m_wnd.GetDCMImage()->m_nMarkX = 500;
  m_wnd.GetDCMImage()->m_nMarkY = 500;
  ASSERT_TRUE(m_wnd.PrintDoc(Dc(), CRect(50, 50, 250, 250), 1.0f));
  EXPECT_EQ(At(10, 10), RGB(255, 255, 255));  // outside the rectangle: untouched
  EXPECT_EQ(At(60, 60), RGB(0, 0, 80));       // above the fitted picture: back colour
  EXPECT_NE(At(150, 150), RGB(255, 0, 0));    // no mark unless asked
  m_wnd.SetShowImgPos(TRUE);
  ASSERT_TRUE(m_wnd.PrintDoc(Dc(), CRect(50, 50, 250, 250), 1.0f));
  EXPECT_EQ(At(150, 150), RGB(255, 0, 0));
  // Back through the same fit: (60 - 50) / 2 = 5 across and (120 - 100) / 2 = 10 down in the
  // pattern.
  EXPECT_EQ(At(60, 120),
            RGB(PatternAt(5, 10, 100, 50).r, PatternAt(5, 10, 100, 50).g, PatternAt(5, 10, 100, 50).b));
}

TEST_F(CDicomWndPrint, HandedInImagesStayTheCallers) {
  const Bytes png = PngOfPattern(8, 8);
  auto image = std::make_unique<CDcmImage>();
  ASSERT_TRUE(image->OpenMemory(png.data(), png.size()));
  {
    CDicomWnd wnd;
    wnd.SetImage(image.get());
    EXPECT_EQ(wnd.GetDCMImage(), image.get());
    EXPECT_TRUE(wnd.PrintDoc(Dc(), CRect(0, 0, 80, 80), 1.0f));
    // The cast makes the null an image pointer, so the overload for handed-in images is called. It
    // takes the image off the window without freeing it.
    wnd.SetImage(static_cast<CDcmImage*>(nullptr));
    EXPECT_EQ(wnd.GetDCMImage(), nullptr);
    EXPECT_FALSE(wnd.PrintDoc(Dc(), CRect(0, 0, 80, 80), 1.0f));
    // Handed in once more so that the window is destroyed while it holds the image; its destructor
    // must leave the image alone.
    wnd.SetImage(image.get());
  }
  // The window is gone; the image is intact and still draws.
  EXPECT_EQ(image->GetWidth(), 8);
  EXPECT_TRUE(image->ShowImage(Dc(), CRect(0, 0, 8, 8), 0));
  EXPECT_FALSE(m_wnd.PrintDoc(nullptr, CRect(0, 0, 8, 8), 1.0f));
}

// Takes the code through a whole print job: the page is written as a PNG, loaded again and
// compared module by module with the reference.
TEST(CDicomWndPrinter, QrCodePrintedOnAPngPrinterReadsBack) {
  TempFolder dir;
  gdi::PrinterConfig printer;
  printer.name = "Stratum test printer";
  printer.kind = gdi::PrinterKind::Png;
  printer.folder = dir.path();
  printer.dpi = 150;
  gdi::SetPrinters({printer}, printer.name);

  CDicomWnd wnd;
  ASSERT_EQ(wnd.SetImage(kText, 3), 1);
  wnd.SetQRCodeMode(1);
  HDC hdc = CreateDC("WINSPOOL", printer.name.c_str(), nullptr, nullptr);
  ASSERT_NE(hdc, nullptr);
  DOCINFO doc{};
  doc.cbSize = sizeof doc;
  doc.lpszDocName = "code";
  // The calls have a fixed order: document, page, drawing, end of page, end of document, DC
  // deleted. The list of printed files is read only after that.
  ASSERT_GT(StartDoc(hdc, &doc), 0);
  ASSERT_GT(StartPage(hdc), 0);
  EXPECT_TRUE(wnd.PrintDoc(CDC::FromHandle(hdc), CRect(100, 100, 700, 700), 1.0f));
  EndPage(hdc);
  EndDoc(hdc);
  DeleteDC(hdc);

  const std::vector<std::string> files = gdi::LastPrintedFiles();
  ASSERT_EQ(files.size(), 1u);
  CxImage page;
  ASSERT_TRUE(page.Load(files[0].c_str()));
  const Modules expected = QrModules(kText);
  // Shifts the reading by the rectangle's corner at 100, 100, so the helpers see a 600 x 600 area
  // that starts at zero.
  auto dark = [&](int x, int y) { return GetRValue(page.GetPixelColor(x + 100, y + 100)) < 128; };
  const Box box = DarkBox(600, 600, dark);
  // The same quiet zone of four modules a side as on a surface: 29 modules, for example, would be
  // 600 * 29 / 37, about 486 * 29 / 30 = 470 pixels.
  EXPECT_NEAR(box.Width(), 600.0 * expected.width / (expected.width + 8), 2);
  EXPECT_EQ(SampleModules(600, 600, dark, expected.width, expected.height).dark, expected.dark);
}
