// The table item on its canvas: notifications, the design-mode drag, structure editing by a right
// double click, the dictionary menu of "items.xml", and printing into a rectangle of a printer
// page and of a PDF page.
#include "GridTestSupport.h"

#include <grid/MyGridCtrl.h>

#include <gdi/CBitmap.h>
#include <gdi/CDC.h>
#include <gdi/Printer.h>
#include <pdf/PdfDC.h>
#include <ui/CPrintInfo.h>
#include <ui/MessageBox.h>

#include <filesystem>
#include <unistd.h>

#include <testing/Files.h>
#include <testing/PdfText.h>
#include <testing/TempFolder.h>

namespace {

namespace fs = std::filesystem;

struct CanvasMessage {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  UINT record = 0;   // 9000: the message of the record
  POINT move{0, 0};  // 9000/9020: the move
};

// Stands in for the report canvas: records what the table tells it.
class CanvasWnd : public CWnd {
 public:
  std::vector<CanvasMessage> log;
  std::vector<UINT> Messages() const {
    std::vector<UINT> out;
    for (const CanvasMessage& m : log) out.push_back(m.msg);
    return out;
  }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg >= 9000 && msg <= 9005) {
      CanvasMessage m{msg, wParam, lParam};
      if (msg == 9000 && lParam) {
        const MSG* record = reinterpret_cast<const MSG*>(lParam);
        m.record = record->message;
        if (record->message == 9020 && record->lParam)
          m.move = *reinterpret_cast<const POINT*>(record->lParam);
      }
      log.push_back(m);
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// The text of a written PDF, in GBK as the cell texts are.
std::string PdfText(const std::string& file) { return suitetest::PdfText(file).GetString(); }

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class TableItem : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(
        canvas.CreateEx(0, nullptr, "canvas", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr));
    MakeTable();
  }
  // A fresh 4 x 4 table of cells 80 x 30 labelled "r,c"; the previous one goes.
  void MakeTable() {
    if (table && table->GetSafeHwnd()) table->DestroyWindow();  // deletes the table
    table = new CMyGridCtrl;
    ASSERT_TRUE(table->Create(CRect(10, 10, 410, 210), &canvas, 31, WS_CHILD | WS_VISIBLE));
    table->SetRowCount(4);
    table->SetColumnCount(4);
    for (int r = 0; r < 4; r++) table->SetRowHeight(r, 30);
    for (int c = 0; c < 4; c++) table->SetColumnWidth(c, 80);
    gridtest::LabelCells(*table);
    canvas.log.clear();
  }
  void TearDown() override {
    for (UINT vk : {VK_CONTROL, VK_MENU, VK_SHIFT}) ui::test::KeyUp(vk);
    ui::test::ResetInput();
    ui::test::ResetModal();
    if (table->GetSafeHwnd()) table->DestroyWindow();  // deletes the table
    canvas.DestroyWindow();
  }
  // A point inside the cell, in the table's client coordinates.
  CPoint In(int row, int col) {
    CRect rc;
    table->GetCellRect(row, col, &rc);
    return rc.CenterPoint();
  }
  void RightDoubleClick(int row, int col) {
    table->SetFocusCell(row, col);
    ui::test::DoubleClick(table->m_hWnd, In(row, col), ui::test::kRight);
  }
  std::vector<CString> Questions() {
    std::vector<CString> out;
    for (const ui::test::ShownMessageBox& box : ui::test::ShownMessageBoxes()) out.push_back(box.text);
    return out;
  }
  suitetest::TempFolder temp{"table-item"};
  fs::path dir = temp.path();
  CanvasWnd canvas;
  CMyGridCtrl* table = nullptr;
};

// ---- notifications and the design-mode drag ----

