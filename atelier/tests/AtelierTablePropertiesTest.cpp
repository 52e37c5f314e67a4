// The table and cell groups of the property list on a table item of the canvas: the rows read
// from the grid and its focus cell, and every write-back read back from the grid, its cells and
// the grid data the canvas saves, for the focus cell alone and for a selected range.
#include "AtelierDlgFixture.h"

#include <grid/MyGridCtrl.h>
#include <propgrid/CBCGPFontProp.h>
#include <ui/UiTest.h>

#include <string>
#include <vector>

namespace ateliertest {
namespace {

using Names = std::vector<std::string>;

// VARIANT_TRUE is -1, so a row set to true reads back as -1, not 1; the checks on boolean rows and
// on GetRowResize compare with that number.
COleVariant Bool(bool value) { return COleVariant((short)(value ? VARIANT_TRUE : VARIANT_FALSE), VT_BOOL); }

// Starts each test with a 4 by 4 grid in which a cell's name and text both give its row and
// column, so the cell at row 2, column 1 is "c21". A test can thus work out the expected content
// of an untouched cell, and a name clash is easy to provoke.
class AtelierTablePropertiesTest : public AtelierDlgTest {
 protected:
  void SetUp() override {
    AtelierDlgTest::SetUp();
    Open();
    // Cleared after the dialog is open, so that a box shown while opening is not counted among
    // those a test provokes.
    ui::test::ResetModal();
    table = Add("exam.table", itTable, CRect(40, 40, 440, 240));
    grid = dynamic_cast<CMyGridCtrl*>(table->m_pWnd);
    ASSERT_NE(nullptr, grid);
    grid->SetRowCount(4);
    grid->SetColumnCount(4);
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) {
        CString name;
        name.Format("c%d%d", r, c);
        grid->GetCell(r, c)->SetName(name);
        grid->GetCell(r, c)->SetText(name);
      }
    // The tests build the sheet themselves through BuildItemProperties, so the dialog's current
    // item is set by hand to the same table.
    dlg->m_nCurItemId = (int)table->m_nCtrlID;
  }
  void TearDown() override {
    ui::test::ResetModal();
    AtelierDlgTest::TearDown();
  }
  // The focus cell and the selected range, then the sheet of the table.
  void Focus(int row, int col, CCellRange range = CCellRange()) {
    // Focus and range must be in the grid before the sheet is built, because the cell group is
    // made from the focus cell as it stands then. Leaving out the range gives the default
    // CCellRange, which the tests use for a write to the focus cell alone.
    grid->SetFocusCell(row, col);
    grid->SetSelectedRange(range);
    dlg->BuildItemProperties(table);
  }
  Names Groups() {
    Names names;
    for (int i = 0; i < dlg->m_wndPropList.GetPropertyCount(); ++i)
      names.push_back(std::string(dlg->m_wndPropList.GetProperty(i)->GetName()));
    return names;
  }
  // Both the table and the cell group have rows called Font, TextColor and BgColor, so a row name
  // is looked up within its group. The result is null when the group or row is not on the sheet;
  // Int and Text use it unchecked, so they need a row that is shown.
  CBCGPProp* Row(const char* group, const char* name) {
    for (int i = 0; i < dlg->m_wndPropList.GetPropertyCount(); ++i) {
      CBCGPProp* g = dlg->m_wndPropList.GetProperty(i);
      // Wrapping the name in a CString compares characters; two plain char pointers would be
      // compared as addresses.
      if (CString(g->GetName()) != group) continue;
      for (int j = 0; j < g->GetSubItemsCount(); ++j)
        if (CString(g->GetSubItem(j)->GetName()) == name) return g->GetSubItem(j);
    }
    return nullptr;
  }
  // The row is found afresh by name for each commit, so a test holds no row pointer across a
  // change that may rebuild the sheet.
  void CommitCell(const char* name, const COleVariant& value) { Commit(Row("单元格属性", name), value); }
  void CommitTable(const char* name, const COleVariant& value) { Commit(Row("表格属性", name), value); }
  // Reads the long member of the variant, so it suits the number rows; boolean rows go through
  // BooleanOfValue and text rows through Text.
  int Int(const char* group, const char* name) { return (int)Row(group, name)->GetValue().lVal; }
  std::string Text(const char* group, const char* name) {
    return std::string(TextOfValue(Row(group, name)->GetValue()));
  }
  // Gives the saved text from the table's name to the end, which leaves out what is saved before
  // the table. If the name is not found the result is empty, and the searches made in it then
  // fail.
  std::string Saved() {
    const std::string text = SavedText();
    const size_t at = text.find("<NAME>exam.table</NAME>");
    return at == std::string::npos ? std::string() : text.substr(at);
  }

