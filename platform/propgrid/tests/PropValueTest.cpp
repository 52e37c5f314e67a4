// The row model without a window: how typed text becomes a value, how values show, options, the
// spin range and the tree of groups.
#include "PropGridTestSupport.h"

#include <climits>

namespace {

using propgridtest::Text;

// Turns typed text into row values and back, with rows that belong to no list. TextToVar reads
// text according to the row's kind and, when it refuses, leaves the old value in place, so the
// tests look at both the result and the value afterwards. IntegerCase pairs a typed text with the
// outcome expected for whole numbers. The tree test creates child rows with new because a group
// takes ownership of the rows it accepts.
struct IntegerCase {
  const char* typed;
  bool taken;
  long value;  // when taken
};

TEST(PropValue, IntegerRowsTakeWholeNumbersThatFitIn32Bits) {
  // Blanks around a number are allowed but not inside it, and leading zeros do not count towards
  // its size. The limits are tested on both sides: 2147483647 is taken, 2147483648 is not.
  const IntegerCase cases[] = {
      {"42", true, 42},
      {" -7 ", true, -7},
      {"+5", true, 5},
      {"2147483647", true, INT_MAX},
      {"-2147483648", true, INT_MIN},
      {"000000000000000000042", true, 42},
      {"2147483648", false, 0},
      {"-2147483649", false, 0},
      {"99999999999999999999999", false, 0},
      {"12abc", false, 0},
      {"abc", false, 0},
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"1.5", false, 0},
      {"0x10", false, 0},
      {"1 2", false, 0},
  };
  for (const IntegerCase& c : cases) {
    // A new row for each case, so a refused text such as 12abc must leave exactly 1112 behind.
    CBCGPProp row("Height", COleVariant(1112L));
    EXPECT_EQ(c.taken, row.TextToVar(c.typed) != FALSE) << "'" << c.typed << "'";
    EXPECT_EQ(VT_I4, row.GetValue().vt);
    EXPECT_EQ(c.taken ? c.value : 1112L, (long)row.GetValue().lVal) << "'" << c.typed << "'";
  }
}

TEST(PropValue, TextRowsTakeAnyTextWhole) {
  // Large enough to show a length limit or a fixed buffer; the other texts check that end blanks,
  // backslash and bar are kept as typed.
  const std::string big(100000, 'x');
  for (const std::string& typed :
       {std::string("胸部CT报告"), std::string(""), big, std::string(" a\\b|c ")}) {
    CBCGPProp row("ReportName", COleVariant("old"));
    ASSERT_TRUE(row.TextToVar(typed.c_str()));
    EXPECT_EQ(VT_BSTR, row.GetValue().vt);
    EXPECT_EQ(typed, Text(&row)) << typed.size() << " bytes";
  }
}

TEST(PropValue, BooleanRowsShowTrueOrFalseAndOfferOnlyThose) {
  CBCGPProp row("RefLineVert", COleVariant((short)0, VT_BOOL));
  EXPECT_EQ("False", Text(&row));
  EXPECT_FALSE(row.IsAllowEdit());
  // The two options come with the boolean kind; none was added here.
  ASSERT_EQ(2, row.GetOptionCount());
  EXPECT_STREQ("True", row.GetOption(0));
  EXPECT_STREQ("False", row.GetOption(1));
  ASSERT_TRUE(row.TextToVar("True"));
  EXPECT_EQ(VT_BOOL, row.GetValue().vt);
  EXPECT_EQ(VARIANT_TRUE, row.GetValue().boolVal) << "true is -1";
  // The row already holds True, so the check after these two refusals shows that it was left
  // alone.
  EXPECT_FALSE(row.TextToVar("yes"));
  EXPECT_FALSE(row.TextToVar("1"));
  EXPECT_EQ("True", Text(&row));
}

TEST(PropValue, AnOptionRowWithoutTypingTakesOnlyItsOptions) {
  CBCGPProp row("CmbMode", COleVariant("DROPDOWN"));
  EXPECT_TRUE(row.AddOption("DROPDOWN"));
  EXPECT_TRUE(row.AddOption("DROPDOWNLIST"));
  EXPECT_FALSE(row.AddOption("DROPDOWN")) << "listed once";
  // FALSE as second argument lets the same text in twice, so the list is cleared before the
  // matching checks.
  EXPECT_TRUE(row.AddOption("DROPDOWN", FALSE));
  row.RemoveAllOptions();
  row.AddOption("DROPDOWN");
  row.AddOption("DROPDOWNLIST");
  row.AllowEdit(FALSE);
  EXPECT_FALSE(row.TextToVar("dropdownlist")) << "options compare exactly";
  EXPECT_TRUE(row.TextToVar("DROPDOWNLIST"));
  row.AllowEdit(TRUE);
  EXPECT_TRUE(row.TextToVar("anything")) << "typing allowed takes free text";
  EXPECT_EQ(nullptr, row.GetOption(5));
}

