// CDlgAddMeasure: dialog 1009 "添加测量值", which enters a measurement for a choice link: its
// name, lower and upper bound and unit. The option dialog turns the values into the link text
// "name:(lower~upper)unit".
#pragma once

#include <controls/CDialog.h>

class CDlgAddMeasure : public CDialog {
 public:
  enum { IDD = 1009 };
  // Registers the dialog's template on first use.
  explicit CDlgAddMeasure(CWnd* pParent = nullptr);

  CString m_strName;  // edit 1030
  CString m_strUnit;  // edit 1033
  CString m_strMax;   // edit 1032
  CString m_strMin;   // edit 1031

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  // Takes the values; with an empty name says so and stays open.
  void OnOK() override;
};
