/*
 * Reads and writes one examination held in an XML_PARSER, from loading it as text or from a path
 * to taking out rights, patient and print values and writing status flags back. The parser keeps a
 * current element, and attribute calls act on that element, so GoToExamElement goes through the
 * root first and works from wherever the cursor was left. Groups of reads follow a successful
 * GoToExamElement; when the element is missing, the result structures keep their initial values.
 * The cursor is not restored afterwards, so callers must not count on its position.
 */
#include <editor/ExamDocument.h>

#include <base/FileSystem.h>
#include <shell/ShellUtil.h>
#include <ui/WindowApi.h>
#include <ui/WindowDefs.h>
#include <xml/XML_PARSER.h>

#include <cstdlib>

using folio::XML_PARSER;

namespace {

// Leaves the cursor on the root, which FindOrAddExamElement needs so that its new element becomes
// a child of the root.
BOOL HasRoot(XML_PARSER& doc) {
  doc.Go_to_Root();
  return !doc.Get_CurrentName().IsEmpty();
}

// Reads from the current element, so the caller must already stand on info.
BOOL InfoFlag(XML_PARSER& doc, LPCTSTR name) { return doc.GetAttributeValue(name, 0, 1) != 0; }

}  // namespace

BOOL GoToExamElement(XML_PARSER& doc, LPCTSTR name) {
  doc.Go_to_Root();
  return doc.Go_to_Child(name, 1) ? TRUE : FALSE;
}

// bFirst decides where a new element goes; an existing one keeps its place. Callers set attributes
// straight afterwards, so the cursor has to end on the element.
BOOL FindOrAddExamElement(XML_PARSER& doc, LPCTSTR name, BOOL bFirst) {
  if (GoToExamElement(doc, name)) return TRUE;
  if (!HasRoot(doc)) return FALSE;
  return (bFirst ? doc.Add_FirstChildNode(name) : doc.Add_LastChildNode(name)) ? TRUE : FALSE;
}

// An empty result can mean a missing element as well as an empty attribute.
CString GetExamValue(XML_PARSER& doc, LPCTSTR element, LPCTSTR attribute) {
  if (!GoToExamElement(doc, element)) return CString();
  return doc.GetAttributeValue(attribute, CString(), 1);
}

// atoi turns an empty or non-numeric value into 0, so a missing element reads as a cleared flag.
int GetExamFlag(XML_PARSER& doc, LPCTSTR element, LPCTSTR attribute) {
  return atoi(GetExamValue(doc, element, attribute));
}

BOOL LoadExamDocument(const CString& xmlOrPath, XML_PARSER& doc, CString& error) {
  CString text = xmlOrPath;
  text.TrimLeft();
  const BOOL bText = text.Left(1) == "<";
  // A separate document first, so that a bad one leaves the open report's document as it was.
  XML_PARSER check;
  if (!(bText ? check.Load_XML(text) : check.Load_XML_Document(text))) {
    error = bText ? "读取XmlDoc错误" : "读取XmlFile错误";
    return FALSE;
  }
  if (!GoToExamElement(check, "exam_master")) {
    error = "读取exam_master失败";
    return FALSE;
  }
  // A path is read a second time here, so this load can fail although the check passed, and it
  // needs its own error.
  if (!(bText ? doc.Load_XML(text) : doc.Load_XML_Document(text))) {
    error = bText ? "读取XmlDoc错误" : "读取XmlFile错误";
    return FALSE;
  }
  return TRUE;
}

ExamRights LoadExamRights(XML_PARSER& doc) {
  ExamRights rights;
  doc.Go_to_Root();
  // Looked up before info, so the certificate flag is set even when info is missing and the other
  // rights keep their initial values.
  rights.bHasCert = doc.Go_to_Child("user_cert", 0) ? TRUE : FALSE;
  if (!GoToExamElement(doc, "info")) return rights;
  rights.bReadOnly = !InfoFlag(doc, "CanEdit");
  rights.bVerified = InfoFlag(doc, "Verified");
  rights.bCanVerify = InfoFlag(doc, "CanVerify");
  rights.bAffirmed = InfoFlag(doc, "Affirmed");
  rights.bCanAffirm = InfoFlag(doc, "CanAffirm");
  rights.bCanReadPatientInfo = InfoFlag(doc, "CanReadPatientInfo");
  rights.bCanPrint = InfoFlag(doc, "CanPrint");
  rights.bCanSaveFirst = InfoFlag(doc, "CanSaveFirst");
  rights.bCanSaveVerify = InfoFlag(doc, "CanSaveVerify");
  rights.bCanSaveAffirm = InfoFlag(doc, "CanSaveAffirm");
  return rights;
}

