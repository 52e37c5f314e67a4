// Filling a report canvas from the examination document and collecting it back.
//
// Items bind by name (tables by their bind field): element "." attribute [">" key] ["|"]; see
// SplitItemName. Edit boxes show the attribute part evaluated as an expression
// (EvalExamExpression); with a key they show one attribute of the F element embedded in the
// attribute; "|" shows "*value*" and is never written back; exam_items is never written back.
// Image-position items load the picture their value names; tables and check-box groups take the
// attribute's text.
//
// Collecting writes every bound edit box, group and table back: plain attributes directly, keyed
// ones into one F document per element and attribute. Keys of an F document that no item of the
// report binds are kept; a bound key whose item is empty is removed.
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>

class CReportCtrl;
namespace folio {
class XML_PARSER;
}

// Settings of the program that filling depends on.
struct ReportFillSettings {
  BOOL bBirthAsAge = TRUE;               // [Config] BirthAsAge: date_of_birth shown as an age
  BOOL bReportUseExamItemShort = FALSE;  // [Config] ReportUseExamItemShort
  CString strReportExamItemShortDict;    // [Config] ReportExamItemShortDict: XML file of short names
  CString strAppName;                    // the program's AppName ("MG": link rule for editable reports)
};

// Fills the canvas's edit boxes, tables, image-position items and check-box groups from doc.
// Edit boxes and tables become read-only with bReadOnly. FALSE, with error set and nothing on the
// canvas changed, when the canvas has no edit-box items or a value that would be written back does
// not fit its item (longer than the item's MAXLENGTH, which would cut it and lose the rest at the
// next save). examItemsText receives the joined examination items.
BOOL FillReportFromExam(CReportCtrl& canvas, folio::XML_PARSER& doc, const ReportFillSettings& settings,
                        BOOL bReadOnly, CString& examItemsText, CString& error);

struct ReportCollectOptions {
  BOOL bTextFormat = TRUE;  // items with choice links are read as link markup
  BOOL bTempSave = FALSE;   // a temporary save: OnSave values do not replace item texts
};
// Collects the canvas into doc (items on pages up to the page count). FALSE, nothing written,
// when the canvas has no edit-box items.
BOOL CollectReportToExam(CReportCtrl& canvas, folio::XML_PARSER& doc, const ReportCollectOptions& options);

// ---- item-text operations of the script commands: the rich-text items of a name (compared
// without case), in canvas order ----
// The text of the first item of that name (bTextFormat: link markup); empty when there is none.
CString GetReportItemText(CReportCtrl& canvas, const CString& name, BOOL bTextFormat);
// nMode 0 sets, 1 appends the text to every item of that name; other modes change nothing. The
// number changed; 0 for an empty name.
int SetReportItemText(CReportCtrl& canvas, const CString& name, const CString& text, int nMode);
// Finds text in the items of that name (a CR LF counts as one character), selects it in the first
// item that holds it and focuses that item. The position found, 0 when not found.
int SetReportItemSel(CReportCtrl& canvas, const CString& name, const CString& text);
