// XML_PARSER: one XML document and a cursor that stands on one node of it.
//
// Two builds with one implementation (xml::CXmlCursor):
//   lumen::XML_PARSER  the viewer library's full build (key substitution, GetChildNodeCount,
//                      GetAttribCount/GetAttribName/GetAttribValue, Set_Attribute with a float);
//   folio::XML_PARSER  the report library's build (GetAttributeCount/GetAttributeName,
//                      AddLastChildNode/AddNodeAfter taking a node handle, attribute names with
//                      "[", "{", "]" or "}" refused).
// A source of either library names its build once, e.g. `using folio::XML_PARSER;`, and then
// writes XML_PARSER as usual. Both may be linked into one program.
//
// Texts in and out are GBK. Load_XML takes GBK text (UTF-8 when it begins with a byte order mark);
// Load_XML_Document reads a file in the encoding its byte order mark or declaration names (UTF-8
// by default; GBK when declared GBK/GB2312/CP936, or when the bytes are not valid UTF-8). No
// network access, no DTD loading, and external entities are never read; entities declared inside
// the document add at most 1 MB to one text. Documents with more than 10 MB of text in one node,
// nesting deeper than 256 elements, or undeclared namespace prefixes do not load.
//
// The document as the DOM the class was written for presents it:
//   - white-space-only text nodes are dropped on load (except under xml:space="preserve"), so
//     moves with a null name reach elements; documents and attributes keep their order (namespace
//     declarations are listed before the other attributes);
//   - the text of a node is the text of all its text and CDATA descendants run together (comments
//     and processing instructions left out, nothing put between neighbouring elements), with
//     leading and trailing white space of plain text trimmed (CDATA kept as written; nothing
//     trimmed under xml:space="preserve"): "<a> x <b>y</b> </a>" gives "x y";
//   - names: an element's qualified name, "#TEXT#" for a text node (tag "<#TEXT#>"), "#comment",
//     "#cdata-section", a processing instruction's target.
//
// Serialising: Get_XML gives the loaded declaration without its encoding (none for a document built
// after Reset_XML_Document), then each top-level node followed by CR LF; "" for an empty document.
// Get_Node_XML gives the current element alone, without line break. Save_XML_Document writes the
// loaded declaration as it was and the document in the declared encoding (characters that encoding
// cannot hold as character references); a document without declaration is written as UTF-8
// without one.
//
// Nothing throws. Results are bool or text; Get_LastError holds "Success", "XML Document FAILED to
// load", "Can't Retrieve an Attribute" or the message of a refused operation ("Invalid pointer"
// when an edit needs a document and neither a reset nor a load has made one).
//
// The members both builds have are those of xml::CXmlCursor, documented there.
#pragma once

#include <xml/CXmlCursor.h>

namespace lumen {

class XML_PARSER : public xml::CXmlCursor {
 public:
  XML_PARSER() : CXmlCursor(xml::XmlBuild::Lumen) {}

  // Number of child nodes of the current element, all kinds; -1 without a current element.
  using CXmlCursor::GetChildNodeCount;
  // Also with a float value, written with "%f" (1.5 gives "1.500000").
  using CXmlCursor::Set_Attribute;
  // Attributes of the cursor's copy by index; out of range gives "". Values without substitution.
  using CXmlCursor::GetAttribCount;
  using CXmlCursor::GetAttribName;
  using CXmlCursor::GetAttribValue;
  // Key substitution: with a list attached, Get_TextValue, Get_Attribute_Value and both
  // GetAttributeValue forms replace each "{Key}" whose key has a non-empty value (first pair of
  // that exact key); references inside inserted values are expanded in turn, at most 1000
  // replacements per text and none that would make it more than 1 MB longer. GetKeyValue gives ""
  // for a missing key.
  using CXmlCursor::GetKeyValue;
  using CXmlCursor::m_pKeyValues;
  using CXmlCursor::ReplaceKeyValue;
};

}  // namespace lumen

namespace folio {

class XML_PARSER : public xml::CXmlCursor {
 public:
  XML_PARSER() : CXmlCursor(xml::XmlBuild::Folio) {}

  // Names containing "[", "{", "]" or "}" are refused (false, nothing changes). No float form.
  bool Set_Attribute(LPCTSTR name, const CString& value) { return CXmlCursor::Set_Attribute(name, value); }
  bool Set_Attribute(LPCTSTR name, int value) { return CXmlCursor::Set_Attribute(name, value); }
  // Attributes of the cursor's copy: the count, a name by index ("" out of range), or all names
  // appended to the caller's array (not emptied first), giving the count.
  int GetAttributeCount() const { return GetAttribCount(); }
  CString GetAttributeName(int index) const { return GetAttribName(index); }
  int GetAttributeName(CStringArray& names) const { return GetAttribNames(names); }
  // Place a copy of a node handle (from CloneNode or XMLToNode, of any document) as
  // Add_LastChildNode and Add_NodeAfter place a new element; the copy becomes current and the
  // handle keeps its own node, so one handle can be placed many times.
  using CXmlCursor::AddLastChildNode;
  using CXmlCursor::AddNodeAfter;
};

}  // namespace folio
