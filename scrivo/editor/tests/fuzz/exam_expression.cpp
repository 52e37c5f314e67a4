// Fuzz target: a binding name or expression (the first line) evaluated against an examination
// document (the rest), as filling a report does with a template's item names and the host's values.
#include <editor/ExamExpression.h>

#include <xml/XML_PARSER.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t line = input.find('\n');
  const std::string expr = input.substr(0, line);
  const std::string xml = line == std::string::npos ? std::string() : input.substr(line + 1);
  CString element, attribute, key, value;
  BOOL displayOnly = FALSE;
  SplitItemName(CString(expr), element, attribute, key, displayOnly);
  folio::XML_PARSER doc;
  if (!doc.Load_XML(xml.c_str())) return 0;
  doc.Go_to_Root();
  doc.Go_to_Child(nullptr, 0);
  EvalExamExpression(&doc, CString(expr), value);
  if (!key.IsEmpty()) GetEmbeddedValue(value, key, value);
  return 0;
}