TEST(PropValue, ColorRowsHoldTheColorInTheValuesIntegerField) {
  CBCGPColorProp row("BgColor", RGB(10, 20, 30));
  EXPECT_EQ(VT_I4, row.GetValue().vt);
  // RGB puts red in the lowest byte: 10 + 20 * 256 + 30 * 65536 = 1971210.
  EXPECT_EQ((long)RGB(10, 20, 30), (long)row.GetValue().lVal);
  EXPECT_EQ("RGB(10,20,30)", Text(&row));
  EXPECT_TRUE(row.TextToVar("RGB(255,0,1)"));
  EXPECT_EQ(RGB(255, 0, 1), row.GetColor());
  // Each part must fit in a byte, and the form must match to the last character: unlike in a
  // number row, a trailing blank is refused.
  EXPECT_FALSE(row.TextToVar("RGB(256,0,0)"));
  EXPECT_FALSE(row.TextToVar("red"));
  EXPECT_FALSE(row.TextToVar("RGB(1,2,3) "));
  // Only typing by a person is off; TextToVar still takes a well-formed colour.
  EXPECT_FALSE(row.IsAllowEdit());
}

TEST(PropValue, FontAndFileRowsStartFromWhatTheyAreGiven) {
  LOGFONT lf = propgridtest::SongFont();
  CBCGPFontProp font("Font", lf, 0x101);
  EXPECT_STREQ("宋体", font.GetLogFont()->lfFaceName);
  // In a list the point size follows the name: a height of -32 at 96 dots per inch is 32 * 72 / 96
  // = 24.
  EXPECT_EQ("宋体", Text(&font)) << "without a list there is no resolution to size it by";
  EXPECT_FALSE(font.TextToVar("Arial(12)"));
  CBCGPFileProp file("FilePath", TRUE, "/data/a.dcm", "dcm", 0, propgridtest::kFileFilter);
  EXPECT_EQ("/data/a.dcm", Text(&file));
  EXPECT_TRUE(file.TextToVar("/data/b.dcm"));
  EXPECT_TRUE(file.HasButton());
}

TEST(PropValue, SpinRangeIsKeptInOrder) {
  CBCGPProp row("PaperCount", COleVariant(3L));
  // The limits are given the wrong way round on purpose; the row sorts them into 1 to 25.
  row.EnableSpinControl(TRUE, 25, 1);
  EXPECT_TRUE(row.HasSpin());
  EXPECT_EQ(1, row.GetSpinMin());
  EXPECT_EQ(25, row.GetSpinMax());
  EXPECT_TRUE(row.TextToVar("30")) << "typed numbers outside the range are taken";
  EXPECT_EQ(30, (int)row.GetValue().lVal);
}

TEST(PropTree, GroupsTakeRowsOnceAndValueRowsTakeNone) {
  CBCGPProp group("页面属性");
  EXPECT_TRUE(group.IsGroup());
  EXPECT_TRUE(group.IsExpanded()) << "groups start expanded";
  auto* a = new CBCGPProp("A", COleVariant(1L));
  auto* b = new CBCGPProp("B", COleVariant(2L));
  EXPECT_FALSE(group.AddSubItem(nullptr));
  EXPECT_FALSE(group.AddSubItem(&group));
  EXPECT_TRUE(group.AddSubItem(a));
  EXPECT_FALSE(group.AddSubItem(a)) << "a row has one group";
  // After this refusal b still has no owner, so inner can take it below.
  EXPECT_FALSE(a->AddSubItem(b)) << "a value row holds no rows";
  EXPECT_EQ(&group, a->GetParent());
  EXPECT_EQ(nullptr, group.GetParent());
  EXPECT_EQ(1, group.GetSubItemsCount());
  EXPECT_EQ(a, group.GetSubItem(0));
  EXPECT_EQ(nullptr, group.GetSubItem(1));
  CBCGPProp other("其他");
  // Taking a here would give it two owners, and both would free it.
  EXPECT_FALSE(other.AddSubItem(a));
  auto* inner = new CBCGPProp("内层");
  EXPECT_TRUE(inner->AddSubItem(b));
  EXPECT_TRUE(group.AddSubItem(inner));
  // The parent of b is inner, which lies inside group. Taking group would close a loop that no
  // walk through the tree could leave.
  EXPECT_FALSE(b->GetParent()->AddSubItem(&group)) << "no group inside its own rows";
  group.Expand(FALSE);
  EXPECT_FALSE(group.IsExpanded());
  EXPECT_TRUE(a->GetRect().IsRectEmpty()) << "a row in no list shows nowhere";
}

TEST(PropValue, SetValueShowsTheNewValueAndTakesItsKind) {
  CBCGPProp row("MaxLength", COleVariant(-1L));
  row.SetValue(COleVariant(300L));
  EXPECT_EQ("300", Text(&row));
  // SetValue replaces the kind along with the value, here from integer to text, while TextToVar
  // keeps the kind the row has.
  row.SetValue(COleVariant("文本"));
  EXPECT_EQ(VT_BSTR, row.GetValue().vt);
  EXPECT_EQ("文本", Text(&row));
}

}  // namespace
