// CTemplateTestDlg (dialog 129 "预览"): the template editor's modeless test dialog. It shows the
// edited template in a report control that is not in design mode ("ReportPreview", id 4050) and
// offers, in one row of buttons at its top, the report control's printing, PDF export,
// select-group check and table row interfaces on it:
//   Print      PrintDoc (print dialog, then every page)
//   SavePDF    SaveToFile "<temp folder>/TestB.pdf", scale 2, pages as pictures
//   TruePDF    SaveToFile "<temp folder>/TestTrue.pdf", scale 2, drawn PDF
//   Buttons    the first check-box group that breaks its select limit, else every group's value
//   PrintBegin, PrintPage, PrintEnd   a print job driven one step per button
//   AddRows, DelRows, GetValue        the first table: four sample rows, none, its texts
//   SaveExam   nothing
// Each result is told in a message box. The main dialog loads the template into m_wndPreview.
#pragma once

#include "AtelierResources.h"

#include <controls/CDialog.h>
#include <report/ReportCtrl.h>

class CTemplateTestDlg : public CDialog {
 public:
  explicit CTemplateTestDlg(CWnd* pParent = nullptr);
  static const DialogTemplate& Template();

  CReportCtrl m_wndPreview;
  // Start empty; no command uses them.
  CString m_strFirst;
  CString m_strSecond;

  // The texts the table commands give the first table.
  static const char* const kSampleRows;
  static const char* const kNoRows;

 protected:
  BOOL OnInitDialog() override;
  void OnSize(UINT type, int cx, int cy) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

 private:
  void PlacePreview();
  void OnSavePdf(const char* fileName, int bTruePdf);
  void OnButtons();
  // The table of the first table item, when that item has its window; NULL otherwise.
  class CMyGridCtrl* FirstTable();
};

// Takes a check-box group's name apart: trimmed and lower-cased, a trailing "|" removed (it marks
// the item hidden), then table "." field, and a field holding ">" after its first character is
// field ">" label. FALSE for a name without "." (the parts are empty then).
BOOL SplitGroupName(CString strName, CString& strTable, CString& strField, CString& strLabel, BOOL& bHidden);
