// The file printers that the printing tests share, the PDF read-back, and the fixture of the
// printing tests with every real kind installed.
#pragma once

#include <report/ReportItemKinds.h>

#include <base/Clock.h>
#include <gdi/Printer.h>
#include <gtest/gtest.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <testing/PdfText.h>
#include <testing/TempFolder.h>

namespace printtest {

using suitetest::PdfPages;

// "Test PDF" (72 dpi, the default) writing into <dir>/pdf and "Test PNG" writing into <dir>/png.
inline void UseTestPrinters(const std::filesystem::path& dir, int pngDpi) {
  gdi::PrinterConfig pdf;
  pdf.name = "Test PDF";
  pdf.kind = gdi::PrinterKind::Pdf;
  pdf.folder = (dir / "pdf").string();
  pdf.dpi = 72;
  gdi::PrinterConfig png = pdf;
  png.name = "Test PNG";
  png.kind = gdi::PrinterKind::Png;
  png.folder = (dir / "png").string();
  png.dpi = pngDpi;
  gdi::SetPrinters({pdf, png}, "Test PDF");
}

// The text of one page (from 1) of a PDF, in GBK, without spaces and line breaks (printed text
// is placed character by character).
inline CString PdfPageText(const std::string& pdf, int page) {
  CString text = suitetest::PdfText(pdf, page);
  text.Remove(' ');
  text.Remove('\n');
  return text;
}

// Every real kind installed, the clock driven, the test printers writing into a fresh folder of
// the test (kept with FOLIO_KEEP_PRINTS set) and a host window for the canvas. A fixture that
// makes a canvas destroys it before calling TearDown.
class KindPrinting : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallReportItemKinds();
    base::TestClock::Install(100000);
    ui::test::ResetModal();
    UseTestPrinters(dir, 50);
    ASSERT_TRUE(host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0));
  }
  void TearDown() override {
    if (host.m_hWnd) host.DestroyWindow();
    ui::test::PumpMessages();
    base::TestClock::Uninstall();
    if (getenv("FOLIO_KEEP_PRINTS")) temp.Keep();
  }

  suitetest::TempFolder temp{std::string("folio-") +
                             ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name() +
                             "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name()};
  std::filesystem::path dir = temp.path();
  CWnd host;
};

}  // namespace printtest
