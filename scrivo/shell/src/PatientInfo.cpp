/*
 * Holds patient details twice, as string members and as XML text, tied together by one table of
 * attribute names and member pointers. SetXml fills the members from the exam_master element, and
 * GetXml writes them back into the stored document. SetValue edits the text and leaves the members
 * as they are.
 */
#include <shell/PatientInfo.h>

#include <xml/XML_PARSER.h>

using folio::XML_PARSER;

namespace {
struct Field {
  const char* name;
  CString CPatientInfo::*member;
};
const Field kFields[] = {
    {"exam_no", &CPatientInfo::m_strExamNo},
    {"pat_id", &CPatientInfo::m_strPatId},
    {"patient_id", &CPatientInfo::m_strPatientId},
    {"name", &CPatientInfo::m_strName},
    {"sex", &CPatientInfo::m_strSex},
    {"birthday", &CPatientInfo::m_strBirthday},
    {"patient_source", &CPatientInfo::m_strPatientSource},
    {"visit_id", &CPatientInfo::m_strVisitId},
    {"inpatient_no", &CPatientInfo::m_strInpatientNo},
    {"outpatient_no", &CPatientInfo::m_strOutpatientNo},
};

bool GoToMaster(XML_PARSER& xml, const CString& text, int noCase) {
  if (text.IsEmpty() || !xml.Load_XML(text)) return false;
  xml.Go_to_Root();
  return xml.Go_to_Child("exam_master", noCase);
}
}  // namespace

CPatientInfo::CPatientInfo() { Reset(); }

void CPatientInfo::Reset() {
  for (const Field& f : kFields) (this->*f.member).Empty();
  // The source is "0" rather than empty until a document supplies the attribute.
  m_strPatientSource = "0";
  m_strXml.Empty();
}

bool CPatientInfo::SetXml(const CString& strXml) {
  // Clearing first means that a failed load leaves no values of the previous patient behind.
  Reset();
  XML_PARSER xml;
  if (!GoToMaster(xml, strXml, 1)) return false;
  m_strXml = strXml;
  for (const Field& f : kFields)
    if (xml.Is_Having_Attribute(f.name, 1)) this->*f.member = xml.Get_Attribute_Value();
  return true;
}

CString CPatientInfo::GetXml(bool bRebuild) {
  // The stored text is returned unchanged unless a rebuild is asked for, so pass true after
  // changing members directly.
  if (!bRebuild && !m_strXml.IsEmpty()) return m_strXml;
  XML_PARSER xml;
  // Without a stored document that has an exam_master, a new skeleton is built to take the
  // attributes.
  if (!GoToMaster(xml, m_strXml, 0)) {
    xml.Reset_XML_Document();
    xml.Add_LastChildNode("exam");
    xml.Add_LastChildNode("exam_master");
  }
  for (const Field& f : kFields) xml.Set_Attribute(f.name, this->*f.member);
  m_strXml = xml.Get_XML();
  return m_strXml;
}

CString CPatientInfo::SetValue(LPCTSTR pszName, const CString& strValue) {
  if (m_strXml.IsEmpty()) GetXml(true);
  XML_PARSER xml;
  if (!GoToMaster(xml, m_strXml, 1) || !xml.Set_Attribute(pszName, strValue)) return CString();
  m_strXml = xml.Get_XML();
  return m_strXml;
}
