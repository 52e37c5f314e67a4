// Behaviour both builds share, run against each of them.
#include <xml/XML_PARSER.h>

#include "XmlTestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test body below runs once for each of the two parser classes, on a parser that is new for
// that run. The parser starts without a document, so a test has to load or reset one before edits
// or moves can succeed. The member belongs to a dependent base class, which is why the bodies must
// write this->xml.
template <class Parser>
class XmlCursorTest : public ::testing::Test {
 protected:
  Parser xml;
};

using Builds = ::testing::Types<lumen::XML_PARSER, folio::XML_PARSER>;
TYPED_TEST_SUITE(XmlCursorTest, Builds);

// Several details here are relied on by the tests: the declared encoding, the indentation between
// elements, a Study with children beside an empty one, and the mixed content of Note. Changing the
// text means changing the serialised form expected in WhiteSpaceBetweenElementsIsDropped.
const char kSample[] =
    "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n"
    "<Root Version=\"2\" Name=\"报告\">\n"
    "  <Study Uid=\"1.2\">\n"
    "    <Series No=\"1\">\n"
    "      <Image File=\"a.dcm\"/>\n"
    "    </Series>\n"
    "  </Study>\n"
    "  <Study Uid=\"3.4\"/>\n"
    "  <Note>first<B>bold</B>last</Note>\n"
    "</Root>\n";

TYPED_TEST(XmlCursorTest, LoadPutsCursorOnRoot) {
  ASSERT_TRUE(this->xml.Load_XML(kSample));
  EXPECT_EQ(this->xml.Get_LastError(), "Success");
  EXPECT_TRUE(this->xml.Is_Root());
  EXPECT_EQ(this->xml.Get_CurrentName(), "Root");
  EXPECT_EQ(this->xml.Get_CurrentTag(), "<Root>");
  // A successful lookup also selects the attribute, and Get_Attribute_Value on the next line
  // returns the selected one.
  EXPECT_TRUE(this->xml.Is_Having_Attribute("Name", 0));
  EXPECT_EQ(this->xml.Get_Attribute_Value(), "报告");
  // Uid exists only on the Study children, so the lookup must stay on the current element.
  EXPECT_FALSE(this->xml.Is_Having_Attribute("Uid", 0));
}

TYPED_TEST(XmlCursorTest, MalformedTextFailsAndLeavesEmptyDocument) {
  const char* const inputs[] = {
      "",
      "plain words",
      "<a>",
      "<a></b>",
      "<a x=\"1\" x=\"2\"/>",
      "<a/><b/>",
      "<a>&undefined;</a>",
      "<a b=\"<\"/>",
      "<?xml version=\"1.0\" standalone=\"yes\" ?>",
      "<p:a/>",
      "\x81",
      nullptr,
  };
  for (const char* input : inputs) {
    SCOPED_TRACE(input ? input : "(null)");
    // Loading a good document before each bad input gives the failure something to discard.
    // Without it, a parser that kept its old document after a failed load would still pass the
    // checks below.
    ASSERT_TRUE(this->xml.Load_XML("<ok/>"));
    EXPECT_FALSE(this->xml.Load_XML(input));
    // The message is the same for every kind of bad input, including empty text and a null
    // pointer.
    EXPECT_EQ(this->xml.Get_LastError(), "XML Document FAILED to load");
    EXPECT_EQ(this->xml.Get_XML(), "");
    EXPECT_EQ(this->xml.Get_CurrentName(), "");
    EXPECT_FALSE(this->xml.Go_to_Child(nullptr, 0));
  }
  // The empty document takes a new root.
  ASSERT_TRUE(this->xml.Add_LastChildNode("New"));
  EXPECT_TRUE(this->xml.Is_Root());
  // The serialised text ends with a line break after the root element and has no declaration,
  // because none was loaded.
  EXPECT_EQ(this->xml.Get_XML(), "<New/>\r\n");
}

TYPED_TEST(XmlCursorTest, MissingOrUnreadableFileFailsToLoad) {
  const suitetest::TempFolder scratch("xml-test");
  const std::string dir = scratch.path();
  const std::string missing = dir + "/missing.xml";
  EXPECT_FALSE(this->xml.Load_XML_Document(missing.c_str()));
  EXPECT_EQ(this->xml.Get_LastError(), "XML Document FAILED to load");
  // The folder exists, so this covers a path that can be found but not read as a document, unlike
  // the missing file above.
  EXPECT_FALSE(this->xml.Load_XML_Document(dir.c_str()));
  EXPECT_FALSE(this->xml.Load_XML_Document(nullptr));
  EXPECT_FALSE(this->xml.Load_XML_Document("http://127.0.0.1:9/x.xml"));
}

