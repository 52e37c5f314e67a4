// The examination document: root "exam" with exam_master, exam_items, exam_report, info, OnSave,
// sr_report, user_cert and the report_sign / report_image elements. Element and attribute names of
// the document are matched without regard to case; flags are set when their text converts (atoi)
// to a non-zero number and are written with "%d".
//
// These functions read and write the parts of the document that the report dialog keeps: the
// rights and switches of info, the key values of exam_master, the save flags, the tab caption.
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>

namespace folio {
class XML_PARSER;
}

// Cursor on the root's first child named name (without case). FALSE, cursor on the root, when
// there is none.
BOOL GoToExamElement(folio::XML_PARSER& doc, LPCTSTR name);
// The same, appending the element as the last child of the root when it is missing (bFirst: as
// the first child). FALSE only when the document has no root.
BOOL FindOrAddExamElement(folio::XML_PARSER& doc, LPCTSTR name, BOOL bFirst = FALSE);
// The attribute of the root's first child element (names without case); empty when missing.
CString GetExamValue(folio::XML_PARSER& doc, LPCTSTR element, LPCTSTR attribute);
// atoi of that attribute; 0 when missing.
int GetExamFlag(folio::XML_PARSER& doc, LPCTSTR element, LPCTSTR attribute);

// Loads examination XML text (or, when it does not begin with "<" after leading blanks, a file)
// into a new document and checks that it has its master record. On success the document is
// swapped into doc and TRUE returned; otherwise doc is left as it was and error holds
// "读取XmlDoc错误" (text), "读取XmlFile错误" (file) or "读取exam_master失败".
BOOL LoadExamDocument(const CString& xmlOrPath, folio::XML_PARSER& doc, CString& error);

// The rights of info; all 0 before reading, and read-only without info or without CanEdit.
struct ExamRights {
  BOOL bReadOnly = TRUE;
  BOOL bVerified = FALSE;
  BOOL bCanVerify = FALSE;
  BOOL bAffirmed = FALSE;
  BOOL bCanAffirm = FALSE;
  BOOL bCanReadPatientInfo = FALSE;
  BOOL bCanPrint = FALSE;
  BOOL bCanSaveFirst = FALSE;
  BOOL bCanSaveVerify = FALSE;
  BOOL bCanSaveAffirm = FALSE;
  // The document has a user_cert child of the root (name matched exactly).
  BOOL bHasCert = FALSE;
};
ExamRights LoadExamRights(folio::XML_PARSER& doc);

// Settings of the program that the reading of the examination depends on.
struct ExamReadSettings {
  int nGrantMode = 0;   // [Config] GrantMode
  int nLimitPrint = 9;  // [Print] LimitPrint
};

// What the dialog keeps of the examination when it is filled from the document.
struct ExamKeptValues {
  CString strExamNo, strName, strPatientLocalId, strPatientId, strSex, strExamClass, strExamSubClass;
  BOOL bPrinted = FALSE;    // is_ticket_print
  BOOL bEmergency = FALSE;  // emergent, else emergency
  CString strSignId;        // exam_report sign_id
  CString strRptModeDir;    // info RPTModeDir ("\PrintImg" appended in print-image mode)
  CString strPrinterName, strTip;
  BOOL bHasAppName = FALSE;  // info AppName present: it replaces the program's AppName
  CString strAppName;
  BOOL bHasTruePDF = FALSE;  // info TruePDF present: it replaces [Print] SaveTruePDF
  int nTruePDF = 0;
  int nMergePrint = 0, nPrintImg = 0, nWorkMode = 0, nMultiSign = 0, nAutoPrint = 0, nAutoHide = 0;
  // -1: result_status leaves printing as the rights say; 0 or 1: the printing rule decides.
  int nPrintByStatus = -1;
  // Print-image mode allows printing.
  BOOL bPrintImgAllowsPrint = FALSE;
};
// Reads the values (all reset first). In print-image mode with a mode text that is no inline
// style the folder strRptModeDir + "\PrintImg" is created.
ExamKeptValues ReadExamKeptValues(folio::XML_PARSER& doc, const ExamReadSettings& settings);

// The save flags of info, found (without case) or inserted as the first child of the root.
struct ExamInfoFlags {
  BOOL bVerified = FALSE;      // check state of the verify button
  BOOL bAffirmed = FALSE;      // check state of the sign-off button
  BOOL bChangeImage = FALSE;   // report images changed since the last successful save
  BOOL bChangeReport = FALSE;  // the report differs from the document as opened
  BOOL bTempSave = FALSE;      // TempSave 1 in a temporary save, removed otherwise
  CString strDebugFolder;      // not empty: the whole document is also saved there as QuireSave.xml
};
void WriteExamInfoFlags(folio::XML_PARSER& doc, const ExamInfoFlags& flags);

// "%s(%s)" of name and patient local id, then "[签]" when the sign id converts to non-zero and
// "[图]" in print-image mode.
CString GetReportCaption(const ExamKeptValues& values);

// The examination items text of the template search: exam_master examitems, else the exam_item of
// every exam_items element joined by ";" (no trailing separator).
CString GetExamItemsText(folio::XML_PARSER& doc);

// The debug folder of the report program: the temporary folder without trailing separator,
// followed by "\Quire".
CString GetQuireTempFolder();
// TRUE while Shift is held: debug copies of the documents are written.
BOOL IsShiftHeld();
