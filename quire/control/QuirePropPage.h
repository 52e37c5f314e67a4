// CQuirePropPage: the control's property page "General" (dialog 200). It has no fields: the
// control keeps no properties of its own.
#pragma once

#include <com/PropertyPage.h>

class CQuirePropPage : public COlePropertyPage {
 public:
  CQuirePropPage();
  static CDispatchTarget* Create() { return new CQuirePropPage; }

 protected:
  void DoDataExchange(CDataExchange* dx) override;
};

// The about box of the control (dialog 1), shown modally.
class CQuireAboutDlg : public CDialog {
 public:
  explicit CQuireAboutDlg(CWnd* parent = nullptr);
};