TYPED_TEST(XmlCursorTest, WhiteSpaceBetweenElementsIsDropped) {
  ASSERT_TRUE(this->xml.Load_XML(kSample));
  // A null name takes the first child of whatever kind. Had the indentation been kept as text
  // nodes, this move would stop on one of them and not on Study.
  ASSERT_TRUE(this->xml.Go_to_Child(nullptr, 0));
  EXPECT_EQ(this->xml.Get_CurrentName(), "Study");
  ASSERT_TRUE(this->xml.Go_to_Child(nullptr, 0));
  EXPECT_EQ(this->xml.Get_CurrentName(), "Series");
  ASSERT_TRUE(this->xml.Go_to_Child(nullptr, 0));
  EXPECT_EQ(this->xml.Get_CurrentName(), "Image");
  EXPECT_EQ(this->xml.Get_Node_XML(), "<Image File=\"a.dcm\"/>");
  EXPECT_FALSE(this->xml.Go_to_Child(nullptr, 0));
  this->xml.Go_to_Root();
  // The declaration comes back without its encoding, and the line break after it is written as
  // \r\n. The indentation is gone, while the text inside Note, which is not only white space, is
  // kept exactly.
  EXPECT_EQ(this->xml.Get_XML(),
            "<?xml version=\"1.0\"?>\r\n"
            "<Root Version=\"2\" Name=\"报告\"><Study Uid=\"1.2\"><Series No=\"1\"><Image File=\"a.dcm\"/>"
            "</Series></Study><Study Uid=\"3.4\"/><Note>first<B>bold</B>last</Note></Root>\r\n");
}

TYPED_TEST(XmlCursorTest, PreservedSpaceStays) {
  ASSERT_TRUE(this->xml.Load_XML("<a xml:space=\"preserve\"> <b/>  x  </a>"));
  // The single space before b and the "  x  " after it are joined without trimming: one space plus
  // two gives the three in front of x, and the two behind it stay.
  EXPECT_EQ(this->xml.Get_TextValue(), "   x  ");
  ASSERT_TRUE(this->xml.Go_to_Child(nullptr, 0));
  EXPECT_TRUE(this->xml.Is_TextNode());
}

TYPED_TEST(XmlCursorTest, AttributeOrderIsTheDocumentOrder) {
  ASSERT_TRUE(this->xml.Load_XML("<a z=\"1\" b=\"2\" m=\"&lt;&amp;&quot;\"/>"));
  const char* const names[] = {"z", "b", "m"};
  for (const char* n : names) EXPECT_TRUE(this->xml.Is_Having_Attribute(n, 0)) << n;
  ASSERT_TRUE(this->xml.Is_Having_Attribute("m", 0));
  EXPECT_EQ(this->xml.Get_Attribute_Value(), "<&\"");
  EXPECT_EQ(this->xml.Get_Attribute_Name(), "m");
  // Setting an existing attribute changes its value in place, so b stays second, while the new c
  // goes to the end.
  ASSERT_TRUE(this->xml.Set_Attribute("b", "x"));
  ASSERT_TRUE(this->xml.Set_Attribute("c", "y"));
  EXPECT_EQ(this->xml.Get_Node_XML(), "<a z=\"1\" b=\"x\" m=\"&lt;&amp;&quot;\" c=\"y\"/>");
}