ExamKeptValues ReadExamKeptValues(XML_PARSER& doc, const ExamReadSettings& settings) {
  ExamKeptValues v;
  if (GoToExamElement(doc, "info")) {
    v.strRptModeDir = doc.GetAttributeValue("RPTModeDir", CString(), 1);
    v.strPrinterName = doc.GetAttributeValue("PrinterName", CString(), 1);
    v.strTip = doc.GetAttributeValue("Tip", CString(), 1);
    // Get_Attribute_Value returns the attribute that Is_Having_Attribute has just found, so no
    // other lookup may come between them. The separate flag tells an empty AppName from an absent
    // one.
    if (doc.Is_Having_Attribute("AppName", 1)) {
      v.bHasAppName = TRUE;
      v.strAppName = doc.Get_Attribute_Value();
    }
    v.nMergePrint = doc.GetAttributeValue("MergePrint", 0, 1);
    if (doc.Is_Having_Attribute("TruePDF", 1)) {
      v.bHasTruePDF = TRUE;
      v.nTruePDF = atoi(doc.Get_Attribute_Value());
    }
    v.nPrintImg = doc.GetAttributeValue("PrintImg", 0, 1);
    v.nWorkMode = doc.GetAttributeValue("WorkMode", 0, 1);
    v.nMultiSign = doc.GetAttributeValue("MultiSign", 0, 1);
    v.nAutoPrint = doc.GetAttributeValue("AutoPrint", 0, 1);
    v.nAutoHide = doc.GetAttributeValue("AutoHide", 0, 1);
  }
  // A value starting with "<" is an inline style, not a folder, so no sub-folder can be appended
  // to it.
  if (v.nPrintImg > 0 && v.strRptModeDir.Left(1) != "<") {
    v.strRptModeDir += "\\PrintImg";
    CreateDirectoryPath(v.strRptModeDir);
    v.bPrintImgAllowsPrint = TRUE;
  }
  if (GoToExamElement(doc, "exam_master")) {
    v.strExamNo = doc.GetAttributeValue("exam_no", CString(), 1);
    v.strName = doc.GetAttributeValue("name", CString(), 1);
    v.strPatientLocalId = doc.GetAttributeValue("patient_local_id", CString(), 1);
    v.strPatientId = doc.GetAttributeValue("patient_id", CString(), 1);
    v.strSex = doc.GetAttributeValue("sex", CString(), 1);
    v.strExamClass = doc.GetAttributeValue("exam_class", CString(), 1);
    v.strExamSubClass = doc.GetAttributeValue("exam_sub_class", CString(), 1);
    // With a limit of 3, result_status 4 gives 1 and 2 gives 0. A limit of 9 or more, or another
    // grant mode, leaves the field at its initial value.
    if (settings.nGrantMode == 0 && settings.nLimitPrint < 9)
      v.nPrintByStatus = doc.GetAttributeValue("result_status", 0, 1) >= settings.nLimitPrint ? 1 : 0;
    v.bPrinted = doc.GetAttributeValue("is_ticket_print", 0, 1) != 0;
    v.bEmergency = doc.GetAttributeValue("emergent", 0, 1) != 0;
    if (!v.bEmergency) v.bEmergency = doc.GetAttributeValue("emergency", 0, 1) != 0;
  }
  v.strSignId = GetExamValue(doc, "exam_report", "sign_id");
  return v;
}

void WriteExamInfoFlags(XML_PARSER& doc, const ExamInfoFlags& flags) {
  if (!FindOrAddExamElement(doc, "info", TRUE)) return;
  doc.Set_Attribute("Verified", flags.bVerified ? 1 : 0);
  doc.Set_Attribute("Affirmed", flags.bAffirmed ? 1 : 0);
  doc.Set_Attribute("ChangeImage", flags.bChangeImage ? 1 : 0);
  doc.Set_Attribute("ChangeReport", flags.bChangeReport ? 1 : 0);
  // Unlike the other flags, a cleared TempSave is removed instead of being written as 0.
  if (flags.bTempSave)
    doc.Set_Attribute("TempSave", 1);
  else
    doc.Remove_Attribute("TempSave");
  if (!flags.strDebugFolder.IsEmpty()) {
    CreateDirectoryPath(flags.strDebugFolder);
    doc.Save_XML_Document(flags.strDebugFolder + "\\QuireSave.xml");
  }
}

// Name A with local id 12, sign_id 5 and nPrintImg 1 gives "A(12)[签][图]".
CString GetReportCaption(const ExamKeptValues& values) {
  CString caption;
  caption.Format("%s(%s)", values.strName, values.strPatientLocalId);
  if (atoi(values.strSignId) != 0) caption += "[签]";
  if (values.nPrintImg > 0) caption += "[图]";
  return caption;
}

// The examitems attribute wins; otherwise the sibling exam_items elements are joined, so CT and MR
// build "CT;MR;" and the trim leaves "CT;MR".
CString GetExamItemsText(XML_PARSER& doc) {
  CString items = GetExamValue(doc, "exam_master", "examitems");
  if (items.IsEmpty() && GoToExamElement(doc, "exam_items")) {
    do {
      items += doc.GetAttributeValue("exam_item", CString(), 1) + ";";
    } while (doc.Go_to_Forward("exam_items", 1));
  }
  items.TrimRight(';');
  return items;
}

CString GetQuireTempFolder() {
  char buf[4096] = {0};
  GetTempPath(sizeof buf, buf);
  CString temp = buf;
  temp.TrimRight("\\/");
  return temp + "\\Quire";
}

// GetKeyState sets the high bit while the key is down, which makes the SHORT negative.
BOOL IsShiftHeld() { return GetKeyState(VK_SHIFT) < 0; }
