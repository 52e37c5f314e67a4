/*
 * Converts between the exam document and a flat JSON object of text members. One table pairs JSON
 * members with an element and attribute, and both directions walk it, so a new row takes effect in
 * both. The document's XML also goes out whole, as "Exam", which the way back does not read.
 */
#include <editor/ReportPageJson.h>

#include <editor/ExamDocument.h>
#include <editor/ExamExpression.h>

#include <xml/XML_PARSER.h>

#include <json/json.h>

namespace {

struct Member {
  const char* json;
  const char* element;
  const char* attribute;
};
const Member kMembers[] = {
    {"ExamPara", "exam_report", "exam_para"},
    {"Description", "exam_report", "description"},
    {"Impression", "exam_report", "impression"},
    {"Recommendation", "exam_report", "recommendation"},
    {"JsonData", "sr_report", "json_data"},
};

// A fraction is written with up to 15 significant digits, so 0.1 gives "0.1" and not its longer
// binary expansion; whole numbers and other types take the common path.
CString MemberText(const Json::Value& object, const char* name) {
  const Json::Value* value = object.find(name, name + strlen(name));
  if (value && value->isDouble() && !value->isIntegral()) {
    CString text;
    text.Format("%.15g", value->asDouble());
    return text;
  }
  return GetJsonMemberText(object, name);
}

}  // namespace

CString PageLineText(const CString& strText) {
  CString s = strText;
  // Folding "\r\n" first lets the trimming below look for '\n' alone: "A\r\nB\r\n" ends as
  // "A&#10;B".
  s.Replace("\r\n", "\n");
  while (!s.IsEmpty() && s[s.GetLength() - 1] == '\n') s = s.Left(s.GetLength() - 1);
  s.Replace("\n", "&#10;");
  return s;
}

BOOL ExamToJson(folio::XML_PARSER* pXml, CString& strJson) {
  if (!pXml) return FALSE;
  Json::Value object(Json::objectValue);
  for (const Member& m : kMembers) SetJsonMemberText(object, m.json, GetExamValue(*pXml, m.element, m.attribute));
  pXml->Go_to_Root();
  SetJsonMemberText(object, "Exam", PageLineText(pXml->Get_XML()));
  strJson = JsonToText(object);
  return TRUE;
}

BOOL JsonToExam(folio::XML_PARSER* pXml, const CString& strJson) {
  if (!pXml) return FALSE;
  Json::Value object;
  if (!ParseJsonText(strJson, object) || !object.isObject()) return FALSE;
  for (const Member& m : kMembers) {
    if (!FindOrAddExamElement(*pXml, m.element)) return FALSE;
    pXml->Set_Attribute(m.attribute, MemberText(object, m.json));
  }
  pXml->Go_to_Root();
  return TRUE;
}
