// The report as the structured-report page exchanges it: one JSON object of texts (ExamPara,
// Description, Impression, Recommendation, JsonData, and Exam, the whole examination XML with
// its line breaks as "&#10;"), made from and written back into the examination XML.
#pragma once

#include <base/CString.h>

namespace folio {
class XML_PARSER;
}

// CR-LF to LF, trailing LFs removed, every LF as "&#10;": how texts with line breaks reach pages.
CString PageLineText(const CString& strText);
// The report JSON of the examination; FALSE without a document.
BOOL ExamToJson(folio::XML_PARSER* pXml, CString& strJson);
// Writes the page's report JSON into the examination; FALSE (nothing changed) when it is not a
// JSON object. Missing members are empty texts, numbers are written in decimal.
BOOL JsonToExam(folio::XML_PARSER* pXml, const CString& strJson);