  CReportItem* table = nullptr;
  CMyGridCtrl* grid = nullptr;
};

TEST_F(AtelierTablePropertiesTest, TheTableAndCellGroupsShowTheGridAndItsFocusCell) {
  grid->GetCell(2, 0)->SetRowType("Body");
  // 0x01 centres the text and 0x20 makes it a single line, as the Align and SingleLine rows show
  // further down. The state is changed with an OR on the next line so that the cell's other state
  // bits survive.
  grid->GetCell(2, 1)->SetFormat(0x01 | 0x20);
  grid->GetCell(2, 1)->SetState(grid->GetCell(2, 1)->GetState() | 0x08);
  grid->GetCell(2, 1)->SetFormula("([c00]+[c01])/2");
  grid->GetCell(2, 1)->SetResultFormat("%.2f");
  grid->SetGridLines(2);
  grid->SetTCColorText("阳性:FF0000");
  // The binding is set on the item and on the grid alike, so the BindField row reads the same from
  // either.
  table->m_strBindField = "exam.rows";
  grid->SetBindField("exam.rows");
  grid->SetColumnWidth(1, 77);
  Focus(2, 1);
  // The order counts too: GetProperty(2) and GetProperty(3) below rely on the table group coming
  // third and the cell group fourth.
  EXPECT_EQ((Names{"页面属性", "基本属性", "表格属性", "单元格属性"}), Groups());

  Names tableRows, cellRows;
  for (int i = 0; i < dlg->m_wndPropList.GetProperty(2)->GetSubItemsCount(); ++i)
    tableRows.push_back(std::string(dlg->m_wndPropList.GetProperty(2)->GetSubItem(i)->GetName()));
  for (int i = 0; i < dlg->m_wndPropList.GetProperty(3)->GetSubItemsCount(); ++i)
    cellRows.push_back(std::string(dlg->m_wndPropList.GetProperty(3)->GetSubItem(i)->GetName()));
  EXPECT_EQ((Names{"BindField", "RowCount", "ColumnCount", "FixedRowCount", "FixedColumnCount",
                   "DefaultCellHeight", "DefaultCellWidth", "RowResize", "ColumnResize", "GridLineType",
                   "Font", "TextColor", "BgColor", "TextChangeColor"}),
            tableRows);
  EXPECT_EQ((Names{"RowType", "CellHeight", "CellWidth", "Font", "TextColor", "BgColor", "Name", "Text",
                   "Align", "SingleLine", "ReadOnly", "Formula", "ResultFormat"}),
            cellRows);

  EXPECT_EQ("exam.rows", Text("表格属性", "BindField"));
  EXPECT_EQ(4, Int("表格属性", "RowCount"));
  EXPECT_EQ(2, Int("表格属性", "GridLineType"));
  EXPECT_EQ("阳性:FF0000", Text("表格属性", "TextChangeColor"));
  EXPECT_STREQ("网格线类型：0-不显示网格线;1-显示水平网格线;2-显示垂直网格线;3:显示垂直和水平网格线",
               Row("表格属性", "GridLineType")->GetDescription());
  // The type was set on column 0 while the focus is in column 1: a row's type is kept in its first
  // cell and shown for any focus cell of that row.
  EXPECT_EQ("Body", Text("单元格属性", "RowType"));
  CBCGPProp* rowType = Row("单元格属性", "RowType");
  ASSERT_EQ(4, rowType->GetOptionCount());
  EXPECT_STREQ("", rowType->GetOption(0));
  EXPECT_STREQ("Footer", rowType->GetOption(3));
  EXPECT_EQ(77, Int("单元格属性", "CellWidth"));
  EXPECT_EQ("c21", Text("单元格属性", "Name"));
  EXPECT_EQ("居中", Text("单元格属性", "Align"));
  EXPECT_EQ(-1, BooleanOfValue(Row("单元格属性", "SingleLine")->GetValue()));
  EXPECT_EQ(-1, BooleanOfValue(Row("单元格属性", "ReadOnly")->GetValue()));
  EXPECT_EQ("([c00]+[c01])/2", Text("单元格属性", "Formula"));
  EXPECT_EQ("%.2f", Text("单元格属性", "ResultFormat"));
  EXPECT_NE(nullptr, dynamic_cast<CBCGPFontProp*>(Row("单元格属性", "Font")));
}

TEST_F(AtelierTablePropertiesTest, WithoutAFocusCellOnlyThePageBasicAndTableGroupsShow) {
  Focus(-1, -1);
  EXPECT_EQ((Names{"页面属性", "基本属性", "表格属性"}), Groups());
  // A focus outside the grid counts as none.
  grid->SetFocusCell(3, 3);
  // The focus stays at (3, 3) while only rows 0 and 1 remain. The sheet is then built directly,
  // since Focus would set a new focus cell and undo the case.
  grid->SetRowCount(2);
  dlg->BuildItemProperties(table);
  EXPECT_EQ(3u, Groups().size());
}

TEST_F(AtelierTablePropertiesTest, TheTableGroupTakesTheOldThirdGroupsExpandedState) {
  Focus(1, 1);
  // The collapsed state has to outlive the rebuild done by the next Focus, and must not spread to
  // the cell group that follows.
  dlg->m_wndPropList.GetProperty(2)->Expand(FALSE);
  Focus(2, 2);
  EXPECT_FALSE(dlg->m_wndPropList.GetProperty(2)->IsExpanded());
  EXPECT_TRUE(dlg->m_wndPropList.GetProperty(3)->IsExpanded());
}

TEST_F(AtelierTablePropertiesTest, BgColorColoursTheSixSelectedCellsAndFormulaOnlyTheFocusCell) {
  Focus(1, 1, CCellRange(1, 1, 2, 3));
  // Colours are stored row by row, so cell (r, c) is at r * 4 + c; cell (1, 0), just outside the
  // range, is compared with before[4].
  std::vector<COLORREF> before;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) before.push_back(grid->GetCell(r, c)->GetBackClr());
  CommitCell("BgColor", COleVariant((long)RGB(255, 200, 0)));
  // Formula is committed with the same range selected as BgColor and Text, yet must reach cell (1,
  // 1) alone; a formula copied over the range would show in the loop below.
  CommitCell("Formula", COleVariant("[c00]*2"));
  CommitCell("Text", COleVariant("同"));
  int coloured = 0;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) {
      SCOPED_TRACE(std::to_string(r) + "," + std::to_string(c));
      const bool inside = r >= 1 && r <= 2 && c >= 1 && c <= 3;
      EXPECT_EQ(inside ? RGB(255, 200, 0) : before[r * 4 + c], grid->GetCell(r, c)->GetBackClr());
      EXPECT_EQ(inside ? "同" : "c" + std::to_string(r) + std::to_string(c),
                std::string(grid->GetCell(r, c)->GetText()));
      EXPECT_EQ(r == 1 && c == 1 ? "[c00]*2" : "", std::string(grid->GetCell(r, c)->GetFormula()));
      // Counts the cells the test itself takes as inside: rows 1 to 2 by columns 1 to 3 make 2 * 3
      // = 6. This guards the condition above, not the grid.
      coloured += inside;
    }
  EXPECT_EQ(6, coloured);
  const std::string saved = Saved();
  EXPECT_NE(std::string::npos, saved.find("[c00]*2")) << saved.substr(0, 2000);
}

