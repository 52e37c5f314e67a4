// The names a compute formula lists and the convert dictionary, on an item without a window.
#include <richtext/MyRichEditCtrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(const CStringArray& arr) {
  std::vector<std::string> out;
  for (INT_PTR i = 0; i < arr.GetSize(); ++i) out.push_back(arr[i].GetString());
  return out;
}

}  // namespace

TEST(RichEditFormula, NamesInBracketsAreListedOnceInOrder) {
  struct Case {
    const char* formula;
    std::vector<std::string> names;
  } cases[] = {
      {"[身高]*[体重]/100", {"身高", "体重"}},
      {"[a]+[b]-[a]", {"a", "b"}},  // a name standing twice is listed once
      {"[a[b]+1", {"a[b"}},         // an opening bracket inside a pair belongs to the name
      {"[]+[a]", {}},               // an empty name ends the scan
      {"[a]+[b", {"a"}},            // an unclosed bracket ends it too
      {"1+2", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    CMyRichEditCtrl item;
    item.m_arrFormulaItems.Add(&item);
    EXPECT_EQ(item.SetComputeFormula(c.formula), (int)c.names.size());
    EXPECT_STREQ(item.m_strFormula.GetString(), c.formula);
    EXPECT_EQ(Names(item.m_arrFormulaNames), c.names);
    EXPECT_EQ(item.m_arrFormulaItems.GetSize(), 0);  // the canvas fills them again
  }
}

TEST(RichEditFormula, ConditionFieldsAppendToTheGivenList) {
  CStringArray names;
  names.Add("x");
  EXPECT_EQ(CMyRichEditCtrl::ParserConditionField("[y]+[x]", names), 3);
  EXPECT_EQ(Names(names), (std::vector<std::string>{"x", "y", "x"}));
}

TEST(RichEditFormula, ConvertDictionaryReplacesTheOldList) {
  CMyRichEditCtrl item;
  item.SetConvertDict("阴性:-;阳性:+");
  ASSERT_EQ(item.m_arrConvert.GetSize(), 2);
  EXPECT_STREQ(item.m_arrConvert[1].strFind.GetString(), "阳性");
  EXPECT_STREQ(item.m_arrConvert[1].strReplace.GetString(), "+");
  item.SetConvertDict("");
  EXPECT_EQ(item.m_arrConvert.GetSize(), 0);
}
