// The rules by which a template row goes into a report (the report page's message 3024) and by
// which a phrase check box changes the impression (message 9000), apart from the page so that
// they can be read and tested as rules. Columns are found in the column-name row by name without
// case (stDBRow::FindColumn); a row's value sits at the same position.
#pragma once

#include <editor/DBRow.h>

#include <base/CString.h>

class CReportCtrl;

// The insertion modes of message 3024.
enum TemplateInsertMode {
  kInsertColumns = 0,      // the row is the list of column names
  kInsertDescription = 1,  // the description at the cursor
  kInsertAppend = 2,       // the texts appended to the matching items
  kInsertReplace = 3,      // the texts replace those of the matching items
  kInsertAnnounce = 4,     // the template is only announced to the plug-in panels
};

// The kind of the "Limits" column that marks a structured template.
extern const char kStructuredLimit[];

// The row's value of a column; FALSE (out empty) when the column is missing.
BOOL GetTemplateValue(const stDBRow& columns, const stDBRow& row, const CString& strColumn, CString& out);
// The row's "Limits" value; a "Limits" column in the first position does not count.
CString GetTemplateLimit(const stDBRow& columns, const stDBRow& row);
// Whether inserting must first ask the user: the limit is exactly "男" or "女", the sex is known
// and the limit does not hold it.
BOOL NeedSexLimitQuestion(const CString& strLimit, const CString& strSex);

// Modes 2 and 3 on a canvas: every edit box with a rich-text window whose name (lower-cased) is
// "exam_report." + a column of the row (">" key: one attribute of the F element of the value)
// gets the value (one blank for an empty one): replaced in mode 3, appended on a new line in
// mode 2 (put in place of a text of only white space). The number of items changed.
int InsertTemplateItems(CReportCtrl& canvas, const stDBRow& columns, const stDBRow& row, int nMode);

// The positive/negative state after a package template whose flag_abnormal is n: mode 3 always
// takes n; mode 2 only when the state is none (0) or n is positive (1).
int MergeAbnormalState(int nCurrent, int n, int nMode);

// The document handed to an HTML report page: root "Template" with one attribute per column
// name (lower-cased) holding the row's value.
CString BuildTemplatePageXml(const stDBRow& columns, const stDBRow& row);

// The impression after a phrase check box is pressed (before it changes its state): checking
// drops lines equal to the default text and adds the phrase on a line of its own; unchecking
// drops the phrase's lines. An empty result becomes the default text.
CString TogglePhrase(const CString& strImpression, const CString& strPhrase, const CString& strDefault,
                     BOOL bChecking);