TEST_F(AtelierTablePropertiesTest, ARangeOutsideTheGridIsCutToTheCellsThatExist) {
  Focus(2, 2, CCellRange(2, 2, 3, 3));
  // The sheet is not rebuilt after the row goes, so the commit meets the stale range (2, 2) to (3,
  // 3) and must write to columns 2 and 3 of row 2 without asking for a cell in row 3.
  grid->SetRowCount(3);  // row 3 goes; the range still names it
  CommitCell("TextColor", COleVariant((long)RGB(0, 0, 200)));
  EXPECT_EQ(RGB(0, 0, 200), grid->GetCell(2, 2)->GetTextClr());
  EXPECT_EQ(RGB(0, 0, 200), grid->GetCell(2, 3)->GetTextClr());
}

TEST_F(AtelierTablePropertiesTest, CellSizesGoToTheFocusRowAndColumnOrToTheRange) {
  // Taken before the first commit, so that the columns which must stay as they were have something
  // to be compared with.
  const int widths[] = {grid->GetColumnWidth(0), grid->GetColumnWidth(1), grid->GetColumnWidth(2),
                        grid->GetColumnWidth(3)};
  Focus(1, 2);
  CommitCell("CellWidth", COleVariant(90L));
  for (int c = 0; c < 4; ++c) EXPECT_EQ(c == 2 ? 90 : widths[c], grid->GetColumnWidth(c)) << c;
  const int height0 = grid->GetRowHeight(0);
  // One range serves both sizes: its rows 1 to 3 take the height and its columns 1 to 2 the width,
  // which leaves row 0 and column 3 as they were.
  Focus(1, 1, CCellRange(1, 1, 3, 2));
  CommitCell("CellHeight", COleVariant(33L));
  EXPECT_EQ(height0, grid->GetRowHeight(0));
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(33, grid->GetRowHeight(r)) << r;
  CommitCell("CellWidth", COleVariant(44L));
  EXPECT_EQ(44, grid->GetColumnWidth(1));
  EXPECT_EQ(44, grid->GetColumnWidth(2));
  EXPECT_EQ(widths[3], grid->GetColumnWidth(3));
  // A negative size goes to the grid; the row shows what the grid kept.
  CommitCell("CellWidth", COleVariant(-7L));
  EXPECT_EQ(grid->GetColumnWidth(1), Int("单元格属性", "CellWidth"));
}

