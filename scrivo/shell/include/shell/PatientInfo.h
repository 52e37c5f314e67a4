// CPatientInfo: the ten identity fields of an examination and their XML form, a document
// <exam><exam_master exam_no=".." pat_id=".." .../></exam> as the host and the
// hospital-information plug-in exchange it. Other attributes of exam_master live only in the
// cached XML (SetValue). Nothing throws; failures are the results.
#pragma once

#include <base/CString.h>

class CPatientInfo {
 public:
  CPatientInfo();
  virtual ~CPatientInfo() = default;

  // Resets every field, then reads them from the root's exam_master (any case); false, with
  // the record left empty, when the text does not load or has no exam_master.
  bool SetXml(const CString& strXml);
  // The cached XML unchanged unless bRebuild or empty; otherwise the ten fields written onto the
  // cached document's exam_master (exact case) or a new <exam><exam_master/></exam>.
  CString GetXml(bool bRebuild);
  // Sets one attribute of exam_master in the cached XML (built first when empty); the new XML,
  // or "" when it has no exam_master.
  CString SetValue(LPCTSTR pszName, const CString& strValue);

  CString m_strExamNo;         // exam_no
  CString m_strPatId;          // pat_id
  CString m_strPatientId;      // patient_id
  CString m_strName;           // name
  CString m_strSex;            // sex
  CString m_strBirthday;       // birthday
  CString m_strPatientSource;  // patient_source, "0" at start
  CString m_strVisitId;        // visit_id
  CString m_strInpatientNo;    // inpatient_no
  CString m_strOutpatientNo;   // outpatient_no
  CString m_strXml;            // the cached XML

 private:
  void Reset();
};
