// Value expressions of report item bindings, the splitting of binding names, embedded values and
// the JSON member helpers of the page exchange.
//
// An expression is evaluated against the current element of an examination document (the caller
// positions the cursor). Forms:
//   "attr"                      the attribute of the current element (names without case)
//   "node.attr" / "node.attr.key"  the attribute of the root's first child node; with a key, the
//                               key's attribute of the F element of the attribute's embedded XML
//   "... [p] ..."               each bracket placeholder p replaced by its value; p may be
//                               "A=B?X:Y" (X when A and B evaluate equal, else Y; a part that does
//                               not evaluate stays literal) or an expression of its own
//   "... {p} ..." / "{p?default}"  an optional segment: a missing value without a default
//                               empties the whole expression
// Evaluation is bounded: each placeholder text is substituted once per text, nesting is limited,
// a text that grows beyond a megabyte is not substituted further, and one evaluation makes at
// most a fixed number of steps over a fixed amount of text (placeholders whose values lead back
// to each other branch at every level).
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>

namespace folio {
class XML_PARSER;
}
namespace Json {
class Value;
}

// Evaluates expr against the current element of pDoc. TRUE with the value in out; FALSE without a
// document (out untouched), for a named element that does not exist (cursor restored, out
// untouched), for a missing attribute without placeholders (out empty) and for an expression that
// needs more work than one evaluation may do (out empty).
BOOL EvalExamExpression(folio::XML_PARSER* pDoc, const CString& expr, CString& out);

// Takes a binding name apart: element "." attribute [">" key] ["|"]. Names without "[" are trimmed
// and lower-cased first. bDisplayOnly is set for a trailing "|" (dropped). FALSE for a name
// without "." (element, attribute and key are empty then, the flag as found).
BOOL SplitItemName(CString name, CString& element, CString& attribute, CString& key, BOOL& bDisplayOnly);

// The attribute key (without case) of the F element of an embedded XML text: the root's first
// child "F" (exact case), else the root itself. FALSE (out unchanged) when the text is no XML or
// has no such attribute.
BOOL GetEmbeddedValue(const CString& embedded, const CString& key, CString& out);

// A member of a JSON object as text: strings as they are (GBK bytes pass through), booleans "0"/"1",
// integers in decimal, integral values beyond 64 bits with "%f"; empty for missing members, null,
// arrays, objects and numbers with a fractional part.
CString GetJsonMemberText(const Json::Value& object, const CString& member);
// Sets the member to the text as a JSON string (replacing any value). Returns 1.
int SetJsonMemberText(Json::Value& object, const CString& member, const CString& text);
// The value in compact JSON form: no line breaks, no indentation; string bytes are not escaped.
CString JsonToText(const Json::Value& value);
// Parses text into value, comments accepted and kept. FALSE on a syntax error.
BOOL ParseJsonText(const CString& text, Json::Value& value);