TEST_F(AtelierTablePropertiesTest, FooterFromColumnTwoMarksTheWholeRow) {
  Focus(3, 2);
  CommitCell("RowType", COleVariant("Footer"));
  // The commit is made from column 2, but the type lands in column 0 and the focus cell's own type
  // stays empty. Code that looks for a row's type must therefore ask its first cell.
  EXPECT_EQ("Footer", std::string(grid->GetCell(3, 0)->GetRowType()));
  EXPECT_EQ("", std::string(grid->GetCell(3, 2)->GetRowType()));
  EXPECT_NE(std::string::npos, Saved().find("Footer"));
}

TEST_F(AtelierTablePropertiesTest, FormatRowsSetAndClearTheirBits) {
  grid->GetCell(1, 1)->SetFormat(0x10 | 0x02);
  Focus(1, 1);
  // The cases run in order on one cell, each starting from what the one before left. From 0x12,
  // SingleLine on drops 0x10 and adds 0x20 and 0x8000; off restores 0x12. Align replaces the low
  // bits and keeps 0x10, and a text it does not know counts as left. ReadOnly moves only the state
  // bit 0x08. Reordering the cases changes the expected values.
  const struct {
    const char* row;
    COleVariant value;
    DWORD format, state;
  } cases[] = {
      {"SingleLine", Bool(true), 0x02 | 0x20 | 0x8000, 0},
      {"SingleLine", Bool(false), 0x02 | 0x10, 0},
      {"Align", COleVariant("居中"), 0x01 | 0x10, 0},
      {"Align", COleVariant("左对齐"), 0x10, 0},
      {"Align", COleVariant("右对齐"), 0x02 | 0x10, 0},
      {"Align", COleVariant("斜"), 0x10, 0},
      {"ReadOnly", Bool(true), 0x10, 0x08},
      {"ReadOnly", Bool(false), 0x10, 0},
  };
  // The cell's other state bits are noted here and added to each expectation, so a commit that
  // disturbs one of them fails.
  const DWORD otherState = grid->GetCell(1, 1)->GetState() & ~0x08u;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    CommitCell(c.row, c.value);
    EXPECT_EQ(c.format, grid->GetCell(1, 1)->GetFormat());
    EXPECT_EQ(c.state | otherState, grid->GetCell(1, 1)->GetState());
  }
}