TEST_F(TableItem, FocusSizeAndDesignReleasesAreReportedWithTheControlId) {
  table->SetFocus();
  canvas.SetFocus();
  table->SetWindowPos(nullptr, 0, 0, 300, 150, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_EQ((std::vector<UINT>{9001, 9002, 9004}), canvas.Messages());
  for (const CanvasMessage& m : canvas.log) {
    EXPECT_EQ(31u, m.wParam);
    EXPECT_EQ(0, m.lParam);
  }
  // Outside design mode a release is the grid's alone; in design mode it reports the focus with
  // the mouse flags of the release.
  canvas.log.clear();
  ui::test::Click(table->m_hWnd, In(1, 1));
  EXPECT_EQ((std::vector<UINT>{9001}), canvas.Messages());
  canvas.log.clear();
  table->SetDesign(TRUE);
  const CPoint pt = In(1, 1);
  table->SendMessage(WM_LBUTTONUP, MK_SHIFT, MAKELPARAM(pt.x, pt.y));
  ASSERT_EQ((std::vector<UINT>{9001}), canvas.Messages());
  EXPECT_EQ(31u, canvas.log.back().wParam);
  EXPECT_EQ(MK_SHIFT, canvas.log.back().lParam);
}

TEST_F(TableItem, OnlyAUserDragInDesignModeIsReportedAsAMove) {
  table->SetDesign(TRUE);
  ui::test::ScriptDrag(15, -4);
  ui::test::MouseDown(table->m_hWnd, In(1, 1));
  ui::test::MouseUp(table->m_hWnd, In(1, 1));
  int moves = 0;
  for (const CanvasMessage& m : canvas.log)
    if (m.msg == 9000) {
      moves++;
      EXPECT_EQ(0u, m.wParam);
      EXPECT_EQ(9020u, m.record);
      EXPECT_EQ(15, m.move.x);
      EXPECT_EQ(-4, m.move.y);
    }
  EXPECT_EQ(1, moves);
  EXPECT_EQ(-1, table->m_nMoveX);

  // A move by program, and any drag outside design mode, is not reported.
  canvas.log.clear();
  table->SetWindowPos(nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  table->SetDesign(FALSE);
  ui::test::ScriptDrag(20, 20);
  ui::test::Click(table->m_hWnd, In(1, 1));
  for (const CanvasMessage& m : canvas.log) EXPECT_NE(9000u, m.msg);
}

// ---- structure editing ----

struct StructureCase {
  std::vector<UINT> keys;
  const char* question;
  int rows, cols;
  const char* cell11;  // the text at (1, 1) afterwards
};

TEST_F(TableItem, RightDoubleClickWithKeysInsertsOrDeletesAfterConfirmation) {
  const StructureCase cases[] = {
      {{VK_CONTROL, VK_SHIFT}, "你将要在当前列位置删除一列，是否继续？", 4, 3, "1,2"},
      {{VK_MENU, VK_SHIFT}, "你将要在当前行位置删除一行，是否继续？", 3, 4, "2,1"},
      {{VK_CONTROL}, "你将要在当前列位置插入一列，是否继续？", 4, 5, ""},
      {{VK_MENU}, "你将要在当前行位置插入一行，是否继续？", 5, 4, ""},
      // With Ctrl and Alt the column is worked on, and the question says so.
      {{VK_CONTROL, VK_MENU}, "你将要在当前列位置插入一列，是否继续？", 4, 5, ""},
  };
  for (const StructureCase& c : cases) {
    MakeTable();
    ui::test::ResetModal();
    table->SetDesign(TRUE);
    for (UINT vk : c.keys) ui::test::KeyDown(vk);
    ui::test::AnswerMessageBox(IDYES);
    RightDoubleClick(1, 1);
    EXPECT_EQ(std::vector<CString>{CString(c.question)}, Questions()) << c.question;
    EXPECT_EQ(c.rows, table->GetRowCount()) << c.question;
    EXPECT_EQ(c.cols, table->GetColumnCount()) << c.question;
    EXPECT_STREQ(c.cell11, table->GetItemText(1, 1).GetString()) << c.question;
    for (UINT vk : c.keys) ui::test::KeyUp(vk);
  }
}

TEST_F(TableItem, AnsweringNoOrLeavingDesignModeChangesNothing) {
  table->SetDesign(TRUE);
  ui::test::KeyDown(VK_CONTROL);
  ui::test::KeyDown(VK_SHIFT);
  ui::test::AnswerMessageBox(IDNO);
  RightDoubleClick(1, 1);
  EXPECT_EQ(1u, Questions().size());
  EXPECT_EQ(4, table->GetColumnCount());
  table->SetDesign(FALSE);
  ui::test::ResetModal();
  RightDoubleClick(1, 1);
  EXPECT_TRUE(Questions().empty());
  EXPECT_EQ(4, table->GetColumnCount());
}

TEST_F(TableItem, RightDoubleClickMergesTheSelectionAndSplitsAMergedCell) {
  table->SetDesign(TRUE);
  table->SetFocusCell(1, 1);
  table->SetSelectedRange(1, 1, 2, 3);
  ui::test::AnswerMessageBox(IDYES);
  ui::test::DoubleClick(table->m_hWnd, In(1, 1), ui::test::kRight);
  ASSERT_EQ(std::vector<CString>{CString("你将要合并选中的单元格，是否继续？")}, Questions());
  EXPECT_EQ(2, table->GetCell(1, 1)->GetRowSpan());
  EXPECT_EQ(3, table->GetCell(1, 1)->GetColSpan());
  // Covered cells point back to the top left cell.
  EXPECT_EQ(0, table->GetCell(1, 3)->GetRowSpan());
  EXPECT_EQ(-2, table->GetCell(1, 3)->GetColSpan());
  EXPECT_EQ(-1, table->GetCell(2, 2)->GetRowSpan());
  EXPECT_EQ(-1, table->GetCell(2, 2)->GetColSpan());
  EXPECT_EQ(1, table->GetCell(3, 1)->GetRowSpan());

  ui::test::ResetModal();
  ui::test::AnswerMessageBox(IDYES);
  ui::test::DoubleClick(table->m_hWnd, In(1, 1), ui::test::kRight);
  ASSERT_EQ(std::vector<CString>{CString("你将要分解这个单元格，是否继续？")}, Questions());
  for (int r = 1; r <= 2; r++)
    for (int c = 1; c <= 3; c++) {
      EXPECT_EQ(1, table->GetCell(r, c)->GetRowSpan()) << r << "," << c;
      EXPECT_EQ(1, table->GetCell(r, c)->GetColSpan()) << r << "," << c;
    }
}

TEST_F(TableItem, ASelectionHoldingAMergedCellIsNotMergedAgain) {
  table->SetDesign(TRUE);
  table->GetCell(2, 2)->SetRowSpan(2);
  table->GetCell(3, 2)->SetRowSpan(-1);
  table->SetFocusCell(1, 1);
  table->SetSelectedRange(1, 1, 2, 2);
  ui::test::DoubleClick(table->m_hWnd, In(1, 1), ui::test::kRight);
  ASSERT_EQ(std::vector<CString>{CString("存在被合并的单元格，不能再次合并")}, Questions());
  EXPECT_EQ(1, table->GetCell(1, 1)->GetRowSpan());
  EXPECT_EQ(1, table->GetCell(1, 1)->GetColSpan());

  // A single cell is no merge at all: nothing is asked.
  ui::test::ResetModal();
  table->SetFocusCell(0, 0);
  table->SetSelectedRange(0, 0, 0, 0);
  ui::test::DoubleClick(table->m_hWnd, In(0, 0), ui::test::kRight);
  EXPECT_TRUE(Questions().empty());
}

// ---- dictionary menu ----

class TableDictionary : public TableItem {
 protected:
  void SetUp() override {
    TableItem::SetUp();
    suitetest::WriteFile(
        dir / "items.xml",
        "<?xml version=\"1.0\" encoding=\"GBK\"?>"
        "<Dict><Finding><Result><I>未见异常</I><I></I><I>异常</I></Result>"
        "<COMMON><I>待查</I></COMMON></Finding><Other><Common><I>x</I></Common></Other></Dict>");
    table->SetStyleDir(dir.string().c_str());
    table->SetBindField("finding");
    table->GetCell(1, 1)->SetName("RESULT");
    table->GetCell(1, 2)->SetName("note");
  }
  // Right click on a cell; the texts of the menu shown, empty when none was.
  std::vector<CString> MenuAt(int row, int col, UINT choice = 0) {
    ui::test::ResetModal();
    ui::test::ChooseMenuItem(choice);
    table->SetFocusCell(row, col);
    ui::test::Click(table->m_hWnd, In(row, col), ui::test::kRight);
    ui::test::PumpMessages();
    std::vector<CString> out;
    const auto menus = ui::test::ShownMenus();
    if (menus.empty()) return out;
    for (const ui::test::ShownMenuItem& item : menus.back().items) out.push_back(item.text);
    return out;
  }
};

TEST_F(TableDictionary, TheCellsOwnTextsElseTheCommonOnesAreOfferedAndPicked) {
  EXPECT_EQ((std::vector<CString>{"未见异常", "异常"}), MenuAt(1, 1, 2001));
  EXPECT_STREQ("异常", table->GetItemText(1, 1).GetString());
  EXPECT_EQ(0, table->m_arrMenuText.GetSize());
  EXPECT_EQ(ui::test::ShownMenus().back().items[0].id, 2000u);

  EXPECT_EQ((std::vector<CString>{"待查"}), MenuAt(1, 2, 2000));
  EXPECT_STREQ("待查", table->GetItemText(1, 2).GetString());
  // Cancelled: the text stays.
  MenuAt(1, 2, 0);
  EXPECT_STREQ("待查", table->GetItemText(1, 2).GetString());
}

TEST_F(TableDictionary, NoMenuWithoutANamedWritableCellOrAStyleFolderOrField) {
  EXPECT_TRUE(MenuAt(2, 2).empty());  // unnamed
  table->SetItemState(1, 1, table->GetItemState(1, 1) | GVIS_READONLY);
  EXPECT_TRUE(MenuAt(1, 1).empty());
  EXPECT_FALSE(MenuAt(1, 2).empty());
  table->SetBindField("Missing");
  EXPECT_TRUE(MenuAt(1, 2).empty());
  table->SetBindField("finding");
  table->SetStyleDir("");
  EXPECT_TRUE(MenuAt(1, 2).empty());
  table->SetStyleDir((dir / "nowhere").string().c_str());
  EXPECT_TRUE(MenuAt(1, 2).empty());
  // A stray command outside the texts changes nothing.
  table->SetFocusCell(1, 2);
  table->SendMessage(WM_COMMAND, 2005, 0);
  EXPECT_STREQ("1,2", table->GetItemText(1, 2).GetString());
}

// ---- printing ----

const char* const kFixed[] = {"首行", "次行", "三行", "末行"};
const char* const kBody[] = {"甲", "乙", "丙", "丁"};

class TablePrint : public TableItem {
 protected:
  void SetUp() override {
    TableItem::SetUp();
    gdi::PrinterConfig pdf;
    pdf.name = "Ward PDF";
    pdf.folder = (dir / "pdf").string();
    pdf.dpi = 96;
    gdi::SetPrinters({pdf}, "Ward PDF");
    table->SetFixedColumnCount(1);
    // Chinese labels: the PDF writes Latin text in these fonts as full-width forms.
    for (int r = 0; r < 4; r++) {
      table->SetItemText(r, 0, kFixed[r]);
      table->SetItemText(r, 2, kBody[r]);
    }
    table->SetItemText(0, 3, "检查");
  }
};

TEST_F(TablePrint, APrinterPageGetsTheRowsThatFitWholeFixedColumnsIncluded) {
  CDC dc;
  ASSERT_TRUE(dc.CreateDC("WINSPOOL", "Ward PDF", nullptr, nullptr));
  ASSERT_GT(dc.StartDoc("table"), 0);
  dc.StartPage();
  CPrintInfo info;
  // Room for three rows of 30 (the fourth would end at 119).
  table->PrintReport(&dc, &info, CRect(100, 100, 500, 200));
  table->PrintReport(nullptr, &info, CRect(100, 100, 500, 200));
  table->PrintReport(&dc, nullptr, CRect(100, 100, 500, 200));
  dc.EndPage();
  dc.EndDoc();
  const auto files = gdi::LastPrintedFiles();
  ASSERT_EQ(1u, files.size());
  const std::string text = PdfText(files[0]);
  for (const char* shown : {kFixed[0], kFixed[2], kBody[0], kBody[2], "检查"})
    EXPECT_TRUE(Has(text, shown)) << shown << text;
  EXPECT_FALSE(Has(text, kFixed[3])) << text;
  EXPECT_FALSE(Has(text, kBody[3]));
  EXPECT_EQ(CPoint(0, 0), dc.GetWindowOrg());
}

TEST_F(TablePrint, LinesOfTheRowsThatFitAreDrawnAtTheRectangleAndTheOriginIsPutBack) {
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) table->SetItemText(r, c, "");
  table->SetGridLines(GVL_BOTH);
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  CBitmap bmp;
  ASSERT_TRUE(bmp.CreateCompatibleBitmap(&dc, 500, 250));
  CBitmap* old = dc.SelectObject(&bmp);
  dc.FillSolidRect(0, 0, 500, 250, RGB(255, 255, 255));
  dc.SetWindowOrg(-5, 0);
  CPrintInfo info;
  // 100 high: rows 0 to 2 (bottoms 29, 59, 89 from the top); the fixed column is 80 wide.
  table->PrintReport(&dc, &info, CRect(95, 100, 495, 200));
  EXPECT_EQ(CPoint(-5, 0), dc.GetWindowOrg());
  dc.SetWindowOrg(0, 0);
  struct Probe {
    int x, y;
    bool inked;
  };
  const Probe probes[] = {
      {300, 100, true},                     // top line of row 0
      {300, 189, true},                     // bottom of row 2
      {300, 219, false},                    // row 3 does not fit
      {419, 150, true},                     // right edge of the last body column (180 + 3 x 80 - 1)
      {419, 205, false}, {179, 150, true},  // right edge of the fixed column
      {100, 150, true},                     // left edge of column 0
      {140, 189, true},                     // fixed column: bottom of row 2
      {140, 219, false},                    // the fixed column stops at the same height
  };
  for (const Probe& p : probes)
    EXPECT_EQ(p.inked, dc.GetPixel(p.x, p.y) != RGB(255, 255, 255)) << p.x << "," << p.y;
  dc.SelectObject(old);
}

TEST_F(TablePrint, APdfPageGetsTheRowsThatFitAndTheFlipSettingIsKept) {
  CPdfDC pdf;
  ASSERT_TRUE(pdf.AddPage(595, 842));
  pdf.SetFlipY(0);
  // Half scale: rows of 15 points; 50 points hold three.
  table->PrintPDF(&pdf, CRect(50, 50, 400, 100), 0.5f);
  EXPECT_EQ(0, pdf.m_bFlipY);
  EXPECT_EQ(1, table->PrintRowButtonsPDF(&pdf, CRect(50, 400, 400, 420), 0.5f));
  table->PrintPDF(nullptr, CRect(50, 50, 400, 100), 0.5f);
  const std::string file = (dir / "table.pdf").string();
  ASSERT_TRUE(pdf.SaveToFile(file.c_str()));
  const std::string text = PdfText(file);
  for (const char* shown : {kFixed[0], kFixed[2], kBody[0], kBody[2]})
    EXPECT_TRUE(Has(text, shown)) << shown << text;
  // The fourth row fits neither in the body nor among the fixed cells (also printed alone below).
  EXPECT_FALSE(Has(text, kBody[3])) << text;
  EXPECT_FALSE(Has(text, kFixed[3])) << text;

  table->SetFixedColumnCount(0);
  EXPECT_EQ(0, table->PrintRowButtonsPDF(&pdf, CRect(50, 400, 400, 420), 0.5f));
}

}  // namespace
