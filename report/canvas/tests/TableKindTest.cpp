// Tables on a report canvas: made from the GridData of their record, saved with what the table
// window holds, loaded again, printed to the test PDF printer, exported to PDF and drawn into a
// page picture.
#include "PrintTestPrinters.h"

#include <grid/MyGridCtrl.h>
#include <report/ReportCtrl.h>
#include <report/ReportItemKinds.h>

#include <base/Clock.h>
#include <gtest/gtest.h>
#include <stratum/CxImage.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include <testing/ReportItems.h>

namespace {

namespace fs = std::filesystem;

using printtest::PdfPageText;

// Two fixed-width columns: a heading row and a body row; a named cell for the host.
const char* const kGridData =
    "<B><T Rows=\"2\" Cols=\"2\" FixRows=\"0\" FixCols=\"0\" Lines=\"3\">"
    "<R Height=\"40\"><C Width=\"150\" Text=\"检查项目\"/><C Width=\"150\" Text=\"结果\"/></R>"
    "<R Height=\"40\"><C Text=\"肝脏\"/><C Name=\"liver\" Text=\"未见异常\"/></R></T></B>";

class TableKindTest : public printtest::KindPrinting {
 protected:
  void TearDown() override {
    Close();
    KindPrinting::TearDown();
  }
  CReportCtrl& Open(BOOL bDesign) {
    Close();
    canvas = std::make_unique<CReportCtrl>();
    canvas->SetDesign(bDesign);
    EXPECT_TRUE(
        canvas->Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 700), &host, 100));
    return *canvas;
  }
  void Close() {
    if (canvas && canvas->m_hWnd) canvas->DestroyWindow();
    canvas.reset();
  }
  // A design canvas with one table item, saved as the template "<dir>/table.xml".
  std::string SaveTemplate() {
    Open(TRUE);
    CReportItem* item = suitetest::NewReportItem("Findings", itTable, CRect(50, 60, 350, 140));
    item->m_strGridData = kGridData;
    item->m_strBindField = "Abdomen";
    EXPECT_EQ(CString(), canvas->AddItem(item, 1));
    const std::string path = (dir / "table.xml").string();
    EXPECT_EQ(1, canvas->SaveReport(path.c_str(), nullptr));
    return path;
  }
  CMyGridCtrl* Table() {
    CReportItem* item = nullptr;
    return canvas->GetItem(CString("Findings"), item) ? dynamic_cast<CMyGridCtrl*>(item->m_pWnd) : nullptr;
  }

  std::unique_ptr<CReportCtrl> canvas;
};

TEST_F(TableKindTest, ATemplateTableIsMadeFromItsGridDataAndSavedAsItsWindowHoldsIt) {
  const std::string path = SaveTemplate();
  Open(TRUE).LoadReport(path.c_str(), 1);
  CMyGridCtrl* table = Table();
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(2, table->GetRowCount());
  EXPECT_STREQ("未见异常", table->GetItemText(1, 1).GetString());
  EXPECT_TRUE(table->GetDesign());
  EXPECT_TRUE(table->IsSelectable());
  EXPECT_STREQ("Abdomen", table->GetBindField().GetString());
  EXPECT_EQ(CString(dir.string().c_str()), table->GetStyleDir());

  // An edit in the window goes into the saved file.
  table->SetItemText(1, 1, "脂肪肝");
  const std::string again = (dir / "again.xml").string();
  ASSERT_EQ(1, canvas->SaveReport(again.c_str(), nullptr));
  Open(FALSE).LoadReport(again.c_str(), 1);
  table = Table();
  ASSERT_NE(nullptr, table);
  EXPECT_STREQ("脂肪肝", table->GetItemText(1, 1).GetString());
  EXPECT_FALSE(table->GetDesign());
  EXPECT_FALSE(table->IsSelectable());
  // The host fills the named cell.
  ASSERT_TRUE(table->SetTextByName("<F liver=\"肾结石\"/>", FALSE));
  EXPECT_STREQ("肾结石", table->GetItemText(1, 1).GetString());
}

TEST_F(TableKindTest, TablesArePrintedExportedToPdfAndDrawnIntoPagePictures) {
  const std::string path = SaveTemplate();
  Open(FALSE).LoadReport(path.c_str(), 1);
  ASSERT_NE(nullptr, Table());

  ASSERT_EQ(1, canvas->PrintDoc(0, "Test PDF", "Table"));
  const auto files = gdi::LastPrintedFiles();
  ASSERT_EQ(1u, files.size());
  const CString printed = PdfPageText(files[0], 1);
  EXPECT_NE(-1, printed.Find("检查项目")) << printed.GetString();
  EXPECT_NE(-1, printed.Find("未见异常")) << printed.GetString();

  const std::string pdf = (dir / "table.pdf").string();
  ASSERT_EQ(1, canvas->SaveToPDF(pdf.c_str(), 1.0f));
  const CString exported = PdfPageText(pdf, 1);
  EXPECT_NE(-1, exported.Find("肝脏")) << exported.GetString();
  EXPECT_NE(-1, exported.Find("结果")) << exported.GetString();

  // The page picture at full size has the table's grid lines where the item lies.
  const std::string png = (dir / "page.png").string();
  ASSERT_EQ(1, canvas->SaveToFile(png.c_str(), 1.0f, 1));
  CxImage picture;
  ASSERT_TRUE(picture.Load(png.c_str()));
  // The table's top line runs along the item's top (60) from its left (50) to its right (350).
  int inked = 0;
  for (long x = 60; x < 340; x++)
    if ((picture.GetPixelColor(x, 60) & 0xFFFFFF) != RGB(255, 255, 255)) inked++;
  EXPECT_GT(inked, 200);
}

}  // namespace
