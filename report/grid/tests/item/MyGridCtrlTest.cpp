// The table item: GridData, named-cell texts, the Body block, formulas and colours. The canvas
// services come from the report library, installed as the canvas installs them.
#include <grid/MyGridCtrl.h>

#include <report/ReportItemKinds.h>
#include <xml/XML_PARSER.h>

#include <gtest/gtest.h>
#include <ui/UiTest.h>

#include <string>

namespace {

// Googletest calls SetUp once, before the first test runs, so the table item kind is installed by
// the time a test loads or writes a table.
class HostServices : public ::testing::Environment {
 public:
  void SetUp() override { InstallTableItemKind(); }
};
// Initialising this constant registers the environment during static initialisation, before the
// tests are started. Googletest takes ownership of the object, so nothing here may delete it.
const ::testing::Environment* const kHost = ::testing::AddGlobalTestEnvironment(new HostServices);

// Opens the edit-end handling to tests.
class Table : public CMyGridCtrl {
 public:
  using CMyGridCtrl::OnEndEditCell;
  std::string Text(int r, int c) const { return GetItemText(r, c).GetString(); }
  std::string Text(const char* name) const {
    const CGridCellBase* cell = GetCellByName(name);
    return cell ? cell->GetText() : "<none>";
  }
  CGridCellBase* Cell(const char* name) const { return GetCellByName(name); }
};

// A head row, one Body row, a total row with a formula and a last row.
const char* const kBodyTable =
    "<B><T Rows=\"4\" Cols=\"2\" FixRows=\"0\" FixCols=\"0\" Lines=\"3\">"
    "<R><C Name=\"Title\" Text=\"检查报告\"/><C Name=\"date\"/></R>"
    "<R RowType=\"Body\"><C Name=\"item\" Text=\"项目\"/><C Name=\"value\" Text=\"1\"/></R>"
    "<R><C Name=\"total\" Formula=\"[value]*2\" ResultFormat=\"%.0f\"/><C/></R>"
    "<R><C Name=\"sign\" Text=\"医师\"/><C/></R></T></B>";

// Counts plain substrings, so a short pattern also matches inside a longer attribute name:
// "Format=" is found in "ResultFormat=" too.
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Each edit below touches a different part of the stored layout. The table is then written, loaded
// into a second table and written again.
TEST(TableGridData, RoundTripKeepsLayoutCellsAndGbkTexts) {
  Table a;
  ASSERT_TRUE(a.SetGridData(kBodyTable));
  a.SetRowHeight(1, 40);
  a.SetColumnWidth(1, 123);
  a.SetItemText(3, 1, "结论：未见异常");
  a.SetItemBkColour(3, 1, RGB(255, 0, 0));
  a.GetCell(3, 1)->SetState(GVIS_READONLY);
  // A span of 2 on the first cell goes with a span of 0 on the cell it covers. Both values have to
  // come back from the text.
  a.GetCell(0, 0)->SetColSpan(2);
  a.GetCell(0, 1)->SetColSpan(0);
  LOGFONT lf = *a.GetGridLogFont();
  lf.lfHeight = -19;
  lf.lfWeight = FW_BOLD;
  a.GetCell(2, 0)->SetFont(&lf);
  a.SetTCColorText("High:(255,0,0);Low:#0000FF,#FFFF00");
  const CString data = a.GetGridData();

  Table b;
  int height = 0;
  ASSERT_TRUE(b.SetGridData(data, &height));
  // Equal texts show that loading loses nothing that was written. A property missing from both
  // texts would still pass, which is why the single values are checked below.
  EXPECT_EQ(data, b.GetGridData());
  EXPECT_EQ(4, b.GetRowCount());
  EXPECT_EQ(40, b.GetRowHeight(1));
  // The height handed out is the sum of the rows: the one set to 40 plus three of default height.
  EXPECT_EQ(40 + 3 * b.GetDefCellHeight(), height);
  EXPECT_EQ(123, b.GetColumnWidth(1));
  EXPECT_EQ("检查报告", b.Text("Title"));
  EXPECT_EQ("结论：未见异常", b.Text(3, 1));
  EXPECT_EQ(RGB(255, 0, 0), b.GetItemBkColour(3, 1));
  EXPECT_TRUE(b.GetItemState(3, 1) & GVIS_READONLY);
  EXPECT_EQ(2, b.GetCell(0, 0)->GetColSpan());
  EXPECT_EQ(0, b.GetCell(0, 1)->GetColSpan());
  EXPECT_EQ(-19, b.GetCell(2, 0)->GetFont()->lfHeight);
  EXPECT_EQ(FW_BOLD, b.GetCell(2, 0)->GetFont()->lfWeight);
  EXPECT_STREQ("Body", b.GetCell(1, 0)->GetRowType());
  EXPECT_STREQ("[value]*2", b.Cell("total")->GetFormula());
  // Only the "total" cell has a formula, so one calculation record is made.
  EXPECT_EQ(1, b.GetCacluCount());
  EXPECT_EQ(2, b.GetTCColorCount());
  // The text of a cell is also its default text after loading.
  EXPECT_STREQ("结论：未见异常", b.GetCell(3, 1)->GetTextDefault());
}

TEST(TableGridData, PlainCellsStillCarryReadOnlyAndFormat) {
  Table t;
  t.SetRowCount(2);
  t.SetColumnCount(3);
  const std::string data = t.GetGridData().GetString();
  EXPECT_EQ(6, Count(data, "ReadOnly=\"0\""));
  // Six cells give six matches. As the pattern would also match "ResultFormat=", this shows as
  // well that plain cells write no result format.
  EXPECT_EQ(6, Count(data, "Format=\""));
  EXPECT_EQ(0, Count(data, "Name="));
  EXPECT_EQ(0, Count(data, "TextColor="));
  // The row type is written once per row, even when empty, so two rows give two matches.
  EXPECT_EQ(2, Count(data, "RowType=\"\""));
  EXPECT_NE(std::string::npos, data.find("Rows=\"2\" Cols=\"3\" FixRows=\"0\" FixCols=\"0\" Lines=\"3\""));
}

// Every case starts from a table of one row and one column. A refused text must leave that row
// count as it was, and an accepted one must end with the count in the last field.
TEST(TableGridData, HostileOrBrokenTextsAreRefusedOrBounded) {
  const std::string longFont(4000, 'A');  // decodes to 3000 bytes: only the first 60 count
  struct Case {
    const char* what;
    std::string data;
    bool ok;
    int rows;
  } cases[] = {
      {"empty", "", false, 1},
      {"not XML", "<B><T Rows=", false, 1},
      {"no T", "<B><X Rows=\"3\"/></B>", false, 1},
      {"lower-case t", "<B><t Rows=\"3\"/></B>", false, 1},
      {"too many cells", "<B><T Rows=\"100000\" Cols=\"100000\"/></B>", false, 1},
      {"negative counts", "<B><T Rows=\"-5\" Cols=\"-2\"/></B>", true, 1},
      {"short font", "<B><T Rows=\"2\" Cols=\"1\" Font=\"QUJD\"/></B>", true, 2},
      {"long font", "<B><T Rows=\"2\" Cols=\"1\" Font=\"" + longFont + "\"/></B>", true, 2},
      {"more R than rows", "<B><T Rows=\"1\" Cols=\"1\"><R/><R/><R><C/><C/></R></T></B>", true, 1},
      {"huge spans", "<B><T Rows=\"2\" Cols=\"2\"><R><C RowSpan=\"99999\" ColSpan=\"-99999\"/></R></T></B>",
       true, 2},
      {"huge numbers", "<B><T Height=\"99999999999999\" Rows=\"1\" Cols=\"1\"><R Height=\"-4\"/></T></B>",
       true, 1},
  };
  // The case name is added to each message, since the loop alone would not tell which text failed.
  for (const Case& c : cases) {
    Table t;
    t.SetRowCount(1);
    t.SetColumnCount(1);
    // SetGridData returns a BOOL, so it is compared with FALSE to get a real bool to set against
    // the expected one.
    EXPECT_EQ(c.ok, t.SetGridData(c.data.c_str()) != FALSE) << c.what;
    EXPECT_EQ(c.rows, t.GetRowCount()) << c.what;
    EXPECT_EQ(0, t.GetCacluCount()) << c.what;
  }
  Table spans;
  // Index 9 is "huge spans" and index 7 below is "long font", so a case inserted before them
  // shifts both numbers.
  ASSERT_TRUE(spans.SetGridData(cases[9].data.c_str()));
  // Spans are cut to the table: 99999 rows become the 2 that exist, and -99999 columns become 0.
  EXPECT_EQ(2, spans.GetCell(0, 0)->GetRowSpan());
  EXPECT_EQ(0, spans.GetCell(0, 0)->GetColSpan());
  Table font;
  ASSERT_TRUE(font.SetGridData(cases[7].data.c_str()));
  EXPECT_EQ(0, std::string(font.GetGridLogFont()->lfFaceName).size());  // 60 zero-ish bytes
}

// The first cell with a name keeps it and a later one ends up nameless, so a lookup by name has
// one answer. Here "a" finds the text "1".
TEST(TableGridData, DuplicateNameIsDroppedForTheLaterCell) {
  Table t;
  ASSERT_TRUE(t.SetGridData(
      "<B><T Rows=\"1\" Cols=\"2\"><R><C Name=\"a\" Text=\"1\"/><C Name=\"a\" Text=\"2\"/></R></T></B>"));
  EXPECT_STREQ("a", t.GetCell(0, 0)->GetName());
  EXPECT_STREQ("", t.GetCell(0, 1)->GetName());
  EXPECT_EQ("1", t.Text("a"));
}

// ---- named-cell texts ----

TEST(TableNamedCells, OutAsAttributesOfFWithTheBodyBlockAsIRows) {
  Table t;
  ASSERT_TRUE(t.SetGridData(kBodyTable));
  // With no document passed in, the call returns the XML itself. "date" is empty, and "total" is
  // empty too because loading ran no formula, so neither appears in F.
  const std::string xml = t.GetTextByName(nullptr, FALSE).GetString();
  EXPECT_NE(std::string::npos, xml.find("<F Title=\"检查报告\" sign=\"医师\">")) << xml;
  EXPECT_NE(std::string::npos, xml.find("<I item=\"项目\" value=\"1\"/>")) << xml;
  EXPECT_EQ(std::string::npos, xml.find("date="));
  // With TRUE the attribute names are written in lower case: "Title" becomes "title".
  EXPECT_NE(std::string::npos, std::string(t.GetTextByName(nullptr, TRUE)).find("title=\"检查报告\""));

  folio::XML_PARSER doc;
  ASSERT_TRUE(doc.Load_XML("<F Title=\"old\" date=\"stale\"/>"));
  // Given a document, the call changes that document and returns a summary instead, with one
  // "name:text" line for each named cell that has text.
  const CString summary = t.GetTextByName(&doc, FALSE);
  EXPECT_EQ("Title:检查报告\r\nsign:医师\r\n", std::string(summary));
  EXPECT_EQ(std::string::npos, std::string(doc.Get_XML()).find("date="))
      << "an empty cell removes its attribute";
}

TEST(TableNamedCells, InFromTheHostWithDefaultsAndCaseSwitch) {
  Table t;
  ASSERT_TRUE(t.SetGridData(kBodyTable));
  // TRUE makes the name match ignore case, so TITLE fills the cell "Title".
  ASSERT_TRUE(t.SetTextByName("<F TITLE=\"胸部CT\" date=\"2026-12-17\"/>", TRUE));
  EXPECT_EQ("胸部CT", t.Text("Title"));
  EXPECT_EQ("2026-12-17", t.Text("date"));
  EXPECT_EQ("医师", t.Text("sign")) << "a missing attribute gives the default text";
  // With FALSE, TITLE no longer matches "Title". The cell counts as having no attribute and goes
  // back to its default text.
  ASSERT_TRUE(t.SetTextByName("<F TITLE=\"x\"/>", FALSE));
  EXPECT_EQ("检查报告", t.Text("Title")) << "case counts without the switch";
  EXPECT_FALSE(t.SetTextByName("<F", FALSE));
  // The cast picks the overload that takes a document; a bare nullptr would not say which one is
  // meant. A null document is refused.
  EXPECT_FALSE(t.SetTextByName((folio::XML_PARSER*)nullptr, FALSE));
}

TEST(TableNamedCells, FourIRowsGrowTheBodyBlockAndEmptyTextShrinksIt) {
  Table t;
  ASSERT_TRUE(t.SetGridData(kBodyTable));
  ASSERT_TRUE(
      t.SetTextByName("<F sign=\"张医生\"><I item=\"肝\" value=\"3\"/><I item=\"脾\"/><I value=\"7\"/>"
                      "<I item=\"肾\" value=\"9\"/></F>",
                      FALSE));
  int first = -1;
  EXPECT_EQ(4, t.GetBodyRowCount(&first));
  EXPECT_EQ(1, first);
  // Three rows outside the block plus four Body rows make seven.
  EXPECT_EQ(7, t.GetRowCount());
  EXPECT_EQ("肝 3|脾 1|项目 7|肾 9", t.Text(1, 0) + " " + t.Text(1, 1) + "|" + t.Text(2, 0) + " " +
                                         t.Text(2, 1) + "|" + t.Text(3, 0) + " " + t.Text(3, 1) + "|" +
                                         t.Text(4, 0) + " " + t.Text(4, 1));
  EXPECT_STREQ("", t.GetCell(2, 0)->GetName()) << "copies carry no names";
  EXPECT_EQ("张医生", t.Text("sign"));

  // Out again: one I per Body row.
  const std::string out = t.GetTextByName(nullptr, FALSE).GetString();
  EXPECT_EQ(4, Count(out, "<I "));
  // This row is a copy without names of its own, so its attribute names have to come from the
  // named first Body row, column by column.
  EXPECT_NE(std::string::npos, out.find("<I item=\"肾\" value=\"9\"/>"));

  // Resizing the block reloads the table: default texts must survive it.
  ASSERT_TRUE(t.SetTextByName("", FALSE));
  EXPECT_EQ(1, t.GetBodyRowCount());
  EXPECT_EQ(4, t.GetRowCount());
  EXPECT_EQ("项目", t.Text("item"));
  EXPECT_EQ("医师", t.Text(3, 0)) << "rows after the block are kept";
}

TEST(TableNamedCells, ShrinkingKeepsTheFirstBodyRowAndTheRowsAfter) {
  Table t;
  ASSERT_TRUE(
      t.SetGridData("<B><T Rows=\"5\" Cols=\"1\"><R><C Text=\"head\"/></R><R RowType=\"body\"><C Name=\"b\" "
                    "Text=\"b1\"/></R>"
                    "<R RowType=\"BODY\"><C Text=\"b2\"/></R><R RowType=\"Body\"><C Text=\"b3\"/></R><R><C "
                    "Text=\"foot\"/></R></T></B>"));
  // The row type is compared without regard to case: "body", "BODY" and "Body" form one block of
  // three rows.
  EXPECT_EQ(3, t.GetBodyRowCount());
  // The block cannot be emptied, so a count of 0 is refused, while asking for the count it already
  // has succeeds.
  EXPECT_FALSE(t.SetBodyRowCount(0));
  EXPECT_TRUE(t.SetBodyRowCount(3));
  ASSERT_TRUE(t.SetBodyRowCount(1));
  ASSERT_EQ(3, t.GetRowCount());
  EXPECT_EQ("head|b1|foot", t.Text(0, 0) + "|" + t.Text(1, 0) + "|" + t.Text(2, 0));
  EXPECT_EQ("b1", t.Text("b"));
  Table none;
  none.SetRowCount(2);
  none.SetColumnCount(1);
  // Without a Body row there is nothing to copy, so the call fails.
  EXPECT_FALSE(none.SetBodyRowCount(2));
}

TEST(TableNamedCells, NamesTheCanvasRefusesAreNotWritten) {
  Table t;
  ASSERT_TRUE(
      t.SetGridData("<B><T Rows=\"1\" Cols=\"2\"><R RowType=\"Body\"><C Name=\"a:b\" Text=\"1\"/>"
                    "<C Name=\"ok\" Text=\"2\"/></R></T></B>"));
  // "a:b" is left out on its own; the other cell of the same row is still written.
  const std::string out = t.GetTextByName(nullptr, FALSE).GetString();
  EXPECT_NE(std::string::npos, out.find("<I ok=\"2\"/>")) << out;
}

TEST(TablePositionForm, RoundTripByPosition) {
  Table t;
  ASSERT_TRUE(t.SetGridData(kBodyTable));
  const std::string xml = t.GetTextByCell().GetString();
  EXPECT_NE(std::string::npos, xml.find("<TB><R><C>检查报告</C><C/></R>")) << xml;
  // Texts go in by position: the nth R to the nth row and the nth C to the nth column. The third C
  // lies outside the two columns and is dropped, and the empty R only moves on to the next row.
  ASSERT_TRUE(t.SetTextByCell("<TB><R><C>甲</C><C>乙</C><C>outside</C></R><R/><R><C>5</C></R></TB>"));
  EXPECT_EQ("甲 乙", t.Text(0, 0) + " " + t.Text(0, 1));
  EXPECT_EQ("5", t.Text(2, 0)) << "no formula runs on host texts";
  EXPECT_FALSE(t.SetTextByCell("<TB>"));
}

// ---- formulas ----

TEST(TableFormulas, ResultsByFormulaFormatAndInputs) {
  // A result format is used when it holds one floating-point conversion, with any text around it.
  // An empty one, or one with %s, %n, %d or two conversions, falls back to six decimals, so 1+1
  // gives "2.000000".
  struct Case {
    const char* formula;
    const char* format;
    const char* a;
    const char* b;
    const char* result;
  } cases[] = {
      {"[a]+[b]", "%.1f", "2", "", "2.0"},
      {"[a]+[b]", "%.1f", "x", "", "0.0"},  // the calculator reads letters as 0
      {"[a]/[b]", "%.2f", "1", "0", ""},    // division by zero: empty text
      {"([a]+[b]", "%.1f", "1", "2", ""},   // unbalanced parenthesis
      {"[a]*[a]-[b]", "", "3", "4", "5.000000"},
      {"[a]+[b]", "合计%.2f元", "1.5", "1", "合计2.50元"},
      {"[a]+[b]", "%s", "1", "1", "2.000000"},
      {"[a]+[b]", "%n%f", "1", "1", "2.000000"},
      {"[a]+[b]", "%f%f", "1", "1", "2.000000"},
      {"[a]+[b]", "%d", "1", "1", "2.000000"},
      {"[a]+[b]", "%08.3f%%", "1", "1", "0002.000%"},
  };
  for (const Case& c : cases) {
    Table t;
    CString data;
    // The result format is inserted as an argument, so its own percent signs reach the XML
    // unchanged.
    data.Format(
        "<B><T Rows=\"1\" Cols=\"3\"><R><C Name=\"a\"/><C Name=\"b\"/><C Name=\"s\" Formula=\"%s\" "
        "ResultFormat=\"%s\"/></R></T></B>",
        c.formula, c.format);
    ASSERT_TRUE(t.SetGridData(data)) << c.formula;
    t.SetItemText(0, 0, c.a);
    t.SetItemText(0, 1, c.b);
    // Only the cell of "a" is named as changed; the formula runs because it uses that cell.
    t.DoCaclu(0, 0);
    EXPECT_EQ(c.result, t.Text("s")) << c.formula << " " << c.format << " a=" << c.a;
    // The key lists each input cell once, in order of first use: [a]*[a]-[b] gives the same key as
    // [a]+[b].
    EXPECT_EQ("(0,0)(0,1)", std::string(t.GetCaclu(0)->m_strKey)) << c.formula;
  }
}

TEST(TableFormulas, ChainsAreBroughtUpToDateInOneEdit) {
  Table t;
  // d depends on c, which stands after it; e depends on d.
  ASSERT_TRUE(
      t.SetGridData("<B><T Rows=\"1\" Cols=\"4\"><R><C Name=\"d\" Formula=\"[c]*2\" ResultFormat=\"%.0f\"/>"
                    "<C Name=\"a\"/><C Name=\"c\" Formula=\"[a]+1\" ResultFormat=\"%.0f\"/>"
                    "<C Name=\"e\" Formula=\"[d]+[a]\" ResultFormat=\"%.0f\"/></R></T></B>"));
  // With a = 4, c is 4+1 = 5, d is 5*2 = 10 and e is 10+4 = 14. A single pass in cell order would
  // compute d before c and leave it out of date.
  t.OnEndEditCell(0, 1, "4");
  EXPECT_EQ("5", t.Text("c"));
  EXPECT_EQ("10", t.Text("d"));
  EXPECT_EQ("14", t.Text("e"));
  t.SetDesign(TRUE);
  t.OnEndEditCell(0, 1, "9");
  EXPECT_EQ("5", t.Text("c")) << "design mode does not compute";
}

TEST(TableFormulas, CyclesStopAndMissingNamesResolveOnceTheyExist) {
  Table t;
  ASSERT_TRUE(t.SetGridData(
      "<B><T Rows=\"1\" Cols=\"3\"><R><C Name=\"p\" Formula=\"[q]+1\"/>"
      "<C Name=\"q\" Formula=\"[p]+1\"/><C Formula=\"[zz]+1\" ResultFormat=\"%.0f\"/></R></T></B>"));
  t.OnEndEditCell(0, 0, "1");  // must end, whatever the numbers
  // Records follow cell order, so index 2 is the third cell. Its formula asks for "zz", which no
  // cell has, and that gives status -1 and leaves the text empty.
  EXPECT_EQ(-1, t.GetCaclu(2)->ParseFormula());
  EXPECT_EQ("", t.Text(0, 2));
  t.GetCell(0, 0)->SetFormula("");
  t.GetCell(0, 0)->SetName("");
  Table u;
  ASSERT_TRUE(u.SetGridData(
      "<B><T Rows=\"1\" Cols=\"2\"><R><C Formula=\"[zz]+1\" ResultFormat=\"%.0f\"/><C/></R></T></B>"));
  // This first attempt fails for want of "zz". After the second cell takes that name, the next
  // edit resolves the formula again and gets 41+1 = 42.
  u.DoCaclu(0, 1);
  EXPECT_EQ(-1, u.GetCaclu(0)->m_nStatus);
  ASSERT_TRUE(u.GetCell(0, 1)->SetName("zz"));
  u.OnEndEditCell(0, 1, "41");
  EXPECT_EQ(0, u.GetCaclu(0)->m_nStatus) << "a failed resolution is not kept";
  EXPECT_EQ("42", u.Text(0, 0));
}

TEST(TableFormulas, StatusOfRecordsWithoutFormulaCellOrTable) {
  Table t;
  t.SetRowCount(1);
  t.SetColumnCount(1);
  // Neither a cell without a formula nor a null cell adds a record.
  t.AddCellCaclu(t.GetCell(0, 0));
  t.AddCellCaclu(nullptr);
  EXPECT_EQ(0, t.GetCacluCount());
  CCellCaclu noCell(&t, nullptr), noTable(nullptr, t.GetCell(0, 0)), empty(&t, t.GetCell(0, 0));
  // Each missing part has its own status: -8 for no cell, -9 for no table and -7 for an empty
  // formula.
  EXPECT_EQ(-8, noCell.ParseFormula());
  EXPECT_EQ(-9, noTable.ParseFormula());
  EXPECT_EQ(-7, empty.ParseFormula());
  EXPECT_FALSE(noCell.Caclu());
}

// ---- colours ----

TEST(TableColours, MarkupFromTheHostAndItsReset) {
  Table t;
  ASSERT_TRUE(t.SetGridData("<B><T Rows=\"1\" Cols=\"1\"><R><C Name=\"c\"/></R></T></B>"));
  // Colour markup in a host text is taken out of the text and applied to the cell.
  ASSERT_TRUE(t.SetTextByName("<F c=\"[BG=#FF0000]abc\"/>", FALSE));
  CGridCellBase* cell = t.Cell("c");
  EXPECT_STREQ("abc", cell->GetText());
  EXPECT_EQ(RGB(255, 0, 0), cell->GetBackClr());
  // The self colour is a set of bits: 1 for a text colour and 2 for a background, so both together
  // give 3.
  EXPECT_EQ(2, cell->GetSelfColor());
  // A null text carries no markup: the call returns FALSE and puts the earlier background back to
  // white.
  EXPECT_FALSE(t.ChangeCellColor(cell, nullptr));
  EXPECT_EQ(RGB(255, 255, 255), cell->GetBackClr());
  // Markup may stand anywhere and more than once, and every piece is removed. A hex colour is read
  // with or without the leading #.
  ASSERT_TRUE(t.SetTextByName("<F c=\"x[TC=(0,128,0)]y[BG=00FF00]z[TC=(0,128,0)]\"/>", FALSE));
  EXPECT_STREQ("xyz", cell->GetText());
  EXPECT_EQ(RGB(0, 128, 0), cell->GetTextClr());
  EXPECT_EQ(RGB(0, 255, 0), cell->GetBackClr());
  EXPECT_EQ(3, cell->GetSelfColor());

  CString markup, value;
  // The key must match in case, and the bracket must be closed, or nothing is found. On success
  // the whole bracket and the bare value come back separately.
  EXPECT_FALSE(CMyGridCtrl::FindKey("[bg=#FF0000]a", "BG", markup, value));
  EXPECT_FALSE(CMyGridCtrl::FindKey("[BG=#FF0000 a", "BG", markup, value));
  EXPECT_TRUE(CMyGridCtrl::FindKey("a[BG=1]b", "BG", markup, value));
  EXPECT_EQ("[BG=1]", std::string(markup));
  EXPECT_EQ("1", std::string(value));
}

TEST(TableColours, RulesColourCellsByTheirWholeTextAfterAnEdit) {
  Table t;
  ASSERT_TRUE(
      t.SetGridData("<B><T Rows=\"1\" Cols=\"1\" TCColor=\"High:(255,0,0);Low: #0000FF , #FFFF00;;:1;bad;"
                    "Mid:,#00FF00\"><R><C/></R></T></B>"));
  // Of the entries between semicolons, High, Low and Mid count. The empty ones, the one without a
  // name and the one without a colon are skipped.
  ASSERT_EQ(3, t.GetTCColorCount());
  CMyGridCtrl::CTCColor rule;
  ASSERT_TRUE(t.GetTCColor("High", rule));
  EXPECT_EQ(RGB(255, 0, 0), rule.m_crText);
  // The commas inside the parentheses belong to the colour and do not start a background, so the
  // background stays at -1, meaning none is set.
  EXPECT_EQ((COLORREF)-1, rule.m_crBack);
  t.OnEndEditCell(0, 0, "Low");
  CGridCellBase* cell = t.GetCell(0, 0);
  EXPECT_EQ(RGB(0, 0, 255), cell->GetTextClr());
  EXPECT_EQ(RGB(255, 255, 0), cell->GetBackClr());
  EXPECT_EQ(3, cell->GetSelfColor());
  // Rules compare the whole text and its case. "low" matches none, so the colours of "Low" are
  // taken back to black on white.
  t.OnEndEditCell(0, 0, "low");
  EXPECT_EQ(RGB(0, 0, 0), cell->GetTextClr());
  EXPECT_EQ(RGB(255, 255, 255), cell->GetBackClr());
  t.OnEndEditCell(0, 0, "Mid");
  // "Mid" has nothing before its comma, so it sets a background alone.
  EXPECT_EQ(2, cell->GetSelfColor());
  EXPECT_EQ(RGB(0, 255, 0), cell->GetBackClr());
}

// ---- window ----

TEST(TableWindow, FitsItsRowsAndDeletesItselfWithItsWindow) {
  CWnd host;
  ASSERT_TRUE(
      host.CreateEx(0, nullptr, "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr));
  // The table must come from new, because it deletes itself when its window is destroyed. The
  // pointer must not be used or deleted after that.
  Table* t = new Table;
  ASSERT_TRUE(t->Create(CRect(10, 20, 210, 220), &host, 5, WS_CHILD | WS_VISIBLE));
  t->SetDesign(FALSE);
  EXPECT_TRUE(t->GetTitleTips());
  ASSERT_TRUE(t->SetGridData(kBodyTable));
  t->SetGridPosition(0);
  CRect rc;
  t->GetWindowRect(&rc);
  // GetWindowRect gives screen coordinates, while the table was placed in those of the host, so
  // they are converted before comparing.
  host.ScreenToClient(&rc);
  // Position and width stay as created; the height goes from 200 to that of the rows.
  EXPECT_EQ(CRect(10, 20, 210, 20 + (int)t->GetVirtualHeight()), rc);
  t->DestroyWindow();  // the table is gone now; ASan reports a leak or a double delete
  host.DestroyWindow();
}

}  // namespace
