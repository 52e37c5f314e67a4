/*
 * Tells whether structured mode is allowed and records its name and directory in sr_report,
 * reporting whether that changed the document.
 */
#include <editor/StructuredMode.h>

#include <editor/ExamDocument.h>

#include <xml/XML_PARSER.h>

BOOL StructuredModeAllowed(folio::XML_PARSER& doc) {
  // Without an "info" element the mode is allowed; with one, URLDir must be filled.
  if (!GoToExamElement(doc, "info")) return TRUE;
  return !doc.GetAttributeValue("URLDir", CString(), 0).IsEmpty();
}

StructuredModeChange SetStructuredMode(folio::XML_PARSER& doc, const CString& strName, const CString& strDir) {
  doc.Go_to_Root();
  if (!doc.Go_to_Child("sr_report", 0)) {
    // Clearing a mode that was never set must not create the element.
    if (strName.IsEmpty()) return kStructuredModeUnchanged;
    doc.Go_to_Root();
    doc.Add_LastChildNode("sr_report");
  }
  if (doc.GetAttributeValue("sr_name", CString(), 0) == strName &&
      doc.GetAttributeValue("sr_dir", CString(), 0) == strDir)
    return kStructuredModeUnchanged;
  doc.Set_Attribute("sr_use", strDir.IsEmpty() ? CString("0") : CString("1"));
  doc.Set_Attribute("sr_name", strName);
  doc.Set_Attribute("sr_dir", strDir);
  doc.Go_to_Root();
  return kStructuredModeChanged;
}
