// What only the report library's build has: the attribute name check, attribute name lists and
// placing node handles, as the table item grows its rows.
#include <xml/XML_PARSER.h>

#include <gtest/gtest.h>

namespace {

using folio::XML_PARSER;

TEST(FolioBuild, AttributeNamesWithBracketsOrBracesAreRefused) {
  XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML("<r/>"));
  for (const char* name : {"a[1]", "{k}", "x]", "}"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(xml.Set_Attribute(name, "v"));
    EXPECT_FALSE(xml.Set_Attribute(name, 1));
    EXPECT_EQ(xml.Get_LastError(), "Success");
  }
  EXPECT_EQ(xml.Get_XML(), "<r/>\r\n");
  // Only the single-byte characters count: a GBK trail byte 0x5B is no bracket.
  ASSERT_TRUE(xml.Set_Attribute("\xB0\x5B", "v"));
  EXPECT_EQ(xml.GetAttributeCount(), 1);

  // The viewer build passes such names to the document model, which refuses them with a message.
  lumen::XML_PARSER viewer;
  ASSERT_TRUE(viewer.Load_XML("<r/>"));
  EXPECT_FALSE(viewer.Set_Attribute("a[1]", "v"));
  EXPECT_NE(viewer.Get_LastError(), "Success");
}

TEST(FolioBuild, AttributeNamesAreAppendedToTheCallersArray) {
  XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML("<r><a x=\"1\" y=\"2\"/><b/></r>"));
  ASSERT_TRUE(xml.Go_to_Child("a", 0));
  CStringArray names;
  names.Add("kept");
  EXPECT_EQ(xml.GetAttributeName(names), 2);
  ASSERT_EQ(names.GetSize(), 3);
  EXPECT_EQ(names[1], "x");
  EXPECT_EQ(names[2], "y");
  EXPECT_EQ(xml.GetAttributeName(1), "y");
  EXPECT_EQ(xml.GetAttributeName(2), "");
  ASSERT_TRUE(xml.Go_to_Forward("b", 0));
  EXPECT_EQ(xml.GetAttributeName(names), 0);
  EXPECT_EQ(names.GetSize(), 3);
}

TEST(FolioBuild, NodesFromAnotherDocumentArePlacedAfterTheCurrentElement) {
  XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML("<B><R RowType=\"1\"><C Name=\"a\">甲</C></R><R RowType=\"2\"/></B>"));
  ASSERT_TRUE(xml.Go_to_Child("R", 0));
  IXMLDOMNodePtr row;
  {
    // The row's XML without its cell names, parsed on its own: the temporary document is gone.
    XML_PARSER source;
    ASSERT_TRUE(source.Load_XML(xml.Get_Node_XML()));
    ASSERT_TRUE(source.Go_to_Child("C", 0));
    ASSERT_TRUE(source.Remove_Attribute("Name"));
    row = xml.XMLToNode(source.Get_XML());
  }
  ASSERT_TRUE(row);
  ASSERT_TRUE(xml.AddNodeAfter(row));
  ASSERT_TRUE(xml.AddNodeAfter(row));
  EXPECT_EQ(xml.Get_CurrentName(), "R");
  EXPECT_TRUE(xml.Is_Child_of("<B>"));
  EXPECT_TRUE(xml.Is_Having_Attribute("RowType", 0));
  EXPECT_EQ(xml.Get_TextValue(), "甲");
  EXPECT_EQ(xml.Get_XML(),
            "<B><R RowType=\"1\"><C Name=\"a\">甲</C></R><R RowType=\"1\"><C>甲</C></R>"
            "<R RowType=\"1\"><C>甲</C></R><R RowType=\"2\"/></B>\r\n");
}

TEST(FolioBuild, PlacingNodeHandlesFollowsThePlacingOfNewElements) {
  XML_PARSER xml;
  XML_PARSER other;
  ASSERT_TRUE(other.Load_XML("<T a=\"1\"><X/></T>"));
  IXMLDOMNodePtr node = other.CloneNode(-1);
  IXMLDOMNodePtr none;

  // In an empty document the node becomes the root.
  xml.Reset_XML_Document();
  EXPECT_FALSE(xml.AddLastChildNode(none));
  EXPECT_FALSE(xml.AddNodeAfter(node));
  ASSERT_TRUE(xml.AddLastChildNode(node));
  EXPECT_TRUE(xml.Is_Root());
  EXPECT_EQ(xml.Get_CurrentName(), "T");
  // Refused beside the root, appended below it otherwise.
  EXPECT_FALSE(xml.AddNodeAfter(node));
  ASSERT_TRUE(xml.AddLastChildNode(node));
  EXPECT_TRUE(xml.Is_Child_of("<T>"));
  EXPECT_EQ(xml.Get_XML(), "<T a=\"1\"><X/><T a=\"1\"><X/></T></T>\r\n");
  // The source document is untouched.
  EXPECT_EQ(other.Get_XML(), "<T a=\"1\"><X/></T>\r\n");

  // Without any document the model has nothing to take the node into.
  XML_PARSER empty;
  EXPECT_FALSE(empty.AddLastChildNode(node));
  EXPECT_EQ(empty.Get_LastError(), "Invalid pointer");
}

TEST(FolioBuild, ShallowCloneKeepsAttributesOnly) {
  XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML("<r><a k=\"v\"><b/></a></r>"));
  ASSERT_TRUE(xml.Go_to_Child("a", 0));
  IXMLDOMNodePtr shallow = xml.CloneNode(0);
  ASSERT_TRUE(xml.AddNodeAfter(shallow));
  EXPECT_EQ(xml.Get_XML(), "<r><a k=\"v\"><b/></a><a k=\"v\"/></r>\r\n");
}

}  // namespace
