// Node properties as the DOM the class was written for reports them, read from libxml2 nodes and
// converted to GBK.
#pragma once

#include <base/CString.h>

#include <string>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

namespace xml {

// nodeName: an element's qualified name, "#text", "#cdata-section", "#comment", a processing
// instruction's target.
CString NodeName(_xmlNode* node);
bool IsTextNode(_xmlNode* node);
bool IsElement(_xmlNode* node);
// The text property: for an element, the text of all its text and CDATA descendants (and of
// internal entities they refer to) run together, comments and processing instructions left out,
// with leading and trailing white space of text (not of CDATA) trimmed unless xml:space="preserve"
// is in force; for a text node its trimmed text; for other nodes their content as written.
CString NodeText(_xmlNode* node);
// The attributes of an element in document order (namespace declarations first), values unescaped.
void NodeAttributes(_xmlNode* node, std::vector<CString>& names, std::vector<CString>& values);
// True when the UTF-8 text is an XML name.
bool IsXmlName(const std::string& utf8);
// Drops the text nodes that hold only white space, except where xml:space="preserve" applies.
void StripBlankText(_xmlDoc* doc);

}  // namespace xml
