// Text items in the PDF export: the PDF's text layer keeps ASCII as ASCII.
#include "PdfReadBack.h"

#include <report/ReportCtrl.h>
#include <report/RichTextItemKind.h>

#include <base/Clock.h>
#include <gtest/gtest.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class PdfTextKindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallRichTextItemKinds();
    base::TestClock::Install(100000);
    ui::test::ResetModal();
    dir = fs::temp_directory_path() / ("folio-pdftext-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    ASSERT_TRUE(host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0));
    canvas = std::make_unique<CReportCtrl>();
    ASSERT_TRUE(canvas->Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 700), &host, 100));
  }
  void TearDown() override {
    if (canvas && canvas->m_hWnd) canvas->DestroyWindow();
    canvas.reset();
    if (host.m_hWnd) host.DestroyWindow();
    ui::test::PumpMessages();
    base::TestClock::Uninstall();
    if (!getenv("FOLIO_KEEP_PRINTS")) fs::remove_all(dir);
  }
  // A framed edit box with the text in the alignment (1 left, 2 right, 3 centred).
  CReportItem* Add(const char* name, CRect rc, const char* text, WORD wAlign = 1) {
    auto* item = new CReportItem;
    item->m_strName = name;
    item->m_nType = itEdit;
    item->m_rcPos = rc;
    item->m_nBorderStyle = 1;
    item->m_wAlign = wAlign;
    item->m_strText = text;
    EXPECT_EQ(CString(), canvas->AddItem(item, 1));
    return item;
  }
  fs::path dir;
  CWnd host;
  std::unique_ptr<CReportCtrl> canvas;
};

TEST_F(PdfTextKindTest, AsciiInChineseTextStaysAsciiInTheTextLayer) {
  Add("Finding", CRect(50, 40, 500, 80), "CT 8mm磨玻璃结节");
  const std::string path = (dir / "ascii.pdf").string();
  ASSERT_EQ(1, canvas->SaveToPDF(path.c_str(), 1.0f)) << canvas->GetPdfError().GetString();
  const CString text = pdfreadback::PdfText(path);
  EXPECT_NE(-1, text.Find("CT 8mm磨玻璃结节")) << text.GetString();
}

}  // namespace