TEST_F(AtelierTablePropertiesTest, CellNamesThatAnotherCellBearsOrThatBreakTheXmlAreRefused) {
  Focus(1, 1);
  CommitCell("Name", COleVariant("c22"));
  EXPECT_EQ("c11", std::string(grid->GetCell(1, 1)->GetName()));
  EXPECT_EQ("c22", std::string(grid->GetCell(2, 2)->GetName()));
  // After the clash the row goes blank although the cell keeps "c11", so here the sheet and the
  // grid differ on purpose.
  EXPECT_EQ("", Text("单元格属性", "Name"));

  CommitCell("Name", COleVariant("体温（℃）"));
  EXPECT_EQ("c11", std::string(grid->GetCell(1, 1)->GetName()));
  const auto boxes = ui::test::ShownMessageBoxes();
  // One box for two refused names: the name already in use is turned down silently, and only the
  // character that endangers the XML is reported. The text names the first such character, the
  // opening bracket, and not the closing one.
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("项目名称【体温（℃）】包含字符【（】，可能导致报告XML异常，请确认！！！",
            std::string(boxes[0].text));

  CommitCell("Name", COleVariant("exam.temperature"));
  EXPECT_EQ("exam.temperature", std::string(grid->GetCell(1, 1)->GetName()));
  EXPECT_NE(std::string::npos, Saved().find("exam.temperature"));
}

TEST_F(AtelierTablePropertiesTest, TableRowsChangeTheGridAndItsSavedData) {
  Focus(1, 1);
  CommitTable("BindField", COleVariant("exam.items"));
  CommitTable("ColumnCount", COleVariant(6L));
  CommitTable("RowCount", COleVariant(5L));
  CommitTable("FixedRowCount", COleVariant(1L));
  CommitTable("DefaultCellHeight", COleVariant(31L));
  CommitTable("GridLineType", COleVariant(1L));
  CommitTable("TextColor", COleVariant((long)RGB(1, 2, 3)));
  CommitTable("BgColor", COleVariant((long)RGB(4, 5, 6)));
  CommitTable("TextChangeColor", COleVariant("阴性:000000"));
  CommitTable("RowResize", Bool(true));
  CommitTable("ColumnResize", Bool(false));
  EXPECT_EQ("exam.items", std::string(grid->GetBindField()));
  // The binding is held twice, by the grid and by the canvas item, and one commit has to keep the
  // two equal.
  EXPECT_EQ("exam.items", std::string(table->m_strBindField));
  EXPECT_EQ(5, grid->GetRowCount());
  EXPECT_EQ(6, grid->GetColumnCount());
  EXPECT_EQ(1, grid->GetFixedRowCount());
  EXPECT_EQ(31, grid->GetDefCellHeight());
  EXPECT_EQ(1, grid->GetGridLines());
  EXPECT_EQ(RGB(1, 2, 3), grid->GetTextColor());
  EXPECT_EQ(RGB(4, 5, 6), grid->GetTextBkColor());
  EXPECT_EQ("阴性:000000", std::string(grid->GetTCColorText()));
  EXPECT_EQ(-1, grid->GetRowResize());
  EXPECT_EQ(0, grid->GetColumnResize());

  const std::string saved = Saved();
  for (const char* attribute : {"Rows=\"5\"", "Cols=\"6\"", "FixRows=\"1\"", "Lines=\"1\"", "BindField"})
    EXPECT_NE(std::string::npos, saved.find(attribute)) << attribute;

  auto* font = dynamic_cast<CBCGPFontProp*>(Row("表格属性", "Font"));
  ASSERT_NE(nullptr, font);
  // A font row is edited in place: the test fills in the row's own LOGFONT and then sends the
  // change message with the row in both parameters, instead of handing over a value through
  // Commit.
  strcpy(font->GetLogFont()->lfFaceName, "DejaVu Sans");
  font->GetLogFont()->lfHeight = -20;
  dlg->SendMessage(WM_ATELIER_PROPCHANGED, (WPARAM)font, (LPARAM)font);
  LOGFONT shown{};
  ::GetObject((HFONT)grid->SendMessage(WM_GETFONT, 0, 0), sizeof shown, &shown);
  EXPECT_STREQ("DejaVu Sans", shown.lfFaceName);
  EXPECT_EQ(-20, shown.lfHeight);
}