TYPED_TEST(XmlCursorTest, TextIsTheDescendantTextTrimmed) {
  struct Case {
    const char* xml;
    const char* text;
  };
  // White space is trimmed only at the two ends of the joined text, not per node. In the third
  // case " x " and " y " join to " x  y ", which trims to "x  y" with both inner spaces kept. In
  // the fourth the blank after b is dropped at load, leaving " x " and "y". CDATA is exempt from
  // trimming at its own ends, comments and processing instructions add nothing, and the
  // hexadecimal and decimal references both mean character 20013.
  const Case cases[] = {
      {"<a>first<b>bold</b>last</a>", "firstboldlast"},
      {"<a>  padded  text  </a>", "padded  text"},
      {"<a><b> x </b><c> y </c></a>", "x  y"},
      {"<a> x <b>y</b> </a>", "x y"},
      {"<a>x<!-- note --><?pi data?>y</a>", "xy"},
      {"<a><![CDATA[  raw <b> ]]></a>", "  raw <b> "},
      {"<a> t <![CDATA[ c ]]> u </a>", "t  c  u"},
      {"<a>&lt;&amp;&#x4E2D;&#20013;</a>", "<&中中"},
      {"<!DOCTYPE a [<!ENTITY e \"inner\">]><a>x&e;y</a>", "xinnery"},
      {"<a/>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    ASSERT_TRUE(this->xml.Load_XML(c.xml));
    EXPECT_EQ(this->xml.Get_TextValue(), c.text);
  }
}

TYPED_TEST(XmlCursorTest, ChildMoveOntoTextNodeLeavesNoCurrentElement) {
  ASSERT_TRUE(this->xml.Load_XML("<a>  hello  <b/></a>"));
  ASSERT_TRUE(this->xml.Go_to_Child(nullptr, 0));
  // A text node has no tag of its own, so the name getters return this fixed marker.
  EXPECT_EQ(this->xml.Get_CurrentTag(), "<#TEXT#>");
  EXPECT_EQ(this->xml.Get_CurrentName(), "#TEXT#");
  EXPECT_TRUE(this->xml.Is_TextNode());
  EXPECT_EQ(this->xml.Get_TextValue(), "hello");
  EXPECT_FALSE(this->xml.Is_Root());
  EXPECT_EQ(this->xml.Get_Node_XML(), "");
  // The move fails although b follows the text, because moves and edits start from the current
  // element and there is none. Go_to_Root is the way back, as shown below.
  EXPECT_FALSE(this->xml.Go_to_Forward(nullptr, 0));
  EXPECT_FALSE(this->xml.Go_to_Parent(nullptr, 0));
  EXPECT_FALSE(this->xml.Go_to_Child(nullptr, 0));
  EXPECT_FALSE(this->xml.Add_NodeAfter("x"));
  EXPECT_FALSE(this->xml.CloneNode(-1));
  this->xml.Go_to_Root();
  EXPECT_TRUE(this->xml.Is_Root());
  EXPECT_EQ(this->xml.Get_CurrentName(), "a");
  // A move by name passes over the text node that stopped the unnamed move.
  ASSERT_TRUE(this->xml.Go_to_Child("b", 0));
}

TYPED_TEST(XmlCursorTest, NamesCompareWithOrWithoutCase) {
  ASSERT_TRUE(this->xml.Load_XML("<r><ITEM Key=\"1\"/><Item Key=\"2\"/></r>"));
  // The second argument chooses the comparison: 0 is exact, 1 ignores case. Neither child is
  // spelled "item", so the exact search fails and the cursor stays on the root.
  EXPECT_FALSE(this->xml.Go_to_Child("item", 0));
  EXPECT_TRUE(this->xml.Is_Root());
  // Both children match when case is ignored, and the first in document order wins.
  ASSERT_TRUE(this->xml.Go_to_Child("item", 1));
  EXPECT_EQ(this->xml.Get_CurrentName(), "ITEM");
  EXPECT_FALSE(this->xml.Is_Having_Attribute("key", 0));
  EXPECT_TRUE(this->xml.Is_Having_Attribute("key", 1));
  ASSERT_TRUE(this->xml.Go_to_Forward("Item", 0));
  EXPECT_EQ(this->xml.GetAttributeValue("KEY", CString("none"), 1), "2");
  // The caller's default comes back when no attribute matches, here because KEY differs from Key
  // in case.
  EXPECT_EQ(this->xml.GetAttributeValue("KEY", CString("none"), 0), "none");
  ASSERT_TRUE(this->xml.Go_to_Back(nullptr, 0));
  EXPECT_EQ(this->xml.Get_CurrentName(), "ITEM");
  // There is no sibling before ITEM. A failed move keeps the cursor where it was, so callers can
  // probe without saving their position.
  EXPECT_FALSE(this->xml.Go_to_Back(nullptr, 0));
  EXPECT_EQ(this->xml.Get_CurrentName(), "ITEM");
}

TYPED_TEST(XmlCursorTest, ParentByNameClimbsToTheNearestAncestor) {
  ASSERT_TRUE(this->xml.Load_XML("<R><A><B><C><D/></C></B></A></R>"));
  for (const char* n : {"A", "B", "C", "D"}) ASSERT_TRUE(this->xml.Go_to_Child(n, 0)) << n;
  const CString chain = "<R><A><B><C>";
  // The parser is compared on the chain of ancestor tags, here <R><A><B><C>, which does not
  // include the current D. A match must reach the end of that chain: "<C>" and "<B><C>" do, while
  // "<B>" occurs in it but stops too early.
  EXPECT_TRUE(this->xml.Is_Child_of("<C>"));
  EXPECT_TRUE(this->xml.Is_Child_of("<B><C>"));
  EXPECT_FALSE(this->xml.Is_Child_of("<B>"));

  // The search runs past the root without finding Z. Both the current node and its chain must then
  // be as before, which the next two checks confirm.
  EXPECT_FALSE(this->xml.Go_to_Parent("Z", 0));
  EXPECT_EQ(this->xml.Get_CurrentName(), "D");
  EXPECT_TRUE(this->xml.Is_Child_of(chain));
  EXPECT_FALSE(this->xml.Go_to_Child(nullptr, 0));
  EXPECT_EQ(this->xml.Get_CurrentName(), "D");

  // Starting from D, the climb passes C and B and stops at A, and the chain shrinks to <R> in the
  // same step.
  ASSERT_TRUE(this->xml.Go_to_Parent("a", 1));
  EXPECT_EQ(this->xml.Get_CurrentName(), "A");
  EXPECT_TRUE(this->xml.Is_Child_of("<R>"));
  ASSERT_TRUE(this->xml.Go_to_Parent("R", 0));
  EXPECT_TRUE(this->xml.Is_Root());
  EXPECT_FALSE(this->xml.Go_to_Parent(nullptr, 0));

  ASSERT_TRUE(this->xml.Go_to_Child("A", 0));
  ASSERT_TRUE(this->xml.Go_to_Child("B", 0));
  ASSERT_TRUE(this->xml.Go_to_Parent(nullptr, 0));
  EXPECT_EQ(this->xml.Get_CurrentName(), "A");
}

TYPED_TEST(XmlCursorTest, SiblingsAreRefusedAtTheRoot) {
  ASSERT_TRUE(this->xml.Load_XML("<r><a/></r>"));
  // A document can have only one root element, so a sibling beside it is refused in both
  // directions.
  EXPECT_FALSE(this->xml.Add_NodeBefore("x"));
  EXPECT_FALSE(this->xml.Add_NodeAfter("x"));
  ASSERT_TRUE(this->xml.Go_to_Child("a", 0));
  // A new node becomes the current one. That is why the next insertion is relative to b and puts m
  // between a and b.
  ASSERT_TRUE(this->xml.Add_NodeAfter("b"));
  EXPECT_FALSE(this->xml.Is_Root());
  EXPECT_EQ(this->xml.Get_CurrentName(), "b");
  ASSERT_TRUE(this->xml.Add_NodeBefore("m"));
  ASSERT_TRUE(this->xml.Go_to_Parent(nullptr, 0));
  EXPECT_EQ(this->xml.Get_Node_XML(), "<r><a/><m/><b/></r>");
}

TYPED_TEST(XmlCursorTest, FirstChildOfAnEmptyElementIsItsLastChild) {
  ASSERT_TRUE(this->xml.Load_XML("<r><a/></r>"));
  ASSERT_TRUE(this->xml.Go_to_Child("a", 0));
  // With no child to go in front of, the new node is simply appended.
  ASSERT_TRUE(this->xml.Add_FirstChildNode("x"));
  EXPECT_TRUE(this->xml.Is_Child_of("<r><a>"));
  ASSERT_TRUE(this->xml.Go_to_Parent(nullptr, 0));
  // From a, y goes in front of x and becomes current, so z lands inside y and not inside a. The
  // chain <r><a><y> checked below is therefore that of z.
  ASSERT_TRUE(this->xml.Add_FirstChildNode("y"));
  ASSERT_TRUE(this->xml.Add_LastChildNode("z"));
  EXPECT_TRUE(this->xml.Is_Child_of("<r><a><y>"));
  this->xml.Go_to_Root();
  EXPECT_EQ(this->xml.Get_Node_XML(), "<r><a><y><z/></y><x/></a></r>");
}

TYPED_TEST(XmlCursorTest, RemoveAtTheRootEmptiesTheDocument) {
  ASSERT_TRUE(this->xml.Load_XML("<r>text<a/></r>"));
  ASSERT_TRUE(this->xml.Remove());
  EXPECT_EQ(this->xml.Get_XML(), "");
  // An emptied document still reports the root position although it has no element, so Is_Root
  // does not prove that a root exists.
  EXPECT_TRUE(this->xml.Is_Root());
  EXPECT_FALSE(this->xml.Remove());

  // On a text node no element is current, so the root is taken.
  ASSERT_TRUE(this->xml.Load_XML("<r>text<a/></r>"));
  ASSERT_TRUE(this->xml.Go_to_Child(nullptr, 0));
  ASSERT_TRUE(this->xml.Is_TextNode());
  ASSERT_TRUE(this->xml.Remove());
  EXPECT_EQ(this->xml.Get_XML(), "");
  // Like Add_LastChildNode, this call creates the root when the document is empty.
  ASSERT_TRUE(this->xml.Add_FirstChildNode("fresh"));
  EXPECT_EQ(this->xml.Get_XML(), "<fresh/>\r\n");
}

TYPED_TEST(XmlCursorTest, RemoveLeavesTheParentCurrent) {
  ASSERT_TRUE(this->xml.Load_XML("<r><a><b/><c/></a></r>"));
  ASSERT_TRUE(this->xml.Go_to_Child("a", 0));
  ASSERT_TRUE(this->xml.Go_to_Child("c", 0));
  // The parent takes over as the current element, and its ancestor chain has to be shortened along
  // with the name.
  ASSERT_TRUE(this->xml.Remove());
  EXPECT_EQ(this->xml.Get_CurrentName(), "a");
  EXPECT_TRUE(this->xml.Is_Child_of("<r>"));
  // A child that does not exist is reported as a failure and must not disturb the cursor.
  EXPECT_FALSE(this->xml.RemoveChild("zz"));
  EXPECT_EQ(this->xml.Get_CurrentName(), "a");
  EXPECT_TRUE(this->xml.Is_Child_of("<r>"));
  ASSERT_TRUE(this->xml.RemoveChild("b"));
  EXPECT_EQ(this->xml.Get_CurrentName(), "a");
  EXPECT_TRUE(this->xml.Is_Child_of("<r>"));
  EXPECT_EQ(this->xml.Get_XML(), "<r><a/></r>\r\n");
}

TYPED_TEST(XmlCursorTest, AttributeReadsWithoutSelection) {
  ASSERT_TRUE(this->xml.Load_XML("<r a=\"1\"/>"));
  // No attribute is selected yet, and the error message itself is returned as the value. A caller
  // cannot tell it from real content by the return value alone and has to check Get_LastError.
  EXPECT_EQ(this->xml.Get_Attribute_Value(), "Can't Retrieve an Attribute");
  EXPECT_EQ(this->xml.Get_LastError(), "Can't Retrieve an Attribute");
  // A failed lookup selects nothing, so the name getter below also returns the message.
  EXPECT_FALSE(this->xml.Is_Having_Attribute("b", 0));
  EXPECT_EQ(this->xml.Get_Attribute_Name(), "Can't Retrieve an Attribute");
  ASSERT_TRUE(this->xml.Is_Having_Attribute("a", 0));
  EXPECT_EQ(this->xml.Get_Attribute_Value(), "1");
  // The later success replaces the earlier error, so the state describes the latest operation.
  EXPECT_EQ(this->xml.Get_LastError(), "Success");
}

TYPED_TEST(XmlCursorTest, IntAttributeReadsAsAtoi) {
  ASSERT_TRUE(this->xml.Load_XML("<r a=\"12px\" b=\"px\" c=\"  -5\" d=\"99999999999\"/>"));
  EXPECT_EQ(this->xml.GetAttributeValue("a", 7, 0), 12);
  // An attribute that exists but has no leading digits reads as 0. The default of 7 is only for a
  // missing attribute.
  EXPECT_EQ(this->xml.GetAttributeValue("b", 7, 0), 0);
  EXPECT_EQ(this->xml.GetAttributeValue("c", 7, 0), -5);
  EXPECT_EQ(this->xml.GetAttributeValue("missing", 7, 0), 7);
  // The value does not fit in 32 bits and is held at the largest int instead of wrapping round.
  EXPECT_EQ(this->xml.GetAttributeValue("d", 7, 0), 2147483647);
}

TYPED_TEST(XmlCursorTest, SetAttributeWritesIntegers) {
  ASSERT_TRUE(this->xml.Load_XML("<r/>"));
  // The integer is stored as its decimal text, which is why it can be read back as the string "3".
  ASSERT_TRUE(this->xml.Set_Attribute("n", 3));
  ASSERT_TRUE(this->xml.Set_Attribute("t", CString("甲&<\"")));
  EXPECT_EQ(this->xml.GetAttributeValue("n", CString(), 0), "3");
  EXPECT_EQ(this->xml.GetAttributeValue("t", CString(), 0), "甲&<\"");
  // Escaping happens only when the node is serialised. The getter above returns the characters as
  // they were set.
  EXPECT_EQ(this->xml.Get_Node_XML(), "<r n=\"3\" t=\"甲&amp;&lt;&quot;\"/>");
}

TYPED_TEST(XmlCursorTest, SetAttributeOnTextNodeGoesToTheRoot) {
  ASSERT_TRUE(this->xml.Load_XML("<r>t</r>"));
  ASSERT_TRUE(this->xml.Go_to_Child(nullptr, 0));
  // No element is current on the text node, and the attribute is then written to the document's
  // root element.
  ASSERT_TRUE(this->xml.Set_Attribute("k", "v"));
  // The copy now describes the root although no element is current.
  EXPECT_EQ(this->xml.Get_CurrentName(), "r");
  EXPECT_TRUE(this->xml.Is_Having_Attribute("k", 0));
  // The getters now answer for r, yet moves still need a current element, so this fails until
  // Go_to_Root is called.
  EXPECT_FALSE(this->xml.Go_to_Child(nullptr, 0));
  EXPECT_EQ(this->xml.Get_XML(), "<r k=\"v\">t</r>\r\n");
}

TYPED_TEST(XmlCursorTest, InvalidNamesAreRefusedWithAMessage) {
  ASSERT_TRUE(this->xml.Load_XML("<r/>"));
  // These break the XML name rules by a leading digit, an inner space, no characters at all and
  // markup characters.
  for (const char* name : {"1abc", "a b", "", "<x>"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(this->xml.Add_LastChildNode(name));
    // Only the presence of an error is fixed here, not its wording.
    EXPECT_NE(this->xml.Get_LastError(), "Success");
    EXPECT_FALSE(this->xml.Set_Attribute(name, "v"));
  }
  EXPECT_FALSE(this->xml.Add_LastChildNode(nullptr));
  EXPECT_TRUE(this->xml.Is_Root());
  // None of the refused calls may leave a partial node or attribute behind.
  EXPECT_EQ(this->xml.Get_XML(), "<r/>\r\n");
  // Chinese names are XML names.
  ASSERT_TRUE(this->xml.Add_LastChildNode("检查"));
  ASSERT_TRUE(this->xml.Set_Attribute("项目", "值"));
  EXPECT_EQ(this->xml.Get_XML(), "<r><检查 项目=\"值\"/></r>\r\n");
}

TYPED_TEST(XmlCursorTest, RemovedAttributeStaysInTheCopyUntilTheCursorMoves) {
  ASSERT_TRUE(this->xml.Load_XML("<r><a k=\"old\"/></r>"));
  ASSERT_TRUE(this->xml.Go_to_Child("a", 0));
  ASSERT_TRUE(this->xml.Remove_Attribute("k"));
  // Removing an attribute that is not there counts as success.
  ASSERT_TRUE(this->xml.Remove_Attribute("never"));
  // The attributes were copied when the cursor arrived, and Remove_Attribute changes only the
  // tree. The lookup therefore still finds k in the copy, while Get_Node_XML below reads the tree
  // and shows it gone.
  EXPECT_TRUE(this->xml.Is_Having_Attribute("k", 0));
  EXPECT_EQ(this->xml.Get_Attribute_Value(), "old");
  EXPECT_EQ(this->xml.Get_Node_XML(), "<a/>");
  // Leaving the element and coming back takes a new copy, which no longer has k.
  ASSERT_TRUE(this->xml.Go_to_Parent(nullptr, 0));
  ASSERT_TRUE(this->xml.Go_to_Child("a", 0));
  EXPECT_FALSE(this->xml.Is_Having_Attribute("k", 0));
}

TYPED_TEST(XmlCursorTest, SetTextReplacesTheFirstTextChildAndLeavesTheCopyStale) {
  ASSERT_TRUE(this->xml.Load_XML("<r><a>one<b/>two</a><c><d/></c></r>"));
  ASSERT_TRUE(this->xml.Go_to_Child("a", 0));
  EXPECT_EQ(this->xml.Get_TextValue(), "onetwo");
  // Only "one", the first text child, is replaced; b and "two" stay. The copied text remains
  // "onetwo" until the cursor moves.
  ASSERT_TRUE(this->xml.Set_Text("新"));
  EXPECT_EQ(this->xml.Get_TextValue(), "onetwo");
  EXPECT_EQ(this->xml.Get_Node_XML(), "<a>新<b/>two</a>");
  ASSERT_TRUE(this->xml.Go_to_Forward("c", 0));
  // Read nothing before the change: the copy still holds the text as grabbed.
  ASSERT_TRUE(this->xml.Set_Text("x&y"));
  EXPECT_EQ(this->xml.Get_TextValue(), "");
  // The element c had no text child to replace, so the text is appended after d.
  EXPECT_EQ(this->xml.Get_Node_XML(), "<c><d/>x&amp;y</c>");
  // Stepping away and back refreshes the copy, and the new text becomes readable.
  ASSERT_TRUE(this->xml.Go_to_Back(nullptr, 0));
  ASSERT_TRUE(this->xml.Go_to_Forward(nullptr, 0));
  EXPECT_EQ(this->xml.Get_TextValue(), "x&y");
}

TYPED_TEST(XmlCursorTest, ResetBuiltDocumentHasNoDeclaration) {
  // A reset leaves an empty document in place, which is different from having none: here the first
  // added node becomes the root, whereas WithoutADocumentEverythingFails shows the same kind of
  // call being refused.
  this->xml.Reset_XML_Document();
  EXPECT_EQ(this->xml.Get_LastError(), "Success");
  EXPECT_EQ(this->xml.Get_XML(), "");
  ASSERT_TRUE(this->xml.Add_FirstChildNode("p"));
  ASSERT_TRUE(this->xml.Set_Attribute("Rect", "(1,2,3,4)"));
  ASSERT_TRUE(this->xml.Add_LastChildNode("q"));
  ASSERT_TRUE(this->xml.Set_Text("v"));
  EXPECT_EQ(this->xml.Get_XML(), "<p Rect=\"(1,2,3,4)\"><q>v</q></p>\r\n");
}

TYPED_TEST(XmlCursorTest, WithoutADocumentEverythingFails) {
  EXPECT_EQ(this->xml.Get_LastError(), "Success");
  EXPECT_FALSE(this->xml.Add_LastChildNode("a"));
  // The parser reported Success before any operation; the first call that needs a document changes
  // that to this message.
  EXPECT_EQ(this->xml.Get_LastError(), "Invalid pointer");
  EXPECT_FALSE(this->xml.Set_Text("t"));
  EXPECT_FALSE(this->xml.Set_Attribute("a", "b"));
  EXPECT_FALSE(this->xml.Remove());
  EXPECT_FALSE(this->xml.Go_to_Child(nullptr, 0));
  const suitetest::TempFolder scratch("xml-test");
  EXPECT_FALSE(this->xml.Save_XML_Document((scratch / "x.xml").c_str()));
  EXPECT_EQ(this->xml.Get_XML(), "");
  EXPECT_EQ(this->xml.Get_TextValue(), "");
  this->xml.Go_to_Root();
  // As with an emptied document, the root position is reported even though nothing is there.
  EXPECT_TRUE(this->xml.Is_Root());
}

TYPED_TEST(XmlCursorTest, CloneAndXmlToNodeGiveUnplacedCopies) {
  ASSERT_TRUE(this->xml.Load_XML("<r><a k=\"1\"><b/></a></r>"));
  // Malformed text gives an empty pointer, which tests as false, and the loaded document stays
  // usable for the steps below.
  EXPECT_FALSE(this->xml.XMLToNode("<broken"));
  EXPECT_TRUE(this->xml.XMLToNode("<x/>"));
  ASSERT_TRUE(this->xml.Go_to_Child("a", 0));
  IXMLDOMNodePtr deep = this->xml.CloneNode(-1);
  IXMLDOMNodePtr shallow = this->xml.CloneNode(0);
  EXPECT_TRUE(deep);
  EXPECT_TRUE(shallow != nullptr);
  // Placed nowhere: the document is unchanged, and the copies outlive a reload.
  EXPECT_EQ(this->xml.Get_XML(), "<r><a k=\"1\"><b/></a></r>\r\n");
  ASSERT_TRUE(this->xml.Load_XML("<other/>"));
  // Two pointers now hold the same node. Releasing one empties only that one, and the node lives
  // on through the other.
  IXMLDOMNodePtr kept = deep;
  deep.Release();
  EXPECT_FALSE(deep);
  EXPECT_TRUE(kept);
}

TYPED_TEST(XmlCursorTest, SaveFailureReportsTheSystemMessage) {
  ASSERT_TRUE(this->xml.Load_XML("<r/>"));
  const suitetest::TempFolder scratch("xml-test");
  const std::string path = scratch.path() + "/no/such/folder/out.xml";
  // The parent folders do not exist and saving does not create them. The message depends on the
  // system, so the checks below only require that it is neither Success nor empty.
  EXPECT_FALSE(this->xml.Save_XML_Document(path.c_str()));
  EXPECT_NE(this->xml.Get_LastError(), "Success");
  EXPECT_NE(this->xml.Get_LastError(), "");
}

// Records what the hook sees for every node while a document loads.
template <class Parser>
class RecordingParser : public Parser {
 public:
  std::vector<std::string> seen;
  // Load_XML calls this hook at each node, with the getters describing the node being visited. The
  // parts of the line are appended in a fixed order, which the expected strings in the test depend
  // on.
  void Parse_XML_Document() override {
    std::string line = this->Get_CurrentTag().GetString();
    line += this->Is_Root() ? " root" : "";
    if (this->Is_Child_of("<a>")) line += " in-a";
    if (this->Is_TextNode()) line += " '" + std::string(this->Get_TextValue().GetString()) + "'";
    seen.push_back(line);
  }
};

TYPED_TEST(XmlCursorTest, HookSeesEveryNodeInDocumentOrder) {
  RecordingParser<TypeParam> parser;
  ASSERT_TRUE(parser.Load_XML("<r><a>t<b/></a><!--c--><d/></r>"));
  // Both t and b have a as their direct parent and so carry "in-a", while d follows a and does
  // not. The comment node is visited as well, under its own marker.
  const std::vector<std::string> expected = {"<r> root", "<a>",        "<#TEXT#> in-a 't'",
                                             "<b> in-a", "<#comment>", "<d>"};
  EXPECT_EQ(parser.seen, expected);
  // After the walk the cursor is back on the root, so a caller never sees where the hook stopped.
  EXPECT_TRUE(parser.Is_Root());
  EXPECT_EQ(parser.Get_CurrentName(), "r");
}

// A hook that edits the document it is walking must not break the walk.
template <class Parser>
class EditingParser : public Parser {
 public:
  int calls = 0;
  void Parse_XML_Document() override {
    ++calls;
    // Remove makes the parent current, so the comparison on the next line already reads the
    // parent's name.
    if (this->Get_CurrentName() == "drop") this->Remove();
    if (this->Get_CurrentName() == "reset") this->Reset_XML_Document();
  }
};

TYPED_TEST(XmlCursorTest, HookMayRemoveOrResetDuringTheWalk) {
  EditingParser<TypeParam> parser;
  // Removing drop also takes away x and y, which the walk has not reached. It has to go on from
  // there without touching them, and keep must survive.
  ASSERT_TRUE(parser.Load_XML("<r><drop><x/><y/></drop><keep/></r>"));
  EXPECT_EQ(parser.Get_XML(), "<r><keep/></r>\r\n");
  ASSERT_TRUE(parser.Load_XML("<r><reset><x/></reset><z/></r>"));
  // The reset discards the whole tree in the middle of the walk. The load still counts as
  // successful and the document ends up empty.
  EXPECT_EQ(parser.Get_XML(), "");
}

}  // namespace
