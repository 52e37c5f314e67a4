// What only the viewer library's build has: key substitution and the indexed attribute access.
#include <xml/XML_PARSER.h>

#include <gtest/gtest.h>

namespace {

using lumen::XML_PARSER;

// Pairs added here reach the parser only once a test points m_pKeyValues at `keys`. Each test gets
// a new fixture, so no pairs carry over.
class LumenBuild : public ::testing::Test {
 protected:
  void Pair(const char* key, const char* value) {
    XmlKeyValue kv;
    kv.Key = key;
    kv.Value = value;
    keys.Add(kv);
  }
  XML_PARSER xml;
  CXmlKeyValueArray keys;
};

// A key whose value is empty counts as unknown: {B} stays as written. So do {a}, since case
// matters, the empty {} and an unclosed brace. Without an array the text comes back unchanged.
TEST_F(LumenBuild, SubstitutionReplacesKnownKeysOnly) {
  Pair("A", "x");
  Pair("B", "");
  struct Case {
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"{A}{B}{A}", "x{B}x"}, {"{C} and {A}", "{C} and x"},
      {"{a}", "{a}"},         {"no braces", "no braces"},
      {"{A", "{A"},           {"}{A}{", "}x{"},
      {"{}", "{}"},
  };
  xml.m_pKeyValues = &keys;
  for (const Case& c : cases) EXPECT_EQ(xml.ReplaceKeyValue(c.text), c.result) << c.text;
  xml.m_pKeyValues = nullptr;
  for (const Case& c : cases) EXPECT_EQ(xml.ReplaceKeyValue(c.text), c.text) << c.text;
}

// The key "a{b" is unknown at first, so only the inner {b} is replaced. Once that pair exists, the
// longer key from the first opening brace wins.
TEST_F(LumenBuild, KeyBetweenBraceAndNextClosingBraceIsTakenWhole) {
  xml.m_pKeyValues = &keys;
  Pair("b", "B");
  EXPECT_EQ(xml.ReplaceKeyValue("{a{b}"), "{aB");
  Pair("a{b", "Z");
  EXPECT_EQ(xml.GetKeyValue("a{b"), "Z");
  EXPECT_EQ(xml.ReplaceKeyValue("{a{b}"), "Z");
}

// {Dir} becomes {Root}\img and then C:\img, as inserted values are searched again.
TEST_F(LumenBuild, ValuesAreExpandedInTurnAndFirstPairWins) {
  Pair("Dir", "{Root}\\img");
  Pair("Root", "C:");
  Pair("Root", "D:");
  xml.m_pKeyValues = &keys;
  EXPECT_EQ(xml.GetKeyValue("Root"), "C:");
  EXPECT_EQ(xml.GetKeyValue("root"), "");
  EXPECT_EQ(xml.ReplaceKeyValue("{Dir}\\{Dir}"), "C:\\img\\C:\\img");
}

// Each replacement of {Grow} adds an x and leaves the reference, and {Twice} doubles, so expansion
// must be cut off. The cycle may stop on either key, depending on the number of replacements; the
// test accepts both.
TEST_F(LumenBuild, SelfReferringKeysTerminate) {
  Pair("Grow", "x{Grow}");
  Pair("Twice", "{Twice}{Twice}");
  Pair("P", "{Q}");
  Pair("Q", "{P}");
  xml.m_pKeyValues = &keys;
  const CString grow = xml.ReplaceKeyValue("{Grow}");
  EXPECT_EQ(grow.Left(5), "xxxxx");
  EXPECT_EQ(grow.Right(6), "{Grow}");
  EXPECT_LE(xml.ReplaceKeyValue("{Twice}").GetLength(), (1 << 20) + 8);
  const CString cycle = xml.ReplaceKeyValue("<{P}>");
  EXPECT_TRUE(cycle == "<{P}>" || cycle == "<{Q}>");
}

TEST_F(LumenBuild, SubstitutionAppliesToTextAndAttributeValues) {
  Pair("Path", "影像");
  Pair("N", "42");
  ASSERT_TRUE(xml.Load_XML("<BTN Icon=\"{Path}\\a.png\" Size=\"{N}\" Name=\"{Path}\">{Path}/{Other}</BTN>"));
  // Attached after loading: the cursor's copy keeps the references until they are read.
  xml.m_pKeyValues = &keys;
  EXPECT_EQ(xml.Get_TextValue(), "影像/{Other}");
  EXPECT_EQ(xml.GetAttributeValue("Icon", CString(), 0), "影像\\a.png");
  // With an integer default the substituted text "42" is returned as a number.
  EXPECT_EQ(xml.GetAttributeValue("Size", 0, 0), 42);
  ASSERT_TRUE(xml.Is_Having_Attribute("Name", 0));
  EXPECT_EQ(xml.Get_Attribute_Value(), "影像");
  EXPECT_EQ(xml.Get_Attribute_Name(), "Name");
  // The indexed reads and the document itself are left as written.
  EXPECT_EQ(xml.GetAttribValue(0), "{Path}\\a.png");
  EXPECT_EQ(xml.Get_Node_XML(),
            "<BTN Icon=\"{Path}\\a.png\" Size=\"{N}\" Name=\"{Path}\">{Path}/{Other}</BTN>");
}

TEST_F(LumenBuild, IndexedAttributeAccess) {
  ASSERT_TRUE(xml.Load_XML("<r a=\"1\" b=\"2\"/>"));
  ASSERT_EQ(xml.GetAttribCount(), 2);
  EXPECT_EQ(xml.GetAttribName(0), "a");
  EXPECT_EQ(xml.GetAttribName(1), "b");
  EXPECT_EQ(xml.GetAttribValue(1), "2");
  // Indexes outside 0 to 1 give an empty string here, not a failure.
  EXPECT_EQ(xml.GetAttribName(-1), "");
  EXPECT_EQ(xml.GetAttribName(2), "");
  EXPECT_EQ(xml.GetAttribValue(2), "");
}

// The overload decides the format: the float 1.5f is written with six decimals, the integer 3
// without any.
TEST_F(LumenBuild, FloatAttributesHaveSixDecimals) {
  xml.Reset_XML_Document();
  ASSERT_TRUE(xml.Add_FirstChildNode("p"));
  ASSERT_TRUE(xml.Set_Attribute("Scale", 1.5f));
  ASSERT_TRUE(xml.Set_Attribute("Flip", 3));
  EXPECT_EQ(xml.Get_XML(), "<p Scale=\"1.500000\" Flip=\"3\"/>\r\n");
}

TEST_F(LumenBuild, ChildNodeCountCountsEveryKind) {
  ASSERT_TRUE(xml.Load_XML("<r>t<!--c--><a/><![CDATA[d]]><b>x</b></r>"));
  // Text, comment, a, CDATA and b make five; the x inside b is not a direct child.
  EXPECT_EQ(xml.GetChildNodeCount(), 5);
  ASSERT_TRUE(xml.Go_to_Child("a", 0));
  EXPECT_EQ(xml.GetChildNodeCount(), 0);
  xml.Go_to_Root();
  ASSERT_TRUE(xml.Go_to_Child(nullptr, 0));
  // -1 differs from the 0 that the childless element a gives above.
  EXPECT_EQ(xml.GetChildNodeCount(), -1);
}

}  // namespace