TEST_F(AtelierTablePropertiesTest, ACellFontGoesToTheRangeAndShowsInTheNextSheet) {
  Focus(1, 1, CCellRange(1, 1, 1, 2));
  auto* font = dynamic_cast<CBCGPFontProp*>(Row("单元格属性", "Font"));
  ASSERT_NE(nullptr, font);
  strcpy(font->GetLogFont()->lfFaceName, "DejaVu Serif");
  font->GetLogFont()->lfHeight = -18;
  dlg->SendMessage(WM_ATELIER_PROPCHANGED, (WPARAM)font, (LPARAM)font);
  for (int c = 1; c <= 2; ++c) {
    ASSERT_NE(nullptr, grid->GetCell(1, c)->GetFont());
    EXPECT_STREQ("DejaVu Serif", grid->GetCell(1, c)->GetFont()->lfFaceName);
    EXPECT_EQ(-18, grid->GetCell(1, c)->GetFont()->lfHeight);
  }
  const LOGFONT* untouched = grid->GetCell(1, 3)->GetFont();
  // A cell without a font of its own may give null here, so both null and another face count as
  // untouched.
  EXPECT_TRUE(!untouched || std::string(untouched->lfFaceName) != "DejaVu Serif");
  // Moving the focus to the range's other cell rebuilds the sheet, so the face read next comes
  // from cell (1, 2) and not from the row edited above.
  Focus(1, 2);
  EXPECT_STREQ("DejaVu Serif",
               dynamic_cast<CBCGPFontProp*>(Row("单元格属性", "Font"))->GetLogFont()->lfFaceName);
}

TEST_F(AtelierTablePropertiesTest, FixedColumnsAndDefaultSizesGoToTheGrid) {
  Focus(1, 1);
  const int width = grid->GetColumnWidth(2);
  CommitTable("FixedColumnCount", COleVariant(2L));
  CommitTable("DefaultCellWidth", COleVariant(55L));
  // Follows the valid count on purpose: the refused -1 must leave the 2 in place, not bring back
  // the count from before it.
  CommitTable("FixedColumnCount", COleVariant(-1L));
  EXPECT_EQ(2, grid->GetFixedColumnCount());
  EXPECT_EQ(2, Int("表格属性", "FixedColumnCount"));  // the grid kept its count
  EXPECT_EQ(55, grid->GetDefCellWidth());
  EXPECT_EQ(width, grid->GetColumnWidth(2));  // existing columns keep their widths
  EXPECT_NE(std::string::npos, Saved().find("FixCols=\"2\""));
}

TEST_F(AtelierTablePropertiesTest, CountsTheGridCouldNotLoadAgainAreRefused) {
  Focus(1, 1);
  // The cases share one grid, so their order matters. The 25000 rows are accepted with 4 columns,
  // 100000 cells in all; a fifth column would then make 125000 and is refused with a box, though 5
  // is a small count in itself. The negative count is refused without a box.
  const struct {
    const char* row;
    long value;
    int kept;
    bool warned;
  } cases[] = {
      {"RowCount", 2000000000L, 4, true}, {"ColumnCount", 25001L, 4, true},
      {"FixedRowCount", 25001L, 0, true}, {"RowCount", -3L, 4, false},
      {"RowCount", 25000L, 25000, false}, {"ColumnCount", 5L, 4, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.value));
    // Cleared for each case, so that the check on the box speaks of this commit alone.
    ui::test::ResetModal();
    CommitTable(c.row, COleVariant(c.value));
    EXPECT_EQ(c.kept, Int("表格属性", c.row));
    EXPECT_EQ(c.warned, !ui::test::ShownMessageBoxes().empty());
  }
  EXPECT_EQ(25000, grid->GetRowCount());
  EXPECT_EQ(4, grid->GetColumnCount());
  // What was saved loads again.
  CMyGridCtrl copy;
  // The largest grid accepted above is the one loaded here, which ties the limits on the counts to
  // what SetGridData takes back.
  EXPECT_TRUE(copy.SetGridData(grid->GetGridData()));
}

}  // namespace
}  // namespace ateliertest
